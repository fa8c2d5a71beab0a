// The steps every two-copy trial shares: two new users meet in the LAN chat,
// one joins the other's setup, and both reach the game's first turn.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "programs/Qel/DesktopKit.h"
#include "support/GamePeer.h"

namespace qel_two_peers {

using namespace std::chrono_literals;
using qel::test::GamePeer;
using qel::test::GamePeerOptions;

class TwoPeerGameTrial : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("qel_two_peer_game_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        if (!m_desktop.Start(m_folder)) GTEST_SKIP() << "no Xvfb with openbox here";
        // The copies take this process's sanitizer options.
        ::setenv("ASAN_OPTIONS", qel_desktop::ProgramAsanOptions().c_str(), 1);
    }
    void TearDown() override {
        ann.reset();
        bob.reset();
        std::error_code ec;
        // A failed trial keeps the copies' folders (their logs) to look at.
        if (!HasFailure()) std::filesystem::remove_all(m_folder, ec);
    }
    // A tall window shows the setup's player rows and the reports' lower rows
    // without scrolling.
    std::unique_ptr<GamePeer> Peer(const std::string& name, unsigned short port, const std::string& own,
                                   const std::string& other, const std::string& zone = "UTC",
                                   const std::string& webServer = {}, unsigned short facilitatorPort = 0,
                                   bool tall = false) {
        GamePeerOptions o;
        o.program = QEL_PROGRAM;
        o.folder = m_folder / name;
        o.display = m_desktop.Display();
        o.seed = 7;
        o.timeZone = zone;
        o.gamePort = port;
        o.bindAddress = own;
        o.discoveryHost = other;
        o.webServer = webServer;
        o.facilitatorPort = facilitatorPort;
        if (tall) o.profileExtra = "[Window]\r\nx=0\r\ny=0\r\ncx=1260\r\ncy=1000\r\nMax=0\r\n";
        return std::make_unique<GamePeer>(o);
    }
    // The main menu's Multiplayer, the chat's button, and the sign-in as a new
    // user. The menu's items slide in: a click while one moves may miss it, so
    // it is repeated until what it opens shows.
    static bool ClickUntilShown(GamePeer& peer, const std::string& button, const std::string& shown) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!peer.WaitForText(button, 30s) || !peer.Click(button)) return false;
            if (peer.WaitForText(shown, 6s)) return true;
        }
        return false;
    }
    static void SignInToChat(GamePeer& peer, const std::string& name, const std::string& chat = "LAN Games") {
        ASSERT_TRUE(ClickUntilShown(peer, "Multiplayer", chat));
        ASSERT_TRUE(ClickUntilShown(peer, chat, "Chatroom Sign-in")) << peer.Dump();
        ASSERT_TRUE(peer.Type(name));
        ASSERT_TRUE(peer.Click("Login"));
        ASSERT_TRUE(peer.WaitForText("Host Game", 30s)) << peer.Dump();
    }
    // Both copies in the LAN chat, Ann hosting, Bob in her setup.
    void MeetAndJoinAnnsSetup(bool tall = false, const std::string& webServer = {}) {
        // One game port, two loopback addresses, each pinging the other's.
        const unsigned short port = GamePeer::FreeUdpPort();
        ann = Peer("ann", port, "127.0.0.1", "127.0.0.2", "UTC", webServer, 0, tall);
        bob = Peer("bob", port, "127.0.0.2", "127.0.0.1", "UTC", webServer, 0, tall);
        ASSERT_TRUE(ann->Start()) << "Ann's copy did not show its menu";
        ASSERT_TRUE(bob->Start()) << "Bob's copy did not show its menu";
        ASSERT_NO_FATAL_FAILURE(SignInToChat(*ann, "Ann"));
        ASSERT_NO_FATAL_FAILURE(SignInToChat(*bob, "Bob"));
        // The discovery pings find the other copy.
        ASSERT_TRUE(ann->WaitForText("Bob", 60s)) << ann->Dump();
        ASSERT_TRUE(bob->WaitForText("Ann", 60s)) << bob->Dump();
        // Ann hosts; Bob's list gets a game button beside her name, and he joins.
        ASSERT_TRUE(ann->Click("Host Game"));
        ASSERT_TRUE(ann->WaitForText("Game Setup (Host)", 30s)) << ann->Dump();
        const auto annRow = RowWithGameButton(*bob, "Ann");
        ASSERT_TRUE(annRow) << bob->Dump();
        ASSERT_TRUE(bob->ClickAt(annRow->left + 130, annRow->CentreY()));
        ASSERT_TRUE(bob->WaitForText("Game Setup (Client)", 30s)) << bob->Dump();
    }
    // Ann gives the second nation to Bob in her setup, both accept, and both
    // copies reach the game: Ann's with the server world.
    void PlayAnnsGameWithBob(const std::string& webServer = {}) {
        ASSERT_NO_FATAL_FAILURE(MeetAndJoinAnnsSetup(true, webServer));

        // Two nations, Ann's own and the second given to Bob.
        ASSERT_TRUE(ann->WaitForText("Number of Players: 2", 30s)) << ann->Dump();
        ASSERT_TRUE(ClickIdWhenShown(*ann, 20021)) << ann->Dump();  // the second row's kind
        ASSERT_TRUE(ClickWhenShown(*ann, "Remote Player - Bob", 10s)) << ann->Dump();
        ASSERT_TRUE(bob->WaitForText("Local Player - Bob", 30s)) << bob->Dump();  // his own row, seen by him
        ann->Screenshot("two_peers_ann_setup_with_bob");

        ASSERT_TRUE(ClickIdWhenShown(*ann, 8228)) << ann->Dump();  // Accept Settings
        ASSERT_TRUE(ClickIdWhenShown(*bob, 8228, 60s)) << bob->Dump();
        ASSERT_NO_FATAL_FAILURE(ReachTheGame(*ann));
        ASSERT_NO_FATAL_FAILURE(ReachTheGame(*bob));
        const auto annGame = ann->Game();
        const auto bobGame = bob->Game();
        ASSERT_TRUE(annGame && bobGame);
        EXPECT_TRUE(annGame->serverWorld);
        EXPECT_FALSE(bobGame->serverWorld);
        EXPECT_EQ(annGame->shownPlayer, 1);
        EXPECT_EQ(bobGame->shownPlayer, 2);
    }
    // The user's row once a game button stands beside it (the row narrows).
    static std::optional<qel::test::PeerRect> RowWithGameButton(GamePeer& peer, const std::string& user) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            const auto row = peer.Find(user);
            if (row && row->right - row->left < 150) return row;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
    // A click on a window that may not show yet.
    static bool ClickWhenShown(GamePeer& peer, const std::string& text, std::chrono::seconds limit = 30s) {
        return peer.WaitForText(text, limit) && peer.Click(text);
    }
    // Waits for a window to go: a click is answered before it is carried out,
    // so the next look may still find a dialog that is closing.
    static bool WaitUntilGone(GamePeer& peer, const std::string& text, std::chrono::seconds limit = 10s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (peer.Find(text)) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(200ms);
        }
        return true;
    }
    static bool ClickIdWhenShown(GamePeer& peer, int id, std::chrono::seconds limit = 30s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (peer.FindId(id)) return peer.ClickId(id);
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    // Waits for the game screen at the first turn's orders, then closes what
    // a new game opens over it: the tip of the day (once a run, at the game's
    // first timer, before any city's dialog) and the cities' dialogs, which
    // the walk's timer opens one after another while it runs ("#walk <n>
    // armed" in the dump).
    static void ReachTheGame(GamePeer& peer) {
        const auto until = std::chrono::steady_clock::now() + 240s;
        std::optional<qel::test::PeerGame> game;
        while (std::chrono::steady_clock::now() < until) {
            game = peer.Game();
            if (game && game->screen == "game" && game->turn >= 1) break;
            std::this_thread::sleep_for(500ms);
        }
        ASSERT_TRUE(game && game->screen == "game") << peer.Dump();
        if (peer.WaitForText("Tip of the Day", 5s)) {
            ASSERT_TRUE(peer.Click("Close")) << peer.Dump();
            ASSERT_TRUE(WaitUntilGone(peer, "Tip of the Day")) << peer.Dump();
        }
        for (int shown = 0; shown < 20; ++shown) {
            if (!WaitForCityDialog(peer)) return;
            ASSERT_TRUE(peer.Click("Close")) << peer.Dump();
            std::this_thread::sleep_for(500ms);
        }
        FAIL() << "dialogs kept coming over the new game: " << peer.Dump();
    }
public:
    // A city's dialog shown (true), or none to come: none open or on its
    // way, and no city waits or the walk's timer is off; or nothing came for
    // a while (the walk waits for the last turn's replay to end).
    static bool WaitForCityDialog(GamePeer& peer) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < until) {
            if (peer.Find("Pause Production")) return true;
            const std::string dump = peer.Dump();
            const size_t at = dump.find("#walk ");
            const std::string walk = at == std::string::npos ? "" : dump.substr(at, dump.find('\n', at) - at);
            const int waiting = walk.empty() ? 0 : std::atoi(walk.c_str() + 6);
            const bool coming = walk.find(" open") != std::string::npos ||
                                (waiting > 0 && walk.find(" armed") != std::string::npos);
            const bool replaying = dump.find("\n#replay\n") != std::string::npos;
            // A new turn shows its number before it lists its cities and arms
            // the timer, and cities left waiting with the timer off may still
            // see it armed: a while without a dialog first.
            if (!coming && (waiting == 0 || !replaying))
                return peer.WaitForText("Pause Production", waiting > 0 ? 5s : 2s);
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // End Turn, once the last turn's replay (which it ignores) is over, and
    // the warning about units left without orders answered with Submit Turn
    // when it comes: the turn is submitted either way.
    static void SubmitTurn(GamePeer& peer) {
        for (int wait = 0; wait < 600 && peer.Dump().find("\n#replay\n") != std::string::npos; ++wait)
            std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(ClickIdWhenShown(peer, 8009)) << peer.Dump();
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            if (peer.Find("Submit Turn")) {
                ASSERT_TRUE(peer.Click("Submit Turn")) << peer.Dump();
                return;
            }
            const std::string dump = peer.Dump();
            const size_t at = dump.find(" state ", dump.find("#turn "));
            if (at != std::string::npos && dump.compare(at, 9, " state 1 ") != 0) return;
            std::this_thread::sleep_for(100ms);
        }
    }

protected:
    std::filesystem::path m_folder;
    qel_desktop::Desktop m_desktop;
    std::unique_ptr<GamePeer> ann, bob;
};

}  // namespace qel_two_peers
