// The combat simulator's model without its window: where attackers start,
// how they move, and what a seeded run of calculations accumulates.
#include <gtest/gtest.h>

#include "objects/CombatResolver.h"
#include "tests/ui/rules/RulesToolsTestKit.h"
#include "ui/rules/UnitCombatSandbox.h"

namespace qel::rulestest {
namespace {

// Builds the attack text shared by most units here. To-hit stays at 2 and damage at 1 unless a
// caller passes its own, so units made with it differ mainly in reach, which decides placement and
// movement.
std::string Ranged(const char* range, const char* damage = "1") {
    return AttackAll(El("ToHit", "2") + El("Damage", damage) + El("Range", range));
}

class SandboxModelTest : public ::testing::Test {
protected:
    // Seeding before each test makes its draws independent of which tests ran earlier in the same
    // process.
    void SetUp() override { Seed(11); }
    // Makes a separate unit for each pointer, so naming one template twice, as in {rifle, rifle},
    // gives two participants with their own position and damage.
    SandboxParticipants Side(std::initializer_list<const CUnitTemplate*> templates, int side) {
        SandboxParticipants out;
        for (const CUnitTemplate* t : templates) out.push_back(MakeSandboxUnit(*t, side));
        return out;
    }
    // Add hands out raw pointers to templates, so the set is a fixture member and lasts for the
    // whole test body.
    TestUnitset m_Units;
};

// The start distance is the longer of the two reaches minus 1, whichever side has it: 20 against
// 10 and 10 against 20 both give 19. Two unarmed units would come to -1, which is raised to 0.
TEST_F(SandboxModelTest, AttackersStartOneInsideTheLongerReachAndTheFirstCalculationNotesWhoOutranges) {
    const CUnitTemplate* far = m_Units.Add("Far", 'L', 10, Ranged("20"));
    const CUnitTemplate* near = m_Units.Add("Near", 'L', 10, Ranged("10"));
    const CUnitTemplate* alsoFar = m_Units.Add("AlsoFar", 'L', 10, Ranged("20"));
    const CUnitTemplate* unarmed = TestUnitset::Disarm(m_Units.Add("Unarmed", 'L', 10));
    const struct {
        const CUnitTemplate* attacker;
        const CUnitTemplate* defender;
        float distance;
        // A side outranges the other only with a strictly longer reach, so equal reaches of 20
        // leave both flags false.
        bool attackersOutrange, defendersOutrange;
    } cases[] = {
        {far, near, 19.0f, true, false},
        {near, far, 19.0f, false, true},
        {far, alsoFar, 19.0f, false, false},
        {unarmed, unarmed, 0.0f, false, false},  // never below 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.attacker->GetInternalName() + L" vs " + c.defender->GetInternalName()));
        SandboxParticipants attackers = Side({c.attacker}, 1), defenders = Side({c.defender}, 2);
        SSandboxRange range;
        PlaceSandboxAttackers(attackers, defenders, true, range);
        EXPECT_FLOAT_EQ(attackers[0]->m_fX, c.distance);
        EXPECT_EQ(range.m_bAttackersOutrange, c.attackersOutrange);
        EXPECT_EQ(range.m_bDefendersOutrange, c.defendersOutrange);
        // Later calculations place again but leave the flags alone.
        SSandboxRange later;
        // A fresh struct is passed on purpose. For far against near the first call set a flag to
        // true, so flags still false here show that a call with false as its third argument writes
        // neither.
        PlaceSandboxAttackers(attackers, defenders, false, later);
        EXPECT_FALSE(later.m_bAttackersOutrange || later.m_bDefendersOutrange);
    }
}

// Checks the choice between closing in and backing off, and the limits of both: the unit's own
// reach, the defenders' reach plus 10, and 1000.
TEST_F(SandboxModelTest, AnAirAttackerBacksOffAfterItsAttackAndAGroundOneClosesToItsReach) {
    // Movement rate 300: 3 a step.
    const CUnitTemplate* jet = m_Units.Add("Jet", 'A', 10, Ranged("5") + El("MovementRate", "300"));
    const CUnitTemplate* tank = m_Units.Add("Tank", 'L', 10, Ranged("5") + El("MovementRate", "300"));
    const CUnitTemplate* flak = m_Units.Add("Flak", 'L', 10, Ranged("30"));
    SandboxParticipants defenders = Side({flak}, 2);

    SandboxParticipants air = Side({jet}, 1);
    air[0]->m_fX = 29.0f;
    MoveSandboxAttackers(air, defenders);
    EXPECT_FLOAT_EQ(air[0]->m_fX, 26.0f) << "before its attack it closes in";
    // With its attack spent the jet turns round. From 26 it goes 29, 32, 35, 38 and 41; 38 is
    // still short of 40, so it takes one more whole step and then holds for the rest of the 30
    // calls.
    air[0]->m_bAttackAvailable = false;
    float last = air[0]->m_fX;
    for (int step = 0; step < 30; ++step) {
        MoveSandboxAttackers(air, defenders);
        EXPECT_GE(air[0]->m_fX, last);
        last = air[0]->m_fX;
    }
    // 10 beyond the defenders' reach of 30, reached in whole steps of 3.
    EXPECT_FLOAT_EQ(air[0]->m_fX, 41.0f);
    air[0]->m_fX = 999.0f;
    defenders[0]->m_nHitPoints = 1;
    // A reach of 995 puts the retreat goal at 1005, beyond the cap. The step from 999 would end at
    // 1002, so it is the cap that gives 1000.
    SandboxParticipants farFlak = Side({m_Units.Add("Gun", 'L', 10, Ranged("995"))}, 2);
    MoveSandboxAttackers(air, farFlak);
    EXPECT_FLOAT_EQ(air[0]->m_fX, 1000.0f) << "never past 1000";

    SandboxParticipants ground = Side({tank}, 1);
    ground[0]->m_fX = 10.0f;
    MoveSandboxAttackers(ground, defenders);
    EXPECT_FLOAT_EQ(ground[0]->m_fX, 7.0f);
    MoveSandboxAttackers(ground, defenders);
    // The second call moves the tank from 7 to 4, which is within its reach of 5, so this third
    // call must leave it there.
    MoveSandboxAttackers(ground, defenders);
    EXPECT_FLOAT_EQ(ground[0]->m_fX, 4.0f) << "stops once inside its own reach of 5";
}

// A histogram is indexed by hit points lost, so a unit with 4 hit points has five entries, 0 to 4.
// Damage of 100 still counts in entry 4, not beyond the end.
TEST_F(SandboxModelTest, AUnitDestroyedInEveryCalculationFillsOnlyItsLastHistogramEntry) {
    const CUnitTemplate* doomed = TestUnitset::Disarm(m_Units.Add("Doomed", 'L', 4));
    // AlwaysHits together with damage far above 4 hit points takes chance out of the result, which
    // lets the test demand exactly 50 kills in 50 calculations.
    const CUnitTemplate* killer =
        m_Units.Add("Killer", 'L', 10, AttackAll(El("AlwaysHits", "1") + El("ToHit", "2") + El("Damage", "100") + El("Range", "5")));
    SandboxParticipants attackers = Side({doomed}, 1), defenders = Side({killer}, 2);
    SandboxResults results;
    SSandboxRange range;
    ASSERT_TRUE(RunSandboxCalculations(attackers, defenders, 50, nullptr, results, range));
    const CUnitCombatSandboxResult* r = FindSandboxResult(results, attackers[0].get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_nCount, 50);
    // The size holds the highest index, 4, and not the number of entries, which is 5.
    ASSERT_EQ(r->m_nHistogramSize, 4);
    EXPECT_EQ(r->m_Histogram, (std::vector<int>{0, 0, 0, 0, 50}));
    const CUnitCombatSandboxResult* k = FindSandboxResult(results, defenders[0].get());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->m_Histogram[0], 50) << "the unarmed attacker never hits back";
    // The unarmed attacker has no reach to set against the killer's 5, so the first calculation of
    // the run marks the defenders as outranging.
    EXPECT_TRUE(range.m_bDefendersOutrange);
    EXPECT_EQ(attackers[0]->m_pCombat, nullptr) << "the participants outlive the run's combat";
}

// A city takes part without a unit template. Its losses are summed as population and production
// instead of being spread over hit points, and it deals no damage to the bomber.
TEST_F(SandboxModelTest, ACityNeverFiresAndLosesWhatItsAttackersDestroy) {
    const CUnitTemplate* bomber = m_Units.Add(
        "Bomber", 'L', 10,
        AttackAll(El("ToHit", "2") + El("Damage", "1") + El("Range", "5")) +
            El("CitResFort", El("AttackVs", El("AlwaysHits", "1") + El("Damage", "1") + El("Range", "5"))) +
            El("PopulationToHit", "1") + El("PopulationDeaths", "0.5") + El("DamageToItemsInProductionToHit01", "1") +
            El("DamageToItemsInProductionDamage", "10"));
    CUnitset buildings;  // no buildings
    SandboxParticipants attackers = Side({bomber}, 1);
    SandboxParticipants defenders;
    defenders.push_back(MakeSandboxCity(&buildings));
    EXPECT_FLOAT_EQ(defenders[0]->m_fInitialPopulation, 10.0f);
    EXPECT_FLOAT_EQ(defenders[0]->m_fInitialProduction, 1000.0f);
    EXPECT_EQ(defenders[0]->m_nKind, 4);
    EXPECT_EQ(defenders[0]->m_pTemplate, nullptr);
    SandboxResults results;
    SSandboxRange range;
    ASSERT_TRUE(RunSandboxCalculations(attackers, defenders, 20, nullptr, results, range));
    const CUnitCombatSandboxResult* a = FindSandboxResult(results, attackers[0].get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_Histogram[0], 20) << "a city alone never fires";
    const CUnitCombatSandboxResult* city = FindSandboxResult(results, defenders[0].get());
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->m_nHistogramSize, 1);
    // Only the total is tested, so the check holds whichever of the two kinds of loss the seeded
    // run produces.
    EXPECT_GT(city->m_fPopulationSum + city->m_fInProductionSum, 0.0f);
}

TEST_F(SandboxModelTest, ARunNeedsBothSidesAndASeedGivesTheSameHistograms) {
    const CUnitTemplate* rifle = m_Units.Add("Rifle", 'L', 10, Ranged("5", "2"));
    SandboxParticipants attackers = Side({rifle, rifle}, 1), defenders = Side({rifle}, 2), none;
    SandboxResults results;
    SSandboxRange range;
    // A marker entry: with an empty list, a refused run that cleared the results could not be told
    // from one that left them alone.
    results.push_back(std::make_unique<CUnitCombatSandboxResult>(nullptr, 3));
    EXPECT_FALSE(RunSandboxCalculations(attackers, none, 10, nullptr, results, range));
    EXPECT_EQ(results.size(), 1u) << "an empty side keeps the results shown";

    // Reseeds, then runs the same participants again with a new result list. Equal output for
    // equal seeds therefore also needs a run to leave nothing behind in the participants that
    // changes the next one.
    auto histograms = [&](unsigned seed) {
        Seed(seed);
        SandboxResults r;
        RunSandboxCalculations(attackers, defenders, 40, nullptr, r, range);
        std::vector<std::vector<int>> out;
        for (const auto& item : r) out.push_back(item->m_Histogram);
        return out;
    };
    const auto first = histograms(5);
    // One result for each participant: two attackers and one defender.
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(histograms(5), first);
    int damaged = 0;
    // Entry 0 counts the calculations a unit came through unhurt, so 40 - h[0] is the number in
    // which it was damaged. With h[0] at 30 a unit would add 10.
    for (const auto& h : first) damaged += 40 - h[0];
    EXPECT_GT(damaged, 0) << "the rifles hurt each other";
}

}  // namespace
}  // namespace qel::rulestest
