// The map-settings operation on a server world, its dialog answered by the
// test: what it changes and in which steps for the same settings, a wrap
// change, a new size, a scenario and a cancel; and the real dialog's flag
// reload on a scenario.
#include <string>
#include <vector>

#include "editors/map/MapEditorMapSettings.h"
#include "server/WorldDescServer.h"
#include "tests/editors/map/ScenarioEditorTestKit.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/ProgressDialog.h"
#include "world/WorldBuildDesc.h"

namespace qel::editor::test {
namespace {

// Plays the editor's side of RunMapSettings: a step does nothing but append a line to calls, so
// the order of the steps and the state they ran in can be compared as plain text.
class RecordingSteps : public IMapSettingsSteps {
public:
    bool RunSettingsDialog() override {
        calls.push_back("dialog");
        // With no function set the answer is false, the same as a cancel.
        return dialog ? dialog(*settings) : false;
    }
    void SetScenarioFlag(bool scenario) override { Add(scenario ? "scenario" : "map"); }
    void ReattachWorld() override { Add("reattach"); }
    void SelectKind(int kind) override { Add("kind " + std::to_string(kind)); }
    void RelayoutMapObjectTools() override { Add("layout"); }
    void UpdateUnitButton() override { Add("unit button"); }
    void UpdateStartLocationCount() override { Add("count"); }
    // Each step tells whether it ran busy and under the progress window.
    void Add(const std::string& step) {
        std::string s = step;
        // A step inside the resize reads "reattach [Resizing Map]", one after the busy state has
        // ended reads "kind 1 idle", and a busy step without the window keeps its bare name.
        if (g_nProgressNesting > 0) s += " [" + qel::WideToUtf8(g_strProgressCaption) + "]";
        if (!IsMapEditorBusy()) s += " idle";
        calls.push_back(s);
    }

    std::function<bool(CWorldBuildDesc&)> dialog;
    // Not owned. It must be set before the run and be the description the world was built on, or
    // the dialog's changes would miss that world.
    CWorldBuildDesc* settings = nullptr;
    std::vector<std::string> calls;
};

class MapSettingsOperationTest : public qel::gui::test::DialogTest {};

TEST_F(MapSettingsOperationTest, EachChangeTakesItsSteps) {
    struct Case {
        const char* name;
        std::function<bool(CWorldBuildDesc&)> dialog;
        std::vector<std::string> calls;
        int cellsX, cellsY;
        // Players 1 up to this number must have a discovered map afterwards, the others up to 3
        // none.
        int discoveredPlayers;
    };
    const std::vector<Case> cases = {
        {"same settings", [](CWorldBuildDesc&) { return true; },
         {"dialog", "map", "layout", "kind 1 idle", "count idle"}, 250, 250, 0},
        {"wrap only", [](CWorldBuildDesc& s) { s.m_bWrapX = true; return true; },
         {"dialog", "map", "layout", "reattach", "kind 1 idle", "count idle"}, 250, 250, 0},
        {"new size",
         [](CWorldBuildDesc& s) {
             // A cell is 4 units wide, so this gives 300 by 200 cells: one case both widens and
             // shortens the map.
             s.SetWorldSize(1200, 800);
             return true;
         },
         {"dialog", "map", "layout", "reattach [Resizing Map]", "unit button [Resizing Map]", "kind 1 idle",
          "count idle"},
         300, 200, 0},
        {"scenario",
         [](CWorldBuildDesc& s) {
             s.m_iMapKind = 2;
             s.m_iPlayerCount = 3;
             return true;
         },
         {"dialog", "scenario", "layout", "kind 2 idle", "count idle"}, 250, 250, 3},
        {"cancel",
         [](CWorldBuildDesc& s) {
             s.SetWorldSize(1200, 800);  // what a panel may hold; Cancel writes nothing back
             s.SetWorldSize(1000, 1000);
             return false;
         },
         {"dialog"}, 250, 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // World and settings are new for each case, so no change carries over. The world gets the
        // address of settings, which is therefore declared first and destroyed last.
        CWorldBuildDesc settings;
        settings.m_iMapKind = 1;
        settings.SetWorldSize(1000, 1000);
        CWorldDescServer world(&settings);
        world.SizeMaps(1000, 1000);
        world.GetTerrainMap()->Fill(1);
        // The marked cell differs from the fill of 1 and lies inside 300 by 200 cells too, so a
        // resize has to keep it.
        world.GetTerrainMap()->SetCell(10, 20, 40);
        RecordingSteps steps;
        steps.settings = &settings;
        steps.dialog = c.dialog;
        const SMapSettingsOutcome outcome = RunMapSettings(world, steps);
        EXPECT_EQ(steps.calls, c.calls);
        EXPECT_EQ(world.GetCellsX(), c.cellsX);
        EXPECT_EQ(world.GetCellsY(), c.cellsY);
        // Settings and cells must agree after every case: 300 cells go with a width of 1200, 250
        // with 1000.
        EXPECT_EQ(settings.m_iWorldWidth, c.cellsX * 4);
        EXPECT_EQ(world.GetTerrainAtCell(10, 20), 40) << "the old map stays in the corner";
        EXPECT_EQ(outcome.resized, c.cellsX != 250);
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(world.GetPlayerDiscoveredMap(p) != nullptr, p <= c.discoveredPlayers) << p;
        // Busy state and nesting must be back at rest on each path, the cancel included; a
        // leftover would also change the labels of the next case.
        EXPECT_FALSE(IsMapEditorBusy());
        EXPECT_EQ(g_nProgressNesting, 0);
    }
}

// The real dialog, on a scenario: either answer keeps the scenario and its
// players.
TEST_F(ScenarioEditorTest, TheSettingsDialogOfAScenarioKeepsItsPlayers) {
    MakeScenario(2);
    for (int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        // The script is queued before the click, because the click opens the modal dialog and the
        // answer has to be waiting by then.
        ScriptModal([&](CWnd* dialog) {
            qel::gui::test::Screenshot("editor-map-settings");
            auto* d = static_cast<CCustomDialog*>(dialog);
            ClickWindow(answer == IDOK ? &d->m_btnOK : &d->m_btnCancel);
            Pump();
        });
        ClickPanel(CMapEditorPlayerTools::kMapDetails);
        // Without this a dialog that never opened would pass, since the checks below expect an
        // unchanged scenario.
        EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
        ASSERT_NE(Settings().FindPlayer(2), nullptr);
        EXPECT_EQ(Settings().FindPlayer(2)->m_strFlagFile, CString(L"Brazil.bmp"));
        EXPECT_TRUE(editor->IsScenarioMode());
    }
}

}  // namespace
}  // namespace qel::editor::test
