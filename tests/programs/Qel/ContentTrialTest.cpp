// The shared-content browser tried as a new user would, in the real program
// against the web-server stand-in on a free loopback port: signed in to the
// Internet lobby through the sign-in dialog, back to the main menu, then
// Downloads: a search lists the served map, Download brings it into his
// maps folder; the Share tab tells him to sign in with an account. Driven by
// xdotool, PNGs in QEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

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
    bool Start(const fs::path& folder, const std::string& seedSql) {
        m_folder = folder;
        fs::create_directories(folder / "docs");
        std::ofstream(folder / "seed.sql") << seedSql;
        std::ofstream(folder / "accounts.txt") << "alice:secret1\n";
        int fds[2];
        if (::pipe(fds) != 0) return false;
        const std::vector<std::string> argv = {QEL_WEBSERVER,   "--port",     "0",
                                               "--password-iterations", "10", "--seed-sql",
                                               (folder / "seed.sql").string(), "--account-file",
                                               (folder / "accounts.txt").string(), "--documents",
                                               (folder / "docs").string(), "--request-log",
                                               (folder / "log.txt").string()};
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
    // Points the program's web requests at the stand-in: its [WebServer]
    // BaseAddress in "Profile.ini", written while the program is closed.
    static void PointAt(const fs::path& profile, const std::string& address) {
        std::ifstream in(profile);
        std::stringstream text;
        text << in.rdbuf();
        std::string ini = text.str();
        const std::string entry = "BaseAddress=" + address + "\n";
        const size_t section = ini.find("[WebServer]");
        if (section == std::string::npos) ini += "\n[WebServer]\n" + entry;
        else ini.insert(ini.find('\n', section) + 1, entry);
        std::ofstream(profile, std::ios::trunc) << ini;
    }
};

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
    qel.ClickAt(row->left + 50, row->top + 50);
    const fs::path downloaded = user / "MapsAndScenarios" / served;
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

}  // namespace
