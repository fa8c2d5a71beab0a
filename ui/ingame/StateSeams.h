// What the screens above ask of the game setup, the in-game windows and the
// dialogs, as small interfaces these implement and the program installs.
// Until one is installed the dialog or panel it stands for does not open.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"

class CEndGameState;
class CPoiObject;
struct CRect;
class CWnd;
class CWorldBuildDesc;
class CWorldDesc;
class IUnitBarHost;
class IWorldPoi;
struct SOrderMenuEntry;

class IGameSetupDialogs {
public:
    virtual ~IGameSetupDialogs() = default;
    // The quick-start dialog over the record; true when it ended with OK
    // (the record is then complete).
    virtual bool RunQuickStart(CWorldBuildDesc& settings) = 0;
    // The chat login (mode 0 Internet, 1 local network); true with a user
    // name (and the local network's choice) when it ended with OK.
    virtual bool RunChatLogin(int mode, CString& userName, int& lanChoice) {
        (void)mode; (void)userName; (void)lanChoice;
        return false;
    }
    // Game Setup over the record, for a new play-by-email game when pbem;
    // true when it ended with OK.
    virtual bool RunNewGame(CWorldBuildDesc& settings, bool pbem) {
        (void)settings;
        (void)pbem;
        return false;
    }
    // Joining a play-by-email game by its key; true with the joined seat's key
    // when it ended with OK and a key.
    virtual bool RunJoinPBEMGame(CString& joinedKey) {
        (void)joinedKey;
        return false;
    }
    // The bug report form (main menu) and Find Games (multiplayer screen), modal.
    virtual void RunBugReport() {}
    virtual void RunFindGames() {}
};

void SetGameSetupDialogs(IGameSetupDialogs* dialogs);
// Null while none is installed.
IGameSetupDialogs* GetGameSetupDialogs();

// The unit bar as the game screen holds it.
class IGameUnitBar {
public:
    virtual ~IGameUnitBar() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetWorld(CWorldDesc* world) = 0;
    virtual void Redraw() = 0;
};

// The in-game dialogs the game screen opens.
class IInGameDialogs {
public:
    virtual ~IInGameDialogs() = default;
    // The submit-turn warning with its four flags; true when the player
    // chose to submit anyway.
    virtual bool ConfirmSubmitTurn(bool research, bool oil, bool iron, bool food) = 0;
    // The city's dialog, modal; needsOrders when opened for a city without orders.
    virtual void OpenCityDialog(IWorldPoi& city, bool needsOrders) { (void)city; (void)needsOrders; }
    // The right-click pickers at a screen point: the chosen entry's index or
    // -1, the chosen attack kind or an empty text.
    virtual int ChooseOrderEntry(CPoiObject* unit, const std::vector<SOrderMenuEntry>& entries, int number,
                                 int screenX, int screenY) {
        (void)unit; (void)entries; (void)number; (void)screenX; (void)screenY;
        return -1;
    }
    virtual CString ChooseAttackType(bool capture, bool bombard, bool garrison, int screenX, int screenY) {
        (void)capture; (void)bombard; (void)garrison; (void)screenX; (void)screenY;
        return CString();
    }
    // Declare war or attack by surprise (IOrderChoiceHost's war choices).
    virtual int AskWarOrSneakAttack(const CString& playerName) { (void)playerName; return 0; }
    // What a new turn brings, each modal: the end of the game for the local
    // player, a player who left it, a scenario's text, the final summary.
    virtual void ShowEndOfGame(int localPlayer, const CEndGameState& state) { (void)localPlayer; (void)state; }
    virtual void ShowPlayerHasLost(int player, bool resigned, bool defeated) {
        (void)player; (void)resigned; (void)defeated;
    }
    virtual void ShowScenarioText(const CString& title, const CString& text) { (void)title; (void)text; }
    virtual void ShowNationalSummary() {}
    // The game screen's dialogs and panels of other parts of the program;
    // each is quiet until that part installs it.
    virtual void OpenPreferences() {}
    virtual void OpenPBEMSettings() {}
    virtual void OpenGameHostManagement() {}
    virtual void OpenGameSettings() {}
    // The resources report on one resource (its name's text id: 98, 2, 4 or 3).
    virtual void OpenResources(int resourceTextId) { (void)resourceTextId; }
    virtual void OpenBugReport() {}
    virtual void OpenResearch() {}
    virtual void OpenNationalSummary() {}
    virtual void OpenFieldOrderEditor() {}
    // A command for the reports panel (its hot keys).
    virtual void ReportsCommand(int command) { (void)command; }
    virtual void BeginInstantMessage() {}
    // Push-to-talk: the microphone of the message panel on or off.
    virtual void SetVoiceTransmit(bool on) { (void)on; }
    // The reports panel: refreshed by the status timer, given received offers.
    virtual void RefreshReports() {}
    virtual void AddReceivedTradeOffer(const void* offer) { (void)offer; }
    // The unit bar, a child of the parent along rect; null while none can be made.
    virtual std::unique_ptr<IGameUnitBar> MakeUnitBar(IUnitBarHost& host, const CRect& rect, CWnd* parent) {
        (void)host; (void)rect; (void)parent;
        return nullptr;
    }
};

void SetInGameDialogs(IInGameDialogs* dialogs);
IInGameDialogs* GetInGameDialogs();
