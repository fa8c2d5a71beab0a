// The figures a player plans by, tried as a new user would on the real
// program: ten turns of a Quick Start ended through the window, and at every
// turn each resource's rate on the resource bar is the change its stock then
// sees, each resource's report (opened from its button) has columns whose
// totals differ by that rate, the units' food and the sites' yield among
// their rows (a unit of each city goes to take a site), and no message box
// opens. And the tutorial's
// panel turns to its second page once Submit Orders is pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

class ResourceFiguresTrialTest : public TrialFixture {};

constexpr int kResourceButtons[4] = {8040, 8074, 8075, 8076};
constexpr const char* kResourceGoods[4] = {"Money", "Iron", "Oil", "Food"};

// The resource bar as shown: each button's "stock (+rate)".
bool ResourceFiguresBar(const ProgramReport& r, double stock[4], double rate[4]) {
    for (int i = 0; i < 4; ++i) {
        const ShownWindow* w = r.FindId(kResourceButtons[i]);
        if (!w || std::sscanf(w->text.c_str(), "%lf (%lf)", &stock[i], &rate[i]) != 2) return false;
    }
    return true;
}

// From each of his cities one unit of its bar sets off for the nearest
// neutral site in view (a right click on it takes it); how many went.
int ResourceFiguresTakeSites(QelProgram& qel) {
    ProgramReport r = qel.Read();
    const int player = r.player;
    std::vector<ShownObject> cities, sites;
    for (const ShownObject& o : r.objects) {
        if (o.kind == "city" && o.owner == player) cities.push_back(o);
        if (o.kind == "resource" && o.owner == 0) sites.push_back(o);
    }
    int sent = 0;
    for (const ShownObject& city : cities) {
        auto far = [&](const ShownObject& o) { return std::abs(city.x - o.x) + std::abs(city.y - o.y); };
        const auto site = std::min_element(sites.begin(), sites.end(),
                                           [&](const ShownObject& a, const ShownObject& b) { return far(a) < far(b); });
        if (site == sites.end()) break;
        qel.ClickAt(city.x, city.y);
        auto unit = [&](const ProgramReport& now) -> const ShownTile* {
            for (const ShownTile& t : now.tiles)
                if (t.owner == player && t.kind == "unit") return &t;
            return nullptr;
        };
        r = qel.WaitFor([&](const ProgramReport& now) { return unit(now) != nullptr; }, 30s);
        const ShownTile* tile = unit(r);
        if (!tile) continue;
        const int id = tile->id;
        qel.ClickAt(tile->CentreX(), tile->CentreY());
        r = qel.WaitFor([&](const ProgramReport& now) { return now.Tile(id) && now.Tile(id)->selected; }, 30s);
        qel.ClickAt(site->x, site->y, 3);
        r = qel.WaitFor([&](const ProgramReport& now) { return now.orders.count(id) > 0; }, 30s);
        sent += r.orders.count(id) > 0;
        sites.erase(site);
    }
    return sent;
}

TEST_F(ResourceFiguresTrialTest, TenTurnsOfAQuickStartTheBarsRatesAndReportsTellTheNextTurn) {
    auto qel = Launch("figures", 3);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Planner", "figures_trial"));
    ASSERT_NO_FATAL_FAILURE(ChooseReplaySpeed(*qel, "x20"));
    ProgramReport r = qel->Read();
    const int boxes = r.boxes;
    ASSERT_GE(boxes, 0) << r.raw;

    double stock[4] = {}, rate[4] = {}, lastStock[4] = {}, lastRate[4] = {};
    // Of each report, what the units use and the sites yield.
    double units[4] = {}, sites[4] = {}, lastUnits[4] = {}, lastSites[4] = {};
    bool sitesYield = false;
    int sent = 0;  // units sent to take sites
    for (int turn = 0; turn <= 10; ++turn) {
        // The bar is refreshed every second once the last turn's replay is over.
        r = qel->WaitFor([](const ProgramReport& now) { return !now.replaying && !now.busy; }, 120s);
        std::this_thread::sleep_for(1500ms);
        r = qel->Read();
        ASSERT_TRUE(ResourceFiguresBar(r, stock, rate)) << r.raw;
        // Each report from its button: its totals differ by the bar's rate.
        for (int i = 0; i < 4; ++i) {
            const ShownWindow* button = r.FindId(kResourceButtons[i]);
            ASSERT_NE(button, nullptr) << r.raw;
            qel->Click(*button);
            r = qel->WaitFor([&](const ProgramReport& now) { return now.reportGood == kResourceGoods[i]; }, 30s);
            ASSERT_EQ(r.reportGood, kResourceGoods[i]) << r.raw;
            if (turn == 0) qel->Shot(std::string("figures_trial_report_") + kResourceGoods[i]);
            EXPECT_NEAR(r.reportProduction - r.reportConsumption, rate[i], 0.051)
                << kResourceGoods[i] << " report in turn " << r.turn;
            units[i] = r.reportUnits;
            sites[i] = r.reportSites;
            sitesYield = sitesYield || r.reportSites > 0.0;
            const ShownWindow* dialog = Dialog(r, "Open Market Buy/Sell");
            ASSERT_NE(dialog, nullptr) << r.raw;
            const ShownWindow* close = Inside(r, *dialog, "Close");
            ASSERT_NE(close, nullptr) << r.raw;
            qel->Click(*close);
            r = qel->WaitFor([](const ProgramReport& now) { return now.reportGood.empty(); }, 30s);
            ASSERT_TRUE(r.reportGood.empty()) << r.raw;
            r = qel->Read();
        }
        EXPECT_GT(units[3], 0.0) << "the units eat, in turn " << r.turn;
        if (turn > 0)
            for (int i = 0; i < 4; ++i) {
                if (lastStock[i] + lastRate[i] <= 0.0) continue;  // a stock stops at 0
                // The forecast is the turn start's: a site taken, or a unit
                // arriving (its oil stops), within the turn is not in it.
                if (sites[i] != lastSites[i] || (i == 2 && units[i] != lastUnits[i])) continue;
                // Both figures are shown to a tenth; cities grow a little within the turn.
                EXPECT_NEAR(stock[i] - lastStock[i], lastRate[i], 0.11 + 0.01 * std::fabs(lastRate[i]))
                    << kResourceGoods[i] << " from turn " << r.turn - 1 << " to " << r.turn;
            }
        if (turn == 10) break;
        if (turn == 0) qel->Shot("figures_trial_bar");
        // His units set off to take the nearest neutral sites, once one is in view.
        if (sent == 0 && turn < 4) {
            sent = ResourceFiguresTakeSites(*qel);
            if (sent > 0) qel->Shot("figures_trial_sites_ordered");
        }
        std::copy(stock, stock + 4, lastStock);
        std::copy(rate, rate + 4, lastRate);
        std::copy(units, units + 4, lastUnits);
        std::copy(sites, sites + 4, lastSites);
        r = EndTurn(*qel);
        ASSERT_EQ(r.turn, turn + 2) << r.raw;
    }
    EXPECT_EQ(qel->Read().boxes, boxes) << "a message box opened during the ten turns";
    // A unit sent takes its site within the ten turns, and the site yields.
    if (sent > 0)
        EXPECT_TRUE(sitesYield) << "no site taken yielded in ten turns";
    else
        std::printf("no neutral site came in view: no site was taken\n");
    qel->Shot("figures_trial_turn_11");
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu(*qel, "figures_trial"));
    CloseWithAltF4(*qel);
}

TEST_F(ResourceFiguresTrialTest, TheTutorialsPanelTurnsToItsSecondPageOnSubmitOrders) {
    auto qel = Launch("tutorial_pages", 23);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Single Player", "Start Tutorial"));
    ProgramReport r = qel->WaitFor(
        [](const ProgramReport& now) { return now.screen == "game" && now.turn >= 1 && now.turnState == 1; }, 240s);
    ASSERT_EQ(r.screen, "game") << r.raw;
    ASSERT_NO_FATAL_FAILURE(CloseCityDialogs(*qel));
    r = qel->WaitFor([](const ProgramReport& now) { return now.Find("Exit Tutorial") != nullptr; }, 60s);
    EXPECT_EQ(r.tutorialPage, 1) << r.raw;
    qel->Shot("tutorial_pages_first");
    r = EndTurn(*qel);
    r = qel->WaitFor([](const ProgramReport& now) { return now.tutorialPage == 2; }, 30s);
    EXPECT_EQ(r.tutorialPage, 2) << r.raw;
    qel->Shot("tutorial_pages_second");
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu(*qel, "tutorial_pages"));
    CloseWithAltF4(*qel);
}

}  // namespace
