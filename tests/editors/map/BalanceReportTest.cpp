// The balance report over the edited world: the figures of its one pass,
// the lines it makes of them, and the dialog showing them.
#include <algorithm>

#include "editors/map/CityResourceUnitBalanceDialog.h"
#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "tests/editors/map/EditorDialogTestKit.h"
#include "world/WorldBuildDesc.h"

namespace qel::editortest {
namespace {

using Balance = SCityResourceUnitBalance;

std::vector<std::string> Texts(const std::vector<CCityResourceUnitBalanceDialog::SLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(qel::WideToUtf8(l.text));
    return out;
}

// A hit needs the whole line to be equal, not just a part of it. "Population: 15.0" is therefore
// not found inside "Total Population: 15.0", which the absence check in the second test relies on.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class BalanceReportTest : public EditorDialogTest {
protected:
    // Owner and population are set after Add has attached the city, so a test must call Gather
    // only once its objects are complete. Each object lands on Add's default spot, 200 by 200,
    // because the report's figures are not tested by place.
    CCity* City(int owner, float population) {
        CCity* c = Add<CCity>();
        c->SetOwner(owner);
        c->SetPopulation(population);
        return c;
    }
    CResourceSource* Site(int owner, const wchar_t* resource, int amount) {
        CResourceSource* s = Add<CResourceSource>();
        s->SetOwner(owner);
        s->SetResourceName(resource);
        s->SetResourceAmount(amount);
        return s;
    }
};

TEST_F(BalanceReportTest, AWorldWithoutCitiesExpectsTheBuildersBaseAmounts) {
    Balance f;
    f.Gather(*World());
    EXPECT_EQ(f.population, 0.0f);
    // With a population of 0 nothing is added per head, so what Expected returns is the fixed part
    // alone.
    const struct {
        Balance::EResource resource;
        float expected;
    } cases[] = {{Balance::Gold, 1.75f}, {Balance::Iron, 2.5f}, {Balance::Oil, 2.35f}, {Balance::Food, 2.95f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(f.Expected(c.resource), c.expected) << c.resource;
    const auto texts = Texts(CCityResourceUnitBalanceDialog::MakeLines(f, false, 0));
    EXPECT_EQ(texts.front(), "Total Population: 0.0");
    // No iron sites: no share of them can be given.
    EXPECT_TRUE(Has(texts, "All Cities 0.0 (X)"));
    EXPECT_TRUE(Has(texts, "All Cities 0.0 (X) + All Units 0.0 (X) = 0.0 (X)"));
}

TEST_F(BalanceReportTest, UnownedObjectsCountInTheTotalsOnlyAndMapsHaveNoPlayerLines) {
    City(1, 10.0f);
    City(0, 5.0f);
    Site(1, L"Iron", 3);
    Site(0, L"Iron", 2);
    Site(2, L"Gold", 4);
    // This site would lift the gold to 54. The figure of 4 below shows that a removed object is
    // left out of the pass.
    CResourceSource* removed = Site(2, L"Gold", 50);
    World()->RemoveObject(removed->GetObjectId());
    Balance f;
    f.Gather(*World());
    EXPECT_FLOAT_EQ(f.population, 15.0f);
    // Index 0 holds what has no owner, so the slots add up to the total: 5 + 10 = 15.
    EXPECT_FLOAT_EQ(f.populationBy[1], 10.0f);
    EXPECT_FLOAT_EQ(f.populationBy[0], 5.0f);
    EXPECT_FLOAT_EQ(f.onMap[Balance::Iron], 5.0f);
    EXPECT_FLOAT_EQ(f.onMap[Balance::Gold], 4.0f);
    EXPECT_FLOAT_EQ(f.productionBy[1][Balance::Iron], 3.0f);

    // The flag decides whether player lines are made at all. It is false here, so none may appear
    // although two players are passed.
    const auto map = CCityResourceUnitBalanceDialog::MakeLines(f, false, 2);
    EXPECT_TRUE(std::none_of(map.begin(), map.end(), [](const auto& l) { return l.player != 0; }));
    // Iron: 0.1 x 15 = 1.5 of 5 on the map.
    EXPECT_TRUE(Has(Texts(map), "All Cities 1.5 (30.0%)"));

    const auto scenario = CCityResourceUnitBalanceDialog::MakeLines(f, true, 2);
    const auto texts = Texts(scenario);
    EXPECT_EQ(std::count_if(scenario.begin(), scenario.end(), [](const auto& l) { return l.player == 1; }), 5);
    EXPECT_TRUE(Has(texts, "Population: 10.0"));
    // Consumption comes from the player's own population, not the total: 0.1 x 10 = 1.0, and 3.0 -
    // 1.0 = +2.0.
    EXPECT_TRUE(Has(texts, "Production: 3.0  Consumption: 1.0 = +2.0"));  // player 1's iron
    // Player 2 owns no city, and the exact match shows that the line ends after the production.
    EXPECT_TRUE(Has(texts, "Production: 4.0"));                             // player 2's gold
    EXPECT_FALSE(Has(texts, "Population: 15.0"));
}

TEST_F(BalanceReportTest, TheDialogShowsTheLinesOfTheEditedWorld) {
    City(1, 20.0f);
    Site(0, L"Oil", 9);
    CCityResourceUnitBalanceDialog dialog(g_pMainDlg);
    // The script has to be handed over before DoModal, which does not return until the dialog
    // closes. The click on OK inside it is what ends the dialog and gives IDOK.
    ScriptModal([&](CWnd*) {
        ASSERT_FALSE(dialog.m_Labels.empty());
        EXPECT_EQ(dialog.m_Labels.front()->WindowText(), CString(L"Total Population: 20.0"));
        Screenshot("editor_balance_report");
        ClickWindow(&dialog.m_btnOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

}  // namespace
}  // namespace qel::editortest
