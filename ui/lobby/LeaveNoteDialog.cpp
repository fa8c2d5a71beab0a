/*
 * Lets the user leave a note with a meetup time for the internet chat room. The chosen moment is
 * held as two texts, the date as year, month and day in eight digits and the time as "HHMM", while
 * the buttons show readable captions. OnInitDialog sets a default, a popup choice replaces text
 * and caption together, and OnOK reads the texts as local time and passes the moment to the lobby
 * client. The free functions do the conversions, so the layout of the texts is a contract between
 * NoteDateValue, TimeChoices and NoteMeetupTime.
 */
#include "ui/lobby/LeaveNoteDialog.h"

#include <ctime>

#include "app/VrelApp.h"
#include "core/DateTime.h"
#include "core/LanguageTable.h"
#include "net/QelInternetServer.h"
#include "platform/Clock.h"
#include "platform/gui/Edit.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/PopupWnd.h"

namespace {

constexpr UINT kNoteVisible = WS_CHILD | WS_VISIBLE;
constexpr COLORREF kNoteWhite = RGB(255, 255, 255);
constexpr int64_t kSecondsPerDay = 86400;

// English names whatever the user's locale: the captions are compared and read back.
const wchar_t* const kNoteDays[7] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday",
                                     L"Saturday"};
const wchar_t* const kNoteMonths[12] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                        L"July",    L"August",   L"September", L"October", L"November", L"December"};

// localtime_r fills the caller's structure, so two results never share a buffer.
std::tm NoteLocalTime(int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

// Reads count digits from position first: from "0830", (0, 2) gives 8 and (2, 2) gives 30. The
// flag is only ever cleared, so a caller can pass the same one to several calls and test it once
// at the end.
int NoteDigits(const CString& text, int first, int count, bool& ok) {
    int value = 0;
    for (int i = first; i < first + count; ++i) {
        if (i >= text.GetLength() || text[i] < L'0' || text[i] > L'9') {
            ok = false;
            return 0;
        }
        value = value * 10 + (text[i] - L'0');
    }
    return value;
}

}  // namespace

CString NoteDateCaption(int64_t time) {
    const std::tm t = NoteLocalTime(time);
    return FormatString(L"%s, %s %02d", kNoteDays[t.tm_wday % 7], kNoteMonths[t.tm_mon % 12], t.tm_mday);
}

// tm_year counts from 1900 and tm_mon from 0, hence the corrections. The zero padding keeps each
// part at a fixed position, where NoteMeetupTime cuts it out again.
CString NoteDateValue(int64_t time) {
    const std::tm t = NoteLocalTime(time);
    return FormatString(L"%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

CString NoteTimeCaption(int hour, int minute) {
    // The hours 0 and 12 both show as 12: 0 gives "12:00 am (midnight)", 12 gives "12:00 pm
    // (noon)" and 20 gives " 8:00 pm".
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    CString caption = FormatString(L"%2d:%02d %s", twelve, minute, hour < 12 ? L"am" : L"pm");
    if (minute == 0 && hour == 0) caption += L" (midnight)";
    if (minute == 0 && hour == 12) caption += L" (noon)";
    return caption;
}

void NoteGmtOffset(int64_t time, int& hours, int& minutes) {
    const int offset = GetUtcOffsetMinutesAt(time);
    hours = offset / 60;  // toward zero, so both carry the sign
    // An offset of -210 minutes gives -3 hours and -210 + 180 = -30 minutes.
    minutes = offset - 60 * hours;
}

// Turns the two stored texts into a moment, read in the user's own time zone. Wrong lengths or
// characters that are not digits give -1, which OnOK treats as no valid time.
int64_t NoteMeetupTime(const CString& date, const CString& time) {
    bool ok = date.GetLength() == 8 && time.GetLength() == 4;
    std::tm t{};
    t.tm_year = NoteDigits(date, 0, 4, ok) - 1900;
    t.tm_mon = NoteDigits(date, 4, 2, ok) - 1;
    t.tm_mday = NoteDigits(date, 6, 2, ok);
    t.tm_hour = NoteDigits(time, 0, 2, ok);
    t.tm_min = NoteDigits(time, 2, 2, ok);
    t.tm_isdst = -1;  // as the system decides for that day
    // Tested before std::mktime, because a failed part has left a placeholder 0 in the structure,
    // which would otherwise pass as a date.
    if (!ok) return -1;
    return static_cast<int64_t>(std::mktime(&t));
}

std::string NoteGmtStamp(int64_t time) {
    const std::time_t value = static_cast<std::time_t>(time);
    std::tm t{};
    gmtime_r(&value, &t);
    char text[32];
    // The text is always in GMT and has no zone mark; a time of 0 gives "1970-01-01 00:00:00". Its
    // 19 characters and the closing zero fit the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    return text;
}

// The current time is taken once, so the default, the date choices and the shown offset all start
// from the same moment however long the dialog stays open. The lobby client is borrowed from the
// application and may be null.
CQelInternetServerLeaveNoteDialog::CQelInternetServerLeaveNoteDialog(CWnd* parent)
    : CCustomDialog(134, parent),
      m_tNow(static_cast<int64_t>(std::time(nullptr))),
      m_pLobby(g_pApp ? g_pApp->m_pLobbyClient : nullptr) {}

CQelInternetServerLeaveNoteDialog::~CQelInternetServerLeaveNoteDialog() {
    if (m_hWnd) DestroyWindow();
}

// Eight rows, from today to the same weekday a week later. Each pairs the caption shown with the
// value that is stored.
std::vector<std::pair<CString, CString>> CQelInternetServerLeaveNoteDialog::DateChoices() const {
    std::vector<std::pair<CString, CString>> rows;
    for (int day = 0; day < 8; ++day) {
        const int64_t t = m_tNow + day * kSecondsPerDay;
        rows.emplace_back(NoteDateCaption(t), NoteDateValue(t));
    }
    return rows;
}

std::vector<std::pair<CString, CString>> CQelInternetServerLeaveNoteDialog::TimeChoices() {
    std::vector<std::pair<CString, CString>> rows;
    for (int half = 0; half < 48; ++half) {
        // The remainder is taken before the multiplication, so half = 41 gives hour 20 and minute
        // 30, stored as "2030".
        const int hour = half / 2, minute = half % 2 * 30;
        rows.emplace_back(NoteTimeCaption(hour, minute), FormatString(L"%02d%02d", hour, minute));
    }
    return rows;
}

BOOL CQelInternetServerLeaveNoteDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(2100, L"Leave Note"));
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 350;
    m_nMinHeight = 220;
    SetWindowPos(nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndFrame.CreateSubWindow();
    // The labels, buttons and edit box become children of this content window, so it is fetched
    // after CreateSubWindow and before any of them is made.
    CWnd* content = m_wndFrame.m_pContent;
    auto label = [&](CBCStatic2& l, const CString& text, const CRect& r) {
        l.CreateStatic(text, kNoteVisible, r, content);
        l.m_crBackground = kNoteWhite;
    };

    const CString explanation = WordWrapText(
        L"Use the note system to meetup with other players.  Your note will appear to everyone visiting the internet "
        L"chat room until the meetup date passes.  The meetup time is automatically adjusted for each user's local "
        L"timezone.",
        420, nullptr);
    // The rows below are all placed from this measured height, so a change to the explanation
    // moves them along.
    const int h = GetTextSize(explanation, 800, nullptr).cy;
    label(m_lblExplanation, explanation, CRect(10, 10, 430, h + 10));
    const CString userName = m_pLobby ? m_pLobby->m_strUserName : CString();
    label(m_lblUser, GetLanguageText(547, L"Username:") + L" " + userName, CRect(10, h + 20, 90, h + 40));
    const CString meetup = GetLanguageText(2102, L"Meetup Date/Time:");
    // The caption comes from the language table, so its width is measured and the buttons are set
    // to the right of it.
    const int w = GetTextWidth(meetup, nullptr);
    label(m_lblMeetup, meetup, CRect(10, h + 45, w + 20, h + 65));

    // 8:00pm today, or tomorrow once today's has passed: a note must not expire as it is left.
    const int64_t meetupDay = NoteLocalTime(m_tNow).tm_hour >= 20 ? m_tNow + kSecondsPerDay : m_tNow;
    // The stored value and the button's caption come from the same meetupDay and have to stay in
    // step, since OnOK reads only the stored texts.
    m_strDate = NoteDateValue(meetupDay);
    m_strTime = L"2000";
    m_btnDate.Create(NoteDateCaption(meetupDay), kNoteVisible, CRect(w + 40, h + 45, w + 180, h + 65), content,
                     kDateButton);
    m_btnTime.Create(L"8:00pm", kNoteVisible, CRect(w + 175, h + 45, w + 275, h + 65), content, kTimeButton);

    const CString offsetTitle = GetLanguageText(2472, L"Your offset from GMT:");
    const int z = GetTextWidth(offsetTitle, nullptr);
    label(m_lblOffsetTitle, offsetTitle, CRect(10, h + 70, z + 20, h + 90));
    int hours = 0, minutes = 0;
    // This is the offset at the moment the dialog was made. NoteMeetupTime does not use it, so a
    // meetup beyond a clock change still follows the rules of its own day.
    NoteGmtOffset(m_tNow, hours, minutes);
    CString offset;
    offset.Format(GetLanguageText(2473, L"%i hours, %d minutes"), hours, minutes);
    label(m_lblOffset, offset, CRect(z + 40, h + 70, z + 180, h + 90));
    label(m_lblNote, GetLanguageText(2101, L"Note:"), CRect(10, h + 95, 60, h + 115));

    m_editNote = std::make_unique<CEdit>();
    // ES_WANTRETURN makes Enter start a new line in the note instead of pressing the default
    // button.
    m_editNote->Create(kNoteVisible | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN,
                       CRect(61, h + 96, 430, h + 195), content, kNoteEdit);
    if (g_DefaultFont) m_editNote->SetFont(g_DefaultFont, TRUE);
    m_editNote->SetLimitText(kMaxNoteChars);
    AddOKCancelButtons();
    return TRUE;
}

// Opens a list beside the button. The choice is not returned but arrives in WindowProc as
// WM_POPUP_CHOSEN, with notifyId telling the date list from the time list.
void CQelInternetServerLeaveNoteDialog::ShowChoices(CBCButton& button,
                                                    const std::vector<std::pair<CString, CString>>& rows,
                                                    int notifyId) {
    CRect r;
    button.GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);  // deletes itself
    popup->m_nTextMargin = 10;
    // The value travels as the item's extra text and comes back as m_strChosenExtra, so captions
    // never have to be parsed.
    for (const auto& [caption, value] : rows) popup->AddItem(CString(), caption, 0, 0, value);
    popup->ShowAt(r.left + 20, r.top + 4, 200, this, notifyId);
}

void CQelInternetServerLeaveNoteDialog::OnChooseDate() { ShowChoices(m_btnDate, DateChoices(), kDatePopup); }

void CQelInternetServerLeaveNoteDialog::OnChooseTime() { ShowChoices(m_btnTime, TimeChoices(), kTimePopup); }

// The chosen texts are static members shared by all such popups, so they are copied here, before
// another popup can replace them. Value and caption are taken together; an unknown id changes
// nothing.
LRESULT CQelInternetServerLeaveNoteDialog::OnPopupChoice(WPARAM notifyId) {
    if (notifyId == kDatePopup) {
        m_strDate = CGeneralPopup3::m_strChosenExtra;
        m_btnDate.SetWindowText(CGeneralPopup3::m_strChosenText);
    } else if (notifyId == kTimePopup) {
        m_strTime = CGeneralPopup3::m_strChosenExtra;
        m_btnTime.SetWindowText(CGeneralPopup3::m_strChosenText);
    }
    return 1;
}

BOOL CQelInternetServerLeaveNoteDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A high word of 0 is a plain click. Everything else, including the OK and Cancel buttons,
    // goes to the base class.
    if (HIWORD(wParam) == 0) {
        if (LOWORD(wParam) == kDateButton) {
            OnChooseDate();
            return TRUE;
        }
        if (LOWORD(wParam) == kTimeButton) {
            OnChooseTime();
            return TRUE;
        }
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

LRESULT CQelInternetServerLeaveNoteDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupChoice(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

void CQelInternetServerLeaveNoteDialog::OnOK() {
    const int64_t meetup = NoteMeetupTime(m_strDate, m_strTime);
    // A time that cannot be read leaves the dialog open without a message.
    if (meetup < 0) return;
    // The same moment is passed twice, as GMT text and as seconds. Without a lobby client no note
    // is sent, but the dialog still closes.
    if (m_pLobby) m_pLobby->AddNote2(NoteGmtStamp(meetup), meetup, m_editNote->WindowText());
    EndDialog(IDOK);
}
