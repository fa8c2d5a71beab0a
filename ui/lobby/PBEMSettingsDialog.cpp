/*
 * Builds the play-by-email settings window and exchanges its data with the web server.
 * OnInitDialog makes three overlapping pages in one frame and fills the first from the preferences
 * and a server reply; the two lists stay empty until SelectTab shows and refills them. Requests
 * are set up by PrepareRequest and sent by Perform, which waits for the answer and turns a failure
 * into empty text. The two check boxes are flags that OnCommand flips, with a picture drawn to
 * match, and the user's changes are sent and stored in OnOK. Two free functions turn the server's
 * time text into the dates of the games list.
 */
#include "ui/lobby/PBEMSettingsDialog.h"

#include <algorithm>
#include <ctime>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/VrelApp.h"
#include "core/BCXMLDocument.h"
#include "core/LanguageTable.h"
#include "core/ProfileData.h"
#include "net/BCCurl.h"
#include "net/PBEMGameEvent.h"
#include "net/PBEMGameHost.h"
#include "net/PBEMGameState.h"
#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kHead = RGB(245, 245, 245);
constexpr UINT kVisible = WS_CHILD | WS_VISIBLE;
const char* const kPbemPath = "/ServerAssets/PBEM/";

// A request of its page with both time-outs.
void PrepareRequest(CBCCurl& request, const char* page) {
    // kPbemPath brings its own slash at both ends, so a page is given as a bare file name such as
    // GetAllPBEMGames.php.
    request.SetURL(GetWebServerSettings().m_strBaseAddress + kPbemPath + page);
    // The dialog waits inside the request, so these two limits bound how long the window can stay
    // unresponsive.
    request.m_iTimeout = CPBEMSettingsDialog::kTimeoutSeconds;
    request.m_iConnectTimeout = CPBEMSettingsDialog::kTimeoutSeconds;
}

// The reply of a finished request; empty when it failed.
std::string Perform(CBCCurl& request) {
    // A failed request and a successful but empty reply look the same to the caller, which has to
    // test for content it expects.
    request.Perform();
    return request.HasSucceeded() ? request.GetResponseString() : std::string();
}

// Empty text fails as well, which is how ParseTimestampText rejects a layout it did not recognise.
// Text that passes holds plain digits, so the later std::stoi calls on it cannot throw.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Both layouts are first reduced to the same 14 digits and then cut at fixed places: "2024-03-05
// 07:08:09" becomes "20240305070809". Any other length or wrong separator leaves the digits empty
// and ends in 0.
long long ParseTimestampText(const std::string& text) {
    std::string digits;
    if (text.size() == 14) {
        digits = text;
    } else if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
               text[16] == ':') {
        // The pieces step over the separators at positions 4, 7, 10, 13 and 16, which the
        // condition has just checked.
        digits = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2) + text.substr(11, 2) + text.substr(14, 2) +
                 text.substr(17, 2);
    }
    if (!AllDigits(digits)) return 0;
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 2024 is stored as 124 and March as 2.
    t.tm_year = std::stoi(digits.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(digits.substr(4, 2)) - 1;
    t.tm_mday = std::stoi(digits.substr(6, 2));
    t.tm_hour = std::stoi(digits.substr(8, 2));
    t.tm_min = std::stoi(digits.substr(10, 2));
    t.tm_sec = std::stoi(digits.substr(12, 2));
    // The day is tested against 31 for every month; timegm carries what is left over, so 30
    // February 2023 reads as 2 March 2023.
    if (t.tm_year + 1900 < 1 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31) return 0;
    const long long seconds = static_cast<long long>(timegm(&t));
    // A moment at or before the start of 1970 also becomes 0, which FormatEventDate shows as no
    // date.
    return seconds > 0 ? seconds : 0;
}

// The time is split in UTC, the zone ParseTimestampText read it in, so the day shown is the day in
// the server's text whatever the local zone: 1709622489 gives "Mar 05, 2024".
CString FormatEventDate(long long time) {
    if (time <= 0) return CString();
    const std::time_t value = static_cast<std::time_t>(time);
    std::tm t{};
    gmtime_r(&value, &t);
    // A fixed table keeps the month names the same under every locale; they are narrow strings,
    // hence %hs in the wide format.
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return FormatString(L"%hs %02d, %d", kMonths[t.tm_mon], t.tm_mday, t.tm_year + 1900);
}

CPBEMSettingsDialog::CPBEMSettingsDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CPBEMSettingsDialog::~CPBEMSettingsDialog() {
    // The labels go first, while the pages and lists they sit on still have their windows;
    // destroying the dialog's window takes its child windows with it.
    m_Labels.clear();
    if (m_hWnd) DestroyWindow();
}

// States count from 1 and the table from 0, so state 7 reads entry 6, "Valid". Anything outside 1
// to 8 gives empty text instead of reading past the table.
CString CPBEMSettingsDialog::EventStateText(int state) {
    static const wchar_t* const kStates[] = {L"Undefined",      L"NoData",          L"BadSanityCheck",
                                             L"BadFileVersion", L"BadChecksum",     L"LowerAppVersion",
                                             L"Valid",          L"Processed"};
    return state >= 1 && state <= 8 ? CString(kStates[state - 1]) : CString();
}

// Looked up again on each use and not kept, because the shown world belongs to the application
// state. It is null without that state, so callers test it.
CWorldDesc* CPBEMSettingsDialog::ShownWorld() const {
    return g_pGameAppState ? g_pGameAppState->GetWorldDesc() : nullptr;
}

// False without a world or its settings, which leaves both notification boxes disabled in
// OnInitDialog.
bool CPBEMSettingsDialog::IsPBEMGame() const {
    const CWorldDesc* world = ShownWorld();
    return world && world->GetSettings() && world->GetSettings()->IsPBEMGame();
}

// Tells the host's seat from a client's: with a server world the "turns submitted" box can be
// enabled, without one the "turn processed" box, so the two are never enabled together.
bool CPBEMSettingsDialog::HoldsServerWorld() const { return g_pCommonState && g_pCommonState->GetServerWorld(); }

// Gathers what identifies this seat to the web server. The client or server suffix is stripped
// first, because the password is looked up under the plain game name together with the player
// number. Without a world the name is empty and the player is 0, and callers still send their
// request with these.
void CPBEMSettingsDialog::GetSeat(std::string& game, int& player, std::string& password) const {
    const CWorldDesc* world = ShownWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    const CString name = settings ? CWorldBuildDesc::StripClientServerSuffix(settings->m_strGameName) : CString();
    player = world ? world->GetOwnPlayer() : 0;
    game = qel::WideToAnsi(name);
    CPBEMGameStateList trackers;
    password = qel::WideToAnsi(trackers.GetPassword(name, player));
}

CBCStatic2& CPBEMSettingsDialog::AddLabel(const CString& text, const CRect& rect, CWnd* parent) {
    auto label = std::make_unique<CBCStatic2>();
    label->CreateStatic(text, kVisible, rect, parent);
    label->m_crBackground = kWhite;
    // m_Labels owns the label. It holds pointers, so the returned reference stays valid when the
    // vector grows and moves its elements.
    m_Labels.push_back(std::move(label));
    return *m_Labels.back();
}

void CPBEMSettingsDialog::ShowCheck(CBCButton& button, bool on) {
    // The old picture has to be cleared first, or the new one would be added beside it. The button
    // keeps no state of its own; the caller's flag decides which picture it gets.
    button.ClearImages();
    button.AddImage(on ? &m_bmpChecked : &m_bmpUnchecked, 5, 5, kMagenta, FALSE);
    button.Invalidate();
}

void CPBEMSettingsDialog::MakeHead(CBCListDisplay& list, const wchar_t* const texts[3], const int ids[3],
                                   const int edges[4]) {
    // Four edges bound three columns: with 2, 135, 265 and 386 the heads span 2 to 135, 135 to 265
    // and 265 to 386. The rows repeat these positions by hand, with texts 4 to the right of an
    // edge at 139 and 269, so the two must be changed together.
    for (int i = 0; i < 3; ++i) {
        // The heads belong to the list itself, while the rows are created in its m_ListArea.
        CBCStatic2& head = AddLabel(GetLanguageText(ids[i], texts[i]), CRect(edges[i], 2, edges[i + 1], 20), &list);
        head.m_crBackground = kHead;
        head.m_nCaptionX = i == 0 ? 10 : 5;
    }
}

// The order matters: the window is sized before its client area is measured, the frame exists
// before its pages, the pages before their controls, and the check pictures are loaded before
// ShowCheck uses them.
BOOL CPBEMSettingsDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString title = GetLanguageText(2320, L"PBEM Settings");
    SetWindowText(title);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 353;
    m_nMinHeight = 520;
    SetWindowPos(nullptr, 0, 0, 460, 400, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_bmpDownload.LoadImageFile(L"Data\\Images\\UI-DownloadSmall.png", kWhite, FALSE);
    m_bmpChecked.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpUnchecked.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);

    // Tabs, each as wide as its caption and 25 more.
    const struct {
        UINT id;
        int textId;
        const wchar_t* english;
    } tabs[3] = {{kTabThisGame, 2451, L"This Game"},
                 {kTabEvents, 2511, L"View Events"},
                 {kTabAllGames, 2453, L"View All PBEM Games"}};
    // A tab begins where the one before it ends, so longer translated captions push the rest
    // along. A first caption 60 wide gives a tab from 5 to 90, and the second starts at 90.
    int x = 5;
    for (int i = 0; i < 3; ++i) {
        const CString caption = GetLanguageText(tabs[i].textId, tabs[i].english);
        m_anTabLeft[i] = x;
        m_anTabRight[i] = x + GetTextWidth(caption, g_DefaultFont) + 25;
        x = m_anTabRight[i];
    }
    m_TabOutline.Create(0, 500, 5, &m_wndFrame);
    m_TabOutline.SetTabPosition(m_anTabLeft[0], m_anTabRight[0]);
    // The three pages cover the same rectangle. The first stays visible, which agrees with the
    // outline placed around the first tab just above.
    for (auto& page : m_Pages) page.Create(CRect(2, 45, client.Width() - 53, client.Height() - 146), &m_wndFrame);
    m_Pages[1].ShowWindow(SW_HIDE);
    m_Pages[2].ShowWindow(SW_HIDE);
    for (int i = 0; i < 3; ++i) {
        // The button is one pixel narrower than its tab on both sides, leaving the outline's edges
        // uncovered.
        m_btnTabs[i].Create(GetLanguageText(tabs[i].textId, tabs[i].english), kVisible,
                            CRect(m_anTabLeft[i] + 1, 10, m_anTabRight[i] - 1, 44), &m_wndFrame, tabs[i].id);
        m_btnTabs[i].m_crBackground = kWhite;
        m_btnTabs[i].m_nAlignment = 6;
    }

    // This Game
    CWnd* page = &m_Pages[0];
    AddLabel(GetLanguageText(2337, L"Email Notifications"), CRect(10, 10, 420, 30), page);
    const CString myEmail = GetLanguageText(2338, L"My Email:");
    // The field starts after the measured caption, so a longer translation moves its left edge;
    // its right edge stays at 290.
    const int emailLeft = 25 + GetTextWidth(myEmail, g_DefaultFont) + 10;
    AddLabel(myEmail, CRect(25, 35, emailLeft, 55), page);
    m_editEmail = std::make_unique<CEdit>();
    m_editEmail->Create(kVisible | WS_BORDER, CRect(emailLeft, 36, 290, 53), page, kEmail);
    if (g_DefaultFont) m_editEmail->SetFont(g_DefaultFont, TRUE);
    const struct {
        CBCButton* button;
        UINT id;
        int textId;
        const wchar_t* english;
        int top;
        bool enabled;
    } checks[] = {
        {&m_btnNotifySubmitted, kNotifySubmitted, 2339,
         L"(Game-Host Only) Notify me when all turns have been submitted", 60, IsPBEMGame() && HoldsServerWorld()},
        {&m_btnNotifyProcessed, kNotifyProcessed, 2340,
         L"(Game-Client Only) Notify me when the turn has been processed", 85, IsPBEMGame() && !HoldsServerWorld()},
    };
    // Both boxes start unchecked, since the flags are known only after ReadNotifications has its
    // reply.
    for (const auto& c : checks) {
        c.button->Create(GetLanguageText(c.textId, c.english), kVisible, CRect(25, c.top, 420, c.top + 20), page,
                         c.id);
        c.button->m_crBackground = kWhite;
        c.button->SetTextOffsetX(20);
        ShowCheck(*c.button, false);
        c.button->EnableWindow(c.enabled);
    }
    AddLabel(GetLanguageText(2344, L"PBEM Updates"), CRect(10, 110, 420, 130), page);
    const CString every = GetLanguageText(2345, L"Check for updates every X minutes:");
    const int w = GetTextWidth(every, g_DefaultFont);
    AddLabel(every, CRect(25, 135, w + 35, 155), page);
    m_editMinutes = std::make_unique<CEdit>();
    m_editMinutes->Create(kVisible | WS_BORDER, CRect(w + 35, 136, w + 60, 153), page, kMinutes);
    if (g_DefaultFont) m_editMinutes->SetFont(g_DefaultFont, TRUE);
    // Without preferences the field shows 5, the lower end of the range that OnOK enforces.
    m_editMinutes->SetWindowText(FormatString(L"%d", g_pPreferences ? g_pPreferences->GetPBEMUpdateTimer() : 5));
    AddLabel(GetLanguageText(2452, L"(5-60 minutes)"), CRect(w + 60, 135, w + 160, 155), page);
    // Must follow the creation of the e-mail field and both check boxes, which it fills. It waits
    // for the server, so the dialog finishes opening only after a reply or a time-out.
    ReadNotifications();

    // View Events and View All PBEM Games
    static const wchar_t* const kEventHeads[3] = {L"Event Id", L"Type", L"Event State"};
    static const int kEventIds[3] = {2512, 2514, 2513};
    static const int kEventEdges[4] = {2, 135, 265, 386};
    m_lstEvents.CreateListDisplay(10, 10, 398, 245, 20, &m_Pages[1]);
    MakeHead(m_lstEvents, kEventHeads, kEventIds, kEventEdges);
    static const wchar_t* const kGameHeads[3] = {L"Games", L"Game Start", L"Last Event"};
    static const int kGameIds[3] = {2454, 2456, 2455};
    static const int kGameEdges[4] = {2, 185, 275, 386};
    m_lstGames.CreateListDisplay(10, 10, 398, 245, 20, &m_Pages[2]);
    MakeHead(m_lstGames, kGameHeads, kGameIds, kGameEdges);
    // Both messages are created hidden in the same place of the games list; FillAllGames shows the
    // one that applies.
    for (CBCStatic2* label : {&m_lblLoading, &m_lblCouldNotConnect}) {
        label->CreateStatic(label == &m_lblLoading ? GetLanguageText(2460, L"( Loading Data )")
                                                   : GetLanguageText(2461, L"( Could not connect to server )"),
                            WS_CHILD, CRect(0, 90, 386, 110), &m_lstGames.m_ListArea);
        label->m_crBackground = kWhite;
        label->m_nAlignment = 6;
    }
    AddOKCancelButtons();
    return TRUE;
}

void CPBEMSettingsDialog::ReadNotifications() {
    // The address kept on this machine is the fallback for a server that does not answer or holds
    // none for this seat.
    const CString stored = GetProfileDataValueOrIni(L"BugSubmitEmail", L"BugSubmit", L"Email");
    std::string game, password;
    int player = 0;
    GetSeat(game, player, password);
    CBCCurl request;
    PrepareRequest(request, "GetEmailNotifications.php");
    request.AddFormField("GameName", game);
    request.AddFormField("FromPlayer", std::to_string(player));
    request.AddFormField("Password", password);
    CBCXMLDocument reply;
    reply.Parse(Perform(request));
    const CString email = CString(qel::AnsiToWide(reply.GetRoot().GetValueByPath("Email")).c_str());
    m_editEmail->SetWindowText(email.IsEmpty() ? stored : email);
    // Any value other than "1" counts as off.
    m_bNotifySubmitted = reply.GetRoot().GetValueByPath("NotifyOnTurnsSubmitted") == "1";
    m_bNotifyProcessed = reply.GetRoot().GetValueByPath("NotifyOnTurnProcessed") == "1";
    // A box is ticked only where it applies to this seat. The other flag still keeps the server's
    // value, and OnOK sends it back as it was.
    if (m_bNotifySubmitted && IsPBEMGame() && HoldsServerWorld()) ShowCheck(m_btnNotifySubmitted, true);
    if (m_bNotifyProcessed && IsPBEMGame() && !HoldsServerWorld()) ShowCheck(m_btnNotifyProcessed, true);
}

// The tab must be 0, 1 or 2, as it indexes the arrays unchecked. The page is shown before it is
// filled, so the loading message of FillAllGames can be seen during its request. A list is rebuilt
// on each visit to its tab.
void CPBEMSettingsDialog::SelectTab(int tab) {
    m_TabOutline.SetTabPosition(m_anTabLeft[tab], m_anTabRight[tab]);
    for (int i = 0; i < 3; ++i) m_Pages[i].ShowWindow(i == tab ? SW_SHOW : SW_HIDE);
    if (tab == 1) FillEvents();
    if (tab == 2) FillAllGames();
}

// Works from the shown world alone and asks the server nothing; without a world the list stays
// empty.
void CPBEMSettingsDialog::FillEvents() {
    m_lstEvents.Clear();
    m_lstEvents.m_ListArea.SetContentSize(100, 100);
    int y = 0;
    if (CWorldDesc* world = ShownWorld()) {
        for (const auto& record : world->GetPbemResults()) {
            const auto* result = dynamic_cast<const CPBEMGameEventResult*>(record.get());
            // Records of another type are skipped before a row is made, so they leave no gap.
            if (!result) continue;
            auto row = std::make_unique<CBCStatic2>();
            row->CreateStatic(L"", kVisible, CRect(0, y, 410, y + 20), &m_lstEvents.m_ListArea);
            row->m_crBackground = kWhite;
            row->AddImage(&m_bmpDownload, 8, 6, kWhite, FALSE);
            row->AddText(FormatString(L"%d", result->m_iEventId), 23, 5);
            row->AddText(result->m_strEventType, 139, 5);
            row->AddText(EventStateText(result->m_iStatus), 269, 5);
            m_lstEvents.m_ItemList.push_back(std::move(row));
            // Rows are 20 high and 25 apart. Three rows start at 0, 25 and 50 and give a content
            // height of 75 below.
            y += 25;
        }
    }
    m_lstEvents.m_ListArea.SetContentSize(100, y);
}

void CPBEMSettingsDialog::FillAllGames() {
    m_lstGames.Clear();
    m_lstGames.m_ListArea.SetContentSize(100, 100);
    // Paints the whole dialog with the emptied list now, because nothing is painted while the
    // request waits.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    m_lblCouldNotConnect.ShowWindow(SW_HIDE);
    m_lblLoading.ShowWindow(SW_SHOW);
    // The request blocks: the label must be on screen before it starts.
    m_lblLoading.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    CBCCurl request;
    PrepareRequest(request, "GetAllPBEMGames.php");
    const std::string text = Perform(request);
    m_lblLoading.ShowWindow(SW_HIDE);
    // The success mark is sought in the raw text before parsing, so an error page is treated like
    // a lost connection. A successful reply without games shows an empty list and no message.
    if (text.empty() || text.find("<Result>Success</Result>") == std::string::npos) {
        m_lblCouldNotConnect.ShowWindow(SW_SHOW);
        return;
    }
    CBCXMLDocument reply;
    reply.Parse(text);
    int y = 0;
    for (const auto& item : reply.GetRoot().GetChildren()) {
        // Children with other tags are passed over and take up no row.
        if (item->GetTag() != "Game") continue;
        auto row = std::make_unique<CBCStatic2>();
        row->CreateStatic(L"", kVisible, CRect(0, y, 410, y + 20), &m_lstGames.m_ListArea);
        row->m_crBackground = kWhite;
        row->AddText(CString(qel::AnsiToWide(item->GetValueByPath("Name")).c_str()), 11, 5);
        // A date that does not read shows nothing rather than 1970.
        row->AddText(FormatEventDate(ParseTimestampText(item->GetValueByPath("DateAdded"))), 189, 5);
        row->AddText(FormatEventDate(ParseTimestampText(item->GetValueByPath("LastEventTime"))), 279, 5);
        m_lstGames.m_ItemList.push_back(std::move(row));
        y += 25;
    }
    m_lstGames.m_ListArea.SetContentSize(100, y);
}

BOOL CPBEMSettingsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A button click has 0 in the high word. Other notices, such as those of the edit fields while
    // the user types, go to the base class.
    if (HIWORD(wParam) == 0) {
        switch (LOWORD(wParam)) {
            case kTabThisGame: SelectTab(0); return TRUE;
            case kTabEvents: SelectTab(1); return TRUE;
            case kTabAllGames: SelectTab(2); return TRUE;
            case kNotifySubmitted:
                // The flag is changed first and the picture follows it; the server hears of it
                // only in OnOK.
                m_bNotifySubmitted = !m_bNotifySubmitted;
                ShowCheck(m_btnNotifySubmitted, m_bNotifySubmitted);
                return TRUE;
            case kNotifyProcessed:
                m_bNotifyProcessed = !m_bNotifyProcessed;
                ShowCheck(m_btnNotifyProcessed, m_bNotifyProcessed);
                return TRUE;
            default: break;
        }
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CPBEMSettingsDialog::OnOK() {
    // Text that is no number reads as 0 and is therefore stored as 5, while 90 is stored as 60.
    // The timer is saved before the request, so it is kept even when the server cannot be reached.
    const int minutes = static_cast<int>(std::wcstol(m_editMinutes->WindowText().GetString(), nullptr, 10));
    if (g_pPreferences) g_pPreferences->SetPBEMUpdateTimer(std::clamp(minutes, 5, 60));
    std::string game, password;
    int player = 0;
    GetSeat(game, player, password);
    const CString email = m_editEmail->WindowText();
    CBCCurl request;
    PrepareRequest(request, "SetEmailNotifications.php");
    request.AddFormField("GameName", game);
    request.AddFormField("FromPlayer", std::to_string(player));
    request.AddFormField("Password", password);
    request.AddFormFieldW("Email", email);
    // Both flags are sent whatever the seat's role, including the one whose box is disabled.
    request.AddFormField("NotifyOnTurnsSubmitted", m_bNotifySubmitted ? "1" : "0");
    request.AddFormField("NotifyOnTurnProcessed", m_bNotifyProcessed ? "1" : "0");
    CBCXMLDocument reply;
    reply.Parse(Perform(request));
    // The address is remembered on this machine only after the server has accepted it.
    if (reply.GetRoot().GetValueByPath("Result") == "1")
        SetProfileDataValue(GetProfileDataPath(), L"BugSubmitEmail", email);
    // The dialog closes whatever the server answered, and a failure is not reported.
    EndDialog(IDOK);
}
