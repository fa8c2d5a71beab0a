// Unit routes of the computer players on the shared scenario worlds:
// chained steps, infantry carried across the sea by a transport, and a
// fighter hopping between bases.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AIScenarioKit.h"
#include "ai/AIAirPathway.h"
#include "ai/AIGroundSeaPathway.h"
#include "ai/AIThoughtDatabase.h"
#include "rules/MovementRates.h"

using namespace qel::test;

namespace {

using Step = CAIUnitPathwayPredefinedStep;

// Cells are 4 units wide, so cell 14 spans 56 to 60 and its centre is 58.
float CellCentre(int cell) { return cell * 4.0f + 2.0f; }

// The scenarios hand out unit types as const. Casting that away changes the type in place, so
// every unit of that type in the same scenario sees the change.
CUnitTemplate& Edit(const CUnitTemplate* type) { return const_cast<CUnitTemplate&>(*type); }

// Handed to the scenario constructors as a hook on the brain's members. The brain owns the new
// database, which starts without the type lists that Ready() fills.
void AddThoughts(CAIBrainMembers& m) { m.m_pThoughts = std::make_unique<CAIThoughtDatabase>(); }

// Ground units walk land only, ships sail water only; the thought database
// knows every type as buildable.
struct Crossing : SeaCrossingScenario {
    // The rate factor is read before a preset is applied and written back afterwards, so whatever
    // the preset does to it, the type keeps its own speed and takes over only the terrain rules.
    Crossing() : SeaCrossingScenario(AddThoughts) {
        for (const auto& t : m_pSet->GetUnitTemplates()) {
            auto& rates = const_cast<CMovementRates&>(t->GetMovementRates());
            const float rate = rates.GetRateFactor();
            if (t->IsLandUnit()) rates.SetPresetLand();
            if (t->IsWaterUnit()) rates.SetPresetWater();
            rates.SetRateFactor(rate);
        }
    }
    // Finishes the world. Tests lay extra terrain, cities and units before this call, because
    // Build() runs first here and the brain's database is filled after it. The lists take plain
    // pointers, so the unit set has to outlive them.
    void Ready() {
        Build();
        CAIThoughtDatabase* thoughts = Brain().GetThoughtDatabase();
        for (const auto& t : m_pSet->GetUnitTemplates()) {
            thoughts->m_AllUnitTypes.Add(t.get());
            thoughts->m_BuildableOrFieldedUnitTypes.Add(t.get());
        }
    }
    // Both pointers are followed unchecked, so the unit needs its AI object and finder already;
    // the tests call this after Ready().
    CAIUnitPathwayFinder& Finder(CUnit* unit) { return *AI<CAIUnit>(unit)->GetPathwayFinder(); }
    const CAIRegion* RegionAt(float x, float y) { return m_Common.GetAIRegionManager().GetAIRegionAt(x, y); }
    const CAIRegion* Region(int index) { return m_Common.GetAIRegionManager().GetAIRegion(index); }
};

}  // namespace

// Follows the start of each step while steps are appended, put in front and removed, then
// calculates the two-step route and checks its result and region path. The infantry stands in cell
// (14, 10), which is the point (58, 42).
TEST(AIUnitPathway, StepsStayChainedWhereverTheyAreInsertedOrRemoved) {
    Crossing s;
    s.Ready();
    CAIUnitPathwayFinder& f = s.Finder(s.m_pInfantry);
    const float ux = CellCentre(14), uy = CellCentre(10);
    // With no step before it, a starts at the unit, at x = 58. The next one, b, starts where a
    // ends, at x = 34.
    Step* a = f.AddMoveStep(CellCentre(8), CellCentre(15));
    EXPECT_EQ(a->m_fStartX, ux);
    Step* b = f.AddMoveStep(CellCentre(18), CellCentre(5));
    EXPECT_EQ(b->m_fStartX, CellCentre(8));
    EXPECT_EQ(b->m_fStartY, CellCentre(15));

    // In front of the first: the old first now starts at the new target.
    auto first = std::make_unique<Step>(&f);
    first->SetMoveTarget(CellCentre(5), CellCentre(5));
    Step* c = f.InsertFirstStep(std::move(first));
    EXPECT_EQ(c->m_fStartX, ux);
    EXPECT_EQ(a->m_fStartX, CellCentre(5));
    EXPECT_EQ(a->m_fStartY, CellCentre(5));

    // Removing the first makes the next start at the unit again.
    f.RemoveStep(c);
    // After the removal the starts are chained afresh before they are read: a goes back from x =
    // 22, the target of c, to the unit's 58. The pointer c is not used again.
    f.ChainStepStarts();
    EXPECT_EQ(f.GetStepAt(0), a);
    EXPECT_EQ(a->m_fStartX, ux);
    EXPECT_EQ(a->m_fStartY, uy);
    EXPECT_EQ(a->GetNextStep(), b);
    EXPECT_EQ(b->GetPreviousStep(), a);

    // Walking on its own shore: reachable, no transport, a region path from start to target.
    f.CalculateResult();
    // A fatal check, because the lines below index into the result's steps.
    ASSERT_TRUE(f.IsResultValid());
    ASSERT_EQ(f.GetResult()->m_Steps.size(), 2u);
    EXPECT_EQ(f.GetResult()->m_Steps[0]->m_iReachable, 1);
    EXPECT_EQ(f.GetResult()->m_Steps[0]->m_iNeedsTransport, 0);
    // A step and its result are tied by position: the first step points at the first entry of the
    // result, which the result owns.
    EXPECT_EQ(a->GetResultStep(), f.GetResult()->m_Steps[0].get());
    // The region paths are filled by this separate call, made once the result is there. A path
    // includes both its end regions, as the front and back checks show.
    f.BuildStepPaths();
    ASSERT_FALSE(a->m_Path.empty());
    EXPECT_EQ(a->m_Path.front(), s.RegionAt(ux, uy));
    EXPECT_EQ(a->m_Path.back(), s.RegionAt(CellCentre(8), CellCentre(15)));
    // The route never enters the eastern shore.
    EXPECT_EQ(f.GetTimeToGeo(s.RegionAt(CellCentre(50), CellCentre(10))->GetGeoId()), -1.0f);
    // A geo the route does not touch answers -1, so 0 is free to mean the geo where the unit
    // already stands.
    EXPECT_EQ(f.GetTimeToGeo(s.RegionAt(ux, uy)->GetGeoId()), 0.0f);
}

// The limit is 3 x straight + 100. For a straight way of 100 that is 400, so 400 still walks and
// 400.5 needs a transport; for 0 it is 100, and for 50 it is 250.
TEST(AIUnitPathway, ALandStepNeedsATransportOnlyBeyondThreeTimesTheStraightWayPlus100) {
    Crossing s;
    s.Ready();
    Step step(&s.Finder(s.m_pInfantry));
    struct Case {
        float straight, path;
        bool needs;
    } cases[] = {{100.0f, 400.0f, false}, {100.0f, 400.5f, true}, {0.0f, 100.0f, false}, {50.0f, 1000000.0f, true}};
    for (const Case& c : cases) {
        // Both distances are written into the step directly, so the rule is tested on exact
        // numbers with no region search behind them.
        step.m_fStraightDistance = c.straight;
        step.m_fPathDistance = c.path;
        EXPECT_EQ(step.NeedsTransport(), c.needs) << c.straight << " " << c.path;
    }
}

// A crossing exists between a region and itself or a neighbour. Too large or negative indexes, and
// two regions with the sea between them, answer false instead of failing.
TEST(AIUnitPathway, CrossingPointsAnswerFalseForUnknownOrDistantRegions) {
    Crossing s;
    s.Ready();
    CAIUnitPathwayFinder& f = s.Finder(s.m_pInfantry);
    const CAIRegion* westRegion = s.RegionAt(CellCentre(14), CellCentre(10));
    const int west = westRegion->m_iIndex;
    const int east = s.RegionAt(CellCentre(55), CellCentre(10))->m_iIndex;
    float x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    EXPECT_FALSE(f.GetCrossingPoints(west, 100000, x1, y1, x2, y2));
    EXPECT_FALSE(f.GetCrossingPoints(-3, west, x1, y1, x2, y2));
    EXPECT_FALSE(f.GetCrossingPoints(west, east, x1, y1, x2, y2));
    // From a region to itself both points are the region's own point, so the two x values agree.
    ASSERT_TRUE(f.GetCrossingPoints(west, west, x1, y1, x2, y2));
    EXPECT_EQ(x1, westRegion->m_fX);
    EXPECT_EQ(x2, x1);
    ASSERT_FALSE(westRegion->m_Adjacency.empty());
    // For neighbours the first point comes from the entry that the starting region keeps for the
    // other one, not from either region's own point.
    const CAdjacentRegionDesc& next = westRegion->m_Adjacency.front();
    ASSERT_TRUE(f.GetCrossingPoints(west, next.m_pRegion->m_iIndex, x1, y1, x2, y2));
    EXPECT_EQ(x1, next.m_fX);
    EXPECT_EQ(y1, next.m_fY);
}

// Follows one carried step from planning to cancelling: the infantry's finder chooses where to
// embark and land, the transport's finder receives a pickup and a drop-off, and both routes are
// then calculated and timed.
TEST(AIUnitPathway, InfantryCrossesTheSeaByTransportMeetingItOutsideForeignCities) {
    Crossing s;
    // Foreign cities on both coasts, next to where the infantry would land.
    for (int y = 6; y < 9; ++y) s.World().GetTerrainCodeMap()->SetCell(23, y, 8);
    // These cells and the two cities of player 2 are laid before Ready(), so that the regions are
    // built with them in place.
    for (int y = 8; y < 13; ++y) s.World().GetTerrainCodeMap()->SetCell(36, y, 8);
    s.AddCity(2, 23, 7);
    s.AddCity(2, 36, 10);
    s.Ready();
    CAIUnitPathwayFinder& walker = s.Finder(s.m_pInfantry);
    CAIUnitPathwayFinder& sailor = s.Finder(s.m_pTransport);

    // From (58, 42) to (202, 62) the straight way is about 145.4, so the step asks for a transport
    // once its land path is longer than about 536. It knows this as soon as it is added, before
    // any result is calculated.
    Step* move = walker.AddMoveStep(CellCentre(50), CellCentre(15));
    ASSERT_TRUE(move->NeedsTransport());
    EXPECT_GE(move->m_iEmbarkLandRegion, 1);
    EXPECT_GE(move->m_iDisembarkLandRegion, 1);
    ASSERT_NE(s.Region(move->m_iDisembarkWaterRegion), nullptr);
    EXPECT_EQ(s.Region(move->m_iDisembarkWaterRegion)->m_iClass, CPathfinderPoint::kClassWater);

    // Setting the transport on the infantry's step is what puts the two steps into the transport's
    // finder. They are looked up there by the infantry's step they serve.
    move->SetTransport(s.AI<CAIUnit>(s.m_pTransport));
    Step* pickup = sailor.FindPickupStep(*move);
    Step* dropOff = sailor.FindDropOffStep(*move);
    ASSERT_NE(pickup, nullptr);
    ASSERT_NE(dropOff, nullptr);
    // The pickup has to come earlier in the transport's route, since nothing can be landed before
    // it is aboard.
    EXPECT_LT(sailor.GetStepIndex(pickup), sailor.GetStepIndex(dropOff));
    // The link runs both ways: the infantry's step also points at the two steps in the transport's
    // finder, so these pointers must be cleared when those steps go.
    EXPECT_EQ(move->m_pPickupStep, pickup);
    EXPECT_EQ(move->m_pDropOffStep, dropOff);

    // Both meetings are in water next to the infantry's own landing region,
    // never in or beside a foreign city's region.
    struct Meeting {
        const Step* step;
        int water, land;
    } meetings[] = {{pickup, pickup->m_iPickupWaterRegion, pickup->m_iPickupLandRegion},
                    {dropOff, dropOff->m_iDropOffWaterRegion, dropOff->m_iDropOffLandRegion}};
    for (const Meeting& m : meetings) {
        ASSERT_NE(s.Region(m.water), nullptr);
        ASSERT_NE(s.Region(m.land), nullptr);
        // Both sides of each meeting are checked. A city region is allowed if it belongs to player
        // 1, the infantry's owner, while the cities laid above belong to player 2.
        for (const CAIRegion* r : {s.Region(m.water), s.Region(m.land)})
            if (r->m_iClass == CPathfinderPoint::kClassCity) {
                EXPECT_EQ(r->GetCity()->GetOwner(), 1);
            }
        float x1, y1, x2, y2;
        // The crossing is asked for from water to land, so its first point belongs to the water
        // region's entry for that shore, and this is where the ship's step has to head.
        ASSERT_TRUE(sailor.GetCrossingPoints(m.water, m.land, x1, y1, x2, y2));
        EXPECT_EQ(m.step->m_fTargetX, x1);
        EXPECT_EQ(m.step->m_fTargetY, y1);
    }
    // Cell 24 has its centre at 98 and cell 35 at 142, so the pickup lies on the western coast and
    // the drop-off on the eastern one.
    EXPECT_LT(s.Region(pickup->m_iPickupLandRegion)->m_fX, CellCentre(24));
    EXPECT_GT(s.Region(dropOff->m_iDropOffLandRegion)->m_fX, CellCentre(35));
    EXPECT_FALSE(move->m_Leg1.empty());
    EXPECT_FALSE(move->m_Leg2.empty());

    // The infantry's result marks the carried step; the transport's route is valid.
    walker.CalculateResult();
    ASSERT_TRUE(walker.IsResultValid());
    // The same field is 0 for a walk along the infantry's own shore, so here it tells a carried
    // step from a walked one.
    EXPECT_EQ(walker.GetResult()->m_Steps[0]->m_iNeedsTransport, 1);
    sailor.CalculateResult();
    EXPECT_TRUE(sailor.IsResultValid());

    // The transport waits for the infantry at the pickup; the infantry
    // reaches the eastern shore after both have travelled.
    sailor.BuildStepPaths();
    // The infantry's times are computed before the transport's, because the pickup is then held
    // against the infantry's arrival: a transport that gets there sooner has to wait.
    walker.ComputeAllTimes();
    sailor.ComputeAllTimes();
    EXPECT_GE(pickup->GetArrivalTime(0), move->GetArrivalTime(1));
    // Above 0 rules out both other answers: -1 for a geo never entered and 0 for the one the unit
    // starts in.
    EXPECT_GT(walker.GetTimeToGeo(s.RegionAt(CellCentre(50), CellCentre(15))->GetGeoId()), 0.0f);

    // Without the transport its steps go again.
    move->SetTransport(nullptr);
    // The lookups still take the infantry's step, which stays in its own finder. The local
    // pointers pickup and dropOff must not be followed from here on, as their steps have left the
    // transport's route.
    EXPECT_EQ(sailor.FindPickupStep(*move), nullptr);
    EXPECT_EQ(sailor.FindDropOffStep(*move), nullptr);
    EXPECT_EQ(move->m_pPickupStep, nullptr);
}

// A carrier that cannot sail gets no lasting steps, and the infantry's step must not be left
// pointing at any that were dropped.
TEST(AIUnitPathway, ALandTransportCannotPlanPickupsSoItsStepsGoAgain) {
    Crossing s;
    CUnit* tank = s.AddUnit("Tank", 1, 12, 12);
    // The tag lets the tank type carry ground units, so it is accepted as a carrier, yet it still
    // moves on land only. The type is edited before Ready() builds the world.
    Edit(s.TypeNamed("Tank")).AddCanContainTag(CString("Ground"));
    s.Ready();
    Step* move = s.Finder(s.m_pInfantry).AddMoveStep(CellCentre(50), CellCentre(15));
    move->SetTransport(s.AI<CAIUnit>(tank));
    EXPECT_TRUE(s.Finder(tank).GetSteps().empty());
    EXPECT_EQ(move->m_pPickupStep, nullptr);
    EXPECT_EQ(move->m_pDropOffStep, nullptr);
}

// One unreachable step is enough to spoil the whole route: the first target alone gives a valid
// result, and adding the second turns it invalid.
TEST(AIUnitPathway, AShipStepThatCannotReachItsTargetMakesTheResultInvalid) {
    Crossing s;
    s.Ready();
    CAIUnitPathwayFinder& f = s.Finder(s.m_pTransport);
    f.AddMoveStep(CellCentre(30), CellCentre(20));
    f.CalculateResult();
    EXPECT_TRUE(f.IsResultValid());
    f.AddMoveStep(CellCentre(50), CellCentre(10));  // inland
    f.CalculateResult();
    EXPECT_FALSE(f.IsResultValid());
    // The result object stays available although the route is invalid, which is why its flag can
    // still be read below.
    f.EnsureResultAndOrders();  // no orders from an invalid route
    EXPECT_FALSE(f.GetResult()->m_bOrdersIssued);
}

// Air: the fighter flies 100 a turn; bases 160 apart at x = 22, 182, 342.
namespace {

// Holds the three bases and one fighter. The type is edited in the constructor and by SetLimit()
// before the tests call Build(). The cast in Finder() is unchecked and holds because the fighter
// is an air unit; a ground unit's finder must not go through it.
struct Airspace : AirBasesScenario {
    Airspace() : AirBasesScenario(AddThoughts) { Edit(TypeNamed("Fighter")).m_bUnitCanLandAfterLaunch = true; }
    CAIAirUnitPathwayFinder& Finder() {
        return static_cast<CAIAirUnitPathwayFinder&>(*AI<CAIUnit>(m_pFighter)->GetPathwayFinder());
    }
    void SetLimit(float limit) { Edit(TypeNamed("Fighter")).m_fMovementLimit = limit; }
};

}  // namespace

// The fighter has 200 of range between bases. The target at 432 is 250 from the base at 182 but 90
// from the one at 342, and 90 out and 90 back make 180, so the route has to go by way of the last
// base.
TEST(AIAirPathway, TheRouteHopsThroughBasesAndReturnsToOne) {
    Airspace s;
    s.SetLimit(200.0f);
    s.Build();
    CAIAirUnitPathwayFinder& f = s.Finder();
    f.AddMoveStep(432.0f, CellCentre(5));  // 90 beyond the last base
    f.CalculateResult();
    ASSERT_TRUE(f.IsResultValid());
    const auto& steps = f.GetResult()->m_Steps;
    ASSERT_EQ(steps.size(), 4u);
    // Hop i lands on base i + 1, since base 0 is where the fighter starts. Hops are return steps
    // too, and each covers the 160 between two bases.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(steps[i]->m_iType, Step::kReturnToBase) << i;
        EXPECT_EQ(steps[i]->m_pTargetObject, s.AI(s.m_pBases[i + 1])) << i;
        EXPECT_FLOAT_EQ(steps[i]->m_fDistance, 160.0f);
    }
    EXPECT_EQ(steps[2]->m_iType, Step::kMoveTo);
    EXPECT_FLOAT_EQ(steps[2]->m_fTargetX, 432.0f);
    EXPECT_EQ(steps[3]->m_iType, Step::kReturnToBase);
    EXPECT_EQ(steps[3]->m_pTargetObject, s.AI(s.m_pBases[2]));
    // Landing takes the rest of the turn: 1.6 -> 2, 3.6 -> 4; 4.9 at the target, 5.8 -> 6 back.
    EXPECT_FLOAT_EQ(f.GetResult()->m_fArrivalTime, 6.0f);
    // Only the move was added by the test; the way home was appended by the finder to its own
    // steps, not just to the result.
    EXPECT_EQ(f.GetSteps().back()->m_iType, Step::kReturnToBase);
    EXPECT_GT(f.GetLabelCount(), 0);
}

// Landing uses up the turn: 0.7 + 160 / 100 = 2.3, which is rounded up to 3.
TEST(AIAirPathway, ArrivalAtABaseAt2Point3Gives3) {
    Airspace s;
    s.Build();
    CAIAirUnitPathwayFinder& f = s.Finder();
    f.m_fStartTime = 0.7f;  // 160 at 100 a turn: 2.3
    auto step = std::make_unique<Step>(&f);
    step->SetObjectTarget(Step::kEnter, s.AI(s.m_pBases[1]));
    // SetObjectTarget() sets a type along with the target, so the wanted type is written after it;
    // the other way round it would be lost.
    step->m_iType = Step::kReturnToBase;
    f.AddStep(std::move(step));
    f.CalculateResult();
    ASSERT_TRUE(f.IsResultValid());
    // A step that already ends at a base gets no further return step.
    ASSERT_EQ(f.GetResult()->m_Steps.size(), 1u);
    EXPECT_FLOAT_EQ(f.GetResult()->m_fArrivalTime, 3.0f);
}

// The fighter has to get back, so half the limit of 200 is the farthest it may go from a base. At
// 101 the round trip is 202 and fails; at 99 it is 198 and passes.
TEST(AIAirPathway, AMoveTargetBeyondHalfTheLimitFromEveryBaseMakesTheResultInvalid) {
    Airspace s;
    s.SetLimit(200.0f);
    s.Build();
    CAIAirUnitPathwayFinder& f = s.Finder();
    f.AddMoveStep(342.0f + 101.0f, CellCentre(5));
    f.CalculateResult();
    EXPECT_FALSE(f.IsResultValid());
    // The same finder is used again, so the failed step has to go first, or it would stay in the
    // route and spoil the second result.
    f.DiscardStepsAndResult();
    f.AddMoveStep(342.0f + 99.0f, CellCentre(5));
    f.CalculateResult();
    EXPECT_TRUE(f.IsResultValid());
}

TEST(AIAirPathway, ASelfDestructingStrikeGetsNoReturnStep) {
    // The city lies at x = 482. A returning fighter goes by the base at 342 and arrives at 4 + 1.4
    // = 5.4; one that is not coming back goes straight on from the base at 182 and arrives at 2 +
    // 3.0 = 5.0. The type is edited before Build(), so each case gets its own world.
    for (bool selfDestructs : {false, true}) {
        Airspace s;
        Edit(s.TypeNamed("Fighter")).m_bSelfDestructsOnAttack = selfDestructs;
        s.Build();
        CAIAirUnitPathwayFinder& f = s.Finder();
        f.AddStep(f.NewAttackStep(s.AI(s.m_pEnemyCity)));
        // This is known from the attack step alone, before a result is calculated.
        EXPECT_EQ(f.MustReturnToBase(), !selfDestructs);
        f.CalculateResult();
        ASSERT_TRUE(f.IsResultValid());
        EXPECT_EQ(f.GetSteps().size(), selfDestructs ? 1u : 2u);
        EXPECT_EQ(f.GetResult()->m_bStrike, selfDestructs);
        EXPECT_EQ(f.GetResult()->m_fFactor, selfDestructs ? 0.0f : 1.0f);
        // Coming back: 320 to the last base (3.2 -> 4), then 140 to the city.
        // Not coming back: 160 to the next base (1.6 -> 2), then 300 to the city.
        EXPECT_FLOAT_EQ(f.GetResult()->m_fAttackTime, selfDestructs ? 5.0f : 5.4f);
    }
}

TEST(AIAirPathway, LabelsKeepOnlyTheOnesNoOtherBeatsInTimeAndRange) {
    Airspace s;
    s.Build();
    CAIAirUnitPathwayFinder& f = s.Finder();
    CAirPathfinderMapPoint point;
    // One step means one label list, the one at index 0 that the calls below use.
    point.ResizeStepLists(1);
    std::deque<CAirPathfinderSubPoint*> open;
    // AddWindow() decides whether a label is worth keeping and returns it, or null. The caller
    // writes the time and range into it; without that the next comparison would not see them.
    auto add = [&](float time, float range) {
        CAirPathfinderSubPoint* l = f.AddWindow(point, open, 0, time, range);
        if (l) {
            l->m_fTime = time;
            l->m_fRangeUsed = range;
        }
        return l;
    };
    ASSERT_NE(add(2.0f, 100.0f), nullptr);
    ASSERT_NE(add(3.0f, 50.0f), nullptr);  // later, but less range used
    EXPECT_EQ(add(4.0f, 120.0f), nullptr);  // worse in both
    EXPECT_EQ(point.m_Labels[0].size(), 2u);
    // (1, 10) is earlier and uses less range than both (2, 100) and (3, 50), so the list shrinks
    // from two labels to one.
    ASSERT_NE(add(1.0f, 10.0f), nullptr);  // better than both: they go
    EXPECT_EQ(point.m_Labels[0].size(), 1u);

    // A base keeps one label, overwritten only by an earlier arrival.
    CAirPathfinderMapPoint base;
    base.m_bBase = true;
    base.ResizeStepLists(1);
    CAirPathfinderSubPoint* first = f.AddWindow(base, open, 0, 3.0f, 0.0f);
    ASSERT_NE(first, nullptr);
    first->m_fTime = 3.0f;
    // Range does not matter here, as it is 0 throughout: 4 is later than the kept 3 and is
    // refused, while 2 is earlier and gets the same label object back to be overwritten.
    EXPECT_EQ(f.AddWindow(base, open, 0, 4.0f, 0.0f), nullptr);
    EXPECT_EQ(f.AddWindow(base, open, 0, 2.0f, 0.0f), first);
}

// Sharing is checked by address. Steps of one unit type heading for the same region get the same
// set; another target region or another unit type gets its own.
TEST(AIUnitPathway, StepsThatSearchAlikeShareOneSetAndOthersSearchTheirOwn) {
    Crossing s;
    s.Ready();
    CAIUnitPathwayFinder& walker = s.Finder(s.m_pInfantry);
    CAIUnitPathwayFinder& sailor = s.Finder(s.m_pTransport);
    // The premise of the sharing check: x = 62 and x = 63 lie in one region.
    ASSERT_EQ(s.RegionAt(CellCentre(15), CellCentre(15)), s.RegionAt(CellCentre(15) + 1.0f, CellCentre(15)));
    Step here(&walker), nearby(&walker), overSea(&walker), byShip(&sailor);
    here.SetMoveTarget(CellCentre(15), CellCentre(15));
    nearby.SetMoveTarget(CellCentre(15) + 1.0f, CellCentre(15));  // the same region
    overSea.SetMoveTarget(CellCentre(50), CellCentre(15));
    byShip.SetMoveTarget(CellCentre(15), CellCentre(15));
    const CRegionPathwaySet& set = here.GetPathwaySet();
    EXPECT_GT(set.GetItemCount(), 0);
    EXPECT_EQ(&nearby.GetPathwaySet(), &set);
    EXPECT_NE(&overSea.GetPathwaySet(), &set);
    EXPECT_NE(&byShip.GetPathwaySet(), &set) << "another unit type searches with its own speeds";

    // A shared set reads as a fresh search of the same step would.
    Step alone(&walker);
    alone.SetMoveTarget(CellCentre(15), CellCentre(15));
    // Forgetting makes the next search a new one. The old set is still read below through its
    // reference, so the steps that use it have to keep it alive themselves.
    s.Brain().ForgetKeptPathwaySets();
    const CRegionPathwaySet& fresh = alone.GetPathwaySet();
    ASSERT_NE(&fresh, &set);
    ASSERT_EQ(fresh.GetItemCount(), set.GetItemCount());
    for (int i = 0; i < set.GetItemCount(); ++i) {
        const CRegionPathwayItem* x = set.GetItem(i);
        const CRegionPathwayItem* y = fresh.GetItem(i);
        // An entry without an item is null, and it has to be null in both sets before the costs
        // can be compared.
        ASSERT_EQ(x == nullptr, y == nullptr) << i;
        if (x) {
            EXPECT_FLOAT_EQ(x->m_fCost, y->m_fCost) << i;
        }
    }
}

// A step's own item needs its search only as far as its start; a reader of
// the whole set has it searched to the end, with the same item.
TEST(AIUnitPathway, AStepSearchesAsFarAsItsStartUntilTheWholeSetIsRead) {
    Crossing s;
    s.Ready();
    CAIUnitPathwayFinder& walker = s.Finder(s.m_pInfantry);
    for (const int startCell : {4, 12}) {  // in the target's region, farther off
        // Without this the second round could be handed the whole set kept from the first, and
        // nothing partial would be left to look at.
        s.Brain().ForgetKeptPathwaySets();
        Step step(&walker);
        step.SetMoveTarget(CellCentre(4), CellCentre(4));
        step.SetStart(CellCentre(startCell), CellCentre(startCell));
        const CRegionPathwayItem* item = step.GetPathwayItemAtStart();
        ASSERT_NE(item, nullptr) << startCell;
        // Cost and predecessor are copied out now, because the item belongs to the partial set and
        // must not be read once that one is gone.
        const float cost = item->m_fCost;
        const int predecessor = item->m_iPredecessor;
        EXPECT_TRUE(item->m_pSet->m_bPartial);
        std::vector<int> held;  // the partial set goes once the whole one is searched
        for (int i = 1; i < item->m_pSet->GetItemCount(); ++i)
            if (item->m_pSet->GetItem(i)) held.push_back(i);
        const CRegionPathwaySet& whole = step.GetPathwaySet();
        EXPECT_FALSE(whole.m_bPartial);
        // 0 stands for none found yet, which works because the search for the farthest item begins
        // at index 1.
        int farthest = 0;
        for (int i = 1; i < whole.GetItemCount(); ++i)
            if (whole.GetItem(i) && (!farthest || whole.GetItem(i)->m_fCost > whole.GetItem(farthest)->m_fCost))
                farthest = i;
        ASSERT_GT(whole.GetItem(farthest)->m_fCost, cost);
        // The costliest region of the whole set is missing from the partial one, which shows that
        // the first search stopped early.
        EXPECT_EQ(std::count(held.begin(), held.end(), farthest), 0) << startCell;
        size_t wholeHeld = 0;
        for (int i = 0; i < whole.GetItemCount(); ++i) wholeHeld += whole.GetItem(i) ? 1 : 0;
        EXPECT_LT(held.size(), wholeHeld);
        const CRegionPathwayItem* again = whole.GetItemAt(CellCentre(startCell), CellCentre(startCell));
        ASSERT_NE(again, nullptr);
        // Searching on to the end must not change an item already settled, so the cost is compared
        // exactly.
        EXPECT_EQ(again->m_fCost, cost);
        EXPECT_EQ(again->m_iPredecessor, predecessor);
    }
}
