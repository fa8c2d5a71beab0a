// The benchmark's turn at a quarter of its area, seeded: walkers re-planning
// through enemy zones (most of them fail and drop their orders), blocking and
// engaging each other, fighting pairs and producing cities. Whatever the tic
// loop does to go faster, the objects must end where the plain loop left them:
// the digest below was taken from the loop before any of that work (positions,
// hit points, orders, every event of every observer, the players' stores),
// and the steps spread over worker threads leave it the same on any number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/ParallelFor.h"
#include "support/ObjectsTurnGame.h"
#include "world/MapNodeGrid.h"
#include "world/WorldDesc.h"

namespace {

using qel::harness::CObjectsTurnGame;
using qel::harness::CTurnHarness;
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
    // However short the shared steps are here, they go to the worker threads.
    options.m_bAlwaysShare = true;
    return options;
}

// The tics the blocked games play, and what the open game on one thread is
// after them: setting a game up costs seconds under the sanitizers, so the
// one-thread game of the turns test digests itself on its way past them.
constexpr int kBlockedTics = 30;
std::optional<SWorldDigest> g_OpenGameTics;

SWorldDigest PlayTurns(int turns, int threads) {
    qel::SetParallelThreadCount(threads);
    CObjectsTurnGame game(QuarterGame());
    if (threads == 1) {
        game.GetHarness().RunTics(kBlockedTics);
        g_OpenGameTics = DigestWorld(game.GetHarness());
    }
    game.GetHarness().RunTurns(turns);
    qel::SetParallelThreadCount(0);
    return DigestWorld(game.GetHarness());
}

TEST(ObjectsTurnDigest, TwoSeededTurnsEndAsThePlainLoopLeftThem) {
    SWorldDigest expected;
    expected.m_uHash = 0x8c069b384182ed8eull;
    expected.m_iObjects = 550;
    expected.m_iRemoved = 0;
    expected.m_iOrders = 9;
    expected.m_iEvents = 102339;
    expected.m_iCombatEvents = 826;
    for (int threads : {1, 4, 8}) {
        const SWorldDigest digest = PlayTurns(2, threads);
        EXPECT_EQ(digest, expected) << threads << " threads: " << std::hex << digest.m_uHash << std::dec
                                    << " objects " << digest.m_iObjects << " removed " << digest.m_iRemoved
                                    << " orders " << digest.m_iOrders << " events " << digest.m_iEvents << " combat "
                                    << digest.m_iCombatEvents;
    }
}

// A band of impassable cells across the map with a gap in the middle, put
// down after the walkers planned: many find their way ahead blocked and
// re-plan, some through the gap, the rest losing their orders.
void RaiseBand(CTurnHarness& harness) {
    CMapNodeGrid* grid = harness.GetWorld().GetMapNodeGrid();
    if (!grid) return;
    for (int y = 0; y < grid->GetHeight(); ++y) {
        if (std::abs(y - grid->GetHeight() / 2) < 4) continue;
        for (int x = 60; x < 63; ++x) grid->GetNode(x, y)->m_uTerrainCode = kTerrainCodeImpassable;
    }
}

SWorldDigest PlayBlockedTics(int tics, int threads, bool band) {
    qel::SetParallelThreadCount(threads);
    CObjectsTurnGame game(QuarterGame());
    if (band) RaiseBand(game.GetHarness());
    game.GetHarness().RunTics(tics);
    qel::SetParallelThreadCount(0);
    return DigestWorld(game.GetHarness());
}

TEST(ObjectsTurnDigest, PathsBlockedAheadReplanAlikeOnOneThreadAndOnMany) {
    const SWorldDigest one = PlayBlockedTics(kBlockedTics, 1, true);
    EXPECT_EQ(PlayBlockedTics(kBlockedTics, 4, true), one);
    // The band did change the walkers' turn.
    const SWorldDigest open = g_OpenGameTics ? *g_OpenGameTics : PlayBlockedTics(kBlockedTics, 1, false);
    EXPECT_NE(open.m_uHash, one.m_uHash);
    EXPECT_GT(open.m_iOrders, one.m_iOrders);
}

}  // namespace
