// The shared-content browser tried as a new user would, in the real program
// against the web-server stand-in on a free loopback port: signed in to the
// Internet lobby through the sign-in dialog, back to the main menu, then
// Downloads: a search lists the served map, Download brings it into his
// maps folder; the Share tab tells him to sign in with an account. Driven by
// xdotool, PNGs in QEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

// The stand-in with a catalogue, accounts and documents of the trial's own;
// its request log is read back.
class ContentTrialServer {
public:
    ~ContentTrialServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Start(const fs::path& folder, const std::string& seedSql, const std::vector<std::string>& extra = {}) {
        m_folder = folder;
        fs::create_directories(folder / "docs");
        std::ofstream(folder / "seed.sql") << seedSql;
        std::ofstream(folder / "accounts.txt") << "alice:secret1\nbob:secret2\n";
        int fds[2];
        if (::pipe(fds) != 0) return false;
        std::vector<std::string> argv = {QEL_WEBSERVER,   "--port",     "0",
                                               "--password-iterations", "10", "--seed-sql",
                                               (folder / "seed.sql").string(), "--account-file",
                                               (folder / "accounts.txt").string(), "--documents",
                                               (folder / "docs").string(), "--request-log",
                                               (folder / "log.txt").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // "Listening on 127.0.0.1:PORT"
        const std::string line = m_pid > 0 ? ReadLine(fds[0], 30s) : std::string();
        ::close(fds[0]);
        const size_t colon = line.rfind(':');
        if (line.rfind("Listening on ", 0) != 0 || colon == std::string::npos) return false;
        m_port = std::atoi(line.c_str() + colon + 1);
        return m_port > 0;
    }
    std::string BaseAddress() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    fs::path Documents() const { return m_folder / "docs"; }
    // The logged requests of a page, each as its line (fields tab-separated).
    std::vector<std::string> Requests(const std::string& page) const {
        std::ifstream in(m_folder / "log.txt");
        std::vector<std::string> found;
        std::string line;
        while (std::getline(in, line))
            if (line.find(page) != std::string::npos) found.push_back(line);
        return found;
    }

private:
    fs::path m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
};

class ContentTrialTest : public TrialFixture {
protected:
    // A new user's first run fills his folder; then his program is pointed
    // at the stand-in. His data folder ("Qel" inside it).
    static fs::path NewUser(const std::string& name, unsigned seed, const ContentTrialServer& server) {
        auto first = Launch(name, seed);
        EXPECT_TRUE(first) << "the main menu never showed";
        if (!first) return {};
        const fs::path user = first->UserFolder() / "Qel";
        CloseWithAltF4(*first);
        PointAt(user / "Profile.ini", server.BaseAddress());
        return user;
    }
};

// The map editor's report line: "#editor terrain N objects N name TEXT".
std::string EditedMapName(const ProgramReport& r) {
    const size_t at = r.raw.find("#editor ");
    if (at == std::string::npos) return {};
    const std::string line = r.raw.substr(at, r.raw.find('\n', at) - at);
    const size_t name = line.find(" name ");
    return name == std::string::npos ? std::string() : line.substr(name + 6);
}

const ShownWindow* TopWindow(const ProgramReport& r, const std::string& title) {
    for (const ShownWindow& w : r.windows)
        if (w.depth == 0 && w.text == title) return &w;
    return nullptr;
}

// The first file in the folder whose name starts so.
// Skips the ".tmp" file a whole-file write fills before renaming it into place.
fs::path FindFileStarting(const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.find(".tmp") == std::string::npos) return entry.path();
    }
    return {};
}

// Types a name and password into the open "Account Sign-in" dialog and waits
// until both show (the password masked); the report then shown.
ProgramReport FillSignIn(QelProgram& program, ProgramReport r, const std::string& user, const std::string& password) {
    const ShownWindow* signIn = Dialog(r, "Account Sign-in");
    EXPECT_NE(signIn, nullptr) << r.raw;
    const ShownWindow* name = signIn ? Inside(r, *signIn, "", 1000) : nullptr;
    const ShownWindow* secret = signIn ? Inside(r, *signIn, "", 1001) : nullptr;
    EXPECT_TRUE(name && secret) << r.raw;
    if (!name || !secret) return r;
    program.Click(*name);
    program.Key("ctrl+a BackSpace");
    program.Type(user);
    program.Click(*secret);
    program.Type(password);
    const std::string masked(password.size(), '*');
    return program.WaitFor([&](const ProgramReport& now) {
        const ShownWindow* d = Dialog(now, "Account Sign-in");
        const ShownWindow* n = d ? Inside(now, *d, "", 1000) : nullptr;
        const ShownWindow* p = d ? Inside(now, *d, "", 1001) : nullptr;
        return n && p && n->text == user && p->text == masked;
    }, 30s);
}

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_F(ContentTrialTest, SignedInToTheLobbyHeDownloadsASharedMapFromTheMenu) {
    // The first run fills the per-user folder (its demo map is the served file).
    auto first = Launch("content_trial", 31);
    ASSERT_TRUE(first) << "the main menu never showed";
    const fs::path user = first->UserFolder() / "Qel";
    ASSERT_NO_FATAL_FAILURE(CloseWithAltF4(*first));
    first.reset();
    const fs::path demo = user / "MapsAndScenarios" / "DemoMap.map";
    ASSERT_TRUE(fs::exists(demo));

    const std::string served = "Coast.Smith.20260101-120000.map";
    ContentTrialServer server;
    const std::string size = std::to_string(fs::file_size(demo));
    ASSERT_TRUE(server.Start(s_folder / "content_trial_server",
                             "INSERT INTO shared_files (FileType, FileUID, FileThread, Title, Author, Version,"
                             " NumberOfPlayers, Score, Votes, Popularity, DownloadSize, Thumbnail, OriginalUploadDate)"
                             " VALUES ('map','C1','Coast.Smith.map','Coast','Smith','20260101-120000','2','4','3','1.0','" +
                                 size + "',NULL,'2026-12-01 10:00');\n"));
    fs::copy_file(demo, server.Documents() / served);
    PointAt(user / "Profile.ini", server.BaseAddress());

    QelProgram qel(*s_desktop, s_folder / "content_trial");
    ASSERT_TRUE(qel.Start(31)) << "the main menu never showed";

    // The lobby's sign-in: a name, Login, the Internet lobby.
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(qel, "Multiplayer", "Internet Games"));
    ProgramReport r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Chatroom Sign-in") != nullptr; }, 60s);
    const ShownWindow* signIn = Dialog(r, "Chatroom Sign-in");
    ASSERT_NE(signIn, nullptr) << r.raw;
    const ShownWindow* name = EditInside(r, *signIn);
    ASSERT_NE(name, nullptr) << r.raw;
    qel.Click(*name);
    qel.Key("ctrl+a BackSpace");
    qel.Type("Ann");
    r = qel.WaitFor([](const ProgramReport& now) {
        const ShownWindow* d = Dialog(now, "Chatroom Sign-in");
        const ShownWindow* e = d ? EditInside(now, *d) : nullptr;
        return e && e->text == "Ann";
    }, 30s);
    signIn = Dialog(r, "Chatroom Sign-in");
    ASSERT_NE(signIn, nullptr) << r.raw;
    qel.Shot("content_trial_sign_in");
    const ShownWindow* login = Inside(r, *signIn, "Login");
    ASSERT_NE(login, nullptr) << r.raw;
    qel.Click(*login);
    r = qel.WaitFor([](const ProgramReport& now) { return !Dialog(now, "Chatroom Sign-in") && now.Find("Host Game"); }, 60s);
    ASSERT_EQ(Dialog(r, "Chatroom Sign-in"), nullptr) << r.raw;
    ASSERT_NE(r.Find("Host Game"), nullptr) << r.raw;
    qel.Shot("content_trial_lobby");
    EXPECT_EQ(server.Requests("UserLogin.php").size(), 1u);
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu(qel, "content_trial"));

    // Downloads: a search lists the served map; Download brings it.
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(qel, "Downloads", "User Created Downloads (All)"));
    r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Downloads") && now.FindId(8821); }, 60s);
    const ShownWindow* search = r.FindId(8821);
    ASSERT_NE(search, nullptr) << r.raw;
    qel.Click(*search);
    r = qel.WaitFor([](const ProgramReport& now) { return now.FindId(10000) != nullptr; }, 60s);
    const ShownWindow* row = r.FindId(10000);
    ASSERT_NE(row, nullptr) << r.raw;
    qel.Shot("content_trial_results");
    // The row's Download action: its arrow and word under the author line.
    const fs::path downloaded = user / "MapsAndScenarios" / served;
    // A click the list took before it settled asks for nothing: clicked again.
    for (int click = 0; click < 3 && server.Requests("DownloadSMUFile.php").empty(); ++click) {
        qel.ClickAt(row->left + 50, row->top + 50);
        for (int i = 0; i < 100 && server.Requests("DownloadSMUFile.php").empty(); ++i) std::this_thread::sleep_for(100ms);
    }
    for (int i = 0; i < 300 && !fs::exists(downloaded); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(downloaded)) << qel.Read().raw;
    EXPECT_EQ(fs::file_size(downloaded), fs::file_size(demo));
    qel.Shot("content_trial_downloaded");
    ASSERT_EQ(server.Requests("DownloadSMUFile.php").size(), 1u);

    // Share wants an account, which a chat name is not.
    r = qel.Read();
    const ShownWindow* browser = Dialog(r, "Downloads");
    ASSERT_NE(browser, nullptr) << r.raw;
    const ShownWindow* shareTab = Inside(r, *browser, "Share");
    ASSERT_NE(shareTab, nullptr) << r.raw;
    qel.Click(*shareTab);
    const ShownWindow* notice = qel.WaitForText("Must be signed-in to share files", r, 30s);
    ASSERT_NE(notice, nullptr) << r.raw;
    qel.Shot("content_trial_share");
    CloseWithAltF4(qel);
}

// A new user makes a map in the editor, signs in with his account from the
// Share tab, shares the map (uploaded with progress, then shared) and
// another user's search finds it and downloads the same bytes.
TEST_F(ContentTrialTest, HeSharesAMapMadeInTheEditorAndAnotherUserDownloadsIt) {
    ContentTrialServer server;
    // The upload's reply comes late, so the dialog is seen at work.
    ASSERT_TRUE(server.Start(s_folder / "share_trial_server", "", {"--delay-page", "UploadSMUFile.php=2500"}));
    const fs::path aliceData = NewUser("share_alice", 41, server);
    ASSERT_FALSE(aliceData.empty());

    QelProgram alice(*s_desktop, s_folder / "share_alice");
    ASSERT_TRUE(alice.Start(41)) << "the main menu never showed";
    // The editor: a new map saved as "Isles", then back to the menu.
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(alice, "Editors", "Map/Scenario Editor"));
    ProgramReport r = alice.WaitFor(
        [](const ProgramReport& now) { return now.screen == "editor" && now.FindId(8088) && now.mapRight > now.mapLeft; },
        120s);
    const ShownWindow* save = r.FindId(8088);
    ASSERT_NE(save, nullptr) << r.raw;
    alice.Click(*save);
    r = alice.WaitFor([](const ProgramReport& now) { return TopWindow(now, "Save Map") != nullptr; }, 60s);
    const ShownWindow* saveDialog = TopWindow(r, "Save Map");
    ASSERT_NE(saveDialog, nullptr) << r.raw;
    const ShownWindow* fileName = EditInside(r, *saveDialog);
    ASSERT_NE(fileName, nullptr) << r.raw;
    alice.Click(*fileName);
    alice.Key("ctrl+a BackSpace");
    alice.Type("Isles");
    r = alice.WaitFor([](const ProgramReport& now) {
        const ShownWindow* d = TopWindow(now, "Save Map");
        const ShownWindow* e = d ? EditInside(now, *d) : nullptr;
        return e && e->text == "Isles";
    }, 30s);
    saveDialog = TopWindow(r, "Save Map");
    ASSERT_NE(saveDialog, nullptr) << r.raw;
    const ShownWindow* saveButton = Inside(r, *saveDialog, "Save");
    ASSERT_NE(saveButton, nullptr) << r.raw;
    alice.Click(*saveButton);
    r = alice.WaitFor([](const ProgramReport& now) { return EditedMapName(now) == "Isles"; }, 60s);
    ASSERT_EQ(EditedMapName(r), "Isles") << r.raw;
    const fs::path made = FindFileStarting(aliceData, "Isles.map");
    ASSERT_FALSE(made.empty()) << "no Isles.map in his folder";
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu(alice, "share_trial"));

    // Share: not signed in yet, the tab offers Login.
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(alice, "Downloads", "Share"));
    const ShownWindow* notice = alice.WaitForText("Must be signed-in to share files", r, 60s);
    ASSERT_NE(notice, nullptr) << r.raw;
    const ShownWindow* login = r.FindId(8817);
    ASSERT_NE(login, nullptr) << r.raw;
    alice.Shot("share_trial_not_signed_in");
    alice.Click(*login);
    r = alice.WaitFor([](const ProgramReport& now) { return Dialog(now, "Account Sign-in") != nullptr; }, 60s);
    r = FillSignIn(alice, r, "alice", "secret1");
    const ShownWindow* signIn = Dialog(r, "Account Sign-in");
    ASSERT_NE(signIn, nullptr) << r.raw;
    EXPECT_EQ(r.raw.find("secret1"), std::string::npos) << "the password shows";
    alice.Shot("share_trial_sign_in");
    const ShownWindow* loginButton = Inside(r, *signIn, "Login");
    ASSERT_NE(loginButton, nullptr) << r.raw;
    alice.Click(*loginButton);
    // Signed in, the tab lists his map (the most recently saved first).
    r = alice.WaitFor([](const ProgramReport& now) { return !Dialog(now, "Account Sign-in") && now.FindStarting("Isles "); },
                      60s);
    const ShownWindow* row = r.FindStarting("Isles ");
    ASSERT_NE(row, nullptr) << r.raw;
    EXPECT_NE(row->text.find("Share"), std::string::npos) << row->text;
    EXPECT_EQ(row->id, 10000) << r.raw;
    alice.Shot("share_trial_share_tab");

    // Share: the server lacks it, so the upload dialog comes first.
    alice.ClickAt(row->left + 40, row->top + 50);
    r = alice.WaitFor([](const ProgramReport& now) { return Dialog(now, "Upload File?") != nullptr; }, 60s);
    const ShownWindow* upload = Dialog(r, "Upload File?");
    ASSERT_NE(upload, nullptr) << r.raw;
    EXPECT_NE(Inside(r, *upload, "Map: Isles"), nullptr) << r.raw;
    EXPECT_TRUE(server.Requests("UploadSMUFile.php").empty());
    alice.Shot("share_trial_upload_asked");
    const ShownWindow* start = Inside(r, *upload, "Upload File");
    ASSERT_NE(start, nullptr) << r.raw;
    alice.Click(*start);
    // At work: the row counts the bytes sent while the server has not answered.
    auto counting = [](const ProgramReport& now) {
        const ShownWindow* row = now.FindStarting("Map: Isles (");
        return row && row->text.find("K/") != std::string::npos ? row : nullptr;
    };
    r = alice.WaitFor([&](const ProgramReport& now) { return counting(now) != nullptr; }, 30s);
    ASSERT_NE(counting(r), nullptr) << r.raw;
    alice.Shot("share_trial_uploading");
    r = alice.WaitFor([](const ProgramReport& now) { return now.Find("Map: Isles (Complete)") != nullptr; }, 60s);
    ASSERT_NE(r.Find("Map: Isles (Complete)"), nullptr) << r.raw;
    alice.Shot("share_trial_uploaded");
    ASSERT_NO_FATAL_FAILURE(CloseDialog(alice, "Upload Complete"));
    r = alice.WaitFor([](const ProgramReport& now) {
        const ShownWindow* w = now.FindStarting("Isles ");
        return w && w->text.find("You are sharing this file.") != std::string::npos;
    }, 60s);
    row = r.FindStarting("Isles ");
    ASSERT_NE(row, nullptr) << r.raw;
    EXPECT_NE(row->text.find("You are sharing this file."), std::string::npos) << row->text;
    alice.Shot("share_trial_shared");
    EXPECT_EQ(server.Requests("UploadSMUFile.php").size(), 1u);
    const auto shares = server.Requests("SetShareThread2.php");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_NE(shares[0].find("FileThread=Isles.alice.map"), std::string::npos) << shares[0];
    EXPECT_NE(shares[0].find("NewValue=1"), std::string::npos) << shares[0];
    CloseWithAltF4(alice);

    // Another user: his search lists the shared map, Download brings the same bytes.
    const fs::path bobData = NewUser("share_bob", 43, server);
    ASSERT_FALSE(bobData.empty());
    QelProgram bob(*s_desktop, s_folder / "share_bob");
    ASSERT_TRUE(bob.Start(43)) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(bob, "Downloads", "User Created Downloads (All)"));
    r = bob.WaitFor([](const ProgramReport& now) { return Dialog(now, "Downloads") && now.FindId(8821); }, 60s);
    const ShownWindow* search = r.FindId(8821);
    ASSERT_NE(search, nullptr) << r.raw;
    bob.Click(*search);
    r = bob.WaitFor([](const ProgramReport& now) { return now.FindStarting("Isles ") != nullptr; }, 60s);
    row = r.FindStarting("Isles ");
    ASSERT_NE(row, nullptr) << r.raw;
    EXPECT_NE(row->text.find("alice"), std::string::npos) << row->text;
    bob.Shot("share_trial_found");
    // A click the list took before it settled asks for nothing: clicked again.
    for (int click = 0; click < 3 && server.Requests("DownloadSMUFile.php").empty(); ++click) {
        bob.ClickAt(row->left + 50, row->top + 50);
        for (int i = 0; i < 100 && server.Requests("DownloadSMUFile.php").empty(); ++i) std::this_thread::sleep_for(100ms);
    }
    fs::path downloaded;
    for (int i = 0; i < 300 && downloaded.empty(); ++i) {
        downloaded = FindFileStarting(bobData / "MapsAndScenarios", "Isles.alice.");
        if (downloaded.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(downloaded.empty()) << bob.Read().raw;
    EXPECT_EQ(FileBytes(downloaded), FileBytes(made));
    // The row clicked beside its actions shows its details: what the map's own
    // header says, read by the server.
    bob.ClickAt(row->left + 200, row->top + 10);
    r = bob.WaitFor([](const ProgramReport& now) { return now.FindStarting("Size: ") != nullptr; }, 30s);
    const ShownWindow* size = r.FindStarting("Size: ");
    ASSERT_NE(size, nullptr) << r.raw;
    EXPECT_NE(size->text, "Size: 0 x 0");
    EXPECT_EQ(r.Find("No Image"), nullptr) << r.raw;
    bob.Shot("share_trial_downloaded");
    EXPECT_EQ(server.Requests("DownloadSMUFile.php").size(), 1u);

    // His vote of four stars: not signed in, he is asked to; signed in, it goes.
    const ShownWindow* star = r.FindId(8828);
    ASSERT_NE(star, nullptr) << r.raw;
    bob.Click(*star);
    r = bob.WaitFor([](const ProgramReport& now) { return Dialog(now, "Account Sign-in") != nullptr; }, 60s);
    r = FillSignIn(bob, r, "bob", "secret2");
    const ShownWindow* voteSignIn = Dialog(r, "Account Sign-in");
    ASSERT_NE(voteSignIn, nullptr) << r.raw;
    const ShownWindow* voteLogin = Inside(r, *voteSignIn, "Login");
    ASSERT_NE(voteLogin, nullptr) << r.raw;
    bob.Click(*voteLogin);
    for (int i = 0; i < 100 && server.Requests("SetScore2.php").empty(); ++i) std::this_thread::sleep_for(100ms);
    const auto votes = server.Requests("SetScore2.php");
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_NE(votes[0].find("FileThread=Isles.alice.map"), std::string::npos) << votes[0];
    EXPECT_NE(votes[0].find("Score=4"), std::string::npos) << votes[0];
    r = bob.WaitFor([](const ProgramReport& now) { return now.FindStarting("4.0 / 1 Votes") != nullptr; }, 30s);
    EXPECT_NE(r.FindStarting("4.0 / 1 Votes"), nullptr) << r.raw;
    bob.Shot("share_trial_voted");  // stars one to four lit
    CloseWithAltF4(bob);
}

// A play-by-email game made through the new-game dialog: player 2 a mail
// player, the creation dialog shows his key, OK registers the game on the
// stand-in with the password shown, and the game starts with its trackers;
// then player 2 adds it in the tray program with that key and password.
TEST_F(ContentTrialTest, APlayByEmailGameMadeInTheNewGameDialogShowsTheKeysAndIsRegistered) {
    ContentTrialServer server;
    ASSERT_TRUE(server.Start(s_folder / "pbem_trial_server", ""));
    const fs::path data = NewUser("pbem_host", 47, server);
    ASSERT_FALSE(data.empty());
    QelProgram qel(*s_desktop, s_folder / "pbem_host");
    ASSERT_TRUE(qel.Start(47)) << "the main menu never showed";
    const std::string setup = "Game Setup";
    // Multiplayer, then its PBEM Games column, then New Game (Create).
    ProgramReport r;
    for (const char* heading : {"Multiplayer", "PBEM Games"}) {
        const ShownWindow* head = qel.WaitForText(heading, r, 60s);
        ASSERT_NE(head, nullptr) << r.raw;
        qel.MoveTo(head->CentreX(), head->CentreY());
    }
    const ShownWindow* create = qel.WaitForText("New Game (Create)", r, 30s);
    ASSERT_NE(create, nullptr) << r.raw;
    qel.Click(*create);
    r = qel.WaitFor([&](const ProgramReport& now) {
        const ShownWindow* d = TopWindow(now, setup);
        return d && Inside(now, *d, "", 20021);
    }, 60s);
    const ShownWindow* dialog = TopWindow(r, setup);
    ASSERT_NE(dialog, nullptr) << r.raw;
    ASSERT_NO_FATAL_FAILURE(ChooseFor(qel, setup, 20021, "PBEM Player", "PBEM Player"));
    // A mail player is named at once.
    r = qel.WaitFor([](const ProgramReport& now) { return TopWindow(now, "Player Name:") != nullptr; }, 30s);
    const ShownWindow* prompt = TopWindow(r, "Player Name:");
    ASSERT_NE(prompt, nullptr) << r.raw;
    const ShownWindow* edit = EditInside(r, *prompt);
    ASSERT_NE(edit, nullptr) << r.raw;
    qel.Click(*edit);
    qel.Key("ctrl+a BackSpace");
    qel.Type("Bob");
    r = qel.WaitFor([](const ProgramReport& now) {
        const ShownWindow* d = TopWindow(now, "Player Name:");
        const ShownWindow* e = d ? EditInside(now, *d) : nullptr;
        return e && e->text == "Bob";
    }, 30s);
    prompt = TopWindow(r, "Player Name:");
    ASSERT_NE(prompt, nullptr) << r.raw;
    const ShownWindow* ok = Inside(r, *prompt, "OK");
    ASSERT_NE(ok, nullptr) << r.raw;
    qel.Click(*ok);
    r = qel.WaitFor([&](const ProgramReport& now) { return !TopWindow(now, "Player Name:") && TopWindow(now, setup); },
                    30s);
    qel.Shot("pbem_trial_setup");
    dialog = TopWindow(r, setup);
    ASSERT_NE(dialog, nullptr) << r.raw;
    ok = Inside(r, *dialog, "OK");
    ASSERT_NE(ok, nullptr) << r.raw;
    qel.Click(*ok);

    // The creation dialog lists player 2's key only (player 1 is this machine).
    r = qel.WaitFor([](const ProgramReport& now) { return now.FindStarting("Player 2 Key: ") != nullptr; }, 60s);
    const ShownWindow* keys = r.FindStarting("Player 2 Key: ");
    ASSERT_NE(keys, nullptr) << r.raw;
    EXPECT_EQ(keys->text.find("Player 1 Key"), std::string::npos) << keys->text;
    // "Player 2 Key: <game>-P02:<password>"
    const std::string key = keys->text.substr(14, keys->text.find(':', 14) - 14);
    const std::string password = keys->text.substr(keys->text.find(':', 14) + 1, 8);
    ASSERT_EQ(key.size() > 4 ? key.substr(key.size() - 4) : key, "-P02") << keys->text;
    ASSERT_EQ(password.size(), 8u) << keys->text;
    qel.Shot("pbem_trial_keys");
    const ShownWindow* creation = Dialog(r, "Player 2 Key: ");
    ASSERT_NE(creation, nullptr) << r.raw;
    ok = Inside(r, *creation, "OK");
    ASSERT_NE(ok, nullptr) << r.raw;
    qel.Click(*ok);
    r = qel.WaitFor([](const ProgramReport& now) { return now.screen == "game" && now.turn >= 1; }, 240s);
    ASSERT_EQ(r.screen, "game") << r.raw;
    qel.Shot("pbem_trial_game");

    // Registered: the key and password shown pass the messenger's check on
    // the stand-in; the host's and player 1's trackers are written.
    const std::string game = key.substr(0, key.size() - 4);
    auto verify = [&](const std::string& pass) {
        return s_desktop->Run("curl -s -m 10 -X POST -F GameName=" + game + " -F PlayerKey=" + key + " -F Password=" +
                              pass + " " + server.BaseAddress() + "/ServerAssets/PBEM/VerifyPlayerKeyAndPassword.php");
    };
    EXPECT_NE(verify(password).find("<Result>Success</Result>"), std::string::npos);
    EXPECT_NE(verify("wrong123").find("<Result>Bad Password</Result>"), std::string::npos);
    EXPECT_FALSE(FindFileStarting(data, game + "-P00.pbem_tracker").empty());
    EXPECT_FALSE(FindFileStarting(data, game + "-P01.pbem_tracker").empty());
    CloseWithAltF4(qel);

    // Player 2 on his own machine: the messenger's Add Game takes the key
    // and password he was handed, the stand-in verifies them, the game is listed.
    const fs::path bobData = NewUser("pbem_bob", 53, server);
    ASSERT_FALSE(bobData.empty());
    QelProgram messenger(*s_desktop, s_folder / "pbem_bob");
    ASSERT_TRUE(messenger.StartMessenger()) << "the messenger showed no window";
    const ShownWindow* menu = messenger.WaitForText("Main Menu", r, 60s);
    ASSERT_NE(menu, nullptr) << r.raw;
    const ShownWindow menuAt = *menu;  // r is read anew below
    messenger.Shot("pbem_trial_messenger");
    messenger.Click(*menu);
    const ShownWindow* addItem = messenger.WaitForText("Add Game", r, 30s);
    ASSERT_NE(addItem, nullptr) << r.raw;
    messenger.Click(*addItem);
    auto edits = [](const ProgramReport& now) {
        std::vector<const ShownWindow*> found;
        if (const ShownWindow* d = TopWindow(now, "Add Game"))
            for (const ShownWindow* w : now.Inside(*d))
                if (w->kind == "EDIT" || w->kind.find("Edit") != std::string::npos) found.push_back(w);
        // The key's box above the password's.
        std::sort(found.begin(), found.end(), [](const ShownWindow* a, const ShownWindow* b) { return a->top < b->top; });
        return found;
    };
    r = messenger.WaitFor([&](const ProgramReport& now) { return edits(now).size() == 2; }, 30s);
    ASSERT_EQ(edits(r).size(), 2u) << r.raw;
    // Each box clicked, cleared and typed into until it holds its text: under
    // load a click that moves the focus can come late for the typing after it.
    auto fill = [&](size_t box, const std::string& text) {
        ProgramReport now = messenger.Read();
        if (edits(now).size() != 2) return;
        messenger.Click(*edits(now)[box]);
        std::this_thread::sleep_for(300ms);
        messenger.Key("ctrl+a BackSpace");
        messenger.Type(text);
        messenger.WaitFor([&](const ProgramReport& n) {
            const auto e = edits(n);
            return e.size() == 2 && e[box]->text == text;
        }, 10s);
    };
    auto filled = [&](const ProgramReport& now) {
        const auto e = edits(now);
        return e.size() == 2 && e[0]->text == key && e[1]->text == password;
    };
    for (int round = 0; round < 3 && !filled(r); ++round) {
        fill(0, key);
        fill(1, password);
        r = messenger.WaitFor(filled, 5s);
    }
    const ShownWindow* addDialog = TopWindow(r, "Add Game");
    ASSERT_NE(addDialog, nullptr) << r.raw;
    ASSERT_TRUE(filled(r)) << r.raw;
    messenger.Shot("pbem_trial_messenger_add");
    // Opened over the messenger, not where the window manager first put it.
    const ShownWindow* owner = nullptr;
    for (const ShownWindow& w : r.windows)
        if (w.depth == 0 && &w != addDialog && w.left <= menuAt.CentreX() && menuAt.CentreX() < w.right &&
            w.top <= menuAt.CentreY() && menuAt.CentreY() < w.bottom)
            owner = &w;
    ASSERT_NE(owner, nullptr) << r.raw;
    EXPECT_NEAR(addDialog->CentreX(), owner->CentreX(), 2) << r.raw;
    EXPECT_NEAR(addDialog->CentreY(), owner->CentreY(), 2) << r.raw;
    // A new frame may still be placed by the window manager after the report
    // showed it: a click that did nothing is tried again where it is now.
    auto clickUntil = [&](const std::function<const ShownWindow*(const ProgramReport&)>& button,
                          const std::function<bool(const ProgramReport&)>& done) {
        ProgramReport now = messenger.Read();
        for (int attempt = 0; attempt < 3 && !done(now); ++attempt) {
            if (const ShownWindow* b = button(now)) messenger.Click(*b);
            now = messenger.WaitFor(done, 10s);
        }
        return now;
    };
    auto addedBox = [](const ProgramReport& now) { return Dialog(now, "Game Added"); };
    r = clickUntil([](const ProgramReport& now) {
        const ShownWindow* d = TopWindow(now, "Add Game");
        return d ? Inside(now, *d, "OK") : nullptr;
    }, [&](const ProgramReport& now) { return addedBox(now) != nullptr; });
    ASSERT_NE(addedBox(r), nullptr) << r.raw;
    r = clickUntil([&](const ProgramReport& now) {
        const ShownWindow* box = addedBox(now);
        return box ? Inside(now, *box, "Close") : nullptr;
    }, [&](const ProgramReport& now) { return now.Find("Game: " + game) != nullptr; });
    ASSERT_NE(r.Find("Game: " + game), nullptr) << r.raw;
    EXPECT_EQ(TopWindow(r, "Add Game"), nullptr) << r.raw;
    messenger.Shot("pbem_trial_messenger_listed");
    EXPECT_FALSE(FindFileStarting(bobData, key + ".pbem_tracker").empty());
    // SIGTERM closes it as the window's close would.
    ::kill(messenger.Pid(), SIGTERM);
    const int status = messenger.WaitForExit(60s);
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The upload dialog in the real program with three and with eight files
// (opened over the menu through the test channel; sharing lists two at
// most): 241 px high, then 300 at most with the list scrolling; every row
// in view lies whole inside the list's frame, the frame and the buttons
// inside the dialog; Cancel closes it with nothing sent.
TEST_F(ContentTrialTest, TheUploadDialogFitsThreeAndEightFiles) {
    ContentTrialServer server;
    ASSERT_TRUE(server.Start(s_folder / "upload_sizes_server", ""));
    const fs::path data = NewUser("upload_sizes", 59, server);
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(fs::exists(data / "MapsAndScenarios" / "DemoMap.map"));
    int control[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, control), 0);
    ::fcntl(control[0], F_SETFD, FD_CLOEXEC);
    QelProgram qel(*s_desktop, s_folder / "upload_sizes");
    const bool started = qel.Start(59, {"QEL_TEST_CONTROL_FD=" + std::to_string(control[1])});
    ::close(control[1]);
    ASSERT_TRUE(started) << "the main menu never showed";
    for (const auto& size : {std::pair{3, 241}, std::pair{8, 300}}) {
        const int files = size.first, height = size.second;
        SCOPED_TRACE(std::to_string(files) + " files");
        const std::string command = "upload " + std::to_string(files) + " DemoMap.map\n";
        ASSERT_EQ(::write(control[0], command.data(), command.size()), static_cast<ssize_t>(command.size()));
        ASSERT_EQ(ReadLine(control[0], 30s), "ok");
        auto rows = [](const ProgramReport& now, const ShownWindow& dialog) {
            std::vector<const ShownWindow*> found;
            for (const ShownWindow* w : now.Inside(dialog))
                if (w->text.rfind("Map: ", 0) == 0) found.push_back(w);
            // The report lists the topmost window first: the last row.
            std::sort(found.begin(), found.end(), [](const ShownWindow* a, const ShownWindow* b) { return a->top < b->top; });
            return found;
        };
        ProgramReport r = qel.WaitFor([&](const ProgramReport& now) {
            const ShownWindow* d = TopWindow(now, "Upload File?");
            return d && static_cast<int>(rows(now, *d).size()) == files;
        }, 60s);
        const ShownWindow* dialog = TopWindow(r, "Upload File?");
        ASSERT_NE(dialog, nullptr) << r.raw;
        EXPECT_EQ(dialog->right - dialog->left, 375) << r.raw;
        EXPECT_EQ(dialog->bottom - dialog->top, height) << r.raw;
        const ShownWindow* main = MainWindow(r);
        ASSERT_NE(main, nullptr) << r.raw;
        EXPECT_TRUE(dialog->left >= main->left && dialog->right <= main->right && dialog->top >= main->top &&
                    dialog->bottom <= main->bottom)
            << r.raw;
        const auto shown = rows(r, *dialog);
        ASSERT_EQ(static_cast<int>(shown.size()), files) << r.raw;
        const ShownWindow frame = ParentClip(r, *shown.front());
        EXPECT_EQ(frame.bottom - frame.top, height - 100) << r.raw;
        EXPECT_TRUE(frame.left >= dialog->left && frame.right <= dialog->right && frame.top >= dialog->top &&
                    frame.bottom <= dialog->bottom)
            << r.raw;
        for (int i = 0; i < std::min(files, 4); ++i) {
            const ShownWindow& row = *shown[static_cast<size_t>(i)];
            EXPECT_TRUE(row.left >= frame.left && row.right <= frame.right && row.top >= frame.top &&
                        row.bottom <= frame.bottom)
                << "row " << i << ": " << r.raw;
        }
        const ShownWindow* start = Inside(r, *dialog, "Upload File");
        const ShownWindow* cancel = Inside(r, *dialog, "Cancel");
        ASSERT_TRUE(start && cancel) << r.raw;
        for (const ShownWindow* button : {start, cancel})
            EXPECT_TRUE(button->top >= frame.bottom && button->bottom <= dialog->bottom &&
                        button->left >= dialog->left && button->right <= dialog->right)
                << button->text << ": " << r.raw;
        qel.Shot("upload_dialog_" + std::to_string(files) + "_files");
        qel.Click(*cancel);
        r = qel.WaitFor([](const ProgramReport& now) { return TopWindow(now, "Upload File?") == nullptr; }, 30s);
        ASSERT_EQ(TopWindow(r, "Upload File?"), nullptr) << r.raw;
    }
    EXPECT_TRUE(server.Requests("UploadSMUFile.php").empty());
    ::close(control[0]);
    CloseWithAltF4(qel);
}

}  // namespace
