// The game tried as a new user would: the real program on a desktop of its
// own with a fresh per-user folder, a seeded Quick Start game, the pointer
// and keys moved with xdotool, each step waited for in the report of what
// the program shows (QelDriver.h), a PNG of each step in QEL_SCREENSHOT_DIR.
// Under the sanitizers a report at the exit fails the exit status.
//
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

class TrialTest : public TrialFixture {};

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
    // Selected first: the program judges a double click by when it handles
    // the second press, which a busy selection change can hold up past the
    // double-click time.
    const ShownObject city = *cities[0];
    qel->ClickAt(city.x, city.y);
    r = qel->WaitFor([&](const ProgramReport& now) { return now.Selected(city.id); }, 30s);
    ASSERT_TRUE(r.Selected(city.id)) << r.raw;
    qel->ClickAt(city.x, city.y, 1, 2);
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

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

class PanelTrialTest : public TrialFixture {};

// The reports panel's Reports view: "National Summary" opens the summary,
// each of its five tabs shown in turn, then closed by its caption's close
// box, by Escape and by its Close button.
TEST_F(PanelTrialTest, NationalSummaryOpensFromTheReportsPanel) {
    auto qel = Launch("national_summary", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Fay", "trial_summary"));
    ProgramReport r = qel->Read();
    const ShownWindow* tab = r.FindId(8890);
    ASSERT_NE(tab, nullptr) << r.raw;
    qel->Click(*tab);
    r = qel->WaitFor([](const ProgramReport& now) { return now.FindId(8532) != nullptr; }, 60s);
    qel->Shot("trial_summary_reports_view");
    constexpr int kUnitsTab = 8597;
    auto openSummary = [&] {
        r = qel->WaitFor([](const ProgramReport& now) { return now.FindId(8532) != nullptr; }, 60s);
        const ShownWindow* open = r.FindId(8532);
        ASSERT_NE(open, nullptr) << r.raw;
        // The button stands at the foot of the view, half under its lower edge:
        // its upper part is what shows.
        qel->ClickAt(open->CentreX(), open->top + 6);
        r = qel->WaitFor([](const ProgramReport& now) { return DialogWithId(now, kUnitsTab) != nullptr; }, 60s);
        ASSERT_NE(DialogWithId(r, kUnitsTab), nullptr) << r.raw;
    };
    auto closed = [&] {
        r = qel->WaitFor([](const ProgramReport& now) { return DialogWithId(now, kUnitsTab) == nullptr; }, 60s);
        return DialogWithId(r, kUnitsTab) == nullptr;
    };
    ASSERT_NO_FATAL_FAILURE(openSummary());
    // Found by its title too, which is drawn from its caption.
    EXPECT_EQ(Dialog(r, "National Summary"), DialogWithId(r, kUnitsTab)) << r.raw;
    qel->Shot("trial_summary_units");
    for (const int page : {8215, 8618, 8694, 8619}) {
        const ShownWindow* dialog = DialogWithId(r, kUnitsTab);
        ASSERT_NE(dialog, nullptr) << r.raw;
        const ShownWindow* pageTab = Inside(r, *dialog, "", page);
        ASSERT_NE(pageTab, nullptr) << page << r.raw;
        qel->Click(*pageTab);
        qel->Shot("trial_summary_tab_" + std::to_string(page));
        r = qel->Read();
    }
    // Closed by the close box of its caption.
    const ShownWindow* summary = DialogWithId(r, kUnitsTab);
    ASSERT_NE(summary, nullptr) << r.raw;
    qel->ClickAt(summary->right - 18, summary->top + 12);
    ASSERT_TRUE(closed()) << r.raw;
    ASSERT_NO_FATAL_FAILURE(openSummary());
    qel->Key("Escape");
    ASSERT_TRUE(closed()) << "Escape left it open: " << r.raw;
    ASSERT_NO_FATAL_FAILURE(openSummary());
    const ShownWindow* close = Inside(r, *DialogWithId(r, kUnitsTab), "Close");
    ASSERT_NE(close, nullptr) << r.raw;
    qel->Shot("trial_summary_close");
    qel->Click(*close);
    ASSERT_TRUE(closed()) << r.raw;
    CloseWithAltF4(*qel);
}

// The research screen opened from the game screen's research bar, a
// technology queued from its tree, End Turn: the research has moved on.
TEST_F(PanelTrialTest, ResearchQueuedFromTheTree) {
    auto qel = Launch("research", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Gus", "trial_research"));
    ProgramReport r = qel->Read();
    const float investedBefore = r.researchInvested;
    const ShownWindow* bar = r.FindId(8127);
    ASSERT_NE(bar, nullptr) << r.raw;
    qel->Click(*bar);
    r = qel->WaitFor([&](const ProgramReport& now) { return ResearchScreen(now) != nullptr; }, 60s);
    const ShownWindow* research = ResearchScreen(r);
    ASSERT_NE(research, nullptr) << r.raw;
    qel->Shot("trial_research_screen");
    const ShownWindow* viewTree = Inside(r, *research, "View Technology Tree");
    ASSERT_NE(viewTree, nullptr) << r.raw;
    qel->Click(*viewTree);
    r = qel->WaitFor([&](const ProgramReport& now) { return TechnologyTree(now) != nullptr; }, 60s);
    const ShownWindow* tree = TechnologyTree(r);
    ASSERT_NE(tree, nullptr) << r.raw;
    qel->Shot("trial_research_tree");
    // The first root of the tree not yet known can be researched at once.
    const std::vector<ShownWindow> roots = TechnologyTreeRoots(r, *tree);
    ASSERT_FALSE(roots.empty()) << r.raw;
    std::string queued;
    for (const ShownWindow& root : roots) {
        qel->Click(root);
        r = qel->WaitFor([](const ProgramReport& now) { return !now.research.empty(); }, 5s);
        if (!r.research.empty()) {
            queued = r.research;
            break;
        }
    }
    ASSERT_FALSE(queued.empty()) << "no root of the tree could be queued: " << r.raw;
    qel->Shot("trial_research_queued");
    for (const ShownWindow* open = TechnologyTree(r); open; open = TechnologyTree(r)) {
        const ShownWindow* close = Inside(r, *open, "Close");
        if (!close) close = Inside(r, *open, "OK");
        ASSERT_NE(close, nullptr) << r.raw;
        qel->Click(*close);
        r = qel->WaitFor([&](const ProgramReport& now) { return TechnologyTree(now) == nullptr; }, 30s);
    }
    ASSERT_NO_FATAL_FAILURE(CloseDialog(*qel, "View Technology Tree"));

    r = EndTurn(*qel);
    ASSERT_EQ(r.turn, 2) << r.raw;
    qel->Shot("trial_research_turn2");
    EXPECT_TRUE(r.research != queued || r.researchInvested > std::max(investedBefore, 0.0f))
        << "the research bar did not move: " << r.raw;
    CloseWithAltF4(*qel);
}

// The money report, and a city's row in it closes it with that city alone
// selected in the middle of the map.
TEST_F(PanelTrialTest, MoneyReportsCityRowCentresTheMap) {
    auto qel = Launch("money_report", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Gus", "trial_money"));
    ProgramReport r = EndTurn(*qel);
    ASSERT_EQ(r.turn, 2) << r.raw;
    EXPECT_EQ(r.walk, 0) << "every city's dialog came and went: " << r.raw;

    // The money report: its first row is a city's income.
    const ShownWindow* money = r.FindId(8040);
    ASSERT_NE(money, nullptr) << r.raw;
    qel->Click(*money);
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Open Market Buy/Sell") != nullptr; }, 60s);
    const ShownWindow* report = Dialog(r, "Open Market Buy/Sell");
    ASSERT_NE(report, nullptr) << r.raw;
    qel->Shot("trial_money_report");
    const ShownWindow* row = Inside(r, *report, "", 10000);
    ASSERT_NE(row, nullptr) << r.raw;
    qel->Click(*row);
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Open Market Buy/Sell") == nullptr; }, 60s);
    ASSERT_EQ(Dialog(r, "Open Market Buy/Sell"), nullptr) << "a city row left the report open: " << r.raw;
    r = qel->WaitFor([](const ProgramReport& now) {
        int selected = 0;
        for (const ShownObject& o : now.objects) selected += o.selected;
        return selected == 1;
    }, 30s);
    std::vector<const ShownObject*> selected;
    for (const ShownObject& o : r.objects)
        if (o.selected) selected.push_back(&o);
    ASSERT_EQ(selected.size(), 1u) << r.raw;
    EXPECT_EQ(selected[0]->kind, "city") << r.raw;
    EXPECT_EQ(selected[0]->owner, r.player) << r.raw;
    // The map scrolled to it: it stands near the map's middle.
    EXPECT_LT(std::abs(selected[0]->x - (r.mapLeft + r.mapRight) / 2), (r.mapRight - r.mapLeft) / 4) << r.raw;
    EXPECT_LT(std::abs(selected[0]->y - (r.mapTop + r.mapBottom) / 2), (r.mapBottom - r.mapTop) / 4) << r.raw;
    qel->Shot("trial_money_city_centred");
    CloseWithAltF4(*qel);
}

}  // namespace
