// The tutorial tried as a new user would, in the real program: on a fresh
// per-user folder the main menu's Start Tutorial opens the game with the
// tutorial's panel, player 1's two cities and his infantry in view, and is
// left for the menu again.
// Driven by xdotool, PNGs in QEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

class StartTutorialTrialTest : public TrialFixture {};

TEST_F(StartTutorialTrialTest, TheMenusTutorialOpensTheGameWithItsPanelAndUnits) {
    auto qel = Launch("tutorial", 23);
    ASSERT_TRUE(qel) << "the main menu never showed";
    // The first run copied the shipped tutorial into the fresh folder.
    bool copied = false;
    for (const auto& entry : fs::recursive_directory_iterator(qel->UserFolder()))
        copied = copied || entry.path().filename() == "Tutorial.scen";
    EXPECT_TRUE(copied);

    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Single Player", "Start Tutorial"));
    ProgramReport r = qel->WaitFor(
        [](const ProgramReport& now) { return now.screen == "game" && now.turn >= 1 && now.turnState == 1; }, 240s);
    ASSERT_EQ(r.screen, "game") << r.raw;
    EXPECT_EQ(Dialog(r, "The tutorial file is invalid."), nullptr) << r.raw;
    // The tutorial shows its panel and no tip of the day.
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Tip of the Day") || now.Find("Exit Tutorial"); },
                     20s);
    if (const ShownWindow* tip = Dialog(r, "Tip of the Day")) {
        const ShownWindow* close = Inside(r, *tip, "Close");
        ASSERT_NE(close, nullptr) << r.raw;
        qel->Click(*close);
        r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Tip of the Day") == nullptr; }, 30s);
    }
    ASSERT_NO_FATAL_FAILURE(CloseCityDialogs(*qel));

    // The map's objects are reported once the world is free of the turn's update.
    r = qel->WaitFor([](const ProgramReport& now) { return now.ownCities >= 0 && !now.busy; }, 60s);
    qel->Shot("tutorial_trial_started");
    EXPECT_EQ(r.player, 1) << r.raw;
    EXPECT_NE(r.Find("Exit Tutorial"), nullptr) << "no tutorial panel: " << r.raw;
    EXPECT_EQ(r.ownCities, 2) << r.raw;
    EXPECT_EQ(r.Objects("unit", 1).size() + r.Objects("group", 1).size(), 1u) << r.raw;

    // Exit Tutorial: the panel goes and the screen is whole again.
    const ShownWindow* exitTutorial = r.Find("Exit Tutorial");
    ASSERT_NE(exitTutorial, nullptr) << r.raw;
    qel->Click(*exitTutorial);
    r = qel->WaitFor([](const ProgramReport& now) { return now.Find("Exit Tutorial") == nullptr; }, 30s);
    EXPECT_EQ(r.Find("Exit Tutorial"), nullptr) << r.raw;
    qel->Shot("tutorial_trial_exited");
    // Closing the window asks first, set to quit; Escape is the question's
    // Cancel and the game goes on.
    qel->Key("alt+F4");
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Exit Application") != nullptr; }, 60s);
    ASSERT_NE(Dialog(r, "Exit Application"), nullptr) << r.raw;
    qel->Shot("tutorial_trial_close_asks");
    qel->Key("Escape");
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Exit Application") == nullptr; }, 60s);
    EXPECT_EQ(Dialog(r, "Exit Application"), nullptr) << r.raw;
    EXPECT_EQ(r.screen, "game") << r.raw;
    ASSERT_TRUE(qel->Running());
    // And back to the menu, as from any game.
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu(*qel, "tutorial_trial"));
    qel->Shot("tutorial_trial_back_at_menu");
    CloseWithAltF4(*qel);
}

}  // namespace
