/*
 * Makes each state the current one as it is constructed, and on destruction clears the two global
 * pointers only where they still name that state, so a successor made before its predecessor is
 * deleted stays current.
 */
#include "app/AppState.h"

CAppState* g_pCurrentAppState = nullptr;
CAppState* g_pGameAppState = nullptr;
bool g_bGameModalOperationOpen = false;
bool g_bCityDialogOpen = false;
bool g_bPopupEditOpen = false;
bool g_bPopupListOpen = false;
bool g_bTipOfTheDayOpen = false;
bool g_bUpdateInProgress = false;
bool g_bBusy = false;
bool g_bLoading = false;

namespace {
AppStateMaker g_pfnInitialStateMaker = nullptr;
}

CAppState::CAppState() { g_pCurrentAppState = this; }

CAppState::~CAppState() {
    if (g_pCurrentAppState == this) g_pCurrentAppState = nullptr;
    if (g_pGameAppState == this) g_pGameAppState = nullptr;
}

void SetInitialAppStateMaker(AppStateMaker maker) { g_pfnInitialStateMaker = maker; }

CAppState* MakeInitialAppState() { return g_pfnInitialStateMaker ? g_pfnInitialStateMaker() : nullptr; }
