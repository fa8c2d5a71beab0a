/*
 * Keeps the installed dialog interfaces as plain pointers; they are not owned, so the installer
 * must keep them alive while installed.
 */
#include "ui/ingame/StateSeams.h"

namespace {
IGameSetupDialogs* g_pGameSetupDialogs = nullptr;
IInGameDialogs* g_pInGameDialogs = nullptr;
}

void SetInGameDialogs(IInGameDialogs* dialogs) { g_pInGameDialogs = dialogs; }

IInGameDialogs* GetInGameDialogs() { return g_pInGameDialogs; }

void SetGameSetupDialogs(IGameSetupDialogs* dialogs) { g_pGameSetupDialogs = dialogs; }

IGameSetupDialogs* GetGameSetupDialogs() { return g_pGameSetupDialogs; }
