// The production figures the city dialog shows: the summary's breakdown, an
// option's bonus and turns, a queue entry's turns and the money option.
#include <gtest/gtest.h>

#include "objects/CityTestKit.h"
#include "rules/BuildCompletion.h"
#include "platform/TextCodec.h"
#include "ui/ingame/CityProductionTexts.h"

namespace qel::citytest {
namespace {

// Fixture for the figures as plain text: these tests build cities over a small rules set and
// compare the strings that the citytexts functions return, with no window involved. Texts keeps
// just the wording of the summary lines, for tests that don't care about positions.
class CityTexts : public CityTest {
protected:
    std::vector<CString> Texts(const CCity& city, bool resources = false) {
        int bottom = 0;
        std::vector<CString> out;
        // 0.1 and 0.2 are the oil and food used per head: population 10 gives the 1.0 and 2.0 of
        // the bare city's summary.
        for (const auto& line : citytexts::CitySummaryLines(city, resources, 0.1f, 0.2f, bottom)) out.push_back(line.text);
        return out;
    }
};

TEST_F(CityTexts, ABareCityShowsOnlyPopulationConsumptionAndTotals) {
    CCity* city = AddCity(1, 10.0f);
    int bottom = 0;
    const auto lines = citytexts::CitySummaryLines(*city, true, 0.1f, 0.2f, bottom);
    const std::vector<citytexts::SSummaryLine> expected = {
        {62, 45, L"Population: 10.00"},
        {62, 63, L"Consumption:"},
        {72, 78, L"Oil: 1.0"},
        {72, 93, L"Food: 2.0"},
        {62, 111, L"Production:"},
        {72, 126, L"Population: 10.00"},
        {72, 141, L"Refugees (non-usable population): 0.00"},
        {62, 156, L"Total Production: 10.0"},
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
        EXPECT_EQ(lines[i].x, expected[i].x) << i;
        EXPECT_EQ(lines[i].y, expected[i].y) << i;
    }
    // The bottom is returned through the last argument: the total's line at 156 plus 18 gives 174,
    // where further content can start.
    EXPECT_EQ(bottom, 174);
    // Without resources the consumption figures go and the rest moves up 30 px.
    const auto plain = citytexts::CitySummaryLines(*city, false, 0.1f, 0.2f, bottom);
    // The oil and food lines drop out of the eight, while the "Consumption:" heading stays. Index
    // 2 is then "Production:", at 111 - 30 = 81.
    EXPECT_EQ(plain.size(), 6u);
    EXPECT_EQ(plain[2].y, 81);
}

// Both multipliers apply to the same running total; a building's bonus of 0
// or less shows no line but still counts.
TEST_F(CityTexts, BuildingAndPlayerBonusesShareOneTotal) {
    // 1.2 is shown as +20%. It multiplies the sum of population and building bonuses, not the
    // population alone.
    w.settings.FindPlayer(1)->m_fProductionMultiplier = 1.2f;
    CBuildingDescription* factory = AddBuilding("Factory", 50);
    factory->m_fProductionBonusTimesPopulation = 0.5f;
    factory->m_fProductionBonus = 2.0f;
    CBuildingDescription* ruin = AddBuilding("Ruin", 10);
    ruin->m_fProductionBonus = -1.0f;
    CCity* city = AddCity(1, 10.0f);
    city->AddBuilding(*factory);
    const auto one = Texts(*city);
    // 0.5 x 10 population + 2.0 = 7.0, which brings the running total to 17.
    EXPECT_EQ(one[5], CString(L"The Factory Production Bonus: +7.0"));
    // 20% of 17 is 3.4, making the total 20.4.
    EXPECT_EQ(one[6], CString(L"Player Production Bonus (+20%): +3.4"));
    EXPECT_EQ(one[7], CString(L"Total Production: 20.4"));
    city->AddBuilding(*ruin);
    const auto two = Texts(*city);
    ASSERT_EQ(two.size(), one.size());  // no line for the ruin
    // The ruin takes 1 off the running total without a line of its own: 10 + 7 - 1 = 16, and 20%
    // of that is 3.2.
    EXPECT_EQ(two[6], CString(L"Player Production Bonus (+20%): +3.2"));
}

TEST_F(CityTexts, OptionBonusShowsOnlyOutsideOnePercent) {
    CBuildingDescription* shop = AddBuilding("Shop", 40);
    CUnitTemplate* tank = AddUnit("Tank", 30);
    const CBuildOption* option = unitset.FindBuildOption(L"Tank");
    ASSERT_NE(option, nullptr);
    struct Case {
        float population, bonus;
        const wchar_t* text;
        COLORREF colour;
    };
    // The ratio is (population + bonus) / population: 15 / 10 gives 50%, 8 / 10 gives -20%. Inside
    // the one percent band the text is empty and the colour 0.
    const Case cases[] = {
        {10.0f, 0.0f, L"", 0},
        {10.0f, 0.05f, L"", 0},                            // 1.005: inside
        {10.0f, 5.0f, L"50% Bonus", RGB(100, 180, 100)},
        {10.0f, -2.0f, L"-20%", RGB(180, 40, 40)},
        {0.0f, 5.0f, L"", 0},                              // no population, no ratio
    };
    for (const Case& c : cases) {
        // One shop serves all the cases, so its bonus is set first and a new city is then made for
        // each case and asked at once.
        shop->m_fProductionBonus = c.bonus;
        CCity* city = AddCity(0, c.population);
        city->AddBuilding(*shop);
        const citytexts::SBonus bonus = citytexts::OptionBonus(*city, *option);
        EXPECT_EQ(bonus.text, CString(c.text)) << c.bonus;
        EXPECT_EQ(bonus.colour, c.colour) << c.bonus;
    }
    (void)tank;
}

TEST_F(CityTexts, TurnsOfOptionsAndQueueEntries) {
    AddUnit("Tank", 30);
    const CBuildOption* tank = unitset.FindBuildOption(L"Tank");
    const CBuildOption* money = unitset.FindBuildOption(L"<Money>");
    ASSERT_TRUE(tank && money);
    CCity* city = AddCity(0, 10.0f);
    // Cost over production per turn: 30 / 10 = 3.0.
    EXPECT_EQ(citytexts::OptionTurns(*city, *tank), CString(L"3.0 Turns"));
    // Half built and not queued: what is left over the whole.
    city->FindOrAddBuildCompletion(L"Tank").m_fAccumulatedProduction = 15.0f;
    // 15 of 30 are done, so 15 / 10 = 1.5 turns remain of the 3.0.
    EXPECT_EQ(citytexts::OptionTurns(*city, *tank), CString(L"1.5/3.0 Turns"));
    city->AddBuildOrder(L"Tank");
    // The half-finished work now belongs to the queued tank, so the option quotes the full price
    // of one more, while the queue entry shows 1.5/3.0.
    EXPECT_EQ(citytexts::OptionTurns(*city, *tank), CString(L"3.0 Turns"));
    EXPECT_EQ(citytexts::QueueEntryTurns(*city, 0), CString(L"1.5/3.0 Turns"));

    // Money: half the production as wealth, never any turns.
    EXPECT_EQ(citytexts::OptionTurns(*city, *money), CString());
    city->AddBuildOrder(L"<Money>");
    EXPECT_EQ(citytexts::QueueEntryTurns(*city, 2), CString());
    const CString title = citytexts::OptionTitle(*city, *money, false);
    // Half of a production of 10 is 5.0. Find gives the position or -1, so the check asks whether
    // the title contains the text, not whether it equals it.
    EXPECT_GE(title.Find(L"($5.0 / turn)"), 0) << qel::WideToUtf8(title);
    EXPECT_GE(citytexts::OptionTitle(*city, *tank, true).Find(L"(OLD)"), 0);
}

TEST_F(CityTexts, ImprovementEffectsInTheirOrder) {
    CBuildingDescription* works = AddBuilding("Works", 40);
    works->m_fProductionBonus = 1.0f;
    works->m_fProductionBonusTimesPopulation = 0.1f;
    works->m_fGroundUnitProductionBonusXPopulation = 0.2f;
    works->m_fAirUnitProductionBonusXPopulation = 0.3f;
    works->m_fSeaUnitProductionBonusXPopulation = 0.4f;
    CCity* city = AddCity(1, 10.0f);
    // The flat and the per-head production bonus are merged into one figure, 1.0 + 0.1 x 10 = 2.0.
    // The unit bonuses follow in the order ground, air, sea, each times 10.
    EXPECT_EQ(citytexts::JoinEffects(citytexts::ImprovementEffects(*city, *works, nullptr, 1)),
              CString(L"+2.0 Production, +2.0 Ground-Unit Production, +3.0 Air-Unit Production, "
                      L"+4.0 Sea-Unit Production"));
}

}  // namespace
}  // namespace qel::citytest
