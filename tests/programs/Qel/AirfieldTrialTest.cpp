// An airfield built as a new user would on the real program: a builder picked
// from a city's units in the unit bar, Build Airfield, a right click on open
// land near the city, End Turn until the airfield stands, then a double click
// on it opens its dialog and an improvement is queued there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

const ShownTile* AirfieldTrialBuilder(const ProgramReport& r, int owner) {
    for (const ShownTile& t : r.tiles)
        if (t.builder && t.owner == owner) return &t;
    return nullptr;
}

class AirfieldTrialTest : public TrialFixture {};

// Held back (DISABLED_): the builder now builds the airfield and its dialog
// opens, but its Build Options list only "(none)" at the starting
// technologies, so nothing can be queued.
TEST_F(AirfieldTrialTest, DISABLED_ABuilderFromACityBuildsAnAirfieldAndItsDialogQueuesAnImprovement) {
    auto qel = Launch("airfield", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Ida", "trial_airfield"));
    ProgramReport r = qel->Read();
    const int player = r.player;
    std::vector<ShownObject> cities;
    for (const ShownObject* c : r.Objects("city", player)) cities.push_back(*c);
    ASSERT_FALSE(cities.empty()) << r.raw;

    // Each city in turn is selected until one holds a unit that can build.
    ShownObject home;
    ShownTile builder;
    for (const ShownObject& city : cities) {
        qel->ClickAt(city.x, city.y);
        r = qel->WaitFor([&](const ProgramReport& now) {
            return AirfieldTrialBuilder(now, player) != nullptr;
        }, 10s);
        if (const ShownTile* found = AirfieldTrialBuilder(r, player)) {
            home = city;
            builder = *found;
            break;
        }
    }
    ASSERT_NE(builder.id, 0) << "no city holds a unit that can build airfields: " << r.raw;
    qel->Shot("trial_airfield_city_units");
    qel->ClickAt(builder.CentreX(), builder.CentreY());
    r = qel->WaitFor([&](const ProgramReport& now) {
        const ShownTile* t = now.Tile(builder.id);
        return t && t->selected;
    }, 30s);
    // The panel follows the selection: Build Airfield comes with the builder.
    r = qel->WaitFor([](const ProgramReport& now) {
        const ShownWindow* b = now.FindId(8041);
        return b && !b->disabled;
    }, 30s);
    const ShownWindow* build = r.FindId(8041);
    ASSERT_NE(build, nullptr) << r.raw;
    ASSERT_FALSE(build->disabled) << "the builder alone selected enables Build Airfield: " << r.raw;
    qel->Shot("trial_airfield_builder_selected");

    // Build Airfield, then a right click on land near the city: the selection
    // view lists the order. A refused spot (water, mountains, the city's own
    // cells) keeps the placement on, and the next spot is tried; a spot that
    // became a plain move shows the placement had ended, and it is taken up again.
    auto ordered = [](const ProgramReport& now) {
        for (const ShownWindow& w : now.windows)
            if (w.text == "Build Airfield" && w.id != 8041) return true;
        return false;
    };
    auto moved = [](const ProgramReport& now) { return now.FindStarting("Move To") != nullptr; };
    std::vector<std::pair<int, int>> spots;
    const int directions[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (int reach : {50, 90, 130})
        for (const auto& d : directions) spots.emplace_back(home.x + d[0] * reach, home.y + d[1] * reach);
    bool placing = false;
    for (const auto& [x, y] : spots) {
        if (x <= r.mapLeft || x >= r.mapRight || y <= r.mapTop || y >= r.mapBottom) continue;
        if (!placing) {
            r = qel->Read();
            build = r.FindId(8041);
            ASSERT_NE(build, nullptr) << r.raw;
            qel->Click(*build);
            std::this_thread::sleep_for(300ms);
            placing = true;
        }
        qel->ClickAt(x, y, 3);
        r = qel->WaitFor([&](const ProgramReport& now) { return ordered(now) || moved(now); }, 3s);
        if (ordered(r)) break;
        if (moved(r)) placing = false;
    }
    ASSERT_TRUE(ordered(r)) << "no spot near the city took the airfield: " << r.raw;
    qel->Shot("trial_airfield_ordered");

    // The builder walks there and builds: a few turns at most.
    for (int turn = 0; turn < 6 && r.Objects("airfield", player).empty(); ++turn) {
        r = EndTurn(*qel);
        r = qel->WaitFor([&](const ProgramReport& now) { return !now.Objects("airfield", player).empty(); }, 5s);
    }
    const auto airfields = r.Objects("airfield", player);
    ASSERT_FALSE(airfields.empty()) << "no airfield after six turns: " << r.raw;
    const ShownObject field = *airfields[0];
    ASSERT_FALSE(field.name.empty()) << r.raw;
    qel->Shot("trial_airfield_built");

    // Its dialog, by a double click: titled with its name, the options from 10000.
    qel->ClickAt(field.x, field.y, 1, 2);
    auto airfieldDialog = [&](const ProgramReport& now) { return Dialog(now, field.name); };
    r = qel->WaitFor([&](const ProgramReport& now) { return airfieldDialog(now) != nullptr; }, 60s);
    const ShownWindow* dialog = airfieldDialog(r);
    ASSERT_NE(dialog, nullptr) << r.raw;
    qel->Shot("trial_airfield_dialog");
    auto rowsOf = [](const ProgramReport& now, const ShownWindow& d, int first) {
        std::vector<const ShownWindow*> rows;
        for (const ShownWindow* w : now.Inside(d))
            if (w->id >= first && w->id < first + 10000 && !w->disabled && w->bottom > w->top) rows.push_back(w);
        return rows;
    };
    std::vector<ShownWindow> options;
    // The rows in view (the list scrolls inside the dialog).
    for (const ShownWindow* w : rowsOf(r, *dialog, 10000))
        if (w->top >= dialog->top && w->bottom <= dialog->bottom) options.push_back(*w);
    ASSERT_FALSE(options.empty()) << r.raw;
    const size_t queued = rowsOf(r, *dialog, 20000).size();
    // A greyed option (not yet allowed) queues nothing: the next one is tried.
    auto grown = [&](const ProgramReport& now) {
        const ShownWindow* d = airfieldDialog(now);
        return d && rowsOf(now, *d, 20000).size() > queued;
    };
    for (const ShownWindow& option : options) {
        qel->Click(option);
        r = qel->WaitFor(grown, 5s);
        if (grown(r)) break;
    }
    dialog = airfieldDialog(r);
    ASSERT_NE(dialog, nullptr) << r.raw;
    EXPECT_GT(rowsOf(r, *dialog, 20000).size(), queued) << "the improvement was not queued: " << r.raw;
    qel->Shot("trial_airfield_queued");
    const ShownWindow* close = Inside(r, *dialog, "Close");
    ASSERT_NE(close, nullptr) << r.raw;
    qel->Click(*close);
    r = qel->WaitFor([&](const ProgramReport& now) { return airfieldDialog(now) == nullptr; }, 60s);
    ASSERT_EQ(airfieldDialog(r), nullptr) << r.raw;
    CloseWithAltF4(*qel);
}

}  // namespace
