// Desires and war zones of a computer player on the shared scenario worlds:
// an enemy city with its garrison, a sea crossing, and hand-made regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "AIScenarioKit.h"
#include "ai/AIDesires.h"
#include "ai/AIQuickCombat.h"
#include "ai/AIThoughtDatabase.h"
#include "core/Log.h"
#include "rules/MovementRates.h"
#include "world/WorldDescPlayerProxy.h"
#include "support/TestSupport.h"

using namespace qel::test;

namespace {

// Adds the thought database to a scenario's brain.
void WithThoughts(CAIBrainMembers& m) { m.m_pThoughts = std::make_unique<CAIThoughtDatabase>(); }

CAIThoughtDatabase& Thoughts(AIScenario& s) { return *s.Brain().GetThoughtDatabase(); }

// The spatial desires aimed at the world object, in creation order.
std::vector<CAIDesireSpatial*> DesiresOn(AIScenario& s, const CPoiObject* target) {
    std::vector<CAIDesireSpatial*> out;
    for (const auto& d : Thoughts(s).m_Desires)
        if (auto* spatial = dynamic_cast<CAIDesireSpatial*>(d.get()); spatial && spatial->GetTargetWorldObject() == target)
            out.push_back(spatial);
    return out;
}

}  // namespace

TEST(AIDesireConnection, WeightFallsWithDistanceAndCrossings) {
    struct Case {
        float distance, way;
        int transitions;
        float weight;
    } cases[] = {
        {40.0f, 50.0f, 0, 1.0f},                            // D = 90
        {120.0f, 120.0f, 0, (150.0f - 140.0f) / 150.0f},   // no way found: the way is the straight distance
        {200.0f, 1000000.0f, 0, 0.0f},                      // D = 200 + 250
        {50.0f, 1000000.0f, 1, 0.8f},
        {160.0f, 1000000.0f, 2, (150.0f - 60.0f) / 150.0f * 0.6f},
        {90.0f, 1000000.0f, 7, 0.2f},
        {250.0f, 1000000.0f, 1, 0.0f},
    };
    for (const Case& c : cases) {
        CAIDesireConnection link;
        link.m_fDistance = c.distance;
        link.m_fWayDistance = c.way;
        link.m_nTransitions = c.transitions;
        EXPECT_NEAR(link.GetWeight(), c.weight, 1e-5f) << c.distance << " " << c.transitions;
    }
}

TEST(AIThoughtDatabase, HeatsMakeZonesWhileTheRisingThresholdAllows) {
    CAIRegionManager regions;
    regions.SetPlayerCount(2);
    const float heats[] = {0.35f, 0.95f, 0.3f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        CAIRegion* r = regions.AddRegion(10, 100.0f + 400.0f * i, 100.0f);
        r->m_OwnershipInfluence = {0.0f, 1.0f, heats[i] / 2.0f};
    }
    CAIBrainMembers members;
    members.m_pThoughts = std::make_unique<CAIThoughtDatabase>();
    members.m_World.m_iPlayer = 1;
    members.m_World.m_pRegions = &regions;
    CAIBrain brain(std::move(members));
    CAIThoughtDatabase& thoughts = *brain.GetThoughtDatabase();
    thoughts.CreateWarzones();
    ASSERT_EQ(thoughts.m_Warzones.size(), 3u);  // 0.95 > 0.1, 0.5 > 0.2, 0.35 > 0.3; 0.3 is not above 0.4
    const float expected[] = {0.95f, 0.5f, 0.35f};
    const int cores[] = {2, 4, 1};
    for (int k = 0; k < 3; ++k) {
        const CAIWarzoneLocation& zone = *thoughts.m_Warzones[k];
        EXPECT_NEAR(zone.m_fHeat, expected[k], 1e-5f);
        EXPECT_EQ(zone.m_Regions, std::vector<int32_t>{cores[k]});
        EXPECT_FLOAT_EQ(zone.x, regions.GetAIRegion(cores[k])->m_fX);
    }
    thoughts.ClearWarzones();
    EXPECT_TRUE(thoughts.m_Warzones.empty());
}

// Players' plans run side by side over the same shared regions: each
// player's warzones come out as when it plans alone, however the two
// threads' passes overlap (the heats are the plan's own).
TEST(AIThoughtDatabase, TwoPlayersWarzonesMadeAtOnceAreThoseEachMakesAlone) {
    CAIRegionManager regions;
    regions.SetPlayerCount(3);
    for (int i = 0; i < 1500; ++i) {
        CAIRegion* r = regions.AddRegion(10, 100.0f + 400.0f * static_cast<float>(i), 100.0f);
        const auto share = [i](int m) { return static_cast<float>((i * m) % 97) / 97.0f; };
        r->m_OwnershipInfluence = {0.0f, share(37), share(53), share(71)};
    }
    auto brainOf = [&](int player) {
        CAIBrainMembers members;
        members.m_pThoughts = std::make_unique<CAIThoughtDatabase>();
        members.m_World.m_iPlayer = player;
        members.m_World.m_pRegions = &regions;
        return std::make_unique<CAIBrain>(std::move(members));
    };
    auto zonesOf = [](CAIThoughtDatabase& thoughts) {
        thoughts.ClearWarzones();
        thoughts.CreateWarzones();
        std::vector<std::pair<float, std::vector<int32_t>>> zones;
        for (const auto& zone : thoughts.m_Warzones) zones.emplace_back(zone->m_fHeat, zone->m_Regions);
        return zones;
    };
    std::unique_ptr<CAIBrain> brains[2] = {brainOf(1), brainOf(2)};
    const auto alone1 = zonesOf(*brains[0]->GetThoughtDatabase());
    const auto alone2 = zonesOf(*brains[1]->GetThoughtDatabase());
    ASSERT_GE(alone1.size(), 3u);
    ASSERT_NE(alone1, alone2);  // the two players' heats differ

    std::atomic<bool> go{false};
    std::atomic<int> strays{0};
    auto plan = [&](int k) {
        while (!go) std::this_thread::yield();
        for (int n = 0; n < 200; ++n)
            if (zonesOf(*brains[k]->GetThoughtDatabase()) != (k == 0 ? alone1 : alone2)) ++strays;
    };
    std::thread first(plan, 0), second(plan, 1);
    go = true;
    first.join();
    second.join();
    EXPECT_EQ(strays, 0);
}

// The brain's pass runs the database's steps; the enemy city gives its
// capture desire first, then its damage desire, and each tank of its
// garrison a destroy-unit desire.
TEST(AIThoughtDatabase, EnemyCityGivesCaptureThenDamageAndItsGarrisonDestroyDesires) {
    EnemyCityScenario s(WithThoughts);
    s.m_Common.RebuildData();  // the pass makes the AI objects
    TempDir dir;
    const CString path = dir.File(L"Debug.txt");
    SetCheckpointLogOn(true);
    DebugLogOpen(path);
    s.Brain().SetFirstPass();
    s.Brain().PreProcess();
    s.Brain().Process();
    DebugLogClose();
    SetCheckpointLogOn(false);
    EXPECT_NE(ReadAll(path).find("CAIThoughtDatabase::CreateDesires - EntireMethod "), std::string::npos);

    CAIThoughtDatabase& thoughts = Thoughts(s);
    EXPECT_EQ(thoughts.CountMyCities(), 1);
    EXPECT_EQ(thoughts.CountMyUnits(), 1);
    EXPECT_EQ(thoughts.m_FieldedUnitTypes.GetTypes(), std::vector<const CUnitTemplate*>{s.TypeNamed("Infantry")});
    EXPECT_EQ(thoughts.m_ForeignUnitTypes.GetTypes(), std::vector<const CUnitTemplate*>{s.TypeNamed("Tank")});

    const auto onCity = DesiresOn(s, s.m_pEnemyCity);
    ASSERT_EQ(onCity.size(), 2u);
    CAIDesireSpatial* capture = onCity[0];
    CAIDesireSpatial* damage = onCity[1];
    EXPECT_EQ(capture->GetKind(), CAIDesire2::kCaptureCity);
    EXPECT_EQ(damage->GetKind(), CAIDesire2::kDamageCity);
    for (CUnit* tank : s.m_pGarrison) {
        const auto onTank = DesiresOn(s, tank);
        ASSERT_EQ(onTank.size(), 1u);
        EXPECT_EQ(onTank[0]->GetKind(), CAIDesire2::kDestroyUnit);
        EXPECT_GT(onTank[0]->GetSimpleInterest(), 0.0f);
    }
    EXPECT_EQ(thoughts.m_Desires.size(), 4u);  // nothing on the player's own objects
    // Who can pursue them: infantry captures, tanks fight, a transport does neither.
    CAIDesireSpatial* destroy = DesiresOn(s, s.m_pGarrison[0])[0];
    EXPECT_TRUE(capture->CanBeDoneBy(s.TypeNamed("Infantry")));
    EXPECT_FALSE(capture->CanBeDoneBy(s.TypeNamed("Tank")));
    EXPECT_TRUE(destroy->CanBeDoneBy(s.TypeNamed("Tank")));
    EXPECT_FALSE(destroy->CanBeDoneBy(s.TypeNamed("Transport")));
    EXPECT_EQ(capture->GetTypeSuitability(s.TypeNamed("Infantry")), 1.0f);
    EXPECT_TRUE(capture->CanBeDoneFrom(s.m_pOwnCity));
    EXPECT_TRUE(capture->CanBeDoneFrom(s.m_pInfantry));

    // Capture and damage of one city pull against each other: sign -1, nothing added.
    const CAIDesireConnection* toDamage = nullptr;
    float garrison = 0.0f;
    for (const auto& c : capture->m_Connections)
        if (c->m_pOther == damage)
            toDamage = c.get();
        else
            garrison += c->m_pOther->GetSimpleInterest() * 0.9f * c->GetWeight();
    ASSERT_NE(toDamage, nullptr);
    EXPECT_EQ(toDamage->m_nSign, -1);
    EXPECT_EQ(capture->m_Connections.size(), 3u);
    EXPECT_NEAR(capture->GetAreaSimpleInterest(), capture->GetSimpleInterest() + garrison, 1e-3f);

    // A city at war: its production x the city factor 2 x 1.3.
    EXPECT_NEAR(capture->GetSimpleInterest(), s.m_pEnemyCity->GetProduction(false, false) * 2.0f * 1.3f, 1e-3f);
    EXPECT_GT(capture->GetAccessibility(), 0.05f);
    ASSERT_EQ(thoughts.m_SortedDesires.GetCount(), 4u);
    EXPECT_EQ(thoughts.m_SortedDesires.GetHead(), capture);
    float last = 1e30f;
    bool captureSeen = false;
    for (const CAIDesireSpatial* d : thoughts.m_SortedDesires) {
        EXPECT_LE(d->Score, last);
        last = d->Score;
        captureSeen |= d == capture;
        if (d == damage) {
            EXPECT_TRUE(captureSeen);
        }
    }
    EXPECT_EQ(s.AI(s.m_pEnemyCity)->m_TargetingDesires, std::vector<CAIDesireSpatial*>{capture});
    // The garrison stands in the way; the player's own infantry does not.
    for (CUnit* tank : s.m_pGarrison) {
        const auto& resistance = capture->m_ResistanceUnits;
        EXPECT_NE(std::find(resistance.begin(), resistance.end(), s.AI<CAIUnit>(tank)), resistance.end());
    }
    EXPECT_EQ(capture->m_ResistanceUnits.size(), 2u);
    EXPECT_NE(capture->GetDebugText().Find(L"CaptureCity "), -1);

    // The pass's desires go with the turn data.
    s.Brain().ClearTurnData();
    EXPECT_TRUE(thoughts.m_Desires.empty());
    EXPECT_TRUE(thoughts.m_SortedDesires.IsEmpty());
    EXPECT_EQ(thoughts.CountMyUnits(), 0);
}

TEST(AIThoughtDatabase, TeammatesTargetScoresNothingAndAnEmptyRequirementIsHardlyAccessible) {
    AIScenario s(EnemyCityScenario::Land(), {enumNoviceAI, enumRemotePlayer, enumRemotePlayer}, ScenarioTypes(),
                 WithThoughts);
    s.AddCity(1, 6, 10);
    CCity* friendly = s.AddCity(3, 30, 10);
    s.SetRelation(1, 3, 4);
    s.Build();
    Thoughts(s).CollectUnitTypes();
    Thoughts(s).CreateDesires();
    EXPECT_TRUE(DesiresOn(s, friendly).empty());  // a teammate's city is nobody's target

    CAIDesireCaptureCitRes capture;
    capture.m_pBrain = &s.Brain();
    capture.m_pDatabase = &Thoughts(s);
    capture.SetTarget(s.AI(friendly));
    capture.CalculateAccessibility();
    EXPECT_GT(capture.GetAccessibility(), 0.05f);  // the way is there
    capture.CalculateScore(1);
    EXPECT_EQ(capture.GetSimpleInterest(), 0.0f);
    EXPECT_EQ(capture.Score, 0.0f);

    capture.m_Requirement.Reset();
    capture.CalculateAccessibility();
    EXPECT_EQ(capture.m_fBestTimeToTarget, 1000000.0f);
    EXPECT_NEAR(capture.GetAccessibility(), 0.05f, 1e-6f);
    s.AI(friendly)->m_TargetingDesires.clear();
}

// A land unit riding an enemy transport at sea gives no destroy-unit desire;
// the transport does, and so does one riding a transport in port.
TEST(AIThoughtDatabase, LandUnitCarriedAtSeaIsNoTargetButInPortIs) {
    SeaCrossingScenario s(WithThoughts);
    CUnit* ship = s.AddUnit("Transport", 2, 30, 10);
    CUnit* rider = s.AddUnit("Infantry", 2, 30, 10, ship);
    CUnit* docked = s.AddUnit("Transport", 2, 45, 10, s.m_pEnemyCity);
    CUnit* inPort = s.AddUnit("Infantry", 2, 45, 10, docked);
    s.Build();
    Thoughts(s).CreateDesires();
    EXPECT_TRUE(DesiresOn(s, rider).empty());
    EXPECT_EQ(DesiresOn(s, ship).size(), 1u);
    EXPECT_EQ(DesiresOn(s, inPort).size(), 1u);
}

// A target may be attacked when it is unowned, at war with the player, or
// its owner is on the player's sneak-attack list.
TEST(AIThoughtDatabase, TargetsOffLimitsUnlessAtWarUnownedOrSneakAttacked) {
    EnemyCityScenario s(WithThoughts);
    CCity* unowned = s.AddCity(0, 20, 6);
    s.World().CreatePlayerProxies();
    s.Build();
    CAIDesireCaptureCitRes onEnemy, onUnowned;
    for (auto [desire, city] : {std::pair{&onEnemy, s.m_pEnemyCity}, {&onUnowned, unowned}}) {
        desire->m_pBrain = &s.Brain();
        desire->m_pDatabase = &Thoughts(s);
        desire->SetTarget(s.AI(city));
    }
    EXPECT_FALSE(onUnowned.IsTargetOffLimits());
    EXPECT_FALSE(onEnemy.IsTargetOffLimits());
    s.SetRelation(1, 2, 2);
    EXPECT_TRUE(onEnemy.IsTargetOffLimits());
    s.World().GetPlayerProxy(1)->m_SneakAttacks.AddTail(2);
    EXPECT_FALSE(onEnemy.IsTargetOffLimits());
    s.SetRelation(1, 2, 3);
    s.World().GetPlayerProxy(1)->m_SneakAttacks.clear();
    EXPECT_TRUE(onEnemy.IsTargetOffLimits());
    s.AI(s.m_pEnemyCity)->m_TargetingDesires.clear();
    s.AI(unowned)->m_TargetingDesires.clear();
}

// Own objects by role, the buildable types' average movement and the
// fastest transport that can carry a type.
TEST(AIThoughtDatabase, OwnListsAndMovementAveragesOfTheBuildableTypes) {
    SeaCrossingScenario s(WithThoughts);
    s.AddUnit("Fighter", 1, 10, 10, s.m_pOwnCity);
    s.m_Common.RebuildData();
    s.Brain().SetFirstPass();
    s.Brain().PreProcess();
    CAIThoughtDatabase& t = Thoughts(s);
    EXPECT_EQ(t.CountMyCities(), 1);
    EXPECT_EQ(t.CountMyUnits(), 3);
    ASSERT_EQ(t.m_MySeaTransports.size(), 1u);
    EXPECT_EQ(t.m_MySeaTransports[0]->GetWorldObject(), s.m_pTransport);
    ASSERT_EQ(t.m_MyAirUnits.size(), 1u);
    EXPECT_TRUE(t.m_MyAirTransports.empty());
    EXPECT_TRUE(t.m_MyCarriers.empty());

    CMovementRates land, sea;
    ASSERT_TRUE(t.GetAverageLandMovement(land));
    EXPECT_FLOAT_EQ(land.GetRateFactor(), (20.0f + 30.0f) / 2.0f);  // Infantry and Tank
    ASSERT_TRUE(t.GetAverageSeaTransportMovement(sea));
    EXPECT_FLOAT_EQ(sea.GetRateFactor(), 50.0f);  // one transport: no division
    EXPECT_FLOAT_EQ(CAIThoughtDatabase::GetFastestSeaTransportRate(s.TypeNamed("Tank"), t.m_BuildableOrFieldedUnitTypes),
                    50.0f);
    EXPECT_EQ(CAIThoughtDatabase::GetFastestSeaTransportRate(s.TypeNamed("Fighter"), t.m_BuildableOrFieldedUnitTypes),
              0.0f);
}

// Bases for aircraft: own and allied cities and airfields, never the enemy's.
TEST(AIThoughtDatabase, AirBasesAreOwnAndAlliedCitiesAndAirfields) {
    AirBasesScenario s(WithThoughts);
    s.Build();
    std::vector<CPoiObject*> bases;
    Thoughts(s).CollectAirBases(1, bases);
    EXPECT_EQ(bases, std::vector<CPoiObject*>(std::begin(s.m_pBases), std::end(s.m_pBases)));
    s.SetRelation(1, 2, 3);
    Thoughts(s).CollectBasesForType(1, s.TypeNamed("Fighter"), bases);
    EXPECT_EQ(bases.size(), 4u);
    EXPECT_EQ(bases.back(), s.m_pEnemyCity);  // an ally's city now
}

// Between the two cities at war lies a war zone; everything of both sides
// stands within 150 of it and counts in full.
TEST(AIThoughtDatabase, WarZoneSumsBothSidesNearIt) {
    EnemyCityScenario s(WithThoughts);
    s.Build();
    CAIThoughtDatabase& t = Thoughts(s);
    t.CreateWarzones();
    ASSERT_EQ(t.m_Warzones.size(), 1u);
    const CAIWarzoneLocation& zone = *t.m_Warzones[0];
    EXPECT_GT(zone.m_fHeat, 0.1f);
    for (const CPoiObject* o : std::vector<const CPoiObject*>{s.m_pOwnCity, s.m_pEnemyCity, s.m_pInfantry}) {
        float x = 0.0f, y = 0.0f;
        o->GetPosition(x, y);
        ASSERT_LE(t.GetDistance(zone.x, zone.y, x, y), 150.0f);
    }
    auto value = [&](const char* type) { return s.TypeNamed(type)->GetAIQuickCombatData()->GetWeightedValue(); };
    EXPECT_NEAR(zone.m_fOwnUnitStrength, value("Infantry"), 1e-4f);
    EXPECT_NEAR(zone.m_fEnemyUnitStrength, 2.0f * value("Tank"), 1e-4f);
    EXPECT_NEAR(zone.m_fOwnAssetValue, s.AI<CAICity>(s.m_pOwnCity)->GetProduction(), 1e-4f);
    EXPECT_NEAR(zone.m_fEnemyAssetValue, s.AI<CAICity>(s.m_pEnemyCity)->GetProduction(), 1e-4f);
}
