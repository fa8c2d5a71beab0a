#include <gtest/gtest.h>

#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace {

std::unique_ptr<CCombatUnitType> CombatType(int id) {
    auto t = std::make_unique<CCombatUnitType>();
    t->SetId(id);
    return t;
}

TEST(UnitsetTest, TypeIdsFollowTheLargestPresentId) {
    struct Case { std::vector<int> ids; std::vector<int> expected; };
    const Case cases[] = {
        {{0, 0, 0}, {1, 2, 3}},
        {{7, 0}, {7, 8}},
        {{-4, 0}, {-4, 1}},   // negative ids count as 0
        {{0, 5, 0}, {1, 5, 6}},
    };
    for (const Case& c : cases) {
        CUnitset set;
        for (int id : c.ids) set.AddCombatUnitType(CombatType(id));
        std::vector<int> got;
        for (const auto& t : set.GetCombatUnitTypes()) got.push_back(t->GetId());
        EXPECT_EQ(got, c.expected);
    }
}

TEST(UnitsetTest, LookupsAreExactAndTakeTheFirstMatch) {
    CUnitset set;
    auto a = std::make_unique<CMovementUnitType>();
    auto b = std::make_unique<CMovementUnitType>();
    set.AddMovementUnitType(std::move(a));
    set.AddMovementUnitType(std::move(b));
    auto t = std::make_unique<CUnitTemplate>(&set);
    set.AddUnitTemplate(std::move(t));
    set.AddUnitsubsetName(L"Standard");
    set.AddUnitsubsetName(L"Naval");

    EXPECT_EQ(set.FindMovementUnitTypeById(2), set.GetMovementUnitTypes()[1].get());
    EXPECT_EQ(set.FindMovementUnitTypeById(3), nullptr);
    EXPECT_EQ(set.FindMovementUnitType(L""), set.GetMovementUnitTypes()[0].get());
    EXPECT_EQ(set.FindUnitTemplate(L"tank"), nullptr);
    EXPECT_EQ(set.GetUnitsubsetIndex(L"Naval"), 2);
    EXPECT_EQ(set.GetUnitsubsetIndex(L"naval"), 0);
    EXPECT_EQ(set.GetUnitTemplateExternalName(L"Tank"), CString());
}

TEST(UnitsetTest, ClearEmptiesEveryList) {
    CUnitset set;
    set.AddCombatUnitType(CombatType(0));
    set.AddMovementUnitType(std::make_unique<CMovementUnitType>());
    set.AddUnitTemplate(std::make_unique<CUnitTemplate>(&set));
    set.AddUnitsubsetName(L"Standard");
    set.SetUnitDefaultViewRange(L"Sub", 10.0f);
    set.GetMilitia().push_back(L"Militia");
    set.GetStartingResources().push_back({L"Standard", L"Oil", 5});
    set.GetFreeTechnologies().push_back({L"", L"Radar"});
    set.GetInitiallyBuildableAirfieldImprovements().push_back({L"", L"Hangar"});
    set.Clear();
    EXPECT_TRUE(set.GetCombatUnitTypes().empty());
    EXPECT_TRUE(set.GetMovementUnitTypes().empty());
    EXPECT_TRUE(set.GetUnitTemplates().empty());
    EXPECT_TRUE(set.GetUnitsubsetNames().empty());
    EXPECT_TRUE(set.GetUnitDefaultViewRanges().empty());
    EXPECT_TRUE(set.GetMilitia().empty());
    EXPECT_TRUE(set.GetStartingResources().empty());
    EXPECT_TRUE(set.GetFreeTechnologies().empty());
    EXPECT_TRUE(set.GetInitiallyBuildableAirfieldImprovements().empty());
    EXPECT_EQ(set.GetNextBuildOptionId(), 1);
    // Ids start again from 1 after a clear.
    set.AddCombatUnitType(CombatType(0));
    EXPECT_EQ(set.GetCombatUnitTypes()[0]->GetId(), 1);
}

TEST(UnitsetTest, DefaultViewRangeIsSetOrAdded) {
    CUnitset set;
    set.SetUnitDefaultViewRange(L"Sub", 10.0f);
    set.SetUnitDefaultViewRange(L"Ship", 20.0f);
    set.SetUnitDefaultViewRange(L"Sub", 30.0f);
    ASSERT_EQ(set.GetUnitDefaultViewRanges().size(), 2u);
    EXPECT_EQ(set.GetUnitDefaultViewRanges()[0].m_fRange, 30.0f);
}

}  // namespace
