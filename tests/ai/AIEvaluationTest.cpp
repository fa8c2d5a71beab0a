/*
 * Checks how a computer player rates nations, forces and distances, using hand-made facts and
 * small unit sets instead of a running world. The summary tests feed object facts in and read
 * accessibility and production totals back. The capability tests set what is wanted in a vector
 * against what is present in a profile, then compare coverage, countering and overlap. Tests that
 * read a unit type's quality must first calculate it against the full list of types. The last test
 * holds the inline curve to the stored curve's exact bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "AITestUnitset.h"
#include "ai/AICurve.h"
#include "ai/AIEvaluation.h"
#include "ai/AIQuickCombat.h"

namespace {

using namespace qel::test;

// A non-empty resource name makes a resource site, an empty one a city; both carry their output in
// the same field. The name is dereferenced, so it must not be null.
CAIObjectFacts Site(int owner, float x, float y, const char* resource = "", float output = 0) {
    CAIObjectFacts o;
    o.m_iKind = *resource ? CAIObjectFacts::kResource : CAIObjectFacts::kCity;
    o.m_iOwner = owner;
    o.m_fX = x;
    o.m_fY = y;
    o.m_strResource = CString(resource);
    o.m_fProduction = output;
    return o;
}

// A lone enemy of player 2 without members. The type stays null unless a test sets it, and the
// size test adds it that way.
struct FakeUnit : IAIQuickCombatObject {
    const CUnitTemplate* type = nullptr;
    const CUnitTemplate* GetQuickCombatTemplate() const override { return type; }
    float GetHitPoints() const override { return 10; }
    float GetCurrentDefense() const override { return 0; }
    int GetOwnerNumber() const override { return 2; }
    int GetMemberCount() const override { return 0; }
    const IAIQuickCombatObject* GetMember(int) const override { return nullptr; }
};

// Plain distance on a flat plane, passed in as the distance callback so that the expected values
// don't depend on a map.
float Straight(float x1, float y1, float x2, float y2) { return std::hypot(x2 - x1, y2 - y1); }

TEST(NationalSummaryTest, AccessibilityFallsWithDistance) {
    // Player 1 at the origin; player 2 has two sites 600 away; player 3 has none;
    // unowned sites lie 200 away.
    std::vector<CAIObjectFacts> objects = {Site(1, 0, 0), Site(2, 600, 0), Site(2, 0, 600), Site(0, 200, 0)};
    CAINationalSummary s;
    // Results are indexed by owner number, 0 being the unowned sites. Those at 200 still score the
    // full 1, player 2's at 600 score half, and the player's own entry is 0.
    s.CalculateAccessibility(1, 3, objects, Straight);
    EXPECT_FLOAT_EQ(s.GetAccessibility(0), 1.0f);
    EXPECT_FLOAT_EQ(s.GetAccessibility(1), 0.0f);
    EXPECT_FLOAT_EQ(s.GetAccessibility(2), 0.5f);
    EXPECT_FLOAT_EQ(s.GetAccessibility(3), 1.0f);  // a neighbour without sites
    EXPECT_EQ(s.GetAccessibility(4), 0.0f);        // outside the vector
    EXPECT_EQ(s.GetAccessibility(-1), 0.0f);
}

TEST(NationalSummaryTest, TalliesGoodsCitiesAndUnits) {
    auto set = MakeAIUnitset({{"Rifle", "Land", 30, 10, 10.0f, 60.0f, {{"Land", 1.0f, 1, 10.0f}}}});
    // Player 1 owns four of these sites. Food and Oil make 2 + 3 = 5 resource production; player
    // 2's 7 Oil must stay out.
    std::vector<CAIObjectFacts> objects = {Site(1, 0, 0, "", 12), Site(1, 0, 0, "Oil", 3), Site(1, 0, 0, "Money", 50),
                                           Site(1, 0, 0, "Food", 2), Site(2, 0, 0, "Oil", 7)};
    CAIObjectFacts unit;
    unit.m_iKind = CAIObjectFacts::kUnit;
    unit.m_iOwner = 1;
    unit.m_pType = Type(*set, "Rifle");
    objects.push_back(unit);
    // The large output makes a leak obvious: counting this removed city would give 112 instead of
    // 12.
    CAIObjectFacts removed = Site(1, 0, 0, "", 100);
    removed.m_bRemoved = true;
    objects.push_back(removed);

    CAINationalSummary s;
    s.Calculate(1, objects);
    EXPECT_EQ(s.m_Assets.m_iCount, 4);  // the "Money" site counts but adds no good
    EXPECT_FLOAT_EQ(s.GetCityProduction(), 12.0f);
    EXPECT_FLOAT_EQ(s.GetResourceProduction(), 5.0f);
    EXPECT_FLOAT_EQ(s.GetUnitProductionValue(), 30.0f);
    EXPECT_FLOAT_EQ(s.m_Assets.m_Units.m_fUnitCount, 1.0f);

    CAIAssetTally total;
    // A non-zero start shows that merging leaves the value alone; adding it would give 37.
    total.m_Units.m_fUnitProductionValue = 7.0f;
    total.AddAll(s.m_Assets);
    EXPECT_EQ(total.m_iCount, 4);
    EXPECT_FLOAT_EQ(total.m_Units.m_fUnitCount, 1.0f);
    EXPECT_FLOAT_EQ(total.m_Units.m_fUnitProductionValue, 7.0f);  // merging leaves value and strength
}

TEST(CapabilityVectorTest, CaptureTestsAndSize) {
    CAICapabilityVector v;
    CAICapabilityProfile p;
    // With nothing asked, coverage is 2, above the 1 that a fully met demand gets further down.
    EXPECT_EQ(GetCaptureCoverage(v, p), 2.0f);
    EXPECT_EQ(GetCaptureSatisfaction(v, p), 1.0f);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(GetSize(v), 0.0f);

    v.Set(10, 1.0f);  // capture a city
    v.Set(14, 1.5f);  // airfield builders are whole numbers
    EXPECT_EQ(v.Get(14), 1.0f);
    // Three where one is asked: the surplus doesn't make up for the missing entry 14. One of two
    // entries is met, so satisfaction is 0.5 while coverage drops to 0.
    p.Set(10, 3.0f);
    EXPECT_EQ(GetCaptureCoverage(v, p), 0.0f);  // no airfield builder
    EXPECT_EQ(GetCaptureSatisfaction(v, p), 0.5f);
    EXPECT_TRUE(Overlaps(v, p));
    p.Set(14, 1.0f);
    EXPECT_EQ(GetCaptureCoverage(v, p), 1.0f);
    EXPECT_FLOAT_EQ(GetSize(v), std::sqrt(2.0f));
    FakeUnit unit;
    // The units' share is added outside the square root: both adds together raise the size by
    // exactly 1.
    v.AddUnit(&unit);
    v.AddUnit(&unit);
    EXPECT_FLOAT_EQ(GetSize(v), 1.0f + std::sqrt(2.0f));

    // Entry 10 belongs to the scaled group and doubles; entry 14 lies outside it and keeps its 1.
    v.ScaleFirstGroup(2.0f);
    EXPECT_EQ(v.Get(10), 2.0f);
    EXPECT_EQ(v.Get(14), 1.0f);
}

TEST(CapabilityVectorTest, MarginalScoreLeavesTheProfile) {
    auto set = MakeAIUnitset({{"Rifle", "Land", 30, 10, 10.0f, 60.0f, {{"Land", 1.0f, 1, 10.0f}}}});
    const CUnitTemplate* rifle = Type(*set, "Rifle");
    CAICapabilityVector wanted;
    wanted.Set(1, 1.0f);
    wanted.m_UnitTypes.Add(rifle, 2.0f);
    CAICapabilityProfile present;
    present.AddUnitType(rifle);
    // The evaluator holds a pointer to the profile itself, so this copy is what reveals a change
    // left behind by scoring. The score is ignored on purpose.
    CAICapabilityProfile before = present;
    CAICompositionEvaluator eval(&wanted, &present);
    eval.GetMarginalScore(rifle);
    for (int e = 1; e <= CAICapabilityProfile::kEntries; ++e) EXPECT_EQ(present.Get(e), before.Get(e)) << e;
    EXPECT_EQ(present.m_UnitTypes.Get(rifle), 1.0f);
}

TEST(CapabilityVectorTest, CoverageAndCountering) {
    // Rifle and Recruit differ only in the third number of their weapon entry, 2 against 1.
    auto set = MakeAIUnitset({{"Rifle", "Land", 30, 10, 10.0f, 60.0f, {{"Land", 1.0f, 2, 10.0f}}},
                              {"Recruit", "Land", 30, 10, 10.0f, 60.0f, {{"Land", 1.0f, 1, 10.0f}}},
                              {"Boat", "Water", 30, 10, 10.0f, 60.0f, {{"Water", 1.0f, 2, 10.0f}}}});
    const CUnitTemplate* rifle = Type(*set, "Rifle");
    std::vector<const CUnitTemplate*> all = {rifle, Type(*set, "Recruit"), Type(*set, "Boat")};
    // Quality is relative to the types passed in, so the list has to be complete before this loop.
    for (const CUnitTemplate* t : all) CAIQuickCombatData::Of(t)->CalculateQuality(all);
    // The countering checks below build on this quality, so the test stops here if it fails.
    ASSERT_GT(qel::ai::Quality(rifle), 0.4f);

    CAICapabilityVector v;
    FakeUnit enemy;
    enemy.type = Type(*set, "Recruit");
    v.AddUnit(&enemy);
    EXPECT_EQ(v.m_UnitTypes.Get(enemy.type), 1.0f);
    EXPECT_TRUE(CanCounter(v, rifle));
    EXPECT_FALSE(CanCounter(v, Type(*set, "Boat")));  // water never meets land
    EXPECT_TRUE(WouldHelp(v, rifle));

    CAICapabilityProfile force;
    EXPECT_LE(GetCoverage(v, force), 0.5f);  // nothing against the defender
    for (int i = 0; i < 3; ++i) force.AddUnitType(rifle);
    EXPECT_EQ(GetCoverage(v, force), 1.0f);
}

// WouldHelp reads the type's capability record instead of building its
// profile: for every entry asked alone (entry 14 wants a whole one), with and
// without an enemy to counter, it answers what the profile's overlap and the
// counter test answer.
TEST(CapabilityVectorTest, WouldHelpAnswersAsTheTypesProfileOverlaps) {
    auto set = MakeAIUnitset({{"Rifle", "Land", 30, 10, 10.0f, 60.0f, {{"Land", 1.0f, 2, 10.0f}}},
                              {"Recruit", "Land", 30, 10, 10.0f, 60.0f, {{"Land", 1.0f, 1, 10.0f}}},
                              {"Boat", "Water", 30, 10, 10.0f, 60.0f, {{"Water", 1.0f, 2, 10.0f}}},
                              {"Plane", "Air", 30, 10, 10.0f, 60.0f, {{"Land", 1.0f, 2, 10.0f}}},
                              {"Blind", "Land", 30, 10, 0.0f, 0.0f, {}},
                              {"Engineer", "Land", 30, 10, 10.0f, 60.0f, {}}});
    // Set before the qualities and profiles are worked out, so that both see the changed type. The
    // set is local to this test, so no other test sees the change.
    const_cast<CUnitTemplate*>(Type(*set, "Engineer"))->m_bCanBuildAirfields = true;  // entry 14
    std::vector<const CUnitTemplate*> all;
    for (const char* name : {"Rifle", "Recruit", "Boat", "Plane", "Blind", "Engineer"})
        all.push_back(Type(*set, name));
    for (const CUnitTemplate* t : all) CAIQuickCombatData::Of(t)->CalculateQuality(all);
    FakeUnit enemy;
    enemy.type = Type(*set, "Recruit");
    int helped = 0, cases = 0;
    for (bool withEnemy : {false, true})
        for (int e = 0; e <= CAICapabilityVector::kEntries; ++e)  // 0: no entry asked
            for (float value : {0.5f, 1.0f}) {
                CAICapabilityVector v;
                // For entry 14 the value 0.5 asks for nothing, as fractions are dropped there; 1.0
                // asks for one.
                if (e > 0) v.Set(e, value);
                if (withEnemy) v.AddUnit(&enemy);
                for (size_t k = 0; k < all.size(); ++k) {
                    const CUnitTemplate* type = all[k];
                    CAICapabilityProfile alone;
                    alone.SetToUnitType(type);
                    // The slow answer, from a fresh profile holding just this type, is the
                    // reference for the shortcut.
                    const bool expected = Overlaps(v, alone) || CanCounter(v, type);
                    EXPECT_EQ(WouldHelp(v, type), expected) << "type " << k << " entry " << e << " " << value;
                    helped += expected;
                    ++cases;
                }
            }
    // Both bounds keep the comparison meaningful: if nearly every case gave the same answer, a
    // constant result could almost pass.
    EXPECT_GT(helped, 20);
    EXPECT_LT(helped, cases - 20);
}

}  // namespace

// The inline curve keeps no vector; it must give what a curve built point by
// point gives, bit for bit, repeated x values included.
TEST(AICurveTest, GivesWhatACurveBuiltPointByPointGives) {
    using Points = std::initializer_list<std::pair<float, float>>;
    // The empty curve is a case too. In the last one 0.0 and -0.0 compare equal, so they are a
    // repeated x despite their different bits.
    const Points curves[] = {
        {},
        {{0.0f, 1.0f}, {100.0f, 1.0f}, {1000.0f, 0.0f}},
        {{0, 1}, {300, 1}, {600, 0.8f}, {1000, 0.4f}, {2000, 0.05f}, {4000, 0}},
        {{10.0f, 3.0f}, {0.0f, -2.0f}, {10.0f, 7.0f}, {4.0f, 0.3f}},  // out of order, x = 10 twice
        {{0.0f, 1.0f}, {-0.0f, 5.0f}, {1.0f / 3.0f, 0.1f}},
    };
    // Covers x before the first point, on points, between them and past the last. At 450 the third
    // curve lies halfway from 1 to 0.8, about 0.9.
    const float xs[] = {-5.0f, 0.0f, 0.1f, 1.0f / 3.0f, 4.0f, 7.77f, 10.0f, 99.9f, 450.0f, 999.0f, 5000.0f};
    for (const Points& points : curves) {
        CPiecewiseLinearFunction built;
        for (const auto& [x, y] : points) built.SetPoint(x, y);
        for (float x : xs) {
            const float expected = built.GetValue(x);
            const float got = AICurve(points, x);
            // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0.
            EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << "x " << x << ": " << got << " for " << expected;
        }
    }
}
