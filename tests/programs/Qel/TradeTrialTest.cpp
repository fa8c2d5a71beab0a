// An open-market trade tried as a new user would, in the real program
// against computer players: the Iron report's "Open Market Buy/Sell" opens
// the new trade agreement screen, 20 Iron are typed on his side, Trade; the
// next turn shows 20 more money and 20 less iron than the same seeded game
// played without the trade. Driven by xdotool, PNGs in QEL_SCREENSHOT_DIR.
//
// Held back (DISABLED_) until it answers the tip of the day that can come up
// over the game screen after the trade: the End Turn click then lands under
// it. Run it with --gtest_also_run_disabled_tests.
#include <gtest/gtest.h>

#include <thread>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

const ShownWindow* TradeTrialMainWindow(const ProgramReport& r) {
    const ShownWindow* main = nullptr;
    for (const ShownWindow& w : r.windows)
        if (w.depth == 0 && (!main || (w.right - w.left) * (w.bottom - w.top) >
                                          (main->right - main->left) * (main->bottom - main->top)))
            main = &w;
    return main;
}

const ShownWindow* TradeTrialDialog(const ProgramReport& r, const std::string& part) {
    const ShownWindow* main = TradeTrialMainWindow(r);
    for (const ShownWindow& w : r.windows) {
        if (w.depth != 0 || &w == main) continue;
        if (w.text.find(part) != std::string::npos) return &w;
        for (const ShownWindow* inside : r.Inside(w))
            if (inside->text.find(part) != std::string::npos) return &w;
    }
    return nullptr;
}

const ShownWindow* TradeTrialInside(const ProgramReport& r, const ShownWindow& parent, const std::string& text,
                                    int id = -1) {
    for (const ShownWindow* w : r.Inside(parent))
        if ((id < 0 || w->id == id) && (text.empty() || w->text == text)) return w;
    return nullptr;
}

class TradeTrialTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = fs::temp_directory_path() / ("qel_trade_trial_" + std::to_string(::getpid()));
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

    std::unique_ptr<QelProgram> Launch(const std::string& name, unsigned seed) {
        fs::create_directories(s_folder / name / "Qel");
        std::ofstream(s_folder / name / "Qel" / "Profile.ini")
            << "[Preferences]\nShowTipDialog=0\nCityNeedsOrdersAutoPopups=0\n";
        auto program = std::make_unique<QelProgram>(*s_desktop, s_folder / name);
        if (!program->Start(seed)) return nullptr;
        return program;
    }

    // Closes whatever dialogs stand over the game screen (a city needing
    // orders, the tip of the day, a report): the topmost first, by its Close
    // (or Cancel) button, else with Escape.
    static ProgramReport CloseTurnDialogs(QelProgram& qel) {
        ProgramReport r = qel.Read();
        for (int i = 0; i < 8; ++i) {
            r = qel.Read();
            const ShownWindow* main = TradeTrialMainWindow(r);
            const ShownWindow* top = nullptr;
            for (const ShownWindow& w : r.windows)
                if (w.depth == 0 && &w != main && !w.disabled) {
                    top = &w;
                    break;
                }
            if (!top) break;
            const ShownWindow* close = TradeTrialInside(r, *top, "Close");
            if (!close) close = TradeTrialInside(r, *top, "Cancel");
            if (close) qel.Click(*close);
            else qel.Key("Escape");
            std::this_thread::sleep_for(2s);
        }
        return qel.Read();
    }

    static void QuickStart(QelProgram& qel, const std::string& name) {
        ProgramReport r;
        const ShownWindow* head = qel.WaitForText("Single Player", r, 60s);
        ASSERT_NE(head, nullptr) << r.raw;
        qel.MoveTo(head->CentreX(), head->CentreY());
        const ShownWindow* entry = qel.WaitForText("Quick Start", r, 30s);
        ASSERT_NE(entry, nullptr) << r.raw;
        qel.Click(*entry);
        r = qel.WaitFor([](const ProgramReport& now) { return TradeTrialDialog(now, "Quick Start") != nullptr; }, 60s);
        const ShownWindow* dialog = TradeTrialDialog(r, "Quick Start");
        ASSERT_NE(dialog, nullptr) << r.raw;
        (void)name;
        const ShownWindow* ok = TradeTrialInside(r, *dialog, "OK");
        ASSERT_NE(ok, nullptr) << r.raw;
        qel.Click(*ok);
        r = qel.WaitFor([](const ProgramReport& now) { return now.screen == "game" && now.turnState == 1; }, 240s);
        ASSERT_EQ(r.screen, "game") << r.raw;
        CloseTurnDialogs(qel);
    }

    static ProgramReport EndTurn(QelProgram& qel) {
        ProgramReport r = qel.WaitFor([](const ProgramReport& now) { return now.FindId(8009) != nullptr; }, 30s);
        const int turn = r.turn;
        const ShownWindow* end = r.FindId(8009);
        EXPECT_NE(end, nullptr) << r.raw;
        if (!end) return r;
        qel.Click(*end);
        r = qel.WaitFor([turn](const ProgramReport& now) { return now.turn == turn + 1 && now.turnState == 1; }, 240s);
        EXPECT_EQ(r.turn, turn + 1) << r.raw;
        return CloseTurnDialogs(qel);
    }

    static void CloseWithAltF4(QelProgram& qel) {
        qel.Key("alt+F4");
        const int status = qel.WaitForExit(120s);
        ASSERT_NE(status, -1) << "still running";
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a sanitizer's report or a failed exit";
    }

    // The game of the seed to its second turn, with or without selling 20 Iron.
    static ProgramReport PlayTurnOne(QelProgram& qel, bool sell) {
        if (sell) {
            ProgramReport r = qel.WaitFor([](const ProgramReport& now) { return now.FindId(8074) != nullptr; }, 30s);
            const ShownWindow* iron = r.FindId(8074);
            EXPECT_NE(iron, nullptr) << r.raw;
            if (!iron) return r;
            qel.Click(*iron);
            const ShownWindow* market = qel.WaitForText("Open Market Buy/Sell", r, 60s);
            EXPECT_NE(market, nullptr) << r.raw;
            if (!market) return r;
            qel.Shot("trade_trial_resources");
            qel.Click(*market);
            r = qel.WaitFor([](const ProgramReport& now) { return TradeTrialDialog(now, "New Trade Agreement"); }, 60s);
            const ShownWindow* screen = TradeTrialDialog(r, "New Trade Agreement");
            EXPECT_NE(screen, nullptr) << r.raw;
            if (!screen) return r;
            const ShownWindow* ironSold = TradeTrialInside(r, *screen, "", 8759);
            EXPECT_NE(ironSold, nullptr) << r.raw;
            if (!ironSold) return r;
            qel.Click(*ironSold);
            std::this_thread::sleep_for(1s);
            qel.Type("20");
            qel.Key("Return");
            std::this_thread::sleep_for(1s);
            qel.Shot("trade_trial_twenty_iron");
            r = qel.Read();
            screen = TradeTrialDialog(r, "New Trade Agreement");
            const ShownWindow* trade = screen ? TradeTrialInside(r, *screen, "Trade", 8144) : nullptr;
            EXPECT_NE(trade, nullptr) << r.raw;
            if (!trade) return r;
            qel.Click(*trade);
            r = qel.WaitFor([](const ProgramReport& now) { return !TradeTrialDialog(now, "New Trade Agreement"); }, 60s);
            EXPECT_EQ(TradeTrialDialog(r, "New Trade Agreement"), nullptr) << "Trade did not send: " << r.raw;
            // The Iron report is still open over the game screen.
            r = CloseTurnDialogs(qel);
            EXPECT_EQ(TradeTrialDialog(r, "Open Market Buy/Sell"), nullptr) << r.raw;
        }
        return EndTurn(qel);
    }

    static fs::path s_folder;
    static Desktop* s_desktop;
    static bool s_ready;
};

fs::path TradeTrialTest::s_folder;
Desktop* TradeTrialTest::s_desktop = nullptr;
bool TradeTrialTest::s_ready = false;

TEST_F(TradeTrialTest, DISABLED_TwentyIronSoldToTheOpenMarketBringTwentyMoneyNextTurn) {
    long money[2] = {0, 0}, iron[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        const bool sell = run == 1;
        auto qel = Launch(sell ? "sell" : "control", 17);
        ASSERT_TRUE(qel) << "the main menu never showed";
        ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Eve"));
        const ProgramReport start = qel->Read();
        ASSERT_GE(start.iron, 20) << start.raw;
        const ProgramReport next = PlayTurnOne(*qel, sell);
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
