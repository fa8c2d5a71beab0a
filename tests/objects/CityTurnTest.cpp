// Cities and airfields in whole turns on the headless turn harness.
#include <gtest/gtest.h>

#include <memory>

#include "../rules/FakeBuildContext.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/GameEventKinds.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "rules/BuildOption.h"
#include "rules/Unitset.h"
#include "support/TurnHarness.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayerProxy.h"

using qel::harness::CTurnHarness;

TEST(CityTurnTest, BuildAirfieldEndsWithItsUnitInsideTheNewAirfield) {
    CTurnHarness h;
    // Gives player 1 money to build with before the order starts.
    h.GetProxy(1)->AddResource(L"Money", 1000.0f);
    CUnit* unit = h.AddUnit(L"Rifle Infantry", 1, 120.0f, 120.0f);
    ASSERT_NE(unit, nullptr);
    auto* order = new CUnitOrder;
    // The order gets its world and its unit before its type and target. The target is the unit's
    // own position, so no march comes first, and the path is computed once the order is in the
    // unit's list.
    order->AttachToWorld(unit->GetWorld());
    order->SetPoiMobile(unit->GetId());
    order->SetTypeBuildAirfield(120.0f, 120.0f);
    ASSERT_TRUE(unit->AppendOrder(order));
    order->RecomputePath();
    // Stops as soon as the unit is inside; ten turns bound the wait, and the assertion after the
    // loop catches a unit that never got in.
    for (int turn = 0; turn < 10 && !unit->IsInsideAirfield(); ++turn) h.RunTurns(1);
    ASSERT_TRUE(unit->IsInsideAirfield());
    auto* airfield = dynamic_cast<CAirfield*>(unit->GetContainer());
    ASSERT_NE(airfield, nullptr);
    EXPECT_EQ(airfield->GetOwner(), 1);
    EXPECT_EQ(airfield->GetHitPoints(), airfield->GetMaxHitPoints());
    EXPECT_TRUE(airfield->CanLaunchAirUnits());
}

TEST(CityTurnTest, CityBuildsAUnitThatSetsOffForTheRallyPoint) {
    CTurnHarness h;
    // The harness's unit set is the game's; no player table limits what is built.
    buildtest::CFakeBuildContext context;
    // The context takes a mutable set while the harness hands out a const one, hence the cast. The
    // set stays the harness's.
    context.unitset = const_cast<CUnitset*>(&h.GetUnitset());
    auto made = std::make_unique<CCity>();
    made->SetOwner(1);
    made->SetPosition(100.0f, 100.0f);
    made->SetPopulation(100.0f);
    CCity* city = made.get();
    ASSERT_NE(h.AddObject(std::move(made)), 0);
    const CBuildOption* option = h.GetUnitset().FindBuildOption(L"Rifle Infantry");
    ASSERT_NE(option, nullptr);
    city->AddBuildOrderForOption(*option);
    // With 0 as the object id the rally target is the bare map point, 60 east of the city.
    city->SetGroundRallyPoint(0, 160.0f, 100.0f);
    for (int turn = 0; turn < 5 && city->GetBuildQueueCount() > 0; ++turn) h.RunTurns(1);
    ASSERT_EQ(city->GetBuildQueueCount(), 0);
    std::vector<IWorldPoi*> all = h.GetWorld().GetAllObjects();
    CUnit* unit = nullptr;
    for (IWorldPoi* poi : all)
        if (auto* u = dynamic_cast<CUnit*>(poi); u && u->GetTemplateName() == L"Rifle Infantry") unit = u;
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetOwner(), 1);
    // The unit may appear late in the last turn of the loop, so one more turn gives it time to
    // leave x = 100.
    h.RunTurns(1);
    EXPECT_GT(unit->GetMapPosition().x, 100.5f) << "the rally order moves it east";
}
