// Tactical projects: which desires seed one and which join it, the goal and
// resistance lists, distances and scores over a three-nation world, the
// strategies a project makes and its debug text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AITacticsKit.h"
#include "ai/AIBrain.h"
#include "ai/AICommonData.h"
#include "ai/AIQuickCombat.h"
#include "ai/AITacticalProject.h"
#include "ai/AITacticalStrategy.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitActionIdea.h"
#include "ai/MultiRegion.h"
#include "ai/NationwidePathways.h"
#include "rules/UnitTemplate.h"
#include "world/WorldDescPlayerProxy.h"

using namespace qel::test;

namespace {

// Each wide character is cut down to one char. ASCII text comes through unchanged, which is enough
// for comparing with the narrow literals in these tests; a character that does not fit in a char
// would be altered.
std::string Narrow(const CString& text) {
    const std::wstring w = text.GetString();
    return std::string(w.begin(), w.end());
}

std::string DebugText(const CAITacticalProject2& project) {
    CString text;
    project.GetDebugText(text);
    return Narrow(text);
}

// A project of the action seeded by the desire, extended as the manager does.
std::unique_ptr<CAITacticalProject2> Seed(CAIBrain* brain, CAIDesireSpatial* seed, int action) {
    // The seed goes in as a goal before its links are followed, so it stays first in
    // m_PrimaryGoals and the joined desires come after it. For an action other than kCaptureArea
    // the project leaves here with the seed as its only goal.
    auto project = std::make_unique<CAITacticalProject2>(brain);
    project->SetPrimaryAction(action);
    project->AddPrimaryGoal(seed);
    if (action == CAITacticalProject2::kCaptureArea) project->AddNearbyGoalsAndResistance(seed);
    return project;
}

// Evaluation comes last because it needs the goals in place: on a project without targets
// Evaluate() returns with m_bEvaluated still false.
std::unique_ptr<CAITacticalProject2> SeedAndEvaluate(CAIBrain* brain, CAIDesireSpatial* seed, int action) {
    auto project = Seed(brain, seed, action);
    project->Evaluate();
    return project;
}

}  // namespace

// Owner 0 stands for unowned. The kind alone does not settle the action: an unowned city still
// seeds a capture, but damaging an unowned city or destroying an unowned unit seeds nothing, and
// kUndefined is the answer for "no project".
TEST(AITacticalProjectSeeding, KindAndOwnerDecideThePrimaryAction) {
    auto set = MakeScenarioUnitset(ScenarioTypes());
    const CUnitTemplate* tank = Type(*set, "Tank");
    LooseDesires d;
    struct Case {
        CAIDesireSpatial* desire;
        int action;
    } cases[] = {
        {d.DestroyUnit(tank, 0), CAITacticalProject2::kUndefined},  // unowned unit: no project
        {d.DestroyUnit(tank, 2), CAITacticalProject2::kDestroyUnits},
        {d.CaptureCity(0), CAITacticalProject2::kCaptureArea},      // unowned city: a project
        {d.CaptureCity(2), CAITacticalProject2::kCaptureArea},
        {d.DamageCity(0), CAITacticalProject2::kUndefined},
        {d.DamageCity(2), CAITacticalProject2::kDegradeCity},
    };
    // A failing row prints only the desire's kind. Two rows share each kind, so compare the
    // reported action to tell the unowned row from the one of player 2.
    for (const Case& c : cases)
        EXPECT_EQ(CAITacticalProject2::PrimaryActionForDesire(c.desire), c.action) << c.desire->GetKind();

    // A desire an earlier project took as a goal seeds nothing of its own.
    CAIDesireSpatial* taken = d.CaptureCity(2);
    // A null brain is enough wherever a test needs only the goal and resistance lists. Adding the
    // goal also marks the desire as taken, and that mark is what turns the next answer from
    // kCaptureArea into kUndefined.
    CAITacticalProject2 earlier(nullptr);
    earlier.AddPrimaryGoal(taken);
    EXPECT_EQ(CAITacticalProject2::PrimaryActionForDesire(taken), CAITacticalProject2::kUndefined);
    EXPECT_EQ(CAITacticalProject2::PrimaryActionForDesire(nullptr), CAITacticalProject2::kUndefined);
}

// Joining takes two things of a linked capture desire: a way with 0 transitions and no project
// that already has it as a goal. The three neighbours below cover one success and one failure of
// each condition.
TEST(AITacticalProjectSeeding, CapturesJoinedWithoutTransitionsShareOneProject) {
    LooseDesires d;
    CAIDesireSpatial* seed = d.CaptureCity(0, 10.0f, 10.0f);
    CAIDesireSpatial* near = d.CaptureCity(2, 30.0f, 10.0f);
    CAIDesireSpatial* overSea = d.CaptureCity(2, 40.0f, 10.0f);
    CAIDesireSpatial* elsewhere = d.CaptureCity(2, 50.0f, 10.0f);
    // The last argument is the number of transitions on the way. near has 0 and is free, so it
    // joins; overSea is ruled out by its 1; elsewhere has 0 as well and is kept out only by the
    // project that owns it.
    LooseDesires::Connect(seed, near, 0);
    LooseDesires::Connect(seed, overSea, 1);
    LooseDesires::Connect(seed, elsewhere, 0);
    // This project has to claim elsewhere before Seed() runs, because the links are followed
    // there. Claimed afterwards, elsewhere would have joined as a third goal.
    CAITacticalProject2 other(nullptr);
    other.AddPrimaryGoal(elsewhere);

    auto project = Seed(nullptr, seed, CAITacticalProject2::kCaptureArea);
    // The comparison includes the order: seed first, then the joined goal. m_Targets runs parallel
    // to it, so index 1 is near with its x of 30.
    EXPECT_EQ(project->m_PrimaryGoals, (std::vector<CAIDesireSpatial*>{seed, near}));
    ASSERT_EQ(project->m_Targets.size(), 2u);
    EXPECT_EQ(project->m_Targets[1].m_fX, 30.0f);
    EXPECT_EQ(near->m_Projects, std::vector<CAITacticalProject2*>{project.get()});
    EXPECT_FALSE(overSea->HasProjects());
    // Joining marks near as taken just as a direct AddPrimaryGoal() does, so a later look at the
    // same desire does not open a second project for the same city.
    EXPECT_EQ(CAITacticalProject2::PrimaryActionForDesire(near), CAITacticalProject2::kUndefined);
    // The requirements add up: one city to capture per goal.
    EXPECT_EQ(project->m_PrimaryForce.Get(10), near->m_Requirement.Get(10) + seed->m_Requirement.Get(10));

    // Only a capture-area project takes further goals.
    CAIDesireSpatial* damage = d.DamageCity(2);
    // This neighbour meets both joining conditions, 0 transitions and no project, so the action of
    // the project is the only thing left that can keep the goal count at 1.
    LooseDesires::Connect(damage, d.CaptureCity(0), 0);
    CAITacticalProject2 degrade(nullptr);
    degrade.SetPrimaryAction(CAITacticalProject2::kDegradeCity);
    degrade.AddPrimaryGoal(damage);
    degrade.AddNearbyGoalsAndResistance(damage);
    EXPECT_EQ(degrade.m_PrimaryGoals.size(), 1u);
}

// Resistance is picked by owner, distance and way. An unowned unit counts up to 20 whatever the
// transitions; a unit of a targeted owner counts up to 100, and a land unit also needs a way with
// 0 transitions. The rows lie on both sides of each limit, such as 15 and 25 or 90 and 110, but
// none exactly on it.
TEST(AITacticalProjectSeeding, EnemyUnitsNearTheTargetsBecomeLocalResistance) {
    auto set = MakeScenarioUnitset(ScenarioTypes());
    const CUnitTemplate* tank = Type(*set, "Tank");
    const CUnitTemplate* warship = Type(*set, "Warship");
    const CUnitTemplate* fighter = Type(*set, "Fighter");
    LooseDesires d;
    // The goal belongs to player 2; without a world no one is at war.
    CAIDesireSpatial* seed = d.CaptureCity(2, 0.0f, 0.0f);
    // The seed stands at the origin and the units on the x axis, so a unit's x is its distance
    // from the goal.
    struct Case {
        CAIDesireSpatial* unit;
        int transitions;
        bool joins;
    } cases[] = {
        {d.DestroyUnit(tank, 0, 15.0f, 0.0f), 3, true},     // unowned and close: whatever the way
        {d.DestroyUnit(tank, 0, 25.0f, 0.0f), 0, false},    // unowned beyond 20
        {d.DestroyUnit(tank, 2, 90.0f, 0.0f), 0, true},     // the targeted owner's land unit
        {d.DestroyUnit(tank, 2, 50.0f, 0.0f), 1, false},    // a land unit over the water
        {d.DestroyUnit(warship, 2, 50.0f, 0.0f), 2, true},  // ships and aircraft cross anyway
        {d.DestroyUnit(fighter, 2, 50.0f, 0.0f), 2, true},
        {d.DestroyUnit(tank, 2, 110.0f, 0.0f), 0, false},   // beyond 100
        {d.DestroyUnit(tank, 4, 50.0f, 0.0f), 0, false},    // an owner neither targeted nor at war
    };
    std::vector<CAIDesireSpatial*> expected;
    for (const Case& c : cases) {
        // The expected list grows in the same loop that makes the links, because the project keeps
        // resistance in link order and the vectors are compared element by element.
        LooseDesires::Connect(seed, c.unit, c.transitions);
        if (c.joins) expected.push_back(c.unit);
    }
    auto project = Seed(nullptr, seed, CAITacticalProject2::kCaptureArea);
    EXPECT_EQ(project->m_LocalResistance, expected);
    // Destroy-unit desires go to the resistance list and do not become goals, even with 0
    // transitions as for the tank at 90.
    EXPECT_EQ(project->m_PrimaryGoals.size(), 1u);
    // The only goal is a city and there is no pathway resistance, so the enemy units of the
    // project are exactly its local resistance, in the same order.
    std::vector<CAIDesireSpatial*> enemies;
    project->GetEnemyUnitDesires(enemies);
    EXPECT_EQ(enemies, expected);
}

// The hostile players are gathered from goals, local resistance and pathway resistance together.
// Here these give 5, 2 and 5, which must come out as 2, 5: sorted, with the second 5 dropped.
TEST(AITacticalProjectQueries, HostilePlayersAscendWithoutRepeats) {
    auto set = MakeScenarioUnitset(ScenarioTypes());
    LooseDesires d;
    CAITacticalProject2 project(nullptr);
    project.AddPrimaryGoal(d.CaptureCity(5));
    project.AddLocalResistance(d.DestroyUnit(Type(*set, "Tank"), 2));
    project.AddPathwayResistance(d.DestroyUnit(Type(*set, "Tank"), 5));
    // The 9 is a leftover that must vanish: GetHostilePlayers() replaces the contents of the
    // vector instead of adding to them. The second call below relies on this too, as it reuses the
    // same vector.
    std::vector<int> players{9};
    project.GetHostilePlayers(players);
    EXPECT_EQ(players, (std::vector<int>{2, 5}));
    EXPECT_NE(DebugText(project).find(" HostileAgainstPlayers: 2,5\n"), std::string::npos);
    EXPECT_TRUE(project.TargetsPlayer(5));
    EXPECT_FALSE(project.TargetsPlayer(2));  // resistance only

    CAITacticalProject2 mixed(nullptr);
    mixed.AddPrimaryGoal(d.CaptureCity(3));
    mixed.AddPrimaryGoal(d.CaptureCity(0));
    mixed.GetHostilePlayers(players);
    // The 0 of an unowned goal is listed like a player number, so a caller cannot take each entry
    // for a real opponent. HasOwnedGoal() tells the cases apart, and one owned goal among several
    // is enough for it.
    EXPECT_EQ(players, (std::vector<int>{0, 3}));
    EXPECT_TRUE(mixed.HasOwnedGoal());
    CAITacticalProject2 free(nullptr);
    free.AddPrimaryGoal(d.CaptureCity(0));
    EXPECT_FALSE(free.HasOwnedGoal());
}

TEST(AITacticalProjectQueries, NearestGoalAndTarget) {
    LooseDesires d;
    CAITacticalProject2 empty(nullptr);
    // Starting from 1 shows that the outputs are really written: without targets the point comes
    // back as (0, 0). That is also a valid place, so callers need the distance of 1000000 to
    // recognise "no target".
    float tx = 1.0f, ty = 1.0f;
    empty.GetNearestTarget(5.0f, 5.0f, tx, ty);
    EXPECT_EQ(tx, 0.0f);
    EXPECT_EQ(ty, 0.0f);
    EXPECT_EQ(empty.GetDistanceToTargets(5.0f, 5.0f), 1000000.0f);
    CAIDesireSpatial* goal = nullptr;
    EXPECT_EQ(empty.GetNearestGoal(5.0f, 5.0f, &goal), 1000000.0f);
    EXPECT_EQ(goal, nullptr);

    CAITacticalProject2 project(nullptr);
    CAIDesireSpatial* far = d.CaptureCity(0, 100.0f, 0.0f);
    CAIDesireSpatial* tieA = d.CaptureCity(0, 0.0f, 30.0f);
    CAIDesireSpatial* tieB = d.CaptureCity(0, 0.0f, -30.0f);
    for (CAIDesireSpatial* g : {far, tieA, tieB}) project.AddPrimaryGoal(g);
    // From the origin the goals lie at 100, 30 and 30. Only a strictly shorter distance may
    // replace the best one so far; otherwise tieB, added last, would win.
    EXPECT_FLOAT_EQ(project.GetNearestGoal(0.0f, 0.0f, &goal), 30.0f);
    EXPECT_EQ(goal, tieA);  // the first on ties
    // From (90, 0) the goal at x = 100 is 10 away and the other two about 95. In the last check,
    // from (0, 20), tieA is 10 away, tieB 50 and the far goal about 102.
    project.GetNearestTarget(90.0f, 0.0f, tx, ty);
    EXPECT_EQ(tx, 100.0f);
    EXPECT_FLOAT_EQ(project.GetDistanceToTargets(0.0f, 20.0f), 10.0f);
}

TEST(AITacticalProjectScores, PresenceCountsOnlyForGoalsOnLand) {
    auto set = MakeScenarioUnitset(ScenarioTypes());
    LooseDesires d;
    struct Case {
        const char* goal;
        int cities;
        bool site, landUnit;
        float f, g;
    } cases[] = {
        {"Warship", 2, true, true, 0.6f, 1.0f},  // all at sea: whatever the player owns there
        {"Warship", 0, false, false, 0.6f, 1.0f},
        {"Tank", 0, false, false, 1.0f, 1.0f},
        {"Tank", 0, true, false, 1.0f, 1.1f},
        {"Tank", 0, false, true, 1.0f, 1.3f},
        {"Tank", 2, true, true, 1.0f, 1.2f + 0.2f + 0.1f + 0.1f + 0.2f},
    };
    for (const Case& c : cases) {
        CAITacticalProject2 project(nullptr);
        // The template of the target unit puts the goal on land or at sea: a warship is a goal at
        // sea, a tank one on land.
        project.AddPrimaryGoal(d.DestroyUnit(Type(*set, c.goal), 2));
        // The presence fields are set by hand, as no evaluation runs here to fill them, and
        // GetPresenceFactors() reads them as they stand.
        project.m_nMyCitiesInTargetGeo = c.cities;
        project.m_bMyResourceInTargetGeo = c.site;
        project.m_bMyLandUnitInTargetGeo = c.landUnit;
        float f = 0.0f, g = 0.0f;
        project.GetPresenceFactors(f, g);
        EXPECT_FLOAT_EQ(f, c.f) << c.goal << " " << c.cities;
        EXPECT_FLOAT_EQ(g, c.g) << c.goal << " " << c.cities;
    }
}

// The time is the distance divided by 0.8 * speed + 10 + 0.1. With a speed of 30 the divisor is 24
// + 10 + 0.1 = 34.1, so the unreached distance of 1000000 gives about 29326. When a transport is
// needed and none is available only the 0.1 is left, and the time grows to 10000000.
TEST(AITacticalProjectScores, SpeedOfTheBestTypesSetsTheTimeToTarget) {
    struct Case {
        std::vector<std::string> types;
        int entry;  // a requirement entry set on the goal; 0 for none
        float divisor;
    } cases[] = {
        {{"Tank"}, 0, 0.8f * 30.0f + 10.0f + 0.1f},             // 34.1
        {{"Tank", "Fighter"}, 0, 34.1f},                        // the target lies beyond any air range
        {{"Infantry"}, 0, 0.8f * 20.0f + 10.0f + 0.1f},
        {{"Tank"}, 10, 0.1f},                                   // cities to take and no transport at all
        {{"Tank", "Transport"}, 10, 0.8f * 50.0f + 10.0f + 0.1f},
    };
    auto set = MakeScenarioUnitset(ScenarioTypes());
    for (const Case& c : cases) {
        CAIBrainMembers members;
        members.m_pThoughts = std::make_unique<CAIThoughtDatabase>();
        CAIBrain brain(std::move(members));
        // The speeds come from this list of types, so each row decides through it what the player
        // can use. Adding the fighter changes nothing in the second row because its range does not
        // cover the distance.
        for (const std::string& name : c.types) brain.GetThoughtDatabase()->m_BuildableOrFieldedUnitTypes.Add(Type(*set, name));
        LooseDesires d;
        CAIDesireSpatial* goal = d.DestroyUnit(Type(*set, "Tank"), 2);
        // Entry 10 is the number of cities to take, the same entry that adds up per goal in the
        // seeding test. It is set before the project takes the goal, so the project's own sum
        // includes it. It makes the transport's speed count instead of the tank's.
        if (c.entry) goal->m_Requirement.Set(c.entry, 1.0f);
        CAITacticalProject2 project(&brain);
        project.AddPrimaryGoal(goal);
        project.CalculateDistances();
        // No multi-regions: every distance stays unreached.
        EXPECT_EQ(project.DistanceFromMyCitResToPrimaryGoals, 1000000.0f);
        EXPECT_EQ(project.DistanceFromEnemyPlayerCitResToPrimaryGoals, 1000000.0f);
        EXPECT_EQ(project.DistanceFromNeutralPlayerCitResToPrimaryGoals, 1000000.0f);
        // The tolerance is 1.0 because the results are large: near 10000000 neighbouring float
        // values are already 1 apart, so a tighter bound could fail on rounding alone.
        EXPECT_NEAR(project.NationalPathwayTimeToTarget, 1000000.0f / c.divisor, 1.0f) << c.types[0] << " " << c.entry;
    }
}

// Over the three-nation world

TEST(AITacticalProjectWorld, GoalsOfAPlayerAtPeaceAreForbidden) {
    // A goal is forbidden when its owner is at peace with the player. An enemy's city and an
    // unowned one are both allowed, and an entry in the player's list of sneak attacks lifts the
    // ban for that one nation.
    TacticsScenario s;
    s.World().CreatePlayerProxies();
    s.Plan();
    CAIDesireSpatial* peace = s.DesireOn(s.m_pPeaceCity, CAIDesire2::kCaptureCity);
    CAIDesireSpatial* enemy = s.DesireOn(s.m_pEnemyCity, CAIDesire2::kCaptureCity);
    CAIDesireSpatial* free = s.DesireOn(s.m_pFreeCity, CAIDesire2::kCaptureCity);
    ASSERT_TRUE(peace && enemy && free);
    // Each project here is a temporary that ends with its statement, so no two of them hold goals
    // at the same time.
    EXPECT_TRUE(Seed(&s.Brain(), peace, CAITacticalProject2::kCaptureArea)->HasForbiddenGoal());
    EXPECT_FALSE(Seed(&s.Brain(), enemy, CAITacticalProject2::kCaptureArea)->HasForbiddenGoal());
    EXPECT_FALSE(Seed(&s.Brain(), free, CAITacticalProject2::kCaptureArea)->HasForbiddenGoal());
    // A nation at peace that the player means to attack is fair game.
    CWorldDescPlayerProxy* proxy = s.World().GetPlayerProxy(1);
    ASSERT_TRUE(proxy);
    // The entry is the number of the nation to be attacked, 3, the owner of the peace city; the
    // list belongs to the proxy of player 1. The project is seeded anew afterwards, so the result
    // does not depend on whether the ban is worked out at seeding or at the call.
    proxy->m_SneakAttacks.AddTail(3);
    EXPECT_FALSE(Seed(&s.Brain(), peace, CAITacticalProject2::kCaptureArea)->HasForbiddenGoal());
}

// Three evaluated projects in one world: an attack on a defended city, a capture whose way is
// threatened, and a hunt for one unit. In all three score 4 ends at 0, each time for a different
// enemy position: at the target, on the way, and as the target itself.
TEST(AITacticalProjectWorld, EvaluationGathersResistanceAndScores) {
    TacticsScenario s;
    s.Plan();
    CAIDesireSpatial* enemyCity = s.DesireOn(s.m_pEnemyCity, CAIDesire2::kCaptureCity);
    CAIDesireSpatial* tank = s.DesireOn(s.m_pTank, CAIDesire2::kDestroyUnit);
    CAIDesireSpatial* freeCity = s.DesireOn(s.m_pFreeCity, CAIDesire2::kCaptureCity);
    ASSERT_TRUE(enemyCity && tank && freeCity);

    // The garrison of an enemy city at war defends it.
    auto attack = SeedAndEvaluate(&s.Brain(), enemyCity, CAITacticalProject2::kCaptureArea);
    EXPECT_TRUE(attack->m_bEvaluated);
    EXPECT_TRUE(attack->IsLocalResistance(tank));
    EXPECT_GT(attack->m_fEnemyAIPower, 0.0f);
    EXPECT_EQ(attack->InitialEvaluationScore[4], 0.0f);  // enemy power stands against it
    // 1000000 is the value for "not reached", so being below it means that a way from the cities
    // and resource sites was found.
    EXPECT_LT(attack->DistanceFromMyCitResToPrimaryGoals, 1000000.0f);
    EXPECT_LT(attack->DistanceFromEnemyPlayerCitResToPrimaryGoals, 1000000.0f);
    EXPECT_GT(attack->OrderOfProcessing, 0.0f);
    // An id for which the world has no geo must be -1.
    EXPECT_EQ(attack->m_nTargetGeo, s.World().GetGeo(attack->m_nTargetGeo) ? attack->m_nTargetGeo : -1);
    EXPECT_EQ(attack->m_nMyCitiesInTargetGeo, 1);  // same land mass as the player's own city
    EXPECT_TRUE(attack->m_bMyLandUnitInTargetGeo);

    // The tank stands on the same land as the way north: resistance on the
    // way, not at the target, and enough to rule out score 4.
    auto north = SeedAndEvaluate(&s.Brain(), freeCity, CAITacticalProject2::kCaptureArea);
    // The same tank that was local resistance for the enemy city is pathway resistance here. The
    // role depends on where a unit stands in relation to the project, so it has to be worked out
    // for each project separately.
    EXPECT_FALSE(north->IsLocalResistance(tank));
    EXPECT_TRUE(north->IsPathwayResistance(tank));
    EXPECT_FALSE(north->m_PathwayRegions.empty());
    EXPECT_GT(north->m_fEnemyAIPower, 0.0f);
    EXPECT_EQ(north->InitialEvaluationScore[4], 0.0f);
    // Infantry can take a city; a warship cannot.
    const auto& suitable = north->m_SuitableBuildableTemplates;
    // The check goes both ways, since a list of every buildable type would pass the first line
    // alone.
    EXPECT_NE(std::find(suitable.begin(), suitable.end(), s.TypeNamed("Infantry")), suitable.end());
    EXPECT_EQ(std::find(suitable.begin(), suitable.end(), s.TypeNamed("Warship")), suitable.end());
    EXPECT_FALSE(north->m_SuitableTemplates.empty());

    // A destroy-unit project scales its interest by closeness and has a bonus.
    auto hunt = SeedAndEvaluate(&s.Brain(), tank, CAITacticalProject2::kDestroyUnits);
    EXPECT_GT(hunt->m_fDestroyUnitsBonus, 0.0f);
    // The factor 2 applies because the tank is closer than 200; the project's interest is then the
    // desire's own interest doubled.
    EXPECT_FLOAT_EQ(hunt->SimpleInterest, 2.0f * tank->GetSimpleInterest());  // closer than 200
    EXPECT_EQ(hunt->InitialEvaluationScore[4], 0.0f);

    // Evaluate without targets does nothing.
    CAITacticalProject2 none(&s.Brain());
    none.Evaluate();
    EXPECT_FALSE(none.m_bEvaluated);
}

// The same capture as the way north in the test above, but with both resistance lists empty. Enemy
// power is then exactly 0, and that is what lets score 4 rise above 0.
TEST(AITacticalProjectWorld, OnlyAWayWithoutEnemyPowerGetsScoreFour) {
    TacticsScenario s(false);
    s.Plan();
    CAIDesireSpatial* freeCity = s.DesireOn(s.m_pFreeCity, CAIDesire2::kCaptureCity);
    ASSERT_TRUE(freeCity);
    auto quiet = SeedAndEvaluate(&s.Brain(), freeCity, CAITacticalProject2::kCaptureArea);
    EXPECT_TRUE(quiet->m_LocalResistance.empty());
    EXPECT_TRUE(quiet->m_PathwayResistance.empty());
    EXPECT_EQ(quiet->m_fEnemyAIPower, 0.0f);
    EXPECT_GT(quiet->InitialEvaluationScore[4], 0.0f);
    EXPECT_GT(quiet->InitialEvaluationScore[3], 0.0f);  // no power at all is below 50
    // The iron mine beside the city lies outside the city's own region: not a
    // goal of the project, but a site to pick up on the way.
    CAIDesireSpatial* mine = s.DesireOn(s.m_pMine, CAIDesire2::kCaptureResource);
    ASSERT_TRUE(mine);
    EXPECT_FALSE(quiet->IsPrimaryGoal(mine));
    EXPECT_EQ(quiet->m_OnTheWayOpportunities, std::vector<CAIDesireSpatial*>{mine});
    // A single opportunity was found, so the summed force equals the mine's own requirement in
    // entry 15.
    EXPECT_EQ(quiet->m_OnTheWayForce.Get(15), mine->m_Requirement.Get(15));
}

TEST(AITacticalProjectWorld, TransportTargetRaisesTheClosenessBonus) {
    TacticsScenario s;
    // The ship has to be in the world before Plan(), because the desires looked up below come out
    // of that pass.
    CUnit* ship = s.AddUnit("Transport", 2, 40, 10);
    s.Plan();
    CAIDesireSpatial* onShip = s.DesireOn(ship, CAIDesire2::kDestroyUnit);
    CAIDesireSpatial* onWarship = s.DesireOn(s.m_pWarship, CAIDesire2::kDestroyUnit);
    ASSERT_TRUE(onShip && onWarship);
    auto transport = SeedAndEvaluate(&s.Brain(), onShip, CAITacticalProject2::kDestroyUnits);
    auto warship = SeedAndEvaluate(&s.Brain(), onWarship, CAITacticalProject2::kDestroyUnits);
    const float d = transport->DistanceFromMyCitResToPrimaryGoals;
    // The expected bonus follows a straight line that is defined here from 0 to 150, so a distance
    // outside it would make the next check meaningless. At 75, for example, the bonus is 1.0 - 0.5
    // * 0.2 = 0.9.
    ASSERT_LT(d, 150.0f);
    EXPECT_NEAR(transport->m_fDestroyUnitsBonus, 1.0f - d / 150.0f * 0.2f, 1e-4f);  // (0, 1.0) .. (150, 0.8)
    const float dw = warship->DistanceFromMyCitResToPrimaryGoals;
    // For a target that is no transport the line has the same slope but starts at 0.8, so a
    // distance of 75 gives 0.7.
    EXPECT_NEAR(warship->m_fDestroyUnitsBonus, 0.8f - dw / 150.0f * 0.2f, 1e-4f);
    // Both goals are at sea.
    float f = 0.0f, g = 0.0f;
    warship->GetPresenceFactors(f, g);
    EXPECT_EQ(f, 0.6f);
    EXPECT_EQ(g, 1.0f);
}

// The distances are read from per-nation sets of pathway items, keyed by region index. The test
// removes the target's item from one set after another and recalculates with a new project each
// time, to show which distance falls back on another set and which becomes unreached.
TEST(AITacticalProjectWorld, AMissingPathwayItemCountsAsUnreached) {
    TacticsScenario s;
    s.Plan();
    CAIDesireSpatial* freeCity = s.DesireOn(s.m_pFreeCity, CAIDesire2::kCaptureCity);
    ASSERT_TRUE(freeCity);
    auto before = SeedAndEvaluate(&s.Brain(), freeCity, CAITacticalProject2::kCaptureArea);
    ASSERT_LT(before->DistanceFromMyCitResToPrimaryGoals, 1000000.0f);
    ASSERT_LT(before->DistanceFromEnemyPlayerCitResToPrimaryGoals, 1000000.0f);

    // Regions are looked up by position, and the index found here addresses the same region in the
    // sets of both nations.
    const CMultiRegion* target =
        s.Thoughts().GetMultiRegionManager()->GetMultiRegionAt(before->m_Targets[0].m_fX, before->m_Targets[0].m_fY);
    ASSERT_TRUE(target);
    // The shared data is handed out as const. The cast lets the test remove items in place, so
    // that the projects created below read the changed sets.
    auto* mine = const_cast<CMultiRegionNationwidePathways*>(s.m_Common.GetNationalData(1));
    auto* theirs = const_cast<CMultiRegionNationwidePathways*>(s.m_Common.GetNationalData(2));
    ASSERT_TRUE(mine && theirs);
    const int index = target->m_iIndex;
    const CRegionPathwayItem* plain = theirs->GetSet(1).GetItem(index);
    ASSERT_TRUE(plain);
    // Distance and transitions are copied out now because the item itself is dropped from this set
    // further down, after which the pointer must not be used.
    const float u = plain->m_fDistance;
    const int transitions = plain->m_iTransitions;

    // Travel from the cities no longer reaches the target.
    mine->m_Sets[2].DropItem(index);
    theirs->m_Sets[2].DropItem(index);
    CAITacticalProject2 after(&s.Brain());
    after.AddPrimaryGoal(freeCity);
    after.CalculateDistances();
    EXPECT_EQ(after.DistanceFromMyCitResToPrimaryGoals, 1000000.0f);
    // The distance that also counts units does not change, so it does not depend on the dropped
    // item. The first project supplies the value to compare with.
    EXPECT_EQ(after.DistanceFromMyCitResUnitsToPrimaryGoals, before->DistanceFromMyCitResUnitsToPrimaryGoals);
    // Without an item in set 2 the enemy's distance falls back on set 1 at a price: twice the
    // distance plus 100 per transition. A distance of 60 with 1 transition would count as 220. The
    // player's own distance above has no such fallback.
    EXPECT_FLOAT_EQ(after.DistanceFromEnemyPlayerCitResToPrimaryGoals, 2.0f * u + 100.0f * transitions);

    // Reached by neither set: the enemy lowers nothing.
    theirs->m_Sets[1].DropItem(index);
    CAITacticalProject2 unreached(&s.Brain());
    unreached.AddPrimaryGoal(freeCity);
    unreached.CalculateDistances();
    EXPECT_EQ(unreached.DistanceFromEnemyPlayerCitResToPrimaryGoals, 1000000.0f);
}

// The action decides which of the six strategy slots are filled. Slot and kind are not the same
// number: the last slot holds kind 6 for a submarine war zone or a protected area, but kind 5 for
// a ship war zone.
TEST(AITacticalProjectWorld, StrategiesFollowThePrimaryAction) {
    TacticsScenario s;
    s.Plan();
    CAIDesireSpatial* freeCity = s.DesireOn(s.m_pFreeCity, CAIDesire2::kCaptureCity);
    ASSERT_TRUE(freeCity);
    // The world's types hold no air transport, so slot 1 stays empty.
    struct Case {
        int action;
        std::vector<int> kinds;  // per slot, -1 for none
    } cases[] = {
        {CAITacticalProject2::kCaptureArea, {0, -1, -1, -1, -1, -1}},
        {CAITacticalProject2::kDegradeCity, {-1, -1, 2, 3, -1, -1}},
        {CAITacticalProject2::kDestroyUnits, {0, -1, 2, 3, -1, -1}},
        {CAITacticalProject2::kSubmarineWarzone, {-1, -1, -1, -1, -1, 6}},
        {CAITacticalProject2::kShipWarzone, {-1, -1, -1, -1, -1, 5}},
        {CAITacticalProject2::kProtectArea, {0, -1, -1, -1, 4, 6}},
        {CAITacticalProject2::kUndefined, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        CAITacticalProject2 project(&s.Brain());
        project.SetPrimaryAction(c.action);
        project.AddPrimaryGoal(freeCity);
        // The strategies need only the action and a goal; no Evaluate() comes before this call.
        project.CreateStrategiesAndUnitActionIdeas();
        std::vector<int> kinds;
        for (const auto& slot : project.m_StrategySlots) kinds.push_back(slot ? slot->m_nKind : -1);
        EXPECT_EQ(kinds, c.kinds) << c.action;
        // The null entry must be gone after the call. If GetStrategies() only appended, the count
        // below would be one too high, and even kUndefined would report a strategy.
        std::vector<CAITacticalProject2Strategy*> strategies{nullptr};
        project.GetStrategies(strategies);
        EXPECT_EQ(strategies.size(), static_cast<size_t>(std::count_if(c.kinds.begin(), c.kinds.end(), [](int k) { return k >= 0; })));
        // The player's infantry can take the city; nothing of other players gets an idea.
        ASSERT_EQ(project.m_UnitActionIdeas.size(), 1u) << c.action;
        // The ideas follow from the goal and not from the action, so the infantry gets its one
        // idea in each row, including kUndefined, where no strategy exists.
        EXPECT_EQ(project.m_UnitActionIdeas[0]->GetAIObject(), s.AI(s.m_pInfantry));
    }
}

TEST(AITacticalProjectWorld, DebugTextFollowsTheLayout) {
    TacticsScenario s;
    s.Plan();
    CAIDesireSpatial* city = s.DesireOn(s.m_pEnemyCity, CAIDesire2::kCaptureCity);
    CAIDesireSpatial* tank = s.DesireOn(s.m_pTank, CAIDesire2::kDestroyUnit);
    CAIDesireSpatial* warship = s.DesireOn(s.m_pWarship, CAIDesire2::kDestroyUnit);
    CAIDesireSpatial* mine = s.DesireOn(s.m_pMine, CAIDesire2::kCaptureResource);
    ASSERT_TRUE(city && tank && warship && mine);
    // The project is filled by hand and not evaluated, so the figures in the text are known in
    // advance and do not move with the scoring rules.
    CAITacticalProject2 project(&s.Brain());
    project.m_nId = 3;
    project.SetPrimaryAction(CAITacticalProject2::kCaptureArea);
    project.AddPrimaryGoal(city);
    project.AddLocalResistance(tank);
    project.AddPathwayResistance(warship);
    project.AddOnTheWayOpportunity(mine);
    project.m_bOnEvaluationList = true;
    project.SimpleInterest = 12.5f;
    project.OrderOfProcessing = 7.25f;
    const float scores[5] = {1.0f, 2.5f, 0.125f, 0.0f, 3.0f};
    std::copy(scores, scores + 5, project.InitialEvaluationScore);
    project.NationalPathwayTimeToTarget = 1.5f;
    project.DistanceFromMyCitResToPrimaryGoals = 96.0f;
    project.DistanceFromMyCitResUnitsToPrimaryGoals = 16.0f;
    project.DistanceFromNeutralPlayerCitResToPrimaryGoals = 1000000.0f;
    project.DistanceFromEnemyPlayerCitResToPrimaryGoals = 0.5f;

    const CUnitTemplate* tankType = s.TypeNamed("Tank");
    const CUnitTemplate* shipType = s.TypeNamed("Warship");
    // Interests come out of the planning pass, so they are formatted from the desires with the
    // same three decimals instead of being written as literals.
    auto interest = [](const CAIDesireSpatial* d) { return Narrow(FormatString(L"%0.3f", d->GetSimpleInterest())); };
    // Each resistance list holds one unit, so its sums are simply the cost and weighted power of
    // that type. The casts are needed because the %f conversions expect a double.
    auto sums = [](const CUnitTemplate* t) {
        return Narrow(FormatString(L"(ProdCost: %1.0f, AIPower: %1.0f)", static_cast<double>(t->m_iProductionCost),
                                   static_cast<double>(qel::ai::Weighted(t))));
    };
    // The goals' sums are 0 because a city is no unit. Only the two distances from the player's
    // own places carry the note on switch cost, and player 2 appears once although the goal and
    // both resisting units are his.
    const std::string expected =
        "3. PrimaryAction: CaptureArea\n"
        " * Evaluation List *\n"
        " SimpleInterest: 12.500\n"
        " OrderOfProcessing: (0) 7.250\n"
        " InitialEvaluationScore: 1.000/2.500/0.125/0.000/3.000\n"
        " NationalPathwayTimeToTarget: 1.500\n"
        " DistanceFromMyCitResToPrimaryGoals: 96.000 (w/GeoSwitch cost)\n"
        " DistanceFromMyCitResUnitsToPrimaryGoals: 16.000 (w/GeoSwitch cost)\n"
        " DistanceFromNeutralPlayerCitResToPrimaryGoals: 1000000.000\n"
        " DistanceFromEnemyPlayerCitResToPrimaryGoals: 0.500\n"
        " HostileAgainstPlayers: 2\n"
        " Terrain: Land\n"
        " Desires:\n"
        "   Primary Goals  (ProdCost: 0, AIPower: 0)\n"
        "     CaptureCity | Eastgate (ObjectId " + std::to_string(s.m_pEnemyCity->GetId()) + ")\n"
        "       SimpleInterest: " + interest(city) + "\n"
        "   Local Resistance:  " + sums(tankType) + "\n"
        "     DestroyUnit | Tank (ObjectId " + std::to_string(s.m_pTank->GetId()) + ")\n"
        "       SimpleInterest: " + interest(tank) + "\n"
        "   Pathway Resistance:  " + sums(shipType) + "\n"
        "     DestroyUnit | Warship (ObjectId " + std::to_string(s.m_pWarship->GetId()) + ")\n"
        "       SimpleInterest: " + interest(warship) + "\n"
        "   On The Way Opportunities:\n"
        "     CaptureRes | Iron x3 (ObjectId " + std::to_string(s.m_pMine->GetId()) + ")\n"
        "       SimpleInterest: " + interest(mine) + "\n"
        "\n";
    // The whole text is compared, including indentation and double spaces, so a change to the
    // layout in GetDebugText() has to be repeated in the string above.
    EXPECT_EQ(DebugText(project), expected);

    // Other codes print no action line; a goal at sea prints water.
    CAITacticalProject2 odd(&s.Brain());
    // The code 9 has no name to print, so the id is followed directly by the interest line. The
    // evaluation mark is missing too, since this project is not on the list.
    odd.SetPrimaryAction(9);
    odd.AddPrimaryGoal(warship);
    const std::string text = DebugText(odd);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the given line.
    EXPECT_EQ(text.rfind("0.  SimpleInterest: 0.000\n", 0), 0u) << text;
    EXPECT_NE(text.find(" Terrain: Water\n"), std::string::npos);
}
