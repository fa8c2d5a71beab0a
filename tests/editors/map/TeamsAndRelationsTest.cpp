// The scenario's teams and starting relations through their dialogs, by
// clicks: a team needs a name; its members show as teammates whose cells take
// no clicks, and fall back to neutral once apart; a relation set on one cell
// holds both ways; the relations dialog's size follows the player count.
#include "editors/map/ForeignRelationsDialog2.h"
#include "editors/map/MapEditorTeamsDialog.h"
#include "tests/editors/map/ScenarioEditorTestKit.h"
#include "toolkit/TextEntryDialogs.h"
#include "world/PlayerRelations.h"
#include "world/PlayerTeam.h"

namespace qel::editor::test {
namespace {

using ScenarioPanel = CMapEditorPlayerTools;

// Names a new team in the name box.
void NameNewTeam(CWnd* box, const std::string& name) {
    // The cast is unchecked, so this may run only as the script of a CGenericDialog. OK is clicked
    // for an empty name too, leaving the refusal to the code under test.
    auto* dialog = static_cast<CGenericDialog*>(box);
    TypeInto(&dialog->m_edit, name);
    ClickOk(box);
}

// Teammate status is never set by hand here: the test changes team membership in one dialog and
// reads the effect in the other, once after players 1 and 2 join and again after player 2 leaves.
TEST_F(ScenarioEditorTest, TeamMembersAreTeammatesUntilOneLeaves) {
    MakeScenario(3);
    // An empty name makes no team; "Red" does; players 1 and 2 join it.
    ScriptModal([&](CWnd* dialog) {
        auto* teams = static_cast<CMapEditorTeamsDialog*>(dialog);
        // Each name box needs its own script, queued just before the click that opens it.
        ScriptModal([](CWnd* box) { NameNewTeam(box, ""); });
        ClickShown(L"Create Team");
        EXPECT_TRUE(teams->GetTeamRows().empty());
        ScriptModal([](CWnd* box) { NameNewTeam(box, "Red"); });
        ClickShown(L"Create Team");
        ASSERT_EQ(teams->GetTeamRows().size(), 1u);
        // A team must be selected before the player rows are clicked, because those clicks change
        // the selected team's membership.
        ClickWindow(teams->GetTeamRows()[0].get());
        Pump();
        ASSERT_EQ(teams->GetPlayerRows().size(), 3u);
        ClickWindow(teams->GetPlayerRows()[0].get());
        ClickWindow(teams->GetPlayerRows()[1].get());
        Pump();
        EXPECT_EQ(teams->GetPlayerRows()[1]->GetCheck(), 1);
        qel::gui::test::Screenshot("editor-teams");
        teams->EndDialog(IDOK);
    });
    ClickPanel(ScenarioPanel::kTeams);
    // The reference is taken once and read again at the end, after three more dialogs have run on
    // the same world.
    CPlayerRelations& relations = world->GetRelations();
    ASSERT_EQ(relations.GetTeams().size(), 1u);
    EXPECT_EQ(relations.GetTeams()[0]->m_strName, CString(L"Red"));
    EXPECT_EQ(Panel().Button(ScenarioPanel::kTeams).WindowText(), CString(L"Teams: 1"));

    ScriptModal([&](CWnd* dialog) {
        auto* sheet = static_cast<CForeignRelationsDialog2*>(dialog);
        EXPECT_EQ(sheet->FindCell(1, 2)->WindowText(), CString(L"Teammate"));
        EXPECT_EQ(sheet->FindCell(2, 1)->WindowText(), CString(L"Teammate"));
        // Player 3 joined no team, so this cell shows that the teammate label is limited to the
        // pair.
        EXPECT_EQ(sheet->FindCell(1, 3)->WindowText(), CString(L"Neutral"));
        // A teammates' cell opens nothing.
        ClickWindow(sheet->FindCell(1, 2));
        // Pumping gives a list of relations the chance to appear; without it, finding no "War"
        // entry would prove nothing.
        Pump();
        EXPECT_EQ(FindShown(L"War"), nullptr);
        qel::gui::test::Screenshot("editor-relations");
        ClickOk(dialog);
    });
    ClickPanel(ScenarioPanel::kRelations);

    // Player 2 leaves the team: the pair reads neutral on reopening.
    ScriptModal([&](CWnd* dialog) {
        auto* teams = static_cast<CMapEditorTeamsDialog*>(dialog);
        ClickWindow(teams->GetTeamRows()[0].get());
        Pump();
        // The same click that added player 2 now removes the player: the row was checked, and ends
        // at 0.
        ClickWindow(teams->GetPlayerRows()[1].get());
        Pump();
        EXPECT_EQ(teams->GetPlayerRows()[1]->GetCheck(), 0);
        teams->EndDialog(IDOK);
    });
    ClickPanel(ScenarioPanel::kTeams);
    ScriptModal([&](CWnd* dialog) {
        auto* sheet = static_cast<CForeignRelationsDialog2*>(dialog);
        EXPECT_EQ(sheet->FindCell(1, 2)->WindowText(), CString(L"Neutral"));
        ClickOk(dialog);
    });
    ClickPanel(ScenarioPanel::kRelations);
    // The world is asked for (2, 1) although the sheet was read at (1, 2), so both directions must
    // have fallen back to neutral.
    EXPECT_EQ(relations.GetRelation(2, 1), enumRelationNeutral);
}

TEST_F(ScenarioEditorTest, ARelationSetOnOneCellHoldsBothWays) {
    MakeScenario(3);
    ScriptModal([&](CWnd* dialog) {
        auto* sheet = static_cast<CForeignRelationsDialog2*>(dialog);
        ClickWindow(sheet->FindCell(2, 3));
        Pump();
        ClickShown(L"War");
        // Checked while the dialog is still open: the mirrored cell must change its text and
        // colour at once, not just on reopening.
        EXPECT_EQ(sheet->FindCell(3, 2)->WindowText(), CString(L"War"));
        EXPECT_EQ(sheet->FindCell(3, 2)->m_crBackground, RGB(255, 190, 190));
        ClickWindow(sheet->FindCell(1, 3));
        Pump();
        ClickShown(L"Alliance");
        ClickOk(dialog);
    });
    ClickPanel(ScenarioPanel::kRelations);
    CPlayerRelations& relations = world->GetRelations();
    EXPECT_EQ(relations.GetRelation(2, 3), enumRelationWar);
    EXPECT_EQ(relations.GetRelation(3, 2), enumRelationWar);
    EXPECT_EQ(relations.GetRelation(3, 1), enumRelationAlliance);
    // Pair 1 and 2 was left alone, so setting two other pairs must not have touched it.
    EXPECT_EQ(relations.GetRelation(1, 2), enumRelationNeutral);
}

TEST_F(ScenarioEditorTest, TheRelationsDialogGrowsWithThePlayersWithinItsLimits) {
    // Going from 2 to 10 players adds 340 to the width but only 125 to the height, so the two are
    // expected to follow different rules.
    for (auto [count, width, height] : {std::tuple{2, 250, 200}, std::tuple{10, 590, 325}}) {
        // A plain copy is needed because C++17 lambdas cannot capture a structured binding, and
        // the script below uses the count.
        const int players = count;
        MakeScenario(players);
        CRect shown;
        ScriptModal([&](CWnd* dialog) {
            // The size is taken inside the script because the window is gone by the time
            // ClickPanel returns.
            dialog->GetWindowRect(&shown);
            if (players == 10) qel::gui::test::Screenshot("editor-relations-ten");
            ClickOk(dialog);
        });
        ClickPanel(ScenarioPanel::kRelations);
        EXPECT_EQ(shown.Width(), width) << players;
        EXPECT_EQ(shown.Height(), height) << players;
    }
}

}  // namespace
}  // namespace qel::editor::test
