/*
 * Runs the messenger's main window: it checks the server on a timer, collects new events per game
 * and announces them in the tray. A finished check posts a command that starts the download, and a
 * finished download posts one that sorts the events into m_GameEvents and rebuilds the page.
 * Request threads reach the window only through a locked relay that posts messages, so the state
 * here is changed by the window's own handlers. The visible page depends on m_iPage and
 * m_strSelectedKey, which must be set before BuildPage throws away the old rows and makes new
 * ones.
 */
#include "messenger/QelMessengerDlg.h"

#include <algorithm>
#include <mutex>

#include "core/DocumentFolders.h"
#include "core/LanguageTable.h"
#include "core/Version.h"
#include "messenger/AddGameDialog.h"
#include "messenger/LookForGamesDialog.h"
#include "messenger/MessengerRules.h"
#include "net/PBEMGameEvent.h"
#include "net/PBEMGameState.h"
#include "net/PBEMMessageManager.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"
#include "platform/gui/Keys.h"
#include "platform/gui/TopLevelWindows.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/WebLink.h"

CQelMessengerDlg* g_pMessengerDlg = nullptr;

using namespace qel::messenger;

namespace {

const wchar_t* const kSection = L"QelMessenger";
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(215, 215, 215);
constexpr COLORREF kHover = RGB(230, 230, 230);
// Event rows only show what happened: ids that send no command of this window.
constexpr UINT kFirstEventRow = 10000;

// Requests report on their own threads, possibly after the window is gone:
// they tell this relay, which lives for the whole process and posts to the
// window's handle only while the window is there.
class CRequestRelay : public CBCCurlObserver {
public:
    void OnDataReceived(CBCCurl*) override {}
    // The lock is held during the call, so SetTarget(nullptr) waits for a callback in progress and
    // the window cannot vanish in the middle of it. The target only posts a message, so the lock
    // is held briefly.
    void OnRequestFinished(CBCCurl* request) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_pTarget) m_pTarget->OnRequestFinished(request);
    }
    void SetTarget(CQelMessengerDlg* target) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pTarget = target;
    }

private:
    std::mutex m_lock;
    CQelMessengerDlg* m_pTarget = nullptr;
};

CRequestRelay g_relay;

void StyleRow(CBCButton& b) {
    b.m_crBackground = kWhite;
    b.m_crHoverBackground = kHover;
    b.m_bUseHoverBackground = TRUE;
}

}  // namespace

CQelMessengerDlg::CQelMessengerDlg(CPBEMMessageManager& client) : CCustomDialog(134, nullptr), m_Client(client) {
    g_pMessengerDlg = this;
}

CQelMessengerDlg::~CQelMessengerDlg() {
    // Cut off the relay first, while the members still exist; a request that finishes later finds
    // no target and is ignored.
    g_relay.SetTarget(nullptr);
    if (g_pMessengerDlg == this) g_pMessengerDlg = nullptr;
}

// ---------------------------------------------------------------- start

void CQelMessengerDlg::LoadImages() {
    // Relative names are taken from the program folder, wherever it was started.
    m_bmpBack.Load(L"Data\\Images\\Back-Small.bmp");
    m_bmpGlobe.Load(L"Data\\Images\\Globe13x13.bmp");
    m_bmpNeutralFlag.LoadWithKeyColor(L"Data\\Images\\FlagNeutral.png", kMagenta, FALSE);
    m_bmpNewEvents.LoadWithKeyColor(L"Data\\Images\\UI-Yield.png", kMagenta, FALSE);
    m_bmpChat.Load(L"Data\\Images\\Chat.bmp");
    m_bmpMail.LoadWithKeyColor(L"Data\\Images\\Mail-17x11.png", kMagenta, FALSE);
    m_bmpTarget.Load(L"Data\\Images\\Target2.bmp");
    m_bmpClock.Load(L"Data\\Images\\Clock.bmp");
    m_bmpHelp.Load(L"Data\\Images\\Help.bmp");
    m_bmpDropdown.Load(L"Data\\Images\\Dropdown.bmp");
    m_bmpCheck1.Load(L"Data\\Skins\\Default\\Check1.bmp");
}

void CQelMessengerDlg::ReadProfile() {
    const int x = qel::GetProfileInt(kSection, L"x", 0), y = qel::GetProfileInt(kSection, L"y", 0);
    const int cx = qel::GetProfileInt(kSection, L"cx", 0), cy = qel::GetProfileInt(kSection, L"cy", 0);
    // 15 minutes applies when nothing is stored; the clamp also catches values edited by hand.
    m_iInterval = ClampInterval(qel::GetProfileInt(kSection, L"CheckForUpdatesEveryXMinutes", 15));
    CRect place;
    // With no stored placement the four values are 0, the function returns false and the window
    // keeps the size OnInitDialog gave it.
    if (PlaceFromProfile(x, y, cx, cy, qel::gui::GetScreenSize(), place))
        SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(), SWP_NOZORDER);
}

void CQelMessengerDlg::SavePlacement() {
    CRect r;
    GetWindowRect(&r);
    // Each key is written only when it changed: the game writes the same file.
    auto put = [](const wchar_t* key, int value) {
        // INT32_MIN stands for a missing key: it differs from real coordinates, so the first run
        // writes all four values.
        if (qel::GetProfileInt(kSection, key, INT32_MIN) != value)
            qel::WriteProfileString(kSection, key, FormatString(L"%d", value));
    };
    put(L"x", r.left);
    put(L"y", r.top);
    put(L"cx", r.Width());
    put(L"cy", r.Height());
}

// Makes the controls that outlive page changes. The rectangles are only starting values, since
// LayoutControls sets positions and sizes from the window's real size; the controls made without
// WS_VISIBLE belong to the game page, where LayoutControls shows them.
void CQelMessengerDlg::CreateFixedControls() {
    CRect client;
    GetClientRect(&client);
    m_Frame.m_bFramed = false;
    m_Frame.Create(CRect(10, 28, client.Width() - 20, client.Height() - 40), this);
    m_Frame.CreateSubWindow();
    CWnd* content = m_Frame.m_pContent;
    m_btnBack.Create(L"", WS_CHILD | WS_VISIBLE, CRect(2, 2, 25, 27), content, kShowMainList);
    m_btnBack.m_crBackground = kGrey;
    m_btnMenu.Create(GetLanguageText(2152, L"Main Menu"), WS_CHILD | WS_VISIBLE, CRect(25, 2, 200, 27), content,
                     kShowMainMenu);
    m_btnMenu.m_crBackground = kGrey;
    m_btnMenu.SetTextOffsetX(4);
    // The text is a filler: BuildGamePage puts in the real turn before the label is shown.
    m_lblTurn.CreateStatic(L"Turn 34", WS_CHILD, CRect(2, 27, 200, 52), content);
    m_lblTurn.m_crBackground = kWhite;
    m_lblTurn.SetTextOffsetX(41);
    m_lblTurn.AddImage(&m_bmpClock, 27, 7, kMagenta, FALSE);
    m_lineUpper.CreateStatic(L"", WS_CHILD, CRect(2, 52, 200, 53), content);
    m_lineUpper.m_crBackground = kGrey;
    m_lineLower.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(2, 150, 200, 151), content);
    m_lineLower.m_crBackground = kGrey;
    m_ListArea.Create(CRect(2, 27, 180, 100), content);
    m_ListArea.SetContentSize(100, 100);
    for (CBCButton* b : {&m_btnCheck, &m_btnOptions, &m_btnEnter}) {
        b->m_crBackground = kWhite;
        b->m_nAlignment = 6;
    }
    m_btnCheck.Create(L"Check for Updates", WS_CHILD | WS_VISIBLE, CRect(2, 150, 200, 175), content, kCheckNow);
    m_btnOptions.Create(GetLanguageText(2153, L"Options"), WS_CHILD, CRect(2, 150, 92, 175), content, kGameMenu);
    m_btnEnter.Create(GetLanguageText(2154, L"Enter Game"), WS_CHILD, CRect(92, 150, 182, 175), content, kEnterGame);
}

// The order matters here: the controls must exist before a page is built, the relay must know the
// window before the first request, and the tracked games must be loaded before events are sorted,
// because events for unknown games are dropped.
BOOL CQelMessengerDlg::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    m_bResizable = true;
    ShowCloseButton(true);
    ShowMinimizeButton(true);
    const CString title = GetLanguageText(2151, L"Dravenmoor Messenger");
    SetWindowText(title);
    m_nMinWidth = 220;
    m_nMinHeight = 200;
    SetWindowPos(nullptr, 0, 0, 220, 220, SWP_NOMOVE | SWP_NOZORDER);
    // Comes after the default size above, so that a stored placement wins.
    ReadProfile();
    qel::gui::SetFrameIconFromPng(this, qel::JoinPath(qel::GetDataFolder(), L"Icons/Messenger128.png"));
    LoadImages();
    CreateFixedControls();
    // No tray host is no reason to stop: the window then carries the news.
    m_Tray.Create(this, GetLanguageText(26, L"Dravenmoor"), CSystemTray::kNormalIcon, false, L"", L"", 0, 20);

    // Set before the first check; without a target the relay would drop the finished request and
    // no download would follow.
    g_relay.SetTarget(this);
    m_Client.SetMessengerMode(true);
    m_Client.SetAppVersion(FormatString(L"%02d%02d%05d", kVersionMajor, kVersionMinor, kVersionBuild));
    m_Client.Reset();
    m_Client.SetTrackAll(true);
    m_Client.RefreshTrackedGames();
    m_Client.ScanIncomingEventFiles();
    // Sorts in the events just read from files, so the first page already shows their counts.
    ProcessNewEvents();
    ShowPage(0);

    m_uLastCheck = qel::gui::GetTickCount();
    m_Client.CheckPBEMEvents(&g_relay);  // the countdown shows while the first check runs
    // The timer counts in milliseconds: 15 minutes are 900000, and the longest interval, 1440
    // minutes, is 86400000, which still fits a UINT.
    SetTimer(kCheckTimer, static_cast<UINT>(m_iInterval) * 60000);
    SetTimer(kCountdownTimer, 1000);
    return TRUE;
}

// ---------------------------------------------------------------- messages

void CQelMessengerDlg::OnRequestFinished(CBCCurl* request) {
    // Called through the relay on the request's thread, so it touches no controls and just posts a
    // command; OnCommand then does the work on the window's side. Requests with other names are
    // ignored.
    if (request->m_strName == "CheckPBEMEvents") PostMessage(WM_COMMAND, kCheckEventsFinished, 0);
    else if (request->m_strName == "GetPBEMEvents") PostMessage(WM_COMMAND, kEventsDownloaded, 0);
}

BOOL CQelMessengerDlg::PreTranslateMessage(MSG* msg) {
    // Enter and Escape close nothing here; only the close button does.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
    return CCustomDialog::PreTranslateMessage(msg);
}

LRESULT CQelMessengerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // Read while the window still has its rectangle, before EndDialog ends it.
        SavePlacement();
        EndDialog(IDOK);
        return 0;
    }
    if (message == kFreeRetired) {
        m_RetiredButtons.clear();
        m_RetiredEdits.clear();
        return 0;
    }
    if (message == kPopupChosen) {
        // wParam tells which menu was open, 1 for the main menu and 2 for the game's Options; the
        // choice itself is read from the popup class's static members.
        OnPopupItemChosen(static_cast<int>(wParam));
        return 0;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

void CQelMessengerDlg::OnSize(UINT type, int cx, int cy) {
    CCustomDialog::OnSize(type, cx, cy);
    LayoutControls();
}

// Menu, button, tray and request events all arrive here as command ids. One round with the server
// runs through three of them: kCheckEventsFinished ends the check and posts kDownloadEvents, that
// starts the download, and kEventsDownloaded brings the new events into the lists.
BOOL CQelMessengerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
        case kShowMainMenu: {
            CRect r;
            m_btnMenu.GetWindowRect(&r);
            auto* popup = new CGeneralPopup3(this);
            popup->m_nTextMargin = 10;
            // The values are what OnPopupItemChosen tests: 0 for the main list, 1 for preferences,
            // 2 to add a game, and 3 for a game, whose key travels along as the extra text.
            popup->AddItem(L"", GetLanguageText(2152, L"Main Menu"), 0, 0, L"");
            popup->AddItem(L"", GetLanguageText(2157, L"Preferences"), 1, 0, L"");
            const std::vector<CPBEMGameState> games = m_Client.GetTrackedGames();
            if (!games.empty()) popup->AddSeparator();
            for (const CPBEMGameState& g : games)
                popup->AddItem(L"", FormatString(GetLanguageText(2158, L"Game: %s"), g.GetGameName()), 3, 0, g.m_strKey);
            popup->AddSeparator();
            popup->AddItem(L"", GetLanguageText(2159, L"Add Game"), 2, 0, L"");
            popup->ShowAt(r.left, r.bottom - 1, 400, this, 1);
            return TRUE;
        }
        case kShowMainList: ShowPage(0); return TRUE;
        case kPreferences: ShowPage(1); return TRUE;
        case kAbout: {
            CString message = GetLanguageText(
                2166,
                L"The Messenger Application is used for notifying players of what is\ngoing on inside their PBEM "
                L"games.\n\nTo use this application, you first need to create or join a PBEM game.\nThe "
                L"application checks for updates every 15 minutes, and it can\nbe minimized into the system tray "
                L"using the 'minimize' button.");
            message += L"\n\n";
            message += FormatString(GetLanguageText(2520, L"Version %s"),
                                    FormatString(L"%d.%d.%d", kVersionMajor, kVersionMinor, kVersionBuild));
            CWarningDialog box(1, GetLanguageText(2164, L"What is this application?"), message, false, this);
            box.DoModal();
            return TRUE;
        }
        case kEnterGame: OnEnterGame(); return TRUE;
        case kGameMenu: {
            CRect r;
            m_btnOptions.GetWindowRect(&r);
            auto* popup = new CGeneralPopup3(this);
            popup->m_nTextMargin = 10;
            popup->AddItem(L"", GetLanguageText(2167, L"Remove Game"), 0, 0, L"RemoveGame");
            popup->AddItem(L"", GetLanguageText(2168, L"Get Username/Password"), 0, 0, L"GetUsernamePassword");
            popup->ShowAt(r.left, r.bottom - 1, 200, this, 2);
            return TRUE;
        }
        case kCheckEventsFinished:
            // Ends the "checking" state before the download is asked for, since kDownloadEvents
            // does nothing while m_iChecking is 1.
            m_iChecking = 0;
            m_Client.HandlePendingRequestFinished();
            PostMessage(WM_COMMAND, kDownloadEvents, 0);
            return TRUE;
        case kLookForGames: {
            CLookForGamesDialog dialog(this);
            dialog.DoModal();
            return TRUE;
        }
        case kCheckNow: OnCheckNow(); return TRUE;
        case kDownloadEvents:
            // A new check may have begun while this command waited in the queue; the end of that
            // check posts the command again.
            if (m_iChecking != 1) m_Client.GetPBEMEvents(&g_relay);
            return TRUE;
        case kEventsDownloaded:
            // A download that ran while Check Now was refused must not leave
            // the window waiting for a check that never started.
            m_iChecking = 0;
            m_Client.HandlePendingRequestFinished();
            ProcessNewEvents();
            return TRUE;
        case kAlertIcon: m_Tray.ChangeIcon(CSystemTray::kAlertIcon); return TRUE;
        case kNormalIcon: m_Tray.ChangeIcon(CSystemTray::kNormalIcon); return TRUE;
        case kSetCheckInterval: OnSetCheckInterval(); return TRUE;
        case kMinimizeToTray:
            m_Tray.AnimateIntoTray(this);
            // Double-clicking the tray icon is a toggle: hiding the window sets the restore
            // command, and restoring it sets the hide command again.
            m_Tray.SetDoubleClickCommand(kRestoreFromTray);
            return TRUE;
        case kRestoreFromTray:
            m_Tray.AnimateOutOfTray(this);
            m_Tray.SetDoubleClickCommand(kMinimizeToTray);
            // The news is in sight again: the normal icon comes back.
            m_Tray.ChangeIcon(CSystemTray::kNormalIcon);
            return TRUE;
        case 2003:
        case 8205:
        case 8306: return TRUE;
        default: break;
    }
    // Game rows have ids given out at run time, so they are tested as a range after the fixed
    // commands.
    if (id >= kFirstGameButton && id <= kLastGameButton) {
        OnSelectGame(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CQelMessengerDlg::OnTimer(uintptr_t id) {
    if (id == kCountdownTimer) {
        // Runs once a second and writes the button's whole text anew, so a change of state or
        // interval shows by the next tick at the latest.
        m_btnCheck.SetWindowText(m_iChecking == 0
                                     ? FormatCountdown(m_iInterval, m_uLastCheck, qel::gui::GetTickCount())
                                     : CString(L"* Checking Server *"));
        return;
    }
    if (id == kCheckTimer) {
        // A tick during a running check is dropped instead of starting a second one.
        if (m_iChecking != 1) StartCheck(true);
        return;
    }
    CCustomDialog::OnTimer(id);
}

// ---------------------------------------------------------------- checks

void CQelMessengerDlg::StartCheck(bool) {
    // Set even when the client refuses below, so the countdown and the five-second pause of
    // OnCheckNow start over either way.
    m_uLastCheck = qel::gui::GetTickCount();
    // Checking only when the client really started one: it refuses while a
    // download runs, and nothing would end the state then.
    if (m_Client.CheckPBEMEvents(&g_relay) == 0) return;
    m_iChecking = 1;
    m_btnCheck.SetWindowText(L"* Checking Server *");
}

// Starts the wait from zero, so the next automatic check comes a full interval from now, in step
// with the countdown that counts from m_uLastCheck.
void CQelMessengerDlg::RestartCheckTimer() {
    KillTimer(kCheckTimer);
    SetTimer(kCheckTimer, static_cast<UINT>(m_iInterval) * 60000);
}

void CQelMessengerDlg::OnCheckNow() {
    // Clicks within five seconds of the last check are ignored: 3000 ms after it nothing happens,
    // 5000 ms after it a new check may start.
    if (m_iChecking == 1 || qel::gui::GetTickCount() - m_uLastCheck < 5000) return;
    StartCheck(false);
    RestartCheckTimer();
}

void CQelMessengerDlg::OnSetCheckInterval() {
    // The field exists only while the preferences page is up; BuildPage clears this pointer when
    // the page goes.
    if (!m_pIntervalEdit) return;
    CString text;
    m_pIntervalEdit->GetWindowText(text);
    int typed = 0;
    const std::string narrow = qel::WideToUtf8(text.Str());
    try {
        // stoi reads leading digits, so "20x" gives 20. It throws on text without a number and on
        // numbers too large for an int; both become 0, which the clamp raises to 5.
        typed = narrow.empty() ? 0 : std::stoi(narrow);
    } catch (...) {
        typed = 0;
    }
    const int minutes = ClampInterval(typed);
    // An unchanged interval writes no setting and leaves the running timer alone.
    if (minutes == m_iInterval) return;
    m_iInterval = minutes;
    qel::WriteProfileString(kSection, L"CheckForUpdatesEveryXMinutes", FormatString(L"%d", minutes));
    // Moves the countdown's start along with the restarted timer, or the two would disagree.
    m_uLastCheck = qel::gui::GetTickCount();
    RestartCheckTimer();
}

// ---------------------------------------------------------------- events

void CQelMessengerDlg::ProcessNewEvents() {
    // Takes the events out of the client, files them under their games and announces the new ones
    // together. If three arrive, one already known and one for a game not tracked, the count is 1
    // and the title reads "1 New Event".
    std::vector<std::shared_ptr<CPBEMGameEvent>> arrived = m_Client.TakeReceivedEvents();
    if (arrived.empty()) return;
    const std::vector<CPBEMGameState> games = m_Client.GetTrackedGames();
    int count = 0;
    CString text;
    for (auto& event : arrived) {
        const CString key = event->GetReceiverKey();
        auto game = std::find_if(games.begin(), games.end(), [&key](const auto& g) { return g.m_strKey == key; });
        if (game == games.end()) continue;
        GameEvents& list = m_GameEvents[key];
        // Each event once, in its own game's list only.
        const bool known = std::any_of(list.events.begin(), list.events.end(),
                                       [&event](const auto& e) { return e->m_iEventId == event->m_iEventId; });
        if (known) continue;
        ++count;
        // Events for a server seat count in the title, but their summaries stay out of the
        // balloon.
        if (game->GetPlayerNumber() > 0 && !event->m_strSummary.IsEmpty()) {
            if (!text.IsEmpty()) text += L"\n";
            text += event->m_strSummary;
        }
        // Added at the front, so the event taken last stands at the top of the game's page.
        list.events.insert(list.events.begin(), event);
        list.newEvents = true;
    }
    if (count > 0) {
        // With server events or empty summaries alone there is no text; a blank keeps the
        // balloon's body from being empty.
        if (text.IsEmpty()) text = L" ";
        const CString title = count == 1 ? GetLanguageText(2155, L"1 New Event")
                                         : FormatString(GetLanguageText(2156, L"%d New Events"), count);
        m_Tray.ShowBalloon(text, title);
        UpdateTrayIcon();
    }
    // If the game page of such an event is open, this rebuild marks its events as seen and sets
    // the tray icon once more.
    BuildPage();
}

void CQelMessengerDlg::UpdateTrayIcon() {
    int games = 0;
    // newEvents is a flag, so this counts games and not events: two games with five new events
    // each give 2.
    for (const auto& [key, list] : m_GameEvents) games += list.newEvents;
    if (games == 0) m_Tray.ChangeIcon(CSystemTray::kNormalIcon);
    else m_Tray.ChangeIcon(CSystemTray::kAlertIcon, games);
}

// Lists the ids in the order of the game's page, newest arrival first. An unknown key gives an
// empty list and, because find is used, adds no entry to the map.
std::vector<int32_t> CQelMessengerDlg::EventIdsOf(const CString& key) const {
    std::vector<int32_t> ids;
    if (auto it = m_GameEvents.find(key); it != m_GameEvents.end())
        for (const auto& e : it->second.events) ids.push_back(e->m_iEventId);
    return ids;
}

// ---------------------------------------------------------------- popups and games

void CQelMessengerDlg::OnPopupItemChosen(int notifyId) {
    // Both values are copied at once, because they are static members shared by the popups and a
    // later menu could overwrite them.
    const int value = CGeneralPopup3::m_nChosenValue;
    const CString data = CGeneralPopup3::m_strChosenExtra;
    if (notifyId == 1) {
        if (value == 0) ShowPage(0);
        else if (value == 1) ShowPage(1);
        else if (value == 3) {
            // The key must be stored before ShowPage, which uses it for the title and to find the
            // game.
            m_strSelectedKey = data;
            ShowPage(3);
        } else if (value == 2) {
            OnAddGame();
        }
        return;
    }
    if (notifyId != 2) return;
    if (data == L"RemoveGame") {
        OnRemoveGame();
    } else if (data == L"GetUsernamePassword") {
        CPBEMGameState game;
        // The game may have gone from the tracked list since the menu opened; then nothing is
        // shown.
        if (!m_Client.GetTrackedGame(m_strSelectedKey, game)) return;
        CWarningDialog box(1, GetLanguageText(52, L"Information"),
                           FormatString(GetLanguageText(2161, L"PlayerId: %s\nPassword: %s"), game.m_strKey,
                                        game.m_strPassword),
                           false, this);
        box.DoModal();
    }
}

void CQelMessengerDlg::OnAddGame() {
    CAddGameDialog dialog(this);
    // Both are required: IDOK says how the dialog closed, m_bVerified that the server accepted the
    // key and password.
    if (dialog.DoModal() != IDOK || !dialog.m_bVerified) return;
    m_Client.AddVerifiedGame(dialog.m_strKey, dialog.m_strPassword, dialog.m_Reply.flag, dialog.m_Reply.encryption,
                             dialog.m_Reply.playerFlags);
    ShowPage(0);
}

// Works on a copy of the game's data, which fills in the question shown to the user. The key and
// password appear there because they are needed to add the game again.
void CQelMessengerDlg::OnRemoveGame() {
    CPBEMGameState game;
    if (!m_Client.GetTrackedGame(m_strSelectedKey, game)) return;
    CWarningDialog box(0, GetLanguageText(99, L"Warning"),
                       FormatString(GetLanguageText(2160, L"Are you sure you want to remove this game?\n\nIf you want "
                                                          L"to re-add this game in the future, you'll need this "
                                                          L"information:\nPlayerId: %s\nPassword: %s"),
                                    game.m_strKey, game.m_strPassword),
                       true, this);
    if (box.DoModal() != IDOK) return;
    m_Client.RemoveTrackedGame(m_strSelectedKey);
    // The events go before the tray icon is updated, or the removed game would still count; then
    // the main list replaces the page of a game that no longer exists.
    m_GameEvents.erase(m_strSelectedKey);
    UpdateTrayIcon();
    ShowPage(0);
}

// Finds the clicked row by its command id and takes the game's key from the button's m_strName,
// where BuildMainList put it.
void CQelMessengerDlg::OnSelectGame(UINT id) {
    for (const auto& b : m_PageButtons)
        if (b->GetDlgCtrlID() == static_cast<int>(id)) {
            m_strSelectedKey = b->m_strName;
            ShowPage(3);
            // Must leave the loop here: ShowPage has emptied and refilled m_PageButtons, so
            // neither the iterator nor b may be used again.
            return;
        }
}

void CQelMessengerDlg::OnEnterGame() {
    CPBEMGameState game;
    if (!m_Client.GetTrackedGame(m_strSelectedKey, game)) return;
    const CString name = FindPBEMSaveGameFile(game.m_strKey, GetSavedGamesFolder());
    // Without a save file for this seat the game is not started.
    if (name.IsEmpty()) return;
    // The game beside the messenger, given the bare name: it looks in its own saved games.
    const CString program = qel::JoinPath(qel::GetProgramFolder(), L"Qel");
    qel::SpawnDetached({qel::NativePath(program), "-PBEM", qel::WideToUtf8(name.Str())});
}

// ---------------------------------------------------------------- pages

void CQelMessengerDlg::ShowPage(int page) {
    // Switches between page 0, the main list, 1, the preferences, and 3, one game. The back arrow
    // is removed first and added again only away from the main list, so it cannot pile up.
    m_btnBack.ClearImages();
    if (page == 0) {
        m_btnMenu.SetWindowText(GetLanguageText(2152, L"Main Menu"));
    } else {
        m_btnBack.AddImage(&m_bmpBack, 3, 2, kMagenta, FALSE);
        if (page == 1) m_btnMenu.SetWindowText(GetLanguageText(2157, L"Preferences"));
        else {
            // Drops the four characters of the seat, as in "Omega-P03", which gives "Omega"; a key
            // that is too short gives an empty name.
            const CString game = m_strSelectedKey.GetLength() >= 4 ? m_strSelectedKey.Left(m_strSelectedKey.GetLength() - 4)
                                                                   : CString();
            m_btnMenu.SetWindowText(FormatString(GetLanguageText(2158, L"Game: %s"), game));
        }
    }
    // BuildPage and LayoutControls both read m_iPage, so it is set before they run.
    m_iPage = page;
    BuildPage();
}

// Makes one row and returns a plain pointer for adding pictures and texts. m_PageButtons owns the
// button; the pointer survives growth of the vector, since the button itself lies on the heap, but
// must not be kept past the next BuildPage.
CBCButton* CQelMessengerDlg::AddRow(const CString& text, UINT id, const CRect& rect) {
    auto b = std::make_unique<CBCButton>();
    StyleRow(*b);
    b->Create(text, WS_CHILD | WS_VISIBLE, rect, &m_ListArea, id);
    b->m_nCaptionX = 27;
    b->m_nCaptionY = 6;
    m_PageButtons.push_back(std::move(b));
    return m_PageButtons.back().get();
}

CMaskedBitmap* CQelMessengerDlg::FlagImage(const CString& flagName) {
    // Flag names can come from the server and become part of a path below, so a name that fails
    // the check gets no picture.
    if (flagName.IsEmpty() || !IsSafePBEMFileName(flagName)) return nullptr;
    auto& slot = m_Flags[flagName];
    // Loaded on first use and then kept. A failed load is kept too, so the file is not tried again
    // and callers get nullptr, for which they choose a substitute or leave the picture out.
    if (!slot) {
        slot = std::make_unique<CMaskedBitmap>();
        slot->LoadWithKeyColor(L"Data\\Images\\Flags\\" + flagName, kMagenta, FALSE);
    }
    return slot->GetWidth() >= 1 ? slot.get() : nullptr;
}

// Stacks the rows from the top, with y as the next free line. A first game without events takes 1
// to 26, and a second one with events takes 26 to 67, its extra 16 pixels holding the event count.
void CQelMessengerDlg::BuildMainList(std::vector<CPBEMGameState>& games) {
    int y = 1;
    UINT id = kFirstGameButton;
    for (const CPBEMGameState& g : games) {
        const auto it = m_GameEvents.find(g.m_strKey);
        const int n = it == m_GameEvents.end() ? 0 : static_cast<int>(it->second.events.size());
        const int height = n > 0 ? 41 : 25;
        const CString text = g.GetPlayerNumber() < 1
                                 ? FormatString(GetLanguageText(2526, L"Game: %s (Server)"), g.GetGameName())
                                 : FormatString(GetLanguageText(2158, L"Game: %s"), g.GetGameName());
        CBCButton* b = AddRow(text, id, CRect(0, y, 250, y + height));
        if (id < kLastGameButton) ++id;
        // Seat 0 gets the globe; other seats get their flag, or the neutral one when the name is
        // empty or its picture did not load.
        if (g.GetPlayerNumber() == 0) b->AddImage(&m_bmpGlobe, 6, 6, kMagenta, FALSE);
        else if (CMaskedBitmap* flag = FlagImage(g.m_strFlagName)) b->AddImage(flag, 4, 7, kMagenta, FALSE);
        else b->AddImage(&m_bmpNeutralFlag, 4, 7, kMagenta, FALSE);
        if (n > 0) {
            b->AddImage(&m_bmpNewEvents, 27, 24, kMagenta, FALSE);
            b->AddText(n == 1 ? CString(L"1 New Event") : FormatString(L"%d New Events", n), 42, 24);
        }
        // OnSelectGame reads the key back from here when the row is clicked.
        b->m_strName = g.m_strKey;
        y += height;
    }
    // A dividing line one pixel high. It is kept with the rows, so that BuildPage removes it along
    // with them.
    auto line = std::make_unique<CBCButton>();
    line->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, y + 1, 1000, y + 2), &m_ListArea, 0xFFFF);
    line->m_crBackground = RGB(205, 205, 205);
    m_PageButtons.push_back(std::move(line));
    y += 2;
    CBCButton* prefs = AddRow(GetLanguageText(2157, L"Preferences"), kPreferences, CRect(0, y, 250, y + 25));
    prefs->AddImage(&m_bmpCheck1, 8, 8, kMagenta, FALSE);
    y += 25;
    CBCButton* about = AddRow(GetLanguageText(2164, L"What is this application?"), kAbout, CRect(0, y, 250, y + 25));
    about->AddImage(&m_bmpHelp, 7, 5, kMagenta, FALSE);
    y += 25;
    // Replaces the default height set by BuildPage, so the area covers everything down to the last
    // row.
    m_ListArea.SetContentSize(100, y);
}

void CQelMessengerDlg::BuildPreferences() {
    const CString before = L"Check for updates every";
    // The width puts the three parts side by side: with a text 120 wide the label ends at 133, the
    // field runs from 133 to 155 and "minutes" begins at 155.
    const int w1 = GetTextWidth(before, nullptr) + 13;
    auto label = std::make_unique<CBCStatic2>();
    label->CreateStatic(before, WS_CHILD | WS_VISIBLE, CRect(0, 2, w1, 27), &m_ListArea);
    label->m_crBackground = kWhite;
    label->SetTextOffsetX(10);
    m_PageButtons.push_back(std::move(label));
    auto edit = std::make_unique<CEdit>();
    edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(w1, 6, w1 + 22, 23), &m_ListArea, kSetCheckInterval);
    edit->SetWindowText(FormatString(L"%d", m_iInterval));
    // Set after the field got its first text, so a notice sent by that filling finds no pointer
    // and OnSetCheckInterval returns. m_PageEdits owns the field; this pointer just refers to it.
    m_pIntervalEdit = edit.get();
    m_PageEdits.push_back(std::move(edit));
    const CString after = L"minutes";
    auto label2 = std::make_unique<CBCStatic2>();
    label2->CreateStatic(after, WS_CHILD | WS_VISIBLE,
                         CRect(w1 + 22, 2, w1 + 22 + GetTextWidth(after, nullptr) + 10, 27), &m_ListArea);
    label2->m_crBackground = kWhite;
    m_PageButtons.push_back(std::move(label2));
}

void CQelMessengerDlg::BuildGamePage(std::vector<CPBEMGameState>& games) {
    auto game = std::find_if(games.begin(), games.end(), [this](const auto& g) { return g.m_strKey == m_strSelectedKey; });
    // A game no longer tracked leaves the page without rows.
    if (game == games.end()) return;
    GameEvents& list = m_GameEvents[game->m_strKey];
    // Opening the page counts as having seen the news, so the flag falls and the tray icon is
    // worked out again from the other games.
    list.newEvents = false;
    UpdateTrayIcon();
    // The label lives on from page to page, so the pictures and texts of the game shown before
    // must go first.
    m_lblTurn.ClearImages();
    m_lblTurn.ClearTexts();
    if (CMaskedBitmap* flag = FlagImage(game->m_strFlagName)) m_lblTurn.AddImage(flag, 5, 7, kMagenta, FALSE);
    m_lblTurn.AddImage(&m_bmpClock, 27, 7, kMagenta, FALSE);
    if (game->GetPlayerNumber() == 0) m_lblTurn.AddImage(&m_bmpGlobe, 7, 6, kMagenta, FALSE);
    m_lblTurn.SetWindowText(FormatString(GetLanguageText(734, L"Turn %d"), game->m_iLastTurn));
    const int n = static_cast<int>(list.events.size());
    m_lblTurn.AddImage(&m_bmpNewEvents, 120, 6, kMagenta, FALSE);
    m_lblTurn.AddText(FormatString(GetLanguageText(2214, L"%d Events"), n), 138, 6);
    int y = 1;
    // A server seat gets no rows, just a note when there are events; the label above still gives
    // their number.
    if (game->GetPlayerNumber() == 0) {
        if (n > 0) {
            auto label = std::make_unique<CBCStatic2>();
            label->CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(2, 1, 250, 23), &m_ListArea);
            label->m_crBackground = kWhite;
            label->AddText(GetLanguageText(2527, L"( Events Not Shown )"), 10, 6);
            m_PageButtons.push_back(std::move(label));
            y = 23;
        }
        m_ListArea.SetContentSize(100, y);
        return;
    }
    UINT id = kFirstEventRow;
    for (const auto& e : list.events) {
        // Events without a summary get no row, though the total in the label includes them.
        if (e->m_strSummary.IsEmpty()) continue;
        auto row = std::make_unique<CBCButton>();
        row->Create(L"", WS_CHILD | WS_VISIBLE, CRect(2, y, 250, y + 22), &m_ListArea, id++);
        row->m_crBackground = kWhite;
        int left = 0;
        // The left picture shows the sender: the flag of the player found by number, or the globe
        // for the server and for player 0.
        if (!e->m_bFromServer && e->m_iFromPlayer != 0) {
            for (const auto& p : game->m_players)
                if (p->m_iPlayerNumber == e->m_iFromPlayer) {
                    if (CMaskedBitmap* flag = FlagImage(p->m_strFlagName)) row->AddImage(flag, 3, 7, kMagenta, FALSE);
                    // The space is reserved even if the flag did not load, so the row lines up
                    // with the others.
                    left = 20;
                    break;
                }
        } else {
            row->AddImage(&m_bmpGlobe, 4, 6, kMagenta, FALSE);
            left = 20;
        }
        // The second picture shows the kind of event and is placed relative to left. After a
        // sender's picture the kind sits near 25 and the text at 44; an event type not listed here
        // has no picture and its text starts at 24.
        CMaskedBitmap* kind = nullptr;
        int kx = 0, ky = 7;
        if (e->m_strEventType == "IM") kind = &m_bmpChat, kx = left + 5;
        else if (e->m_strEventType == "Mail") kind = &m_bmpMail, kx = left + 3;
        else if (e->m_strEventType == "DeclareWar") kind = &m_bmpTarget, kx = left + 4, ky = 5;
        else if (e->m_strEventType == "OrdersSubmitted") kind = &m_bmpClock, kx = left + 6;
        if (kind) row->AddImage(kind, kx, ky, kMagenta, FALSE);
        row->AddText(e->m_strSummary, kind ? left + 24 : 24, 6);
        m_PageButtons.push_back(std::move(row));
        y += 22;
    }
    m_ListArea.SetContentSize(100, y);
}

// Replaces the page's rows in two stages: their windows are destroyed at once, so that they vanish
// from the screen, while the objects move to the retired lists and are freed when kFreeRetired
// arrives.
void CQelMessengerDlg::BuildPage() {
    for (auto& b : m_PageButtons)
        if (b->m_hWnd) b->DestroyWindow();
    for (auto& e : m_PageEdits)
        if (e->m_hWnd) e->DestroyWindow();
    // The clicked row may be the one whose handler runs now: the objects go
    // once the loop is back (a posted note), never under their own handler.
    for (auto& b : m_PageButtons) m_RetiredButtons.push_back(std::move(b));
    for (auto& e : m_PageEdits) m_RetiredEdits.push_back(std::move(e));
    // The moves above left empty pointers behind; without clearing, the new page would be added
    // after them and loops over the buttons would meet null.
    m_PageButtons.clear();
    m_PageEdits.clear();
    if (m_hWnd) PostMessage(kFreeRetired);
    // The field it pointed to is retired now and will soon be freed.
    m_pIntervalEdit = nullptr;
    // Before CreateFixedControls has run there is no list area to hold any rows.
    if (!m_ListArea.m_hWnd) return;
    m_ListArea.SetContentSize(100, 100);
    std::vector<CPBEMGameState> games = m_Client.GetTrackedGames();
    if (m_iPage == 0) BuildMainList(games);
    else if (m_iPage == 1) BuildPreferences();
    else if (m_iPage == 3) BuildGamePage(games);
    // Last, because which controls are shown and how tall the list is depend on the page just
    // chosen.
    LayoutControls();
}

// Places the controls from the window's outer size and shows those of the current page. At 220 by
// 220 the main list runs from 27 to 153, the line lies at 153 and the button fills 154 to 179. The
// game page's list starts at 53, below its turn label, and also ends at 153; the preferences have
// no button, so their list reaches 179.
void CQelMessengerDlg::LayoutControls() {
    // Size messages can come before the controls exist, since OnInitDialog sets the window's size
    // first.
    if (!m_Frame.m_hWnd || !m_Frame.m_pContent) return;
    CRect outer;
    GetWindowRect(&outer);
    const int W = outer.Width(), H = outer.Height();
    m_Frame.SetWindowPos(nullptr, 10, 28, W - 20, H - 40, SWP_NOZORDER);
    m_Frame.FitSubWindow();
    m_btnMenu.SetWindowPos(nullptr, 25, 2, W - 23 - 25 + 2, 25, SWP_NOZORDER);
    // The arrow's place is fixed when it is added, so it is removed and added again at the new
    // right edge; without the removal a copy would stay behind at each resize.
    m_btnMenu.RemoveImage(&m_bmpDropdown);
    m_btnMenu.AddImage(&m_bmpDropdown, W - 58, 11, kMagenta, FALSE);
    const bool game = m_iPage == 3;
    m_lblTurn.SetWindowPos(nullptr, 2, 27, W - 23, 25, SWP_NOZORDER);
    m_lblTurn.ShowWindow(game ? SW_SHOW : SW_HIDE);
    m_lineUpper.SetWindowPos(nullptr, 2, 52, W - 23, 1, SWP_NOZORDER);
    m_lineUpper.ShowWindow(game ? SW_SHOW : SW_HIDE);
    m_lineLower.SetWindowPos(nullptr, 2, H - 67, W - 23, 1, SWP_NOZORDER);
    m_lineLower.ShowWindow(m_iPage != 1 ? SW_SHOW : SW_HIDE);
    if (m_iPage == 0) m_ListArea.SetWindowPos(nullptr, 2, 27, W - 23, H - 94, SWP_NOZORDER);
    else if (m_iPage == 1) m_ListArea.SetWindowPos(nullptr, 2, 27, W - 23, H - 68, SWP_NOZORDER);
    else m_ListArea.SetWindowPos(nullptr, 2, 53, W - 23, H - 120, SWP_NOZORDER);
    m_btnCheck.SetWindowPos(nullptr, 2, H - 66, W - 23, 25, SWP_NOZORDER);
    m_btnCheck.ShowWindow(m_iPage == 0 ? SW_SHOW : SW_HIDE);
    m_btnOptions.SetWindowPos(nullptr, 2, H - 66, 90, 25, SWP_NOZORDER);
    m_btnOptions.ShowWindow(game ? SW_SHOW : SW_HIDE);
    m_btnEnter.SetWindowPos(nullptr, 92, H - 66, 90, 25, SWP_NOZORDER);
    m_btnEnter.ShowWindow(game ? SW_SHOW : SW_HIDE);
    m_ListArea.Refresh();
}
