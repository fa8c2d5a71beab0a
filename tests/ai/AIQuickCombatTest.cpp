/*
 * Tests the estimates that compare unit types and small armies, and the stepwise battles that turn
 * those estimates into losses and an outcome. A fixture builds a small rule set in which the types
 * differ from each other in a few numbers, so expected values can be worked out by hand. Type
 * records hand out pair records, and battles combine entries on two sides, resolve them and are
 * then read for duration, losses and outcome. Quality has to be calculated before weighted values
 * or outcomes are read. The last two tests draw random battles from fixed seeds, one checking a
 * digest of exact results, the other comparing a reused battle with fresh ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <thread>

#include "AITestUnitset.h"
#include "ai/AIQuickCombat.h"

namespace {

using namespace qel::test;

// Builds one attack against an element; the second field stays 1 for each type here. The default
// range of 10 is shared by all types but Gun, so range matters only where Gun takes part.
AIAttack Hit(const std::string& target, int damage, float range = 10.0f) { return {target, 1.0f, damage, range}; }

class QuickCombatTest : public ::testing::Test {
protected:
    // Runs before each test, so records changed by one test don't reach the next. After the
    // element come cost, hit points, speed and view range, then the attacks. Rifle is the
    // yardstick, and the other types mostly change one or two numbers: Post cannot move, Scout
    // sees 5, Blind sees 0, Giant has 1000 hit points.
    void SetUp() override {
        set = MakeAIUnitset({
            {"Rifle", "Land", 10, 10, 10.0f, 60.0f, {Hit("Land", 2)}},
            {"Militia", "Land", 10, 10, 10.0f, 60.0f, {Hit("Land", 1)}},
            {"Gun", "Land", 10, 10, 10.0f, 60.0f, {Hit("Land", 1, 12.0f)}},
            {"Post", "Land", 10, 10, 0.0f, 60.0f, {Hit("Land", 1)}},
            {"Unarmed", "Land", 10, 10, 10.0f, 60.0f, {}},
            {"Scout", "Land", 10, 10, 10.0f, 5.0f, {Hit("Land", 2)}},
            {"Blind", "Land", 10, 10, 10.0f, 0.0f, {Hit("Land", 2)}},
            {"Giant", "Land", 10, 1000, 10.0f, 60.0f, {Hit("Land", 1)}},
            {"Target", "Land", 10, 100, 10.0f, 60.0f, {}},
            {"Pea", "Land", 10, 5, 10.0f, 60.0f, {Hit("Land", 1)}},
            {"Boat", "Water", 10, 10, 10.0f, 60.0f, {Hit("Land", 5)}},
        });
    }
    const CUnitTemplate* T(const std::string& name) const { return Type(*set, name); }
    // The direction matters: this is a's record about b, so swapping the names gives a different
    // estimate. The record of a is used unchecked, which relies on the unit set having attached
    // one to each type.
    CAIQuickCombatPair* Pair(const std::string& a, const std::string& b) const {
        return CAIQuickCombatData::Of(T(a))->GetPair(T(b));
    }
    // Owns the templates that T returns as raw pointers, so those pointers are valid only as long
    // as this test's fixture.
    std::unique_ptr<CUnitset> set;
};

TEST_F(QuickCombatTest, AttritionFollowsRatesRangesAndMovement) {
    struct Case {
        const char *a, *b;
        // x says how much range and movement count. Gun against Post gives 1 at x = 1, but at x =
        // 0 only the equal rates of 1 and 1 remain, which gives 1 / (1 + 1) = 0.5.
        float x, expected;
    } cases[] = {
        {"Unarmed", "Unarmed", 1.0f, 0.0f},       // nobody can hurt anybody
        {"Rifle", "Militia", 1.0f, 2.0f / 3.0f},  // equal ranges: cA / (cA + cB)
        {"Militia", "Rifle", 1.0f, 1.0f / 3.0f},
        {"Gun", "Post", 1.0f, 1.0f},              // outranged and immobile: gone before it fires
        {"Post", "Gun", 1.0f, 0.0f},
        {"Gun", "Post", 0.0f, 0.5f},              // range not counted
        {"Rifle", "Unarmed", 1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CAIQuickCombat::EstimateAttrition(T(c.a), T(c.b), c.x), c.expected, 1e-5f) << c.a << " vs " << c.b;
}

TEST_F(QuickCombatTest, PairsHalveUnderShortViewAndVanishWithout) {
    EXPECT_NEAR(Pair("Rifle", "Militia")->m_fAttrition1, 2.0f / 3.0f, 1e-5f);
    // Scout has Rifle's damage but a view of 5 against an attack range of 10, so Rifle's 2/3 drops
    // to 1/3.
    EXPECT_NEAR(Pair("Scout", "Militia")->m_fAttrition1, 1.0f / 3.0f, 1e-5f);
    EXPECT_EQ(Pair("Blind", "Militia")->m_fAttrition0, 0.0f);
    EXPECT_EQ(Pair("Unarmed", "Rifle")->GetStrength(), 0.0f);
    // A type that deals no damage would need endless time; a large finite number stands for that,
    // so callers can compare times without meeting infinity or a division by zero.
    EXPECT_EQ(Pair("Unarmed", "Rifle")->GetTimeToDestroy(), 1000000.0f);
    // 10 hit points at a rate of 2 take 5.
    EXPECT_NEAR(Pair("Rifle", "Militia")->GetTimeToDestroy(), 5.0f, 1e-5f);
    EXPECT_TRUE(Pair("Rifle", "Militia")->CanFight());
    EXPECT_FALSE(Pair("Boat", "Rifle")->CanFight());  // land and water never meet
    EXPECT_FALSE(Pair("Unarmed", "Rifle")->CanFight());
    // Compares addresses, not contents: a second request must return the same stored pair.
    EXPECT_EQ(Pair("Rifle", "Militia"), Pair("Rifle", "Militia"));
}

TEST_F(QuickCombatTest, PairsAreCreatedOnceUnderConcurrentUse) {
    std::vector<const CUnitTemplate*> types;
    for (const auto& t : set->GetUnitTemplates()) types.push_back(t.get());
    // This test asks for no pair before the threads start, so their first requests for the same
    // pair can collide inside GetPair.
    CAIQuickCombatData* data = CAIQuickCombatData::Of(T("Rifle"));
    // Sized before the threads start, because each thread keeps a pointer to its own element. No
    // list is shared between threads, so only GetPair is under test.
    std::vector<std::vector<CAIQuickCombatPair*>> seen(4);
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back([&, out = &s] {
            for (int round = 0; round < 50; ++round)
                for (const CUnitTemplate* t : types) out->push_back(data->GetPair(t));
        });
    for (auto& t : threads) t.join();
    // Each list holds 50 rounds of 11 pointers in the same order, so equal lists mean that all
    // threads got the same pair objects.
    for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
}

TEST_F(QuickCombatTest, QualityRanksFightersAboveTheHarmless) {
    std::vector<const CUnitTemplate*> land = {T("Rifle"), T("Militia"), T("Unarmed")};
    // Quality is relative to the list of opponents passed in, so all three types are rated against
    // the same list before any is compared.
    for (const CUnitTemplate* t : land) CAIQuickCombatData::Of(t)->CalculateQuality(land);
    float rifle = CAIQuickCombatData::Of(T("Rifle"))->GetQuality();
    EXPECT_GT(rifle, CAIQuickCombatData::Of(T("Militia"))->GetQuality());
    EXPECT_EQ(CAIQuickCombatData::Of(T("Unarmed"))->GetQuality(), 0.0f);
    // The weighted value is cost times quality, here 10 times the Rifle's quality.
    EXPECT_NEAR(CAIQuickCombatData::Of(T("Rifle"))->GetWeightedValue(), 10.0f * rifle, 1e-5f);
    CAIQuickCombatData::Of(T("Rifle"))->CalculateAverageViewRangeAgainst(land);
    // All three opponents have a view range of 60, so the average is 60 however they are weighted.
    EXPECT_NEAR(CAIQuickCombatData::Of(T("Rifle"))->GetAverageViewRangeAgainst(), 60.0f, 1e-5f);
}

// Another implementation of the rules' interface, as the rules and objects tests attach.
struct ForeignAIData : IUnitTemplateAIData {
    float GetWeightedValue() const override { return 7.0f; }
    float GetSecondValue() const override { return 0.5f; }
};

TEST_F(QuickCombatTest, OnlyTheOwnRecordIsFoundAndAForeignOneIsReplaced) {
    // T returns a const template, but replacing the record needs a mutable one, so the same object
    // is looked up again in the set.
    CUnitTemplate* rifle = nullptr;
    for (const auto& t : set->GetUnitTemplates())
        if (t.get() == T("Rifle")) rifle = t.get();
    CAIQuickCombatData* own = CAIQuickCombatData::Of(rifle);
    ASSERT_NE(own, nullptr);
    // Of returns the concrete type while the template hands out the interface; the cast makes both
    // sides the same pointer type, so this compares identity.
    EXPECT_EQ(static_cast<IUnitTemplateAIData*>(own), rifle->GetAIQuickCombatData());
    CAIQuickCombatData::AttachToUnitset(*set);
    EXPECT_EQ(CAIQuickCombatData::Of(rifle), own);  // kept, with its pairs
    EXPECT_EQ(CAIQuickCombatData::Of(nullptr), nullptr);

    // From here on own is not used again, because the template has been given another record. Of
    // must answer null for the foreign one rather than cast it blindly.
    rifle->SetAIQuickCombatData(std::make_unique<ForeignAIData>());
    EXPECT_EQ(CAIQuickCombatData::Of(rifle), nullptr);
    // Attaching again keeps a record of its own kind, as checked above, but puts a new one in
    // place of the foreign record.
    CAIQuickCombatData::AttachToUnitset(*set);
    ASSERT_NE(CAIQuickCombatData::Of(rifle), nullptr);
    EXPECT_EQ(static_cast<IUnitTemplateAIData*>(CAIQuickCombatData::Of(rifle)), rifle->GetAIQuickCombatData());
}

TEST_F(QuickCombatTest, BattleLengthAndLosses) {
    // Each Giant has 1000 hit points and a rate of 1, so neither can fall within the step limit,
    // and equal losses give a share of 0.5.
    CAIQuickCombat endless;  // both keep fighting: 25 steps of 0.4
    endless.AddTypeToSide1(T("Giant"));
    endless.AddTypeToSide2(T("Giant"));
    endless.Resolve();
    EXPECT_NEAR(endless.m_fDuration, 10.0f, 1e-4f);
    EXPECT_NEAR(endless.m_fLossShare, 0.5f, 1e-5f);

    CAIQuickCombat harmless;
    harmless.AddTypeToSide1(T("Unarmed"));
    harmless.AddTypeToSide2(T("Unarmed"));
    harmless.Resolve();
    // With no damage on either side the battle takes no time, and the loss share falls back to an
    // even 0.5 instead of dividing zero by zero.
    EXPECT_EQ(harmless.m_fDuration, 0.0f);
    EXPECT_EQ(harmless.m_fLossShare, 0.5f);

    // A side 2 of 5 hit points deals 1.3 times its damage, both when it
    // returns fire and when it fires: 25 steps x 2 x 0.4 x 1.3 = 26 hit points.
    CAIQuickCombat small;
    small.AddTypeToSide1(T("Target"));
    small.AddTypeToSide2(T("Pea"));
    small.Resolve();
    // Losses are counted in cost: 26 of the Target's 100 hit points are gone, so 26% of its cost
    // of 10, or 2.6, is lost.
    EXPECT_NEAR(small.m_fSide1Lost, 10.0f * 26.0f / 100.0f, 1e-3f);
    EXPECT_EQ(small.m_fSide2Lost, 0.0f);
    // The share is side 2's part of all losses, here 0 / (2.6 + 0).
    EXPECT_EQ(small.m_fLossShare, 0.0f);

    small.m_bSide2FiresBack = false;
    // Resolves the same battle a second time. Expecting 1.3 rather than 2.6 + 1.3 = 3.9 shows that
    // Resolve starts over from undamaged units and zero losses.
    small.Resolve();
    EXPECT_NEAR(small.m_fSide1Lost, 10.0f * 13.0f / 100.0f, 1e-3f);

    CAIQuickCombat empty;
    empty.AddTypeToSide1(T("Rifle"));
    empty.Resolve();
    EXPECT_EQ(empty.m_fDuration, 0.0f);
    // A side without entries gives the neutral outcome, not a win for the side that has units.
    EXPECT_EQ(empty.GetOutcomeValue(), 0.5f);
}

TEST_F(QuickCombatTest, OutcomeSaysWhoWins) {
    std::vector<const CUnitTemplate*> land = {T("Rifle"), T("Militia")};
    for (const CUnitTemplate* t : land) CAIQuickCombatData::Of(t)->CalculateQuality(land);
    // A precondition for the outcome checks below, so a failure ends the test here instead of
    // producing misleading outcome errors.
    ASSERT_GT(CAIQuickCombatData::Of(T("Rifle"))->GetQuality(), 0.2f);

    CAIQuickCombat strong;
    for (int i = 0; i < 3; ++i) strong.AddTypeToSide1(T("Rifle"));
    strong.AddTypeToSide2(T("Rifle"));
    strong.Resolve();
    float win = strong.GetOutcomeValue();
    EXPECT_GT(win, 1.0f);
    EXPECT_LE(win, 1.5f);
    CAIQuickCombatResults results;
    strong.GetResults(results);
    EXPECT_EQ(results.m_fOutcome, win);
    EXPECT_EQ(results.m_fSide2RemainingWeighted, 0.0f);
    EXPECT_NEAR(results.m_fSide2LostCost, 10.0f, 1e-3f);  // wiped out
    EXPECT_NEAR(results.m_fLossShare, 10.0f / (10.0f + results.m_fSide1LostCost), 1e-5f);

    CAIQuickCombat weak;
    weak.AddTypeToSide1(T("Rifle"));
    for (int i = 0; i < 3; ++i) weak.AddTypeToSide2(T("Rifle"));
    weak.Resolve();
    EXPECT_LT(weak.GetOutcomeValue(), 0.5f);

    // One call takes out all three Rifles, since removal goes by type and not by single entry.
    strong.RemoveTypeFromSide1(T("Rifle"));
    EXPECT_TRUE(strong.m_Side1.empty());
}

TEST_F(QuickCombatTest, GroupEstimates) {
    CAIUnitTypeTally many, few, none;
    many.Add(T("Rifle"), 3);
    few.Add(T("Rifle"), 1);
    EXPECT_NEAR(EstimateGroupVsGroup(few, few), 0.5f, 1e-5f);
    EXPECT_GT(EstimateGroupVsGroup(many, few), 0.5f);
    EXPECT_LT(EstimateGroupVsGroup(few, many), 0.5f);
    // An empty group on one or both sides gives an even 0.5, so callers need no check for
    // emptiness.
    EXPECT_EQ(EstimateGroupVsGroup(none, few), 0.5f);
    EXPECT_EQ(EstimateGroupVsGroup(none, none), 0.5f);

    CAIUnitTypeTally shares;
    GetKillShares(many, few, shares);
    EXPECT_GT(shares.Get(T("Rifle")), 0.0f);
    EXPECT_LE(shares.Get(T("Rifle")), 1.0f);
    CAIUnitTypeTally boats;
    boats.Add(T("Boat"), 5);
    // Reuses the tally that held a positive share for Rifle, so this also shows that old shares
    // don't survive. Boat's attack does name land as its target; the difference in element alone
    // rules out the fight.
    GetKillShares(boats, few, shares);  // water never fights land here
    EXPECT_EQ(shares.Get(T("Rifle")), 0.0f);

    CAIUnitTypeTally value;
    value.Add(T("Rifle"), 0.5f);
    float cost = 0, weighted = 0;
    GetGroupValue(value, many, cost, weighted);
    // The number of a kind counts by its square root: three Rifles at value 0.5 and cost 10 give
    // 0.5 x 1.732 x 10, about 8.66, not 15.
    EXPECT_NEAR(cost, 0.5f * std::sqrt(3.0f) * 10.0f, 1e-4f);
}

// Stands for a single unit when type is set, or for a group when members is filled. Members are
// borrowed pointers, so the objects in a group must outlive it and any battle that uses them.
struct FakeObject : IAIQuickCombatObject {
    const CUnitTemplate* type = nullptr;
    float hp = 0;
    float defense = 0;
    int owner = 1;
    std::vector<const IAIQuickCombatObject*> members;
    const CUnitTemplate* GetQuickCombatTemplate() const override { return type; }
    float GetHitPoints() const override { return hp; }
    float GetCurrentDefense() const override { return defense; }
    int GetOwnerNumber() const override { return owner; }
    int GetMemberCount() const override { return static_cast<int>(members.size()); }
    const IAIQuickCombatObject* GetMember(int i) const override { return members[static_cast<size_t>(i)]; }
};

TEST_F(QuickCombatTest, MobileEstimatesOverHeldUnits) {
    FakeObject rifle, militia;
    rifle.type = T("Rifle");
    militia.type = T("Militia");
    rifle.hp = militia.hp = 10;
    FakeObject group, emptyGroup;
    group.members = {&rifle};
    EXPECT_NEAR(EstimateUnitVsUnit(&rifle, &militia, 1.0f), 2.0f / 3.0f, 1e-5f);
    // A group is judged by its members, so a group holding one Rifle gives the same 2/3 as the
    // Rifle itself.
    EXPECT_NEAR(EstimateUnitVsUnit(&group, &militia, 1.0f), 2.0f / 3.0f, 1e-5f);
    EXPECT_EQ(EstimateUnitVsUnit(&emptyGroup, &militia, 1.0f), 0.5f);
    EXPECT_EQ(EstimateMobilesAsGroups(&emptyGroup, &group), 0.5f);

    CAIQuickCombat battle;
    battle.AddToSide1(&group);
    battle.AddToSide2(&militia);
    ASSERT_EQ(battle.m_Side1.size(), 1u);
    // Adding a group puts its members into the side, not the group, and the entry points back to
    // the original object.
    EXPECT_EQ(battle.m_Side1[0]->m_pUnit, &rifle);
    battle.Resolve();
    // Both have 10 hit points and cost 10, but Rifle deals 2 against Militia's 1, so side 2 must
    // lose more.
    EXPECT_GT(battle.m_fSide2Lost, battle.m_fSide1Lost);
}

// Seeded battles of every kind of entry (typed and held units, damaged, with
// their own defence, side 2 entries that do not fire, units that cannot see
// or cannot reach the other side) give the outcomes, losses and hit points
// they gave before targets and rates were kept for the battle.
TEST_F(QuickCombatTest, SeededBattlesKeepTheirExactOutcomes) {
    const std::vector<std::string> names = {"Rifle", "Militia", "Gun",   "Post", "Unarmed", "Scout",
                                            "Blind", "Giant",   "Target", "Pea", "Boat"};
    std::vector<const CUnitTemplate*> types;
    for (const std::string& name : names) types.push_back(T(name));
    for (const CUnitTemplate* t : types) CAIQuickCombatData::Of(t)->CalculateQuality(types);
    std::mt19937 random(5);
    // Takes the remainder of the raw generator output, which the standard fixes for a given seed;
    // the library's distributions may differ between platforms. Adding, removing or reordering a
    // draw changes all later battles and so the digest.
    auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
    uint64_t digest = 1469598103934665603ull;
    auto mix = [&](float v) {
        // Works on the bits of the float, so the smallest rounding difference shows, and even 0
        // and -0 count as different. Values must be mixed in a fixed order, because each step
        // builds on the one before.
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        digest = (digest ^ bits) * 1099511628211ull;
    };
    // A deque keeps its elements in place when it grows at the end, so the unit addresses handed
    // to battles stay valid; a vector could move them.
    std::deque<FakeObject> held;
    int side1Won = 0, side2Held = 0;
    for (int battle = 0; battle < 400; ++battle) {
        CAIQuickCombat combat;
        combat.m_bNoCrossElement = below(4) != 0;
        combat.m_bSide2FiresBack = below(5) != 0;
        combat.m_fSide2Multiplier = below(3) == 0 ? 1.5f : 1.0f;
        for (int side = 1; side <= 2; ++side) {
            const int count = 1 + below(side == 1 ? 7 : 9);
            for (int i = 0; i < count; ++i) {
                const CUnitTemplate* type = types[static_cast<size_t>(below(static_cast<uint32_t>(types.size())))];
                // About half of the entries are a bare type; the others are held units with their
                // own hit points, defence and owner.
                if (below(2) == 0) {
                    side == 1 ? combat.AddTypeToSide1(type) : combat.AddTypeToSide2(type);
                    continue;
                }
                FakeObject& unit = held.emplace_back();
                unit.type = type;
                // Gives between 1 and the type's maximum, so no unit enters dead. The lower bound
                // of 1 keeps the remainder from dividing by zero.
                unit.hp = static_cast<float>(1 + below(static_cast<uint32_t>(std::max(type->m_iMaxHP, 1))));
                // About a third have a defence of 0; the rest get 0.5 to 2.75 in steps of 0.25.
                // The second draw happens only in that case, so the condition also shapes the
                // random sequence.
                unit.defense = below(3) == 0 ? 0.0f : 0.5f + static_cast<float>(below(10)) * 0.25f;
                unit.owner = below(4) == 0 ? 0 : 1;
                side == 1 ? combat.AddToSide1(&unit) : combat.AddToSide2(&unit);
            }
        }
        combat.Resolve();
        CAIQuickCombatResults results;
        combat.GetResults(results);
        side1Won += results.m_fOutcome > 1.0f;
        side2Held += results.m_fOutcome < 0.5f;
        for (float v : {combat.m_fDuration, combat.m_fLossShare, combat.m_fSide1Cost, combat.m_fSide1Lost,
                        combat.m_fSide2Cost, combat.m_fSide2Lost, results.m_fOutcome, results.m_fSide2LostWeighted})
            mix(v);
        for (const auto* side : {&combat.m_Side1, &combat.m_Side2})
            for (const auto& entry : *side) mix(entry->m_fRemainingHP);
    }
    // Guards the digest itself: if nearly all battles ended evenly, a matching digest would say
    // little about wins and defeats.
    EXPECT_GE(side1Won, 40);  // both ends of the outcome are reached
    EXPECT_GE(side2Held, 40);
    // On a mismatch the new digest is printed in hex. Any intended change to the arithmetic, even
    // to the order of float operations, can change it.
    EXPECT_EQ(digest, 0xbdeb4b7471c5d5f4ull) << std::hex << "0x" << digest;
}

// A plan fights one side 2 (its targets) with many side 1s: the kept side 2,
// its pairs and its part of the memo key give, battle after battle, what a
// battle set up afresh gives; adding to side 2 or changing whether land and
// water meet is seen at once.
TEST_F(QuickCombatTest, BattlesAgainstAKeptSide2GiveWhatFreshBattlesGive) {
    const std::vector<std::string> names = {"Rifle", "Militia", "Gun", "Post", "Scout", "Blind", "Giant", "Pea", "Boat"};
    std::vector<const CUnitTemplate*> types;
    for (const std::string& name : names) types.push_back(T(name));
    for (const CUnitTemplate* t : types) CAIQuickCombatData::Of(t)->CalculateQuality(types);
    std::mt19937 random(11);
    auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
    std::deque<FakeObject> held;
    // A side as entries: a type alone, or a held unit.
    using Entries = std::vector<std::pair<const CUnitTemplate*, const FakeObject*>>;
    auto draw = [&](Entries& side, int count) {
        for (int i = 0; i < count; ++i) {
            const CUnitTemplate* type = types[static_cast<size_t>(below(static_cast<uint32_t>(types.size())))];
            if (below(2) == 0) {
                side.emplace_back(type, nullptr);
                continue;
            }
            // Side 2 keeps pointers to these units through all 300 battles, so the deque must not
            // move them as later draws add more.
            FakeObject& unit = held.emplace_back();
            unit.type = type;
            unit.hp = static_cast<float>(1 + below(static_cast<uint32_t>(std::max(type->m_iMaxHP, 1))));
            unit.defense = below(3) == 0 ? 0.0f : 0.5f + static_cast<float>(below(10)) * 0.25f;
            unit.owner = below(4) == 0 ? 0 : 1;
            side.emplace_back(nullptr, &unit);
        }
    };
    auto add = [](CAIQuickCombat& combat, const Entries& side, bool second) {
        for (const auto& [type, unit] : side) {
            if (second)
                unit ? combat.AddToSide2(unit) : combat.AddTypeToSide2(type);
            else
                unit ? combat.AddToSide1(unit) : combat.AddTypeToSide1(type);
        }
    };
    // Leaves out nothing that is compared with a tolerance: the lists are tested for exact
    // equality, so a kept battle may not differ even in rounding.
    auto figures = [](const CAIQuickCombatResults& r) {
        return std::vector<float>{r.m_fOutcome,       r.m_fLossShare,         r.m_fSide1LostCost,
                                  r.m_fSide2LostCost, r.m_fSide2LostWeighted, r.m_fSide2RemainingWeighted};
    };
    CAIQuickCombat kept;
    CAIQuickCombatMemo memo;
    Entries side2;
    draw(side2, 6);
    add(kept, side2, true);
    int changed = 0, remembered = 0;
    for (int battle = 0; battle < 300; ++battle) {
        SCOPED_TRACE(battle);
        if (below(25) == 0) {
            Entries more;
            draw(more, 1);
            // The new entry goes to the kept battle and to the list in the same order; the fresh
            // battles are built from the list, and hit points are later matched by index.
            add(kept, more, true);
            side2.insert(side2.end(), more.begin(), more.end());
            ++changed;
        }
        kept.m_bNoCrossElement = below(6) != 0;
        Entries side1;
        // Few kinds of entries, so that rows and remembered battles come back.
        draw(side1, 1 + below(4));
        // Only side 1 is emptied between battles; side 2 stays as it is, which is the reuse being
        // tested.
        kept.ClearSide1();
        add(kept, side1, false);
        const size_t before = memo.GetCount();
        CAIQuickCombatResults keptResults;
        kept.ResolveResults(keptResults, &memo);
        // If the memo didn't grow, the result came from an earlier battle with the same key; the
        // comparison adds 1 in that case.
        remembered += memo.GetCount() == before;

        CAIQuickCombat fresh;
        fresh.m_bNoCrossElement = kept.m_bNoCrossElement;
        add(fresh, side1, false);
        add(fresh, side2, true);
        fresh.Resolve();
        CAIQuickCombatResults freshResults;
        fresh.GetResults(freshResults);
        ASSERT_EQ(figures(keptResults), figures(freshResults));
        // A remembered result is returned without fighting, so the entries' hit points then say
        // nothing about this battle and are not compared.
        if (memo.GetCount() != before) {  // fought now: the hit points left agree too
            for (size_t i = 0; i < side1.size(); ++i)
                ASSERT_EQ(kept.m_Side1[i]->m_fRemainingHP, fresh.m_Side1[i]->m_fRemainingHP);
            for (size_t i = 0; i < side2.size(); ++i)
                ASSERT_EQ(kept.m_Side2[i]->m_fRemainingHP, fresh.m_Side2[i]->m_fRemainingHP);
        }
    }
    // Makes sure the random run really exercised both paths: side 2 growing, with about 12
    // additions expected in 300 battles, and results coming from the memo.
    EXPECT_GE(changed, 5);
    EXPECT_GE(remembered, 10);
}

}  // namespace
