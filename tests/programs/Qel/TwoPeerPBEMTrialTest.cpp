// Two people who are never in the same game at once play by e-mail through
// the stand-in web server, each copy driven through its control channel as a
// new user would: Ann creates the game inviting Bob, both play their turns,
// and the host's copy processes each turn once Bob's orders have come in.
// Then a LAN game that one player leaves: the other hears of it, and his
// Internet lobby afterwards holds nothing of the game.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "programs/Qel/TwoPeerKit.h"
#include "support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qel::test::GamePeer;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PBEMTrial : public qel_two_peers::TwoPeerGameTrial {
protected:
    // The stand-in on a free loopback port, logging its requests.
    std::string StartWebServer() {
        m_log = (m_folder / "requests.txt").string();
        m_web.emplace(std::vector<std::string>{QEL_WEBSERVER, "--port", "0", "--request-log", m_log,
                                               "--password-iterations", "10"},
                      SIGTERM);
        const std::string listening = m_web->FirstLine();
        const size_t colon = listening.rfind(':');
        if (listening.rfind("Listening on 127.0.0.1:", 0) != 0 || colon == std::string::npos) return {};
        return "http://127.0.0.1:" + listening.substr(colon + 1);
    }
    size_t Requests(const std::string& page) const {
        const std::string log = ReadText(m_log);
        size_t count = 0;
        for (size_t at = log.find(page); at != std::string::npos; at = log.find(page, at + 1)) ++count;
        return count;
    }
    // The turn the peer's game screen shows (0: none).
    static int Turn(GamePeer& peer) {
        const auto game = peer.Game();
        return game && game->screen == "game" ? game->turn : 0;
    }
    static bool WaitForTurn(GamePeer& peer, int turn, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (Turn(peer) >= turn) return true;
            std::this_thread::sleep_for(500ms);
        }
        return false;
    }
    // The End Turn button's caption is "Unsubmit Orders" once the orders are in.
    static bool WaitSubmitted(GamePeer& peer, std::chrono::seconds limit = 90s) {
        return peer.WaitForText("Unsubmit Orders", limit);
    }
    // The new-game panel scrolled by the wheel until the control stands
    // above the dialog's bottom buttons.
    static bool ScrollIntoView(GamePeer& peer, int id, const std::string& below) {
        for (int turn = 0; turn < 20; ++turn) {
            const auto control = peer.FindId(id);
            const auto floor = peer.Find(below);
            if (!control || !floor) return false;
            if (control->bottom < floor->top - 12) return true;
            peer.Wheel(control->CentreX(), floor->top - 100, -2);
            std::this_thread::sleep_for(300ms);
        }
        return false;
    }
    // End Turn until the orders are in: news the check found first is shown
    // and the orders held back; the player looks, closes it and ends the turn again.
    // (The host's last orders may process the turn at once.)
    static bool SubmitPBEMTurn(GamePeer& peer) {
        const int turn = Turn(peer);
        for (int attempt = 0; attempt < 5; ++attempt) {
            SubmitTurn(peer);
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (std::chrono::steady_clock::now() < until) {
                if (peer.Find("Unsubmit Orders") || Turn(peer) > turn) return true;
                if (peer.WaitForDump("New updates have been downloaded", 1s)) break;
            }
            if (!peer.Click("Close")) return false;
            std::this_thread::sleep_for(3s);  // the news is downloaded and applied
        }
        return false;
    }
    // Multiplayer, PBEM Games and one of its items.
    static void PBEMMenu(GamePeer& peer, const std::string& item, const std::string& shown) {
        ASSERT_TRUE(ClickUntilShown(peer, "Multiplayer", "PBEM Games")) << peer.Dump();
        ASSERT_TRUE(ClickUntilShown(peer, "PBEM Games", item)) << peer.Dump();
        ASSERT_TRUE(ClickUntilShown(peer, item, shown)) << peer.Dump();
    }

    std::string m_log;
    std::optional<qel::test::ChildProcess> m_web;
};

TEST_F(PBEMTrial, AnnAndBobPlayAGameByEmailTurnAfterTurn) {
    const std::string web = StartWebServer();
    ASSERT_FALSE(web.empty());
    const unsigned short port = GamePeer::FreeUdpPort();
    ann = Peer("ann", port, "127.0.0.1", "127.0.0.2", "UTC", web, 0, true);
    bob = Peer("bob", port, "127.0.0.2", "127.0.0.1", "UTC", web, 0, true);
    ASSERT_TRUE(ann->Start()) << "Ann's copy did not show its menu";
    ASSERT_TRUE(bob->Start()) << "Bob's copy did not show its menu";

    // Ann: a new play-by-email game, the second nation a PBEM player.
    ASSERT_NO_FATAL_FAILURE(PBEMMenu(*ann, "New Game (Create)", "Game Setup"));
    ASSERT_TRUE(ann->WaitForText("Restore Previous Settings", 30s)) << ann->Dump();
    ASSERT_TRUE(ScrollIntoView(*ann, 20021, "Restore Previous Settings")) << ann->Dump();
    ASSERT_TRUE(ClickIdWhenShown(*ann, 20021)) << ann->Dump();  // the second row's kind
    ASSERT_TRUE(ClickWhenShown(*ann, "PBEM Player", 10s)) << ann->Dump();
    // The PBEM player's name.
    ASSERT_TRUE(ann->WaitForText("Player Name:", 30s)) << ann->Dump();
    ASSERT_TRUE(ann->Type("Bob"));
    ASSERT_TRUE(ann->Click("OK"));
    ASSERT_TRUE(ann->WaitForText("PBEM Player - Bob", 30s)) << ann->Dump();
    ann->Screenshot("pbem_ann_setup");
    ASSERT_TRUE(ann->Click("OK"));

    // The upload dialog shows Bob's key; OK uploads the game.
    ASSERT_TRUE(ann->WaitForDump("Player 2 Key: ", 60s)) << ann->Dump();
    std::smatch found;
    const std::string dump = ann->Dump();
    ASSERT_TRUE(std::regex_search(dump, found, std::regex("Player 2 Key: ([A-Za-z0-9-]+-P02):([A-Za-z0-9]+)")))
        << dump;
    const std::string bobKey = found[1].str() + ":" + found[2].str();
    const std::string game = found[1].str().substr(0, found[1].str().size() - 4);
    ann->Screenshot("pbem_ann_keys");
    ASSERT_TRUE(ann->Click("OK"));
    ASSERT_NO_FATAL_FAILURE(ReachTheGame(*ann));
    EXPECT_TRUE(fs::exists(ann->UserData() / "PBEM" / (game + "-P00.pbem_tracker"))) << "the host's seat";

    // Turn 1: Ann's End Turn asks the server first, then her orders go.
    ASSERT_NO_FATAL_FAILURE(SubmitTurn(*ann));
    ASSERT_TRUE(WaitSubmitted(*ann)) << ann->Dump();
    ann->Screenshot("pbem_ann_submitted");

    // Bob joins with his key; the game opens at turn 1.
    ASSERT_NO_FATAL_FAILURE(PBEMMenu(*bob, "New Game (Join)", "Enter PBEM key:"));
    ASSERT_TRUE(ClickIdWhenShown(*bob, 8263)) << bob->Dump();  // the key's box
    ASSERT_TRUE(bob->Type(bobKey));
    ASSERT_TRUE(bob->WaitForDump(bobKey, 10s)) << bob->Dump();
    ASSERT_TRUE(bob->Click("OK"));
    ASSERT_TRUE(bob->WaitForDump("Downloading Game Data", 60s)) << bob->Dump();
    ASSERT_TRUE(bob->Click("Close")) << bob->Dump();
    ASSERT_NO_FATAL_FAILURE(ReachTheGame(*bob));
    EXPECT_TRUE(fs::exists(bob->UserData() / "PBEM" / (game + "-P02.pbem_tracker")));
    EXPECT_EQ(Turn(*bob), 1);
    ASSERT_NO_FATAL_FAILURE(SubmitTurn(*bob));
    ASSERT_TRUE(WaitSubmitted(*bob)) << bob->Dump();
    bob->Screenshot("pbem_bob_submitted");

    // Ann's check brings Bob's orders; her copy processes the turn.
    const auto until = std::chrono::steady_clock::now() + 240s;
    while (Turn(*ann) < 2 && std::chrono::steady_clock::now() < until) {
        ClickIdWhenShown(*ann, 8936, 5s);  // Check For PBEM Updates
        std::this_thread::sleep_for(5s);
    }
    ASSERT_EQ(Turn(*ann), 2) << ann->Dump();
    ann->Screenshot("pbem_ann_turn2");
    // Bob's check brings the new turn.
    const auto bobUntil = std::chrono::steady_clock::now() + 240s;
    while (Turn(*bob) < 2 && std::chrono::steady_clock::now() < bobUntil) {
        ClickIdWhenShown(*bob, 8936, 5s);
        std::this_thread::sleep_for(5s);
    }
    ASSERT_EQ(Turn(*bob), 2) << bob->Dump();
    bob->Screenshot("pbem_bob_turn2");

    // Bob closes his copy and opens the game again from the menu: still turn 2.
    bob->Stop();
    ASSERT_TRUE(bob->Start()) << "Bob's copy did not start again";
    ASSERT_TRUE(ClickUntilShown(*bob, "Multiplayer", "PBEM Games")) << bob->Dump();
    ASSERT_TRUE(ClickUntilShown(*bob, "PBEM Games", "New Game (Join)")) << bob->Dump();
    ASSERT_TRUE(bob->WaitForDump("Load Last Game\\n" + found[1].str(), 10s)) << bob->Dump();
    ASSERT_TRUE(ClickIdWhenShown(*bob, 8997)) << bob->Dump();  // Load Last Game
    ASSERT_NO_FATAL_FAILURE(ReachTheGame(*bob));
    EXPECT_EQ(Turn(*bob), 2) << bob->Dump();
    // Both play turn 2; the host's checks bring Bob's orders and process it.
    ASSERT_NO_FATAL_FAILURE(SubmitTurn(*bob));
    ASSERT_TRUE(WaitSubmitted(*bob)) << bob->Dump();
    ASSERT_NO_FATAL_FAILURE(ReachTheGame(*ann));  // the new turn's city dialogs closed
    ASSERT_TRUE(SubmitPBEMTurn(*ann)) << ann->Dump();
    const auto turn3 = std::chrono::steady_clock::now() + 240s;
    while ((Turn(*ann) < 3 || Turn(*bob) < 3) && std::chrono::steady_clock::now() < turn3) {
        if (Turn(*ann) < 3) ClickIdWhenShown(*ann, 8936, 5s);
        if (Turn(*bob) < 3) ClickIdWhenShown(*bob, 8936, 5s);
        std::this_thread::sleep_for(5s);
    }
    EXPECT_EQ(Turn(*ann), 3) << ann->Dump();
    EXPECT_EQ(Turn(*bob), 3) << bob->Dump();
    bob->Screenshot("pbem_bob_turn3");
}

// A LAN game Bob leaves by closing his copy: Ann's host dialog shows his
// seat gone within seconds. Ann then leaves to the main menu; her Internet
// lobby login afterwards announces no game and lists nobody of the old one.
TEST_F(PBEMTrial, APlayerWhoLeavesALANGameIsSeenGoneAndNothingOfTheGameReachesTheLobby) {
    const std::string web = StartWebServer();
    ASSERT_FALSE(web.empty());
    ASSERT_NO_FATAL_FAILURE(PlayAnnsGameWithBob(web));
    ASSERT_TRUE(ClickIdWhenShown(*ann, 8890)) << ann->Dump();  // the reports tab
    ASSERT_TRUE(ClickIdWhenShown(*ann, 8628)) << ann->Dump();  // Game Server
    ASSERT_TRUE(ann->WaitForDump("\"Remote Player - Bob Connected\"", 30s)) << ann->Dump();

    bob->Stop();  // he closes his copy
    const auto left = std::chrono::steady_clock::now();
    ASSERT_TRUE(ann->WaitForDump("\"Remote Player - Bob Disconnected\"", 15s)) << ann->Dump();
    EXPECT_LT(std::chrono::steady_clock::now() - left, 10s) << "told within a few seconds";
    ann->Screenshot("lan_left_ann_host_dialog");

    // Ann leaves the game for the main menu: the window's close, then Return to Main Menu.
    ASSERT_TRUE(ann->Click("Close"));
    ASSERT_TRUE(WaitUntilGone(*ann, "Game-Server / Game-Connections")) << ann->Dump();
    ASSERT_TRUE(ClickIdWhenShown(*ann, 990)) << ann->Dump();  // the main window's close button
    ASSERT_TRUE(ClickWhenShown(*ann, "Return to Main Menu", 30s)) << ann->Dump();
    ASSERT_TRUE(ann->Click("OK")) << ann->Dump();
    const auto menuUntil = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < menuUntil) {
        const auto g = ann->Game();
        if (g && g->screen == "menu") break;
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_EQ(ann->Game()->screen, "menu") << ann->Dump();

    SignInToChat(*ann, "Ann", "Internet Games");
    std::this_thread::sleep_for(5s);  // the lobby's stream settles
    const std::string lobby = ann->Dump();
    EXPECT_EQ(Requests("AddGame.php"), 0u) << "no game announced";
    EXPECT_EQ(Requests("UpdateGame.php"), 0u);
    EXPECT_EQ(lobby.find("Bob"), std::string::npos) << lobby;
    EXPECT_EQ(lobby.find("AI"), std::string::npos) << "no computer player as a room user\n" << lobby;
    ann->Screenshot("lan_left_ann_lobby");
}

}  // namespace
