// Orders and their paths: chaining from the order before, the attack's
// arrival range, and checking a path again when its target moved.
#include <gtest/gtest.h>

#include "objects/OrdersTestKit.h"

using namespace qel::ordertest;

namespace {

// An order of the mobile, listed last.
CUnitOrder& Listed(TestMap& map, TestMobile& mobile, std::vector<std::unique_ptr<CUnitOrder>>& keep) {
    // keep owns the order while the mobile's list holds only a plain pointer, so keep has to stay
    // alive as long as the list is used. The returned reference survives later calls: a growing
    // vector moves the smart pointers, not the orders they point to.
    keep.push_back(std::make_unique<CUnitOrder>());
    CUnitOrder& order = *keep.back();
    order.AttachToWorld(map.world.get());
    order.SetPoiMobile(mobile.GetId());
    mobile.m_Orders.push_back(&order);
    return order;
}

}  // namespace

TEST(UnitOrderPath, OrdersChainFromTheAimOfTheOrderBefore) {
    TestMap map;
    map.settings.m_iVisibilityMode = 1;
    map.Refresh();
    auto* mobile = map.Add(std::make_unique<TestMobile>(1, 50.0f, 50.0f));
    std::vector<std::unique_ptr<CUnitOrder>> keep;
    CUnitOrder& move = Listed(map, *mobile, keep);
    move.SetTypeMoveTo(150.0f, 50.0f);
    ASSERT_TRUE(move.RecomputePath());
    EXPECT_EQ(move.GetPathPoints().back(), CLocation(150, 50));
    EXPECT_EQ(move.GetStartingPoint(), CLocation(50, 50));

    CUnitOrder& wait = Listed(map, *mobile, keep);
    wait.SetTypeWait(2.0f);
    wait.UpdateAimPoint();
    // A wait has no destination of its own and takes over the aim of the move listed before it, x
    // 150.
    EXPECT_EQ(wait.m_fAimX, 150.0f);

    CUnitOrder& sentry = Listed(map, *mobile, keep);
    sentry.SetTypeSentry(5, false);
    EXPECT_TRUE(sentry.RecomputePath());
    EXPECT_EQ(sentry.m_fAimX, 150.0f);
    // The sentry's path counts as computed although it is empty, because standing still needs no
    // points. Its aim still becomes 150, so the next order can chain from it.
    EXPECT_TRUE(sentry.GetPathPoints().empty());

    CUnitOrder& back = Listed(map, *mobile, keep);
    back.SetTypeMoveTo(60.0f, 150.0f);
    ASSERT_TRUE(back.RecomputePath());
    // The start is handed on through the wait and the sentry: the path begins at 150, 50 and not
    // at the mobile's own place 50, 50.
    EXPECT_EQ(back.GetPathPoints().front(), CLocation(150, 50));
    EXPECT_EQ(move.GetNextOrder(), &wait);
    EXPECT_EQ(back.GetPreviousOrder(), &sentry);

    // Not consuming: the point after 50 units along the first path.
    const CLocation after = move.GetLocationAfterMoving(50.0f, 50.0f, 50.0f);
    EXPECT_NEAR(after.m_fX, 100.0f, 0.5f);
    EXPECT_FALSE(move.GetPathPoints().empty());
}

TEST(UnitOrderPath, AttackStopsAtReachAndFollowsAMovedTarget) {
    TestMap map;
    map.settings.m_iVisibilityMode = 1;
    map.Refresh();
    auto* mobile = map.Add(std::make_unique<TestMobile>(1, 50.0f, 50.0f));
    mobile->m_fRange = 12.0f;
    mobile->m_fView = 100.0f;
    auto* enemy = map.Add(std::make_unique<TestMobile>(2, 150.0f, 50.0f));
    std::vector<std::unique_ptr<CUnitOrder>> keep;
    CUnitOrder& attack = Listed(map, *mobile, keep);
    attack.SetTypeAttack(enemy->GetId(), CString(L"Attack"));
    EXPECT_EQ(attack.m_iAttackMode, 0);
    ASSERT_TRUE(attack.RecomputePath());
    EXPECT_EQ(attack.GetPath().m_fArrivalRange, 12.0f);
    const CLocation end = attack.GetPathPoints().back();
    // The target stands at 150, 50 and the range is 12, so the path must end short of it, more
    // than 4 and at most 16 units away.
    EXPECT_LE(map.world->GetDistance(end.m_fX, end.m_fY, 150.0f, 50.0f), 12.0f + 4.0f);
    EXPECT_GT(map.world->GetDistance(end.m_fX, end.m_fY, 150.0f, 50.0f), 4.0f);

    EXPECT_TRUE(attack.ValidateAndUpdateMovementPath());
    EXPECT_EQ(attack.m_fAimX, 150.0f);
    // Only the target moves here; the second call has to bring the aim to y 120.
    enemy->SetPosition(150.0f, 120.0f);
    EXPECT_TRUE(attack.ValidateAndUpdateMovementPath());
    EXPECT_EQ(attack.m_fAimY, 120.0f);
    // A target that became the mobile owner's own is no attack any more.
    enemy->SetOwner(1);
    EXPECT_FALSE(attack.ValidateFirstOrder());
}
