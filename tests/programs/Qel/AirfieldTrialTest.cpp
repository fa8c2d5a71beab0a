// An airfield built as a new user would on the real program: a builder picked
// from a city's units in the unit bar, Build Airfield, a right click on open
// land near the city, End Turn until the airfield stands, then a double click
// on it opens its dialog and an improvement is queued there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/ByteStream.h"
#include "programs/Qel/QelDriver.h"
#include "rules/Unitset.h"
#include "rules/UnitsetFiles.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

const ShownTile* AirfieldTrialBuilder(const ProgramReport& r, int owner) {
    for (const ShownTile& t : r.tiles)
        if (t.builder && t.owner == owner) return &t;
    return nullptr;
}

// The shipped rules set, in the user's folder, rewritten in its binary form
// with one airfield improvement every nation may build from the start: the
// tag-text form carries no airfield improvements, so its airfields offer none.
::testing::AssertionResult AirfieldTrialGiveAHangar(const fs::path& user) {
    const CString path(fs::path(user / "Qel" / "Unitsets" / "Official 1900-2030.Pellwick.unitset").string());
    CUnitset shipped;
    if (!shipped.Load(path)) return ::testing::AssertionFailure() << "the shipped rules set did not load";
    unitsettest::UnitsetSetup desc;
    unitsettest::BinaryExtras extras;
    unitsettest::DescribeUnitset(shipped, desc, extras);
    buildtest::ImprovementSetup hangar;
    hangar.name = L"Hangar";
    hangar.externalName = L"Hangar";
    hangar.shortSummary = L"Repairs aircraft";
    hangar.productionCost = 2.0f;
    hangar.costs = {{L"Money", 10.0f}};
    hangar.repair[1] = 0.2f;
    hangar.imagePath = L"Data\\Images\\Buildings\\Barracks.png";
    hangar.description = L"Shelters and repairs the field's aircraft.";
    extras.improvements.push_back(hangar);
    for (unitsettest::BlockSetup& block : desc.blocks) block.initialImprovements.push_back("Hangar");
    CByteStream stream;
    unitsettest::WriteUnitsetBinary(stream, desc, extras);
    if (!stream.SaveToFile(path)) return ::testing::AssertionFailure() << "the binary rules set was not written";
    return ::testing::AssertionSuccess();
}

class AirfieldTrialTest : public TrialFixture {};

TEST_F(AirfieldTrialTest, ABuilderFromACityBuildsAnAirfieldAndItsDialogQueuesAnImprovement) {
    auto qel = Launch("airfield", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    // The first run filled the user's folder; its rules set then gains the
    // hangar and the program starts again on that folder.
    ASSERT_NO_FATAL_FAILURE(CloseWithAltF4(*qel));
    ASSERT_TRUE(AirfieldTrialGiveAHangar(qel->UserFolder()));
    ASSERT_TRUE(qel->Start(11)) << "the main menu never showed again";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Ida", "trial_airfield"));
    // Each new turn replays the last first: at the fastest speed it ends soon.
    ASSERT_NO_FATAL_FAILURE(ChooseReplaySpeed(*qel, "x20"));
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
        // Once the city shows selected its units are on the bar, a moment later at most.
        r = qel->WaitFor([&](const ProgramReport& now) {
            return AirfieldTrialBuilder(now, player) != nullptr || now.Selected(city.id);
        }, 10s);
        if (!AirfieldTrialBuilder(r, player))
            r = qel->WaitFor([&](const ProgramReport& now) { return AirfieldTrialBuilder(now, player) != nullptr; }, 2s);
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
        // The replay of the turn shows what came of it.
        r = qel->WaitFor([&](const ProgramReport& now) {
            return !now.Objects("airfield", player).empty() || !now.replaying;
        }, 5s);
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
    const auto queue = rowsOf(r, *dialog, 20000);
    EXPECT_GT(queue.size(), queued) << "the improvement was not queued: " << r.raw;
    EXPECT_TRUE(std::any_of(queue.begin(), queue.end(), [](const ShownWindow* w) {
        return w->text.find("Hangar") != std::string::npos;
    })) << r.raw;
    qel->Shot("trial_airfield_queued");
    const ShownWindow* close = Inside(r, *dialog, "Close");
    ASSERT_NE(close, nullptr) << r.raw;
    qel->Click(*close);
    r = qel->WaitFor([&](const ProgramReport& now) { return airfieldDialog(now) == nullptr; }, 60s);
    ASSERT_EQ(airfieldDialog(r), nullptr) << r.raw;
    CloseWithAltF4(*qel);
}

// A city's dialog, by a double click: its Description tab, with the pointer
// resting on a unit it can build, shows that unit's statistics page.
TEST_F(AirfieldTrialTest, TheCityDialogsDescriptionOfAUnitIsItsStatisticsPage) {
    auto qel = Launch("city_description", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Ida", "trial_city_description"));
    ASSERT_NO_FATAL_FAILURE(ChooseReplaySpeed(*qel, "x20"));
    ProgramReport r =
        qel->WaitFor([](const ProgramReport& now) { return !now.Objects("city", now.player).empty(); }, 60s);
    const auto cities = r.Objects("city", r.player);
    ASSERT_FALSE(cities.empty()) << r.raw;
    const ShownObject city = *cities[0];
    qel->ClickAt(city.x, city.y, 1, 2);
    auto cityDialog = [&](const ProgramReport& now) { return Dialog(now, city.name); };
    r = qel->WaitFor([&](const ProgramReport& now) { return cityDialog(now) != nullptr; }, 60s);
    const ShownWindow* dialog = cityDialog(r);
    ASSERT_NE(dialog, nullptr) << r.raw;
    const ShownWindow* tab = Inside(r, *dialog, "Description");
    ASSERT_NE(tab, nullptr) << r.raw;
    // The tab is chosen once the tabs' outline runs over it (its top edge, a
    // line one pixel high above the tab).
    auto descriptionChosen = [&](const ProgramReport& now) {
        const ShownWindow* d = cityDialog(now);
        const ShownWindow* t = d ? Inside(now, *d, "Description") : nullptr;
        if (!t) return false;
        for (const ShownWindow* w : now.Inside(*d))
            if (w->bottom - w->top == 1 && w->top < t->top && w->left <= t->CentreX() && w->right > t->CentreX())
                return true;
        return false;
    };
    ASSERT_FALSE(descriptionChosen(r)) << r.raw;
    qel->Click(*tab);
    r = qel->WaitFor(descriptionChosen, 30s);
    ASSERT_TRUE(descriptionChosen(r)) << "the Description tab was not chosen: " << r.raw;
    dialog = cityDialog(r);
    auto shown = [](const ProgramReport& now, const ShownWindow& d) {
        size_t n = 0;
        for (const ShownWindow* w : now.Inside(d)) n += w->bottom > w->top;
        return n;
    };
    const size_t before = shown(r, *dialog);
    // The first unit option in view (the rows from 10000 that are no money or improvement).
    const ShownWindow* unit = nullptr;
    for (const ShownWindow* w : r.Inside(*dialog))
        if (!unit && w->id >= 10000 && w->id < 20000 && w->top >= dialog->top && w->bottom <= dialog->bottom &&
            (w->text.find("Infantry") != std::string::npos || w->text.find("Rifle") != std::string::npos ||
             w->text.find("Militia") != std::string::npos))
            unit = w;
    ASSERT_NE(unit, nullptr) << r.raw;
    qel->MoveTo(unit->CentreX(), unit->CentreY());
    r = qel->WaitFor([&](const ProgramReport& now) {
        const ShownWindow* d = cityDialog(now);
        return d && shown(now, *d) > before;
    }, 10s);
    dialog = cityDialog(r);
    ASSERT_NE(dialog, nullptr) << r.raw;
    EXPECT_GT(shown(r, *dialog), before) << "no page came up: " << r.raw;
    qel->Shot("trial_city_description_unit");  // the combat values against each kind
    CloseWithAltF4(*qel);
}

}  // namespace
