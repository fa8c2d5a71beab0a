// Two people who are never in the same game at once play by e-mail through
// the stand-in web server, each copy driven through its control channel as a
// new user would: Ann creates the game inviting Bob, both play their turns,
// and the host's copy processes each turn once Bob's orders have come in.
// Then a LAN game that one player leaves: the other hears of it, and his
// Internet lobby afterwards holds nothing of the game.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "programs/Qel/QelDriver.h"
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

// The place of the first dumped window whose line holds the piece.
std::optional<qel::test::PeerRect> LineRect(const std::string& dump, const std::string& piece) {
    const size_t at = dump.find(piece);
    if (at == std::string::npos) return std::nullopt;
    const size_t box = dump.find(" [", at);
    qel::test::PeerRect r;
    if (box == std::string::npos ||
        std::sscanf(dump.c_str() + box + 2, "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) != 4)
        return std::nullopt;
    return r;
}

class PBEMTrial : public qel_two_peers::TwoPeerGameTrial {
protected:
    // The stand-in on a free loopback port, logging its requests.
    std::string StartWebServer() {
        m_log = (m_folder / "requests.txt").string();
        m_database = (m_folder / "web.db").string();
        m_web.emplace(std::vector<std::string>{QEL_WEBSERVER, "--port", "0", "--request-log", m_log, "--db",
                                               m_database, "--password-iterations", "10"},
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

    // Bob's research screen from the game screen's research bar, its tree,
    // and the first root of the tree that can be researched at once clicked:
    // the technology now researched, and both dialogs closed.
    std::string QueueBobsResearch() {
        using qel_desktop::ProgramReport;
        using qel_desktop::ShownWindow;
        auto report = [&] { return ProgramReport::Parse(bob->Dump()); };
        auto waitFor = [&](const std::function<bool(const ProgramReport&)>& done) {
            for (int i = 0; i < 100; ++i) {
                ProgramReport r = report();
                if (done(r)) return r;
                std::this_thread::sleep_for(200ms);
            }
            return report();
        };
        if (!ClickIdWhenShown(*bob, 8127)) return {};
        ProgramReport r = waitFor([&](const ProgramReport& now) { return qel_desktop::ResearchScreen(now) != nullptr; });
        const ShownWindow* screen = qel_desktop::ResearchScreen(r);
        const ShownWindow* viewTree = screen ? qel_desktop::Inside(r, *screen, "View Technology Tree") : nullptr;
        if (!viewTree || !bob->ClickAt(viewTree->CentreX(), viewTree->CentreY())) return {};
        r = waitFor([&](const ProgramReport& now) { return qel_desktop::TechnologyTree(now) != nullptr; });
        const ShownWindow* tree = qel_desktop::TechnologyTree(r);
        if (!tree) return {};
        const std::vector<ShownWindow> roots = qel_desktop::TechnologyTreeRoots(r, *tree);
        std::string queued;
        for (const ShownWindow& root : roots) {
            bob->ClickAt(root.CentreX(), root.CentreY());
            for (int i = 0; i < 25 && queued.empty(); ++i) {
                queued = report().research;
                if (queued.empty()) std::this_thread::sleep_for(200ms);
            }
            if (!queued.empty()) break;
        }
        bob->Screenshot("pbem_bob_research_queued");
        // The tree's Close, then the research screen's.
        for (int i = 0; i < 10; ++i) {
            r = report();
            const ShownWindow* open = qel_desktop::TechnologyTree(r);
            if (!open) open = qel_desktop::ResearchScreen(r);
            if (!open) break;
            const ShownWindow* close = qel_desktop::Inside(r, *open, "Close");
            if (!close) close = qel_desktop::Inside(r, *open, "OK");
            if (close) bob->ClickAt(close->CentreX(), close->CentreY());
            std::this_thread::sleep_for(500ms);
        }
        return qel_desktop::ResearchScreen(report()) ? std::string() : queued;
    }

    // Bob's copy closed as a user closes it, after his turn: the window's
    // close, the question answered. His game is saved as it goes.
    void PlayBobsTurn(int turn) {
        ASSERT_EQ(Turn(*bob), turn) << bob->Dump();
        ASSERT_NO_FATAL_FAILURE(SubmitTurn(*bob));
        ASSERT_TRUE(WaitSubmitted(*bob)) << bob->Dump();
        bob->Screenshot("pbem_bob_submitted_" + std::to_string(turn));
        const fs::path save = bob->UserData() / "SavedGames" / (m_bobSeat + ".game");
        ASSERT_TRUE(fs::exists(save));
        const auto before = fs::last_write_time(save);
        ASSERT_NO_FATAL_FAILURE(CloseThroughTheWindow(*bob));
        EXPECT_GT(fs::last_write_time(save), before) << "his game was saved as the window closed";
    }
    static void CloseThroughTheWindow(GamePeer& peer) {
        ASSERT_TRUE(peer.Send("close").ok);
        const auto until = std::chrono::steady_clock::now() + 90s;
        while (peer.Running() && std::chrono::steady_clock::now() < until) {
            // The question (and the note about events still to go out) answered OK.
            if (peer.Find("OK")) peer.Click("OK");
            else if (peer.Find("Tip of the Day")) peer.Click("Close");
            if (peer.WaitForExit(1s)) break;
        }
        ASSERT_TRUE(peer.WaitForExit(30s)) << "the copy did not end";
        peer.Stop();
    }
    // Check For PBEM Updates until the copy shows the turn.
    static void CheckUntilTurn(GamePeer& peer, int turn) {
        const auto until = std::chrono::steady_clock::now() + 240s;
        while (Turn(peer) < turn && std::chrono::steady_clock::now() < until) {
            ClickIdWhenShown(peer, 8936, 5s);
            std::this_thread::sleep_for(5s);
        }
        ASSERT_EQ(Turn(peer), turn) << peer.Dump();
        ASSERT_NO_FATAL_FAILURE(ReachTheGame(peer));  // the new turn's city dialogs closed
    }
    // Ann's Save icon, her copy closed through its window and started again,
    // and the game loaded from PBEM Games / Load Game.
    void SaveCloseAndLoadAnnsGame(int turn) {
        ASSERT_TRUE(ClickIdWhenShown(*ann, 8088)) << ann->Dump();  // Save
        const std::string saved = m_game + "-Server-P01.game";
        ASSERT_TRUE(ann->WaitForDump("Game saved as " + saved, 60s)) << ann->Dump();
        ASSERT_NO_FATAL_FAILURE(CloseThroughTheWindow(*ann));
        ASSERT_TRUE(ann->Start()) << "Ann's copy did not start again";
        ASSERT_NO_FATAL_FAILURE(PBEMMenu(*ann, "Load Game", "Load"));
        ASSERT_TRUE(ann->WaitForDump(m_game, 30s)) << ann->Dump();
        ann->Screenshot("pbem_ann_load_" + std::to_string(turn));
        // The row "Game: <name> Turn <n> <date>" of the save just made.
        const auto row = LineRect(ann->Dump(), "\"Game: " + m_game + "-Server-P01 Turn " + std::to_string(turn) + " ");
        ASSERT_TRUE(row) << ann->Dump();
        ASSERT_TRUE(ann->ClickAt(row->CentreX(), row->CentreY()));
        ASSERT_TRUE(ann->WaitForDump("\"" + m_game + "-Server-P01\"", 10s)) << ann->Dump();  // the name's box
        ASSERT_TRUE(ann->Click("Load")) << ann->Dump();
        ASSERT_NO_FATAL_FAILURE(ReachTheGame(*ann));
        ASSERT_EQ(Turn(*ann), turn) << ann->Dump();
    }
    // Bob's messenger, under his per-user folder; the copies it starts are
    // Bob's, driven through the same channel.
    void StartBobsMessenger() {
        m_messenger = std::make_unique<qel_desktop::QelProgram>(m_desktop, bob->Folder());
        ASSERT_TRUE(bob->StartThrough([this](const std::vector<std::string>& environment) {
            return m_messenger->StartMessenger(environment);
        })) << "the messenger showed no window";
    }
    // The messenger's windows over the copies' (a click lands on the top one).
    void RaiseMessenger() {
        m_desktop.Run("xdotool search --onlyvisible --name 'Messenger$' windowactivate --sync %1");
    }
    // The messenger's check, pressed until it has downloaded every event the
    // stand-in holds for Bob; its title then counts the game with news. Bob
    // opens the game's page and presses Enter Game: his copy opens at the turn.
    void EnterBobsGameFromTheMessenger(int turn) {
        const int64_t last = LastEventFor(2);
        ASSERT_GT(last, m_deliveredToBob) << "the turn was not mailed to Bob";
        const fs::path file = bob->UserData() / "PBEM" / (m_bobSeat + "-" + std::to_string(last) + ".event");
        qel_desktop::ProgramReport r;
        const auto until = std::chrono::steady_clock::now() + 240s;
        while (!fs::exists(file) && std::chrono::steady_clock::now() < until) {
            RaiseMessenger();
            r = m_messenger->Read();
            // The check is on the main page: back to it from a game's page.
            if (const auto* check = r.FindStarting("Check for Updates (")) m_messenger->Click(*check);
            else if (const auto* back = r.FindId(2002)) m_messenger->Click(*back);
            std::this_thread::sleep_for(6s);  // a check within 5 s of the last is not made
        }
        ASSERT_TRUE(fs::exists(file)) << r.raw;
        r = m_messenger->WaitFor([](const qel_desktop::ProgramReport& now) { return now.FindStarting("(1) ") != nullptr; },
                                 30s);
        ASSERT_NE(r.FindStarting("(1) "), nullptr) << "the window's title counts the game with news\n" << r.raw;
        m_messenger->Shot("pbem_messenger_notice_" + std::to_string(turn));
        const qel_desktop::ShownWindow* row = m_messenger->WaitForText("Game: " + m_game, r, 30s);
        ASSERT_NE(row, nullptr) << r.raw;
        RaiseMessenger();
        m_messenger->Click(*row);
        const qel_desktop::ShownWindow* enter = m_messenger->WaitForText("Enter Game", r, 30s);
        ASSERT_NE(enter, nullptr) << r.raw;
        m_messenger->Shot("pbem_messenger_game_" + std::to_string(turn));
        RaiseMessenger();
        m_messenger->Click(*enter);
        ASSERT_TRUE(bob->WaitAdopted()) << "Enter Game started no copy\n" << m_messenger->Read().raw;
        ASSERT_NO_FATAL_FAILURE(ReachTheGame(*bob));
        EXPECT_EQ(Turn(*bob), turn) << bob->Dump();
        m_deliveredToBob = last;
    }
    // The stand-in's newest event for a seat (0: the server), 0 when none.
    int64_t LastEventFor(int player) {
        const auto rows = Query("SELECT max(id) FROM events WHERE game = '" + m_game + "' AND " +
                               (player == 0 ? std::string("to_server = 1") : "to_server = 0 AND to_player = " +
                                                                                 std::to_string(player)));
        return rows.empty() || rows[0].empty() ? 0 : std::atoll(rows[0][0].c_str());
    }
    std::vector<std::vector<std::string>> Query(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(m_database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    std::vector<std::string>& row = rows.emplace_back();
                    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                        const auto* text = sqlite3_column_text(statement, c);
                        row.push_back(text ? reinterpret_cast<const char*>(text) : "");
                    }
                }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return rows;
    }
    // A seat's tracker: its last turn and the highest event id it has seen.
    struct Tracker {
        bool read = false;
        int lastTurn = 0, highestEvent = 0;
    };
    static Tracker ReadTracker(const fs::path& file) {
        const std::string bytes = ReadText(file);
        Tracker t;
        size_t at = 6;  // the file's and the record's versions
        auto skipWide = [&] {
            while (at + 1 < bytes.size() && (bytes[at] != 0 || bytes[at + 1] != 0)) at += 2;
            at += 2;
        };
        auto int32 = [&] {
            int32_t v = 0;
            if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
            at += 4;
            return v;
        };
        for (int i = 0; i < 4; ++i) skipWide();  // added, reserved, key, password
        t.lastTurn = int32();
        skipWide();                                // flag
        at = bytes.find('\0', at) + 1;             // encryption
        ++at;                                      // the news flag
        t.highestEvent = int32();
        t.read = at <= bytes.size();
        return t;
    }
    // The stand-in, the trackers and both copies agree at the end: each
    // event went to its seat once and was downloaded there, each turn's
    // orders and update were mailed once, the trackers and both copies show
    // the last turn, and Bob's copy holds what the host's server world holds
    // for him.
    void CheckNothingWasLost(int turn) {
        EXPECT_EQ(Turn(*ann), turn);
        EXPECT_EQ(Turn(*bob), turn);
        const std::string game = "WHERE game = '" + m_game + "'";
        const auto twice = Query("SELECT type, count(*) FROM events " + game +
                                 " AND local_id != '' GROUP BY from_player, to_server, to_player, local_id "
                                 "HAVING count(*) > 1");
        EXPECT_TRUE(twice.empty()) << "an event stored twice: " << twice[0][0];
        const Tracker host = ReadTracker(ann->UserData() / "PBEM" / (m_game + "-P00.pbem_tracker"));
        const Tracker seat = ReadTracker(bob->UserData() / "PBEM" / (m_bobSeat + ".pbem_tracker"));
        ASSERT_TRUE(host.read && seat.read);
        EXPECT_GE(host.highestEvent, LastEventFor(0)) << "an event to the server was never downloaded";
        EXPECT_GE(seat.highestEvent, LastEventFor(2)) << "an event to Bob was never downloaded";
        EXPECT_EQ(host.lastTurn, turn);
        EXPECT_EQ(seat.lastTurn, turn);
        // Per turn played: Bob's orders and both players' notices once, the new turn once.
        auto count = [&](const std::string& where) {
            const auto rows = Query("SELECT count(*) FROM events " + game + " AND " + where);
            return rows.empty() ? -1 : std::atoi(rows[0][0].c_str());
        };
        EXPECT_EQ(count("from_player = 2 AND to_server = 1 AND type = 'Orders'"), turn - 1);
        EXPECT_EQ(count("from_player = 2 AND to_player = 1 AND type = 'SubmittedTurn'"), turn - 1);
        EXPECT_EQ(count("from_player = 1 AND to_player = 2 AND type = 'SubmittedTurn'"), turn - 1);
        for (int t = 2; t <= turn; ++t)
            EXPECT_EQ(count("to_player = 2 AND type = 'TurnUpdate' AND data1 = '" + std::to_string(t) + "'"), 1)
                << "turn " << t;
        // Bob's stock is the server world's record of him.
        const std::string annDump = ann->Dump(), bobDump = bob->Dump();
        std::smatch server, own;
        ASSERT_TRUE(std::regex_search(annDump, server, std::regex("#player 2 money (-?\\d+)"))) << annDump;
        ASSERT_TRUE(std::regex_search(bobDump, own, std::regex("#stock (-?\\d+)"))) << bobDump;
        EXPECT_EQ(own[1].str(), server[1].str()) << "Bob's money in his copy and in the host's";
    }

    std::string m_log, m_database;
    std::optional<qel::test::ChildProcess> m_web;
    std::unique_ptr<qel_desktop::QelProgram> m_messenger;
    std::string m_game, m_bobSeat;
    int64_t m_deliveredToBob = 0;

    void TearDown() override {
        ann.reset();
        bob.reset();
        m_messenger.reset();
        TwoPeerGameTrial::TearDown();
    }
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
    m_bobSeat = found[1].str();
    m_game = m_bobSeat.substr(0, m_bobSeat.size() - 4);
    ann->Screenshot("pbem_ann_keys");
    ASSERT_TRUE(ann->Click("OK"));
    ASSERT_NO_FATAL_FAILURE(ReachTheGame(*ann));
    EXPECT_TRUE(fs::exists(ann->UserData() / "PBEM" / (m_game + "-P00.pbem_tracker"))) << "the host's seat";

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
    EXPECT_TRUE(fs::exists(bob->UserData() / "PBEM" / (m_bobSeat + ".pbem_tracker")));
    EXPECT_EQ(Turn(*bob), 1);
    // His orders hold a research from the tree.
    const std::string research = QueueBobsResearch();
    ASSERT_FALSE(research.empty()) << "no research could be queued in Bob's copy: " << bob->Dump();
    ASSERT_NO_FATAL_FAILURE(PlayBobsTurn(1));

    // Ann's check brings Bob's orders; her copy processes the turn, and her
    // server world researches what Bob chose.
    ASSERT_NO_FATAL_FAILURE(CheckUntilTurn(*ann, 2));
    ann->Screenshot("pbem_ann_turn2");
    EXPECT_NE(ann->Dump().find("#player-research 2 " + research + "\n"), std::string::npos)
        << "Bob's research is not under way on the server: " << ann->Dump();

    // Turns 2 and 3: Ann saves, closes her copy, starts it again and loads
    // the game; Bob hears of his turn from the messenger and enters the
    // game from it; both submit, and Ann's copy processes the turn.
    ASSERT_NO_FATAL_FAILURE(StartBobsMessenger());
    for (int turn = 2; turn <= 3; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        ASSERT_NO_FATAL_FAILURE(SaveCloseAndLoadAnnsGame(turn));
        ASSERT_NO_FATAL_FAILURE(EnterBobsGameFromTheMessenger(turn));
        if (turn == 2) {
            // The mailed turn shows his research moved on.
            const auto shown = qel_desktop::ProgramReport::Parse(bob->Dump());
            EXPECT_EQ(shown.research, research) << shown.raw;
            EXPECT_GT(shown.researchInvested, 0.0f) << shown.raw;
        }
        ASSERT_NO_FATAL_FAILURE(PlayBobsTurn(turn));
        ASSERT_TRUE(SubmitPBEMTurn(*ann)) << ann->Dump();
        ASSERT_NO_FATAL_FAILURE(CheckUntilTurn(*ann, turn + 1));
    }
    ASSERT_NO_FATAL_FAILURE(EnterBobsGameFromTheMessenger(4));
    bob->Screenshot("pbem_bob_turn4");
    ann->Screenshot("pbem_ann_turn4");

    // Nothing lost: every event of the game was delivered to its seat once.
    ASSERT_NO_FATAL_FAILURE(CheckNothingWasLost(4));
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
