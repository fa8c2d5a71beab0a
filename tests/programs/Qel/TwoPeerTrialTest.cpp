// Two copies of the game on one desktop meet in the local-network chat, one
// joins the other's game setup, and the two play one game in which mail goes
// back and forth, each copy driven by input injected through its control
// channel (tests/support/GamePeer.h), as two new users would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "programs/Qel/DesktopKit.h"
#include "support/ChildProcess.h"
#include "support/GamePeer.h"
#include "programs/Qel/TwoPeerKit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qel::test::GamePeer;
using qel::test::GamePeerOptions;

class TwoPeerTrial : public qel_two_peers::TwoPeerGameTrial {
protected:
    // Send in the open send-mail dialog, which then closes. An injected click
    // on Send is now and then not taken (the dialog stays, nothing is sent):
    // it is repeated only while the dialog still shows, so the mail goes once.
    static bool SendTheMail(GamePeer& peer, const std::string& body) {
        for (int attempt = 0; attempt < 3 && peer.Find(body); ++attempt) {
            if (!peer.Click("Send")) return false;
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (peer.Find(body) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(200ms);
        }
        return !peer.Find(body);
    }
};

// Bob's copy starts its network at his sign-in box, so Ann's second ping may
// meet it before he has a name: the list must still follow his sign-in.
TEST_F(TwoPeerTrial, TwoUsersMeetInTheLANChatAndOneJoinsTheOthersSetup) {
    ASSERT_NO_FATAL_FAILURE(MeetAndJoinAnnsSetup());
    // The sign-in is stored in each per-user folder; no server was asked.
    for (GamePeer* p : {ann.get(), bob.get()}) {
        std::ifstream in(p->UserData() / "Profile.ini");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("[InternetChatUser]"), std::string::npos) << p->Folder();
    }
    ann->Screenshot("two_peers_ann_lan_chat");
    bob->Screenshot("two_peers_bob_lan_chat");

    // A chat line from Ann's setup reaches Bob's.
    ASSERT_TRUE(ann->ClickId(8658));
    ASSERT_TRUE(ann->Type("Hello Bob"));
    ASSERT_TRUE(ann->Press("Return"));
    EXPECT_TRUE(bob->WaitForDump("Hello Bob", 30s)) << bob->Dump();
    // Bob has the shipped rules set, so nothing is downloaded.
    EXPECT_EQ(bob->Dump().find("Downloading Rules"), std::string::npos) << bob->Dump();
    ann->Screenshot("two_peers_ann_setup");
    bob->Screenshot("two_peers_bob_setup");

    // The read-only game query: both are still on the multiplayer screen.
    const auto annGame = ann->Game();
    ASSERT_TRUE(annGame);
    EXPECT_EQ(annGame->screen, "other");
    EXPECT_FALSE(annGame->serverWorld);
}

// The web lobby on loopback: the stand-in web server names the facilitator to
// every login. Ann signs in, talks and hosts; Bob finds her game through Find
// Games and joins her setup through the facilitator; each setup lists both.
TEST_F(TwoPeerTrial, TwoUsersMeetInTheInternetLobbyAndOneJoinsTheOthersSetupFoundByFindGames) {
    qel::test::ChildProcess facilitator({QEL_NATFACILITATOR, "--port", "0", "--bind", "127.0.0.1"}, SIGTERM);
    unsigned facilitatorPort = 0;
    ASSERT_EQ(std::sscanf(facilitator.FirstLine().c_str(), "ready %u", &facilitatorPort), 1) << facilitator.FirstLine();
    const std::string log = (m_folder / "requests.txt").string();
    qel::test::ChildProcess web({QEL_WEBSERVER, "--port", "0", "--facilitator", "127.0.0.1", "--request-log", log},
                                SIGTERM);
    const std::string listening = web.FirstLine();
    const size_t colon = listening.rfind(':');
    ASSERT_TRUE(listening.rfind("Listening on 127.0.0.1:", 0) == 0 && colon != std::string::npos) << listening;
    const std::string address = "http://127.0.0.1:" + listening.substr(colon + 1);

    const unsigned short port = GamePeer::FreeUdpPort();
    // Tall windows show the whole setup, its rules row too, without scrolling.
    ann = Peer("ann", port, "127.0.0.1", "127.0.0.2", "UTC", address, facilitatorPort, true);
    bob = Peer("bob", port, "127.0.0.2", "127.0.0.1", "UTC", address, facilitatorPort, true);
    ASSERT_TRUE(ann->Start()) << "Ann's copy did not show its menu";
    ASSERT_TRUE(bob->Start()) << "Bob's copy did not show its menu";

    SignInToChat(*ann, "Ann", "Internet Games");
    SignInToChat(*bob, "Bob", "Internet Games");
    for (GamePeer* p : {ann.get(), bob.get()}) {
        EXPECT_TRUE(p->WaitForText("Room: Lobby", 30s)) << p->Dump();
        EXPECT_TRUE(p->WaitForText("Total Users Online: 2", 30s)) << p->Dump();
    }
    ASSERT_TRUE(ann->WaitForText("Bob", 30s)) << ann->Dump();
    ASSERT_TRUE(bob->WaitForText("Ann", 30s)) << bob->Dump();

    // Ann's line reaches Bob's room.
    ASSERT_TRUE(ann->ClickId(8658));
    ASSERT_TRUE(ann->Type("Hello from Ann"));
    ASSERT_TRUE(ann->Press("Return"));
    EXPECT_TRUE(bob->WaitForDump("Hello from Ann", 30s)) << bob->Dump();
    EXPECT_TRUE(ann->WaitForDump("Hello from Ann", 30s)) << ann->Dump();
    ann->Screenshot("internet_ann_lobby");
    bob->Screenshot("internet_bob_lobby");

    // Ann hosts; her game is announced to the lobby.
    ASSERT_TRUE(ann->Click("Host Game"));
    ASSERT_TRUE(ann->WaitForText("Game Setup (Host)", 30s)) << ann->Dump();

    // Bob's Find Games lists it; Connect joins it.
    ASSERT_TRUE(ClickUntilShown(*bob, "Find Games", "Games looking for players:")) << bob->Dump();
    // The rows are the dialog's buttons from 10000 on: the only game is Ann's.
    bool listed = false;
    for (int attempt = 0; attempt < 10 && !(listed = bob->WaitForDump("Ann / ", 2s)); ++attempt)
        ASSERT_TRUE(bob->Click("Refresh List"));
    ASSERT_TRUE(listed) << bob->Dump();
    const auto row = bob->FindId(10000);
    ASSERT_TRUE(row) << bob->Dump();
    EXPECT_FALSE(bob->Find("( none )")) << bob->Dump();
    bob->Screenshot("internet_bob_find_games");
    ASSERT_TRUE(bob->ClickAt(row->CentreX(), row->CentreY()));
    std::this_thread::sleep_for(500ms);
    bob->Screenshot("internet_bob_find_games_picked");
    ASSERT_TRUE(bob->ClickId(8639));  // Connect
    ASSERT_TRUE(bob->WaitForText("Game Setup (Client)", 60s)) << bob->Dump();

    // Through the facilitator: Bob never asked Ann, through the lobby, to connect back.
    {
        std::ifstream in(log);
        std::stringstream requests;
        requests << in.rdbuf();
        EXPECT_NE(requests.str().find("GetGames.php"), std::string::npos) << requests.str();
        EXPECT_EQ(requests.str().find("AddMessage_RequestConnection.php"), std::string::npos) << requests.str();
    }

    // Each setup lists both users.
    EXPECT_TRUE(ann->WaitForDump("Bob", 30s)) << ann->Dump();
    EXPECT_TRUE(bob->WaitForDump("Ann", 30s)) << bob->Dump();
    // The rules row names the host's set on both sides.
    EXPECT_TRUE(ann->WaitForDump("Official 1900-2030 (Pellwick)", 30s)) << ann->Dump();
    EXPECT_TRUE(bob->WaitForDump("Official 1900-2030 (Pellwick)", 30s)) << bob->Dump();
    ann->Screenshot("internet_ann_setup");
    bob->Screenshot("internet_bob_setup");
}

// Without a facilitator: Bob clicks the game button beside Ann's name, asks
// her through the lobby to connect back, and is taken into her setup.
TEST_F(TwoPeerTrial, WithoutAFacilitatorTheLobbysGameButtonJoinsThroughAConnectBackRequest) {
    const std::string log = (m_folder / "requests.txt").string();
    qel::test::ChildProcess web({QEL_WEBSERVER, "--port", "0", "--request-log", log}, SIGTERM);
    const std::string listening = web.FirstLine();
    const size_t colon = listening.rfind(':');
    ASSERT_TRUE(listening.rfind("Listening on 127.0.0.1:", 0) == 0 && colon != std::string::npos) << listening;
    const std::string address = "http://127.0.0.1:" + listening.substr(colon + 1);

    const unsigned short port = GamePeer::FreeUdpPort();
    ann = Peer("ann", port, "127.0.0.1", "127.0.0.2", "UTC", address);
    bob = Peer("bob", port, "127.0.0.2", "127.0.0.1", "UTC", address);
    ASSERT_TRUE(ann->Start()) << "Ann's copy did not show its menu";
    ASSERT_TRUE(bob->Start()) << "Bob's copy did not show its menu";
    SignInToChat(*ann, "Ann", "Internet Games");
    SignInToChat(*bob, "Bob", "Internet Games");
    ASSERT_TRUE(bob->WaitForText("Ann", 30s)) << bob->Dump();

    ASSERT_TRUE(ann->Click("Host Game"));
    ASSERT_TRUE(ann->WaitForText("Game Setup (Host)", 30s)) << ann->Dump();
    const auto annRow = RowWithGameButton(*bob, "Ann");
    ASSERT_TRUE(annRow) << bob->Dump();
    ASSERT_TRUE(bob->ClickAt(annRow->right + 20, annRow->CentreY()));
    ASSERT_TRUE(bob->WaitForText("Game Setup (Client)", 60s)) << bob->Dump();
    EXPECT_TRUE(ann->WaitForDump("Bob", 30s)) << ann->Dump();
    bob->Screenshot("internet_bob_connect_back_setup");

    std::ifstream in(log);
    std::stringstream requests;
    requests << in.rdbuf();
    EXPECT_NE(requests.str().find("AddMessage_RequestConnection.php"), std::string::npos) << requests.str();
}

// The stand-in web server on a free loopback port, logging its requests;
// returns its address.
std::string StartWebServer(std::optional<qel::test::ChildProcess>& web, const std::string& log,
                                  std::vector<std::string> extra = {}) {
    std::vector<std::string> command{QEL_WEBSERVER, "--port", "0", "--request-log", log};
    command.insert(command.end(), extra.begin(), extra.end());
    web.emplace(command, SIGTERM);
    const std::string listening = web->FirstLine();
    const size_t colon = listening.rfind(':');
    if (listening.rfind("Listening on 127.0.0.1:", 0) != 0 || colon == std::string::npos) return {};
    return "http://127.0.0.1:" + listening.substr(colon + 1);
}

std::string ReadAll(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// OK in a dialog, clicked again while the dialog (known by one of its
// texts) still shows: under load a click can come before the button takes it.
bool ClickOKUntilClosed(GamePeer& peer, const std::string& dialogText) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!peer.Find(dialogText)) return true;
        if (!peer.Click("OK")) return !peer.Find(dialogText);
        for (int wait = 0; wait < 30 && peer.Find(dialogText); ++wait) std::this_thread::sleep_for(100ms);
    }
    return !peer.Find(dialogText);
}

// A click into the edit box that stands right of its label.
bool ClickRightOf(GamePeer& peer, const std::string& label, int offset = 40) {
    const auto r = peer.Find(label);
    return r && peer.ClickAt(r->right + offset, r->CentreY());
}

// Ann (two hours east of GMT) makes a room with a password and Bob (three
// and a half hours west) finds it locked: a wrong password leaves him in the
// lobby, the right one takes him in. Ann's note for 20:00 her time reaches
// the stand-in as 18:00 GMT and Bob reads it as 14:30 his time.
TEST_F(TwoPeerTrial, ALockedRoomTakesOnlyItsPasswordAndANoteIsReadInEachUsersTime) {
    std::optional<qel::test::ChildProcess> web;
    const std::string log = (m_folder / "requests.txt").string();
    const std::string address = StartWebServer(web, log);
    ASSERT_FALSE(address.empty());

    const unsigned short port = GamePeer::FreeUdpPort();
    ann = Peer("ann", port, "127.0.0.1", "127.0.0.2", "EET-2", address);
    bob = Peer("bob", port, "127.0.0.2", "127.0.0.1", "NST3:30", address);
    ASSERT_TRUE(ann->Start()) << "Ann's copy did not show its menu";
    ASSERT_TRUE(bob->Start()) << "Bob's copy did not show its menu";
    ASSERT_NO_FATAL_FAILURE(SignInToChat(*ann, "Ann", "Internet Games"));
    ASSERT_NO_FATAL_FAILURE(SignInToChat(*bob, "Bob", "Internet Games"));
    ASSERT_TRUE(bob->WaitForText("Ann", 30s)) << bob->Dump();

    // Ann: the rooms popup, "< Create a Room >", a name and a password.
    ASSERT_TRUE(ann->Click("Room: Lobby"));
    ASSERT_TRUE(ClickWhenShown(*ann, "< Create a Room >", 10s)) << ann->Dump();
    ASSERT_TRUE(ann->WaitForText("Room Name:", 10s)) << ann->Dump();
    ASSERT_TRUE(ClickRightOf(*ann, "Room Name:"));
    ASSERT_TRUE(ann->Type("War2"));
    ASSERT_TRUE(ClickRightOf(*ann, "Password:"));
    ASSERT_TRUE(ann->Type("Secret7"));
    ann->Screenshot("rooms_ann_creates_war2");
    ASSERT_TRUE(ClickOKUntilClosed(*ann, "Room Name:")) << ann->Dump();
    ASSERT_TRUE(ann->WaitForText("Room: War2", 30s)) << ann->Dump();

    // Bob: the room is listed under the locked ones and asks for its password.
    // The stream brings the new room before Ann's entering it.
    ASSERT_TRUE(bob->WaitForDump("Ann has entered the room (War2).", 30s)) << bob->Dump();
    auto enterWar2 = [&](const std::string& password) {
        ASSERT_TRUE(ClickWhenShown(*bob, "Room: Lobby")) << bob->Dump();
        ASSERT_TRUE(bob->WaitForText("Password Locked Rooms", 10s)) << bob->Dump();
        bob->Screenshot("rooms_bob_popup");
        ASSERT_TRUE(bob->Click("War2"));
        ASSERT_TRUE(bob->WaitForText("Enter Room", 10s)) << bob->Dump();
        ASSERT_TRUE(bob->Type(password));  // the box has the focus: no click first
        ASSERT_TRUE(ClickOKUntilClosed(*bob, "Enter Room")) << bob->Dump();
    };
    ASSERT_NO_FATAL_FAILURE(enterWar2("Wrong1"));
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(bob->WaitForText("Room: Lobby", 10s)) << bob->Dump();
    EXPECT_FALSE(bob->Find("Room: War2")) << bob->Dump();
    ASSERT_NO_FATAL_FAILURE(enterWar2("Secret7"));
    ASSERT_TRUE(bob->WaitForText("Room: War2", 30s)) << bob->Dump();
    EXPECT_TRUE(ann->WaitForDump("Bob has entered the room", 30s)) << ann->Dump();
    // Each still lists the other (and himself).
    for (GamePeer* peer : {ann.get(), bob.get()})
        for (const char* name : {"Ann", "Bob"}) EXPECT_TRUE(peer->WaitForText(name, 30s)) << name << peer->Dump();

    // No password reached a URL.
    for (std::istringstream lines(ReadAll(log)); !lines.eof();) {
        std::string line;
        std::getline(lines, line);
        const std::string target = line.substr(0, line.find('\t', line.find('\t') + 1));
        EXPECT_EQ(target.find("Secret7"), std::string::npos) << line;
        EXPECT_EQ(target.find("Wrong1"), std::string::npos) << line;
    }

    // Ann's note for 20:00 on today's date, her time.
    ASSERT_TRUE(ann->Click("Leave Note"));
    ASSERT_TRUE(ann->WaitForText("8:00pm", 10s)) << ann->Dump();
    ASSERT_TRUE(ClickRightOf(*ann, "Note:"));
    ASSERT_TRUE(ann->Type("War2 at eight"));
    ann->Screenshot("note_ann_leaves");
    ASSERT_TRUE(ClickOKUntilClosed(*ann, "Your offset from GMT:")) << ann->Dump();
    EXPECT_TRUE(bob->WaitForDump("War2 at eight", 30s)) << bob->Dump() << ann->Dump();
    const std::string requests = ReadAll(log);
    const size_t at = requests.find("AddNote2.php");
    ASSERT_NE(at, std::string::npos) << requests;
    const std::string note = requests.substr(at, requests.find('\n', at) - at);
    EXPECT_NE(note.find(" 18:00:00\t"), std::string::npos) << note;
    const size_t seconds = note.find("MeetupTimeSecondsGMT=");
    ASSERT_NE(seconds, std::string::npos) << note;
    EXPECT_EQ(std::stoll(note.substr(seconds + 21)) % 86400, 18 * 3600) << note;
    EXPECT_TRUE(bob->WaitForDump(", 2:30PM (Your Local Time), ", 10s)) << bob->Dump();
    EXPECT_TRUE(bob->WaitForDump(", 6:00PM (GMT) War2 at eight", 10s)) << bob->Dump();
    EXPECT_TRUE(ann->WaitForDump(", 8:00PM (Your Local Time), ", 10s)) << ann->Dump();
    bob->Screenshot("note_bob_reads");
}

// The facilitator goes away after both copies met it and Bob clicks the game
// button beside Ann. Stopped, it says goodbye and his copy asks Ann through
// the lobby to connect back; killed, it says nothing, the route through it
// never opens and his chat shows the connection help. Nothing hangs.
TEST_F(TwoPeerTrial, AJoinAfterTheFacilitatorStopsGoesByConnectBackOrEndsWithHelp) {
    for (const int stopSignal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(stopSignal == SIGTERM ? "stopped" : "killed");
        std::optional<qel::test::ChildProcess> facilitator;
        facilitator.emplace(std::vector<std::string>{QEL_NATFACILITATOR, "--port", "0", "--bind", "127.0.0.1"},
                            stopSignal);
        unsigned facilitatorPort = 0;
        ASSERT_EQ(std::sscanf(facilitator->FirstLine().c_str(), "ready %u", &facilitatorPort), 1);
        std::optional<qel::test::ChildProcess> web;
        const std::string log = (m_folder / ("requests" + std::to_string(stopSignal) + ".txt")).string();
        const std::string address = StartWebServer(web, log, {"--facilitator", "127.0.0.1"});
        ASSERT_FALSE(address.empty());

        const unsigned short port = GamePeer::FreeUdpPort();
        const std::string suffix = std::to_string(stopSignal);
        ann = Peer("ann" + suffix, port, "127.0.0.1", "127.0.0.2", "UTC", address,
                   static_cast<unsigned short>(facilitatorPort));
        bob = Peer("bob" + suffix, port, "127.0.0.2", "127.0.0.1", "UTC", address,
                   static_cast<unsigned short>(facilitatorPort));
        ASSERT_TRUE(ann->Start()) << "Ann's copy did not show its menu";
        ASSERT_TRUE(bob->Start()) << "Bob's copy did not show its menu";
        ASSERT_NO_FATAL_FAILURE(SignInToChat(*ann, "Ann", "Internet Games"));
        ASSERT_NO_FATAL_FAILURE(SignInToChat(*bob, "Bob", "Internet Games"));
        std::this_thread::sleep_for(2s);  // both reach the facilitator the stream named
        ASSERT_TRUE(ann->Click("Host Game"));
        ASSERT_TRUE(ann->WaitForText("Game Setup (Host)", 30s)) << ann->Dump();
        const auto annRow = RowWithGameButton(*bob, "Ann");
        ASSERT_TRUE(annRow) << bob->Dump();

        facilitator.reset();
        std::this_thread::sleep_for(1s);  // its goodbye, if any, arrives
        ASSERT_TRUE(bob->ClickAt(annRow->left + 130, annRow->CentreY()));
        const auto until = std::chrono::steady_clock::now() + 90s;
        bool helped = false, joined = false;
        while (!helped && !joined && std::chrono::steady_clock::now() < until) {
            helped = bob->Dump().find("Troubleshooting Connection Problems") != std::string::npos;
            joined = bob->Find("Game Setup (Client)").has_value();
            if (!helped && !joined) std::this_thread::sleep_for(500ms);
        }
        bob->Screenshot(stopSignal == SIGTERM ? "facilitator_stopped_bob" : "facilitator_killed_bob");
        const bool askedBack = ReadAll(log).find("AddMessage_RequestConnection.php") != std::string::npos;
        if (stopSignal == SIGTERM) {
            EXPECT_TRUE(joined) << bob->Dump();
            EXPECT_TRUE(askedBack);
            EXPECT_TRUE(ann->WaitForDump("Bob", 30s)) << ann->Dump();
        } else {
            EXPECT_TRUE(helped) << bob->Dump();
            EXPECT_FALSE(askedBack);
            EXPECT_TRUE(bob->WaitForText("Find Games", 10s)) << bob->Dump();
        }
        EXPECT_TRUE(ann->WaitForText("Game Setup (Host)", 10s)) << ann->Dump();
        ann.reset();
        bob.reset();
    }
}

// Ann gives the second nation to Bob in her setup, both accept, and in the
// game Ann mails Bob: his Messages button counts it, he reads it and replies,
// and the reply reaches Ann's inbox. Each copy is closed with its Messages
// dialog open.
TEST_F(TwoPeerTrial, AMailBetweenTwoPlayersOfALANGameAndItsReply) {
    ASSERT_NO_FATAL_FAILURE(PlayAnnsGameWithBob());

    // Ann: Messages, New Message; with one other player he is the recipient.
    ASSERT_TRUE(ClickIdWhenShown(*ann, 8205)) << ann->Dump();
    ASSERT_TRUE(ClickIdWhenShown(*ann, 8208)) << ann->Dump();
    ASSERT_TRUE(ann->WaitForText("Send", 30s)) << ann->Dump();
    ASSERT_TRUE(ClickIdWhenShown(*ann, 1000)) << ann->Dump();  // Subject
    ASSERT_TRUE(ann->Type("Iron for sale"));
    ASSERT_TRUE(ClickIdWhenShown(*ann, 1300)) << ann->Dump();  // the body
    ASSERT_TRUE(ann->Type("Fifty tons, if you like."));
    ann->Screenshot("two_peers_mail_ann_writes");
    ASSERT_TRUE(SendTheMail(*ann, "Fifty tons, if you like.")) << ann->Dump();
    ann->Screenshot("two_peers_mail_ann_sent");

    // Bob's Messages button counts the unread mail; he opens and reads it.
    ASSERT_TRUE(bob->WaitForText("Messages (1)", 60s)) << bob->Dump();
    bob->Screenshot("two_peers_mail_bob_unread");
    ASSERT_TRUE(bob->Click("Messages (1)"));
    ASSERT_TRUE(bob->WaitForText("Inbox (1)", 30s)) << bob->Dump();
    ASSERT_TRUE(ClickIdWhenShown(*bob, 10000)) << bob->Dump();  // the mail's row
    ASSERT_TRUE(bob->WaitForText("Inbox", 30s)) << bob->Dump();  // read: no count
    EXPECT_TRUE(bob->WaitForDump("Iron for sale", 10s)) << bob->Dump();
    bob->Screenshot("two_peers_mail_bob_reads");

    // His reply goes back to Ann's inbox.
    ASSERT_TRUE(ClickIdWhenShown(*bob, 2005)) << bob->Dump();  // Reply
    ASSERT_TRUE(bob->WaitForDump("Re: Iron for sale", 30s)) << bob->Dump();
    ASSERT_TRUE(ClickIdWhenShown(*bob, 1300)) << bob->Dump();
    ASSERT_TRUE(bob->Type("Yes, please."));
    ASSERT_TRUE(SendTheMail(*bob, "Yes, please.")) << bob->Dump();
    ASSERT_TRUE(ann->WaitForText("Inbox (1)", 60s)) << ann->Dump();
    ASSERT_TRUE(ClickIdWhenShown(*ann, 2001)) << ann->Dump();  // the Inbox view
    ASSERT_TRUE(ClickIdWhenShown(*ann, 10000)) << ann->Dump();
    EXPECT_TRUE(ann->WaitForDump("Re: Iron for sale", 30s)) << ann->Dump();
    ann->Screenshot("two_peers_mail_ann_reply");
}

// The player's stocks as the game screen holds them: money, iron, oil, food.
std::optional<std::array<long, 4>> Stocks(GamePeer& peer) {
    const std::string dump = peer.Dump();
    const size_t at = dump.find("#stock ");
    std::array<long, 4> stock{};
    if (at == std::string::npos ||
        std::sscanf(dump.c_str() + at, "#stock %ld %ld %ld %ld", &stock[0], &stock[1], &stock[2], &stock[3]) != 4)
        return std::nullopt;
    return stock;
}

// One good into the open trade screen's column (the left Add is 8209, the
// right 8210): the Add popup's item, then the amount dialog's lump sum.
void AddGoodToTheOffer(GamePeer& peer, int addButton, const std::string& good, const std::string& amount) {
    for (int wait = 0; wait < 50 && !peer.FindId(addButton); ++wait) std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(peer.ClickId(addButton)) << peer.Dump();
    ASSERT_TRUE(peer.WaitForText(good, 10s) && peer.Click(good)) << peer.Dump();
    ASSERT_TRUE(peer.WaitForText("Lump Sum:", 10s)) << peer.Dump();
    ASSERT_TRUE(peer.Type(amount));  // the lump sum has the focus, all selected
    ASSERT_TRUE(ClickOKUntilClosed(peer, "Lump Sum:")) << peer.Dump();
}

// Ends the turn on both copies and waits for the next one on both.
void EndTheTurnOnBoth(GamePeer& ann, GamePeer& bob, int next) {
    for (GamePeer* peer : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(qel_two_peers::TwoPeerGameTrial::SubmitTurn(*peer));
    for (GamePeer* peer : {&ann, &bob}) {
        const auto until = std::chrono::steady_clock::now() + 120s;
        std::optional<qel::test::PeerGame> game;
        while (std::chrono::steady_clock::now() < until && !((game = peer->Game()) && game->turn >= next))
            std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(game && game->turn >= next) << peer->Dump();
    }
    // The new turn opens the dialogs of the cities that need orders, one
    // after another and some seconds after the turn shows.
    for (GamePeer* peer : {&ann, &bob})
        for (int shown = 0; shown < 20 && qel_two_peers::TwoPeerGameTrial::WaitForCityDialog(*peer); ++shown) {
            ASSERT_TRUE(peer->Click("Close")) << peer->Dump();
            std::this_thread::sleep_for(500ms);
        }
}

// Ann writes Bob an offer in New Trade (50 Iron for 100 Money, once); Bob
// finds it among his incoming offers and accepts; after the next turn both
// list it as completed and the goods have changed hands.
TEST_F(TwoPeerTrial, AnOfferFromNewTradeAcceptedByBobIsCompletedOnBothCopiesAfterTheTurn) {
    ASSERT_NO_FATAL_FAILURE(PlayAnnsGameWithBob());
    // Every nation starts with 100 of each good (the rules set names none);
    // Bob's copy has them from the game's first update.
    const auto annBefore = Stocks(*ann), bobBefore = Stocks(*bob);
    ASSERT_TRUE(annBefore && bobBefore) << ann->Dump();
    ASSERT_GE((*annBefore)[1], 50) << ann->Dump();
    ASSERT_GE((*bobBefore)[0], 100) << bob->Dump();

    // Ann: Messages, New Trade; Bob as the partner, her iron, his money.
    ASSERT_TRUE(ClickIdWhenShown(*ann, 8205)) << ann->Dump();
    ASSERT_TRUE(ClickIdWhenShown(*ann, 8772)) << ann->Dump();
    ASSERT_TRUE(ann->WaitForText("New Trade Agreement", 30s)) << ann->Dump();
    ASSERT_TRUE(ClickIdWhenShown(*ann, 8774)) << ann->Dump();  // the partner: Open Market
    ASSERT_TRUE(ClickWhenShown(*ann, "Bob", 10s)) << ann->Dump();
    ASSERT_TRUE(ann->WaitForText("Sell To Bob:", 10s)) << ann->Dump();
    ASSERT_NO_FATAL_FAILURE(AddGoodToTheOffer(*ann, 8209, "Iron", "50"));
    ASSERT_NO_FATAL_FAILURE(AddGoodToTheOffer(*ann, 8210, "Money", "100"));
    ann->Screenshot("two_peers_trade_ann_writes");
    for (int attempt = 0; attempt < 3 && ann->Find("New Trade Agreement"); ++attempt) {
        ASSERT_TRUE(ann->ClickId(8144)) << ann->Dump();  // Trade
        WaitUntilGone(*ann, "New Trade Agreement");
    }
    ASSERT_FALSE(ann->Find("New Trade Agreement")) << ann->Dump();
    // Her own offer waits for Bob: she may only take it back.
    ASSERT_TRUE(ClickIdWhenShown(*ann, 8635)) << ann->Dump();  // the offers she sent
    ASSERT_TRUE(ClickIdWhenShown(*ann, 10000)) << ann->Dump();
    EXPECT_TRUE(ann->WaitForText("Status: Waiting for response", 10s)) << ann->Dump();
    EXPECT_TRUE(ann->FindId(2017)) << ann->Dump();  // Cancel Offer
    EXPECT_FALSE(ann->FindId(8103)) << ann->Dump();
    ASSERT_TRUE(ann->Click("Close")) << ann->Dump();

    // Bob: Messages, Incoming, the offer, Accept.
    ASSERT_TRUE(ClickIdWhenShown(*bob, 8205)) << bob->Dump();
    ASSERT_TRUE(bob->WaitForText("Incoming (1)", 60s)) << bob->Dump();
    ASSERT_TRUE(bob->Click("Incoming (1)"));
    ASSERT_TRUE(ClickIdWhenShown(*bob, 10000)) << bob->Dump();
    ASSERT_TRUE(bob->WaitForText("Status: Waiting for your response", 10s)) << bob->Dump();
    EXPECT_TRUE(bob->WaitForText("Incoming", 10s)) << bob->Dump();  // viewed: no count
    bob->Screenshot("two_peers_trade_bob_offer");
    ASSERT_TRUE(ClickIdWhenShown(*bob, 8103)) << bob->Dump();  // Accept
    // The server carries it out at once and tells both.
    EXPECT_TRUE(bob->WaitForText("State: Completed", 30s)) << bob->Dump();
    bob->Screenshot("two_peers_trade_bob_accepted");
    ASSERT_TRUE(bob->Click("Close")) << bob->Dump();

    ASSERT_NO_FATAL_FAILURE(EndTheTurnOnBoth(*ann, *bob, 2));

    // Both list it under Completed.
    for (GamePeer* peer : {ann.get(), bob.get()}) {
        ASSERT_TRUE(ClickIdWhenShown(*peer, 8205)) << peer->Dump();
        ASSERT_TRUE(ClickIdWhenShown(*peer, 8556)) << peer->Dump();  // Completed
        ASSERT_TRUE(ClickIdWhenShown(*peer, 10000)) << peer->Dump();
        EXPECT_TRUE(peer->WaitForText("State: Completed", 10s)) << peer->Dump();
        peer->Screenshot(peer == ann.get() ? "two_peers_trade_ann_completed" : "two_peers_trade_bob_completed");
        ASSERT_TRUE(peer->Click("Close")) << peer->Dump();
    }
    // The iron went from Ann to Bob and the money the other way (a new
    // nation's income for one turn is a few units and it mines no iron yet).
    const auto annAfter = Stocks(*ann), bobAfter = Stocks(*bob);
    ASSERT_TRUE(annAfter && bobAfter);
    EXPECT_EQ((*annAfter)[1], (*annBefore)[1] - 50);
    EXPECT_EQ((*bobAfter)[1], (*bobBefore)[1] + 50);
    EXPECT_GE((*annAfter)[0], (*annBefore)[0] + 100);
    EXPECT_LE((*bobAfter)[0], (*bobBefore)[0] - 100 + 10);
}

// In the same game Ann opens her host's tools from the reports panel: the
// server, both people and their connections.
TEST_F(TwoPeerTrial, TheHostsToolsListTheServerAndBothPeopleConnected) {
    ASSERT_NO_FATAL_FAILURE(PlayAnnsGameWithBob());
    ASSERT_TRUE(ClickIdWhenShown(*ann, 8890)) << ann->Dump();  // the panel's reports tab
    ASSERT_TRUE(ClickIdWhenShown(*ann, 8628)) << ann->Dump();  // Game Server
    // Each row reads its caption and its state; without a game timer its row says so.
    for (const char* row : {"\"Local Game Server Connected\"", "\"Local Player - Ann Connected\"",
                            "\"Remote Player - Bob Connected\"", "\"Game Timer: ( Not Active )\""})
        EXPECT_TRUE(ann->WaitForDump(row, 30s)) << row << "\n" << ann->Dump();
    EXPECT_EQ(ann->Dump().find("Disconnected"), std::string::npos) << ann->Dump();
    ann->Screenshot("two_peers_host_dialog");
}

// The channel itself: bad commands answer an error and change nothing, and
// the program without the variable does not listen at all.
TEST_F(TwoPeerTrial, TheControlChannelAnswersEveryLineAndRefusesNonsense) {
    ann = Peer("solo", GamePeer::FreeUdpPort(), "127.0.0.1", "127.0.0.1", "UTC");
    ASSERT_TRUE(ann->Start());
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {"ping", true},
        {"find text Multiplayer", true},
        {"find text No Such Window", false},
        {"find id notanumber", false},
        {"click text No Such Window", false},
        {"press NoSuchKey", false},
        {"probe 1", false},
        {"screenshot ../escape", false},
        {"frobnicate", false},
        {"game", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ann->Send(c.line).ok, c.ok) << c.line;
    const auto game = ann->Game();
    ASSERT_TRUE(game);
    EXPECT_EQ(game->screen, "menu");
    EXPECT_EQ(game->players, 0);
    const std::string dump = ann->Dump();
    EXPECT_NE(dump.find("#screen menu"), std::string::npos) << dump;
    // Let go, the program answers nothing more and runs on.
    EXPECT_TRUE(ann->Send("detach").ok);
    EXPECT_FALSE(ann->Send("ping", std::chrono::seconds(3)).ok);
    EXPECT_TRUE(ann->Running());
}

}  // namespace
