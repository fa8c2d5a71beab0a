// The building and technology pages: which sections and lines a record
// gives, the texts of the bonus lines, and buildings stacked on one page.
#include <algorithm>
#include <memory>

#include "common/CommonStateTestKit.h"
#include "rules/BuildingDescription.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/ingame/DescriptionWindows.h"

namespace qel::gui::test {
namespace {

using Lines = std::vector<CString>;

// Puts one description page in a plain popup frame and checks what it lists for building and
// technology records made in memory. A test fills a record, hands it to the page with SetBuilding
// or AppendBuilding, then reads back the line texts, the content height and window positions. The
// unit set has to be given to the page before the first record is shown, so SetUp does that.
// Building() makes the records and m_buildings owns them until the fixture goes.
class DescriptionPages : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_owner.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 460), nullptr, 0);
        m_page.Create(CRect(10, 10, 360, 450), &m_owner);
        m_page.m_pUnitset = &m_unitset;
        Pump();
    }
    void TearDown() override {
        m_page.DestroyWindow();
        m_owner.DestroyWindow();
        DialogTest::TearDown();
    }
    // Each record is held by its own unique_ptr, so the returned reference stays valid when a
    // later call makes the vector grow. AppendedBuildingsStack relies on this by keeping the first
    // record while it makes the second.
    CBuildingDescription& Building(const wchar_t* name) {
        m_buildings.push_back(std::make_unique<CBuildingDescription>(&m_unitset));
        CBuildingDescription& b = *m_buildings.back();
        b.m_strExternalName = name;
        b.m_iProductionCost = 40;
        return b;
    }
    // The page's texts without the blank rules.
    Lines Shown() const {
        // A bonus line whose text is empty is dropped here together with the rules, so a test that
        // cares about such a line has to read GetLineTexts itself.
        Lines out;
        for (const CString& text : m_page.GetLineTexts())
            if (!text.IsEmpty()) out.push_back(text);
        return out;
    }

    CUnitset m_unitset;
    std::vector<std::unique_ptr<CBuildingDescription>> m_buildings;
    CRecorder m_owner;
    CBuildingDescriptionWindow m_page;
};

TEST_F(DescriptionPages, ABuildingWithNothingShowsItsPlaceholders) {
    CBuildingDescription& shed = Building(L"Shed");
    m_page.SetBuilding(&shed);
    EXPECT_EQ(Shown(), (Lines{L"Shed", L"Construction Cost:", L"Production: 40", L"Requirements:", L"( None )",
                              L"Effects:", L"( See Description )"}));
    // Header 55, cost 16 + 1 + 16, gap 16, requirements 16 + 1 + 16, gap 16,
    // effects 16 + 1 + 16, gap 16, then 15 below.
    EXPECT_EQ(m_page.m_nContentHeight, 10 + 55 + 33 + 16 + 33 + 16 + 33 + 16 + 15);
    EXPECT_EQ(m_page.m_nContentWidth, 100);
    Screenshot("building-page-empty");

    // Without technology requirements, population or water the section goes.
    m_page.m_bShowTechnologyRequirements = false;
    // Changing the flag alone leaves the lines as they are in this test; the page is filled again
    // so that the new value takes effect.
    m_page.SetBuilding(&shed);
    const Lines without = Shown();
    EXPECT_EQ(std::count(without.begin(), without.end(), CString(L"Requirements:")), 0);
    // Population and water bring it back, without "( None )".
    CBuildingDescription& dock = Building(L"Dock");
    // The float is shown with one decimal, so 3.0f gives "3.0" in the expected line.
    dock.m_fMinPop = 3.0f;
    dock.m_bMustBeAdjacentToWater = true;
    // The flag is still false here, so the Requirements heading comes from the population and
    // water lines alone.
    m_page.SetBuilding(&dock);
    EXPECT_EQ(Shown(), (Lines{L"Dock", L"Construction Cost:", L"Production: 40", L"Requirements:",
                              L"Minimum City Population of 3.0", L"Can only be built in cities adjacent to water",
                              L"Effects:", L"( See Description )"}));
}

TEST_F(DescriptionPages, BonusLinesPickTheirTextByWhichPartIsSet) {
    struct Case {
        float bonus, perPopulation;
        const wchar_t* line;
    };
    // The part per population is shown as a percentage: 0.1 becomes +10%. When both parts are
    // positive they are joined, so 2.0 and 0.1 give "2.0 + 10% Population".
    const Case cases[] = {
        {2.0f, 0.0f, L"Production Bonus: 2.0"},
        {0.0f, 0.1f, L"Production Bonus: +10% Population"},
        {2.0f, 0.1f, L"Production Bonus: 2.0 + 10% Population"},
        {-1.0f, 0.1f, L""},  // a negative part: the line stays, empty
    };
    m_page.m_bShowTechnologyRequirements = false;
    for (const Case& c : cases) {
        CBuildingDescription& b = Building(L"Mill");
        b.m_fProductionBonus = c.bonus;
        b.m_fProductionBonusTimesPopulation = c.perPopulation;
        m_page.SetBuilding(&b);
        const Lines all = m_page.GetLineTexts();
        // The heading is searched for by its text, so the check does not depend on how many lines
        // come before the effects.
        const auto effects = std::find(all.begin(), all.end(), CString(L"Effects:"));
        ASSERT_NE(effects, all.end());
        // The entry after the heading is the rule's empty text and the next one is the bonus line.
        // The test stops here if the list is too short to read that entry.
        ASSERT_LT(effects + 2, all.end());
        EXPECT_EQ(*(effects + 2), CString(c.line)) << c.bonus << " " << c.perPopulation;  // after the rule
    }
}

// Cost, food and oil lines need resources in the game; repair and production stay.
TEST_F(DescriptionPages, ResourcesOffDropsCostFoodAndOilLines) {
    CBuildingDescription& b = Building(L"Refinery");
    b.m_costs.SetValue(L"Iron", 5.0f);
    b.m_fOilProductionUptoDouble = 4.0f;
    b.m_fLandFoodProductionUptoDouble = 3.0f;
    b.m_fRepairGroundUnitRate = 2.5f;
    b.m_strDescription = L"Turns crude into fuel.";
    m_page.m_bShowTechnologyRequirements = false;
    // This first pass runs before the settings below exist and gives the full set of lines to
    // compare with.
    m_page.SetBuilding(&b);
    const Lines on = Shown();
    for (const wchar_t* line : {L"Iron: 5.0", L"Food Production: +3.0 (upto double land-based food)",
                                L"Oil Production: +4.0 (upto double Oil Field production)",
                                L"Ground Unit Repair: 2.5 HP / turn", L"Description:", L"Turns crude into fuel."})
        EXPECT_NE(std::find(on.begin(), on.end(), CString(line)), on.end()) << qel::WideToUtf8(CString(line));


    // The page takes the resources switch from the common state, so the settings go into the kit's
    // state and not into the page or the record.
    qel::test::CommonStateKit kit;
    auto settings = std::make_unique<CWorldBuildDesc>();
    settings->m_bResources = false;
    kit.state.SetWorldBuildDesc(std::move(settings));
    // The same record is shown again, so a line that is now gone can only have been dropped
    // because of the settings.
    m_page.SetBuilding(&b);
    const Lines off = Shown();
    for (const wchar_t* line : {L"Iron: 5.0", L"Food Production: +3.0 (upto double land-based food)",
                                L"Oil Production: +4.0 (upto double Oil Field production)"})
        EXPECT_EQ(std::find(off.begin(), off.end(), CString(line)), off.end()) << qel::WideToUtf8(CString(line));
    EXPECT_NE(std::find(off.begin(), off.end(), CString(L"Ground Unit Repair: 2.5 HP / turn")), off.end());
}

TEST_F(DescriptionPages, AppendedBuildingsStack) {
    CBuildingDescription& first = Building(L"Works I");
    CBuildingDescription& second = Building(L"Works II");
    m_page.m_bShowTechnologyRequirements = false;
    m_page.SetBuilding(&first);
    // The height includes the 10 pixels above the first block, so one block is one - 10 high. If
    // one were 200, two blocks would end at 10 + 2 * 190 = 390.
    const int one = m_page.m_nContentHeight;
    // AppendBuilding adds below what is already there. Without Clear the block from SetBuilding
    // would remain and the cost heading would be counted three times.
    m_page.Clear();
    m_page.AppendBuilding(&first);
    m_page.AppendBuilding(&second);
    EXPECT_EQ(m_page.m_nNextY, 10 + 2 * (one - 10));
    EXPECT_EQ(m_page.m_nContentHeight, m_page.m_nNextY);
    const Lines lines = Shown();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), CString(L"Construction Cost:")), 2);
    EXPECT_EQ(lines.front(), CString(L"Works I"));
    CRect header;
    // Both rectangles are in screen coordinates. Only their difference is used, so the position of
    // the frame and the page cancels out.
    m_page.GetLines().front()->GetWindowRect(&header);
    CRect secondHeader;
    for (const auto& line : m_page.GetLines()) {
        CString text;
        line->GetWindowText(text);
        if (text == L"Works II") line->GetWindowRect(&secondHeader);
    }
    // The second name starts exactly one block height below the first, so nothing overlaps and no
    // extra gap is put between the blocks.
    EXPECT_EQ(secondHeader.top - header.top, one - 10);
    Screenshot("building-page-stacked");
}

TEST_F(DescriptionPages, TechnologyPageListsPrerequisitesAndWhatItEnables) {
    // This page belongs to the test and not to the fixture, so it gets its own unit set pointer
    // and is destroyed at the end, while its owner window and the record still exist.
    CTechnologyDescriptionWindow tech;
    tech.Create(CRect(10, 10, 360, 450), &m_owner);
    auto radio = std::make_unique<CTechnologyDesc>(&m_unitset);
    radio->m_strName = radio->m_strDisplayName = L"Radio";
    // With no prerequisites there is nothing to add, so the cumulative cost is the same 30 points
    // as the technology's own cost.
    radio->m_iCost = 30;
    radio->m_bBasicResearch = true;
    // The multiplier is shown as a signed percentage: 0.25 becomes "+25%".
    radio->m_fNationalLandFoodMultiplier = 0.25f;
    // The fixture adds no building or unit to its unit set, so neither name can be found there.
    // The lines then keep their label with nothing after it, and the unit comes before the
    // building although it is set second.
    radio->m_EnableBuildings = {L"Mast"};
    radio->m_EnableUnits = {L"Ghost"};
    tech.m_pUnitset = &m_unitset;
    tech.SetTechnology(radio.get());
    std::vector<CString> lines;
    for (const CString& t : tech.GetLineTexts())
        if (!t.IsEmpty()) lines.push_back(t);
    EXPECT_EQ(lines, (Lines{L"Basic Research\nTech: Radio", L"Cost: 30 Research Points",
                            L"Cummulative Cost: 30 Research Points", L"Prerequisites:", L"( None )", L"Effects:",
                            L"Land-Food Multiplier (National): +25%", L"Enables:", L"Unit: ", L"Building: "}));
    tech.DestroyWindow();
}

}  // namespace
}  // namespace qel::gui::test
