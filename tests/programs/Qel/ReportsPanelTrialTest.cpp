// The reports panel's turn summary tried as a new user would on the real
// program: units sent out from his cities, turns ended until something new
// comes in sight, the sighting's row read and clicked (the map then centred
// on what it names, that alone selected), his units in sight ordered onto
// neutral sites and turns ended until the fight's row shows, the replay
// bar's range and speed chosen from their popups, then the city list opened
// from the panel and a city's dialog opened from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

class ReportsPanelTrialTest : public TrialFixture {
public:
    using TrialFixture::ParentClip;
    using TrialFixture::ZoomOut;
};

// The first object row of the turn summary right under a heading (object
// rows have ids from 20000), in view or not, or null.
const ShownWindow* ReportsPanelTrialFirstRowUnder(const ProgramReport& r, const std::string& title) {
    const ShownWindow* heading = r.Find(title);
    if (!heading) return nullptr;
    const ShownWindow* first = nullptr;
    for (const ShownWindow& w : r.windows)
        if (w.id >= 20000 && w.id < 30000 && w.top >= heading->bottom && w.bottom > w.top &&
            (!first || w.top < first->top))
            first = &w;
    return first;
}

// The map zoomed out with the wheel, then the units of each of his cities,
// picked one by one from the unit bar, sent across the map away from his own
// cities (where the other nations lie); a point that takes no order (water,
// the map's edge) is passed over for one nearer the map's middle.
void ReportsPanelTrialSendScouts(QelProgram& qel, size_t perCity) {
    ProgramReport r = qel.Read();
    const int player = r.player;
    const int midX = (r.mapLeft + r.mapRight) / 2, midY = (r.mapTop + r.mapBottom) / 2;
    qel.MoveTo(midX, midY);
    for (int step = 0; step < 3; ++step) ReportsPanelTrialTest::ZoomOut(qel);
    r = qel.Read();
    std::vector<ShownObject> cities;
    for (const ShownObject* c : r.Objects("city", player)) cities.push_back(*c);
    if (cities.empty()) return;
    int homeX = 0, homeY = 0;
    for (const ShownObject& c : cities) {
        homeX += c.x;
        homeY += c.y;
    }
    homeX /= static_cast<int>(cities.size());
    homeY /= static_cast<int>(cities.size());
    // From the far side of the middle back towards it, inside the map's window.
    std::vector<std::pair<int, int>> targets;
    for (int step : {4, 3, 2, 1}) {
        const int x = midX + (midX - homeX) * step / 2, y = midY + (midY - homeY) * step / 2;
        targets.emplace_back(std::clamp(x, r.mapLeft + 30, r.mapRight - 30), std::clamp(y, r.mapTop + 30, r.mapBottom - 30));
    }
    for (const ShownObject& city : cities) {
        std::vector<int> sent;
        for (size_t n = 0; n < perCity; ++n) {
            qel.ClickAt(city.x, city.y);
            auto next = [&](const ProgramReport& now) -> const ShownTile* {
                for (const ShownTile& t : now.tiles)
                    if (t.owner == player && t.kind == "unit" && std::find(sent.begin(), sent.end(), t.id) == sent.end())
                        return &t;
                return nullptr;
            };
            // Once the city shows selected its units are on the bar, a moment later at most.
            r = qel.WaitFor([&](const ProgramReport& now) { return next(now) || now.Selected(city.id); }, 10s);
            if (!next(r)) r = qel.WaitFor([&](const ProgramReport& now) { return next(now) != nullptr; }, 2s);
            const ShownTile* tile = next(r);
            if (!tile) break;
            const int unit = tile->id;
            sent.push_back(unit);
            qel.ClickAt(tile->CentreX(), tile->CentreY());
            r = qel.WaitFor([&](const ProgramReport& now) {
                const ShownTile* t = now.Tile(unit);
                return t && t->selected;
            }, 10s);
            for (const auto& [x, y] : targets) {
                qel.ClickAt(x, y, 3);
                // An order drawn from the city lists a "Move To" line in the selection view.
                // Waited for long enough that a slow build still sees it: the next
                // point's order would replace it and the game would go otherwise.
                r = qel.WaitFor([](const ProgramReport& now) { return now.FindStarting("Move To") != nullptr; }, 6s);
                if (r.FindStarting("Move To")) break;
            }
        }
    }
}

// The panel's Turn Summary tab: the new turn's walk over the cities leaves
// one selected, and the panel then shows that selection. The summary shows
// once its "Turn Summary (n)" row (8948) does.
ProgramReport ReportsPanelTrialShowSummary(QelProgram& qel) {
    ProgramReport r = qel.Read();
    for (int tries = 0; tries < 3 && !r.FindId(8948); ++tries) {
        if (const ShownWindow* tab = r.FindId(8889)) qel.Click(*tab);
        r = qel.WaitFor([](const ProgramReport& now) { return now.FindId(8948) != nullptr; }, 5s);
    }
    return r;
}

// What a combat row says of its object, one of these among its lines.
constexpr const char* kCombatLines[] = {"In Combat", "Damage", "Was Captured", "Destroyed", "Shot Down",
                                        "Defeated",  "Sunk",   "Killed",       "Current Production"};

// The first sighting row, and the first combat row.
const ShownWindow* ReportsPanelTrialSighting(const ProgramReport& r) {
    return ReportsPanelTrialFirstRowUnder(r, "Sightings");
}
const ShownWindow* ReportsPanelTrialCombatRow(const ProgramReport& r) {
    return ReportsPanelTrialFirstRowUnder(r, "Combat Reports");
}

// The summary scrolled with the wheel until the row the finder names shows
// whole; the report then, the row in it or null.
const ShownWindow* ReportsPanelTrialScrollTo(QelProgram& qel, ProgramReport& r,
                                             const ShownWindow* (*find)(const ProgramReport&)) {
    for (int step = 0; step < 40; ++step) {
        r = qel.Read();
        const ShownWindow* row = find(r);
        if (!row) return nullptr;
        const ShownWindow view = ReportsPanelTrialTest::ParentClip(r, *row);
        if (row->top >= view.top && row->bottom <= view.bottom) return row;
        qel.MoveTo(view.CentreX() + step % 2, view.CentreY());
        qel.Xdo(row->top < view.top ? "click 4" : "click 5");
        std::this_thread::sleep_for(150ms);
    }
    return nullptr;
}

// His units in the map's view, each picked with a click and ordered with a
// right click onto the nearest neutral site in view (a capture); the
// sighted one may lie across the sea.
int ReportsPanelTrialAttack(QelProgram& qel) {
    ProgramReport r = qel.Read();
    std::vector<ShownObject> own;
    for (const ShownObject& o : r.objects)
        if (o.owner == r.player && (o.kind == "unit" || o.kind == "group")) own.push_back(o);
    int ordered = 0;
    for (const ShownObject& unit : own) {
        r = qel.Read();
        std::optional<ShownObject> aim;
        auto far = [&](const ShownObject& o) { return std::abs(unit.x - o.x) + std::abs(unit.y - o.y); };
        for (const ShownObject& o : r.objects)
            if (o.kind == "resource" && o.owner == 0 && far(o) >= 12 && (!aim || far(o) < far(*aim))) aim = o;
        if (!aim) continue;
        qel.ClickAt(unit.x, unit.y);
        r = qel.WaitFor([&](const ProgramReport& now) {
            for (const ShownObject& o : now.objects)
                if (o.id == unit.id) return o.selected;
            return false;
        }, 5s);
        bool picked = false;
        for (const ShownObject& o : r.objects) picked = picked || (o.id == unit.id && o.selected);
        if (!picked) continue;
        qel.ClickAt(aim->x, aim->y, 3);
        std::this_thread::sleep_for(700ms);
        ++ordered;
    }
    return ordered;
}

TEST_F(ReportsPanelTrialTest, ASightingRowCentresTheMapAndTheCityListOpensACity) {
    auto qel = Launch("reports_panel", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Lu", "trial_reports"));
    ProgramReport r = ReportsPanelTrialShowSummary(*qel);
    qel->Shot("trial_reports_turn1");
    EXPECT_EQ(r.Find("Sightings"), nullptr) << "the first turn has no sightings: " << r.raw;

    // Each new turn replays the last first: at the fastest speed it ends soon.
    ASSERT_NO_FATAL_FAILURE(ChooseReplaySpeed(*qel, "x20"));
    // The ships and the men of both cities go out; new land comes in sight as they go.
    ReportsPanelTrialSendScouts(*qel, 6);
    qel->Shot("trial_reports_scouts_sent");
    for (int turn = 0; turn < 8 && !ReportsPanelTrialSighting(r); ++turn) {
        EndTurn(*qel);
        r = ReportsPanelTrialShowSummary(*qel);
    }
    ASSERT_NE(ReportsPanelTrialSighting(r), nullptr) << "nothing sighted in eight turns: " << r.raw;
    EXPECT_GT(r.turn, 1);
    // The summary scrolls: the wheel brings the row into view.
    const ShownWindow* row = ReportsPanelTrialScrollTo(*qel, r, ReportsPanelTrialSighting);
    ASSERT_NE(row, nullptr) << "the sighting row never came into view: " << r.raw;
    // "Sighted" and the unit's type for a mobile, "Discovered" for what stands.
    EXPECT_TRUE(row->text.rfind("Sighted\\n", 0) == 0 || row->text == "Discovered") << row->text;
    qel->Shot("trial_reports_sighting");
    qel->Click(*row);
    // The scouts sent out are still selected until the row's click is handled.
    r = qel->WaitFor([](const ProgramReport& now) {
        int selected = 0, foreign = 0;
        for (const ShownObject& o : now.objects) {
            selected += o.selected;
            foreign += o.selected && o.owner != now.player;
        }
        return selected == 1 && foreign == 1;
    }, 30s);
    std::vector<const ShownObject*> selected;
    for (const ShownObject& o : r.objects)
        if (o.selected) selected.push_back(&o);
    ASSERT_EQ(selected.size(), 1u) << r.raw;
    EXPECT_NE(selected[0]->owner, r.player) << r.raw;
    EXPECT_LT(std::abs(selected[0]->x - (r.mapLeft + r.mapRight) / 2), (r.mapRight - r.mapLeft) / 4) << r.raw;
    EXPECT_LT(std::abs(selected[0]->y - (r.mapTop + r.mapBottom) / 2), (r.mapBottom - r.mapTop) / 4) << r.raw;
    qel->Shot("trial_reports_centred");

    // His units in sight ordered onto the neutral sites near them; the fight
    // comes within a few turns and the summary lists it under "Combat Reports".
    EXPECT_GT(ReportsPanelTrialAttack(*qel), 0) << r.raw;
    qel->Shot("trial_reports_attack_ordered");
    for (int turn = 0; turn < 6 && !ReportsPanelTrialCombatRow(r); ++turn) {
        EndTurn(*qel);
        r = ReportsPanelTrialShowSummary(*qel);
    }
    const ShownWindow* combat = ReportsPanelTrialScrollTo(*qel, r, ReportsPanelTrialCombatRow);
    ASSERT_NE(combat, nullptr) << "no fight in six turns: " << r.raw;
    // The object's name, then what the fight did to it.
    const bool fought = std::any_of(std::begin(kCombatLines), std::end(kCombatLines), [&](const char* line) {
        return combat->text.find(line) != std::string::npos;
    });
    EXPECT_TRUE(fought) << combat->text;
    qel->Shot("trial_reports_combat");

    // The replay bar's menus: its range and its speed, chosen from their popups.
    const ShownWindow* range = r.FindId(8246);
    ASSERT_NE(range, nullptr) << r.raw;
    qel->Click(*range);
    ASSERT_NO_FATAL_FAILURE(ChooseInPopup(*qel, "Qel", "Entire Game"));
    r = qel->WaitFor([](const ProgramReport& now) { return now.Find("Replay: Entire Game") != nullptr; }, 10s);
    EXPECT_NE(r.Find("Replay: Entire Game"), nullptr) << r.raw;
    ASSERT_NO_FATAL_FAILURE(ChooseReplaySpeed(*qel, "x0.3"));
    qel->Shot("trial_reports_replay_menus");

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
