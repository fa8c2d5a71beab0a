/*
 * Runs each of three lobby dialogs modally without a parent and drops the result, so a call
 * returns once its dialog has closed.
 */
#include "ui/lobby/LobbyDialogs.h"

#include "ui/lobby/BugReportDialog.h"
#include "ui/lobby/GameHostManagementDialog.h"
#include "ui/lobby/PBEMSettingsDialog.h"

void CLobbyInGameDialogs::OpenPBEMSettings() {
    CPBEMSettingsDialog dialog(nullptr);
    dialog.DoModal();
}

void CLobbyInGameDialogs::OpenBugReport() {
    CBugReportDialog dialog(nullptr);
    dialog.DoModal();
}

void CLobbyInGameDialogs::OpenGameHostManagement() {
    CGameHostManagementDialog dialog(nullptr);
    dialog.DoModal();
}
