// A scenario made in the map editor and played, as a designer would: land
// brushed, the map made a two-player scenario, a city and a unit for each
// nation, a team of both, starting money, a reinforcement; saved, then
// chosen in New Game and started; the game's own state on turn 1 holds the
// teams, money and units. Driven by xdotool, PNGs in QEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

// The game's players as the program reports them ("#player N money M units
// U cities C"), its teams ("#team 1 2 name Allies") and reinforcements.
struct GameFacts {
    struct Player {
        long money = -1;
        int units = -1, cities = -1;
    };
    std::map<int, Player> players;
    std::vector<std::pair<std::vector<int>, std::string>> teams;
    int reinforcements = -1;
};

GameFacts ReadGame(const ProgramReport& r) {
    GameFacts facts;
    std::istringstream in(r.raw);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag, word;
        words >> tag;
        if (tag == "#player") {
            int number = 0;
            GameFacts::Player p;
            words >> number >> word >> p.money >> word >> p.units >> word >> p.cities;
            facts.players[number] = p;
        } else if (tag == "#team") {
            std::vector<int> members;
            while (words >> word && word != "name") members.push_back(std::stoi(word));
            std::string name;
            std::getline(words, name);
            if (!name.empty() && name[0] == ' ') name.erase(0, 1);
            facts.teams.emplace_back(members, name);
        } else if (tag == "#reinforcements") {
            words >> facts.reinforcements;
        }
    }
    return facts;
}

// The objects in play, from "#editor terrain N objects N name ...".
int EditorObjects(const ProgramReport& r) {
    const size_t at = r.raw.find("#editor terrain ");
    const size_t objects = at == std::string::npos ? at : r.raw.find(" objects ", at);
    return objects == std::string::npos ? -1 : std::atoi(r.raw.c_str() + objects + 9);
}

std::string EditorName(const ProgramReport& r) {
    const size_t at = r.raw.find("#editor ");
    if (at == std::string::npos) return {};
    const size_t name = r.raw.find(" name ", at);
    const size_t end = r.raw.find('\n', at);
    if (name == std::string::npos || name > end) return {};
    return r.raw.substr(name + 6, end - name - 6);
}

class ScenarioTrialTest : public TrialFixture {
protected:
    // The topmost dialog: the report lists the top-level windows from the
    // top down; the first that is neither the main window nor a tooltip.
    static const ShownWindow* TopDialog(const ProgramReport& r) {
        const ShownWindow* main = MainWindow(r);
        for (const ShownWindow& w : r.windows)
            if (w.depth == 0 && &w != main && w.kind != "QelTooltip") return &w;
        return nullptr;
    }
    // Clicks the shown window of this id, waiting for it.
    static void ClickId(QelProgram& qel, int id) {
        ProgramReport r = qel.WaitFor([id](const ProgramReport& now) { return now.FindId(id) != nullptr; }, 60s);
        const ShownWindow* w = r.FindId(id);
        ASSERT_NE(w, nullptr) << "no window " << id << ": " << r.raw;
        qel.Click(*w);
    }
    // Clicks the window of this id inside the topmost dialog.
    static void ClickInTop(QelProgram& qel, int id) {
        ProgramReport r;
        const ShownWindow* w = nullptr;
        for (int turn = 0; turn < 100 && !w; ++turn) {
            r = qel.Read();
            const ShownWindow* top = TopDialog(r);
            w = top ? Inside(r, *top, "", id) : nullptr;
            if (!w) std::this_thread::sleep_for(200ms);
        }
        ASSERT_NE(w, nullptr) << "no window " << id << " in the top dialog: " << r.raw;
        qel.Click(*w);
    }
    // Clicks the button of this text in the topmost dialog.
    static void PressInTop(QelProgram& qel, const std::string& text) {
        ProgramReport r;
        const ShownWindow* w = nullptr;
        for (int turn = 0; turn < 100 && !w; ++turn) {
            r = qel.Read();
            const ShownWindow* top = TopDialog(r);
            w = top ? Inside(r, *top, text) : nullptr;
            if (!w) std::this_thread::sleep_for(200ms);
        }
        ASSERT_NE(w, nullptr) << "no \"" << text << "\" in the top dialog: " << r.raw;
        qel.Click(*w);
    }
    // Types into the edit box of the topmost dialog (which must show `prompt`)
    // and presses its OK.
    static void AnswerPrompt(QelProgram& qel, const std::string& prompt, const std::string& text) {
        ProgramReport r = qel.WaitFor(
            [&](const ProgramReport& now) {
                const ShownWindow* top = TopDialog(now);
                return top && Inside(now, *top, prompt) && EditInside(now, *top);
            },
            60s);
        const ShownWindow* top = TopDialog(r);
        ASSERT_NE(top, nullptr) << r.raw;
        const ShownWindow* edit = EditInside(r, *top);
        ASSERT_NE(edit, nullptr) << r.raw;
        qel.Click(*edit);
        qel.Key("ctrl+a BackSpace");
        qel.Type(text);
        r = qel.WaitFor([&](const ProgramReport& now) {
            const ShownWindow* t = TopDialog(now);
            const ShownWindow* e = t ? EditInside(now, *t) : nullptr;
            return e && e->text == text;
        }, 30s);
        ASSERT_NO_FATAL_FAILURE(PressInTop(qel, "OK"));
    }
    // Waits for the topmost dialog to be one holding a window of this text.
    static void WaitForTop(QelProgram& qel, const std::string& text) {
        ProgramReport r = qel.WaitFor(
            [&](const ProgramReport& now) {
                const ShownWindow* top = TopDialog(now);
                return top && (top->text == text || Inside(now, *top, text));
            },
            60s);
        const ShownWindow* top = TopDialog(r);
        ASSERT_TRUE(top && (top->text == text || Inside(r, *top, text))) << "no dialog with \"" << text << "\": " << r.raw;
    }
    // Waits until no dialog is open over the main window.
    static void WaitForNoDialog(QelProgram& qel) {
        ProgramReport r = qel.WaitFor([](const ProgramReport& now) { return TopDialog(now) == nullptr; }, 60s);
        ASSERT_EQ(TopDialog(r), nullptr) << r.raw;
    }
    // Chooses a row of the tool-set popup.
    static void ChooseToolSet(QelProgram& qel, const std::string& set) {
        ASSERT_NO_FATAL_FAILURE(ClickId(qel, 8270));
        ASSERT_NO_FATAL_FAILURE(ChooseInPopup(qel, "-", set));
    }
    // The nation button's popup: its rows are "Unowned" then the players.
    static void ChooseNation(QelProgram& qel, int player) {
        ASSERT_NO_FATAL_FAILURE(ClickId(qel, 8094));
        ASSERT_NO_FATAL_FAILURE(ClickId(qel, 10001 + player));
        std::this_thread::sleep_for(500ms);
    }
};

TEST_F(ScenarioTrialTest, AScenarioMadeInTheEditorIsPlayedWithItsTeamsMoneyAndUnits) {
    auto qel = Launch("scenario", 37);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Editors", "Map/Scenario Editor"));
    ProgramReport r = qel->WaitFor(
        [](const ProgramReport& now) {
            return now.screen == "editor" && now.mapRight > now.mapLeft && EditorObjects(now) >= 0;
        },
        120s);
    ASSERT_EQ(r.screen, "editor") << r.raw;

    // The window maximised: the tools panel shows whole.
    const int width = MainWindow(r) ? MainWindow(r)->right - MainWindow(r)->left : 0;
    ASSERT_NO_FATAL_FAILURE(ClickId(*qel, 992));
    r = qel->WaitFor([width](const ProgramReport& now) {
        return MainWindow(now) && MainWindow(now)->right - MainWindow(now)->left > width && now.mapRight > now.mapLeft;
    }, 60s);

    // Map Settings: a scenario of two players.
    ASSERT_NO_FATAL_FAILURE(ClickId(*qel, 8081));
    const std::string settings = "Map Settings";
    r = qel->WaitFor([&](const ProgramReport& now) { return IdInDialog(now, settings, 8105) != nullptr; }, 60s);
    ASSERT_NE(IdInDialog(r, settings, 8105), nullptr) << r.raw;
    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, settings, 8105, "Scenario", "Map Type: Scenario"));
    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, settings, 8012, "2", "Number of Players: 2"));
    qel->Shot("scenario_trial_settings");
    r = qel->Read();
    const ShownWindow* dialog = Titled(r, settings);
    ASSERT_NE(dialog, nullptr) << r.raw;
    const ShownWindow* ok = Inside(r, *dialog, "OK");
    ASSERT_NE(ok, nullptr) << r.raw;
    qel->Click(*ok);
    r = qel->WaitFor([&](const ProgramReport& now) { return Titled(now, settings) == nullptr; }, 60s);
    ASSERT_EQ(Titled(r, settings), nullptr) << r.raw;


    // Land across the map's middle with the very large brush.
    for (int id : {8055, 8060, 8066}) ASSERT_NO_FATAL_FAILURE(ClickId(*qel, id));
    r = qel->WaitFor([](const ProgramReport& now) { return now.mapRight > now.mapLeft; }, 60s);
    const int cx = (r.mapLeft + r.mapRight) / 2, cy = (r.mapTop + r.mapBottom) / 2;
    for (int pass = 0; pass < 2; ++pass) {
        qel->MoveTo(cx - 120, cy);
        std::this_thread::sleep_for(100ms);
        qel->Xdo("mousedown 1");
        for (int step = 0; step <= 24; ++step) {
            qel->MoveTo(cx - 120 + step * 10, cy + (step % 3) * 4);
            std::this_thread::sleep_for(60ms);
        }
        qel->Xdo("mouseup 1");
        std::this_thread::sleep_for(300ms);
    }
    qel->Shot("scenario_trial_land");

    // A city and, in it, a unit for each nation.
    ASSERT_NO_FATAL_FAILURE(ChooseToolSet(*qel, "Tools: Map Objects"));
    for (int player = 1; player <= 2; ++player) {
        const int x = player == 1 ? cx - 60 : cx + 60;
        ASSERT_NO_FATAL_FAILURE(ChooseNation(*qel, player));
        ASSERT_NO_FATAL_FAILURE(ClickId(*qel, 8071));
        qel->ClickAt(x, cy);
        std::this_thread::sleep_for(500ms);
        ASSERT_NO_FATAL_FAILURE(ClickId(*qel, 8078));
        qel->ClickAt(x, cy);
        std::this_thread::sleep_for(500ms);
    }
    r = qel->WaitFor([](const ProgramReport& now) { return EditorObjects(now) >= 4; }, 30s);
    qel->Shot("scenario_trial_objects");
    ASSERT_EQ(EditorObjects(r), 4) << "two cities and two units: " << r.raw;

    // A reinforcement for player 1 at a city.
    ASSERT_NO_FATAL_FAILURE(ClickId(*qel, 8906));
    ASSERT_NO_FATAL_FAILURE(WaitForTop(*qel, "Reinforcements"));
    ASSERT_NO_FATAL_FAILURE(ClickInTop(*qel, 8298));
    ASSERT_NO_FATAL_FAILURE(WaitForTop(*qel, "Location:"));
    ASSERT_NO_FATAL_FAILURE(ClickInTop(*qel, 8907));
    ASSERT_NO_FATAL_FAILURE(ChooseInPopup(*qel, "-", "   No Name"));
    qel->Shot("scenario_trial_new_reinforcement");
    ASSERT_NO_FATAL_FAILURE(PressInTop(*qel, "OK"));
    r = qel->WaitFor([](const ProgramReport& now) { return now.FindId(10000) && TopDialog(now) &&
                                                         !Inside(now, *TopDialog(now), "Location:"); }, 60s);
    qel->Shot("scenario_trial_reinforcements");
    ASSERT_NO_FATAL_FAILURE(PressInTop(*qel, "OK"));
    ASSERT_NO_FATAL_FAILURE(WaitForNoDialog(*qel));

    // The Map/Scenario tools: a team of both players, and starting money.
    ASSERT_NO_FATAL_FAILURE(ChooseToolSet(*qel, "Tools: Map/Scenario"));
    ASSERT_NO_FATAL_FAILURE(ClickId(*qel, 8534));
    ASSERT_NO_FATAL_FAILURE(WaitForTop(*qel, "Create Team"));
    ASSERT_NO_FATAL_FAILURE(PressInTop(*qel, "Create Team"));
    ASSERT_NO_FATAL_FAILURE(AnswerPrompt(*qel, "Team:", "Allies"));
    ASSERT_NO_FATAL_FAILURE(ClickInTop(*qel, 19000));
    ASSERT_NO_FATAL_FAILURE(ClickInTop(*qel, 20000));
    ASSERT_NO_FATAL_FAILURE(ClickInTop(*qel, 20001));
    qel->Shot("scenario_trial_team");
    ASSERT_NO_FATAL_FAILURE(PressInTop(*qel, "Close"));
    ASSERT_NO_FATAL_FAILURE(WaitForNoDialog(*qel));

    ASSERT_NO_FATAL_FAILURE(ClickId(*qel, 8703));
    for (const auto& entry : {std::pair<int, std::string>{10000, "1234"}, std::pair<int, std::string>{10004, "567"}}) {
        const std::string money = entry.second;
        ASSERT_NO_FATAL_FAILURE(ClickInTop(*qel, entry.first));
        ASSERT_NO_FATAL_FAILURE(AnswerPrompt(*qel, "Money", money));
        r = qel->WaitFor([money](const ProgramReport& now) { return now.Find(money) != nullptr; }, 30s);
        ASSERT_NE(r.Find(money), nullptr) << r.raw;
    }
    qel->Shot("scenario_trial_money");
    ASSERT_NO_FATAL_FAILURE(PressInTop(*qel, "OK"));
    ASSERT_NO_FATAL_FAILURE(WaitForNoDialog(*qel));

    // Saved as "Twin".
    ASSERT_NO_FATAL_FAILURE(ClickId(*qel, 8088));
    ASSERT_NO_FATAL_FAILURE(WaitForTop(*qel, "Save Scenario"));
    r = qel->Read();
    const ShownWindow* save = TopDialog(r);
    ASSERT_NE(save, nullptr) << r.raw;
    const ShownWindow* name = EditInside(r, *save);
    ASSERT_NE(name, nullptr) << r.raw;
    qel->Click(*name);
    qel->Key("ctrl+a BackSpace");
    qel->Type("Twin");
    r = qel->WaitFor([](const ProgramReport& now) {
        const ShownWindow* t = TopDialog(now);
        const ShownWindow* e = t ? EditInside(now, *t) : nullptr;
        return e && e->text == "Twin";
    }, 30s);
    ASSERT_NO_FATAL_FAILURE(PressInTop(*qel, "Save"));
    r = qel->WaitFor([](const ProgramReport& now) { return EditorName(now) == "Twin"; }, 60s);
    ASSERT_EQ(EditorName(r), "Twin") << r.raw;
    qel->Shot("scenario_trial_saved");

    // Load Map lists it; its details name the rules set as a link, which opens
    // the game manual at that rules set. The load itself is cancelled.
    ASSERT_NO_FATAL_FAILURE(ClickId(*qel, 8087));
    ASSERT_NO_FATAL_FAILURE(WaitForTop(*qel, "Load Scenario"));
    auto twinRow = [](const ProgramReport& now) -> const ShownWindow* {
        for (const ShownWindow& w : now.windows)
            if (w.depth > 0 && w.text.find("Scenario: Twin") != std::string::npos) return &w;
        return nullptr;
    };
    r = qel->WaitFor([&](const ProgramReport& now) { return twinRow(now) != nullptr; }, 60s);
    ASSERT_NE(twinRow(r), nullptr) << r.raw;
    ShownWindow twin = *twinRow(r);
    // A click the list took before it settled selects nothing: clicked again.
    for (int click = 0; click < 3 && !r.FindId(8675); ++click) {
        qel->Click(twin);
        r = qel->WaitFor([](const ProgramReport& now) { return now.FindId(8675) != nullptr; }, 10s);
        if (twinRow(r)) twin = *twinRow(r);
    }
    const ShownWindow* rules = r.FindId(8675);
    ASSERT_NE(rules, nullptr) << "no rules link: " << r.raw;
    qel->Shot("scenario_trial_load_details");
    qel->Click(*rules);
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Game Manual") != nullptr; }, 60s);
    ASSERT_NE(Dialog(r, "Game Manual"), nullptr) << "the rules link opened nothing: " << r.raw;
    // At the scenario's rules set (the shipped one), not a page of the server's.
    r = qel->WaitFor([](const ProgramReport& now) { return now.Find("Rules: Official 1900-2030") != nullptr; }, 30s);
    EXPECT_NE(r.Find("Rules: Official 1900-2030"), nullptr) << r.raw;
    qel->Shot("scenario_trial_rules_manual");
    const ShownWindow* manual = Dialog(r, "Game Manual");
    qel->ClickAt(manual->right - 16, manual->top + 10);  // its caption's close box
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Game Manual") == nullptr; }, 30s);
    ASSERT_EQ(Dialog(r, "Game Manual"), nullptr) << r.raw;
    ASSERT_NO_FATAL_FAILURE(PressInTop(*qel, "Cancel"));
    ASSERT_NO_FATAL_FAILURE(WaitForNoDialog(*qel));

    // New Game on it: player 1 is this user, player 2 the computer.
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu(*qel, "scenario_trial"));
    r = qel->Read();
    ASSERT_NE(MainWindow(r), nullptr) << r.raw;
    EXPECT_EQ(MainWindow(r)->text.find("Twin"), std::string::npos) << "the editor's title stayed: " << r.raw;
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Single Player", "New Game"));
    const std::string setup = "Game Setup";
    r = qel->WaitFor([&](const ProgramReport& now) { return IdInDialog(now, setup, 8019) != nullptr; }, 60s);
    ASSERT_NE(IdInDialog(r, setup, 8019), nullptr) << r.raw;
    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, setup, 8019, "Twin", "Load Scenario: Twin"));
    // The player rows lie below the panel's fold: wheeled into view.
    r = qel->Read();
    if (const ShownWindow* panel = Titled(r, setup)) {
        qel->MoveTo((panel->left + panel->right) / 2, (panel->top + panel->bottom) / 2);
        qel->Xdo("click --repeat 8 --delay 80 5");
        std::this_thread::sleep_for(500ms);
    }
    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, setup, 20011, "Local Player", "Local Player"));
    ASSERT_NO_FATAL_FAILURE(ChooseFor(*qel, setup, 20021, "Novice AI", "Novice AI"));
    qel->Shot("scenario_trial_setup");
    r = qel->Read();
    dialog = Titled(r, setup);
    ASSERT_NE(dialog, nullptr) << r.raw;
    ok = Inside(r, *dialog, "OK");
    ASSERT_NE(ok, nullptr) << r.raw;
    qel->Click(*ok);
    r = qel->WaitFor([](const ProgramReport& now) {
        return Dialog(now, "Choose a Player Name") != nullptr || (now.screen == "game" && now.turn >= 1);
    }, 120s);
    if (Dialog(r, "Choose a Player Name")) {
        ASSERT_NO_FATAL_FAILURE(AnswerPrompt(*qel, "Choose a Player Name", "Ann"));
    }

    r = qel->WaitFor([](const ProgramReport& now) {
        return now.screen == "game" && now.turn >= 1 && now.turnState == 1 && ReadGame(now).players.size() == 2;
    }, 240s);
    ASSERT_EQ(r.screen, "game") << r.raw;
    EXPECT_EQ(r.turn, 1) << r.raw;
    qel->Shot("scenario_trial_game");
    const GameFacts game = ReadGame(r);
    ASSERT_EQ(game.players.size(), 2u) << r.raw;
    EXPECT_EQ(game.players.at(1).money, 1234) << r.raw;
    // The computer player deals from its first moment: near its starting money.
    EXPECT_NEAR(game.players.at(2).money, 567, 60) << r.raw;
    for (int player = 1; player <= 2; ++player) {
        EXPECT_EQ(game.players.at(player).cities, 1) << player << ": " << r.raw;
        EXPECT_EQ(game.players.at(player).units, 1) << player << ": " << r.raw;
    }
    ASSERT_EQ(game.teams.size(), 1u) << r.raw;
    EXPECT_EQ(game.teams[0].second, "Allies");
    EXPECT_EQ(game.teams[0].first, (std::vector<int>{1, 2})) << r.raw;
    EXPECT_EQ(game.reinforcements, 1) << r.raw;
    CloseWithAltF4(*qel);
}

}  // namespace
