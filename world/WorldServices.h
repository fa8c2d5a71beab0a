// What the world model needs of the layers above it: the message-target
// directory, the common game state's name and flag lists, the rules set's
// default and technologies, the server world, and the flag pictures of the
// toolkit and the map view. The program installs its own implementation at
// start-up; headless runs keep the quiet default, tests install a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/String.h"

class CWorldDesc;
class CInstantMessageLine;
class INationalGameEvent;
class CPlayerToServerUpdateContent;
class CServerToPlayerUpdateContent;
class CWorldDescPlayer;
class CWorldDescPlayerProxy;

// A picture loaded from an image file (the dialogs' bitmap or the map's sprite).
class IFlagPicture {
public:
    virtual ~IFlagPicture() = default;
    // Loads the file; keyed pictures treat keyColour (0x00BBGGRR) as transparent.
    // An unreadable file leaves the picture empty.
    virtual void Load(const CString& path, bool keyed, uint32_t keyColour) = 0;
    // Frees the pixels; the picture can be loaded again.
    virtual void Release() = 0;
    virtual bool HasPixels() const = 0;
};

enum class EFlagPictureKind { Bitmap, Sprite };

// One technology of the current rules set that changes national food output.
struct CFoodTechnology {
    CString m_strName;
    float m_fLandFood = 0.0f;
    float m_fSeaFood = 0.0f;
};

class IWorldServices {
public:
    virtual ~IWorldServices() = default;

    // Message targets
    // False when no target has that id; else its connection type (1 = this machine).
    virtual bool FindMessageTarget(int targetId, int& connectionType) = 0;
    // The name of the person using this machine, as the message-target directory holds it.
    virtual CString GetLocalUserName() = 0;

    // Common game state
    // The name "FlagNames.txt" gives a flag title, or the title itself.
    virtual CString GetFlagDisplayName(const CString& flagTitle) = 0;
    // A random player name for the flag, not one of the used names.
    virtual CString GetRandomPlayerName(const CString& flagFile, const std::vector<CString>& usedNames) = 0;
    // The default rules set's file name and title.
    virtual void GetDefaultUnitset(CString& fileName, CString& title) = 0;

    // Server world and rules
    // True on the machine that holds the server world.
    virtual bool HasServerWorld() = 0;
    // The technologies of the current rules set with a food multiplier above 0.
    virtual std::vector<CFoodTechnology> GetFoodTechnologies() = 0;
    // Whether the server's proxy of the player knows the technology.
    virtual bool PlayerHasTechnology(int player, const CString& technology) = 0;

    // Pictures
    // A new empty picture of that kind, or null where nothing is drawn.
    virtual std::unique_ptr<IFlagPicture> CreateFlagPicture(EFlagPictureKind kind) = 0;

    // Game screen, windows and computer players, as the object world asks them
    // (quiet by default).
    // Whether the game screen shows that world.
    virtual bool IsShownWorld(const CWorldDesc* world) { (void)world; return false; }
    virtual void RefreshGameScreen() {}
    // The notice that a player has lost.
    virtual void ShowPlayerHasLost(int player) { (void)player; }
    // Posts (never sends) command 8539 to the foreign relations window when it
    // is open: the server world's team operations run on the turn-server thread.
    virtual void PostForeignRelationsRefresh() {}
    // Tells the world's own computer player, when it has one.
    virtual void NotifyComputerPlayerResigned(CWorldDesc* world, int player) { (void)world; (void)player; }
    virtual void NotifyComputerPlayerTradeResponse(CWorldDesc* world, const CString& agreementId, int responder,
                                                   int detail, int state) {
        (void)world;
        (void)agreementId;
        (void)responder;
        (void)detail;
        (void)state;
    }
    // The trade window and the mail dialog refresh when they show the agreement.
    virtual void RefreshTradeWindows(const CString& agreementId) { (void)agreementId; }
    // In-game mail and trade offers: the computer player that plays the
    // player queues them (the world keeps them); the open mail window and the
    // game screen's mail and trade entries refresh.
    virtual void QueueMailForComputerPlayer(int player, INationalGameEvent& mail) { (void)player; (void)mail; }
    virtual void QueueTradeOfferForComputerPlayer(int player, INationalGameEvent& offer) { (void)player; (void)offer; }
    virtual void RefreshMailAndTradeEntries() {}

    // Player worlds: the common state, the application object, the game
    // screen, the message manager and the computer players as a player world
    // asks them (quiet by default).
    // The application object's update-in-progress flag.
    virtual void SetUpdateInProgress(bool on) { (void)on; }
    // False when there is no game screen; else the player it shows.
    virtual bool GetGameScreenPlayer(int& player) { (void)player; return false; }
    // The game screen's start of a turn for a turn or end-of-game update.
    virtual void BeginNewTurn(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) {
        (void)world;
        (void)update;
    }
    // The common state's local player world (the first human one).
    virtual bool IsLocalPlayerWorld(const CWorldDesc* world) { (void)world; return false; }
    // The game screen shows the line (and sounds a notice for kind 3).
    virtual void ShowMessageLine(const CInstantMessageLine& line) { (void)line; }
    virtual void PlayPaperShuffle() {}
    virtual void OnPlayerSubmitted(int player, int turn) { (void)player; (void)turn; }
    virtual void UpdateSubmittedTurnsDisplay() {}
    // An empty update of the player's orders (the turn server's class), and
    // the message manager's send of it to the server.
    virtual std::unique_ptr<CPlayerToServerUpdateContent> CreatePlayerToServerUpdate();
    virtual void SendPlayerToServerUpdate(int fromTarget, CPlayerToServerUpdateContent& update) {
        (void)fromTarget;
        (void)update;
    }
    // The player worlds of this machine, in the common state's order.
    virtual std::vector<CWorldDescPlayer*> GetLocalPlayerWorlds() { return {}; }
    virtual bool IsMultiplayerHost() { return false; }
    virtual bool IsMultiplayerClient() { return false; }
    // The game screen's autosave option.
    virtual bool IsAutosaveOn() { return false; }
    // Clears the computer-player manager's suspended flag.
    virtual void ResumeComputerPlayers() {}
    // Saves the whole game under the file name in the saved-games folder;
    // false when it failed (the previous file is then kept).
    virtual bool SaveGame(const CString& fileName) { (void)fileName; return true; }
    virtual void UpdatePBEMGameTurn(const CString& key, int turn) { (void)key; (void)turn; }
    virtual void NotifyComputerPlayerUpdateProcessed(int player) { (void)player; }
    // On the host: the server world and its proxy of a player.
    virtual CWorldDesc* GetServerWorld() { return nullptr; }
    virtual CWorldDescPlayerProxy* GetPlayerProxy(int player) { (void)player; return nullptr; }
};

// No targets, no server world, no pictures; names and titles are passed through.
class CQuietWorldServices : public IWorldServices {
public:
    bool FindMessageTarget(int, int&) override { return false; }
    CString GetLocalUserName() override { return CString(); }
    CString GetFlagDisplayName(const CString& flagTitle) override { return flagTitle; }
    CString GetRandomPlayerName(const CString&, const std::vector<CString>&) override { return CString(); }
    void GetDefaultUnitset(CString& fileName, CString& title) override {
        fileName.Empty();
        title.Empty();
    }
    bool HasServerWorld() override { return false; }
    std::vector<CFoodTechnology> GetFoodTechnologies() override { return {}; }
    bool PlayerHasTechnology(int, const CString&) override { return false; }
    std::unique_ptr<IFlagPicture> CreateFlagPicture(EFlagPictureKind) override { return nullptr; }
};

// The installed services (the quiet ones until something else is installed).
IWorldServices& GetWorldServices();
// Installs services; null restores the quiet ones. The caller keeps ownership.
void SetWorldServices(IWorldServices* services);
