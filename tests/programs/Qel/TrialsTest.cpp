// The game tried as a new user would: the real program on a desktop of its
// own with a fresh per-user folder, a seeded Quick Start game, the pointer
// and keys moved with xdotool, each step waited for in the report of what
// the program shows (QelDriver.h), a PNG of each step in QEL_SCREENSHOT_DIR.
// Under the sanitizers a report at the exit fails the exit status.
//
#include <gtest/gtest.h>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

// The main window: the largest of the top-level windows.
const ShownWindow* MainWindow(const ProgramReport& r) {
    const ShownWindow* main = nullptr;
    for (const ShownWindow& w : r.windows)
        if (w.depth == 0 && (!main || (w.right - w.left) * (w.bottom - w.top) >
                                          (main->right - main->left) * (main->bottom - main->top)))
            main = &w;
    return main;
}

// A top-level window (a dialog) whose text, or a window's in it, holds the part.
const ShownWindow* Dialog(const ProgramReport& r, const std::string& part) {
    const ShownWindow* main = MainWindow(r);
    for (const ShownWindow& w : r.windows) {
        if (w.depth != 0 || &w == main) continue;
        if (w.text.find(part) != std::string::npos) return &w;
        for (const ShownWindow* inside : r.Inside(w))
            if (inside->text.find(part) != std::string::npos) return &w;
    }
    return nullptr;
}

// A shown window with the text inside the given one.
const ShownWindow* Inside(const ProgramReport& r, const ShownWindow& parent, const std::string& text) {
    for (const ShownWindow* w : r.Inside(parent))
        if (w->text == text) return w;
    return nullptr;
}

const ShownWindow* EditInside(const ProgramReport& r, const ShownWindow& parent) {
    for (const ShownWindow* w : r.Inside(parent))
        if (w->kind == "EDIT" || w->kind.find("Edit") != std::string::npos) return w;
    return nullptr;
}

class TrialTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = fs::temp_directory_path() / ("qel_trials_" + std::to_string(::getpid()));
        fs::remove_all(s_folder);
        fs::create_directories(s_folder);
        s_desktop = new Desktop;
        s_ready = s_desktop->Start(s_folder);
    }
    static void TearDownTestSuite() {
        delete s_desktop;
        s_desktop = nullptr;
        std::error_code ec;
        fs::remove_all(s_folder, ec);
    }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "no Xvfb with openbox here";
        if (s_desktop->Run("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
    }

    // The program with a fresh per-user folder, at its main menu.
    std::unique_ptr<QelProgram> Launch(const std::string& name, unsigned seed) {
        // Nothing in it yet: the first run fills it (rules sets, maps).
        fs::create_directories(s_folder / name);
        auto program = std::make_unique<QelProgram>(*s_desktop, s_folder / name);
        if (!program->Start(seed)) return nullptr;
        return program;
    }

    // A main-menu item under its hover heading: the pointer rests on the
    // heading until the item shows, then clicks it.
    static void ChooseFromMenu(QelProgram& qel, const std::string& heading, const std::string& item) {
        ProgramReport r;
        const ShownWindow* head = qel.WaitForText(heading, r, 60s);
        ASSERT_NE(head, nullptr) << r.raw;
        qel.MoveTo(head->CentreX(), head->CentreY());
        const ShownWindow* entry = qel.WaitForText(item, r, 30s);
        ASSERT_NE(entry, nullptr) << r.raw;
        qel.Click(*entry);
    }

    // Quick Start from the main menu with the name typed, to the game screen
    // giving the first turn's orders.
    static void QuickStart(QelProgram& qel, const std::string& name, const std::string& shots) {
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(qel, "Single Player", "Quick Start"));
        ProgramReport r =
            qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Quick Start") != nullptr; }, 60s);
        const ShownWindow* dialog = Dialog(r, "Quick Start");
        ASSERT_NE(dialog, nullptr) << r.raw;
        const ShownWindow* edit = EditInside(r, *dialog);
        ASSERT_NE(edit, nullptr) << r.raw;
        qel.Click(*edit);
        qel.Key("ctrl+a BackSpace");
        qel.Type(name);
        r = qel.WaitFor([&](const ProgramReport& now) {
            const ShownWindow* d = Dialog(now, "Quick Start");
            const ShownWindow* e = d ? EditInside(now, *d) : nullptr;
            return e && e->text == name;
        }, 30s);
        dialog = Dialog(r, "Quick Start");
        ASSERT_NE(dialog, nullptr) << r.raw;
        qel.Shot(shots + "_quick_start");
        const ShownWindow* ok = Inside(r, *dialog, "OK");
        ASSERT_NE(ok, nullptr) << r.raw;
        qel.Click(*ok);
        r = qel.WaitFor([](const ProgramReport& now) { return now.screen == "game" && now.turn >= 1 && now.turnState == 1; },
                        240s);
        ASSERT_EQ(r.screen, "game") << r.raw;
        ASSERT_EQ(r.turnState, 1) << r.raw;
        // The tip of the day comes once a run, over the new game.
        r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Tip of the Day") != nullptr; }, 20s);
        if (const ShownWindow* tip = Dialog(r, "Tip of the Day")) {
            qel.Shot(shots + "_tip");
            const ShownWindow* close = Inside(r, *tip, "Close");
            ASSERT_NE(close, nullptr) << r.raw;
            qel.Click(*close);
            r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Tip of the Day") == nullptr; }, 30s);
            ASSERT_EQ(Dialog(r, "Tip of the Day"), nullptr) << r.raw;
        }
        ASSERT_NO_FATAL_FAILURE(CloseCityDialogs(qel));
    }

    // A new turn opens the city dialog of each city that needs orders, one
    // after another: each is closed as it comes.
    static void CloseCityDialogs(QelProgram& qel) {
        auto cityDialog = [](const ProgramReport& now) { return Dialog(now, "Pause Production"); };
        for (int shown = 0; shown < 20; ++shown) {
            ProgramReport r = qel.WaitFor([&](const ProgramReport& now) { return cityDialog(now) != nullptr; }, 5s);
            const ShownWindow* dialog = cityDialog(r);
            if (!dialog) return;
            const ShownWindow* close = Inside(r, *dialog, "Close");
            ASSERT_NE(close, nullptr) << r.raw;
            qel.Click(*close);
            // The next city's dialog may take this one's place at once.
            qel.WaitFor([&](const ProgramReport& now) { return cityDialog(now) == nullptr; }, 5s);
        }
        FAIL() << "city dialogs kept coming";
    }

    // End Turn, then the next turn arriving back at giving orders.
    static ProgramReport EndTurn(QelProgram& qel) {
        // The End Turn button (its caption reads "Submit Orders").
        ProgramReport r = qel.WaitFor([](const ProgramReport& now) { return now.FindId(8009) != nullptr; }, 30s);
        const int turn = r.turn;
        const ShownWindow* end = r.FindId(8009);
        EXPECT_NE(end, nullptr) << r.raw;
        if (!end) return r;
        qel.Click(*end);
        // Orders left ungiven (research, resources): the warning asks, and
        // he submits all the same.
        r = qel.WaitFor([turn](const ProgramReport& now) { return Dialog(now, "Submit Turn") || now.turn > turn; }, 10s);
        if (const ShownWindow* warning = Dialog(r, "Submit Turn")) {
            const ShownWindow* submit = Inside(r, *warning, "Submit Turn");
            EXPECT_NE(submit, nullptr) << r.raw;
            if (submit) qel.Click(*submit);
        }
        r = qel.WaitFor([turn](const ProgramReport& now) { return now.turn == turn + 1 && now.turnState == 1; }, 240s);
        EXPECT_EQ(r.turn, turn + 1) << r.raw;
        CloseCityDialogs(qel);
        return qel.Read();
    }

    // The main window's caption close: the game asks, and its first choice
    // goes back to the main menu.
    static void LeaveToMenu(QelProgram& qel, const std::string& shots) {
        ProgramReport r = qel.Read();
        const ShownWindow* main = MainWindow(r);
        ASSERT_NE(main, nullptr) << r.raw;
        const ShownWindow* close = nullptr;
        for (const ShownWindow* w : r.Inside(*main))
            if (w->id == 990 && w->depth == main->depth + 1) close = w;
        ASSERT_NE(close, nullptr) << r.raw;
        qel.Click(*close);
        r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Return to Main Menu") != nullptr; }, 60s);
        const ShownWindow* ask = Dialog(r, "Return to Main Menu");
        if (!ask) qel.Shot(shots + "_no_exit_question");
        ASSERT_NE(ask, nullptr) << r.raw;
        qel.Shot(shots + "_exit_asked");
        const ShownWindow* ok = Inside(r, *ask, "OK");
        ASSERT_NE(ok, nullptr) << r.raw;
        qel.Click(*ok);
        r = qel.WaitFor([](const ProgramReport& now) { return now.screen == "menu"; }, 120s);
        ASSERT_EQ(r.screen, "menu") << r.raw;
    }

    static void CloseWithAltF4(QelProgram& qel) {
        qel.Key("alt+F4");
        const int status = qel.WaitForExit(120s);
        ASSERT_NE(status, -1) << "still running";
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a sanitizer's report or a failed exit";
    }

    static fs::path s_folder;
    static Desktop* s_desktop;
    static bool s_ready;
};

fs::path TrialTest::s_folder;
Desktop* TrialTest::s_desktop = nullptr;
bool TrialTest::s_ready = false;

// The menu, Quick Start with a typed name, the map around his cities, Exit
// to the menu, Alt+F4.
TEST_F(TrialTest, QuickStartShowsTheGameAroundHisCitiesAndLeavesToTheMenu) {
    auto qel = Launch("quick_start", 7);
    ASSERT_TRUE(qel) << "the main menu never showed";
    qel->Shot("trial_start_menu");
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Ada", "trial_start"));
    ProgramReport r = qel->Read();
    qel->Shot("trial_start_game_screen");
    const ShownWindow* main = MainWindow(r);
    ASSERT_NE(main, nullptr);
    EXPECT_GT(r.mapRight - r.mapLeft, 400) << r.raw;
    EXPECT_GT(r.ownCities, 0) << r.raw;
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu(*qel, "trial_start"));
    qel->Shot("trial_start_back_at_menu");
    CloseWithAltF4(*qel);
}

// A unit selected by a click and ordered by a right click; End Turn through
// the real turn server and computer players to turn 3.
TEST_F(TrialTest, OrdersAUnitAndEndsTurnsToTurnThree) {
    auto qel = Launch("turns", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Bo", "trial_turns"));
    ProgramReport r = qel->Read();
    std::vector<const ShownObject*> units = r.Objects("unit", r.player);
    for (const ShownObject* group : r.Objects("group", r.player)) units.push_back(group);
    // His units may all stand in his cities at the start: then a city.
    for (const ShownObject* city : r.Objects("city", r.player)) units.push_back(city);
    ASSERT_FALSE(units.empty()) << r.raw;
    const ShownObject unit = *units.front();
    qel->ClickAt(unit.x, unit.y);
    r = qel->WaitFor([&](const ProgramReport& now) {
        for (const ShownObject& o : now.objects)
            if (o.id == unit.id) return o.selected;
        return false;
    }, 60s);
    bool selected = false;
    for (const ShownObject& o : r.objects) selected = selected || (o.id == unit.id && o.selected);
    ASSERT_TRUE(selected) << r.raw;
    qel->Shot("trial_turns_selected");
    // A move towards the map's middle.
    const int toX = (unit.x + (r.mapLeft + r.mapRight) / 2) / 2, toY = (unit.y + (r.mapTop + r.mapBottom) / 2) / 2;
    qel->ClickAt(toX, toY, 3);
    qel->Shot("trial_turns_ordered");

    r = EndTurn(*qel);
    ASSERT_EQ(r.turn, 2);
    qel->Shot("trial_turns_turn2");
    r = EndTurn(*qel);
    ASSERT_EQ(r.turn, 3);
    qel->Shot("trial_turns_turn3");
    CloseWithAltF4(*qel);
}

// A turn played, saved as "First", the menu, Load Game lists it, loaded, one
// more turn, Alt+F4.
TEST_F(TrialTest, SavesLeavesLoadsAndPlaysOn) {
    auto qel = Launch("save_load", 13);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Cy", "trial_save"));
    ProgramReport r = EndTurn(*qel);
    ASSERT_EQ(r.turn, 2);

    // Save as "First".
    const ShownWindow* save = r.FindId(8088);
    ASSERT_NE(save, nullptr) << r.raw;
    qel->Click(*save);
    auto saveDialog = [](const ProgramReport& now) -> const ShownWindow* {
        for (const ShownWindow& w : now.windows)
            if (w.depth == 0 && Inside(now, w, "Save") && EditInside(now, w)) return &w;
        return nullptr;
    };
    r = qel->WaitFor([&](const ProgramReport& now) { return saveDialog(now) != nullptr; }, 60s);
    const ShownWindow* dialog = saveDialog(r);
    ASSERT_NE(dialog, nullptr) << r.raw;
    const ShownWindow* name = EditInside(r, *dialog);
    ASSERT_NE(name, nullptr) << r.raw;
    qel->Click(*name);
    qel->Key("ctrl+a BackSpace");
    qel->Type("First");
    r = qel->WaitFor([&](const ProgramReport& now) {
        const ShownWindow* d = saveDialog(now);
        return d && EditInside(now, *d)->text == "First";
    }, 30s);
    dialog = saveDialog(r);
    ASSERT_NE(dialog, nullptr) << r.raw;
    qel->Shot("trial_save_dialog");
    const ShownWindow* saveButton = Inside(r, *dialog, "Save");
    ASSERT_NE(saveButton, nullptr) << r.raw;
    qel->Click(*saveButton);
    r = qel->WaitFor([&](const ProgramReport& now) { return saveDialog(now) == nullptr; }, 60s);
    ASSERT_EQ(saveDialog(r), nullptr) << r.raw;

    ASSERT_NO_FATAL_FAILURE(LeaveToMenu(*qel, "trial_save"));

    // Load Game lists "First"; it loads at turn 2.
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Single Player", "Load Game"));
    // The list draws its rows itself, the most recently saved first: "First"
    // (the turn's autosave came before it; both are of turn 2).
    r = qel->WaitFor([](const ProgramReport& now) { return now.FindId(10000) && Dialog(now, "Load Game"); }, 60s);
    const ShownWindow* first = r.FindId(10000);
    ASSERT_NE(first, nullptr) << r.raw;
    qel->Click(*first);
    qel->Shot("trial_save_load_dialog");
    const ShownWindow* load = qel->WaitForText("Load", r, 30s);
    ASSERT_NE(load, nullptr) << r.raw;
    qel->Click(*load);
    r = qel->WaitFor([](const ProgramReport& now) { return now.screen == "game" && now.turnState == 1; }, 240s);
    ASSERT_EQ(r.screen, "game") << r.raw;
    EXPECT_EQ(r.turn, 2) << r.raw;
    ASSERT_NO_FATAL_FAILURE(CloseCityDialogs(*qel));
    qel->Shot("trial_save_loaded");
    r = EndTurn(*qel);
    EXPECT_EQ(r.turn, 3);
    qel->Shot("trial_save_turn3");
    CloseWithAltF4(*qel);
}

// His city's dialog opened by a double click on the map, an item queued;
// the reports panel's turn summary, its city list and a city opened from it.
TEST_F(TrialTest, CityDialogAndCityList) {
    auto qel = Launch("city_and_reports", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Di", "trial_city"));
    ProgramReport r = qel->Read();
    const auto cities = r.Objects("city", r.player);
    ASSERT_FALSE(cities.empty()) << r.raw;

    // The pointers go with the report they came from.
    const std::string cityName = cities[0]->name;
    qel->ClickAt(cities[0]->x, cities[0]->y, 1, 2);
    auto cityDialog = [](const ProgramReport& now) { return Dialog(now, " Production"); };
    r = qel->WaitFor([&](const ProgramReport& now) { return cityDialog(now) != nullptr; }, 60s);
    const ShownWindow* dialog = cityDialog(r);
    ASSERT_NE(dialog, nullptr) << r.raw;
    auto rowsOf = [](const ProgramReport& now, const ShownWindow& d, int first) {
        std::vector<const ShownWindow*> rows;
        for (const ShownWindow* w : now.Inside(d))
            if (w->id >= first && w->id < first + 10000 && !w->disabled) rows.push_back(w);
        return rows;
    };
    const size_t queued = rowsOf(r, *dialog, 20000).size();
    const auto options = rowsOf(r, *dialog, 10000);
    ASSERT_FALSE(options.empty()) << r.raw;
    qel->Shot("trial_city_dialog");
    // The first unit row in view (the list is taller than its window).
    const ShownWindow* unitRow = nullptr;
    for (const ShownWindow* o : options)
        if (o->id > 10000 && (!unitRow || o->top < unitRow->top)) unitRow = o;
    ASSERT_NE(unitRow, nullptr) << r.raw;
    qel->Click(*unitRow);
    r = qel->WaitFor([&](const ProgramReport& now) {
        const ShownWindow* d = cityDialog(now);
        return d && rowsOf(now, *d, 20000).size() > queued;
    }, 60s);
    dialog = cityDialog(r);
    ASSERT_NE(dialog, nullptr) << r.raw;
    EXPECT_GT(rowsOf(r, *dialog, 20000).size(), queued) << r.raw;
    qel->Shot("trial_city_queued");
    const ShownWindow* closeCity = Inside(r, *dialog, "Close");
    ASSERT_NE(closeCity, nullptr) << r.raw;
    qel->Click(*closeCity);
    r = qel->WaitFor([&](const ProgramReport& now) { return cityDialog(now) == nullptr; }, 60s);
    ASSERT_EQ(cityDialog(r), nullptr) << r.raw;
    qel->Shot("trial_city_turn_summary");

    // The Reports view: the city list, a city's production opened from it.
    const ShownWindow* tab = r.FindId(8890);
    ASSERT_NE(tab, nullptr) << r.raw;
    qel->Click(*tab);
    const ShownWindow* list = qel->WaitForText("City List", r, 60s);
    ASSERT_NE(list, nullptr) << r.raw;
    qel->Click(*list);
    // The list's rows name his cities; its title is drawn, not a window's text.
    auto cityListDialog = [&](const ProgramReport& now) -> const ShownWindow* {
        const ShownWindow* d = Dialog(now, cityName);
        return d && !cityDialog(now) ? d : nullptr;
    };
    r = qel->WaitFor([&](const ProgramReport& now) { return cityListDialog(now) != nullptr; }, 60s);
    const ShownWindow* cityList = cityListDialog(r);
    ASSERT_NE(cityList, nullptr) << r.raw;
    const ShownWindow* production = nullptr;
    for (const ShownWindow* w : r.Inside(*cityList))
        if (w->id == 10001) production = w;
    ASSERT_NE(production, nullptr) << r.raw;
    qel->Shot("trial_city_list");
    qel->Click(*production);
    r = qel->WaitFor([&](const ProgramReport& now) { return cityDialog(now) != nullptr; }, 60s);
    dialog = cityDialog(r);
    ASSERT_NE(dialog, nullptr) << r.raw;
    qel->Shot("trial_city_from_list");
    const ShownWindow* cancel = Inside(r, *dialog, "Close");
    ASSERT_NE(cancel, nullptr) << r.raw;
    qel->Click(*cancel);
    r = qel->WaitFor([&](const ProgramReport& now) { return cityDialog(now) == nullptr; }, 60s);
    cityList = cityListDialog(r);
    ASSERT_NE(cityList, nullptr) << r.raw;
    const ShownWindow* close = Inside(r, *cityList, "Close");
    ASSERT_NE(close, nullptr) << r.raw;
    qel->Click(*close);
    r = qel->WaitFor([&](const ProgramReport& now) { return cityListDialog(now) == nullptr; }, 60s);

    CloseWithAltF4(*qel);
}

}  // namespace
