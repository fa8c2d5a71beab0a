// The combat simulator and its unit dialog in a real window, driven by the
// mouse: adding units through the chooser, a run's rows and totals, edits,
// limits and what outlives the dialog.
#include <algorithm>

#include "tests/ui/rules/RulesToolsTestKit.h"
#include "ui/rules/UnitChooser.h"
#include "ui/rules/UnitCombatSandboxDialog.h"
#include "ui/rules/UnitCombatSandboxUnitDialog.h"

namespace qel::rulestest {
namespace {

using namespace qel::gui::test;

// Drives the combat simulator and its unit dialog with scripted mouse clicks and reads back row
// texts, totals and participants. The set-up lives in globals (names per side, the defender's city
// flag, the number of calculations), which the dialog reads when it opens and updates as units
// come and go. So a test fills the globals before Open, and the fixture resets them before each
// test. Side 0 is the attackers and side 1 the defenders in every array indexed by side. Modal
// dialogs block the click that opens them, so their script has to be queued before that click.
std::vector<std::wstring> TextsOf(const CBCButton& row) {
    std::vector<std::wstring> out;
    for (const auto& t : row.Texts()) out.push_back(t->m_strText.GetString());
    return out;
}

// The results label is word-wrapped: its text as one line, blanks collapsed.
std::wstring OneLine(const CString& text) {
    // A line break becomes a blank before the check for a repeated one, so "a\r\n b" comes out as
    // "a b". A single leading blank would stay, which matters to callers that expect a phrase at
    // position 0.
    std::wstring out;
    for (wchar_t c : std::wstring(text.GetString())) {
        if (c == L'\r' || c == L'\n') c = L' ';
        if (c == L' ' && !out.empty() && out.back() == L' ') continue;
        out += c;
    }
    return out;
}

// Compares whole text pieces, not parts of them. The two leading blanks of the result lines
// therefore belong to the expected text.
bool HasText(const CBCButton& row, const std::wstring& text) {
    const auto texts = TextsOf(row);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Holds the dialog under test beside the base class's session, state kit and unit set.
class SandboxDialogTest : public RulesDialogTest {
protected:
    void SetUp() override {
        RulesDialogTest::SetUp();
        // These globals outlive a dialog, so what an earlier test left would otherwise appear as
        // units in the next one.
        g_SandboxAttackerNames.clear();
        g_SandboxDefenderNames.clear();
        g_bSandboxDefenderCity = false;
        // The count comes back in the summary text, which the first test expects to say "100
        // calculations".
        g_nSandboxCalculations = 100;
        // Without attacks it can neither hurt a defender nor match its range. Its 4 HP and iron
        // cost of 5 are the base of the figures expected in the first test.
        TestUnitset::Disarm(m_Units.Add("Doomed", 'L', 4, El("IronCost", "5")));
        // Always hits for 100 damage, far above the HP of any unit here, so a fight against it has
        // the same outcome in every calculation.
        m_Units.Add("Killer", 'L', 10, AttackAll(El("AlwaysHits", "1") + El("ToHit", "2") + El("Damage", "100") + El("Range", "5")));
        m_Units.Add("Rifle", 'L', 10, AttackAll(El("ToHit", "2") + El("Damage", "1") + El("Range", "5")));
        m_Units.Add("Boat", 'W', 10);
        m_Units.Add("Jet", 'A', 10);
        // The dice are seeded again for each test, so a run does not depend on which tests ran
        // before it.
        Seed(3);
    }
    void TearDown() override {
        // The dialog's participants point at templates of m_Units and its window belongs to the
        // session, so it goes before the base class takes the session and the state kit down.
        m_dialog.reset();
        RulesDialogTest::TearDown();
    }
    // Set the globals first, because names are turned into participants while the dialog opens. A
    // second call should follow m_dialog.reset(): otherwise the new dialog is constructed while
    // the old one still exists.
    CUnitCombatSandboxDialog& Open() {
        m_dialog = std::make_unique<CUnitCombatSandboxDialog>();
        EXPECT_TRUE(m_dialog->CreateModeless(nullptr));
        Pump();
        return *m_dialog;
    }
    // Presses the add button and picks the unit by its shown name in the chooser.
    void AddByMouse(CBCButton& add, const wchar_t* shownName) {
        // Queued before the click, since the click does not return until the chooser has closed.
        // The ASSERT inside leaves just the lambda, not the test.
        ScriptModal([shownName](CWnd* chooser) {
            CWnd* row = FindWindowByText(shownName, chooser);
            ASSERT_NE(row, nullptr);
            ClickWindow(row);
        });
        ClickWindow(&add);
        Pump();
        // A script still pending would mean that the chooser never opened.
        EXPECT_EQ(PendingScripts(), 0u);
    }
    // at() throws for a row that does not exist, so a missing unit fails the test instead of
    // reading past the vector.
    CBCButton& Row(int side, size_t i) { return *m_dialog->m_RowButtons[side].at(i); }
    // Row 0 is the production lost and row 1 the iron. The labels exist only while results are
    // shown; at() throws otherwise.
    CString TotalText(int side, int row) { return m_dialog->m_TotalsLabels[side].at(static_cast<size_t>(row))->WindowText(); }

    std::unique_ptr<CUnitCombatSandboxDialog> m_dialog;
};

// The outcome is fixed by the units: the attackers have no weapons and a single hit kills them.
// That is why exact percentages and totals can be expected from a random simulation.
TEST_F(SandboxDialogTest, AddedByMouseARunShowsEachUnitsDamageSpreadAndTheSidesLosses) {
    CUnitCombatSandboxDialog& d = Open();
    EXPECT_EQ(d.m_lblResults.WindowText(), CString(L"Results: (none)"));
    AddByMouse(d.m_btnAddAttacker, L"Doomed Ext");
    AddByMouse(d.m_btnAddAttacker, L"Doomed Ext");
    AddByMouse(d.m_btnAddDefender, L"Killer Ext");
    AddByMouse(d.m_btnAddDefender, L"Killer Ext");
    EXPECT_EQ(g_SandboxAttackerNames, (std::vector<CString>{L"Doomed", L"Doomed"}));
    EXPECT_EQ(g_SandboxDefenderNames, (std::vector<CString>{L"Killer", L"Killer"}));
    ASSERT_EQ(d.m_RowButtons[0].size(), 2u);
    EXPECT_TRUE(HasText(Row(0, 0), L"Doomed Ext"));
    EXPECT_TRUE(HasText(Row(0, 0), L"Terrain: Unknown"));

    ClickWindow(&d.m_btnCalculate);
    Pump();
    ASSERT_EQ(d.m_bResultsShown, 1);
    const std::wstring summary = OneLine(d.m_lblResults.WindowText());
    // Position 0 means that the summary begins with this sentence; the checks after it accept any
    // position.
    EXPECT_EQ(summary.find(L"These are the average results from 100 calculations."), 0u);
    EXPECT_NE(summary.find(L"Some defenders have a longer attack range than attackers."), std::wstring::npos);
    EXPECT_EQ(summary.find(L"Some attackers have"), std::wstring::npos);
    for (size_t i = 0; i < 2; ++i) {
        const CBCButton& doomed = Row(0, i);
        EXPECT_TRUE(HasText(doomed, L"  100% 4 HP Damage (Dead)")) << WideToUtf8(CString(TextsOf(doomed).back().c_str()));
        // Damage values that never occurred still have a line. For 4 HP these are 0 to 3 at 0%,
        // followed by the fatal 4 at 100%.
        for (int hp = 0; hp < 4; ++hp)
            EXPECT_TRUE(HasText(doomed, FormatString(L"  0%% %d HP Damage", hp).GetString())) << hp;
        EXPECT_TRUE(HasText(doomed, L"  Average Damage: 4.00"));
        EXPECT_TRUE(HasText(Row(1, i), L"  100% 0 HP Damage"));
    }
    // Cost 30 and iron 5 each, both always destroyed.
    EXPECT_EQ(TotalText(0, 0), CString(L"60 (60 Permanent)"));
    // Two units with 5 iron each, lost in all the calculations, average 10. The production above
    // is 2 x 30 = 60 in the same way.
    EXPECT_EQ(TotalText(0, 1), CString(L"10 (10 Permanent)"));
    EXPECT_EQ(TotalText(1, 0), CString(L"0 (0 Permanent)"));
    EXPECT_EQ(TotalText(0, 2), CString(L"0.00"));
    Screenshot("combat-simulator-results");

    ClickWindow(&d.m_btnResetResults);
    Pump();
    EXPECT_EQ(d.m_bResultsShown, 0);
    EXPECT_EQ(d.m_lblResults.WindowText(), CString(L"Results: (none)"));
    EXPECT_TRUE(d.m_TotalsLabels[0].empty());
}

// Starts from preset names instead of the chooser, so both sides are filled as soon as the dialog
// opens.
TEST_F(SandboxDialogTest, AUnitAddedAfterARunShowsOnlyItsNameAndClosingAUnitsDialogHidesTheResults) {
    g_SandboxAttackerNames = {L"Rifle"};
    g_SandboxDefenderNames = {L"Rifle"};
    CUnitCombatSandboxDialog& d = Open();
    ClickWindow(&d.m_btnCalculate);
    Pump();
    ASSERT_EQ(d.m_bResultsShown, 1);
    AddByMouse(d.m_btnAddAttacker, L"Boat Ext");
    ASSERT_EQ(d.m_RowButtons[0].size(), 2u);
    // The complete list is compared: a unit that took no part in the run shows neither terrain nor
    // damage lines.
    EXPECT_EQ(TextsOf(Row(0, 1)), (std::vector<std::wstring>{L"Boat Ext"}));
    // The label with its blanks is 18 characters long, so cutting them off the last text and
    // putting the label back must give the same text. This checks the wording and leaves the
    // average, which depends on the dice, open.
    EXPECT_TRUE(HasText(Row(0, 0), L"  Average Damage: " + std::wstring(TextsOf(Row(0, 0)).back().substr(18))));
    // A unit with 10 HP has damage lines for 0 to 10, which alone makes 11 texts.
    EXPECT_GT(TextsOf(Row(0, 0)).size(), 10u) << "the first row keeps its results";

    // The boat's dialog: docked, closed with its changes kept.
    ScriptModal([](CWnd* unitDialog) {
        auto* u = static_cast<CUnitCombatSandboxUnitDialog*>(unitDialog);
        ClickWindow(&u->m_btnLandedOrDocked);
        ClickWindow(&u->m_btnOK);
    });
    ClickWindow(&Row(0, 1));
    Pump();
    EXPECT_EQ(d.m_bResultsShown, 0);
    // Participants and row buttons share their indexes, so the boat is 1 in both.
    EXPECT_TRUE(d.m_Participants[0][1]->m_bLandedOrDocked);
    // rfind with position 0 tests the beginning only; what follows the bracket is left open.
    EXPECT_EQ(TextsOf(Row(0, 1))[1].rfind(L"Terrain: Docked (", 0), 0u);

    // Removing the first attacker drops its name too.
    ScriptModal([](CWnd* unitDialog) { ClickWindow(&static_cast<CUnitCombatSandboxUnitDialog*>(unitDialog)->m_btnRemove); });
    ClickWindow(&Row(0, 0));
    Pump();
    // The boat moves up from index 1 to 0 here and in the name list, which has to stay in step
    // with the participants.
    ASSERT_EQ(d.m_Participants[0].size(), 1u);
    EXPECT_EQ(d.m_Participants[0][0]->m_pTemplate->GetInternalName(), CString(L"Boat"));
    EXPECT_EQ(g_SandboxAttackerNames, (std::vector<CString>{L"Boat"}));
}

TEST_F(SandboxDialogTest, TheSetUpOutlivesTheDialogWithinItsLimits) {
    // Six names, of which "Gone" has no template: five are left, exactly the limit for a side.
    g_SandboxAttackerNames = {L"Rifle", L"Gone", L"Rifle", L"Rifle", L"Rifle", L"Rifle"};
    g_SandboxDefenderNames = {L"Killer"};
    g_bSandboxDefenderCity = true;
    {
        CUnitCombatSandboxDialog& d = Open();
        EXPECT_EQ(g_SandboxAttackerNames.size(), 5u) << "a name the unit set lost is dropped";
        ASSERT_EQ(d.m_Participants[0].size(), 5u);
        ClickWindow(&d.m_btnAddAttacker);  // a sixth: no chooser opens
        Pump();
        EXPECT_EQ(d.m_Participants[0].size(), 5u);
        // The city counts as a participant and follows the named units, so Killer is at 0 and the
        // city at 1.
        ASSERT_EQ(d.m_Participants[1].size(), 2u);
        const CBCButton& city = Row(1, 1);
        EXPECT_EQ(TextsOf(city), (std::vector<std::wstring>{L"City", L"Population: 10.0", L"In-Production: 1000",
                                                            L"Buildings: (none)"}));
        // A state set now is not kept: only names come back.
        d.m_Participants[0][0]->m_nTerrain = 9;
        d.m_Participants[0][0]->m_bEntrenched = true;
        // A chooser closed without a choice adds nothing.
        AnswerModal(IDCANCEL);
        ClickWindow(&d.m_btnAddDefender);
        Pump();
        // Zero shows that the chooser did open and took the cancel, so the unchanged count below
        // is the result of cancelling.
        EXPECT_EQ(PendingScripts(), 0u);
        EXPECT_EQ(d.m_Participants[1].size(), 2u);
        // This destroys the object behind d, which is why d is confined to the inner block.
        m_dialog.reset();
    }
    CUnitCombatSandboxDialog& again = Open();
    ASSERT_EQ(again.m_Participants[0].size(), 5u);
    // The participants are made anew from their names, so the terrain 9 set above is back at 0.
    EXPECT_EQ(again.m_Participants[0][0]->m_nTerrain, 0);
    EXPECT_FALSE(again.m_Participants[0][0]->m_bEntrenched);
    EXPECT_FALSE(again.m_Participants[0][0]->m_bLandedOrDocked);
    ASSERT_EQ(again.m_Participants[1].size(), 2u);
    EXPECT_TRUE(again.m_Participants[1][1]->IsCity());

    // Location "None" takes the city away; an empty side calculates nothing.
    ClickWindow(&again.m_btnAddLocation);
    Pump();
    // The popup's items are windows of their own and are found by text once Pump has let the popup
    // appear.
    ClickWindow(FindWindowByText(L"None"));
    Pump();
    EXPECT_FALSE(g_bSandboxDefenderCity);
    EXPECT_EQ(again.m_Participants[1].size(), 1u);
    ClickWindow(&again.m_btnResetAll);
    Pump();
    EXPECT_TRUE(g_SandboxAttackerNames.empty());
    // After the reset this is the one unit in the dialog: attackers without defenders.
    AddByMouse(again.m_btnAddAttacker, L"Rifle Ext");
    ClickWindow(&again.m_btnCalculate);
    Pump();
    EXPECT_EQ(again.m_bResultsShown, 0);
    EXPECT_TRUE(again.m_Results.empty());
}

TEST_F(SandboxDialogTest, TheUnitDialogOffersWhatTheUnitsElementAllows) {
    const struct {
        const wchar_t* name;
        bool terrain, entrenched, docked, landed;
    } cases[] = {{L"Rifle", true, true, false, false},
                 {L"Boat", false, false, true, false},
                 {L"Jet", false, false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(CString(c.name)));
        // Declared before the dialog, so it is destroyed after it and m_pParticipant stays valid
        // for the dialog's whole life.
        auto unit = MakeSandboxUnit(*m_Units.Get()->FindUnitTemplate(c.name), 1);
        CUnitCombatSandboxUnitDialog d;
        d.m_pParticipant = unit.get();
        ASSERT_TRUE(d.CreateModeless(nullptr));
        Pump();
        // The button objects are members and exist for any unit; whether a window was created for
        // them tells if the option is offered.
        EXPECT_EQ(d.m_btnTerrain.IsWindow() != FALSE, c.terrain);
        EXPECT_EQ(d.m_btnEntrenched.IsWindow() != FALSE, c.entrenched);
        // Docked and Landed share one button member, so the text has to tell them apart.
        EXPECT_EQ(FindWindowByText(L"Docked", &d) != nullptr, c.docked);
        EXPECT_EQ(FindWindowByText(L"Landed", &d) != nullptr, c.landed);
        if (c.terrain) {
            EXPECT_EQ(d.m_btnTerrain.WindowText(), CString(L"Terrain: Unknown"));
            // The popup's wording can differ from the button's: the item "Mountain" gives
            // "Terrain: Mountains". The middle value is the code stored in the participant.
            for (auto [item, code, text] : {std::tuple{L"Mountain", 9, L"Terrain: Mountains"},
                                           std::tuple{L"City", 8, L"Terrain: City"}}) {
                ClickWindow(&d.m_btnTerrain);
                Pump();
                ClickWindow(FindWindowByText(item));
                Pump();
                EXPECT_EQ(unit->m_nTerrain, code);
                EXPECT_EQ(d.m_btnTerrain.WindowText(), CString(text));
            }
            // Bitmaps are compared by address. Unticking must bring back the same object, not
            // merely an equal picture.
            const CMaskedBitmap* unchecked = d.m_btnEntrenched.Images().front()->m_pBitmap;
            ClickWindow(&d.m_btnEntrenched);
            EXPECT_TRUE(unit->m_bEntrenched);
            EXPECT_NE(d.m_btnEntrenched.Images().front()->m_pBitmap, unchecked);
            ClickWindow(&d.m_btnEntrenched);
            EXPECT_FALSE(unit->m_bEntrenched);
            EXPECT_EQ(d.m_btnEntrenched.Images().front()->m_pBitmap, unchecked);
        }
        EXPECT_EQ(d.m_bRemove, 0);
    }
}

TEST_F(SandboxDialogTest, WithoutAUnitSetNothingCanBeAdded) {
    // Has to come before Open, because the names are looked up in the unit set at that moment.
    m_kit->state.SetUnitset(nullptr);
    g_SandboxAttackerNames = {L"Rifle"};
    CUnitCombatSandboxDialog& d = Open();
    EXPECT_TRUE(d.m_Participants[0].empty());
    // No script is queued here, as no chooser may open without a unit set.
    ClickWindow(&d.m_btnAddAttacker);
    ClickWindow(&d.m_btnCalculate);
    Pump();
    EXPECT_TRUE(d.m_Participants[0].empty());
    EXPECT_EQ(d.m_bResultsShown, 0);
}

}  // namespace
}  // namespace qel::rulestest
