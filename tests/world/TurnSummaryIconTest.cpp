// Map pings: their fade, looks and the world's list of them under its own lock.
#include <gtest/gtest.h>

#include <thread>

#include "world/TurnSummaryIcon.h"
#include "world/WorldTestKit.h"

using qel::test::TestWorld;

// Alpha holds at 0.9 up to an age of 8000 ms, then falls in a straight line to 0 at 10000: at 9500
// it is 0.9 x 500 / 2000 = 0.225. Expiry needs an age above 10000, so at exactly 10000 a ping is
// invisible but not yet expired.
TEST(TurnSummaryIcon, FullForEightSecondsThenFadesOutOverTwo) {
    const CTurnSummaryIcon icon(0, 10.0f, 20.0f, 5000);
    const struct {
        uint32_t age;
        float alpha;
        bool expired;
    } cases[] = {{0, 0.9f, false},     {8000, 0.9f, false},  {9000, 0.45f, false},
                 {9500, 0.225f, false}, {10000, 0.0f, false}, {10001, 0.0f, true}};
    for (const auto& c : cases) {
        EXPECT_NEAR(icon.GetAlpha(5000 + c.age), c.alpha, 1e-5f) << c.age;
        EXPECT_EQ(icon.IsExpired(5000 + c.age), c.expired) << c.age;
    }
    // Across the 32-bit clock's wrap the age stays right.
    const CTurnSummaryIcon late(0, 0, 0, 0xFFFFF800u);  // 6144 ms before 0x1000
    EXPECT_FLOAT_EQ(late.GetAlpha(0x1000u), 0.9f);
}

TEST(TurnSummaryIcon, KindGivesColourAndSpriteAndZoomTheScale) {
    const struct {
        int kind;
        float r, g, b;
        bool circle;
    } cases[] = {{0, 1, 1, 0, false}, {1, 0, 1, 0, false}, {2, 1, 0, 0, true}, {3, 0, 1, 0, true}};
    // Colour alone does not tell the kinds apart: 1 and 3 are both green and differ in the circle
    // flag.
    for (const auto& c : cases) {
        const CTurnSummaryIcon icon(c.kind, 0, 0, 0);
        const CDrawColour colour = icon.GetColour();
        EXPECT_EQ(colour.m_fRed, c.r) << c.kind;
        EXPECT_EQ(colour.m_fGreen, c.g) << c.kind;
        EXPECT_EQ(colour.m_fBlue, c.b) << c.kind;
        EXPECT_EQ(icon.IsCircle(), c.circle) << c.kind;
    }
    const CTurnSummaryIcon circle(2, 0, 0, 0), diamond(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(circle.GetScale(0.5f), 2.2f);
    // 1 / 0.05 = 20, where the raw zoom would give 100; at zoom 4 below, 1 / 4 is lifted to 1.
    EXPECT_FLOAT_EQ(diamond.GetScale(0.01f), 20.0f);  // the zoom counts as 0.05 at least
    EXPECT_FLOAT_EQ(diamond.GetScale(4.0f), 1.0f);    // never below 1
}

TEST(TurnSummaryIcon, TheWorldDropsExpiredPingsAndTakesThemFromAnotherThread) {
    TestWorld t;
    t.world->AddTurnSummaryIcon(2, 40.0f, 44.0f, 1000);
    t.world->AddTurnSummaryIcon(0, 8.0f, 8.0f, 6000);
    // The first ping is exactly 10000 ms old here and still counts. One millisecond later it is
    // gone, while the one added at 6000 stays.
    ASSERT_EQ(t.world->GetLiveTurnSummaryIcons(11000).size(), 2u);
    const auto live = t.world->GetLiveTurnSummaryIcons(11001);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].m_nKind, 0);

    // One thread adds while another reads; the lock keeps the list whole.
    std::thread adder([&] {
        // Stamped with the same time the reader asks for, so none of these expires during the
        // loops.
        for (int i = 0; i < 500; ++i) t.world->AddTurnSummaryIcon(1, 1.0f, 1.0f, 12000);
    });
    for (int i = 0; i < 500; ++i) (void)t.world->GetLiveTurnSummaryIcons(12000);
    adder.join();
    // Counted after the join, so the number is fixed: 500 added pings plus the one from 6000.
    EXPECT_EQ(t.world->GetLiveTurnSummaryIcons(12000).size(), 501u);
    t.world->ClearTurnSummaryIcons();
    EXPECT_TRUE(t.world->GetLiveTurnSummaryIcons(12000).empty());
}
