/*
 * Runs three lobby dialogs modally for the screens.
 */
#include "ui/lobby/LobbyScreenDialogs.h"

#include "ui/lobby/BugReportDialog.h"
#include "ui/lobby/FindGamesDialog.h"
#include "ui/lobby/JoinPBEMGameDialog.h"

bool CLobbySetupDialogs::RunJoinPBEMGame(CString& joinedKey) {
    CJoinPBEMGameDialog dialog(nullptr);
    const bool ok = dialog.DoModal() == IDOK;
    joinedKey = dialog.m_strJoinedKey;
    // OK with an empty key counts as not joined. joinedKey is written on cancel too, so callers go
    // by the result.
    return ok && !joinedKey.IsEmpty();
}

void CLobbySetupDialogs::RunBugReport() {
    CBugReportDialog dialog(nullptr);
    dialog.DoModal();
}

void CLobbySetupDialogs::RunFindGames() {
    CFindGamesDialog dialog(nullptr);
    dialog.DoModal();
}
