// The application states the main window hands its input to (main menu,
// game screen, setup screens, editors), and the flags other screens read.
#pragma once

#include "platform/gui/Wnd.h"

class CAppState {
public:
    // A state makes itself the current one when it is made.
    CAppState();
    virtual ~CAppState();
    CAppState(const CAppState&) = delete;
    CAppState& operator=(const CAppState&) = delete;

    virtual void SetClosing(bool closing) { m_bClosing = closing; }
    virtual bool SetActive(bool active) {
        m_bActive = active;
        return true;
    }
    virtual void Create() {}
    virtual void OnSize(int /*width*/, int /*height*/) {}
    virtual void OnCommand(int /*id*/) {}
    virtual bool OnKeyDown(UINT /*virtualKey*/) { return false; }
    virtual LRESULT OnMouseWheel(UINT /*flags*/, short /*delta*/, int /*x*/, int /*y*/) { return 1; }
    virtual void OnPopupNotify(WPARAM /*wParam*/, LPARAM /*lParam*/) {}
    virtual void OnMouseMove(UINT /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnNotify(NMHDR* /*header*/, LRESULT* /*result*/) {}
    virtual void OnTimer(UINT /*id*/) {}
    // The game screen answers true; commands to it wait while a modal
    // element is open.
    virtual bool IsGameScreen() const { return false; }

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
