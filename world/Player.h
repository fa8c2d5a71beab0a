// CPlayer: one nation of a game as the settings list it: who plays it and
// through which message target, its name, flag and unit subset, handicaps,
// starting resources, scenario restrictions and when it left the game.
// Saved as the "Xf" section inside the settings' "XV" section.
#pragma once

#include <atomic>
#include <memory>

#include "platform/String.h"
#include "world/PlayerFoodMultipliers.h"
#include "world/WorldServices.h"

class CByteStream;

// Players are numbered 1..10; 0 means "no player" everywhere.
constexpr int kMaxPlayers = 10;
inline bool IsValidPlayerNumber(int number) { return number >= 1 && number <= kMaxPlayers; }

// Who controls a player (m_iKind).
enum EPlayerKind : int {
    enumLocalPlayer = 0,     // a person on this machine
    enumRemotePlayer = 1,    // a person on another machine
    enumComputerPlayer = 2,  // computer player, level 0
    enumNoviceAI = 3,
    enumVeteranAI = 4,
    enumEliteAI = 5,
    enumPBEMPlayer = 6,      // play-by-email player
};

class CPlayer {
public:
    // Construction
    CPlayer();
    // The int is not used; the message-target id stays -1.
    CPlayer(int number, const CString& name, int unused, int kind, const CString& flagFile,
            const CString& unitsubset);
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Saving: the "Xf" section, version 10; reads versions 1-10.
    void Serialize(CByteStream& stream) const;
    // False (and the stream marked overrun) when the bytes run out or the
    // player number is outside 1..10.
    bool Deserialize(CByteStream& stream);
    static constexpr int kVersion = 10;

    // Texts
    CString GetName() const { return m_strName; }
    CString GetMessageTargetName() const { return m_strMessageTargetName; }
    CString GetUnitsubset() const { return m_strUnitsubset; }
    CString GetFlagName() const { return m_strFlagFile; }
    // "Novice AI - Anna", "Local Player - Bob"; empty for kind 2.
    CString GetDescription() const;

    // Kind
    // Kinds 0, 1 and 6.
    bool IsHuman() const;
    // 0..3 for kinds 2..5; 0 for the others.
    int GetAILevel() const;
    // Target 0 is this machine, -1 none; another target counts when it is
    // unknown or connected locally.
    bool IsLocalPlayer() const;
    bool IsEliminatedOrResigned() const { return m_bResigned || m_bDefeated; }

    // Flag
    // The flag's title as "FlagNames.txt" names it.
    CString GetFlagDisplayName() const;
    // "Data\Images\Flags\" + flag file.
    CString GetFlagRelativePath() const;
    // Program folder + "\Data\Images\Flags\" + flag file.
    CString GetFlagImagePath() const;
    // Stores the name and loads the dialog picture (no key colour). A name
    // that is not a bare file name is kept but nothing is loaded.
    void SetFlagFile(const CString& flagFile);
    // Loads the map picture (key colour magenta) unless it holds pixels.
    void LoadFlagSprite();
    IFlagPicture* GetFlagBitmap() const { return m_pFlagBitmap.get(); }
    IFlagPicture* GetFlagSprite() const { return m_pFlagSprite.get(); }

    bool m_bCannotMakePeace = false;       // scenario: cannot make or accept peace offers
    bool m_bCannotDeclareWar = false;      // scenario: cannot declare war
    int m_iNumber = 0;                     // 1..10
    int m_iMessageTargetId = -1;           // -1 none, 0 this machine
    CString m_strMessageTargetName;        // name of that target
    CString m_strText1, m_strText2;        // carried and saved only
    int m_iKind = -1;                      // EPlayerKind
    float m_fProductionMultiplier = 1.0f;  // 1.0 = +0%
    int m_iStartingCities = -1;            // -1: the settings' count
    std::unique_ptr<CPlayerFoodMultipliers> m_pFoodMultipliers;
    int m_iStartingMoney = -1;             // -1 each: the rules set's default
    int m_iStartingIron = -1;
    int m_iStartingOil = -1;
    int m_iStartingFood = -1;
    CString m_strName;
    CString m_strUnitsubset;               // unit subset of the rules set
    CString m_strFlagFile;                 // file name only, "Canada.bmp"
    int m_iSetupValue = 0;                 // from the setup screen; not saved
    // Turn of the last orders sent. On the host the turn server, the computer
    // players' thread and the interface each set this copy as they learn of
    // a submission, and the screen reads it unlocked.
    std::atomic<int> m_iLastSubmittedTurn{0};
    bool m_bResigned = false;
    bool m_bDefeated = false;
    int m_iTurnLeft = 0;                   // turn of resigning or defeat

private:
    // Creates the picture on first use; null where the program draws nothing.
    IFlagPicture* EnsurePicture(std::unique_ptr<IFlagPicture>& picture, EFlagPictureKind kind);

    std::unique_ptr<IFlagPicture> m_pFlagBitmap;  // the flag for dialogs
    std::unique_ptr<IFlagPicture> m_pFlagSprite;  // the flag for the map
};

