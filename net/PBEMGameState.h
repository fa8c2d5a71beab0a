// Play-by-email games tracked on this machine: one record per game and seat,
// kept in its tracker file "<key>.pbem_tracker" in the play-by-email folder,
// and the list that finds, loads, adds and saves them. The messenger reads and
// writes the same files, so every read-modify-write of a tracker holds the
// folder's lock file, and trackers are replaced whole through a rename.
//
// A key names one seat: the game's name, "-P" and the two-digit player number
// ("Alpha-P07"; P00 is the host). Keys come from games and the web server, so
// a key that is not a bare file name is refused wherever a file would be named.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DocumentFolders.h"  // GetPBEMFolder
#include "platform/String.h"

class CByteStream;
class CMaskedBitmap;

// A name from a game, a key or a reply that may be joined to the folder.
bool IsSafePBEMFileName(const CString& name);
// The lock file that guards tracker rewrites and the legacy store.
CString GetPBEMLockPath();

// Installs the loader of flag pictures (the window toolkit's); none in headless runs.
using FlagPictureLoader = std::function<std::shared_ptr<CMaskedBitmap>(const CString& path)>;
void SetFlagPictureLoader(FlagPictureLoader loader);

// One player of the game as the seat's program last saw it.
class CPBEMGamePlayer {
public:
    void Write(CByteStream& s) const;
    void Read(CByteStream& s);

    int m_iPlayerNumber = 0;
    CString m_strFlagName;                          // file name part of the flag picture
    std::shared_ptr<CMaskedBitmap> m_pFlagPicture;  // not saved
    std::string m_strExtra;                         // 8-bit text, kept as read
};

// One tracked game and seat.
class CPBEMGameState {
public:
    static constexpr int16_t kRecordVersion = 8;

    // Tracker file
    // Writes "<key>.pbem_tracker" (mode 0600); false when the key is no bare
    // file name or the file cannot be written (the old file then stays).
    bool SaveTracker() const;
    // Reads the tracker of the key; false when it is missing, damaged or the key is unsafe.
    bool LoadTracker(const CString& key);
    static CString GetTrackerPath(const CString& key);

    // The record on a byte stream (file version excluded); Deserialize reads every
    // record version and is false when the bytes end early.
    void Serialize(CByteStream& s) const;
    bool Deserialize(CByteStream& s);

    // The highest event id becomes the larger (compared unsigned).
    void RaiseHighestEventId(int32_t id);
    void LoadFlagPicture();
    // The key without "-Pnn"; "" for keys shorter than four characters.
    CString GetGameName() const;
    // The decimal value of the key's last two characters (0 when they are no digits).
    int GetPlayerNumber() const;

    CString m_strDateAdded;                          // "%Y%m%d" of the day the game was added
    CString m_strKey;                                // the seat's key
    CString m_strPassword;                           // the seat's password on the web server
    CString m_strFlagName;                           // the seat's flag picture file name
    std::shared_ptr<CMaskedBitmap> m_pFlagPicture;   // not saved
    std::string m_strEncryption;                     // given by the server when joined (8-bit)
    bool m_bFlag = false;                            // kept as read
    int32_t m_iLastTurn = 1;                         // last turn applied on this seat
    int32_t m_iHighestEventId = 0;                   // highest server event id received
    std::vector<std::unique_ptr<CPBEMGamePlayer>> m_players;
};

// An owning list of tracked games in insertion order; keys compare exactly.
class CPBEMGameStateList {
public:
    CPBEMGameState* FindGame(const CString& key) const;
    // Takes the record; drops it when its key is listed or its key or password is empty.
    void AddGame(std::unique_ptr<CPBEMGameState> game);
    // Takes the record; drops it only when its key is listed.
    void AppendUnique(std::unique_ptr<CPBEMGameState> game);
    // Loads the key's tracker unless the key is listed.
    void LoadGame(const CString& key);
    // Every "*.pbem_tracker" file of the folder.
    void LoadAllTrackers();
    // A game created or joined: an existing tracker file wins over the given texts.
    void AddNewGame(const CString& key, const CString& password, const CString& flagName,
                    const std::string& encryption);
    // The seat's password (its tracker is loaded when missing); "" when unknown.
    CString GetPassword(const CString& gameName, int playerNumber);
    void SaveAll() const;
    void SaveGame(const CString& key) const;
    void DeleteAll() { m_games.clear(); }
    // Drops every record of the key.
    void RemoveGame(const CString& key);

    const std::vector<std::unique_ptr<CPBEMGameState>>& Games() const { return m_games; }
    int GetCount() const { return static_cast<int>(m_games.size()); }

private:
    std::vector<std::unique_ptr<CPBEMGameState>> m_games;
};

// Reads the key's tracker, lets edit change it and writes it back, all under the
// folder's lock so another program's rewrite is neither lost nor undone. False
// when the tracker cannot be read or written.
bool ModifyPBEMTracker(const CString& key, const std::function<void(CPBEMGameState&)>& edit);
// Sets the seat's last turn in its tracker; nothing when the tracker cannot be read.
void UpdatePBEMGameTurn(const CString& key, int turn);
// "<game>-Pnn".
CString MakePBEMKey(const CString& gameName, int playerNumber);
