/*
 * Runs the modal setup dialogs on a record the caller owns, and lends the in-game dialogs a panel
 * for the map settings. Both Run functions give the dialog the record's address before DoModal and
 * return true only when it ends with IDOK. The panel is made through a maker function that the
 * CSetupInGameDialogs constructor installs and its destructor removes.
 */
#include "ui/setup/SetupDialogs.h"

#include "app/VrelDlg.h"
#include "ui/ingame/GameSettingsDialog.h"
#include "ui/setup/MapSettingsWindow.h"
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

namespace {

// The map settings panel in the Game Settings dialog: the record is given
// before the controls exist, so it is shown once they do.
class CRunningGameSettingsPanel : public IMapSettingsPanel {
public:
    CWnd* GetWnd() override { return &m_Window; }
    void SetMode(int mode) override { m_Window.m_nMode = mode; }
    void SetSettings(const CWorldBuildDesc& settings) override {
        m_pSettings = &settings;
        if (m_bCreated) m_Window.SetSettings(settings);
    }
    void CreateControls() override {
        m_Window.CreateControls();
        m_bCreated = true;
        // Catches up with a SetSettings call that came before the controls; if none came, the
        // window is left without a record.
        if (m_pSettings) m_Window.SetSettings(*m_pSettings);
    }

    CMapSettingsWindow m_Window;

private:
    const CWorldBuildDesc* m_pSettings = nullptr;  // the caller's, kept while the dialog is open
    bool m_bCreated = false;
};

}  // namespace

CSetupInGameDialogs::CSetupInGameDialogs() {
    // The maker captures nothing and passes ownership of each new panel to its caller.
    SetMapSettingsPanelMaker([](CWnd* parent, const CRect& rect) -> std::unique_ptr<IMapSettingsPanel> {
        auto panel = std::make_unique<CRunningGameSettingsPanel>();
        // Only the window is made here; its controls wait for CreateControls.
        panel->m_Window.Create(rect, parent);
        return panel;
    });
}

CSetupInGameDialogs::~CSetupInGameDialogs() { SetMapSettingsPanelMaker(nullptr); }

void CSetupInGameDialogs::OpenPreferences() {
    CPreferencesDialog dialog(nullptr);
    dialog.DoModal();
}
