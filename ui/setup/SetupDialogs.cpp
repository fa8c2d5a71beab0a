#include "ui/setup/SetupDialogs.h"

#include "app/VrelDlg.h"
#include "ui/setup/NewGameDialog2.h"
#include "ui/setup/NewGameQuickStartDialog.h"
#include "ui/setup/PreferencesDialog.h"

bool CSetupDialogs::RunQuickStart(CWorldBuildDesc& settings) {
    CNewGameQuickStartDialog dialog(nullptr);
    dialog.m_pSettings = &settings;
    return dialog.DoModal() == IDOK;
}

bool CSetupDialogs::RunNewGame(CWorldBuildDesc& settings, bool pbem) {
    CNewGameDialog2 dialog(nullptr);
    dialog.SetSettingsRecord(&settings);
    dialog.m_bPBEMGame = pbem;
    return dialog.DoModal() == IDOK;
}

void CSetupInGameDialogs::OpenPreferences() {
    CPreferencesDialog dialog(nullptr);
    dialog.DoModal();
}
