// Two copies of the game on one desktop meet in the local-network chat and
// one joins the other's game setup, each driven by input injected through its
// control channel (tests/support/GamePeer.h), as two new users would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <sstream>

#include "programs/Qel/DesktopKit.h"
#include "support/ChildProcess.h"
#include "support/GamePeer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qel::test::GamePeer;
using qel::test::GamePeerOptions;

class TwoPeerTrial : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("qel_two_peers_" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        if (!m_desktop.Start(m_folder)) GTEST_SKIP() << "no Xvfb with openbox here";
    }
    void TearDown() override {
        ann.reset();
        bob.reset();
        std::error_code ec;
        // A failed trial keeps the copies' folders (their logs) to look at.
        if (!HasFailure()) fs::remove_all(m_folder, ec);
    }
    std::unique_ptr<GamePeer> Peer(const std::string& name, unsigned short port, const std::string& own,
                                   const std::string& other, const std::string& zone,
                                   const std::string& webServer = {}, unsigned short facilitatorPort = 0) {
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
        return std::make_unique<GamePeer>(o);
    }
    // The main menu's Multiplayer, LAN Games, and the sign-in as a new user.
    // The menu's items slide in: a click while one moves may miss it, so it
    // is repeated until what it opens shows.
    static bool ClickUntilShown(GamePeer& peer, const std::string& button, const std::string& shown) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!peer.WaitForText(button, 30s) || !peer.Click(button)) return false;
            if (peer.WaitForText(shown, 6s)) return true;
        }
        return false;
    }
    static void SignInToChat(GamePeer& peer, const std::string& name, const std::string& chat) {
        ASSERT_TRUE(ClickUntilShown(peer, "Multiplayer", chat));
        ASSERT_TRUE(ClickUntilShown(peer, chat, "Chatroom Sign-in")) << peer.Dump();
        ASSERT_TRUE(peer.Type(name));
        ASSERT_TRUE(peer.Click("Login"));
        ASSERT_TRUE(peer.WaitForText("Host Game", 30s)) << peer.Dump();
    }

    fs::path m_folder;
    qel_desktop::Desktop m_desktop;
    std::unique_ptr<GamePeer> ann, bob;
};

// Bob's copy starts its network at his sign-in box, so Ann's second ping may
// meet it before he has a name: the list must still follow his sign-in.
TEST_F(TwoPeerTrial, TwoUsersMeetInTheLANChatAndOneJoinsTheOthersSetup) {
    // One game port, two loopback addresses, each pinging the other's.
    const unsigned short port = GamePeer::FreeUdpPort();
    ann = Peer("ann", port, "127.0.0.1", "127.0.0.2", "UTC");
    bob = Peer("bob", port, "127.0.0.2", "127.0.0.1", "UTC");
    ASSERT_TRUE(ann->Start()) << "Ann's copy did not show its menu";
    ASSERT_TRUE(bob->Start()) << "Bob's copy did not show its menu";

    SignInToChat(*ann, "Ann", "LAN Games");
    SignInToChat(*bob, "Bob", "LAN Games");
    // The sign-in is stored in each per-user folder; no server was asked.
    for (GamePeer* p : {ann.get(), bob.get()}) {
        std::ifstream in(p->UserData() / "Profile.ini");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("[InternetChatUser]"), std::string::npos) << p->Folder();
    }
    // The discovery pings find the other copy.
    ASSERT_TRUE(ann->WaitForText("Bob", 60s)) << ann->Dump();
    ASSERT_TRUE(bob->WaitForText("Ann", 60s)) << bob->Dump();
    ann->Screenshot("two_peers_ann_lan_chat");
    bob->Screenshot("two_peers_bob_lan_chat");

    // Ann hosts; Bob's list gets a game button beside her name, and he joins.
    ASSERT_TRUE(ann->Click("Host Game"));
    ASSERT_TRUE(ann->WaitForText("Game Setup (Host)", 30s)) << ann->Dump();
    std::optional<qel::test::PeerRect> annRow;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        annRow = bob->Find("Ann");
        if (annRow && annRow->right - annRow->left < 150) break;  // narrowed for the game button
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(annRow && annRow->right - annRow->left < 150) << bob->Dump();
    ASSERT_TRUE(bob->ClickAt(annRow->left + 130, annRow->CentreY()));
    ASSERT_TRUE(bob->WaitForText("Game Setup (Client)", 30s)) << bob->Dump();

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
    ann = Peer("ann", port, "127.0.0.1", "127.0.0.2", "UTC", address, facilitatorPort);
    bob = Peer("bob", port, "127.0.0.2", "127.0.0.1", "UTC", address, facilitatorPort);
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
    std::optional<qel::test::PeerRect> annRow;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        annRow = bob->Find("Ann");
        if (annRow && annRow->right - annRow->left < 150) break;  // narrowed for the game button
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(annRow && annRow->right - annRow->left < 150) << bob->Dump();
    ASSERT_TRUE(bob->ClickAt(annRow->right + 20, annRow->CentreY()));
    ASSERT_TRUE(bob->WaitForText("Game Setup (Client)", 60s)) << bob->Dump();
    EXPECT_TRUE(ann->WaitForDump("Bob", 30s)) << ann->Dump();
    bob->Screenshot("internet_bob_connect_back_setup");

    std::ifstream in(log);
    std::stringstream requests;
    requests << in.rdbuf();
    EXPECT_NE(requests.str().find("AddMessage_RequestConnection.php"), std::string::npos) << requests.str();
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
    EXPECT_TRUE(ann->Running());
}

}  // namespace
