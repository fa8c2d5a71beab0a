// What the messenger sends and how it bears a bad server or bad files: the
// check's fields in order, a server that never answers, damaged trackers.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <regex>

#include "messenger/MessengerFixture.h"

namespace {

using namespace qel;
using namespace qel::gui::test;
using namespace qel::messenger_test;

// A web server on loopback that keeps each request's form fields in order and
// answers nothing useful, or, stalled, never answers at all.
class RecordingServer {
public:
    // The zeroed address asks for port 0, for which the system picks a free port, and getsockname
    // tells which one it was. If a step fails, m_port stays 0.
    RecordingServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(m_listen, 16) == 0 &&
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            m_port = ntohs(a.sin_port);
        // Started in the body, when the lock and the lists declared after m_thread already exist
        // for Serve to use.
        m_thread = std::thread([this] { Serve(); });
    }
    ~RecordingServer() {
        // Serve looks at the flag at least every 50 ms while it waits, so the join is short. The
        // held connections are closed only after it, when no other thread can still add to them.
        m_stop = true;
        m_thread.join();
        for (int fd : m_held) close(fd);
        close(m_listen);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void Stall(bool stall) { m_stall = stall; }
    // Each request: its path and its fields, name and value, in order.
    struct Request {
        std::string path;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    // Hands out a copy made under the lock, since Serve may add a request at any moment.
    std::vector<Request> Requests() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    // Takes one connection at a time: reads the whole request, records it, then answers or holds
    // it. A held connection is only set aside, so later ones are still accepted.
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The short wait lets the loop notice m_stop; a plain accept would block the
            // destructor's join when no client comes.
            if (poll(&p, 1, 50) != 1) continue;
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            std::string text;
            // bodyAt stays npos until the blank line after the headers has arrived, and length
            // stays 0 for a request that names none.
            size_t bodyAt = std::string::npos, length = 0;
            char buffer[4096];
            while (!m_stop) {
                pollfd q{fd, POLLIN, 0};
                if (poll(&q, 1, 50) != 1) continue;
                const ssize_t n = read(fd, buffer, sizeof buffer);
                // A client that hangs up early ends the reading, and what came so far is still
                // recorded.
                if (n <= 0) break;
                text.append(buffer, static_cast<size_t>(n));
                // Runs once, on the read that completes the headers. With the blank line at 200
                // the body starts at 204, and a length of 500 ends the reading at 704 bytes.
                if (bodyAt == std::string::npos && (bodyAt = text.find("\r\n\r\n")) != std::string::npos) {
                    bodyAt += 4;
                    std::smatch m;
                    const std::string head = text.substr(0, bodyAt);
                    if (std::regex_search(head, m, std::regex("Content-Length: *([0-9]+)", std::regex::icase)))
                        length = std::stoul(m[1]);
                    // A client that announced this waits for leave before it sends its body, so
                    // the interim answer spares the test that delay.
                    if (head.find("100-continue") != std::string::npos) (void)!write(fd, "HTTP/1.1 100 Continue\r\n\r\n", 25);
                }
                if (bodyAt != std::string::npos && text.size() >= bodyAt + length) break;
            }
            Request r;
            // The method stays in front, as in "POST /ServerAssets/...", which is why the tests
            // search the path instead of comparing it whole.
            r.path = text.substr(0, text.find(" HTTP/"));
            // Matches a multipart field whose name ends its part's headers. A value stops at its
            // first carriage return, and a part with a further header line after the name is
            // passed over.
            static const std::regex field("name=\"([^\"]*)\"\r\n\r\n([^\r]*)\r\n");
            const std::string body = bodyAt == std::string::npos ? std::string() : text.substr(bodyAt);
            for (auto it = std::sregex_iterator(body.begin(), body.end(), field); it != std::sregex_iterator(); ++it)
                r.fields.emplace_back((*it)[1], (*it)[2]);
            {
                // Recorded before the answer is sent, so that a client that has its reply can
                // count on finding its request in the list.
                std::lock_guard<std::mutex> guard(m_lock);
                m_requests.push_back(std::move(r));
            }
            if (m_stall) {
                // Neither answered nor closed: a closed connection would fail at once, while an
                // open one makes the client run into its own time-out.
                m_held.push_back(fd);
                continue;
            }
            // A good status with an empty body: the transfer succeeds, but there is no result in
            // it to act on.
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!write(fd, reply.data(), reply.size());
            close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    // Set by the test's thread and read by Serve's, hence atomic. Of the lists, m_lock guards
    // m_requests, while m_held belongs to Serve until the join.
    std::atomic<bool> m_stop{false}, m_stall{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<Request> m_requests;
    std::vector<int> m_held;  // stalled connections, open until the end
};

// Writes a seat's tracker straight to disk, as if the game had been added in an earlier run. The
// key is the game's name and a two-digit seat, such as Alpha-P02.
void SaveSeat(const wchar_t* key, const wchar_t* password, int highestEventId) {
    CPBEMGameState seat;
    seat.m_strKey = key;
    seat.m_strPassword = password;
    seat.m_iHighestEventId = highestEventId;
    ASSERT_TRUE(seat.SaveTracker());
}

void PointClientsAt(const std::string& base) {
    CWebServerSettings settings;
    settings.m_strBaseAddress = base;
    SetWebServerSettings(settings);
}

TEST_F(MessengerWindowTest, TimedCheckSendsEverySeatsFieldsInOrderWithTheLargerHighestId) {
    RecordingServer recorder;
    PointClientsAt(recorder.Base());
    SaveSeat(L"Alpha-P02", L"a2", 7);
    SaveSeat(L"Beta-P00", L"b0", 0);
    WritePrivateProfileString(L"QelMessenger", L"CheckForUpdatesEveryXMinutes", L"5", GetProfileIniPath());
    Open();
    // Open has waited for the reply, and a request is recorded before its reply, so the count is
    // settled here.
    ASSERT_EQ(1u, recorder.Requests().size()) << "the check at start";
    // The game moved Alpha on meanwhile: the larger of disk and memory goes.
    CPBEMGameState alpha;
    // The client still holds 7 from the start, while the file now says 9.
    ASSERT_TRUE(alpha.LoadTracker(L"Alpha-P02"));
    alpha.m_iHighestEventId = 9;
    ASSERT_TRUE(alpha.SaveTracker());
    // Five minutes on the virtual clock, the interval just written to the profile, make the timed
    // check fall due.
    AdvanceClock(5 * 60000);
    // The request is listed before the client has its answer, so both are waited for.
    ASSERT_TRUE(PumpUntil([&] { return recorder.Requests().size() == 2 && !m_client->IsRequestRunning(); }));
    const RecordingServer::Request check = recorder.Requests()[1];
    EXPECT_NE(std::string::npos, check.path.find("/ServerAssets/PBEM/CheckForNewGameEvents.php")) << check.path;
    std::vector<std::string> names;
    for (const auto& [name, value] : check.fields) names.push_back(name);
    EXPECT_EQ((std::vector<std::string>{"G1", "P1", "Pw1", "HEventId1", "G2", "P2", "Pw2", "HEventId2"}), names);
    // The loop below reads indexes 0 to 7, so a wrong count has to stop the test here.
    ASSERT_EQ(8u, check.fields.size());
    // The seats come in the client's list order; each seat's four fields belong together.
    std::map<std::string, std::vector<std::string>> bySeat;
    // Steps from seat to seat, i = 0 and 4, and files the seat number, password and highest id
    // under the game's name. Alpha-P02 gives "2", "a2" and "9": the seat number goes without its
    // leading zero.
    for (size_t i = 0; i < 8; i += 4)
        bySeat[check.fields[i].second] = {check.fields[i + 1].second, check.fields[i + 2].second,
                                          check.fields[i + 3].second};
    EXPECT_EQ((std::vector<std::string>{"2", "a2", "9"}), bySeat["Alpha"]);
    EXPECT_EQ((std::vector<std::string>{"0", "b0", "0"}), bySeat["Beta"]);
}

TEST_F(MessengerWindowTest, StalledServerIsGivenUpAfterTenSecondsWhileTheWindowGoesOn) {
    RecordingServer recorder;
    PointClientsAt(recorder.Base());
    Open();
    // Only now, so that opening the window is not held up by the silence.
    recorder.Stall(true);

    // Verification: the box comes after the time-out, and the window kept
    // handling messages meanwhile (a page change posted during the wait).
    CString said;
    int pageWhenTold = -1;
    std::chrono::steady_clock::time_point asked;
    std::chrono::milliseconds waited{0};
    ScriptModal([&](CWnd* w) {
        auto* d = dynamic_cast<CAddGameDialog*>(w);
        ASSERT_NE(nullptr, d);
        d->m_editKey.SetWindowText(L"G-P03");
        d->m_editPassword.SetWindowText(L"p3");
        Screenshot(d, "messenger_add_game");
        ScriptModal([&](CWnd* box) {
            // Measured on the real clock from the moment OK was sent; the virtual clock plays no
            // part in this time-out.
            waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
            if (auto* b = dynamic_cast<CWarningDialog*>(box)) said = b->m_strMessage;
            pageWhenTold = m_dlg->GetPage();
            dynamic_cast<CDialog*>(box)->EndDialog(IDOK);
        });
        // The handle is taken here so that the other thread need not touch m_dlg. That thread is
        // needed because SendMessage below does not return before the box is closed. Its message
        // arrives a second into the wait and can change the page only if the window is still
        // pumping.
        const HWND main = m_dlg->m_hWnd;
        std::thread poster([main] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (CWnd* w = CWnd::FromHandle(main)) w->PostMessage(WM_COMMAND, CQelMessengerDlg::kPreferences, 0);
        });
        asked = std::chrono::steady_clock::now();
        d->SendMessage(WM_COMMAND, IDOK, 0);
        // A thread must be joined before its object goes, or the program is terminated.
        poster.join();
        if (d->m_hWnd && qel::gui::IsInModalLoop(d)) d->EndDialog(IDCANCEL);
    });
    ClickWindow(&m_dlg->m_btnMenu);
    ClickWindow(FindWindowByText(L"Add Game"));
    Pump();
    EXPECT_EQ(CString(L"Wrong Game or Password"), said);
    // Half a second less than ten leaves room for rounding and for when the measuring began.
    EXPECT_GE(waited.count(), 9500) << "it waited for the time-out, not less";
    // Page 1 is the preferences page the posted command asks for; -1 would mean that no box came
    // up.
    EXPECT_EQ(1, pageWhenTold) << "messages were handled while the server was silent";
    EXPECT_FALSE(FileExists(CPBEMGameState::GetTrackerPath(L"G-P03")));

    // A check that stalls ends too, and the next one can start.
    SaveSeat(L"G-P03", L"p3", 0);
    // The seat was written behind the client's back, so the running client has to read the
    // trackers again before a check can include it.
    m_client->RefreshTrackedGames();
    // Moves past the five seconds in which Check Now is ignored.
    AdvanceClock(6000);
    m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kCheckNow, 0);
    EXPECT_TRUE(m_dlg->IsChecking());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsChecking() && !m_client->IsRequestRunning(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(9500));
    recorder.Stall(false);
    // Counted after the stalled check is over, so the one request more belongs to the new check
    // alone.
    const size_t before = recorder.Requests().size();
    AdvanceClock(6000);
    m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kCheckNow, 0);
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsChecking() && !m_client->IsRequestRunning(); }));
    EXPECT_EQ(before + 1, recorder.Requests().size());
}

TEST_F(MessengerWindowTest, DamagedTrackersAreSkippedAndKeptTheOthersListed) {
    {
        CPBEMGameState seat;
        seat.m_strKey = L"G-P03";
        seat.m_strPassword = L"p3";
        ASSERT_TRUE(seat.SaveTracker());
    }
    // A sound tracker's bytes serve as the source of the one cut in half; the size test makes sure
    // that half is more than a few bytes.
    const std::string good = ReadAll(CPBEMGameState::GetTrackerPath(L"G-P03"));
    ASSERT_GT(good.size(), 8u);
    // One file each of half a tracker, noise, nothing, and eight bytes of 0xff, which read as a
    // length give -1 or the largest value. The noise is built with its count of 13, because it
    // contains a zero byte that would otherwise end the string.
    const struct {
        const wchar_t* key;
        std::string bytes;
    } damaged[] = {
        {L"Cut-P01", good.substr(0, good.size() / 2)},
        {L"Noise-P02", std::string("\xff\xfe\x00\x01garbage\x7f\x80", 13)},
        {L"Empty-P04", std::string()},
        {L"Huge-P05", std::string(8, '\xff')},
    };
    for (const auto& d : damaged) ASSERT_TRUE(WriteFileAtomic(CPBEMGameState::GetTrackerPath(d.key), d.bytes));
    Open();
    EXPECT_NE(nullptr, FindWindowByText(L"Game: G"));
    for (const auto& d : damaged) {
        const CString key = d.key;
        // Dropping the last four characters takes the seat off the key: Cut-P01 becomes Cut, the
        // name a listed game would show.
        EXPECT_EQ(nullptr, FindWindowByText(FormatString(L"Game: %s", key.Left(key.GetLength() - 4)))) << WideToUtf8(key.Str());
        EXPECT_EQ(d.bytes, ReadAll(CPBEMGameState::GetTrackerPath(d.key))) << "kept as it was";
    }
    // Not only missing from the window: the client itself tracks the sound seat alone.
    EXPECT_EQ(1u, m_client->GetTrackedGames().size());
}

}  // namespace
