/*
 * Keeps one dialogs pointer that each SetGameSetupDialogs call replaces, null included.
 */
#include "states/StateSeams.h"

namespace {
IGameSetupDialogs* g_pGameSetupDialogs = nullptr;
}

void SetGameSetupDialogs(IGameSetupDialogs* dialogs) { g_pGameSetupDialogs = dialogs; }

IGameSetupDialogs* GetGameSetupDialogs() { return g_pGameSetupDialogs; }
