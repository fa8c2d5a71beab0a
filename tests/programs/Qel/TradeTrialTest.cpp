// An open-market trade tried as a new user would, in the real program
// against computer players: the Iron report's "Open Market Buy/Sell" opens
// the new trade agreement screen, 20 Iron are typed on his side and the field
// left by a click, Trade; the next turn shows 20 more money and 20 less iron
// than the same seeded game played without the trade, in which hot key Y
// opened the screen and it was closed. Driven by xdotool, PNGs in QEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

class TradeTrialTest : public TrialFixture {
protected:
    // Sells 20 Iron to the open market from the Iron report.
    static void SellTwentyIron(QelProgram& qel) {
        ProgramReport r = qel.WaitFor([](const ProgramReport& now) { return now.FindId(8074) != nullptr; }, 30s);
        const ShownWindow* iron = r.FindId(8074);
        ASSERT_NE(iron, nullptr) << r.raw;
        qel.Click(*iron);
        const ShownWindow* market = qel.WaitForText("Open Market Buy/Sell", r, 60s);
        ASSERT_NE(market, nullptr) << r.raw;
        qel.Shot("trade_trial_resources");
        qel.Click(*market);
        r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "New Trade Agreement"); }, 60s);
        const ShownWindow* screen = Dialog(r, "New Trade Agreement");
        ASSERT_NE(screen, nullptr) << r.raw;
        qel.Shot("trade_trial_new_agreement");
        const ShownWindow* ironSold = Inside(r, *screen, "", 8759);
        ASSERT_NE(ironSold, nullptr) << r.raw;
        const ShownWindow corner = *screen;
        // The amount is typed into a box that opens over the row.
        auto amountBox = [](const ProgramReport& now) -> const ShownWindow* {
            for (const ShownWindow& w : now.windows)
                if (w.kind == "EDIT" || w.kind.find("Edit") != std::string::npos) return &w;
            return nullptr;
        };
        qel.Click(*ironSold);
        r = qel.WaitFor([&](const ProgramReport& now) { return amountBox(now) != nullptr; }, 30s);
        ASSERT_NE(amountBox(r), nullptr) << "no box for the amount: " << r.raw;
        qel.Type("20");
        r = qel.WaitFor([&](const ProgramReport& now) { return amountBox(now) && amountBox(now)->text == "20"; }, 30s);
        ASSERT_TRUE(amountBox(r) && amountBox(r)->text == "20") << r.raw;
        // Left by a click on the screen's empty top-left corner, not Enter: the
        // typed amount counts all the same.
        qel.ClickAt(corner.left + 8, corner.top + 40);
        r = qel.WaitFor([&](const ProgramReport& now) { return amountBox(now) == nullptr; }, 30s);
        ASSERT_EQ(amountBox(r), nullptr) << "the box stayed open: " << r.raw;
        // The amount is drawn in its row, not a window's text: the PNG shows it.
        qel.Shot("trade_trial_twenty_iron");
        screen = Dialog(r, "New Trade Agreement");
        ASSERT_NE(screen, nullptr) << r.raw;
        const ShownWindow* trade = Inside(r, *screen, "Trade", 8144);
        ASSERT_NE(trade, nullptr) << r.raw;
        qel.Click(*trade);
        r = qel.WaitFor([](const ProgramReport& now) { return !Dialog(now, "New Trade Agreement"); }, 60s);
        ASSERT_EQ(Dialog(r, "New Trade Agreement"), nullptr) << "Trade did not send: " << r.raw;
        // The Iron report stays open over the game screen.
        ASSERT_NO_FATAL_FAILURE(CloseDialog(qel, "Open Market Buy/Sell"));
    }
};

TEST_F(TradeTrialTest, TwentyIronSoldToTheOpenMarketBringTwentyMoneyNextTurn) {
    long money[2] = {0, 0}, iron[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        const bool sell = run == 1;
        auto qel = Launch(sell ? "trade_sell" : "trade_control", 17);
        ASSERT_TRUE(qel) << "the main menu never showed";
        ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Eve", sell ? "trade_trial_sell" : "trade_trial_control"));
        const ProgramReport start = qel->Read();
        ASSERT_GE(start.iron, 20) << start.raw;
        if (sell) {
            ASSERT_NO_FATAL_FAILURE(SellTwentyIron(*qel));
        } else {
            // Hot key Y (Open Market Trade) opens the same screen; closed, nothing is traded.
            qel->Key("y");
            ProgramReport r =
                qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "New Trade Agreement"); }, 60s);
            ASSERT_NE(Dialog(r, "New Trade Agreement"), nullptr) << r.raw;
            qel->Shot("trade_trial_hot_key");
            ASSERT_NO_FATAL_FAILURE(CloseDialogWithId(*qel, 8144));
        }
        const ProgramReport next = EndTurn(*qel);
        ASSERT_EQ(next.turn, 2) << next.raw;
        qel->Shot(sell ? "trade_trial_sold_turn2" : "trade_trial_control_turn2");
        money[run] = next.money;
        iron[run] = next.iron;
        CloseWithAltF4(*qel);
    }
    EXPECT_EQ(money[1] - money[0], 20);
    EXPECT_EQ(iron[1] - iron[0], -20);
}

}  // namespace
