// The lobby client: its watch-stream parser, its timers, and a session
// against the stand-in web server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "NetTestSupport.h"
#include "net/PBEMGameHost.h"
#include "net/QelInternetServer.h"
#include "net/StandInWebServer.h"
#include "platform/ProfileIni.h"
#include "support/TestSupport.h"

namespace qel::test {
namespace {

// Time stands still until a test writes now or the code under test sleeps. Sleep returns at once,
// adds the whole wait to now and ignores the stop flag, so a timer test takes no real time. The
// counter is atomic, so a sleep on one thread and a read on another do not race.
class SteppedClock : public IWebClock {
public:
    uint32_t Now() override { return now; }
    void Sleep(int ms, const std::atomic<bool>&) override { now += static_cast<uint32_t>(ms); }
    std::atomic<uint32_t> now{0};
};

// Waits in real time, not on the stepped clock. Only the 10 ms sleeps are counted, so 15000 means
// up to 1500 tries plus whatever time done itself takes. The check after the loop catches a
// condition that came true during the last sleep.
bool LobbyWaitUntil(const std::function<bool()>& done, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class LobbyTest : public NetFixture {
protected:
    // The lobby member is built with the fixture, before this runs, so its constructor still sees
    // the previous clock and profile path. A login writes to the profile, which is why each test
    // gets a Profile.ini in its own directory.
    void SetUp() override {
        NetFixture::SetUp();
        SetWebClock(&clock);
        m_oldProfile = GetProfileIniPath();
        SetProfileIniPath(m_dir.File(L"Profile.ini"));
    }
    // The lobby goes first, while the clock and the temporary profile are still in place for
    // anything its destructor does. The clock is a member of this fixture, so the global pointer
    // to it must be cleared before the fixture is destroyed. The server is not reset here; it goes
    // with the members afterwards.
    void TearDown() override {
        lobby.reset();
        SetProfileIniPath(m_oldProfile);
        SetWebServerSettings(CWebServerSettings());
        SetWebClock(nullptr);
        NetFixture::TearDown();
    }
    // Starts the stand-in and points the clients at it.
    bool StartServer() {
        m_server = StartStandInForClients();
        return m_server->IsRunning();
    }
    // ProcessServerStream takes the records it has handled off the front of m_pending and leaves
    // an unfinished one there. Keeping that text between calls lets a test cut a record anywhere
    // and send the rest with the next Feed.
    void Feed(const std::string& chunk) {
        m_pending += CString(chunk);
        lobby->ProcessServerStream(m_pending);
    }
    // The lobby keeps ownership, so the pointer is good only until the room list changes. Look the
    // room up again after each Feed, as the tests do.
    const CQelInternetRoom* Room(const wchar_t* name) const {
        for (const auto& r : lobby->m_rooms)
            if (r->m_strName == name) return r.get();
        return nullptr;
    }
    bool HasEvent(const wchar_t* kind, const wchar_t* text) const {
        for (const auto& e : lobby->m_events)
            if (e->m_strKind == kind && e->m_strText == text) return true;
        return false;
    }

    TempDir m_dir;
    std::unique_ptr<StandInWebServer> m_server;
    CString m_oldProfile;
    SteppedClock clock;
    std::unique_ptr<CQelInternetServer> lobby = std::make_unique<CQelInternetServer>();
    CString m_pending;
};

// A hostile stream: 80,000 records at once (each event new, each user new, a
// room each), then a record that never ends. What is kept stays capped, every
// event id is taken once, and the endless record is dropped.
TEST_F(LobbyTest, AFloodOfRecordsIsCappedAndAnEndlessRecordDropped) {
    std::string flood;
    // Each kind comes 20,000 times. The default case logs out the user that case 1 added two steps
    // before: i = 5 adds u5 and i = 7 removes it. So at most one user is listed at a time, and
    // none at the end.
    for (int i = 1; i <= 80000; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
            case 0: flood += "<d>Event = " + n + "\tMessage\tu" + n + "\thi</d>"; break;
            case 1: flood += "<d>IncludeUser = " + n + "\tu" + n + "\t\t1\t0\t1.2.3.4\tg</d>"; break;
            case 2: flood += "<d>IncludeRoom = r" + n + "\t1\t0</d>"; break;
            default: flood += "<d>Event = " + n + "\tLogout\tu" + std::to_string(i - 2) + "\tbye</d>"; break;
        }
    }
    Feed(flood);
    EXPECT_TRUE(m_pending.IsEmpty());
    EXPECT_LE(lobby->m_events.size(), CQelInternetServer::kMaxKeptEvents);
    // The upper bound alone would also pass if the cap threw the whole list away; this one demands
    // that at least half of the allowed events survive.
    EXPECT_GE(lobby->m_events.size(), CQelInternetServer::kMaxKeptEvents / 2);
    EXPECT_LE(lobby->m_rooms.size(), CQelInternetServer::kMaxKeptRooms);
    // Every user logged out again after joining.
    EXPECT_TRUE(lobby->m_users.empty());
    // 80000 is divisible by 4, so the flood already used this id for a Message. An unchanged count
    // shows that the repeat was refused.
    const size_t kept = lobby->m_events.size();
    Feed("<d>Event = 80000\tMessage\tu\tagain</d>");  // seen before, though no longer kept
    EXPECT_EQ(lobby->m_events.size(), kept);

    // A poll reads a slice; the rest waits whole for the next.
    CString two(L"<d>Version = 3</d><d>Version = 4</d><d>Vers");
    // With a limit of 1 the first record is taken, and true says that another whole record is
    // waiting. The second call takes Version 4 and returns false, although the unfinished
    // "<d>Vers" is still there: a partial record does not count as work left.
    EXPECT_TRUE(lobby->ProcessServerStream(two, 1));
    EXPECT_EQ(lobby->m_iServerVersion, 3);
    EXPECT_EQ(two, CString(L"<d>Version = 4</d><d>Vers"));
    EXPECT_FALSE(lobby->ProcessServerStream(two, 1000));
    EXPECT_EQ(lobby->m_iServerVersion, 4);

    // The record's head plus kMaxPendingChars letters is longer than the cap, and no closing tag
    // follows. The Version record after it must parse normally, so dropping the text may leave no
    // half-read state behind.
    Feed("<d>Event = 1\tMessage\t" + std::string(CQelInternetServer::kMaxPendingChars, 'x'));
    EXPECT_TRUE(m_pending.IsEmpty());
    Feed("<d>Version = 9</d>");
    EXPECT_EQ(lobby->m_iServerVersion, 9);
}

TEST_F(LobbyTest, StreamRecordsKeepUsersRoomsAndEvents) {
    // Two whole records in one chunk, then one cut in two.
    Feed("<d>Version = 7</d><d>YourUserId = 42</d>");
    EXPECT_EQ(lobby->m_iServerVersion, 7);
    EXPECT_EQ(lobby->m_iUserId, 42);
    EXPECT_TRUE(m_pending.IsEmpty());
    // The cut falls inside the closing tag, so the room must stay unset until the ">" arrives.
    // That same chunk then goes straight on with another record.
    Feed("<d>YouEnteredRoom = Den</d");
    EXPECT_TRUE(lobby->m_strCurrentRoom.IsEmpty());
    Feed("><d>TotalNumberOfUsers = 3</d>");
    EXPECT_EQ(lobby->m_strCurrentRoom, CString(L"Den"));
    EXPECT_EQ(lobby->m_iTotalUsers, 3);

    // Event lines: a public id is seen once; a private one of the same number is another line.
    Feed("<d>Event = 5\tMessage\tbob\thi</d><d>Event = 5\tMessage\tbob\tagain</d>"
         "<d>Event = 5\t*P*Message\tbob\tpsst\tmore</d><d>Event = 6\tUnknownKind\tbob\tx</d>");
    // Four records leave two events: the second public 5 is a repeat, and the unknown kind is not
    // kept. The private line's text still holds its tab, because the last field takes the rest of
    // the record.
    ASSERT_EQ(lobby->m_events.size(), 2u);
    EXPECT_EQ(lobby->m_events[0]->m_iPublicId, 5);
    EXPECT_EQ(lobby->m_events[0]->m_strSender, CString(L"bob"));
    EXPECT_EQ(lobby->m_events[0]->m_strText, CString(L"hi"));
    EXPECT_EQ(lobby->m_events[1]->m_iPrivateId, 5);
    EXPECT_EQ(lobby->m_events[1]->m_strText, CString(L"psst\tmore"));

    // Rooms: a room record updates, an "AddRoom" event only adds.
    Feed("<d>IncludeRoom = Lobby\t1\t0</d>");
    ASSERT_NE(Room(L"Lobby"), nullptr);
    EXPECT_EQ(Room(L"Lobby")->m_strDisplayText, CString(L"Lobby (1 Player)"));
    EXPECT_FALSE(Room(L"Lobby")->m_bLocked);
    // Lobby is already listed, so its AddRoom event with 9 players and no lock changes nothing,
    // and the record's 3 players and lock stand. Den is new, so its event creates it. The empty
    // field before each name is the sender's place.
    Feed("<d>IncludeRoom = Lobby\t3\t1</d><d>Event = 7\tAddRoom\t\tLobby\t9\t0</d><d>Event = 8\tAddRoom\t\tDen\t2\t1</d>");
    EXPECT_EQ(Room(L"Lobby")->m_strDisplayText, CString(L"Lobby (3 Players)"));
    EXPECT_TRUE(Room(L"Lobby")->m_bLocked);
    ASSERT_NE(Room(L"Den"), nullptr);
    EXPECT_EQ(Room(L"Den")->m_strDisplayText, CString(L"Den (2 Players)"));
    Feed("<d>Event = 9\tRemoveRoom\t\tDen</d>");
    EXPECT_EQ(Room(L"Den"), nullptr);

    // Users: an empty third field keeps the later fields in place.
    Feed("<d>IncludeUser = 17\tann\t\t2\t1\t1.2.3.4\tguid-a</d><d>IncludeUser = 18,4\tbob\tt\t1\t0\t5.6.7.8\tg</d>");
    // The first field may hold two ids: "18,4" gives 18 and 4, while a plain "17" leaves the
    // second id at 0.
    ASSERT_EQ(lobby->m_users.size(), 2u);
    EXPECT_EQ(lobby->m_users[0]->m_iUserId, 17);
    EXPECT_EQ(lobby->m_users[0]->m_iSecondId, 0);
    EXPECT_EQ(lobby->m_users[0]->m_iLevel, 2);
    EXPECT_TRUE(lobby->m_users[0]->m_bHosting);
    EXPECT_EQ(lobby->m_users[0]->m_strAddress, CString(L"1.2.3.4"));
    EXPECT_EQ(lobby->m_users[0]->m_strGUID, CString(L"guid-a"));
    EXPECT_EQ(lobby->m_users[1]->m_iSecondId, 4);
    // An AddUser event carries a whole user record as its text, split by newlines instead of tabs.
    // A tab in the last field therefore stays part of the GUID. With bob logged out, cy moves up
    // to index 1.
    Feed("<d>Event = 10\tGameHostEnd\tann\t</d><d>Event = 11\tAddUser\tcy\t30,0\ncy\n\n1\n0\n9.9.9.9\nguid\tmore</d>"
         "<d>Event = 12\tLogout\tbob\t</d>");
    ASSERT_EQ(lobby->m_users.size(), 2u);
    EXPECT_FALSE(lobby->m_users[0]->m_bHosting);
    EXPECT_EQ(lobby->m_users[1]->m_strName, CString(L"cy"));
    EXPECT_EQ(lobby->m_users[1]->m_strAddress, CString(L"9.9.9.9"));
    EXPECT_EQ(lobby->m_users[1]->m_strGUID, CString(L"guid\tmore"));
    Feed("<d>ClearUserList</d>");
    EXPECT_TRUE(lobby->m_users.empty());
}

TEST_F(LobbyTest, EndTransmissionAndSilenceLogOut) {
    ASSERT_TRUE(StartServer());
    CString error;
    ASSERT_TRUE(lobby->UserLogin(1, L"ann", L"", 3, false, error));
    EXPECT_TRUE(lobby->IsLoggedIn());
    Feed("<d>EndTransmission</d>");
    EXPECT_EQ(lobby->GetLoginState(), CQelInternetServer::kLoggedOut);
    EXPECT_EQ(lobby->m_iUserId, 0);

    // Logging in again on the same object shows that EndTransmission leaves the lobby usable.
    ASSERT_TRUE(lobby->UserLogin(1, L"bob", L"", 3, false, error));
    // The limit itself still counts as logged in; one millisecond more does not. The state is read
    // after IsLoggedIn has returned false, and by then the lobby must be logged out.
    clock.now += CQelInternetServer::kLoginTimeoutMs;
    EXPECT_TRUE(lobby->IsLoggedIn());
    clock.now += 1;
    EXPECT_FALSE(lobby->IsLoggedIn());
    EXPECT_EQ(lobby->GetLoginState(), CQelInternetServer::kLoggedOut);
}

TEST_F(LobbyTest, KeepAliveWaitsForBothGaps) {
    ASSERT_TRUE(StartServer());
    CString error;
    ASSERT_TRUE(lobby->UserLogin(1, L"ann", L"", 3, false, error));
    Feed("<d>TimestampGap = 0</d>");
    struct Step {
        uint32_t at;
        bool sent;
    };
    // 9 s after the last keep-alive and 29 s after the server time base.
    for (Step step : {Step{9001, false}, Step{29000, false}, Step{29001, true}, Step{38001, false}, Step{38002, true}}) {
        clock.now = step.at;
        Feed("<d>KeepAlive</d>");  // a record, so the login stays alive
        // A send shows only as a changed time stamp. This works because no two steps share a clock
        // value.
        uint32_t before = lobby->GetLastKeepAliveTime();
        lobby->RefreshConnection();
        EXPECT_EQ(lobby->GetLastKeepAliveTime() != before, step.sent) << step.at;
    }
}

TEST_F(LobbyTest, SessionAgainstTheStandIn) {
    ASSERT_TRUE(StartServer());
    CString error;
    ASSERT_TRUE(lobby->UserLogin(1, L"ann", L"pw", 4, false, error));
    EXPECT_EQ(lobby->GetLoginState(), CQelInternetServer::kLoggedIn);
    EXPECT_EQ(lobby->m_strPublicAddress, CString(L"127.0.0.1"));
    EXPECT_EQ(GetProfileString(L"InternetChatUser", L"LastLoginOption"), CString(L"1"));
    EXPECT_EQ(GetProfileString(L"InternetChatUser", L"LastChatName"), CString(L"ann"));
    EXPECT_EQ(GetProfileString(L"InternetChatUser", L"LastChatSkill"), CString(L"4"));

    // Each try calls PollAndNotify before the check, so the wait itself brings the lobby up to
    // date, on the test's own thread.
    auto poll = [&](const std::function<bool()>& done) {
        return LobbyWaitUntil([&] {
            lobby->PollAndNotify();
            return done();
        });
    };
    ASSERT_TRUE(poll([&] { return lobby->m_iUserId != 0 && lobby->m_strCurrentRoom == L"Lobby"; }));
    std::vector<int> posted = window.Drain();
    EXPECT_NE(std::find(posted.begin(), posted.end(), kLobbyRefreshCommand), posted.end());

    // A second program may not take the same name; it is told why.
    CQelInternetServer other;
    EXPECT_FALSE(other.UserLogin(1, L"ann", L"", 1, false, error));
    EXPECT_EQ(error, CString(L"That name is already in use."));
    // A refused name leaves the client in kLoggingIn with the server's reason, and the same object
    // can try another name. A failed connection ends in kLoggedOut with an empty error instead, as
    // FailedRequestsReportNothingSent checks.
    EXPECT_EQ(other.GetLoginState(), CQelInternetServer::kLoggingIn);
    ASSERT_TRUE(other.UserLogin(1, L"bob", L"", 1, false, error));

    // Text that would end a value or a record arrives as text.
    lobby->AddMessage(L"a&b=c?d");
    ASSERT_TRUE(poll([&] { return HasEvent(L"Message", L"a&b=c?d"); }));
    ASSERT_TRUE(lobby->AddRoom(L"Den", L"key"));
    // AddRoom writes this line itself, so it is there before the next poll and is not marked as
    // coming from the stream. The current room changes only after polling, hence the wait below.
    EXPECT_EQ(lobby->m_events.back()->m_strKind, CString(L"EnterRoomBreakLine"));
    EXPECT_FALSE(lobby->m_events.back()->m_bFromStream);
    ASSERT_TRUE(poll([&] { return lobby->m_strCurrentRoom == L"Den"; }));
    // The room change's leave takes the mover off the lists; the server lists him again.
    ASSERT_TRUE(poll([&] {
        return HasEvent(L"EnterRoom", L"Den") && std::any_of(lobby->m_users.begin(), lobby->m_users.end(),
                                                             [](const auto& u) { return u->m_strName == L"ann"; });
    }));
    // Sent unescaped, this password would add a second Password field holding the right key. The
    // refusal shows that it travels as one value.
    EXPECT_FALSE(other.ChangeRoom(L"Den", L"wrong&Password=key"));
    EXPECT_TRUE(other.ChangeRoom(L"Den", L"key"));

    EXPECT_TRUE(lobby->UserLogout());
    EXPECT_EQ(lobby->GetLoginState(), CQelInternetServer::kLoggedOut);
    EXPECT_TRUE(lobby->m_events.empty());
    EXPECT_TRUE(other.UserLogout());
}

TEST_F(LobbyTest, FailedRequestsReportNothingSent) {
    CWebServerSettings s;
    s.m_strBaseAddress = "http://127.0.0.1:1";  // nothing listens
    SetWebServerSettings(s);
    // The old text must be cleared even though no server answered, so that a caller does not show
    // a stale reason.
    CString error = L"stale";
    EXPECT_FALSE(lobby->UserLogin(1, L"ann", L"", 1, false, error));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(lobby->GetLoginState(), CQelInternetServer::kLoggedOut);
    EXPECT_FALSE(lobby->ChangeRoom(L"Den", L""));
    // The two failed calls together must leave exactly this one notice.
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"Notice Could not connect to Dravenmoor servers. 0"}));

    // A client that never logged in has nothing to log out of: the call returns false and the
    // state stays logged out.
    CQelInternetServer nameless;
    EXPECT_FALSE(nameless.UserLogout());
    EXPECT_EQ(nameless.GetLoginState(), CQelInternetServer::kLoggedOut);
}

}  // namespace
}  // namespace qel::test
