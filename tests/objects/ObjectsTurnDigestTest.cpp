// The benchmark's turn at a quarter of its area, seeded: walkers re-planning
// through enemy zones, blocking and engaging each other, fighting pairs and
// producing cities. Whatever the tic loop does to go faster, the objects must
// end where the plain loop left them: the digest below was taken from the loop
// before any of that work (positions, hit points, orders, every event of every
// observer, the players' stores).
#include <gtest/gtest.h>

#include "support/ObjectsTurnGame.h"

namespace {

using qel::harness::CObjectsTurnGame;
using qel::harness::DigestWorld;
using qel::harness::SObjectsTurnOptions;
using qel::harness::SWorldDigest;

SObjectsTurnOptions QuarterGame() {
    SObjectsTurnOptions options;
    options.m_iWalkers = 450;
    options.m_iFighterPairs = 25;
    options.m_iCities = 50;
    options.m_iSize = 500;
    options.m_uSeed = 3;
    return options;
}

SWorldDigest PlayTurns(int turns) {
    CObjectsTurnGame game(QuarterGame());
    game.GetHarness().RunTurns(turns);
    return DigestWorld(game.GetHarness());
}

TEST(ObjectsTurnDigest, ThreeSeededTurnsEndAsThePlainLoopLeftThem) {
    const SWorldDigest digest = PlayTurns(3);
    SWorldDigest expected;
    expected.m_uHash = 0;
    expected.m_iObjects = 0;
    expected.m_iRemoved = 0;
    expected.m_iOrders = 0;
    expected.m_iEvents = 0;
    expected.m_iCombatEvents = 0;
    EXPECT_EQ(digest, expected) << std::hex << digest.m_uHash << std::dec << " objects " << digest.m_iObjects
                                << " removed " << digest.m_iRemoved << " orders " << digest.m_iOrders << " events "
                                << digest.m_iEvents << " combat " << digest.m_iCombatEvents;
    // The run has something of every kind to lose.
    EXPECT_GT(digest.m_iRemoved, 0);
    EXPECT_GT(digest.m_iCombatEvents, 0);
    EXPECT_GT(digest.m_iOrders, 0);
}

}  // namespace
