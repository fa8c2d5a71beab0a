// Unit Analysis in a real window: the chart's mapping, painting and
// highlight, the option buttons and popups, and the comparison's list.
#include "app/AppState.h"
#include "core/ListSort.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"
#include "tests/ui/rules/RulesToolsTestKit.h"
#include "ui/rules/UnitChooser.h"
#include "ui/rules/UnitsetAnalysisDialog.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/TextEntryDialogs.h"

namespace qel::rulestest {
namespace {

using namespace qel::gui::test;

// Opens the analysis dialog on small sets and checks its three parts against each other: the
// chart's points, the sorted list on the right and the option buttons. Unit X, the situation and
// the choice of compared units are set before the dialog is created, since creating it runs the
// first calculation. Later changes come through clicks, popups and scripted entry boxes. The unit
// chooser and the active game screen are globals that tests replace, so they must be put back
// before the next test. The lists here show internal names, without the "Ext" of the shown ones.
constexpr COLORREF kGreyRow = 0xE1E1E1;

// To-hit 2 matches the kit's defence of 2, so guns built here differ in damage alone. Gun("2")
// needs half the time of Gun().
std::string Gun(const char* damage = "1") {
    return AttackAll(El("ToHit", "2") + El("Damage", damage) + El("Range", "5"));
}

// Keeps the dialog as a member so that the helpers below read whichever one was opened last.
class UnitAnalysisTest : public RulesDialogTest {
protected:
    void SetUp() override {
        RulesDialogTest::SetUp();
        // The order matters, because entries with equal results are expected in the order of the
        // set. Against Target's movement rate of 40, Fast has 60, Slow 20 and Even the same.
        m_Units.Add("Target", 'L', 10);
        m_Units.Add("Fast", 'L', 10, Gun() + El("MovementRate", "60"));
        m_Units.Add("Slow", 'L', 10, Gun() + El("MovementRate", "20"));
        m_Units.Add("Even", 'L', 10, Gun());
        m_Units.Add("Pacifist", 'L', 10);
        m_Units.Add("Boat", 'W', 10);
        m_Units.Add("Jet", 'A', 10);
    }
    void TearDown() override {
        m_dialog.reset();
        // The chooser is a global function pointer; a replacement left in place would answer in
        // later tests.
        SetUnitChooser(nullptr);
        RulesDialogTest::TearDown();
    }
    // Opened on Unit X (none for a null name), every unit type compared
    // (nothing needs research in these sets).
    CUnitsetAnalysisDialog& Open(const wchar_t* unitX, int situation = 0) {
        m_dialog = std::make_unique<CUnitsetAnalysisDialog>();
        if (unitX) m_dialog->SetUnitX(m_Units.Get()->FindUnitTemplate(unitX));
        m_dialog->m_nSituation = situation;
        EXPECT_TRUE(m_dialog->CreateModeless(nullptr));
        Pump();
        return *m_dialog;
    }
    // The right-hand list as "name" rows, "---" separators and the heading.
    std::vector<std::wstring> RightColumn() const {
        std::vector<std::wstring> out;
        // Starts at 1 because widget 0 is the list's title. A separator is recognised by its empty
        // text.
        for (size_t i = 1; i < m_dialog->m_RightWidgets.size(); ++i) {
            const CString text = m_dialog->m_RightWidgets[i]->WindowText();
            out.push_back(text.IsEmpty() ? L"---" : text.GetString());
        }
        return out;
    }
    // Returns null for a name that is not listed, which some tests expect. Searches all the
    // widgets, the title included.
    const CBCButton* RowNamed(const wchar_t* name) const {
        for (const auto& w : m_dialog->m_RightWidgets)
            if (w->WindowText() == CString(name)) return w.get();
        return nullptr;
    }
    // In the order the points were added. Kind 1 marks a unit faster than Unit X, 2 a slower one
    // and 0 one of equal speed, as long as both can move in the same element.
    std::vector<int> PointKinds() const {
        std::vector<int> out;
        for (const auto& p : m_dialog->m_wndChart.GetPoints()) out.push_back(p->m_nKind);
        return out;
    }
    // Opens the popup of the button and finds it by one of its items.
    CPopupList* OpenPopup(UINT buttonId, const wchar_t* anyItem) {
        // Graph type and situation are fixed members of the dialog, while the other buttons are
        // looked up by ID among the options.
        CWnd* button = buttonId == CUnitsetAnalysisDialog::kGraphType   ? &m_dialog->m_btnGraphType
                       : buttonId == CUnitsetAnalysisDialog::kSituation ? &m_dialog->m_btnSituation
                                                                       : m_dialog->FindOptionButton(buttonId);
        EXPECT_NE(button, nullptr);
        if (!button) return nullptr;
        ClickWindow(button);
        Pump();
        // Climbs from the item to the popup that contains it. If the window found is not inside a
        // popup, the climb ends at null.
        for (CWnd* w = FindWindowByText(anyItem); w; w = w->GetParent())
            if (auto* popup = dynamic_cast<CPopupList*>(w)) return popup;
        return nullptr;
    }
    // The failed ASSERT leaves this helper only; the test itself goes on.
    void Choose(UINT buttonId, const wchar_t* item) {
        ASSERT_NE(OpenPopup(buttonId, item), nullptr) << WideToUtf8(CString(item));
        ClickWindow(FindWindowByText(item));
        Pump();
    }

    std::unique_ptr<CUnitsetAnalysisDialog> m_dialog;
};

// Needs no fixture, since the mapping functions are static and take the chart's size as a
// parameter.
TEST(UnitAnalysisChartTest, PointsMapOntoThePointAreaOfTheChart) {
    // The dialog's chart is 498 x 370: points from (28, 18) to (435, 327).
    const struct {
        // Worked over the width of 407: ratio 0.5 lies at a quarter, 28 + 101.75 = 129.75, and 2
        // at three quarters, 28 + 305.25 = 333.25, both cut to whole pixels. So a ratio and its
        // inverse are equally far from the centre. A time of 3 lies halfway up: 327 - 154.5 =
        // 172.5, cut to 172.
        float ratio, time;
        int x, y;
    } cases[] = {
        {1.0f, 3.0f, 231, 172},       // the centre
        {100.0f, 3.0f, 432, 172},     // 1/200 of the width left of the right edge
        {0.0f, 0.0f, 28, 327},        // left edge, bottom
        {0.5f, 1000000.0f, 129, 18},  // top edge after truncation
        {2.0f, -5.0f, 333, 327},      // a negative time counts as 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CUnitsetAnalysisWindow2::MapX(c.ratio, 498), c.x) << c.ratio;
        EXPECT_EQ(CUnitsetAnalysisWindow2::MapY(c.time, 370), c.y) << c.time;
    }
}

TEST_F(UnitAnalysisTest, TheChartPaintsItsFrameAndPointsAndHighlightsOnlyTheFirstPointOfAName) {
    // Without a Unit X the chart starts empty, so the two points added below are the only ones.
    CUnitsetAnalysisDialog& d = Open(nullptr);
    CUnitsetAnalysisWindow2& chart = d.m_wndChart;
    chart.AddPoint(L"Dup", 1.0f, 3.0f, 1, L"");
    chart.AddPoint(L"Dup", 0.2f, 0.5f, 2, L"");
    chart.Invalidate();
    Pump();
    // 231 and 172 are the mapped position of ratio 1 and time 3 in this chart; with the offsets
    // the probe is at (232, 176).
    CPoint fill(20 + 231 - 12 - 7, 5 + 172 - 1);  // inside the green square
    // Probe reads the screen, so chart coordinates are converted first.
    chart.ClientToScreen(&fill);
    EXPECT_EQ(Probe(fill.x, fill.y), RGB(0, 255, 0));
    CPoint frame(20, 100);  // the plot's left border
    chart.ClientToScreen(&frame);
    EXPECT_EQ(Probe(frame.x, frame.y), RGB(0, 0, 0));

    chart.HighlightPoint(L"Dup");
    Pump();
    ASSERT_NE(chart.GetHighlight(), nullptr);
    int labels = 0;
    // Counts the chart's children with the label's ID 1000; two points share the name but one
    // label is allowed.
    for (CWnd* child : chart.GetChildren()) labels += child->GetDlgCtrlID() == 1000;
    EXPECT_EQ(labels, 1) << "duplicate names leave no stray labels";
    // The position belongs to the first "Dup"; the second one, at ratio 0.2, would be far to the
    // left.
    EXPECT_EQ(RectInParent(chart.GetHighlight()).TopLeft(), CPoint(231 - 7, 172 - 3));
    // An unknown name takes the old highlight away and sets no new one.
    chart.HighlightPoint(L"Nobody");
    Pump();
    EXPECT_EQ(chart.GetHighlight(), nullptr);
    EXPECT_EQ(chart.GetPoints().size(), 2u) << "only the old highlight goes";
}

// Target has no weapons, so the armed units all come out with the same ratio. The points then
// differ in kind only, through their movement rates.
TEST_F(UnitAnalysisTest, OthersAgainstAnUnarmedUnitXAreAllBetterThanEvenAndFastestColoursGreen) {
    Open(L"Target", 0);
    // Equal ratios and times keep the unit set's order; no separator.
    EXPECT_EQ(RightColumn(), (std::vector<std::wstring>{L"Fast", L"Slow", L"Even", L"No Combat Possible:", L"Target",
                                                        L"Pacifist", L"Boat", L"Jet"}));
    // Three kinds for three units: those below the "No Combat Possible:" heading have no point in
    // the chart.
    EXPECT_EQ(PointKinds(), (std::vector<int>{1, 2, 0}));
    EXPECT_NE(RowNamed(L"Fast")->m_crBackground, kGreyRow);

    // Situation 1: Unit X does no damage, so every one is worse: the separator first.
    Open(L"Target", 1);
    const auto column = RightColumn();
    ASSERT_GE(column.size(), 2u);
    EXPECT_EQ(column[0], L"---");
    EXPECT_EQ(column[1], L"Fast");
    EXPECT_EQ(m_dialog->m_wndChart.GetPoints().size(), 3u);
}

TEST_F(UnitAnalysisTest, EqualRatiosListTheShorterTimeFirstAndAnEvenFightIsGrey) {
    m_Units.Add("BigGun", 'L', 10, Gun("2"));
    // Runs the comparison function on its own list, without a dialog, so ratios and times can be
    // chosen freely.
    CListSort<CRightColumnItem> sorted(&CUnitsetAnalysisDialog::CompareRightColumnItems);
    for (auto [name, ratio, time] : {std::tuple{L"a", 2.0f, 5.0f}, std::tuple{L"b", 2.0f, 3.0f},
                                     std::tuple{L"c", 2.0f, 3.0f}, std::tuple{L"d", 7.0f, 9.0f}}) {
        CRightColumnItem item;
        item.m_strName = name;
        item.m_fRatio = ratio;
        item.m_fTime = time;
        sorted.AddSorted(item);
    }
    std::wstring order;
    for (const auto& item : sorted) order += item.m_strName.GetString();
    // d leads with the highest ratio, 7. Among the three with ratio 2, b and c need 3 and come
    // before a with 5. b and c are equal and stay in the order they were added.
    EXPECT_EQ(order, L"dbca");

    Open(L"Target", 0);
    const auto column = RightColumn();
    // It was added last, so nothing but its shorter time can put it in front.
    EXPECT_EQ(column[0], L"BigGun") << "the same ratio in half the time";
    // Even against itself: ratio exactly 1.
    Open(L"Even", 0);
    const CBCButton* even = RowNamed(L"Even");
    ASSERT_NE(even, nullptr);
    EXPECT_EQ(even->m_crBackground, kGreyRow);
}

TEST_F(UnitAnalysisTest, AWaterUnitXAgainstLandUnitsGivesOnlyRedPoints) {
    // Fast moves at 60 against the boat's 40 and still counts as red, so the speed alone does not
    // decide the colour.
    Open(L"Boat", 0);
    const auto kinds = PointKinds();
    // Without this check the loop would pass on an empty chart.
    ASSERT_FALSE(kinds.empty());
    for (int kind : kinds) EXPECT_EQ(kind, 2);
}

TEST_F(UnitAnalysisTest, UnitXsOptionsFollowItsElementAndThePopupsSetTheState) {
    for (auto [unit, text] : {std::pair{L"Jet", L"Is Landed"}, std::pair{L"Boat", L"Is Docked"},
                              std::pair{L"Target", L"Is Entrenched"}}) {
        CUnitsetAnalysisDialog& d = Open(unit);
        // Landed and docked are one option with one ID; only its text follows the element.
        const UINT id = CString(text) == L"Is Entrenched" ? CUnitsetAnalysisDialog::kXEntrenched
                                                          : CUnitsetAnalysisDialog::kXLandedOrDocked;
        ASSERT_NE(d.FindOptionButton(id), nullptr) << WideToUtf8(CString(unit));
        EXPECT_EQ(d.FindOptionButton(id)->WindowText(), CString(text));
        EXPECT_EQ(d.FindOptionButton(CUnitsetAnalysisDialog::kChooseUnitX)->WindowText(),
                  CString(L"[Unit X]: ") + unit);
    }
    // The loop ended with Target, so the dialog now open has a land unit with terrain and
    // entrenchment.
    Choose(CUnitsetAnalysisDialog::kXTerrain, L"Swamp");
    // The code stored for the chosen item; the button's text is checked separately.
    EXPECT_EQ(m_dialog->m_nXTerrain, 11);
    EXPECT_EQ(m_dialog->FindOptionButton(CUnitsetAnalysisDialog::kXTerrain)->WindowText(), CString(L"Terrain: Swamp"));
    ClickWindow(m_dialog->FindOptionButton(CUnitsetAnalysisDialog::kXEntrenched));
    Pump();
    EXPECT_EQ(m_dialog->m_bXEntrenched, 1);
    Choose(CUnitsetAnalysisDialog::kGraphType, L"Graph: Movement Rate");
    EXPECT_EQ(m_dialog->m_btnGraphType.WindowText(), CString(L"Graph: Movement Rate"));
    // Fast, Slow and Even keep their points whatever graph is named on the button.
    EXPECT_EQ(m_dialog->m_wndChart.GetPoints().size(), 3u) << "the chart stays the same";
}

TEST_F(UnitAnalysisTest, NationalUnitsAreOfferedOnlyWhileAGameScreenIsActive) {
    Open(L"Target");
    CPopupList* popup = OpenPopup(CUnitsetAnalysisDialog::kGraphPoints, L"[Graph Points]: Technology Level...");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->m_Items.size(), 3u);
    // Choosing an item also closes the popup, so the next one opened is a new list.
    ClickWindow(FindWindowByText(L"[Graph Points]: Same Technology Level"));
    Pump();

    class CScreen : public CAppState {};
    CScreen screen;
    g_pGameAppState = &screen;
    // The entries are decided when the popup opens, so the same dialog now offers one more.
    popup = OpenPopup(CUnitsetAnalysisDialog::kGraphPoints, L"[Graph Points]: Technology Level...");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->m_Items.size(), 4u);
    ClickWindow(FindWindowByText(L"[Graph Points]: National Units"));
    Pump();
    EXPECT_EQ(m_dialog->m_nGraphPoints, 0);
    // No national player chosen (and no player world): nothing to compare.
    EXPECT_TRUE(m_dialog->m_wndChart.GetPoints().empty());
    // The screen is a local object, so the global must let go of it before the test returns.
    g_pGameAppState = nullptr;
}

TEST_F(UnitAnalysisTest, HoveringARowHighlightsItsPoint) {
    CUnitsetAnalysisDialog& d = Open(L"Target");
    const CBCButton* row = RowNamed(L"Slow");
    ASSERT_NE(row, nullptr);
    // The cast is needed because the row helper returns a const pointer and RectOf takes a plain
    // one; the row is only measured.
    const CRect r = RectOf(const_cast<CBCButton*>(row));
    MouseMove(r.left + 20, r.top + 7);
    Pump();
    ASSERT_NE(d.m_wndChart.GetHighlight(), nullptr);
    EXPECT_EQ(d.m_wndChart.GetHighlight()->WindowText(), CString(L"Slow"));
    Screenshot("unit-analysis-highlight");
}

// Replaces the modal chooser with a fixed answer: a name that no template in the set has.
CString ChooseNope(const CUnitset&, CWnd*) { return L"Nope"; }
// An empty name is how a chooser reports that it was closed without a choice.
CString ChooseNothing(const CUnitset&, CWnd*) { return CString(); }

TEST_F(UnitAnalysisTest, BadChoicesAndAMissingUnitSetLeaveTheAnalysisEmptyOrUnchanged) {
    CUnitsetAnalysisDialog& d = Open(L"Target");
    SetUnitChooser(&ChooseNothing);
    ClickWindow(d.FindOptionButton(CUnitsetAnalysisDialog::kChooseUnitX));
    Pump();
    EXPECT_NE(d.m_pUnitX, nullptr) << "a chooser closed without a choice changes nothing";
    SetUnitChooser(&ChooseNope);
    // The button is looked up again for each click instead of being kept, since rebuilding the
    // options may replace it.
    ClickWindow(d.FindOptionButton(CUnitsetAnalysisDialog::kChooseUnitX));
    Pump();
    // A name that finds no template clears Unit X, unlike the empty answer above, which left it
    // alone.
    EXPECT_EQ(d.m_pUnitX, nullptr);
    EXPECT_EQ(d.FindOptionButton(CUnitsetAnalysisDialog::kChooseUnitX)->WindowText(), CString(L"[Unit X]"));
    EXPECT_TRUE(d.m_wndChart.GetPoints().empty());
    EXPECT_EQ(d.m_RightWidgets.size(), 1u) << "only the list's title";

    // Technology level: an empty text changes nothing, a number is truncated.
    d.SetUnitX(m_Units.Get()->FindUnitTemplate(L"Target"));
    // Setting the member alone changes nothing on screen; BuildOptions then creates the technology
    // level button used below.
    d.m_nGraphPoints = 2;
    d.BuildOptions();
    // The empty text comes first, while the level is still 0, so "unchanged" can be seen as 0.
    // "250.7" is then cut to 250.
    for (const auto& [typedText, level] : {std::pair{L"", 0}, std::pair{L"250.7", 250}}) {
        // A structured binding cannot be captured by a lambda in C++17, so its value is copied to
        // a plain variable.
        const wchar_t* typed = typedText;
        ScriptModal([typed](CWnd* box) {
            auto* entry = static_cast<CGenericDialog*>(box);
            entry->m_edit.SetWindowText(typed);
            ClickWindow(&entry->m_btnOK);
        });
        ClickWindow(d.FindOptionButton(CUnitsetAnalysisDialog::kTechLevel));
        Pump();
        EXPECT_EQ(d.m_nTechLevel, level);
    }
    EXPECT_EQ(d.FindOptionButton(CUnitsetAnalysisDialog::kTechLevel)->WindowText(), CString(L"250"));

    // The set disappears while the dialog is open. The click has no effect, so Recalculate is
    // called directly to show the empty result.
    m_kit->state.SetUnitset(nullptr);
    ClickWindow(d.FindOptionButton(CUnitsetAnalysisDialog::kChooseUnitX));  // no chooser opens
    d.Recalculate();
    Pump();
    EXPECT_TRUE(d.m_wndChart.GetPoints().empty());
    EXPECT_EQ(d.m_RightWidgets.size(), 1u);
}

}  // namespace
}  // namespace qel::rulestest

namespace qel::rulestest {
namespace {

// A screen that shows the given world.
class CWorldScreen : public CAppState {
public:
    // Keeps a plain pointer and does not own the world, so the world has to outlive the screen.
    explicit CWorldScreen(CWorldDesc* world) : m_pWorld(world) {}
    // The route by which the dialog gets from the global app state to the players.
    CWorldDesc* GetWorldDesc() override { return m_pWorld; }
    CWorldDesc* m_pWorld;
};

TEST_F(UnitAnalysisTest, NationalUnitsAreEveryTemplateOfThePlayersUnitSubset) {
    // Cruiser is allowed for Navy and Guard for Army. The templates from SetUp name no subset and
    // are open to any player.
    m_Units.Add("Cruiser", 'W', 10, Gun() + El("AllowUnitsubset", El("Pos", "1") + El("Unitsubset", "Navy")));
    m_Units.Add("Guard", 'L', 10, Gun() + El("AllowUnitsubset", El("Pos", "1") + El("Unitsubset", "Army")));
    CWorldBuildDesc settings;
    auto player = std::make_unique<CPlayer>();
    player->m_iNumber = 1;
    // Filled in before AddPlayer takes the object over.
    player->m_strUnitsubset = L"Navy";
    settings.AddPlayer(std::move(player));
    CWorldDescPlayer world(&settings, 1, false);
    std::vector<const CUnitTemplate*> national;
    world.GetNationalUnitTemplates(1, national, m_Units.Get());
    std::wstring names;
    for (const CUnitTemplate* t : national) names += t->GetInternalName().GetString() + std::wstring(L" ");
    // The order of the set is kept: the seven unrestricted templates and then Cruiser, with Guard
    // left out.
    EXPECT_EQ(names, L"Target Fast Slow Even Pacifist Boat Jet Cruiser ");
    // Passes the vector that still holds eight entries; finding it empty shows that the call
    // clears old contents even for an unknown player.
    world.GetNationalUnitTemplates(2, national, m_Units.Get());
    EXPECT_TRUE(national.empty()) << "no such player";

    CWorldScreen screen(&world);
    g_pGameAppState = &screen;
    m_dialog = std::make_unique<CUnitsetAnalysisDialog>();
    m_dialog->SetUnitX(m_Units.Get()->FindUnitTemplate(L"Target"));
    // 0 selects the national units, here those of player 1. Both are set before creation so that
    // the first calculation uses them.
    m_dialog->m_nGraphPoints = 0;
    m_dialog->m_nNationalPlayer = 1;
    ASSERT_TRUE(m_dialog->CreateModeless(nullptr));
    Pump();
    EXPECT_NE(RowNamed(L"Cruiser"), nullptr);
    EXPECT_EQ(RowNamed(L"Guard"), nullptr);
    // The global and the dialog are released while the screen and the world still exist; TearDown
    // would run after these locals are gone.
    g_pGameAppState = nullptr;
    m_dialog.reset();
}

}  // namespace
}  // namespace qel::rulestest
