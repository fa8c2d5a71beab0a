#include "ui/setup/SetupDialogs.h"

#include "app/VrelDlg.h"
#include "ui/setup/NewGameQuickStartDialog.h"

bool CSetupDialogs::RunQuickStart(CWorldBuildDesc& settings) {
    CNewGameQuickStartDialog dialog(nullptr);
    dialog.m_pSettings = &settings;
    return dialog.DoModal() == IDOK;
}
