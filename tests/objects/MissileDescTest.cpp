// Missile flight: the speed law, the arc, the arrival test and wrapping.
#include <gtest/gtest.h>

#include <cmath>

#include "ObjectsTestKit.h"
#include "core/AffineMatrix.h"
#include "objects/MissileDesc.h"

using qel::objtest::ObjectWorld;

namespace {

// A missile fired at a target 200 units away, as a weapon animation sets it up.
CMissileDesc FlightOf200() {
    CMissileDesc d;
    d.m_iLaunchHeight = 8;
    d.m_fInitialRate = 800.0f;
    d.m_fMaximumRate = 1800.0f;
    d.m_fAcceleration = 500.0f;
    d.m_fPeakElevation = 90.0f;
    return d;
}

TEST(MissileDescTest, FliesAlongTheArcAndArrivesWithinFourUnitsOfTheEnd) {
    ObjectWorld w;
    CMissileDesc d = FlightOf200();
    CAffineMatrix p;
    ASSERT_TRUE(d.ComputeFlightPoint(*w.world, 100, 100, 300, 100, 0.1, p));
    // s = 800 t + 500 t^2 = 85 at 0.1 s: f = 0.425 of the way, raised on the arc.
    EXPECT_NEAR(p.m_fT[0], 185.0f, 1e-3);
    EXPECT_NEAR(p.m_fT[1], 100.0f, 1e-3);
    EXPECT_NEAR(p.m_fT[2], 8.0f + 0.575f * 90.0f * 0.425f, 1e-3);
    for (const auto& row : p.m_fM)
        for (float v : row) EXPECT_TRUE(std::isfinite(v));

    // s + 4 reaches 200 at about 0.2159 s.
    CAffineMatrix q;
    EXPECT_TRUE(d.ComputeFlightPoint(*w.world, 100, 100, 300, 100, 0.215, q));
    q.SetIdentity();
    EXPECT_FALSE(d.ComputeFlightPoint(*w.world, 100, 100, 300, 100, 0.217, q));
    EXPECT_FALSE(d.ComputeFlightPoint(*w.world, 100, 100, 300, 100, -0.01, q));
    EXPECT_FALSE(d.ComputeFlightPoint(*w.world, 100, 100, 300, 100, std::nan(""), q));
}

TEST(MissileDescTest, SpeedLaw) {
    CMissileDesc d = FlightOf200();
    // Until t1 = (1800 - 800) / 500 = 2 s: 800 t + 500 t^2; after it the two branches meet.
    EXPECT_FLOAT_EQ(d.DistanceAt(1.0), 1300.0f);
    EXPECT_NEAR(d.DistanceAt(2.0), 3600.0f, 1e-2);
    EXPECT_NEAR(d.DistanceAt(2.0001), 3600.0f, 0.5);
    EXPECT_NEAR(d.DistanceAt(3.0), 800.0f * 3 + 250.0f * 9 + 250.0f * 4 + 1800.0f, 1e-2);
    // No usable acceleration: the initial rate throughout, never a division by zero.
    for (float a : {0.0f, -10.0f}) {
        d.m_fAcceleration = a;
        EXPECT_FLOAT_EQ(d.DistanceAt(2.0), 1600.0f) << a;
    }
    d.m_fAcceleration = 500.0f;
    d.m_fMaximumRate = 800.0f;
    EXPECT_FLOAT_EQ(d.DistanceAt(2.0), 1600.0f);
}

TEST(MissileDescTest, BallisticPeakIsTheFlightLengthAndFlightsCrossTheSeam) {
    ObjectWorld w(true, 0, 4, 400, true);
    CMissileDesc d = FlightOf200();
    d.m_bBallistic = true;
    d.m_fPeakElevation = 5.0f;
    CAffineMatrix p;
    // 390 -> 10 on a 400-wide wrapping map is 20 units east across the seam.
    ASSERT_TRUE(d.ComputeFlightPoint(*w.world, 390, 100, 10, 100, 0.01, p));
    EXPECT_FLOAT_EQ(d.m_fPeakElevation, 20.0f);
    EXPECT_NEAR(p.m_fT[0], 398.05f, 1e-3);

    // Start and end within 4 units of each other: arrived at once.
    CAffineMatrix q;
    EXPECT_FALSE(d.ComputeFlightPoint(*w.world, 100, 100, 102, 100, 0.0, q));
    EXPECT_FALSE(d.ComputeFlightPoint(*w.world, 100, 100, 100, 100, 0.0, q));
}

}  // namespace
