// A LAN game of two copies, Ann hosting, Bob and a Novice AI, with the game
// timer on: the host's tools tried as the host would, each copy driven by
// input injected through its control channel.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "programs/Qel/TwoPeerKit.h"

namespace {

using namespace std::chrono_literals;
using qel_two_peers::TwoPeerGameTrial;

class TwoPeerHostToolsTrial : public TwoPeerGameTrial {
protected:
    // Three nations: Ann's own, the second given to Bob, the third a Novice AI;
    // the game timer on; both accept and reach the first turn.
    void StartTheGame() {
        ASSERT_NO_FATAL_FAILURE(MeetAndJoinAnnsSetup(true));
        ASSERT_TRUE(ann->WaitForText("Number of Players: 2", 30s)) << ann->Dump();
        ASSERT_TRUE(ClickIdWhenShown(*ann, 8012)) << ann->Dump();
        ASSERT_TRUE(ClickWhenShown(*ann, "3", 10s)) << ann->Dump();
        ASSERT_TRUE(ann->WaitForText("Number of Players: 3", 30s)) << ann->Dump();
        ASSERT_TRUE(ClickIdWhenShown(*ann, 20021)) << ann->Dump();  // the second row's kind
        ASSERT_TRUE(ClickWhenShown(*ann, "Remote Player - Bob", 10s)) << ann->Dump();
        ASSERT_TRUE(bob->WaitForText("Local Player - Bob", 30s)) << bob->Dump();
        ASSERT_TRUE(ClickIdWhenShown(*ann, 20031)) << ann->Dump();  // the third row's kind
        ASSERT_TRUE(ClickWhenShown(*ann, "Novice AI", 10s)) << ann->Dump();
        // Use Game Timer: its seconds show once it is on (a click while the
        // setup is still being laid out may be lost).
        bool timer = false;
        for (int attempt = 0; attempt < 5 && !timer; ++attempt) {
            ASSERT_TRUE(ClickIdWhenShown(*ann, 8287)) << ann->Dump();
            timer = ann->WaitForText("Seconds Per Turn", 5s);
        }
        ASSERT_TRUE(timer) << ann->Dump();
        ann->Screenshot("host_tools_ann_setup");

        std::this_thread::sleep_for(3s);  // the settings go out to Bob
        ASSERT_TRUE(ann->WaitForText("Seconds Per Turn", 1s)) << ann->Dump();
        ASSERT_TRUE(ClickIdWhenShown(*ann, 8228)) << ann->Dump();  // Accept Settings
        ASSERT_TRUE(ClickIdWhenShown(*bob, 8228, 60s)) << bob->Dump();
        ASSERT_NO_FATAL_FAILURE(ReachTheGame(*ann));
        ASSERT_NO_FATAL_FAILURE(ReachTheGame(*bob));
    }
    // The reports tab, then its "Game Server / Game Connections" row.
    static void OpenHostDialog(qel::test::GamePeer& peer) {
        ASSERT_TRUE(ClickIdWhenShown(peer, 8890)) << peer.Dump();
        ASSERT_TRUE(ClickIdWhenShown(peer, 8628)) << peer.Dump();
        ASSERT_TRUE(peer.WaitForText("Game-Server / Game-Connections", 30s)) << peer.Dump();
    }
    static bool ClickIdWhenEnabled(qel::test::GamePeer& peer, int id) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            if (const auto r = peer.FindId(id); r && r->enabled) return peer.ClickId(id);
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    // Opens the message log, waits for the line, closes the log again; the
    // log as it showed the line goes to `shownIn`. A row of the log ends with
    // its text (`Game is Paused"`), unlike the map's line of the same text.
    static bool LogShows(qel::test::GamePeer& peer, const std::string& line, std::string* shownIn = nullptr,
                         const char* shot = nullptr) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (!ClickIdWhenShown(peer, 8207)) return false;  // IM Log
            if (!peer.WaitForText("Instant Message Log", 10s)) return false;
            const bool shown = peer.WaitForDump(line, 3s);
            if (shown && shownIn) *shownIn = peer.Dump();
            if (shown && shot) peer.Screenshot(shot);
            if (!peer.Click("Close") || !WaitUntilGone(peer, "Instant Message Log")) return false;
            if (shown) return true;
        }
        ADD_FAILURE() << line << "\n" << peer.Dump();
        return false;
    }
    // The nearest window around a control that cuts it off below (a scrolled
    // panel), from the dump's indented tree.
    static std::optional<qel::test::PeerRect> ClippingPanel(const std::string& dump, int id,
                                                            const qel::test::PeerRect& control) {
        std::vector<std::pair<size_t, qel::test::PeerRect>> above;  // indent, rect of each line so far
        std::istringstream lines(dump);
        const std::string tag = " id " + std::to_string(id) + " ";
        for (std::string line; std::getline(lines, line);) {
            const size_t indent = line.find_first_not_of(' ');
            const size_t open = line.rfind('[');
            qel::test::PeerRect r;
            if (indent == std::string::npos || open == std::string::npos ||
                std::sscanf(line.c_str() + open, "[%d,%d,%d,%d]", &r.left, &r.top, &r.right, &r.bottom) != 4)
                continue;
            if (line.find(tag) != std::string::npos) {
                size_t depth = indent;
                for (auto it = above.rbegin(); it != above.rend(); ++it) {
                    if (it->first >= depth) continue;
                    depth = it->first;
                    if (it->second.bottom < control.bottom) return it->second;
                }
                return std::nullopt;
            }
            above.emplace_back(indent, r);
        }
        return std::nullopt;
    }
    // Clicks the lower arrow of the panel's scroll bar until the control shows whole.
    static bool ScrollIntoView(qel::test::GamePeer& peer, int id) {
        for (int step = 0; step < 40; ++step) {
            const auto control = peer.FindId(id);
            if (!control) return false;
            const auto panel = ClippingPanel(peer.Dump(), id, *control);
            if (!panel) return true;
            if (!peer.ClickAt(panel->right - 8, panel->bottom - 8)) return false;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    // The copy's settings record gives the player that kind within 30 s.
    static bool KindOnCopy(qel::test::GamePeer& peer, int player, int kind) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            const auto game = peer.Game();
            if (game && static_cast<int>(game->kinds.size()) >= player && game->kinds[player - 1] == kind) return true;
            std::this_thread::sleep_for(500ms);
        }
        return false;
    }
    // The copy's orders for this turn are in (its state past giving orders)
    // or a later turn has begun.
    static bool WaitSubmittedFrom(qel::test::GamePeer& peer, int turn, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        do {
            const std::string dump = peer.Dump();
            int shown = 0, state = 0;
            const size_t at = dump.find("#turn ");
            if (at != std::string::npos && std::sscanf(dump.c_str() + at, "#turn %d state %d", &shown, &state) == 2 &&
                (shown > turn || state != 1))
                return true;
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }
    static int Count(const std::string& text, const std::string& piece) {
        int n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
        return n;
    }

    // Ann's host dialog, one pause sent, the computer's slot given to an Elite AI.
    void HostDialogPauseAndEliteAI() {
        ASSERT_NO_FATAL_FAILURE(StartTheGame());
        const auto annGame = ann->Game();
        const auto bobGame = bob->Game();
        ASSERT_TRUE(annGame && bobGame);
        ASSERT_TRUE(annGame->serverWorld);
        ASSERT_FALSE(bobGame->serverWorld);
        ASSERT_EQ(annGame->kinds.size(), 3u);

        // The host's dialog: the server, both people and the computer, all connected.
        ASSERT_NO_FATAL_FAILURE(OpenHostDialog(*ann));
        const std::string rows = ann->Dump();
        for (const char* row : {"\"Local Game Server Connected\"", "\"Local Player - Ann Connected\"",
                                "\"Remote Player - Bob Connected\"", "\"Novice AI - "})
            EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;
        EXPECT_EQ(Count(rows, " Connected\""), 4) << rows;
        ann->Screenshot("host_tools_ann_host_dialog");

        // Pause twice: one pause reaches Bob's world.
        ASSERT_TRUE(ann->ClickId(8632));
        ASSERT_TRUE(ann->WaitForDump("Timer is Paused.", 10s)) << ann->Dump();
        ASSERT_TRUE(ann->ClickId(8632));
        // Bob reads it in his message log.
        std::string log;
        ASSERT_TRUE(LogShows(*bob, "Game is Paused\"", &log, "host_tools_bob_paused")) << bob->Dump();
        EXPECT_TRUE(ann->WaitForDump("Timer is Paused.", 1s)) << ann->Dump();

        // The computer's slot handed to an Elite AI.
        ASSERT_TRUE(ann->ClickId(10003)) << ann->Dump();
        ASSERT_TRUE(ClickWhenShown(*ann, "Elite AI", 10s)) << ann->Dump();
        ASSERT_TRUE(ann->WaitForText("Confirm Player Change", 10s)) << ann->Dump();
        ASSERT_TRUE(ann->ClickId(1)) << ann->Dump();  // OK
        ASSERT_TRUE(ann->WaitForDump("\"Elite AI - ", 10s)) << ann->Dump();
        const auto handed = ann->Game();
        ASSERT_TRUE(handed && handed->kinds.size() == 3u);
        EXPECT_EQ(handed->kinds[2], 5);
        ann->Screenshot("host_tools_ann_elite");
        // Bob's copy hears of it: the server may move there.
        EXPECT_TRUE(KindOnCopy(*bob, 3, 5)) << bob->Dump();
        // All Ann sent before has reached Bob by now: the pause came once.
        ASSERT_TRUE(LogShows(*bob, "Game is Paused\"", &log)) << bob->Dump();
        EXPECT_EQ(Count(log, "Game is Paused\""), 1) << log;
    }
    // Ann hands the server to Bob's copy.
    void TransferTheServerToBob() {
        // The server goes to Bob.
        ASSERT_TRUE(ann->ClickId(8629)) << ann->Dump();  // Transfer Game-Host
        ASSERT_TRUE(ann->WaitForText("Transfer Game-Host?", 10s)) << ann->Dump();
        ASSERT_TRUE(ann->ClickId(8168)) << ann->Dump();  // the player
        ASSERT_TRUE(ClickWhenShown(*ann, "Bob", 10s)) << ann->Dump();
        ASSERT_TRUE(ClickIdWhenEnabled(*ann, 8629)) << ann->Dump();  // Begin Transfer, once Bob is chosen
        std::this_thread::sleep_for(2s);
        ann->Screenshot("host_tools_ann_transfer_begun");
        bob->Screenshot("host_tools_bob_transfer_begun");
        ASSERT_TRUE(ClickWhenShown(*ann, "Close", 10s)) << ann->Dump();  // the transfer dialog
        ASSERT_TRUE(WaitUntilGone(*ann, "Transfer Game-Host?")) << ann->Dump();
        // The host's dialog: a click in the moment its owner is still held by the
        // dialog just closed is dropped, so the user clicks again.
        bool hostDialogGone = false;
        for (int attempt = 0; attempt < 3 && !hostDialogGone; ++attempt) {
            if (ann->Find("Game-Server / Game-Connections")) {
                ASSERT_TRUE(ann->Click("Close")) << ann->Dump();
            }
            hostDialogGone = WaitUntilGone(*ann, "Game-Server / Game-Connections", 5s);
        }
        ASSERT_TRUE(hostDialogGone) << ann->Dump();

        // Bob's copy builds the server; both are told whose it is now.
        const auto serverOn = [](qel::test::GamePeer& peer, bool expected) {
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (std::chrono::steady_clock::now() < until) {
                const auto game = peer.Game();
                if (game && game->serverWorld == expected) return true;
                std::this_thread::sleep_for(500ms);
            }
            return false;
        };
        ASSERT_TRUE(serverOn(*bob, true)) << bob->Dump() << ann->Dump();
        ASSERT_TRUE(serverOn(*ann, false)) << ann->Dump();
        EXPECT_TRUE(LogShows(*bob, "Constructing Server"));
        bob->Screenshot("host_tools_bob_took_the_server");
        for (qel::test::GamePeer* peer : {ann.get(), bob.get()})
            EXPECT_TRUE(LogShows(*peer, "Server has been transferred to Bob"));

        // The computer slot Ann handed to an Elite AI stays one on Bob's server.
        EXPECT_TRUE(KindOnCopy(*bob, 3, 5)) << bob->Dump();
        ASSERT_NO_FATAL_FAILURE(OpenHostDialog(*bob));
        EXPECT_TRUE(bob->WaitForDump("\"Elite AI - ", 10s)) << bob->Dump();
        const std::string rows = bob->Dump();
        EXPECT_EQ(rows.find("\"Novice AI"), std::string::npos) << rows;
        // One row for the computer player, under the id Bob's record gives it.
        EXPECT_EQ(rows.find("Disconnected"), std::string::npos) << rows;
        EXPECT_EQ(Count(rows, " Connected\""), 4) << rows;
        bob->Screenshot("host_tools_bob_host_dialog");
        ASSERT_TRUE(ClickWhenShown(*bob, "Close", 10s)) << bob->Dump();
        ASSERT_TRUE(WaitUntilGone(*bob, "Game-Server / Game-Connections")) << bob->Dump();

    }
    // Ann proposes a team of the two of them; Bob accepts.
    void ProposeATeamBobAccepts() {
        // Ann proposes a team of the two of them.
        ASSERT_TRUE(ClickIdWhenShown(*ann, 8141)) << ann->Dump();  // Foreign Relations
        ASSERT_TRUE(ClickIdWhenShown(*ann, 8534)) << ann->Dump();  // Teams
        ASSERT_TRUE(ann->WaitForText("( No Teams )", 10s)) << ann->Dump();
        ASSERT_TRUE(ClickIdWhenShown(*ann, 8535)) << ann->Dump();  // Create Team
        ASSERT_TRUE(ann->WaitForText("Create New Team", 10s)) << ann->Dump();
        ASSERT_TRUE(ann->ClickId(8536));
        ASSERT_TRUE(ann->Type("Allies"));
        ASSERT_TRUE(ann->ClickId(10001)) << ann->Dump();  // Bob's row, straight after
        std::this_thread::sleep_for(1s);
        ann->Screenshot("host_tools_ann_create_team");
        ASSERT_TRUE(ann->ClickId(1)) << ann->Dump();  // OK
        ASSERT_TRUE(WaitUntilGone(*ann, "Create New Team")) << ann->Dump();  // sent: the dialog ends
        ASSERT_TRUE(ClickWhenShown(*ann, "Close", 10s)) << ann->Dump();  // Foreign Relations

        // Bob's mail asks him; he accepts.
        // The mail may come after the dialog is open: it is opened again until it shows.
        bool arrived = false;
        for (int attempt = 0; attempt < 12 && !arrived; ++attempt) {
            ASSERT_TRUE(ClickIdWhenShown(*bob, 8205)) << bob->Dump();  // Messages
            arrived = ClickIdWhenShown(*bob, 10000, 5s);                // the mail's row
            if (!arrived && bob->Find("New Message")) {
                ASSERT_TRUE(bob->Click("Close")) << bob->Dump();
            }
        }
        ASSERT_TRUE(arrived) << bob->Dump();
        ASSERT_TRUE(bob->WaitForDump("Join Team: Allies?", 30s)) << bob->Dump();
        bob->Screenshot("host_tools_bob_join_team");
        // Accept lies below the mail panel's visible part: scrolled to, as a user would.
        ASSERT_TRUE(ScrollIntoView(*bob, 8537)) << bob->Dump();
        bob->Screenshot("host_tools_bob_accept_shown");
        ASSERT_TRUE(bob->ClickId(8537)) << bob->Dump();  // Accept
        ASSERT_TRUE(ClickWhenShown(*bob, "Close", 10s)) << bob->Dump();

        // The next turn, processed on Bob's copy: both submit. A Submit that
        // came while the mail's dialog was still closing went to that dialog:
        // the player sees his orders not sent and submits again.
        for (qel::test::GamePeer* peer : {ann.get(), bob.get()}) {
            bool submitted = false;
            for (int attempt = 0; attempt < 3 && !submitted; ++attempt) {
                ASSERT_NO_FATAL_FAILURE(SubmitTurn(*peer));
                submitted = WaitSubmittedFrom(*peer, 1, 15s);
            }
            ASSERT_TRUE(submitted) << peer->Dump();
        }
        for (qel::test::GamePeer* peer : {ann.get(), bob.get()}) {
            const auto until = std::chrono::steady_clock::now() + 180s;
            std::optional<qel::test::PeerGame> game;
            while (std::chrono::steady_clock::now() < until && !((game = peer->Game()) && game->turn >= 2))
                std::this_thread::sleep_for(500ms);
            ASSERT_TRUE(game && game->turn >= 2) << peer->Dump();
            // The new turn opens the cities' dialogs again.
            ASSERT_NO_FATAL_FAILURE(ReachTheGame(*peer));
        }
        EXPECT_TRUE(bob->Game()->serverWorld);

        // Both Teams pages list it; the circle joins the two in blue.
        for (qel::test::GamePeer* peer : {ann.get(), bob.get()}) {
            const std::string who = peer == ann.get() ? "ann" : "bob";
            ASSERT_TRUE(ClickIdWhenShown(*peer, 8890)) << peer->Dump();
            ASSERT_TRUE(ClickIdWhenShown(*peer, 8141)) << peer->Dump();
            ASSERT_TRUE(ClickIdWhenShown(*peer, 8534)) << peer->Dump();
            ASSERT_TRUE(peer->WaitForText("Create Team", 10s)) << peer->Dump();
            EXPECT_FALSE(peer->Find("( No Teams )")) << peer->Dump();
            EXPECT_TRUE(peer->WaitForDump("\"Allies Ann Bob\"", 1s)) << peer->Dump();  // the team, its members
            peer->Screenshot("host_tools_" + who + "_teams");
            ASSERT_TRUE(ClickIdWhenShown(*peer, 8719)) << peer->Dump();
            std::this_thread::sleep_for(1s);
            peer->Screenshot("host_tools_" + who + "_circle");
            // Halfway between Ann's flag (top) and Bob's (lower right) the line is blue.
            const auto dialog = peer->Find("Foreign Relations");
            ASSERT_TRUE(dialog) << peer->Dump();
            bool blue = false;
            for (int x = dialog->left + 410; x <= dialog->left + 440 && !blue; ++x) {
                const auto pixel = peer->Send("probe " + std::to_string(x) + " " + std::to_string(dialog->top + 237));
                unsigned r = 255, g = 255, b = 0;
                blue = pixel.ok && std::sscanf(pixel.text.c_str(), "%2x%2x%2x", &r, &g, &b) == 3 && b >= 180 &&
                       r < 100 && g < 100;
            }
            EXPECT_TRUE(blue) << who;
            ASSERT_TRUE(ClickWhenShown(*peer, "Close", 10s)) << peer->Dump();
        }
    }
};

TEST_F(TwoPeerHostToolsTrial, TheHostSeesEveryConnectionPausesOnceAndHandsTheComputerSlotOn) {
    ASSERT_NO_FATAL_FAILURE(HostDialogPauseAndEliteAI());
}

// The server goes to Bob's copy, which processes the next turn; a team of
// Ann and Bob proposed then shows on both copies from that turn.
TEST_F(TwoPeerHostToolsTrial, TheServerMovesToBobAndATeamOfAnnAndBobIsFormed) {
    ASSERT_NO_FATAL_FAILURE(HostDialogPauseAndEliteAI());
    ASSERT_NO_FATAL_FAILURE(TransferTheServerToBob());
    ASSERT_NO_FATAL_FAILURE(ProposeATeamBobAccepts());
}

}  // namespace
