// The damage helpers of one unit in a quick-combat estimate.
#include <gtest/gtest.h>

#include "ai/AIQuickCombat.h"

namespace {

TEST(AIQuickCombatUnitTest, DamageTakenAndAbsorbed) {
    struct Case {
        float hp;
        float damage;
        float left;
        float absorbed;
    } cases[] = {
        {10.0f, 4.0f, 6.0f, 1.0f},
        {10.0f, 10.0f, 0.0f, 1.0f},       // exactly its hit points
        {10.0f, 40.0f, 0.0f, 0.25f},      // more than it has
        {10.0f, 9.999995f, 0.0f, 1.0f},   // a rounding crumb is nothing left
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        CAIQuickCombatUnit unit;
        unit.m_fRemainingHP = c.hp;
        EXPECT_FLOAT_EQ(unit.GetAbsorbedFraction(c.damage), c.absorbed) << c.hp << " " << c.damage;
        unit.ApplyDamage(c.damage);
        EXPECT_FLOAT_EQ(unit.m_fRemainingHP, c.left) << c.hp << " " << c.damage;
    }
}

}  // namespace
