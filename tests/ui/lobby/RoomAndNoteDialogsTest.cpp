// "Create Room" and "Leave Note" against the web-server stand-in with a
// signed-in lobby client: what is refused before sending, what reaches the
// server and how (no password in any URL), and the note's times across
// time zones.
#include <cstdlib>
#include <ctime>

#include "net/QelInternetServer.h"
#include "platform/Clock.h"
#include "platform/gui/Edit.h"
#include "tests/ui/lobby/LobbyDialogTestKit.h"
#include "toolkit/GeneralPopup2.h"
#include "ui/lobby/AddChatRoomDialog.h"
#include "ui/lobby/LeaveNoteDialog.h"

namespace qel::gui::test {
namespace {

// The zone of the process for one test; the old one comes back afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        // The old value is copied at once, because the pointer from getenv may no longer be valid
        // after setenv.
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        Set(zone);
    }
    ~ZoneScope() {
        // A zone that was not set before is removed again and not set to empty text, which the C
        // library would treat differently.
        if (m_had) Set(m_old.c_str());
        else unsetenv("TZ"), tzset();
    }
    static void Set(const char* zone) {
        // The sign is the reverse of common usage: "EET-2" lies two hours east of GMT, "NST3:30"
        // three and a half hours west. tzset makes the C library take up the new value.
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

// timegm reads the fields as GMT whatever zone is set, so expected values can be computed inside
// or outside a ZoneScope. The structure counts years from 1900 and months from 0.
int64_t Gmt(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return static_cast<int64_t>(timegm(&t));
}

class LobbyRoomsTest : public LobbyDialogTest {
protected:
    // Starts the server, signs in and polls until the lobby names the current room. A failed
    // ASSERT leaves only this helper, so the test itself still runs on.
    void SignIn(const wchar_t* name) {
        StartServer();
        CString error;
        ASSERT_TRUE(m_lobby.UserLogin(1, name, L"", 1, false, error)) << qel::WideToUtf8(error);
        // The stream's opening records hold the lobby as it is; events sent
        // before it opens are not replayed, so a note must wait for it.
        for (int waited = 0; waited < 60000 && m_lobby.m_strCurrentRoom.IsEmpty(); waited += 20) {
            m_lobby.PollServerStream();
            if (m_lobby.m_strCurrentRoom.IsEmpty()) qel::SleepMs(20);
        }
        ASSERT_FALSE(m_lobby.m_strCurrentRoom.IsEmpty()) << "the lobby stream never opened";
    }
    // Signs out before the base fixture takes down its own parts. It runs as well after a test
    // that never signed in.
    void TearDown() override {
        m_lobby.UserLogout();
        LobbyDialogTest::TearDown();
    }
    // The stream's notes, once the first has come.
    std::vector<CString> Notes() {
        std::vector<CString> notes;
        // Ends with the first poll that brings a note. The events are scanned from the start each
        // time, yet none is taken twice, since the loop goes on only while nothing was found.
        // After the last try the list is empty.
        for (int waited = 0; waited < 60000 && notes.empty(); waited += 20) {
            m_lobby.PollServerStream();
            for (const auto& e : m_lobby.m_events)
                if (e->m_strKind == L"Note") notes.push_back(e->m_strText);
            if (notes.empty()) qel::SleepMs(20);
        }
        return notes;
    }

    CQelInternetServer m_lobby;
};

TEST_F(LobbyRoomsTest, RoomNamesAndPasswordsAreLettersAndDigitsAndPasswordsTravelInTheBody) {
    SignIn(L"Ann");
    const struct {
        const wchar_t* name;
        const wchar_t* password;
        const char* box;  // null: none
        bool created;
    } cases[] = {
        {L"", L"pw", nullptr, false},  // nothing at all
        {L"War 2", L"", "Room Names are resticted to [a-z][A-Z][0-9].", false},
        {L"War2", L"pass!", "Passwords are resticted to [a-z][A-Z][0-9].", false},
        {L"War2", L"Longerthanthename77", nullptr, true},
        {L"Open", L"", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qel::WideToUtf8(CString(c.name)) + "/" + qel::WideToUtf8(CString(c.password)));
        CQelInternetServerAddChatRoomDialog d;
        d.m_pLobby = &m_lobby;
        ASSERT_TRUE(d.CreateModeless(nullptr));
        d.m_editName->SetWindowText(c.name);
        d.m_editPassword->SetWindowText(c.password);
        // Announced before OK, because the box comes up while OnOK is still running.
        if (c.box) ExpectBox();
        d.OnOK();
        Pump();
        // The dialog closes only when the room was made; after a refusal it stays open for another
        // try.
        EXPECT_EQ(!d.IsWindowVisible(), c.created);
        const std::vector<std::string> boxes = TakeBoxes();
        EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    }

    // Both rooms were made and entered by form post; no request carried a password in its URL.
    EXPECT_EQ(LogLinesOf("AddRoom.php"),
              (std::vector<std::string>{
                  "POST\t/ServerAssets/InternalChat/AddRoom.php\tNewRoom=War2\tPassword=*",  // the log hides it
                  "POST\t/ServerAssets/InternalChat/AddRoom.php\tNewRoom=Open\tPassword="}));
    // Each new room is entered at once, under the name signed in with and with the password just
    // chosen.
    EXPECT_EQ(LogLinesOf("ChangeRoom.php"),
              (std::vector<std::string>{
                  "POST\t/ServerAssets/InternalChat/ChangeRoom.php\tUsername=Ann\tNewRoom=War2\tPassword=*",
                  "POST\t/ServerAssets/InternalChat/ChangeRoom.php\tUsername=Ann\tNewRoom=Open\tPassword="}));
    for (const std::string& line : LogLines()) {
        // A log line is the method, the target and the fields, parted by tabs. For "POST\t/x\tA=1"
        // start is 5 and the target is /x; without fields there is no second tab, and the rest of
        // the line is taken.
        const size_t start = line.find('\t') + 1, end = line.find('\t', start);
        const std::string target = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_EQ(target.find("Password"), std::string::npos) << line;
        EXPECT_EQ(target.find("Longerthanthename77"), std::string::npos) << line;
    }
}

TEST_F(LobbyRoomsTest, TheBoxesTakeFortyCharactersAndThePasswordIsMasked) {
    CQelInternetServerAddChatRoomDialog d;
    ASSERT_TRUE(d.CreateModeless(nullptr));
    for (CEdit* edit : {d.m_editName.get(), d.m_editPassword.get()}) {
        ClickWindow(edit);
        // One character more than fits; the last is dropped and 40 remain.
        TypeText(std::string(41, 'a'));
        EXPECT_EQ(edit->WindowText().GetLength(), 40);
    }
    EXPECT_EQ(d.m_editPassword->GetStyle() & ES_PASSWORD, ES_PASSWORD);
    EXPECT_EQ(d.m_editName->GetStyle() & ES_PASSWORD, 0u);
    Screenshot("create_room_dialog");
}

TEST_F(LobbyRoomsTest, ANoteForEightPmTwoHoursEastReachesTheServerAsSixPmGmt) {
    ZoneScope zone("EET-2");
    SignIn(L"Ann");
    CQelInternetServerLeaveNoteDialog d;
    d.m_pLobby = &m_lobby;
    // The fixed time must be set before the dialog is created, as the suggested day and hour are
    // worked out from it then.
    d.m_tNow = Gmt(2026, 12, 14, 8, 0);  // Monday 10:00 local
    ASSERT_TRUE(d.CreateModeless(nullptr));
    EXPECT_EQ(d.m_btnDate.WindowText(), CString(L"Monday, December 14"));
    EXPECT_EQ(d.m_btnTime.WindowText(), CString(L"8:00pm"));
    EXPECT_EQ(d.m_lblOffset.WindowText(), CString(L"2 hours, 0 minutes"));
    EXPECT_NE(d.m_lblUser.WindowText().Find(L"Ann"), -1);
    const auto dates = d.DateChoices();
    // Today and the seven days after it, so the same weekday appears at both ends. Each choice
    // pairs the caption with the date as year, month and day digits.
    ASSERT_EQ(dates.size(), 8u);
    EXPECT_EQ(dates.front(), std::make_pair(CString(L"Monday, December 14"), CString(L"20261214")));
    EXPECT_EQ(dates.back(), std::make_pair(CString(L"Monday, December 21"), CString(L"20261221")));
    Screenshot("leave_note_dialog");

    d.m_editNote->SetWindowText(L"War2 at eight");
    d.OnOK();
    EXPECT_FALSE(d.IsWindowVisible());
    // The suggested 8:00pm is local; two hours east of GMT that is 18:00 GMT.
    const std::string seconds = std::to_string(Gmt(2026, 12, 14, 18, 0));
    EXPECT_EQ(LogLinesOf("AddNote2.php"),
              std::vector<std::string>{"POST\t/ServerAssets/InternalChat/AddNote2.php\tUser=Ann\tExpireTimestampGMT="
                                       "2026-12-14 18:00:00\tMeetupTimeSecondsGMT=" +
                                       seconds + "\tText=War2 at eight"});
    // Readers get the stamp to show in their own time.
    EXPECT_EQ(Notes(), std::vector<CString>{CString(qel::Utf8ToWide("<s>" + seconds + "</s> War2 at eight"))});
}

TEST_F(LobbyRoomsTest, ANoteLeftAfterEightPmMeetsTomorrowAndIsNotExpiredAtOnce) {
    ZoneScope zone("EET-2");
    SignIn(L"Ann");
    CQelInternetServerLeaveNoteDialog d;
    d.m_pLobby = &m_lobby;
    // 21:00 GMT is 23:00 local, past the suggested 8:00pm. Keeping today would send a time already
    // gone, so the next day is suggested.
    d.m_tNow = Gmt(2026, 12, 14, 21, 0);  // Monday 23:00 local
    ASSERT_TRUE(d.CreateModeless(nullptr));
    EXPECT_EQ(d.m_btnDate.WindowText(), CString(L"Tuesday, December 15"));
    d.OnOK();
    const std::vector<std::string> lines = LogLinesOf("AddNote2.php");
    ASSERT_EQ(lines.size(), 1u);
    // Tuesday 8:00pm local less two hours, sent although no note text was typed.
    EXPECT_NE(lines[0].find("\tExpireTimestampGMT=2026-12-15 18:00:00\t"), std::string::npos) << lines[0];
}

TEST_F(LobbyRoomsTest, AChosenDayAndTimeAreSentAndTheNoteTakes255Characters) {
    ZoneScope zone("NST3:30");  // 3 hours 30 minutes behind GMT
    SignIn(L"Bob");
    CQelInternetServerLeaveNoteDialog d;
    d.m_pLobby = &m_lobby;
    d.m_tNow = Gmt(2026, 12, 14, 12, 0);
    ASSERT_TRUE(d.CreateModeless(nullptr));
    EXPECT_EQ(d.m_lblOffset.WindowText(), CString(L"-3 hours, -30 minutes"));
    const auto dates = d.DateChoices();
    // The popup hands over its choice through these shared static fields, so both are filled
    // before each OnPopupChoice, which reads them for the button named by its argument.
    CGeneralPopup3::m_strChosenText = dates[2].first;
    CGeneralPopup3::m_strChosenExtra = dates[2].second;
    d.OnPopupChoice(CQelInternetServerLeaveNoteDialog::kDatePopup);
    const auto times = CQelInternetServerLeaveNoteDialog::TimeChoices();
    // Entries are half an hour apart from midnight, so number 19 is 9:30 in the morning.
    CGeneralPopup3::m_strChosenText = times[19].first;
    CGeneralPopup3::m_strChosenExtra = times[19].second;
    d.OnPopupChoice(CQelInternetServerLeaveNoteDialog::kTimePopup);
    EXPECT_EQ(d.m_btnTime.WindowText(), CString(L" 9:30 am"));
    ClickWindow(d.m_editNote.get());
    TypeText(std::string(256, 'n'));
    EXPECT_EQ(d.m_editNote->WindowText().GetLength(), 255);
    d.OnOK();
    const std::vector<std::string> lines = LogLinesOf("AddNote2.php");
    ASSERT_EQ(lines.size(), 1u);
    // The third day offered is 16 December; 9:30 local plus the 3:30 that the zone lies behind
    // gives 13:00 GMT.
    EXPECT_NE(lines[0].find("\tExpireTimestampGMT=2026-12-16 13:00:00\tMeetupTimeSecondsGMT=" +
                            std::to_string(Gmt(2026, 12, 16, 13, 0)) + "\t"),
              std::string::npos);
}

TEST(LeaveNoteTexts, TimeCaptionsAndGmtOffsets) {
    const auto times = CQelInternetServerLeaveNoteDialog::TimeChoices();
    ASSERT_EQ(times.size(), 48u);
    const struct {
        size_t index;
        const wchar_t* caption;
        const wchar_t* value;
    } rows[] = {{0, L"12:00 am (midnight)", L"0000"}, {1, L"12:30 am", L"0030"}, {2, L" 1:00 am", L"0100"},
                {23, L"11:30 am", L"1130"},           {24, L"12:00 pm (noon)", L"1200"}, {47, L"11:30 pm", L"2330"}};
    for (const auto& r : rows) EXPECT_EQ(times[r.index], std::make_pair(CString(r.caption), CString(r.value)));

    // Shortly after midnight on 1 January local time, the offset spans two years.
    const struct {
        const char* zone;
        int64_t when;
        int hours, minutes;
    } zones[] = {{"UTC0", Gmt(2027, 1, 1, 0, 10), 0, 0},
                 {"CET-1", Gmt(2026, 12, 31, 23, 10), 1, 0},
                 {"NST3:30", Gmt(2027, 1, 1, 3, 40), -3, -30}};
    for (const auto& z : zones) {
        ZoneScope scope(z.zone);
        // No expected offset is 99, so a call that leaves a value unset fails the comparison.
        int hours = 99, minutes = 99;
        NoteGmtOffset(z.when, hours, minutes);
        EXPECT_EQ(std::make_pair(hours, minutes), std::make_pair(z.hours, z.minutes)) << z.zone;
    }
}

}  // namespace
}  // namespace qel::gui::test
