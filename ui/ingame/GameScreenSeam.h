// What the in-game windows ask of the game screen, which sits above them and
// implements this; the screen names itself here from its construction to its
// deletion. Also the replay bar the map window plays a linked replay with.
#pragma once

#include "ui/ingame/InGameDialogs.h"

class CGLMapWindow2;
class CWorldDesc;
class CWorldDescPlayer;
class IMapReplayControl;

class IGameScreen : public IInGameHooks {
public:
    // The shown world: a player's world, or the server world.
    virtual CWorldDesc* GetWorldDesc() = 0;
    virtual CWorldDescPlayer* GetPlayerWorld() const = 0;
    virtual void SetViewedWorld(CWorldDesc* world, CWorldDesc* second = nullptr) = 0;
    // The local player's number (0 when the shown world is no player's).
    virtual int GetLocalPlayer() const = 0;
    virtual int GetLocalPlayerNumber() const = 0;
    virtual bool IsGameRunning() const = 0;
    virtual bool IsGameOver() const = 0;

    // A command of the screen's own (a button's id), as if its control sent it.
    virtual void OnCommand(int id) = 0;

    // The map and the selection.
    virtual CGLMapWindow2* GetMapWindow() = 0;
    virtual void DeselectAllObjects() = 0;
    virtual void ClearSelectionList() = 0;
    virtual void SetMapHighlight(float x, float y, int lifetime) = 0;
    virtual void SetClickMode(int mode) = 0;
    virtual void QueueCitiesNeedingOrders() = 0;

    // The screen's options.
    virtual void SetAutosave(bool on) = 0;
    virtual void SetAutosaveTwice(bool on) = 0;
    virtual void SetCityDialogAutoSwitchTab(bool on) = 0;
    virtual bool IsAutosave() const = 0;
    virtual bool IsAutosaveTwice() const = 0;
    virtual bool IsCityDialogAutoSwitchTab() const = 0;

    // Its height and the right edge of its left column, where popups open.
    virtual int GetScreenHeight() const = 0;
    virtual int GetPanelRightEdge() const = 0;
};

// The game screen from its construction to its deletion, or null.
extern IGameScreen* g_pInGameScreen;

// The replay bar the map window plays a linked replay with; null for none.
void SetMapReplayControl(IMapReplayControl* control);
IMapReplayControl* GetMapReplayControl();
