// The city build planner on scenario worlds: which cities get an order, what
// they order, and how almost finished items are carried into the pass.
#include <gtest/gtest.h>

#include "AIScenarioKit.h"
#include "ai/AICityBuildPlanner.h"
#include "ai/NationwidePathways.h"
#include "ai/MultiRegion.h"
#include "rules/BuildCompletion.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/RulesBuildContext.h"

namespace qel::test {
namespace {

// Installs the scenario's unit set as the game's, for the life of the object.
class ScenarioRules : public IRulesBuildContext {
public:
    // The previous context is fetched while the members are initialised, before the body installs
    // this object; the other way round it would save itself.
    explicit ScenarioRules(CUnitset* set) : m_pSet(set), m_pPrevious(qel::GetRulesContext()) {
        qel::SetRulesContext(this);
    }
    // Puts back whatever was installed before, so nested objects must be destroyed in the reverse
    // of their order of creation.
    ~ScenarioRules() override { qel::SetRulesContext(m_pPrevious); }
    // Reports that no distance is known and leaves the output argument untouched, so a caller has
    // to check the result before using it.
    bool GetCellDistance(int, int, int, int, float&) const override { return false; }
    CUnitset* GetCurrentUnitset() const override { return m_pSet; }

private:
    // Not owned: the scenario's unit set has to outlive this object.
    CUnitset* m_pSet;
    IRulesContext* m_pPrevious;
};

// A planner scenario: the brain gets a build planner; the unit set gets a
// build option for each named type and a "Factory" building (cost 100).
class PlannerScenario : public AIScenario {
public:
    PlannerScenario(const std::vector<std::string>& rows, const std::vector<std::string>& buildable)
        : AIScenario(rows, {enumNoviceAI, enumRemotePlayer}, ScenarioTypes(),
                     [](CAIBrainMembers& m) { m.m_pBuildPlanner = std::make_unique<CAICityBuildPlanner>(); }),
          m_Rules(m_pSet.get()) {
        // Limits what a city can order, not what exists: types left out here can still be placed
        // on the map as units.
        for (const std::string& name : buildable) {
            auto option = std::make_unique<CBuildOption>(m_pSet.get(), CBuildOption::kUnit);
            option->SetUnitTemplate(const_cast<CUnitTemplate*>(TypeNamed(name)));
            m_pSet->AddBuildOption(std::move(option));
        }
        auto factory = std::make_unique<CBuildingDescription>(m_pSet.get());
        factory->m_strInternalName = L"Factory";
        factory->m_iProductionCost = 100;
        auto option = std::make_unique<CBuildOption>(m_pSet.get(), CBuildOption::kBuilding);
        // The option takes a plain pointer, so this must come before the building is moved into
        // the unit set, after which factory is null. The move hands over ownership and leaves the
        // building at the same address.
        option->SetBuilding(factory.get());
        m_pSet->AddBuilding(std::move(factory));
        m_pSet->AddBuildOption(std::move(option));
    }
    // The cast holds because the constructor's callback put a CAICityBuildPlanner into this
    // member.
    CAICityBuildPlanner& Planner() { return static_cast<CAICityBuildPlanner&>(*Brain().Members().m_pBuildPlanner); }
    static std::vector<CString> Queue(const CCity& city) {
        std::vector<CString> out;
        for (const auto& order : city.GetBuildOrders()) out.push_back(order->GetItemName());
        return out;
    }
    // Counts the units the brain has planned but which do not exist yet; the flag adds 0 or 1 for
    // each object.
    int CountHypotheticalUnits() const {
        int n = 0;
        for (const auto& object : m_pBrain->GetAIObjects()) n += object->m_bHypothetical;
        return n;
    }

    // A member of the derived class, so it is built after the base has made the unit set and
    // destroyed before the base goes.
    ScenarioRules m_Rules;
};

// Land of 34 by 14 cells in a map of 40 by 20, with a rim of water three cells wide on every side.
std::vector<std::string> LandRows() {
    std::vector<std::string> rows(20, std::string(40, '.'));
    for (int y = 3; y < 17; ++y)
        for (int x = 3; x < 37; ++x) rows[y][x] = '#';
    return rows;
}

TEST(AICityBuildPlanner, CarriesAnAlmostFinishedItemIntoThePassAndStopsByDanger) {
    struct Case {
        float danger, factoryShare;
        bool reordered;
        int passedOver;
    };
    // A half-built building is taken up again only in little danger; any
    // danger above 0.3 ends the walk, and the walk also ends after an order.
    const Case cases[] = {
        {0.35f, 0.6f, true, 0},
        {0.45f, 0.6f, false, 0},
        {0.2f, 0.4f, false, 2},
    };
    // At 0.35 the building is ordered, and that order ends the walk before the second city. At
    // 0.45 the danger is too high for a building and also ends the walk. At 0.2 the building is
    // less than half paid and the danger is low, so the walk passes over both cities.
    for (const Case& c : cases) {
        PlannerScenario s(LandRows(), {"Infantry"});
        CCity* first = s.AddCity(1, 6, 10);
        CCity* second = s.AddCity(1, 20, 10);
        // The share is taken of the Factory's cost of 100, so 0.6 means 60 already paid.
        first->FindOrAddBuildCompletion(L"Factory").m_fAccumulatedProduction = 100.0f * c.factoryShare;
        s.Build();
        auto* aiFirst = s.AI<CAICity>(first);
        auto* aiSecond = s.AI<CAICity>(second);
        ASSERT_TRUE(aiFirst && aiSecond);
        // Danger is set by hand after Build, because the brain's own city objects are looked up
        // from the built scenario.
        aiFirst->m_fDanger = c.danger;
        aiSecond->m_fDanger = 0.0f;

        s.Planner().ResetBuildNeeds();
        EXPECT_EQ(PlannerScenario::Queue(*first),
                  c.reordered ? std::vector<CString>{L"Factory"} : std::vector<CString>{})
            << c.danger;
        // A building taken up again adds no planned unit to the brain, unlike the Infantry in the
        // next test.
        EXPECT_EQ(s.CountHypotheticalUnits(), 0) << c.danger;
        EXPECT_EQ(s.Planner().GetCitiesPassedOver(), c.passedOver) << c.danger;
        // Both needs are the danger plus 0.3, so 0.35 gives 0.65. They are expected even where the
        // walk stops without an order.
        const float need = c.danger > 0.1f ? c.danger + 0.3f : 0.0f;
        EXPECT_FLOAT_EQ(aiFirst->m_fDefenceNeed, need) << c.danger;
        EXPECT_FLOAT_EQ(aiFirst->m_fLandNeed, need) << c.danger;
    }
}

TEST(AICityBuildPlanner, AnAlmostBuiltUnitBecomesAPlannedUnitOfTheBrain) {
    PlannerScenario s(LandRows(), {"Infantry"});
    CCity* city = s.AddCity(1, 6, 10);
    // 9.99 of 10 paid: well under a turn to go.
    city->FindOrAddBuildCompletion(L"Infantry").m_fAccumulatedProduction = 9.99f;
    s.Build();
    // Twice the danger that kept the half-built Factory from being ordered; a unit this close to
    // completion is still taken up.
    s.AI<CAICity>(city)->m_fDanger = 0.9f;
    s.Planner().ResetBuildNeeds();
    EXPECT_EQ(PlannerScenario::Queue(*city), std::vector<CString>{L"Infantry"});
    // Stops the test unless exactly one planned unit exists, so the checks in the loop below
    // cannot be skipped for want of an object.
    ASSERT_EQ(s.CountHypotheticalUnits(), 1);
    for (const auto& object : s.Brain().GetAIObjects())
        if (object->m_bHypothetical) {
            auto* unit = dynamic_cast<CAIUnit*>(object.get());
            ASSERT_TRUE(unit);
            EXPECT_EQ(unit->GetUnitType(), s.TypeNamed("Infantry"));
            // The planned unit refers to the brain's object for the city that builds it, not to
            // the world's city.
            EXPECT_EQ(unit->m_pBuildingCity, s.AI<CAICity>(city));
        }
}

TEST(AICityBuildPlanner, OrdersOnlyForEmptyQueues) {
    PlannerScenario s(LandRows(), {"Infantry", "Tank"});
    CCity* busy = s.AddCity(1, 6, 10);
    CCity* idle = s.AddCity(1, 12, 5);
    CCity* enemy = s.AddCity(2, 30, 10);
    s.AddUnit("Tank", 2, 30, 10, enemy);
    s.SetRelation(1, 2, 1);
    // Placed before planning, so the planner finds this queue occupied and must neither add to it
    // nor replace the order.
    busy->AddBuildOrder(L"Tank");
    s.Build();
    s.Planner().PlanProduction();
    EXPECT_EQ(PlannerScenario::Queue(*busy), std::vector<CString>{L"Tank"});
    ASSERT_EQ(idle->GetBuildOrders().size(), 1u);
    // Either unit will do: the test fixes that one unit is ordered, not which. A Factory, also on
    // offer, would fail.
    EXPECT_TRUE(PlannerScenario::Queue(*idle)[0] == L"Infantry" || PlannerScenario::Queue(*idle)[0] == L"Tank");
    // A foreign city is never given orders.
    EXPECT_TRUE(enemy->GetBuildOrders().empty());
}

// A coastal city on a lake of the given size (water cells).
std::vector<std::string> LakeRows(int lakeWidth, int lakeHeight) {
    // The map grows with the lake, which starts at cell (8, 3): a lake of 80 by 80 needs a map of
    // 92 by 86, and that leaves four columns of land to the east and three rows to the south.
    const int w = std::max(40, lakeWidth + 12), h = std::max(20, lakeHeight + 6);
    std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '#'));
    for (int y = 0; y < lakeHeight; ++y)
        for (int x = 0; x < lakeWidth; ++x) rows[static_cast<size_t>(y + 3)][static_cast<size_t>(x + 8)] = '.';
    return rows;
}

TEST(AICityBuildPlanner, ACityOnSmallWatersNeverOrdersShips) {
    struct Case {
        int lakeWidth, lakeHeight;
        std::vector<std::string> buildable;
        bool smallSea;
        const char* ordered;  // null: nothing
    };
    // In the first case ships and the scenario's Factory are the only options, and still nothing
    // is ordered. Adding Infantry to the same lake gives the city something to build.
    const Case cases[] = {
        {10, 5, {"Warship", "Transport"}, true, nullptr},
        {10, 5, {"Warship", "Transport", "Infantry"}, true, "Infantry"},
        {80, 80, {"Warship", "Transport"}, false, "Warship"},
    };
    for (const Case& c : cases) {
        PlannerScenario s(LakeRows(c.lakeWidth, c.lakeHeight), c.buildable);
        // Column 7 is the last land before the lake, so the city stands on the shore. The enemy
        // ship at (9, 5) is on water with either lake size.
        CCity* city = s.AddCity(1, 7, 4);
        city->SetCoastal(true);
        // Enemy ships on the water make warships worth having.
        s.AddCity(2, 7 + c.lakeWidth + 3, 4);
        s.AddUnit("Warship", 2, 9, 5);
        s.SetRelation(1, 2, 1);
        s.Build();
        s.Planner().PlanProduction();
        auto* ai = s.AI<CAICity>(city);
        ASSERT_TRUE(ai);
        // The lakes have 10 * 5 = 50 and 80 * 80 = 6400 cells, which puts them on opposite sides
        // of the limit of 6000.
        EXPECT_EQ(ai->m_nSeaArea < 6000, c.smallSea) << ai->m_nSeaArea;
        if (c.smallSea) {
            EXPECT_FLOAT_EQ(ai->m_fSeaNeed, 0.0f);
        }
        const std::vector<CString> expected =
            c.ordered ? std::vector<CString>{CString(c.ordered)} : std::vector<CString>{};
        EXPECT_EQ(PlannerScenario::Queue(*city), expected) << c.lakeWidth << " " << c.buildable.size();
    }
}

TEST(AICityBuildPlanner, APlayerWithoutReachToTheCitysRegionIsFarAway) {
    PlannerScenario s(LandRows(), {"Infantry"});
    CCity* city = s.AddCity(1, 6, 10);
    s.AddCity(2, 20, 10);
    s.Build();
    auto* ai = s.AI<CAICity>(city);
    ASSERT_TRUE(ai && ai->GetMultiRegion());
    // Player 2's city 56 units away: near, and the default attitude is not friendly.
    const float close = s.Planner().GetEnemyCloseness(*ai);
    // A closeness above 0 has to be shown first, or the 0 at the end would not prove that the
    // dropped item caused it.
    EXPECT_GT(close, 0.0f);
    // The same player's pathways without an item for the city's multi-region.
    auto* pathways = const_cast<CMultiRegionNationwidePathways*>(s.m_Common.GetNationalData(2));
    ASSERT_TRUE(pathways);
    // Taken by reference, so the drop below changes the data the planner reads and not a copy of
    // it.
    CRegionPathwaySet& ways = pathways->m_Sets[1];
    const int index = ai->GetMultiRegion()->m_iIndex;
    // Makes sure there is an item to drop; without one the last check would test nothing.
    ASSERT_NE(ways.GetItem(index), nullptr);
    ways.DropItem(index);
    // The cities have not moved, so the distance is unchanged; losing the way to the region alone
    // brings the closeness to 0.
    EXPECT_FLOAT_EQ(s.Planner().GetEnemyCloseness(*ai), 0.0f);
}

}  // namespace
}  // namespace qel::test
