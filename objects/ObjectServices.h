// What the map objects need of the layers above them: the game screen and
// the map editor, the unit bar, the tutorial, the current rules set, sight
// sharing, the computer players' combat estimate and hit flashes. The program
// installs its own implementation at start-up; headless runs keep the quiet
// default, tests install a fake.
#pragma once

#include "platform/String.h"

class CAirfield;
class CCity;
class CPoi;
class CPoiObject;
class CUnit;
class CUnitTemplate;
class CWorldDesc;

class IObjectServices {
public:
    virtual ~IObjectServices() = default;

    // Screens
    virtual bool IsMapEditorRunning() { return false; }
    // The player whose game the game screen shows, while it is open and the
    // game is not over; false otherwise.
    virtual bool GetGameScreenPlayer(int& player) { (void)player; return false; }
    // The time a replay shows; false when the game screen shows no replay.
    virtual bool GetReplayTime(float& time) { (void)time; return false; }
    // The unit bar.
    virtual bool IsUnitBarOpen() { return false; }
    virtual void OnExpandedChanged(CPoiObject& object, bool expanded) { (void)object; (void)expanded; }
    // The tutorial's steps.
    virtual void OnSelectionChanged(int id, bool selected) { (void)id; (void)selected; }
    virtual void OnPlacedInsideTransport(CPoiObject& object, int containerId) { (void)object; (void)containerId; }

    // Rules and players
    virtual const CUnitTemplate* FindUnitTemplate(const CString& internalName) { (void)internalName; return nullptr; }
    // Whether b sees what a's objects see (a world answers for its players;
    // player 0 and the player himself always).
    virtual bool SharesSight(const CWorldDesc& world, int a, int b) {
        (void)world;
        return a == b || b == 0;
    }
    // False when the game's player table does not know the player.
    virtual bool IsHumanPlayer(int player, bool& human) { (void)player; human = false; return false; }
    // The computer players' quick combat estimate between two objects (mode 1).
    virtual float GetQuickCombatEstimate(CPoi& a, CPoi& b) { (void)a; (void)b; return 0.0f; }

    // Effects
    // A hit flash on the object (replayed hits).
    virtual void StartHitFlash(CPoi& object) { (void)object; }
};

// The installed services (quiet ones until something else is installed).
IObjectServices& GetObjectServices();
// Installs services; null restores the quiet ones. The caller keeps ownership.
void SetObjectServices(IObjectServices* services);

// The dialogs the objects open themselves (a double click on the map, the
// object's own operation). The in-game dialogs install them; quiet until then.
class IObjectDialogs {
public:
    virtual ~IObjectDialogs() = default;
    virtual void OpenCityDialog(CCity& city) { (void)city; }
    virtual void OpenAirfieldDialog(CAirfield& airfield) { (void)airfield; }
    virtual void OpenUnitDialog(CUnit& unit) { (void)unit; }
    // The city's small popup at a point on the desktop.
    virtual void OpenCityPopup(CCity& city, int x, int y) {
        (void)city;
        (void)x;
        (void)y;
    }
};

IObjectDialogs& GetObjectDialogs();
// Null restores the quiet ones. The caller keeps ownership.
void SetObjectDialogs(IObjectDialogs* dialogs);
