// The rules tools as a player reaches them in a running game: the reports
// panel's "Unit Combat Simulator" and "Unit Analysis" rows, clicked, open the
// installed tools; the analysis comes preset to the one selected unit, and
// hovering one of its rows highlights that unit's point.
#include "common/CommonStateTestKit.h"
#include "mapview/MapWindowTestKit.h"
#include "objects/Unit.h"
#include "rules/PictureLoader.h"
#include "states/GameAppState.h"
#include "ui/ingame/ReportSeams.h"
#include "states/StatesTestKit.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "mapview/images/AppImages.h"
#include "ui/ingame/ReportsWindow.h"
#include "ui/rules/ReportTools.h"
#include "ui/rules/UnitCombatSandbox.h"
#include "ui/rules/UnitCombatSandboxDialog.h"
#include "ui/rules/UnitChooser.h"
#include "ui/rules/UnitsetAnalysisDialog.h"
#include "toolkit/BCButton.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "world/WorldDescPlayer.h"

namespace qel::states::test {
namespace {

using qel::gui::test::ClickWindow;
using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;

// Plays a small two-player game far enough to show the reports panel, then opens the rules tools
// from its rows. SetUp builds the game, brings player 1's world up to date and installs the
// pictures, panel maker and tools before switching to the game screen. The test scripts each modal
// dialog before clicking the row that opens it, and carries results out through captured locals.
// TearDown takes the window down before the game it displays.
class ReportsPanelToolsTest : public ScreenTest {
protected:
    void SetUp() override {
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        CGameAppState::s_bTipShownThisRun = true;  // no tip over the screen
        // This suite sits one folder deeper than the screens' own.
        qel::gui::test::UseRepositoryPictures();
        m_kit = std::make_unique<qel::test::CommonStateKit>();
        ASSERT_TRUE(m_kit->NewGame(m_kit->Settings({enumLocalPlayer, enumNoviceAI}, 600), 5));
        // Keeps the AI thread from running while the test reads and changes the worlds.
        m_kit->state.StopAIThread();
        m_world = m_kit->state.GetPlayerWorld(1);
        // The player's world is separate from the server's, so it is given the server's last
        // update before the screen views it and the test searches it for units.
        qel::test::DeliverLastUpdate(*m_kit->state.GetServerWorld(), *m_world);
        qel::SetPictureLoader(&m_loader);
        m_images.LoadAll();
        m_images.LoadGameImages();
        qel::mapview::test::FillTerrainTextures(40, 110, 40);
        // Both are registered before the game screen is switched in, because its panel is fetched
        // right after and must be a CReportsWindow.
        SetReportsPanelMaker(&MakeReportsWindow);
        SetReportTools(&m_tools);
        CVrelDlg& dlg = MainWindow();
        m_screen = new CGameAppState;
        m_screen->SetViewedWorld(m_world);
        dlg.SwitchState(m_screen);
        Pump();
        m_panel = dynamic_cast<CReportsWindow*>(m_screen->GetReportsPanel());
        ASSERT_NE(m_panel, nullptr);
        m_panel->SelectView(2);
        Pump();
    }
    void TearDown() override {
        if (m_dlg) {
            // The window may outlast WM_CLOSE, so it is tested again and destroyed directly if
            // still there. This comes before m_kit is reset, as the screen views a world obtained
            // from the kit.
            if (m_dlg->IsWindow()) m_dlg->SendMessage(WM_CLOSE);
            if (m_dlg->IsWindow()) m_dlg->DestroyWindow();
            m_dlg.reset();
        }
        SetReportTools(nullptr);
        SetReportsPanelMaker(nullptr);
        qel::SetPictureLoader(nullptr);
        m_kit.reset();
        ScreenTest::TearDown();
        TerrainTextures().Unload();
    }

    std::unique_ptr<qel::test::CommonStateKit> m_kit;
    CImageFilePictureLoader m_loader;
    CAppImages m_images;
    CReportTools m_tools;
    // Plain pointers that are not deleted here. m_world comes from the kit's state, so it must not
    // be used once m_kit is reset.
    CWorldDescPlayer* m_world = nullptr;
    CGameAppState* m_screen = nullptr;
    CReportsWindow* m_panel = nullptr;
};

TEST_F(ReportsPanelToolsTest, SimulatorAndPresetAnalysisOpenFromThePanel) {
    CUnit* unit = nullptr;
    // The loop does not stop at a match, so the last unit of player 1 that has a template is used.
    for (IWorldPoi* poi : m_world->GetAllObjects())
        if (auto* u = dynamic_cast<CUnit*>(poi); u && u->GetOwner() == 1 && u->GetTemplate()) unit = u;
    ASSERT_NE(unit, nullptr);

    // Two units against two, picked by mouse, one run.
    g_SandboxAttackerNames.clear();
    // These lists are globals that outlive a dialog. Starting empty, the two rows expected on each
    // side can come only from the four clicks below.
    g_SandboxDefenderNames.clear();
    g_nSandboxCalculations = 100;
    bool simulator = false;
    ScriptModal([&](CWnd* wnd) {
        auto* d = dynamic_cast<CUnitCombatSandboxDialog*>(wnd);
        simulator = d != nullptr;
        if (d) {
            // Runs inside the simulator's own script: the chooser's script is queued first, then
            // the button is clicked to open it.
            auto add = [&](CBCButton& button) {
                // The rules set's first unit: its row is in view.
                ScriptModal([](CWnd* chooser) {
                    auto* list = dynamic_cast<CUnitChoiceDialog*>(chooser);
                    ASSERT_TRUE(list && !list->m_Rows.empty());
                    ClickWindow(list->m_Rows.front().get());
                });
                ClickWindow(&button);
                Pump();
            };
            add(d->m_btnAddAttacker);
            add(d->m_btnAddAttacker);
            add(d->m_btnAddDefender);
            add(d->m_btnAddDefender);
            EXPECT_EQ(d->m_RowButtons[0].size(), 2u);
            EXPECT_EQ(d->m_RowButtons[1].size(), 2u);
            ClickWindow(&d->m_btnCalculate);
            Pump();
            EXPECT_EQ(d->m_bResultsShown, 1);
            qel::gui::test::Screenshot("combat-simulator-from-panel");
        }
        // Sent whatever the dialog's type, so the modal loop ends and a wrong window is reported
        // by the check on simulator.
        wnd->SendMessage(WM_COMMAND, IDCANCEL);
    });
    ClickWindow(m_panel->FindFixed(8786));
    Pump();
    EXPECT_TRUE(simulator);
    // Zero means the simulator's script and the four chooser scripts were all used.
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
    // Clearing first leaves the chosen unit as the only one selected, which the analysis preset
    // depends on.
    m_world->DeselectAllObjects();
    unit->SetSelected(true);
    m_panel->SelectView(2);
    Pump();
    const CUnitTemplate* analysed = nullptr;
    // Starts at a value the check below rejects, so a script that never ran cannot pass as
    // situation 1.
    int situation = -1;
    bool highlighted = false;
    ScriptModal([&](CWnd* wnd) {
        auto* dialog = dynamic_cast<CUnitsetAnalysisDialog*>(wnd);
        ASSERT_NE(dialog, nullptr);
        analysed = dialog->m_pUnitX;
        situation = dialog->m_nSituation;
        // Takes the first widget that exists and has a name, and calls the hover handler directly
        // instead of moving the mouse. With no such row, highlighted stays false and the test
        // fails.
        for (const auto& row : dialog->m_RightWidgets)
            if (row && !row->m_strName.IsEmpty()) {
                dialog->OnButtonHover(row.get());
                highlighted = dialog->m_wndChart.GetHighlight() != nullptr;
                break;
            }
        Pump();
        qel::gui::test::Screenshot("unit-analysis-from-panel");
        wnd->SendMessage(WM_COMMAND, IDCANCEL);
    });
    ClickWindow(m_panel->FindFixed(8529));
    Pump();
    EXPECT_EQ(analysed, unit->GetTemplate());
    EXPECT_EQ(situation, 1) << "the player's own unit";
    EXPECT_TRUE(highlighted);
}

}  // namespace
}  // namespace qel::states::test
