// Setting up a game and the preferences tried as a new user would, in the
// real program on a desktop of its own: New Game, a random map, four players
// of chosen kinds, OK and a typed name to the game screen; then Preferences
// from the game screen with a hot key changed and written. Driven by
// xdotool, each step waited for in the program's report, PNGs in
// QEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

class SetupTrialTest : public TrialFixture {
protected:
    // The first file of that name under the per-user folder.
    static fs::path FindUserFile(const QelProgram& qel, const std::string& name) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(qel.UserFolder(), ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->path().filename() == name) return it->path();
        return {};
    }

    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Main menu, New Game; "Generate Random Map" from the map button's popup;
// four players, rows 2 to 4 Veteran, Elite and Novice AI; OK; "Ann" at the
// name prompt; the game screen with the record kept for Restore.
TEST_F(SetupTrialTest, NewGameOnARandomMapWithFourChosenPlayersStartsTheGame) {
    const std::string setup = "Game Setup";
    auto qel = Launch("setup_new_game", 23);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Single Player", "New Game"));
    ProgramReport r = qel->WaitFor([&](const ProgramReport& now) { return IdInDialog(now, setup, 8019) != nullptr; }, 60s);
    ASSERT_NE(IdInDialog(r, setup, 8019), nullptr) << r.raw;
    qel->Shot("setup_trial_opened");

    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, setup, 8019, "Generate Random Map", "Generate Random Map"));
    // A random map's size is the user's: the width's arrows are live.
    r = qel->Read();
    const ShownWindow* dialog = Titled(r, setup);
    ASSERT_NE(dialog, nullptr) << r.raw;
    const ShownWindow* widthSpin = nullptr;
    for (const ShownWindow* w : r.Inside(*dialog))
        if (w->id == 1000 && !widthSpin) widthSpin = w;
    ASSERT_NE(widthSpin, nullptr) << r.raw;
    EXPECT_FALSE(widthSpin->disabled) << r.raw;

    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, setup, 8012, "4", "Number of Players: 4"));
    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, setup, 20021, "Veteran AI", "Veteran AI"));
    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, setup, 20031, "Elite AI", "Elite AI"));
    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, setup, 20041, "Novice AI", "Novice AI"));
    qel->Shot("setup_trial_filled");

    r = qel->Read();
    dialog = Titled(r, setup);
    ASSERT_NE(dialog, nullptr) << r.raw;
    const ShownWindow* ok = Inside(r, *dialog, "OK");
    ASSERT_NE(ok, nullptr) << r.raw;
    qel->Click(*ok);
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Choose a Player Name") != nullptr; }, 60s);
    const ShownWindow* prompt = Dialog(r, "Choose a Player Name");
    ASSERT_NE(prompt, nullptr) << r.raw;
    const ShownWindow* edit = EditInside(r, *prompt);
    ASSERT_NE(edit, nullptr) << r.raw;
    qel->Click(*edit);
    qel->Key("ctrl+a BackSpace");
    qel->Type("Ann");
    r = qel->WaitFor([](const ProgramReport& now) {
        const ShownWindow* d = Dialog(now, "Choose a Player Name");
        const ShownWindow* e = d ? EditInside(now, *d) : nullptr;
        return e && e->text == "Ann";
    }, 30s);
    prompt = Dialog(r, "Choose a Player Name");
    ASSERT_NE(prompt, nullptr) << r.raw;
    qel->Shot("setup_trial_name");
    ok = Inside(r, *prompt, "OK");
    ASSERT_NE(ok, nullptr) << r.raw;
    qel->Click(*ok);

    r = qel->WaitFor([](const ProgramReport& now) { return now.screen == "game" && now.turn >= 1 && now.turnState == 1; },
                     240s);
    ASSERT_EQ(r.screen, "game") << r.raw;
    ASSERT_EQ(r.turnState, 1) << r.raw;
    qel->Shot("setup_trial_first_frame");
    EXPECT_FALSE(FindUserFile(*qel, "LastGameSettings.data").empty());
    CloseWithAltF4(*qel);
}

// From the game screen, Preferences; "D" chosen for "Upgrade:" (the key of
// "Center On Selected Items:" too) is shown and written under [Hotkeys].
TEST_F(SetupTrialTest, PreferencesTakeAChangedHotKey) {
    const std::string prefs = "Preferences";
    auto qel = Launch("setup_preferences", 29);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Ann", "setup_trial_prefs"));
    ProgramReport r = qel->WaitFor([](const ProgramReport& now) { return now.FindId(8027) != nullptr; }, 30s);
    const ShownWindow* open = r.FindId(8027);
    ASSERT_NE(open, nullptr) << r.raw;
    qel->Click(*open);
    r = qel->WaitFor([&](const ProgramReport& now) { return IdInDialog(now, prefs, 9901) != nullptr; }, 60s);
    ASSERT_NE(IdInDialog(r, prefs, 9901), nullptr) << r.raw;
    qel->Shot("setup_trial_prefs_top");

    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, prefs, 9901, "D", "D"));
    qel->MoveTo(10, 10);
    qel->Shot("setup_trial_prefs_hot_key");
    r = qel->Read();
    const ShownWindow* dialog = Titled(r, prefs);
    ASSERT_NE(dialog, nullptr) << r.raw;
    const ShownWindow* close = nullptr;
    for (const char* caption : {"OK", "Close"})
        if (!close) close = Inside(r, *dialog, caption);
    ASSERT_NE(close, nullptr) << r.raw;
    qel->Click(*close);
    r = qel->WaitFor([&](const ProgramReport& now) { return Titled(now, prefs) == nullptr; }, 30s);
    ASSERT_EQ(Titled(r, prefs), nullptr) << r.raw;

    const fs::path profile = FindUserFile(*qel, "Profile.ini");
    ASSERT_FALSE(profile.empty());
    const std::string text = ReadFile(profile);
    const size_t section = text.find("[Hotkeys]");
    ASSERT_NE(section, std::string::npos) << text;
    EXPECT_NE(text.find("ID_HOTKEY_UPGRADE=68", section), std::string::npos) << text;
    CloseWithAltF4(*qel);
}

}  // namespace
