/*
 * Keeps the process-wide setup screen pointer and panels maker, and reads or writes the connected
 * game server on the local machine's own message target while holding the manager's lock.
 */
#include "ui/lobby/MultiplayerSetupSeam.h"

#include "net/MessageTarget.h"

IMultiplayerSetupScreen* g_pMultiplayerSetupScreen = nullptr;

namespace {
MultiplayerPanelsMaker g_MultiplayerPanelsMaker;
}

CString GetConnectedGameServer() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets || !targets->GetOwnTarget()) return CString();
    auto lock = targets->Lock();
    return targets->GetOwnTarget()->GetConnectedToGameServer();
}

void SetConnectedGameServer(const CString& host) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    // Without a manager or own target the host is dropped silently, not kept for later.
    if (!targets || !targets->GetOwnTarget()) return;
    auto lock = targets->Lock();
    targets->GetOwnTarget()->SetConnectedToGameServer(host);
}

void SetMultiplayerPanelsMaker(MultiplayerPanelsMaker maker) { g_MultiplayerPanelsMaker = std::move(maker); }
// Returns a reference to the global itself, so a later set changes what a holder sees.
const MultiplayerPanelsMaker& GetMultiplayerPanelsMaker() { return g_MultiplayerPanelsMaker; }
