// One seed, one game, in every build of the program: a Quick Start under a
// pinned seed goes through the menu, the dialog's draws, the world's build
// and three turns, and the program's hashes of its server world (the build
// record, the terrain, every object's kind, owner, place and name) must be
// the values below in the optimised gcc build and the sanitized clang build
// alike. A change of the world's generation or the rules' data changes them:
// run this trial and take the lines it prints.
#include <gtest/gtest.h>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

class SeededQuickStartTrialTest : public TrialFixture {};

std::string SeededQuickStartWorld(const ProgramReport& r) {
    const size_t at = r.raw.find("#world ");
    return at == std::string::npos ? std::string() : r.raw.substr(at, r.raw.find('\n', at) - at);
}

TEST_F(SeededQuickStartTrialTest, OneSeedMakesAndPlaysOneGameInEveryBuild) {
    const std::string kFirstTurn =
        "#world turn 1 settings fd79fe99285b06a7 terrain aa18d934801a5ba0 objects 250 c6d2f21f4be73ed9";
    const std::string kFourthTurn =
        "#world turn 4 settings fd79fe99285b06a7 terrain aa18d934801a5ba0 objects 252 0cf6f6c2c8c9c1b2";
    auto qel = Launch("seeded", 31);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Planner", "seeded_trial"));
    ProgramReport r = qel->WaitFor([](const ProgramReport& now) { return !SeededQuickStartWorld(now).empty(); }, 60s);
    EXPECT_EQ(SeededQuickStartWorld(r), kFirstTurn) << "the world the seed made";
    // Three turns with no orders of his: the computer players' and the
    // turn server's draws follow the seed too.
    for (int turn = 2; turn <= 4; ++turn) {
        r = EndTurn(*qel);
        ASSERT_EQ(r.turn, turn) << r.raw;
    }
    r = qel->WaitFor([](const ProgramReport& now) { return SeededQuickStartWorld(now).find(" turn 4 ") != std::string::npos; }, 60s);
    EXPECT_EQ(SeededQuickStartWorld(r), kFourthTurn) << "the world three turns on";
}

}  // namespace
