// The computer player's AI objects: binding to the world, cities' reach,
// threat, danger and building values, units' needs, loads, strike targets
// and transport estimates, on worlds built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AIScenarioKit.h"
#include "ai/AIDesires.h"
#include "ai/AIEvaluation.h"
#include "ai/AITacticalLinks.h"
#include "ai/AITransportSources.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitPathway.h"
#include "ai/AIUnitActionIdea.h"
#include "rules/BuildingDescription.h"

using namespace qel::test;

namespace {

constexpr float kNone = 1000000.0f;

// A plan of a kind, for the loads.
struct FakePlan : IAIActionPlan {
    explicit FakePlan(int kind) : kind(kind) {}
    int GetPlanKind() const override { return kind; }
    bool IsBeingDestroyed() const override { return false; }
    CAICapabilityProfile& GetCapability() override { return capability; }
    IAITacticalProject* GetProject() const override { return nullptr; }
    int kind;
    CAICapabilityProfile capability;
};

std::vector<std::string> Island() { return EnemyCityScenario::Land(); }

}  // namespace

// Object model

TEST(AIObjects, OnePerCityAirfieldAndUnitWithContainersLinked) {
    EnemyCityScenario s;
    CAirfield* field = s.AddAirfield(1, 10, 12);
    s.Build();
    EXPECT_EQ(s.Brain().GetAIObjects().size(), 6u);
    auto* city = s.AI<CAICity>(s.m_pEnemyCity);
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->GetWorldObject(), s.m_pEnemyCity);
    EXPECT_EQ(city->GetObjectId(), s.m_pEnemyCity->GetId());
    ASSERT_NE(s.AI<CAIAirfield>(field), nullptr);
    auto* tank = s.AI<CAIUnit>(s.m_pGarrison[0]);
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->GetContainerAI(), city);
    EXPECT_EQ(tank->GetUnitType(), s.TypeNamed("Tank"));
    EXPECT_FALSE(tank->m_bHypothetical);
    EXPECT_EQ(city->m_State.m_CarriedMobiles.size(), 2u);
    EXPECT_EQ(city->CountGarrisonLandUnits(), 2);
    EXPECT_NE(city->m_State.m_pMultiRegion, nullptr);
    EXPECT_NE(city->m_State.m_pRegion, nullptr);
    // Every world object's AI object is found again; the next pass starts afresh.
    s.Build();
    EXPECT_EQ(s.Brain().GetAIObjects().size(), 6u);
}

TEST(AIObjects, RelationToOwnerFromTheBrainsPlayer) {
    EnemyCityScenario s;
    CCity* unowned = s.AddCity(0, 20, 14);
    s.Build();
    EXPECT_EQ(s.AI(unowned)->GetRelationToOwner(), 2);
    EXPECT_FALSE(s.AI(unowned)->IsOwnerNeutral());
    EXPECT_EQ(s.AI(s.m_pEnemyCity)->GetRelationToOwner(), 1);
    EXPECT_EQ(s.AI(s.m_pOwnCity)->GetRelationToOwner(), 5);
    EXPECT_TRUE(s.AI(s.m_pOwnCity)->IsMine());
    s.SetRelation(1, 2, 2);
    EXPECT_TRUE(s.AI(s.m_pEnemyCity)->IsOwnerNeutral());
}

TEST(AIObjects, MobileWithoutMembersAnswersItsDefaults) {
    CAIPoiMobile mobile(nullptr);
    EXPECT_EQ(mobile.GetMovementRate(), 100000.0f);
    EXPECT_EQ(mobile.GetMovementLimit(), 100000.0f);
    EXPECT_EQ(mobile.GetMovementCategory(), 1);
    EXPECT_TRUE(mobile.IsAir());
    EXPECT_EQ(mobile.GetDistanceSinceLanding(), 0.0f);
    EXPECT_EQ(mobile.GetLandUnitCapacity(), 0);
    EXPECT_EQ(mobile.GetAirUnitCapacity(), 0);
    EXPECT_FALSE(mobile.HasMovementLimit());
    EXPECT_TRUE(mobile.CanReachAndReturn(5000.0f, 5000.0f));
}

TEST(AIObjects, MobileAnswersFromItsMembers) {
    SeaCrossingScenario s;
    s.Build();
    CAIPoiMobile group(&s.Brain());
    auto* infantry = s.AI<CAIUnit>(s.m_pInfantry);
    auto* ship = s.AI<CAIUnit>(s.m_pTransport);
    group.m_State.m_CarriedMobiles = {infantry, ship};
    EXPECT_EQ(group.GetMovementRate(), 20.0f);
    EXPECT_EQ(group.GetMovementCategory(), 2);
    EXPECT_EQ(group.GetLandUnitCapacity(), 3);
    EXPECT_TRUE(group.CanCaptureCities());
}

TEST(AIObjects, AirfieldHoldsOnlyMobiles) {
    AirBasesScenario s;
    s.Build();
    auto* field = s.AI<CAIAirfield>(s.m_pBases[1]);
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->CanHold(s.AI(s.m_pEnemyCity)));
    EXPECT_FALSE(field->CanHold(nullptr));
    EXPECT_TRUE(s.AI(s.m_pBases[0])->CanHold(s.AI(s.m_pEnemyCity)));  // a city holds anything
}

TEST(AIObjects, LandUnitAtSeaMovesToLandWithinOneCellOnly) {
    EnemyCityScenario s;
    CUnit* offshore = s.AddUnit("Infantry", 1, 2, 10);  // next to the coast at x = 3
    CUnit* adrift = s.AddUnit("Infantry", 1, 38, 1);    // two cells from land
    s.Build();
    const CAIUnit* near = s.AI<CAIUnit>(offshore);
    EXPECT_TRUE(s.World().IsLandAtPoint(near->m_State.m_fX, near->m_State.m_fY));
    EXPECT_LT(std::hypot(near->m_State.m_fX - 10.0f, near->m_State.m_fY - 42.0f), 6.0f);
    EXPECT_TRUE(near->m_State.m_bLandObject);
    // On its own ground a unit keeps its place.
    EXPECT_EQ(s.AI(s.m_pInfantry)->m_State.m_fX, 26 * 4.0f + 2.0f);
    const CAIUnit* far = s.AI<CAIUnit>(adrift);
    EXPECT_EQ(far->m_State.m_fX, 38 * 4.0f + 2.0f);
    EXPECT_EQ(far->m_State.m_fY, 1 * 4.0f + 2.0f);
}

TEST(AIObjects, ReservationIsReleasedOnlyByItsIdea) {
    EnemyCityScenario s;
    s.Build();
    CAIPoiObject* city = s.AI(s.m_pOwnCity);
    CAIUnitActionIdea first, second;
    city->ReserveFor(&first);
    city->ReleaseReservation(&second);
    EXPECT_EQ(city->GetReservingIdea(), &first);
    city->ReleaseReservation(&first);
    EXPECT_FALSE(city->IsReserved());
}

// Without a destination the way back leads to where the fighter stands.
TEST(AIObjects, ReachAndReturnCountsTheWayBack) {
    AirBasesScenario s;
    s.Build();
    auto* fighter = s.AI<CAIUnit>(s.m_pFighter);
    const float x = fighter->m_State.m_fX, y = fighter->m_State.m_fY;
    EXPECT_TRUE(fighter->CanReachAndReturn(x + 190.0f, y));   // 380 < 400
    EXPECT_FALSE(fighter->CanReachAndReturn(x + 200.0f, y));  // 400 is not below the limit
    // Heading for the next base 160 east: out 250 and back 90.
    fighter->SetDestinationObject(s.AI(s.m_pBases[1]));
    EXPECT_TRUE(fighter->CanReachAndReturn(x + 250.0f, y));
    EXPECT_FALSE(fighter->CanReachAndReturn(x - 150.0f, y));  // 150 + 310
}

// Cities

// Player 1's city on the western shore, the enemy city inland in the east.
class AICityAcrossTheSea : public ::testing::Test {
protected:
    void SetUp() override {
        s.Build();
        own = s.AI<CAICity>(s.m_pOwnCity);
        s.m_pEnemyCity->GetPosition(ex, ey);
    }
    SeaCrossingScenario s;
    CAICity* own = nullptr;
    float ex = 0.0f, ey = 0.0f;
};

TEST_F(AICityAcrossTheSea, ReachMapsFollowTheTerrain) {
    EXPECT_EQ(own->GetLandReachByMultiRegion().GetItemAt(ex, ey), nullptr);
    EXPECT_NE(own->GetSeaReachByRegion().GetItemAt(30.0f * 4, 40.0f), nullptr);  // open sea
    EXPECT_NE(own->GetFreeReach().GetItemAt(ex, ey), nullptr);
    EXPECT_NE(own->GetMixedReach().GetItemAt(ex, ey), nullptr);
    // Cached: the same set on the next call.
    EXPECT_EQ(&own->GetFreeReach(), &own->GetFreeReach());
}

// A project whose one target is a point.
struct PointProject : IAITacticalProject {
    PointProject(CAIBrain* brain, float x, float y) : brain(brain), x(x), y(y) {}
    CAIBrain* GetBrain() const override { return brain; }
    float GetNearestGoal(float, float, CAIDesireSpatial** goal) const override {
        if (goal) *goal = nullptr;
        return kNone;
    }
    void GetNearestTarget(float, float, float& tx, float& ty) const override {
        tx = x;
        ty = y;
    }
    void GetFirstViableStrategyDesires(std::vector<CAIDesireSpatial*>&) override {}
    void AddTask(CAIUnitPathwayResultStep*) override {}
    CAIBrain* brain;
    float x, y;
};

TEST_F(AICityAcrossTheSea, BuildIdeaCarriesBuildAndTravelTimes) {
    float ox = 0.0f, oy = 0.0f;
    s.m_pOwnCity->GetPosition(ox, oy);
    PointProject inland(&s.Brain(), ox - 40.0f, oy);
    const CUnitTemplate* infantry = s.TypeNamed("Infantry");
    std::unique_ptr<CAIUnitActionIdea> idea(own->CreateBuildIdea(&inland, infantry));
    EXPECT_EQ(idea->m_pCity, own);
    EXPECT_EQ(idea->m_fBuildTime, own->GetBuildTime(infantry));
    const CRegionPathwayItem* item = own->GetLandReachByMultiRegion().GetItemAt(ox - 40.0f, oy);
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(idea->m_fTimeToTarget, item->m_fDistance / 20.0f);
    EXPECT_EQ(own->EstimateArrivalTime(&inland, infantry), own->EstimateArrivalTimeTo(ox - 40.0f, oy, infantry));
    // Across the sea the infantry cannot walk: the idea keeps its "none".
    PointProject across(&s.Brain(), ex, ey);
    idea.reset(own->CreateBuildIdea(&across, infantry));
    EXPECT_EQ(idea->m_fTimeToTarget, kNone);
}

TEST_F(AICityAcrossTheSea, TransportAvailabilityFromShipsAndShipyards) {
    // The transport lies 16 off the harbour and moves 50 a turn.
    EXPECT_LE(own->GetTransportAvailabilityTime(s.TypeNamed("Infantry")), 16.0f / 50.0f + 1e-4f);
    // Nothing carries aircraft.
    EXPECT_EQ(own->GetTransportAvailabilityTime(s.TypeNamed("Fighter")), kNone);
}

TEST_F(AICityAcrossTheSea, ArrivalTimesByElement) {
    // Across the water the land map has no item: the mixed maps are not asked.
    EXPECT_EQ(own->EstimateArrivalTimeTo(ex, ey, s.TypeNamed("Infantry")), kNone);
    float ox = 0.0f, oy = 0.0f;
    s.m_pOwnCity->GetPosition(ox, oy);
    const float onShore = own->EstimateArrivalTimeTo(ox - 40.0f, oy, s.TypeNamed("Infantry"));
    EXPECT_GT(onShore, 0.0f);
    EXPECT_LT(onShore, kNone);
    EXPECT_LT(own->EstimateArrivalTimeTo(30.0f * 4, 40.0f, s.TypeNamed("Warship")), kNone);
    EXPECT_EQ(own->EstimateArrivalTimeTo(ex, ey, s.TypeNamed("Warship")), kNone);  // inland
    // The fighter's bases are cities and airfields; none within half its limit of the target.
    EXPECT_EQ(own->EstimateArrivalTimeTo(ex + 400.0f, ey, s.TypeNamed("Fighter")), kNone);
}

TEST(AICity, NationWithoutTransportsStillWalksItsUnits) {
    // One land mass and no type that carries ground units: the walk alone counts.
    std::vector<ScenarioType> types = ScenarioTypes();
    types.erase(types.begin() + 2, types.begin() + 4);
    AIScenario s(EnemyCityScenario::Land(), {enumNoviceAI, enumRemotePlayer}, types);
    CCity* city = s.AddCity(1, 6, 10);
    s.Build();
    auto* own = s.AI<CAICity>(city);
    ASSERT_NE(own, nullptr);
    const CUnitTemplate* infantry = s.TypeNamed("Infantry");
    EXPECT_EQ(own->GetTransportAvailabilityTime(infantry), kNone);
    float x = 0.0f, y = 0.0f;
    city->GetPosition(x, y);
    const CRegionPathwayItem* land = own->GetLandReachByMultiRegion().GetItemAt(x + 80.0f, y);
    ASSERT_NE(land, nullptr);
    EXPECT_FLOAT_EQ(own->EstimateArrivalTimeTo(x + 80.0f, y, infantry),
                    own->GetBuildTime(infantry) + land->m_fDistance / 20.0f);
}

TEST(AICity, OnlyAHarbourCityOffersToBuildTheTransport) {
    // No ship fielded: only a harbour city can launch one to carry the infantry.
    for (const bool coastal : {false, true}) {
        SCOPED_TRACE(coastal);
        SeaCrossingScenario s;
        s.World().RemoveObject(s.m_pTransport->GetId());
        s.m_pOwnCity->SetCoastal(coastal);
        s.Build();
        auto* own = s.AI<CAICity>(s.m_pOwnCity);
        ASSERT_NE(own, nullptr);
        const CUnitTemplate* infantry = s.TypeNamed("Infantry");
        if (coastal) {
            EXPECT_FLOAT_EQ(own->GetTransportAvailabilityTime(infantry), own->GetBuildTime(s.TypeNamed("Transport")));
        } else {
            EXPECT_EQ(own->GetTransportAvailabilityTime(infantry), kNone);
        }
    }
}

TEST(AICity, DangerFromUnitsNearby) {
    struct Case {
        const char* name;
        int hostileCx;  // -1: none
        int friendCx;   // -1: none
        float danger;
    };
    const Case cases[] = {
        {"nobody near", -1, -1, 0.0f},
        {"hostile alone", 20, -1, 1.0f},
        {"hostile on the city itself", 6, 7, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnemyCityScenario s;
        // Only the city of player 1 and the units of the case.
        s.m_pEnemyCity->SetPosition(36 * 4.0f + 2.0f, 16 * 4.0f);
        for (CUnit* tank : s.m_pGarrison) tank->SetRemoved(true);
        s.m_pInfantry->SetRemoved(true);
        if (c.hostileCx >= 0) s.AddUnit("Tank", 2, c.hostileCx, 10);
        if (c.friendCx >= 0) s.AddUnit("Tank", 1, c.friendCx, 10);
        s.SetRelation(1, 2, 2);  // at peace, so the nationwide term stays 0
        s.Build();
        EXPECT_EQ(s.AI<CAICity>(s.m_pOwnCity)->GetDanger(), c.danger);
    }
}

TEST(AICity, ThreatIsZeroAtPeaceWithFriends) {
    EnemyCityScenario s;
    s.SetRelation(1, 2, 2);
    s.World().GetRelations().SetAttitude(1, 2, 0.8f);
    s.Build();
    EXPECT_EQ(s.AI<CAICity>(s.m_pOwnCity)->GetThreat(), 0.0f);
}

TEST(AICity, BuildingValueByPayback) {
    struct Case {
        float bonus;
        int cost;
        float value;
    };
    // Payback = cost / bonus on the curve (0, 10), (10, 5), (20, 3.5), (40, 2), (100, 1), (200, 0).
    const Case cases[] = {{1.0f, 0, 10.0f}, {1.0f, 20, 3.5f}, {2.0f, 30, 4.25f}, {1.0f, 200, 0.0f},
                          {1.0f, 300, 0.0f}, {0.0f, 10, 0.0f}};
    AIScenario s(Island());
    CCity* city = s.AddCity(1, 10, 10);
    s.SetRelation(1, 2, 2);
    s.Build();
    auto* ai = s.AI<CAICity>(city);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cost);
        CBuildingDescription building(s.m_pSet.get());
        building.m_fProductionBonus = c.bonus;
        building.m_iProductionCost = c.cost;
        EXPECT_NEAR(ai->GetBuildingValue(&building), c.value, 1e-4f);
    }
    // A city that has its copies gets nothing more of it.
    CBuildingDescription building(s.m_pSet.get());
    building.m_fProductionBonus = 1.0f;
    city->AddBuilding(building);
    EXPECT_EQ(ai->GetBuildingValue(&building), 0.0f);
}

TEST(AICity, OrdersOnlyForItsOwnCities) {
    EnemyCityScenario s;
    s.Build();
    s.AI<CAICity>(s.m_pOwnCity)->OrderUnit(s.TypeNamed("Tank"));
    s.AI<CAICity>(s.m_pEnemyCity)->OrderUnit(s.TypeNamed("Tank"));
    EXPECT_EQ(s.m_pOwnCity->GetBuildQueueCount(), 1);
    EXPECT_EQ(s.m_pEnemyCity->GetBuildQueueCount(), 0);
}

// Units

TEST(AIUnit, RepairAndUpgradeNeeds) {
    struct Case {
        const char* name;
        int hitPoints;    // of 10
        float baseCost;   // negative: no base; the infantry moves 20 a turn
        int upgrades;
        float repairNeed, repairUrgency, upgradeNeed, upgradeUrgency;
    };
    const Case cases[] = {
        {"whole", 10, 20.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f},
        {"a tenth", 1, -1.0f, 0, 1.0f, 0.0f, 0.0f, 0.0f},
        {"half, a turn from a base", 5, 20.0f, 0, 0.5f, 1.0f, 0.0f, 0.0f},
        {"upgrade without a base", 10, -1.0f, 1, 0.0f, 0.0f, 0.7f, 0.0f},
        {"two upgrades, a turn away", 10, 20.0f, 2, 0.0f, 0.0f, 0.9f, 1.0f},
        {"many upgrades", 10, 200.0f, 5, 0.0f, 0.0f, 1.0f, 0.2f},
    };
    EnemyCityScenario s;
    s.Build();
    auto* unit = s.AI<CAIUnit>(s.m_pInfantry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.m_pInfantry->SetHitPoints(c.hitPoints);
        unit->UpdateNeedsFrom(c.baseCost, c.upgrades, c.baseCost);
        EXPECT_NEAR(unit->m_fRepairNeed, c.repairNeed, 1e-5f);
        EXPECT_NEAR(unit->m_fRepairUrgency, c.repairUrgency, 1e-5f);
        EXPECT_NEAR(unit->m_fUpgradeNeed, c.upgradeNeed, 1e-5f);
        EXPECT_NEAR(unit->m_fUpgradeUrgency, c.upgradeUrgency, 1e-5f);
        EXPECT_NEAR(unit->m_fAvailability,
                    std::clamp(1.0f - c.repairNeed - 0.7f * c.upgradeNeed, 0.0f, 1.0f), 1e-5f);
    }
}

TEST(AIUnit, StrikeTargetsWithinFourReturnRanges) {
    AirBasesScenario s;
    s.Build();
    auto* fighter = s.AI<CAIUnit>(s.m_pFighter);
    const float range = fighter->GetReturnHomeRange();
    ASSERT_GT(range, 0.0f);
    CAIPoiObject far(&s.Brain()), near(&s.Brain());
    far.m_State.m_fX = fighter->m_State.m_fX + 4.0f * range + 1.0f;
    far.m_State.m_fY = fighter->m_State.m_fY;
    fighter->AddStrikeTarget(&far);
    EXPECT_EQ(fighter->PickStrikeTarget(), nullptr);
    near.m_State.m_fX = fighter->m_State.m_fX + 2.5f * range;
    near.m_State.m_fY = fighter->m_State.m_fY;
    fighter->AddStrikeTarget(&near);
    EXPECT_EQ(fighter->PickStrikeTarget(), &near);
    fighter->ClearStrikeTargets();
    EXPECT_FALSE(fighter->HasStrikeTargets());
}

TEST(AIUnit, TransportLoadsCountSizesOnceAndPassengersAboard) {
    SeaCrossingScenario s;
    CUnit* aboard = s.AddUnit("Tank", 1, 27, 10, s.m_pTransport);
    CUnit* tank = s.AddUnit("Tank", 1, 14, 11);
    s.Build();
    auto* ship = s.AI<CAIUnit>(s.m_pTransport);
    FakePlan bestCase(IAIActionPlan::kBestCase), taskForce(IAIActionPlan::kTaskForce);
    CAIUnitActionIdea riding, walking, other;
    riding.SetAIObject(s.AI<CAIUnit>(aboard));
    walking.SetAIObject(s.AI<CAIUnit>(tank));
    other.SetAIObject(s.AI<CAIUnit>(s.m_pInfantry));
    // Room 3, the tank aboard takes 2: it always fits and adds nothing.
    EXPECT_TRUE(ship->CanLoad(&bestCase, &riding));
    ship->AddIdeaToLoad(&bestCase, &riding);
    ship->AddIdeaToLoad(&bestCase, &riding);
    EXPECT_EQ(ship->GetLoad(&bestCase).m_nAssignedSize, 0);
    EXPECT_EQ(ship->GetLoad(&bestCase).m_nSizeAboard, 2);
    EXPECT_FALSE(ship->CanLoad(&bestCase, &walking));  // 2 + 2 > 3
    EXPECT_TRUE(ship->CanLoad(&bestCase, &other));     // 1 + 2
    ship->AddIdeaToLoad(&bestCase, &other);
    EXPECT_EQ(ship->GetLoad(&bestCase).m_nAssignedSize, 1);
    ship->RemoveIdeaFromLoad(&bestCase, &other);
    EXPECT_EQ(ship->GetLoad(&bestCase).m_nAssignedSize, 0);
    // Each best-case plan has its own load; task forces share one.
    FakePlan second(IAIActionPlan::kBestCase);
    EXPECT_NE(&ship->GetLoad(&second), &ship->GetLoad(&bestCase));
    EXPECT_EQ(&ship->GetLoad(&taskForce), &ship->m_TaskForceLoad);
}

TEST(AIUnit, TaskForceLoadReservesTheBuildingCity) {
    SeaCrossingScenario s;
    s.Build();
    auto* city = s.AI<CAICity>(s.m_pOwnCity);
    CAIUnit ship(&s.Brain());
    ship.InitHypothetical(city, s.TypeNamed("Transport"), 2.0f);
    EXPECT_TRUE(ship.m_bHypothetical);
    EXPECT_EQ(ship.GetWorldObject(), s.m_pOwnCity);
    EXPECT_EQ(ship.m_State.m_fTime, 2.0f);
    EXPECT_EQ(ship.m_State.m_fHitPoints, 10.0f);
    FakePlan taskForce(IAIActionPlan::kTaskForce);
    CAIUnitActionIdea first, second;
    first.SetAIObject(s.AI<CAIUnit>(s.m_pInfantry));
    second.SetAIObject(s.AI<CAIUnit>(s.m_pInfantry));
    ship.AddIdeaToLoad(&taskForce, &first);
    ship.AddIdeaToLoad(&taskForce, &second);
    EXPECT_EQ(city->GetReservingIdea(), &first);
    ship.RemoveIdeaFromLoad(&taskForce, &second);
    EXPECT_EQ(city->GetReservingIdea(), &first);
    ship.RemoveIdeaFromLoad(&taskForce, &first);
    EXPECT_FALSE(city->IsReserved());
}

TEST(AIUnit, TransportTimeAcrossTheWater) {
    SeaCrossingScenario s;
    s.Build();
    auto* infantry = s.AI<CAIUnit>(s.m_pInfantry);
    auto* ship = s.AI<CAIUnit>(s.m_pTransport);
    float ex = 0.0f, ey = 0.0f;
    s.m_pEnemyCity->GetPosition(ex, ey);
    CAIUnitRouteRecord route;
    const float t = infantry->EstimateOwnTransportTime(ship, ex, ey, &route);
    EXPECT_LT(t, 100.0f);
    EXPECT_GT(t, 0.0f);
    // Only land units are carried.
    EXPECT_EQ(ship->EstimateOwnTransportTime(ship, ex, ey, nullptr), kNone);
    EXPECT_EQ(ship->GetOwnReachMapExtended(), nullptr);
}

// A land unit's transport times read of the target only the multi-region it
// lies in, so the unit keeps them by multi-region: at every point of the map,
// asked in either order, they equal the full work (own transports: the same
// ask with a route, which is never kept).
TEST(AIUnit, TransportTimesKeptByMultiRegionEqualTheFullWork) {
    auto hook = [](CAIBrainMembers& m) { m.m_pTransports = std::make_unique<CAITransportSources>(); };
    SeaCrossingScenario forward(hook), backward(hook);
    std::vector<float> best[2], own[2];
    int pass = 0;
    for (SeaCrossingScenario* s : {&forward, &backward}) {
        s->m_pOwnCity->SetCoastal(true);
        s->Build();
        s->Brain().CalculateTransportReach();
        float ox = 0.0f, oy = 0.0f, ex = 0.0f, ey = 0.0f;
        s->m_pOwnCity->GetPosition(ox, oy);
        s->m_pEnemyCity->GetPosition(ex, ey);
        const float cell = (ex - ox) / 22.0f;  // the cities stand 22 cells apart
        std::vector<std::pair<float, float>> points;
        for (int cy = 1; cy < 24; cy += 3)
            for (int cx = 1; cx < 60; cx += 3)
                points.emplace_back(ox + static_cast<float>(cx - 23) * cell, oy + static_cast<float>(cy - 10) * cell);
        std::vector<size_t> order(points.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = pass == 0 ? i : order.size() - 1 - i;
        auto* infantry = s->AI<CAIUnit>(s->m_pInfantry);
        auto* ship = s->AI<CAIUnit>(s->m_pTransport);
        best[pass].assign(points.size(), 0.0f);
        own[pass].assign(points.size(), 0.0f);
        for (size_t i : order) {
            const auto [x, y] = points[i];
            best[pass][i] = infantry->GetBestTransportTime(x, y);
            own[pass][i] = infantry->EstimateOwnTransportTime(ship, x, y, nullptr);
            CAIUnitRouteRecord route;
            ASSERT_EQ(own[pass][i], infantry->EstimateOwnTransportTime(ship, x, y, &route)) << x << ", " << y;
        }
        ++pass;
    }
    EXPECT_EQ(best[0], best[1]);
    EXPECT_EQ(own[0], own[1]);
    // The points lie in several multi-regions, at several times.
    for (const auto* times : {&best[0], &own[0]}) {
        std::vector<float> distinct(times->begin(), times->end());
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_GE(distinct.size(), 3u);
    }
}

// The transport reach maps the brain merges from the player's transports and
// the coastal cities that build them: without them a land unit's best time
// across the water stays 1,000,000 and no plan ever takes it.
struct TransportReachCase {
    const char* name;
    bool sources;    // the transport sources are a member of the brain
    bool ship;       // the player fields a transport
    bool coastal;    // its harbour city can launch one
    bool reachable;  // a best transport time below 1,000,000
};

class AITransportReach : public ::testing::TestWithParam<TransportReachCase> {};

TEST_P(AITransportReach, BestTimeAcrossTheWater) {
    const TransportReachCase& c = GetParam();
    SeaCrossingScenario s([&c](CAIBrainMembers& m) {
        if (c.sources) m.m_pTransports = std::make_unique<CAITransportSources>();
    });
    if (!c.ship) s.World().RemoveObject(s.m_pTransport->GetId());
    s.m_pOwnCity->SetCoastal(c.coastal);
    s.Build();
    s.Brain().CalculateTransportReach();
    const auto& maps = s.Brain().GetTransportReachMaps();
    // Only the ship that carries land units makes a map, and only when one
    // is fielded or can be launched; the warship and the fighter make none.
    ASSERT_EQ(maps.size(), c.reachable ? 1u : 0u);
    if (c.reachable) {
        EXPECT_EQ(maps[0].m_pType, s.TypeNamed("Transport"));
    }
    float ex = 0.0f, ey = 0.0f;
    s.m_pEnemyCity->GetPosition(ex, ey);
    auto* infantry = s.AI<CAIUnit>(s.m_pInfantry);
    const float best = infantry->GetBestTransportTime(ex, ey);
    if (c.reachable) {
        EXPECT_GT(best, 0.0f);
        EXPECT_LT(best, 100.0f);
    } else {
        EXPECT_EQ(best, kNone);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AITransportReach,
    ::testing::Values(TransportReachCase{"NoSourcesMember", false, true, true, false},
                      TransportReachCase{"OwnShip", true, true, false, true},
                      TransportReachCase{"HarbourCityBuildsOne", true, false, true, true},
                      TransportReachCase{"NoShipAndNoHarbour", true, false, false, false}),
    [](const ::testing::TestParamInfo<TransportReachCase>& info) { return std::string(info.param.name); });

TEST(AITransportSources, NoTransportTimeWithoutATransportOrAHarbour) {
    // The target's own pathways reach the infantry by land; a transport type
    // the player neither fields nor can launch must not lend it a time.
    EnemyCityScenario s([](CAIBrainMembers& m) { m.m_pTransports = std::make_unique<CAITransportSources>(); });
    s.m_pOwnCity->SetCoastal(false);
    s.Build();
    s.Brain().CalculateTransportReach();
    EXPECT_TRUE(s.Brain().GetTransportReachMaps().empty());
    float ex = 0.0f, ey = 0.0f;
    s.m_pEnemyCity->GetPosition(ex, ey);
    EXPECT_EQ(s.AI<CAIUnit>(s.m_pInfantry)->GetBestTransportTime(ex, ey), kNone);
}

TEST(AITransportSources, ShipTimeIsTheFasterOfShipAndCity) {
    SeaCrossingScenario s([](CAIBrainMembers& m) { m.m_pTransports = std::make_unique<CAITransportSources>(); });
    s.m_pOwnCity->SetCoastal(true);
    s.Build();
    CAITransportSources sources;
    sources.SetBrain(&s.Brain());
    const CUnitTemplate* ship = s.TypeNamed("Transport");
    const std::vector<CAIPathwayTable> units = sources.GetUnitTables(ship);
    const std::vector<IAITransportSources::CityTable> cities = sources.GetCityTables(ship);
    ASSERT_EQ(units.size(), 1u);
    ASSERT_EQ(cities.size(), 1u);
    EXPECT_TRUE(sources.GetUnitTables(s.TypeNamed("Warship")).empty());
    s.Brain().CalculateTransportReach();
    const CAIPathwayTable& merged = s.Brain().GetTransportReachMaps().at(0).m_Entries;
    const float speed = ship->GetMovementRates().GetRateFactor();
    int both = 0;
    for (size_t i = 1; i < merged.size(); ++i) {
        const bool byShip = i < units[0].size() && units[0][i].m_bPresent;
        const bool byCity = i < cities[0].m_Table.size() && cities[0].m_Table[i].m_bPresent;
        EXPECT_EQ(merged[i].m_bPresent, byShip || byCity) << i;
        if (!byShip || !byCity) continue;
        ++both;
        // A city's ship first has to be built.
        const CAIPathwayEntry& city = cities[0].m_Table[i];
        const float cityTime = city.m_fMeasures[CAIPathwayEntry::kDistance] / speed + cities[0].m_fBuildTime;
        EXPECT_FLOAT_EQ(merged[i].m_fMeasures[CAIPathwayEntry::kTime],
                        std::min(units[0][i].m_fMeasures[CAIPathwayEntry::kTime], cityTime))
            << i;
    }
    EXPECT_GT(both, 0);
}

// Decisions of units no project claims

class AIUnitDecisions : public ::testing::Test {
protected:
    void Plan() {
        s.Build();
        CAIThoughtDatabase* thoughts = s.Brain().GetThoughtDatabase();
        ASSERT_NE(thoughts, nullptr);
        thoughts->CreateWarzones();
        thoughts->CreateDesires();
        infantry = s.AI<CAIUnit>(s.m_pInfantry);
        ASSERT_NE(infantry->GetPathwayFinder(), nullptr);
    }
    const std::vector<std::unique_ptr<CAIUnitPathwayPredefinedStep>>& Steps() const {
        return infantry->GetPathwayFinder()->GetSteps();
    }
    EnemyCityScenario s;
    CAIUnit* infantry = nullptr;
};

TEST_F(AIUnitDecisions, IdleInfantryAttacksTheCityNextToIt) {
    Plan();
    infantry->m_fRepairUrgency = 0.0f;
    infantry->MakeIdleDecision();
    ASSERT_EQ(Steps().size(), 1u);
    EXPECT_EQ(Steps().front()->m_pTargetObject, s.AI(s.m_pEnemyCity));
    // A unit with steps decides nothing more.
    infantry->MakeIdleDecision();
    EXPECT_EQ(Steps().size(), 1u);
}

TEST_F(AIUnitDecisions, RepairOutweighsAnEqualAttack) {
    Plan();
    // The attack on the city weighs its interest by the distance.
    const CAIDesireSpatial* capture = s.AI(s.m_pEnemyCity)->FindTargetingDesireOfKind(CAIDesire2::kCaptureCity);
    ASSERT_NE(capture, nullptr);
    const CLocation at = capture->GetPosition();
    const float d = s.World().GetDistance(infantry->m_State.m_fX, infantry->m_State.m_fY, at.m_fX, at.m_fY);
    infantry->m_fRepairUrgency = capture->GetSimpleInterest() * 0.1f * 100.0f / (d + 100.0f);
    ASSERT_GT(infantry->m_fRepairUrgency, 0.0f);
    infantry->MakeIdleDecision();
    for (const auto& step : Steps()) EXPECT_NE(step->m_pTargetObject, s.AI(s.m_pEnemyCity));
}

TEST_F(AIUnitDecisions, UndefendedCityOnTheWayIsTakenFirst) {
    CCity* free = s.AddCity(0, 14, 12);  // 49 from the infantry, 64 from the garrison
    Plan();
    infantry->ConsiderOpportunities();
    ASSERT_FALSE(Steps().empty());
    EXPECT_EQ(Steps().front()->m_iType, CAIUnitPathwayPredefinedStep::kAttackNoCapture);
    EXPECT_EQ(Steps().front()->m_pTargetObject, s.AI(free));
    // The defended enemy city is no opportunity.
    for (const auto& step : Steps()) EXPECT_NE(step->m_pTargetObject, s.AI(s.m_pEnemyCity));
}
