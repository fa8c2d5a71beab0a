#include "app/VrelDlg.h"

#include <algorithm>

#include "app/AboutDlg.h"
#include "app/AppCommonStateUI.h"
#include "app/AppState.h"
#include "app/VrelApp.h"
#include "mapview/GLMapWindow2.h"
#include "net/MessageManager.h"
#include "net/QelInternetServer.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/gui/SystemMenu.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCTooltip2.h"
#include "toolkit/BackBuffer.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/SplashDialog.h"

CVrelDlg* g_pMainDlg = nullptr;
CWnd* g_pTextMetricsWnd = nullptr;
std::deque<long> g_DeferredCommands;

namespace {

CString ProfilePath() { return qel::JoinPath(qel::GetUserDataFolder(), L"Profile.ini"); }

// The lobby client, installed by the networking code when it is used.
CQelInternetServer* g_pLobbyClient = nullptr;

// A dialog run modally over the main window (a report, the research screen,
// the city list) counts too: a city pop-up or a deferred command must not
// open a second modal dialog over it. The main window's own loop is not one.
bool IsDialogRunningOverMainWindow() {
    const int own = g_pMainDlg && qel::gui::IsInModalLoop(g_pMainDlg) ? 1 : 0;
    return qel::gui::ModalDepth() > own;
}

}  // namespace

bool IsModalUIOpen() {
    return g_bGameModalOperationOpen || g_bWarningDialogOpen || g_bCityDialogOpen || g_bPopupEditOpen ||
           g_bPopupListOpen || g_bTipOfTheDayOpen || IsDialogRunningOverMainWindow();
}

bool IsMainWindowReady() { return g_pMainDlg && g_pMainDlg->IsWindow(); }

CVrelDlg::CVrelDlg(CWnd* parent) : CCustomDialog(102, parent) {
    m_bResizable = true;
    m_nMinWidth = kMainMinWidth;
    m_nMinHeight = kMainMinHeight;
    g_pMainDlg = this;
    g_pTextMetricsWnd = this;
}

CVrelDlg::~CVrelDlg() {
    qel::SetMainWindowPost(nullptr);
    m_pTooltips.reset();
    DeleteReplacedStates();
    if (m_pMapWindow) {
        m_pMapWindow->DestroyWindow();
        delete m_pMapWindow;
        m_pMapWindow = nullptr;
    }
    if (g_pMainDlg == this) g_pMainDlg = nullptr;
    if (g_pTextMetricsWnd == this) g_pTextMetricsWnd = nullptr;
}

BOOL CVrelDlg::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    m_bResizable = true;
    SetWindowText(L"Qel");
    if (CMenu* menu = GetSystemMenu(FALSE)) {
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, kAboutMenuText);
    }
    m_nMinWidth = kMainMinWidth;
    m_nMinHeight = kMainMinHeight;
    qel::gui::SetMainFrame(this, CSize(kMainMinWidth, kMainMinHeight));
    RestorePlacement();
    CRect desktop;
    qel::gui::GetDesktopWindow()->GetClientRect(&desktop);
    GetBackBuffer(desktop.Width(), desktop.Height());
    if (!g_pBCTooltip2) {
        m_pTooltips = std::make_unique<CBCTooltip2>();
        m_pTooltips->Create(this);
    }
    qel::SetMainWindowPost(this);
    ShowMainMenu();
    SetTimer(kTimerKeepAlive, 10000);
    SetTimer(kTimerFiveSeconds, 5000);
    SetTimer(kTimerOneSecond, 1000);
    SetTimer(kTimerStateFrame, kStateFramePeriodMs);
    m_pMapWindow = new CGLMapWindow2;
    m_pMapWindow->m_pApplication = g_pApp;
    m_pMapWindow->m_nIdleFramePeriodMs = CGLMapWindow2::kIdleFramePeriodMs;
    m_pMapWindow->Create(CRect(400, 400, 500, 500), this);
    m_pMapWindow->OnViewSizeChanged(100, 100);
    m_pMapWindow->SetContentSize(100, 100);
    m_pMapWindow->ShowWindow(SW_HIDE);
    PostMessage(kMessageReady);
    return TRUE;
}

void CVrelDlg::RestorePlacement() {
    const CString path = ProfilePath();
    int x = qel::GetPrivateProfileInt(L"Window", L"x", 0, path);
    int y = qel::GetPrivateProfileInt(L"Window", L"y", 0, path);
    int cx = qel::GetPrivateProfileInt(L"Window", L"cx", 0, path);
    int cy = qel::GetPrivateProfileInt(L"Window", L"cy", 0, path);
    const bool maximise = qel::GetPrivateProfileInt(L"Window", L"Max", 0, path) != 0;
    const CSize standard(kMainMinWidth, kMainMinHeight);
    if (x == 0 && y == 0 && cx == 0 && cy == 0) {
        qel::gui::CenterOsWindow(standard);
        return;
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
    cx = std::max(cx, kMainMinWidth);
    cy = std::max(cy, kMainMinHeight);
    // A place saved on a screen that is gone (or a caption off its top)
    // would leave a window nobody can reach.
    const CRect saved(x, y, x + cx, y + cy);
    if (!qel::gui::IsCaptionReachable(saved)) {
        qel::gui::CenterOsWindow(standard);
        return;
    }
    qel::gui::PlaceOsWindow(saved);
    if (maximise) SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}

void CVrelDlg::SavePlacement() {
    CRect rc = qel::gui::GetOsWindowRect();
    const bool maximised = IsZoomed();
    if (maximised) rc.DeflateRect(25, 25);
    const CString path = ProfilePath();
    qel::WritePrivateProfileString(L"Window", L"Max", maximised ? L"1" : L"0", path);
    qel::WritePrivateProfileString(L"Window", L"x", FormatString(L"%d", rc.left), path);
    qel::WritePrivateProfileString(L"Window", L"y", FormatString(L"%d", rc.top), path);
    qel::WritePrivateProfileString(L"Window", L"cx", FormatString(L"%d", rc.Width()), path);
    qel::WritePrivateProfileString(L"Window", L"cy", FormatString(L"%d", rc.Height()), path);
}

bool CVrelDlg::SwitchState(CAppState* state) {
    m_bSwitchingState = true;
    CAppState* old = m_pCurrentState;
    if (old) {
        old->SetActive(false);
        old->SetClosing(true);
    }
    m_pCurrentState = state;
    state->Create();
    CRect rc;
    GetClientRect(&rc);
    state->OnSize(rc.Width(), rc.Height());
    if (old) m_ReplacedStates.push_back(old);
    // A message to one of the old state's own windows (the setup panel's
    // start command) may still be running below: it keeps the state alive.
    if (m_nDispatchDepth == 0 && !CWnd::GetCurrentMessage()) DeleteReplacedStates();
    else PostDeleteReplacedStates();
    const bool result = state->SetActive(true);
    m_bSwitchingState = false;
    return result;
}

void CVrelDlg::PostDeleteReplacedStates() {
    if (m_bDeletePosted || m_ReplacedStates.empty() || !m_hWnd) return;
    m_bDeletePosted = true;
    PostMessage(kMessageDeleteStates);
}

void CVrelDlg::DeleteReplacedStates() {
    while (!m_ReplacedStates.empty()) {
        CAppState* old = m_ReplacedStates.back();
        m_ReplacedStates.pop_back();
        delete old;
    }
}

void CVrelDlg::ShowMainMenu() {
    // Until the main menu is built in, the window runs without a state and
    // the splash stays up.
    if (CAppState* menu = MakeInitialAppState()) SwitchState(menu);
}

void CVrelDlg::SetCaptionText(const CString& text) {
    SetWindowText(text);
    CRect caption(0, 0, 800, 30);
    InvalidateRect(&caption, TRUE);
}

void CVrelDlg::OnButtonGroupClicked(UINT id) {
    if (id == kCommandDrainMessages) {
        if (auto* manager = GetMessageManager()) manager->ProcessIncoming();
        return;
    }
    if (id == CAppCommonStateUI::kShowBoxesCommand) {
        if (g_pAppCommonStateUI) g_pAppCommonStateUI->ShowKeptBoxes();
        return;
    }
    if (!m_pCurrentState || !m_pCurrentState->m_bActive) return;
    const bool replayed = m_nReplayedCommand == static_cast<long>(id);
    m_nReplayedCommand = -1;
    const bool waits = !m_pCurrentState->IsUndeferredCommand(static_cast<int>(id));
    if (m_pCurrentState->IsGameScreen() && IsModalUIOpen() && waits) {
        // A replayed command still blocked keeps its place at the head.
        if (replayed) g_DeferredCommands.push_front(static_cast<long>(id));
        else g_DeferredCommands.push_back(static_cast<long>(id));
        return;
    }
    m_pCurrentState->OnCommand(static_cast<int>(id));
}

void CVrelDlg::OnCloseButton() {
    if (m_pCurrentState && m_pCurrentState->m_bActive) m_pCurrentState->OnCommand(ID_CAPTION_CLOSE);
}

void CVrelDlg::HandleTimer(UINT id) {
    if (id == kTimerKeepAlive && g_pLobbyClient) g_pLobbyClient->RefreshConnection();
    // Mail that found the server world busy with a turn tries again each frame.
    if (id == kTimerStateFrame)
        if (CMessageManager* manager = GetMessageManager()) manager->RetryDeferred();
    if (id == kTimerOneSecond) {
        if (!g_DeferredCommands.empty()) {
            const long head = g_DeferredCommands.front();
            g_DeferredCommands.pop_front();
            m_nReplayedCommand = head;
            PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(head), BN_CLICKED), 0);
        }
        if (g_pLobbyClient) g_pLobbyClient->PollAndNotify();
    }
    if (m_pCurrentState) m_pCurrentState->OnTimer(id);
    // A resting screen's frame sleeps until something happens; mail still
    // waiting for the server world keeps it going.
    if (id == kTimerStateFrame && m_pCurrentState && m_pCurrentState->RestsBetweenStateFrames()) {
        const CMessageManager* manager = GetMessageManager();
        if (!manager || manager->DeferredCount() == 0) qel::gui::DozeTimer(this, kTimerStateFrame);
    }
}

bool CVrelDlg::MainWindowExists() const { return IsMainWindowReady(); }

void CVrelDlg::PostCommand(int commandId) {
    PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(commandId), BN_CLICKED), 0);
}

// Counts one level of message handling; leaving the outermost posts the
// deletion of the states replaced meanwhile.
class CVrelDlg::CDispatchScope {
public:
    explicit CDispatchScope(CVrelDlg& dlg) : m_Dlg(dlg) { ++m_Dlg.m_nDispatchDepth; }
    ~CDispatchScope() {
        if (--m_Dlg.m_nDispatchDepth == 0) m_Dlg.PostDeleteReplacedStates();
    }
    CDispatchScope(const CDispatchScope&) = delete;
    CDispatchScope& operator=(const CDispatchScope&) = delete;

private:
    CVrelDlg& m_Dlg;  // the window whose depth is counted
};

BOOL CVrelDlg::PreTranslateMessage(MSG* msg) {
    CDispatchScope dispatch(*this);
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F1 + 3) {
        PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_SPACE && dynamic_cast<CBCButton*>(CWnd::GetFocus())) return TRUE;
        if (m_pCurrentState && m_pCurrentState->OnKeyDown(static_cast<UINT>(msg->wParam))) return TRUE;
    }
    return CCustomDialog::PreTranslateMessage(msg);
}

LRESULT CVrelDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CDispatchScope dispatch(*this);
    return Dispatch(message, wParam, lParam);
}

LRESULT CVrelDlg::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            if (wParam >= IDM_ABOUTBOX && wParam <= IDM_ABOUTBOX + 15) {
                CAboutDlg about(this);
                about.DoModal();
                return 0;
            }
            if ((wParam & 0xFFF0) == SC_CLOSE && m_pCurrentState && m_pCurrentState->m_bActive &&
                m_pCurrentState->OnCloseRequest())
                return 0;
            break;
        case WM_COMMAND: {
            const UINT id = LOWORD(wParam);
            if ((id >= 8000 && id <= 12000) || id == ID_HELP) {
                OnButtonGroupClicked(id);
                return 0;
            }
            if (id == IDOK) return 0;  // the main window has no OK
            break;
        }
        case kMessageReady:
            // The splash stays over the main window until it is up.
            CloseSplashDialog();
            return 0;
        case kMessageDeleteStates:
            // Only from the message loop itself: a state's own handler (or a
            // window of it) may still be running below any other level.
            m_bDeletePosted = false;
            if (m_nDispatchDepth == 1) DeleteReplacedStates();
            return 0;
        case WM_TIMER: HandleTimer(static_cast<UINT>(wParam)); return 0;
        case WM_CLOSE:
            SavePlacement();
            // The state goes with the window (its windows and the lent map
            // window first), once this message is handled.
            if (CAppState* state = m_pCurrentState) {
                state->SetActive(false);
                state->SetClosing(true);
                m_pCurrentState = nullptr;
                m_ReplacedStates.push_back(state);
            }
            EndDialog(IDCANCEL);
            return 0;
        case WM_SIZE: {
            if (m_pCurrentState) m_pCurrentState->OnSize(LOWORD(lParam), HIWORD(lParam));
            break;
        }
        case WM_MOUSEWHEEL: {
            if (!m_pCurrentState) return 1;
            return m_pCurrentState->OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)),
                                                 static_cast<short>(LOWORD(lParam)),
                                                 static_cast<short>(HIWORD(lParam)));
        }
        case kMessagePopupNotify:
            if (m_pCurrentState) m_pCurrentState->OnPopupNotify(wParam, lParam);
            return 1;
        case WM_MOUSEMOVE: {
            const LRESULT r = CCustomDialog::WindowProc(message, wParam, lParam);
            if (m_pCurrentState)
                m_pCurrentState->OnMouseMove(static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)),
                                             static_cast<short>(HIWORD(lParam)));
            return r;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header && header->idFrom == 1001 && header->code == 1 && m_pCurrentState) {
                LRESULT result = 0;
                m_pCurrentState->OnNotify(header, &result);
                return result;
            }
            break;
        }
        default: break;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

void SetMainWindowLobbyClient(CQelInternetServer* client) { g_pLobbyClient = client; }
