// The attrition estimate on small hand-made unit types.
#include <gtest/gtest.h>

#include "UnitsTestKit.h"
#include "objects/Attrition.h"

using namespace qel::unittest;

namespace {

// Builds one attack record against a combat type. A template without a record against the other
// side's type cannot attack it, which gives the tests their harmless targets.
std::string AttackXml(const std::string& target, const std::string& fields) {
    return El("AttackVs", El("CombatUnitType", target) + fields);
}

// Land "Armor" and air "Plane" types; each test adds the templates it needs.
class AttritionTest : public ::testing::Test {
protected:
    // The types are added before any template, because the templates made by Add refer to them by
    // name. The multipliers are 1, so that the base values enter the worked numbers unchanged.
    void SetUp() override {
        m_Set = std::make_unique<CUnitset>();
        for (const char* name : {"Armor", "Plane"}) {
            auto type = std::make_unique<CCombatUnitType>();
            type->ReadXML(Parse(m_Doc, El("CombatUnitType", El("Name", name) + Mult("DefenseMult", "1") +
                                                                  El("Entrenched", "0.5"))));
            m_Set->AddCombatUnitType(std::move(type));
        }
        const std::pair<const char*, const char*> moves[] = {{"Foot", "Land"}, {"Jet", "Air"}};
        for (const auto& [name, kind] : moves) {
            auto type = std::make_unique<CMovementUnitType>();
            type->ReadXML(Parse(m_Doc, El("MovementUnitType", El("Name", name) + El("MovementType", kind) +
                                                                     Mult("MovementRateMult", "1"))));
            m_Set->AddMovementUnitType(std::move(type));
        }
    }

    // DefenseBase 2 on every terrain, production cost 10, movement rate 40
    // unless extra gives one.
    const CUnitTemplate* Add(const std::string& name, bool air, int hp, const std::string& extra) {
        auto t = std::make_unique<CUnitTemplate>(m_Set.get());
        // True when extra brings no rate of its own, so that the default of 40 is added. Otherwise
        // the XML would hold two MovementRate elements, and the unit with rate 0 would also carry
        // 40.
        const bool moves = extra.find("<MovementRate>") == std::string::npos;
        const std::string xml =
            El("Unit", El("InternalName", name) + El("CombatType", air ? "Plane" : "Armor") +
                           El("MovementType", air ? "Jet" : "Foot") + El("MaxHP", std::to_string(hp)) +
                           El("DefenseBase", "2") + El("ProductionCost", "10") +
                           (moves ? El("MovementRate", "40") : "") + extra);
        t->ReadXML(Parse(m_Doc, xml), m_Set.get());
        // Taken before the move. The unit set owns the template from then on, so the pointer is
        // good for as long as the fixture's m_Set lives.
        const CUnitTemplate* raw = t.get();
        m_Set->AddUnitTemplate(std::move(t));
        return raw;
    }

    // The first template is the attacker and the second the defender. Fresh combatants are made
    // for each run, so no state carries over between estimates.
    CAttritionResult Run(const CUnitTemplate* a, const CUnitTemplate* b, bool rangeAdvantage = false) {
        CAttritionCombatant x;
        CAttritionCombatant y;
        x.SetTemplate(a);
        y.SetTemplate(b);
        CAttritionResult r;
        CalculateAttrition(x, y, rangeAdvantage, r);
        return r;
    }

    CBCXMLDocument m_Doc;
    std::unique_ptr<CUnitset> m_Set;
};

TEST_F(AttritionTest, DamageCountsOnlyUpToTheHitPointsLeft) {
    // ToHit 2 over defence 2: one hit per unit of time; 10 hp need 4 hits of 3.
    const CUnitTemplate* gun = Add("Gun", false, 10, AttackXml("Armor", El("ToHit", "2") + El("Damage", "3")));
    const CUnitTemplate* target = Add("Target", false, 10, "");
    CAttritionResult r = Run(gun, target);
    EXPECT_TRUE(r.m_bAttackerCanAttack);
    EXPECT_FALSE(r.m_bDefenderCanAttack);
    // Whole hits are counted: 10 / 3 is 3.33, and the last hit point still costs a full hit, hence
    // 4.
    EXPECT_FLOAT_EQ(r.m_fTimeToDestroyDefender, 4.0f);
    EXPECT_FLOAT_EQ(r.m_fTimeToDestroyAttacker, CAttritionResult::kNever);
    EXPECT_FLOAT_EQ(r.m_fShorterTime, 4.0f);
    // The target has no attack record, so the attacker loses nothing while the defender is
    // destroyed, and the ratio has no limit.
    EXPECT_FLOAT_EQ(r.m_fAttrition, CAttritionResult::kUnbounded);
    EXPECT_TRUE(r.m_bAttackerFavoured);
}

TEST_F(AttritionTest, NeitherSideCanAttack) {
    // A record without damage is not usable.
    const CUnitTemplate* a = Add("A", false, 10, AttackXml("Armor", El("ToHit", "1")));
    const CUnitTemplate* b = Add("B", false, 10, "");
    CAttritionResult r = Run(a, b);
    EXPECT_FALSE(r.m_bAttackerCanAttack);
    EXPECT_FALSE(r.m_bDefenderCanAttack);
    // With no loss on either side the ratio is 0 and not undefined, and the draw goes to the
    // defender.
    EXPECT_FLOAT_EQ(r.m_fAttrition, 0.0f);
    EXPECT_FLOAT_EQ(r.m_fTimeToDestroyDefender, CAttritionResult::kNever);
    EXPECT_FALSE(r.m_bAttackerFavoured);
    EXPECT_TRUE(r.m_bDefenderFavoured);
}

TEST_F(AttritionTest, SelfDestructingDefenderIsGoneAtOnceWithAllItsValue) {
    const CUnitTemplate* a = Add("A", false, 10, AttackXml("Armor", El("ToHit", "2") + El("Damage", "3")));
    const CUnitTemplate* bomb = Add("Bomb", false, 10, El("SelfDestructsOnAttack", "1") + El("IronCost", "5"));
    CAttritionResult r = Run(a, bomb);
    // Against an ordinary defender this attacker would need 4 units of time, as in the first test.
    // Self-destruction makes it 0, which is then the shorter time as well.
    EXPECT_FLOAT_EQ(r.m_fTimeToDestroyDefender, 0.0f);
    EXPECT_FLOAT_EQ(r.m_fShorterTime, 0.0f);
    EXPECT_FLOAT_EQ(r.m_fAttrition, CAttritionResult::kUnbounded);
}

TEST_F(AttritionTest, AlwaysHitsIsUnboundedOnTheGroundAndBoundedFromTheAir) {
    // 10 hp, Damage 5: two hits, at 100 hits per unit of time on the ground
    // and at one per unit of time once an air unit's record takes part.
    const std::string always = AttackXml("Armor", El("AlwaysHits", "1") + El("Damage", "5"));
    const CUnitTemplate* target = Add("Target", false, 10, "");
    EXPECT_FLOAT_EQ(Run(Add("Gun", false, 10, always), target).m_fTimeToDestroyDefender, 2.0f / 100.0f);
    EXPECT_FLOAT_EQ(Run(Add("Bomber", true, 10, always), target).m_fTimeToDestroyDefender, 2.0f);
    // Bounded, ToHit 2 against defence 2 hits half the time.
    const CUnitTemplate* jet = Add("Jet1", true, 10, AttackXml("Armor", El("ToHit", "2") + El("Damage", "5")));
    // Two hits of 5 at half a hit per unit of time take 2 / 0.5 = 4. The ground gun in the first
    // test has the same ToHit and defence but lands one hit per unit.
    EXPECT_FLOAT_EQ(Run(jet, target).m_fTimeToDestroyDefender, 4.0f);
}

TEST_F(AttritionTest, OutrangingScoresFreeValueOnlyWithTheRangeAdvantage) {
    // Equal guns; the attacker reaches 10 farther than the defender.
    const CUnitTemplate* far = Add("Far", false, 10, AttackXml("Armor", El("ToHit", "2") + El("Damage", "1") + El("Range", "20")));
    const CUnitTemplate* near = Add("Near", false, 10, AttackXml("Armor", El("ToHit", "2") + El("Damage", "1") + El("Range", "10")));
    // Without the advantage the ranges play no part: both sides need ten hits of 1 at the same
    // rate and cost the same, so the losses balance at 1.
    EXPECT_FLOAT_EQ(Run(far, near, false).m_fAttrition, 1.0f);
    CAttritionResult r = Run(far, near, true);
    EXPECT_FLOAT_EQ(r.m_fAttackerRange, 20.0f);
    EXPECT_FLOAT_EQ(r.m_fDefenderRange, 10.0f);
    // The extra reach of 10 now adds value taken without loss. The size of the gain also depends
    // on the defender's movement, so the test asks only for more than the even result.
    EXPECT_GT(r.m_fAttrition, 1.0f);
    // A defender that cannot move gives its whole production cost away.
    const CUnitTemplate* fixed = Add("Fixed", false, 10, El("MovementRate", "0") +
                                                       AttackXml("Armor", El("ToHit", "2") + El("Damage", "1")));
    EXPECT_FLOAT_EQ(Run(far, fixed, true).m_fAttrition, CAttritionResult::kUnbounded);
}

}  // namespace
