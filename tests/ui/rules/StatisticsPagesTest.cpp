// The unit statistics pages on small hand-made unit sets: the colour grades,
// the first page's columns, links and rows, the combat value tables of both
// pages, and what resources switched off take away.
#include <algorithm>

#include "app/CommonState.h"
#include "tests/ui/rules/RulesToolsTestKit.h"
#include "toolkit/BCStatic2.h"
#include "ui/rules/UnitTemplateDescriptionWindow.h"
#include "ui/rules/UnitTemplateDescriptionWindow2.h"
#include "world/WorldBuildDesc.h"

namespace qel::rulestest {
namespace {

using namespace qel::gui::test;

// Builds the two statistics pages inside a plain host dialog and checks the child windows they
// create: their texts, pictures, sizes and control IDs. A page gets its unit set before it is
// created, and setting a template then fills it with children, which the tests find by label or by
// ID. Clicks on those children go through the real message path, so they need a Pump before the
// result is read. Child IDs from 10000 upwards are the upgrade links. Resource settings come from
// the common state, and a page picks up a change to them when it is built again.
bool FileEndsWith(const CString& text, const wchar_t* end) {
    const std::wstring s = text.GetString(), e = end;
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// Every text of the page's children, in order.
std::vector<CString> AllTexts(const CStatisticsPage& page) {
    std::vector<CString> out;
    for (const auto& child : page.GetChildren())
        for (const CString& t : CStatisticsPage::TextsOf(*child)) out.push_back(t);
    return out;
}

// Matches a whole text piece. "Iron" finds the row label but not a link that merely mentions iron,
// which is why the tests search the links separately.
bool Shows(const CStatisticsPage& page, const CString& text) {
    const auto texts = AllTexts(page);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// GetWindowRect gives screen coordinates; converting them through the parent makes the result
// independent of where the host stands.
CRect RectOfChild(const CWnd& child) {
    CRect r;
    child.GetWindowRect(&r);
    child.GetParent()->ScreenToClient(&r);
    return r;
}

// Owns the host and up to one page of each kind, so a test can show either page without the other.
class StatisticsPagesTest : public RulesDialogTest {
protected:
    void SetUp() override {
        RulesDialogTest::SetUp();
        ASSERT_TRUE(m_host.CreateModeless(nullptr));
        // Wide enough for both pages side by side: the first takes 5 to 350 and the second 355 to
        // 690.
        m_host.MoveWindow(0, 0, 700, 760);
    }
    void TearDown() override {
        // The pages are children of the host's window, so they are released before the host is
        // destroyed.
        m_page.reset();
        m_page2.reset();
        if (m_host.m_hWnd) m_host.DestroyWindow();
        RulesDialogTest::TearDown();
    }
    // Returns a page without a template; the test sets one. Calling it again replaces the page,
    // and references to the earlier one are then dead.
    CUnitTemplateDescriptionWindow& Page() {
        m_page = std::make_unique<CUnitTemplateDescriptionWindow>();
        m_page->m_pUnitset = m_Units.Get();
        EXPECT_TRUE(m_page->Create(CRect(5, 5, 350, 750), &m_host));
        return *m_page;
    }
    // The counterpart for the second page, in the right half of the host. Here too the unit set is
    // given before Create.
    CUnitTemplateDescriptionWindow2& Page2() {
        m_page2 = std::make_unique<CUnitTemplateDescriptionWindow2>();
        m_page2->m_pUnitset = m_Units.Get();
        EXPECT_TRUE(m_page2->Create(CRect(355, 5, 690, 750), &m_host));
        return *m_page2;
    }
    // The texts of the child whose first text piece is the label.
    std::vector<CString> RowTexts(const CStatisticsPage& page, const CString& label) {
        CBCButton* row = page.FindChildWithText(label);
        EXPECT_NE(row, nullptr) << WideToUtf8(label);
        // A missing row is recorded as a failure and gives an empty list, so callers check the
        // size or compare the whole list before they use an index.
        return row ? CStatisticsPage::TextsOf(*row) : std::vector<CString>();
    }
    // The names of the combat value rows, in order (the rows after the heading).
    std::vector<CString> CombatRowNames(const CStatisticsPage& page, const CString& heading) {
        std::vector<CString> names;
        // Set by the heading and never cleared, so texts of any children after the table would be
        // collected too. Callers therefore look at the first names only.
        bool in = false;
        for (const auto& child : page.GetChildren()) {
            const auto texts = CStatisticsPage::TextsOf(*child);
            if (!texts.empty() && texts[0] == heading) in = true;
            else if (in && !texts.empty()) names.push_back(texts[0]);
        }
        return names;
    }

    CCustomDialog m_host;
    std::unique_ptr<CUnitTemplateDescriptionWindow> m_page;
    std::unique_ptr<CUnitTemplateDescriptionWindow2> m_page2;
};

// The values sit close to the band edges. 0.15 is still band 0 while 0.1501 is band 1, so an upper
// edge belongs to the lower band. Values outside the scale are held at its ends: -0.3 gives band 0
// and 1.7 gives band 15.
TEST_F(StatisticsPagesTest, ColourBoxesAndGradeSquaresFollowTheirBands) {
    const struct {
        float x;
        int band;
        const wchar_t* file;
    } boxes[] = {{0.15f, 0, L"ColorBox-255-0-0.bmp"},   {0.1501f, 1, L"ColorBox-255-40-0.bmp"},
                 {0.53f, 8, L"ColorBox-255-255-0.bmp"}, {0.86f, 15, L"ColorBox-0-230-0.bmp"},
                 {1.7f, 15, L"ColorBox-0-230-0.bmp"},   {-0.3f, 0, L"ColorBox-255-0-0.bmp"}};
    CUnitTemplateDescriptionWindow& page = Page();
    for (const auto& b : boxes) {
        EXPECT_EQ(CUnitTemplateDescriptionWindow::GetColorBoxBand(b.x), b.band) << b.x;
        // Only the end of the name is compared, because the folder in front depends on where the
        // pictures are.
        EXPECT_TRUE(FileEndsWith(page.GetColorBox(b.x)->GetFileName(), b.file)) << b.x;
        EXPECT_GT(page.GetColorBox(b.x)->GetWidth(), 0) << "the box is drawn from data";
    }
    const struct {
        // The same rule for the squares: 0.27 is still red and 0.2701 already orange.
        float x;
        const wchar_t* file;
    } squares[] = {{0.27f, L"SquareRed.bmp"},         {0.2701f, L"SquareOrange.bmp"}, {0.47f, L"SquareYellow.bmp"},
                   {0.59f, L"SquareGreenYellow.bmp"}, {0.6f, L"SquareGreen.bmp"}};
    for (const auto& s : squares)
        EXPECT_TRUE(FileEndsWith(CUnitTemplateDescriptionWindow2::GetGradeSquareFile(s.x), s.file)) << s.x;
}

TEST_F(StatisticsPagesTest, AComparisonWidensTheTableAndUpgradeLinksTakeIdsInOrder) {
    // Alpha and Beta name Mid before the set contains it, and Mid names Top, so an upgrade's
    // target cannot be resolved while its template is being read.
    m_Units.Add("Alpha", 'L', 10, El("Upgrade", El("To", "Mid")));
    m_Units.Add("Beta", 'L', 10, El("Upgrade", El("To", "Mid")) + El("IronCost", "2"));
    CUnitTemplate* mid = m_Units.Add("Mid", 'L', 12, El("Upgrade", El("To", "Top") + El("ProductionCost", "20")));
    CUnitTemplate* top = m_Units.Add("Top", 'L', 20);
    CUnitTemplateDescriptionWindow& page = Page();

    page.SetUnitTemplate(mid, false);
    EXPECT_EQ(page.GetCompareTemplate(), nullptr);
    // Without a comparison the table is 200 wide; the same row is measured again after the toggle.
    EXPECT_EQ(RectOfChild(*page.FindChildWithText(L"Production")).Width(), 200);
    ASSERT_NE(page.FindChild(10000), nullptr);
    // The IDs count on through both kinds of link: first the units that upgrade to Mid in the
    // order of the set, 10000 and 10001, then Mid's own upgrade at 10002.
    EXPECT_EQ(CStatisticsPage::TextsOf(*page.FindChild(10000))[0], CString(L"Upgrades From: Alpha"));
    EXPECT_EQ(CStatisticsPage::TextsOf(*page.FindChild(10001))[0], CString(L"Upgrades From: Beta"));
    const CString upgrade = CStatisticsPage::TextsOf(*page.FindChild(10002))[0];
    EXPECT_EQ(upgrade.Find(L"Upgrades To: Top"), 0) << WideToUtf8(upgrade);
    EXPECT_GE(upgrade.Find(L"Iron"), 0);
    // Two sources and one target use up 10000 to 10002, so the next ID must be free.
    EXPECT_EQ(page.FindChild(10003), nullptr);

    // The upgrade toggle compares with the target: the table grows to 300.
    ClickWindow(page.FindChild(CUnitTemplateDescriptionWindow::kToggleUpgradeCompare));
    Pump();
    EXPECT_EQ(page.GetCompareTemplate(), top);
    EXPECT_EQ(RectOfChild(*page.FindChildWithText(L"Production")).Width(), 300);
    // Label, own value, compared value and change: (20 - 12) / 12 is 0.667, shown as +67%.
    EXPECT_EQ(RowTexts(page, L"HP"), (std::vector<CString>{L"HP", L"12", L"20", L"+67%"}));
    Screenshot("unit-statistics-compared");

    // A link shows the template it names.
    ClickWindow(page.FindChild(10000));
    Pump();
    EXPECT_EQ(page.GetUnitTemplate(), m_Units.Get()->FindUnitTemplate(L"Alpha"));
}

TEST_F(StatisticsPagesTest, WithResourcesOffIronAndMaintenanceAreLeftOut) {
    CUnitTemplate* mid = m_Units.Add("Mid", 'L', 12, El("IronCost", "3") + El("Upgrade", El("To", "Top")));
    m_Units.Add("Top", 'L', 20);
    // Gives the unit something to consume each turn; without it the oil row would be missing for
    // another reason than the setting.
    mid->SetConsumption(L"Oil", 2.0f);
    auto settings = m_kit->Settings({1, 2});
    settings->m_bResources = false;
    // The settings are moved into the state here, so the change further down goes through
    // GetWorldBuildDesc.
    m_kit->state.SetWorldBuildDesc(std::move(settings));
    CUnitTemplateDescriptionWindow& page = Page();
    page.SetUnitTemplate(mid, false);
    EXPECT_FALSE(Shows(page, L"Iron"));
    EXPECT_FALSE(Shows(page, L"Maintenance:"));
    EXPECT_FALSE(Shows(page, L"Oil Per Turn"));
    // No unit upgrades to Mid, so its own upgrade to Top has the first ID, 10000.
    EXPECT_EQ(CStatisticsPage::TextsOf(*page.FindChild(10000))[0].Find(L"Iron"), -1);

    m_kit->state.GetWorldBuildDesc()->m_bResources = true;
    // Changing the setting does not touch children that already exist; they are made again here.
    page.BuildPage();
    EXPECT_TRUE(Shows(page, L"Iron"));
    EXPECT_TRUE(Shows(page, L"Oil Per Turn"));
    EXPECT_GE(CStatisticsPage::TextsOf(*page.FindChild(10000))[0].Find(L"Iron"), 0);
}

// Two land units, a ship alone and then a mixed pair go through the same page, since which rows
// appear depends on both templates shown.
TEST_F(StatisticsPagesTest, AttackLinesAndTheLandOnlyRows) {
    CUnitTemplate* blind = m_Units.Add("Blind", 'L', 10, AttackAll(El("ToHit", "0") + El("Damage", "3")));
    CUnitTemplate* sure = m_Units.Add("Sure", 'L', 10, AttackAll(El("AlwaysHits", "1") + El("ToHit", "0.5") + El("Damage", "3")));
    CUnitTemplate* boat = m_Units.Add("Boat", 'W', 10, El("DefenseLOD", "4"));
    CUnitTemplateDescriptionWindow& page = Page();

    page.SetUnitTemplatePair(blind, sure);
    const auto armor = RowTexts(page, L"vs Armor");
    ASSERT_GE(armor.size(), 3u);
    // Index 0 is the label, 1 the first template and 2 the second. A to-hit of 0 shows as a dash
    // although the damage is 3.
    EXPECT_EQ(armor[1], CString(L"-"));
    // The flag takes the place of the number, so the to-hit of 0.5 is not shown.
    EXPECT_EQ(armor[2], CString(L"AlwaysHits"));
    EXPECT_EQ(std::count(armor.begin(), armor.end(), CString(L"+50%")), 0) << "no change beside AlwaysHits";
    EXPECT_TRUE(Shows(page, L"Terrain Modifiers (when stationary)"));
    EXPECT_FALSE(Shows(page, L"Landed/Docked")) << "two land units";

    page.SetUnitTemplate(boat, false);
    EXPECT_TRUE(Shows(page, L"Landed/Docked"));
    EXPECT_FALSE(Shows(page, L"Terrain Modifiers (when stationary)"));
    EXPECT_FALSE(Shows(page, L"Terrain Modifiers"));
    // Other SubTargeting values show their number.
    EXPECT_EQ(RowTexts(page, L"SubTargeting"), (std::vector<CString>{L"SubTargeting", L"0"}));

    // A land unit beside a ship shows both.
    page.SetUnitTemplatePair(blind, boat);
    // One matching unit is enough: the boat brings the docked row and the land unit the terrain
    // rows.
    EXPECT_TRUE(Shows(page, L"Landed/Docked"));
    EXPECT_TRUE(Shows(page, L"Terrain Modifiers (when stationary)"));
}

TEST_F(StatisticsPagesTest, CombatValueRowsFollowTheMilitiaAndFightlessOpponentsShowADash) {
    CUnitTemplate* rifle = m_Units.Add("Rifle", 'L', 10, AttackAll(El("ToHit", "1") + El("Damage", "2") + El("Range", "5")));
    TestUnitset::Disarm(m_Units.Add("Wall", 'L', 10));
    CUnitTemplate* peace = TestUnitset::Disarm(m_Units.Add("Peace", 'L', 10));
    // "Nobody" has no template in the set, and no row is expected for it.
    m_Units.Get()->GetMilitia() = {L"Rifle", L"Nobody"};
    CUnitTemplateDescriptionWindow& page = Page();

    // Outside a game every template follows the militia, each once: Rifle
    // is militia and built.
    page.SetUnitTemplate(rifle, false);
    const auto names = CombatRowNames(page, L"Combat Value");
    ASSERT_GE(names.size(), 4u);
    // Rifle comes first as militia and is not repeated among the built units. Wall and Peace
    // follow in the order of the set, and then the city.
    EXPECT_EQ(std::vector<CString>(names.begin(), names.begin() + 4),
              (std::vector<CString>{L"Rifle", L"Wall", L"Peace", L"City"}));
    // Wall has no attacks but Rifle does. One side able to do damage is enough for a range and for
    // one colour box.
    CBCButton* against = page.FindChildWithText(L"Wall");
    ASSERT_NE(against, nullptr);
    const auto texts = CStatisticsPage::TextsOf(*against);
    EXPECT_NE(std::find(texts.begin(), texts.end(), CString(L"Range:")), texts.end());
    // The row may hold other pictures as well, so only those with the colour box name are counted.
    const auto boxes = std::count_if(against->Images().begin(), against->Images().end(), [](const auto& image) {
        return CString(image->m_pBitmap->GetFileName()).Find(L"ColorBox") >= 0;
    });
    EXPECT_EQ(boxes, 1);

    // Neither side can hurt the other: "-", no box, no range or time.
    page.SetUnitTemplate(peace, false);
    CBCButton* wall = page.FindChildWithText(L"Wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(CStatisticsPage::TextsOf(*wall), (std::vector<CString>{L"Wall", L"Attrition:", L"-"}));
    for (const auto& image : wall->Images())
        EXPECT_EQ(CString(image->m_pBitmap->GetFileName()).Find(L"ColorBox"), -1);
    // The city row keeps its 40 pixels without a line.
    const CBCButton* city = nullptr;  // the last "City": the combat value row, not the terrain row
    for (const auto& child : page.GetChildren())
        for (const CString& t : CStatisticsPage::TextsOf(*child))
            if (t == L"City") city = child.get();
    // The loop runs on after a match so that the last one wins.
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(RectOfChild(*city).Height(), 40);
    Screenshot("unit-statistics-combat-value");
}

// The missile's view is 60 in general but 0 for the tag "Stealth". Ghost carries that tag and Tank
// does not, so the two land units differ only in whether they can be seen.
TEST_F(StatisticsPagesTest, SecondPageGivesAMissilesToHitAndGreysWhatItCannotSee) {
    CUnitTemplate* missile = m_Units.Add("Missile", 'A', 5,
                                         El("SelfDestructsOnAttack", "1") + El("UnitCanLandAfterLaunch", "0") +
                                             El("View", El("Default", "60") + El("Tag", El("Name", "Stealth") + El("View", "0"))) +
                                             AttackAll(El("ToHit", "0.5") + El("Damage", "3")));
    m_Units.Add("Tank", 'L', 10);
    m_Units.Add("Ghost", 'L', 10, El("MyTags", El("Tag", "Stealth")));
    CUnitTemplateDescriptionWindow2& page = Page2();
    page.SetUnitTemplate(missile);

    // Defence 2: a half chance becomes a quarter.
    const auto tank = CStatisticsPage::TextsOf(*page.FindChildWithText(L"Tank"));
    // The name is one piece and all the figures are a second one with line breaks, so they are
    // searched as a single text.
    ASSERT_EQ(tank.size(), 2u);
    // 0.5 divided by the defence of 2 is 0.25. The damage of 3 is shown as it was given.
    EXPECT_EQ(tank[1].Find(L"To-Hit: 25%\nDamage: 3 HP"), 0) << WideToUtf8(tank[1]);
    EXPECT_EQ(tank[1].Find(L"Cost Effectiveness"), -1);
    CBCButton* ghost = page.FindChildWithText(L"Ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(CStatisticsPage::TextsOf(*ghost)[1].Find(L"Can't See"), 0);
    EXPECT_EQ(ghost->m_crText, RGB(130, 130, 130));
    EXPECT_TRUE(Shows(page, L"Cannot Land After Launch"));
    EXPECT_TRUE(Shows(page, L"Cost: 30 Production"));
    Screenshot("unit-statistics-second-page");

    // The upgrades-from links do nothing here.
    m_Units.Add("Old", 'L', 10, El("Upgrade", El("To", "Tank")));
    page.SetUnitTemplate(m_Units.Get()->FindUnitTemplate(L"Tank"));
    // The count is compared as well as the template, because a rebuild with the same template
    // would otherwise go unnoticed.
    const int builds = page.GetBuildCount();
    ASSERT_NE(page.FindChild(10000), nullptr);
    ClickWindow(page.FindChild(10000));
    Pump();
    EXPECT_EQ(page.GetBuildCount(), builds);
    EXPECT_EQ(page.GetUnitTemplate(), m_Units.Get()->FindUnitTemplate(L"Tank"));
}

}  // namespace
}  // namespace qel::rulestest
