// The lobby-event dispatcher: each event shown once with its beep, the note
// stamp rewritten for the user's zone, and connection requests that dial
// only the local user's own request to a listed user.
#include <cstdlib>
#include <ctime>

#include <SDL.h>

#include <chrono>
#include <functional>
#include <thread>

#include "net/QelInternetServer.h"
#include "net/StandInWebServer.h"
#include "platform/ProfileIni.h"
#include "platform/gui/Edit.h"
#include "tests/ui/lobby/LobbyTestSupport.h"
#include "ui/lobby/ChatWindow2.h"

namespace qel::gui::test {
namespace {

// The process's zone for one scope.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

class DispatcherTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        lobby.m_strUserName = L"Me";
        chat = std::make_unique<CChatWindow2>();
        chat->m_nMode = CChatWindow2::kModeInternet;
        chat->m_bVoiceShown = false;
        chat->m_pLobby = &lobby;
        chat->m_fnBeep = [this](bool up) { beeps.push_back(up ? "up" : "down"); };
        chat->Create(CRect(0, 0, 500, 400), frame.get());
    }
    void TearDown() override {
        chat.reset();
        LobbyTest::TearDown();
    }
    void Event(const wchar_t* kind, const wchar_t* user, const wchar_t* text) {
        auto e = std::make_unique<CQelInternetMessage>();
        e->m_strKind = kind;
        e->m_strSender = user;
        e->m_strText = text;
        lobby.m_events.push_back(std::move(e));
    }
    std::vector<int> Kinds() const {
        std::vector<int> kinds;
        for (const auto& line : chat->m_Lines) kinds.push_back(line->m_nKind);
        return kinds;
    }

    CQelInternetServer lobby;
    std::unique_ptr<CChatWindow2> chat;
    std::vector<std::string> beeps;
};

TEST_F(DispatcherTest, EachEventIsShownOnceWithItsBeep) {
    Event(L"Message", L"Ann", L"hi");
    Event(L"Login", L"Ann", L"Lobby");
    Event(L"LeaveRoom", L"Me", L"");
    Event(L"LeaveRoom", L"Ann", L"");
    Event(L"EnterRoomBreakLine", L"", L"");
    Event(L"AddUser", L"Ann", L"");
    Event(L"Something", L"Ann", L"");
    Event(L"Timeout", L"Bob", L"");
    chat->ProcessQelInternetMessages();
    chat->ProcessQelInternetMessages();
    EXPECT_EQ(Kinds(), (std::vector<int>{20, 10, 17, 17, 16, 19}));
    // The local user's own leaving is silent.
    EXPECT_EQ(beeps, (std::vector<std::string>{"up", "down", "down"}));
    for (const auto& e : lobby.m_events) EXPECT_TRUE(e->m_bHandled);

    // Other panels ignore the lobby.
    CChatWindow2 lan;
    lan.m_nMode = CChatWindow2::kModeLAN;
    lan.m_pLobby = &lobby;
    Event(L"Message", L"Ann", L"again");
    lan.ProcessQelInternetMessages();
    EXPECT_FALSE(lobby.m_events.back()->m_bHandled);
}

TEST_F(DispatcherTest, NoteStampsShowLocalAndGmtTime) {
    struct Case {
        const char* zone;
        const wchar_t* note;
        const wchar_t* shown;
    };
    const Case cases[] = {
        // 1 January 2010, 00:00 GMT as a count of seconds.
        {"UTC0", L"Meet <s>1262304000</s>!",
         L"Meet Friday, Jan 1, 12:00AM (Your Local Time), Friday, Jan 1, 12:00AM (GMT)!"},
        {"JST-9", L"<s>1262304000</s>",
         L"Friday, Jan 1, 9:00AM (Your Local Time), Friday, Jan 1, 12:00AM (GMT)"},
        {"EST5", L"At <s>2010-01-01 18:30:00</s>",
         L"At Friday, January 01, 01:30 PM (Your Local Time), 2010-1-1 18:30 (GMT)"},
        // East of GMT the last half hour of the year is already the next one.
        {"JST-9", L"<s>20091231233000</s>",
         L"Friday, January 01, 08:30 AM (Your Local Time), 2009-12-31 23:30 (GMT)"},
        // Off the calendar, another length or no stamp: as it came.
        {"UTC0", L"<s>20091331233000</s>", L"<s>20091331233000</s>"},
        {"UTC0", L"<s>18991231233000</s>", L"<s>18991231233000</s>"},
        {"UTC0", L"<s>12345</s>", L"<s>12345</s>"},
        {"UTC0", L"plain note", L"plain note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedZone zone(c.zone);
        EXPECT_EQ(RewriteLobbyNoteStamp(c.note), CString(c.shown));
    }
    ScopedZone zone("UTC0");
    Event(L"Note", L"Ann", L"<s>1262304000</s>");
    chat->ProcessQelInternetMessages();
    ASSERT_EQ(chat->m_Lines.size(), 1u);
    EXPECT_EQ(chat->m_Lines.back()->m_nKind, 5);
    EXPECT_EQ(chat->m_Lines.back()->m_strText,
              CString(L"Friday, Jan 1, 12:00AM (Your Local Time), Friday, Jan 1, 12:00AM (GMT)"));
}

TEST_F(DispatcherTest, ARequestDialsOnceAndOnlyAListedUsersAddress) {
    auto listed = std::make_unique<CMessageTarget_InternetChatUser>();
    listed->m_strName = L"Ann";
    listed->m_strAddress = L"127.0.0.1";
    lobby.m_users.push_back(std::move(listed));
    Event(L"RequestConnection", L"Ann", L"Other\n127.0.0.1:60100");  // someone else's
    Event(L"RequestConnection", L"Ann", L"Me\n127.0.0.2:60100");     // an address nobody listed
    Event(L"*P*RequestConnection", L"Ann", L"Me\n127.0.0.1:60100");
    Event(L"RequestConnection", L"Ann", L"Me\n127.0.0.1:60100");     // connected already
    Event(L"RequestConnection", L"Ann", L"Me");                       // no address
    // As the lobby sends it: no port (the configured game port), the GUID after a tab.
    network.gamePort = 6123;
    Event(L"*P*RequestConnection", L"Ann", L"Me\n127.0.0.1\t1234567");
    chat->ProcessQelInternetMessages();
    EXPECT_EQ(network.dialled, (std::vector<std::string>{"127.0.0.1:60100", "127.0.0.1:6123"}));
    EXPECT_TRUE(chat->m_Lines.empty());
}

TEST_F(DispatcherTest, TheLobbyChatPostsAmpersandsEncodedAndEmptyLines) {
    qel::SetProfileIniPath(qel::JoinPath(qel::GetUserDataFolder(), L"Profile.ini"));
    std::unique_ptr<StandInWebServer> server = StartStandInForClients();
    ASSERT_TRUE(server->IsRunning());
    CString error;
    ASSERT_TRUE(lobby.UserLogin(1, L"Me", L"", 1, false, error));
    auto poll = [&](const std::function<bool()>& done) {
        for (int waited = 0; waited < 15000; waited += 10) {
            lobby.PollAndNotify();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    auto arrived = [&](const wchar_t* text) {
        return poll([&] {
            for (const auto& e : lobby.m_events)
                if (e->m_strKind == L"Message" && e->m_strText == text) return true;
            return false;
        });
    };
    // In the room before anything is said there.
    ASSERT_TRUE(poll([&] { return lobby.m_iUserId != 0 && lobby.m_strCurrentRoom == L"Lobby"; }));
    ClickWindow(chat->m_pTextBox.get());
    TypeText("salt & pepper");
    PressKey(SDLK_RETURN);
    EXPECT_TRUE(arrived(L"salt [amp] pepper"));
    PressKey(SDLK_RETURN);  // an empty line is still a room message
    EXPECT_TRUE(arrived(L""));
    lobby.UserLogout();
    SetWebServerSettings(CWebServerSettings());
    qel::SetProfileIniPath(CString());
}

}  // namespace
}  // namespace qel::gui::test
