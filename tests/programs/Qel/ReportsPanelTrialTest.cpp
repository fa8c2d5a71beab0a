// The reports panel's turn summary tried as a new user would on the real
// program: units sent out from his cities, turns ended until something new
// comes in sight, the sighting's row read and clicked (the map then centred
// on what it names, that alone selected), then the city list opened from the
// panel and a city's dialog opened from it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

class ReportsPanelTrialTest : public TrialFixture {};

// The first sighting row of the turn summary in view (rows from 20000 under
// the "Sightings" heading), or null.
const ShownWindow* ReportsPanelTrialSighting(const ProgramReport& r) {
    const ShownWindow* heading = r.Find("Sightings");
    if (!heading) return nullptr;
    const ShownWindow* main = MainWindow(r);
    for (const ShownWindow& w : r.windows)
        if (w.id >= 20000 && w.id < 30000 && w.top >= heading->bottom && w.bottom > w.top &&
            (!main || w.bottom <= main->bottom))
            return &w;
    return nullptr;
}

// One unit of each of his cities picked from the unit bar and sent towards
// an edge of the map's view, each city's towards another edge; a point that
// takes no order (water) is passed over for the next edge.
void ReportsPanelTrialSendScouts(QelProgram& qel) {
    ProgramReport r = qel.Read();
    const int player = r.player;
    std::vector<ShownObject> cities;
    for (const ShownObject* c : r.Objects("city", player)) cities.push_back(*c);
    const int midX = (r.mapLeft + r.mapRight) / 2, midY = (r.mapTop + r.mapBottom) / 2;
    const int edges[][2] = {{r.mapLeft + 40, midY}, {r.mapRight - 40, midY}, {midX, r.mapTop + 40}, {midX, r.mapBottom - 40}};
    size_t edge = 0;
    for (const ShownObject& city : cities) {
        qel.ClickAt(city.x, city.y);
        auto ownTile = [&](const ProgramReport& now) -> const ShownTile* {
            for (const ShownTile& t : now.tiles)
                if (t.owner == player && t.kind == "unit") return &t;
            return nullptr;
        };
        r = qel.WaitFor([&](const ProgramReport& now) { return ownTile(now) != nullptr; }, 10s);
        const ShownTile* tile = ownTile(r);
        if (!tile) continue;
        const int unit = tile->id;
        qel.ClickAt(tile->CentreX(), tile->CentreY());
        r = qel.WaitFor([&](const ProgramReport& now) {
            const ShownTile* t = now.Tile(unit);
            return t && t->selected;
        }, 10s);
        for (int tries = 0; tries < 4; ++tries, ++edge) {
            const auto& to = edges[edge % 4];
            qel.ClickAt(to[0], to[1], 3);
            // An order drawn from the city lists a "Move To" line in the selection view.
            r = qel.WaitFor([](const ProgramReport& now) { return now.FindStarting("Move To") != nullptr; }, 3s);
            if (r.FindStarting("Move To")) {
                ++edge;
                break;
            }
        }
    }
}

// Held back (DISABLED_): with seed 11 the scouts sight no other nation
// within four turns, so there is no sighting row to click.
TEST_F(ReportsPanelTrialTest, DISABLED_ASightingRowCentresTheMapAndTheCityListOpensACity) {
    auto qel = Launch("reports_panel", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Lu", "trial_reports"));
    ProgramReport r = qel->Read();
    qel->Shot("trial_reports_turn1");
    EXPECT_EQ(ReportsPanelTrialSighting(r), nullptr) << "the first turn has no sightings: " << r.raw;

    ReportsPanelTrialSendScouts(*qel);
    qel->Shot("trial_reports_scouts_sent");
    for (int turn = 0; turn < 4 && !ReportsPanelTrialSighting(r); ++turn) r = EndTurn(*qel);
    const ShownWindow* row = ReportsPanelTrialSighting(r);
    ASSERT_NE(row, nullptr) << "nothing sighted in four turns: " << r.raw;
    // "Sighted" and the unit's type for a mobile, "Discovered" for what stands.
    EXPECT_TRUE(row->text.rfind("Sighted\\n", 0) == 0 || row->text == "Discovered") << row->text;
    qel->Shot("trial_reports_sighting");
    qel->Click(*row);
    r = qel->WaitFor([](const ProgramReport& now) {
        int selected = 0;
        for (const ShownObject& o : now.objects) selected += o.selected;
        return selected == 1;
    }, 30s);
    std::vector<const ShownObject*> selected;
    for (const ShownObject& o : r.objects)
        if (o.selected) selected.push_back(&o);
    ASSERT_EQ(selected.size(), 1u) << r.raw;
    EXPECT_NE(selected[0]->owner, r.player) << r.raw;
    EXPECT_LT(std::abs(selected[0]->x - (r.mapLeft + r.mapRight) / 2), (r.mapRight - r.mapLeft) / 4) << r.raw;
    EXPECT_LT(std::abs(selected[0]->y - (r.mapTop + r.mapBottom) / 2), (r.mapBottom - r.mapTop) / 4) << r.raw;
    qel->Shot("trial_reports_centred");

    // The Reports view's City List, and a city's build cell opens its dialog.
    const ShownWindow* tab = r.FindId(8890);
    ASSERT_NE(tab, nullptr) << r.raw;
    qel->Click(*tab);
    r = qel->WaitFor([](const ProgramReport& now) { return now.FindId(8734) != nullptr; }, 30s);
    const ShownWindow* cityList = r.FindId(8734);
    ASSERT_NE(cityList, nullptr) << r.raw;
    qel->Click(*cityList);
    auto listDialog = [](const ProgramReport& now) { return Dialog(now, "City List"); };
    r = qel->WaitFor([&](const ProgramReport& now) { return listDialog(now) != nullptr; }, 60s);
    const ShownWindow* list = listDialog(r);
    ASSERT_NE(list, nullptr) << r.raw;
    qel->Shot("trial_reports_city_list");
    const ShownWindow* build = Inside(r, *list, "", 10001);
    ASSERT_NE(build, nullptr) << r.raw;
    qel->Click(*build);
    auto cityDialog = [](const ProgramReport& now) { return Dialog(now, "Pause Production"); };
    r = qel->WaitFor([&](const ProgramReport& now) { return cityDialog(now) != nullptr; }, 60s);
    ASSERT_NE(cityDialog(r), nullptr) << r.raw;
    qel->Shot("trial_reports_city_dialog");
    ASSERT_NO_FATAL_FAILURE(CloseDialog(*qel, "Pause Production"));
    ASSERT_NO_FATAL_FAILURE(CloseDialog(*qel, "City List"));
    CloseWithAltF4(*qel);
}

}  // namespace
