// The application states the main window hands its input to (main menu,
// game screen, setup screens, editors), and the flags other screens read.
#pragma once

#include <vector>

#include "platform/gui/Wnd.h"

class CGLMapWindow2;
class CWorldDesc;
class IWorldPoi;

class CAppState {
public:
    // A state makes itself the current one when it is made.
    CAppState();
    virtual ~CAppState();
    CAppState(const CAppState&) = delete;
    CAppState& operator=(const CAppState&) = delete;

    // Kept in the table's order; the two reserved hooks are never called.
    virtual void FirstReservedHook(int) {}
    virtual void SetClosing(bool closing) { m_bClosing = closing; }
    virtual bool SetActive(bool active) {
        m_bActive = active;
        return true;
    }
    virtual void Create() {}
    // Redraw the state's windows at once (Repaint only once they exist).
    virtual void RepaintNow() {}
    virtual void Repaint() {}
    virtual void OnSize(int /*width*/, int /*height*/) {}
    virtual void OnCommand(int /*id*/) {}
    virtual bool OnKeyDown(UINT /*virtualKey*/) { return false; }
    virtual LRESULT OnMouseWheel(UINT /*flags*/, short /*delta*/, int /*x*/, int /*y*/) { return 1; }
    virtual int OnPopupNotify(WPARAM /*wParam*/, LPARAM /*lParam*/) { return 1; }
    virtual void SecondReservedHook(int) {}
    virtual void OnMouseMove(UINT /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnNotify(NMHDR* /*header*/, LRESULT* /*result*/) {}
    virtual void OnTimer(UINT /*id*/) {}
    // The map window the state shows, or null.
    virtual CGLMapWindow2* GetMapWindow() { return nullptr; }
    virtual void DeselectAllObjects() {}
    virtual void ClearSelectionList() {}
    // The shown world's selected objects, or null.
    virtual const std::vector<IWorldPoi*>* GetSelectedObjects() { return nullptr; }
    // The world the state shows, or null.
    virtual CWorldDesc* GetWorldDesc() { return nullptr; }
    // Called by the map's drawing pass (GL context current) after the map
    // objects: pointer tools and markers.
    virtual void DrawMapOverlay() {}
    // The game screen answers true; commands to it wait while a modal
    // element is open.
    virtual bool IsGameScreen() const { return false; }
    // A command of the state's own that never waits for a modal element
    // (the screen's picture may be held until it comes).
    virtual bool IsUndeferredCommand(int id) const { (void)id; return false; }
    // Between changes the window's state frame may sleep until the next
    // input or posted message: nothing the state does on it moves meanwhile.
    virtual bool RestsBetweenStateFrames() const { return false; }
    // The user closes the window (title bar, Alt+F4): true when the state
    // took the close to ask first; it then closes the window itself.
    virtual bool OnCloseRequest() { return false; }

    bool m_bActive = false;
    bool m_bClosing = false;
};

extern CAppState* g_pCurrentAppState;
// The game screen while it is current, else null.
extern CAppState* g_pGameAppState;

// The main menu comes from a maker installed by the main-menu code; without
// one the main window runs with no state.
using AppStateMaker = CAppState* (*)();
void SetInitialAppStateMaker(AppStateMaker maker);
CAppState* MakeInitialAppState();

// Flags other screens set and read.
extern bool g_bGameModalOperationOpen;  // the game screen runs a modal step
extern bool g_bCityDialogOpen;
extern bool g_bPopupEditOpen;
extern bool g_bPopupListOpen;
extern bool g_bTipOfTheDayOpen;
extern bool g_bUpdateInProgress;
extern bool g_bBusy;
extern bool g_bLoading;
