/*
 * Runs the modal dialog with the news, updates, downloads and share tabs, and registers it as the
 * program's content browser. Open passes the starting tab, search text and news page before
 * DoModal, because OnInitDialog and the first timer tick read them. OnInitDialog creates all four
 * pages over the same area of one frame, and SelectTab shows one at a time. Votes and file changes
 * are passed on to the rows and detail panes of both the share and downloads pages, so the two
 * stay in step.
 */
#include "ui/content/UpdatesDialog3.h"

#include "core/FileCatalog.h"
#include "core/HeaderInformationForFile.h"
#include "core/LanguageTable.h"
#include "ui/content/ContentBrowserSeam.h"
#include "ui/rules/RulesBrowserServices.h"

namespace {

constexpr uintptr_t kUpdatesTimer10 = 10;
constexpr uintptr_t kUpdatesSearchTimer = 11;

// Builds a fresh dialog on the stack for each call and returns when the user closes it. An empty
// news page leaves the dialog's own starting page in place.
class CUpdatesDialogOpener : public IContentBrowser {
public:
    void Open(int tab, const CString& searchText, const CString& newsPage) override {
        CUpdatesDialog3 dialog(nullptr);
        dialog.SetInitialTab(tab);
        dialog.SetSearchText(searchText);
        if (!newsPage.IsEmpty()) dialog.SetNewsPage(newsPage);
        dialog.DoModal();
    }
};

// Registered by address, so it has static lifetime and stays valid for as long as it is installed.
CUpdatesDialogOpener g_updatesDialogOpener;

// One tab button: command id, caption, icon with its transparent colour and offset, and the left
// and right edges inside the frame, which also place the tab outline.
struct CUpdatesTabButton {
    UINT id;
    int textId;
    const wchar_t* text;
    const wchar_t* icon;
    COLORREF key;
    int iconX, iconY;
    int left, right;
};
// The order must match the buttons array in OnInitDialog, which pairs them by index. Neighbouring
// tabs share an edge; each button is drawn 3 pixels inside, so Share with 5 to 95 covers 8 to 92.
const CUpdatesTabButton kUpdatesTabButtons[] = {
    {kUpdatesShareTab, 1951, L"Share", L"Data\\Images\\UI-Share.png", RGB(255, 255, 255), 5, 4, 5, 95},
    {kUpdatesDownloadsTab, 1950, L"Downloads", L"Data\\Images\\UI-Download.png", RGB(255, 255, 255), 0, 4, 95, 215},
    {kUpdatesUpdatesTab, 1949, L"Updates", L"Data\\Images\\UI-Updates.png", RGB(255, 0, 255), 8, 7, 215, 320},
    {kUpdatesNewsTab, 1948, L"News", L"Data\\Images\\UI-News.png", RGB(255, 255, 255), 12, 5, 320, 425},
};

}  // namespace

CUpdatesDialog3::CUpdatesDialog3(CWnd* parent) : CCustomDialog(134, parent) {}

CUpdatesDialog3::~CUpdatesDialog3() {
    // The window goes while the child window members still exist; they are destroyed after this
    // body.
    if (m_hWnd) DestroyWindow();
}

BOOL CUpdatesDialog3::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    // Documents saved since the last opening (the editors write them) are
    // listed too: the tabs read the local list afresh each time.
    RebuildLocalFiles();
    SetWindowText(GetLanguageText(35, L"Downloads"));
    ShowHelpButton(true);
    ShowMinimizeButton(true);
    ShowMaximizeButton(true);
    ShowCloseButton(true);
    m_bResizable = true;
    m_nMinWidth = 720;
    m_nMinHeight = 590;
    // Sized before the client area is measured, as the page sizes below are taken from it. This
    // can already call OnSize while no child exists.
    SetWindowPos(nullptr, 0, 0, 720, 590, SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();

    // The last two values are a width and a height. A client area of 700 by 560 gives a frame of
    // 650 by 490 and pages of 647 by 444. OnSize repeats these numbers, so change both together.
    m_wndFrame.Create(CRect(25, 40, w - 50, h - 70), this);
    m_tabOutline.Create(0, w - 50, 10, &m_wndFrame);
    CBCButton* buttons[] = {&m_btnShare, &m_btnDownloads, &m_btnUpdates, &m_btnNews};
    for (size_t i = 0; i < 4; ++i) {
        const CUpdatesTabButton& t = kUpdatesTabButtons[i];
        CBCButton& b = *buttons[i];
        b.Create(GetLanguageText(t.textId, t.text), WS_CHILD | WS_VISIBLE, CRect(t.left + 3, 12, t.right - 3, 44),
                 &m_wndFrame, t.id);
        b.AddImage(ContentPicture(t.icon, t.key), t.iconX, t.iconY, t.key, FALSE);
        b.m_nCaptionX = 34;
        b.m_crBackground = RGB(255, 255, 255);
    }

    const CRect area(2, 45, w - 53, h - 116);  // left, top, width, height
    m_wndNews.m_pOwner = this;
    m_wndNews.Create(area, &m_wndFrame);
    m_wndNews.ShowWindow(SW_HIDE);
    m_wndNews.LoadPage(m_strNewsPage);
    m_wndUpdates.m_pOwner = this;
    m_wndUpdates.Create(area, &m_wndFrame);
    m_wndUpdates.ShowWindow(SW_HIDE);
    m_wndUpdates.Init();
    m_wndDownloads.m_pOwner = this;
    m_wndDownloads.Create(area, &m_wndFrame);
    m_wndDownloads.ShowWindow(SW_HIDE);
    m_wndDownloads.CreateControls();
    // A vote given in the downloads pane comes back through OnScoreChanged, which updates the
    // share page too.
    m_wndDownloads.GetDetails().m_pObserver = this;
    m_wndShare.m_pDialog = this;
    m_wndShare.Create(area, &m_wndFrame);
    m_wndShare.ShowWindow(SW_HIDE);
    m_wndShare.CreateControls();

    m_nConnectionState = 1;
    if (m_nInitialTab == kUpdatesTabNews || m_nInitialTab == kUpdatesTabShare ||
        m_nInitialTab == kUpdatesTabDownloads)
        SelectTab(m_nInitialTab);
    SetTimer(kUpdatesTimer10, 100);
    SetTimer(kUpdatesSearchTimer, 100);
    return TRUE;
}

// Moves the outline over the tab's button, hides all pages and then shows the chosen one. An
// unknown tab leaves every page hidden.
void CUpdatesDialog3::SelectTab(int tab) {
    for (const auto& t : kUpdatesTabButtons) {
        // The table holds button ids while callers pass tab numbers, so each id is translated
        // before comparing.
        const int shown = t.id == kUpdatesShareTab       ? kUpdatesTabShare
                          : t.id == kUpdatesDownloadsTab ? kUpdatesTabDownloads
                          : t.id == kUpdatesUpdatesTab   ? kUpdatesTabUpdates
                                                         : kUpdatesTabNews;
        if (shown == tab) {
            m_tabOutline.SetTabPosition(t.left, t.right);
            m_tabOutline.Show();
        }
    }
    m_wndNews.ShowWindow(SW_HIDE);
    m_wndUpdates.ShowWindow(SW_HIDE);
    m_wndDownloads.ShowWindow(SW_HIDE);
    m_wndShare.ShowWindow(SW_HIDE);
    switch (tab) {
        // News does not touch m_nCurrentTab, which goes on naming the last of the other three
        // tabs.
        case kUpdatesTabNews: m_wndNews.ShowWindow(SW_SHOW); break;
        case kUpdatesTabUpdates:
            m_nCurrentTab = tab;
            m_wndUpdates.ShowWindow(SW_SHOW);
            break;
        case kUpdatesTabDownloads:
            m_nCurrentTab = tab;
            // Activated while still hidden, so the page is brought up to date before it appears;
            // the share page does the same.
            m_wndDownloads.Activate();
            m_wndDownloads.ShowWindow(SW_SHOW);
            break;
        case kUpdatesTabShare:
            m_nCurrentTab = tab;
            m_wndShare.Activate();
            m_wndShare.ShowWindow(SW_SHOW);
            break;
        default: break;
    }
}

void CUpdatesDialog3::SetConnectionState(int state) {
    // Acts only on a real change of state, and only reaching 2 shows the page of the starting tab.
    if (state == m_nConnectionState) return;
    m_nConnectionState = state;
    if (state != 2) return;
    switch (m_nInitialTab) {
        case kUpdatesTabNews: m_wndNews.ShowWindow(SW_SHOW); break;
        case kUpdatesTabUpdates: m_wndUpdates.ShowWindow(SW_SHOW); break;
        case kUpdatesTabDownloads:
            m_wndDownloads.Activate();
            m_wndDownloads.ShowWindow(SW_SHOW);
            break;
        case kUpdatesTabShare:
            m_wndShare.Activate();
            m_wndShare.ShowWindow(SW_SHOW);
            break;
        default: break;
    }
}

void CUpdatesDialog3::OnConnectionOk() {
    // Moves only from 1 to 2, so a failure already noted as 3 is not overwritten. No page is shown
    // from here.
    if (m_nConnectionState == 1) m_nConnectionState = 2;
}

void CUpdatesDialog3::OnConnectionFailed() { SetConnectionState(3); }

// Writes the new vote and totals into every listed header of the file, then lays out those rows
// and rebuilds the panes that show it. Matching ignores the version, so two rows with different
// versions of one file both change.
void CUpdatesDialog3::OnScoreChanged(const CString& fileThread, int yourVote, float newScore, int newVotes,
                                     float newPopularity) {
    auto relay = [&](const std::vector<std::unique_ptr<CUpdatesWindow_FileItem>>& rows) {
        for (const auto& row : rows) {
            CHeaderInformationForFile* h = row->m_pHeader;
            // Rows may have no header, and those are skipped.
            if (!h || h->MakeFileNameWithoutVersion() != fileThread) continue;
            if (row->m_pMarks) row->m_pMarks->m_iMyVote = yourVote;
            h->m_fScore = newScore;
            h->m_fPopularity = newPopularity;
            h->m_iVotes = newVotes;
            // Laid out again at its present width, so only the contents change.
            row->Layout(row->m_nWidth);
        }
    };
    relay(m_wndShare.GetRows());
    relay(m_wndDownloads.GetRows());
    for (CSMUDetailsWindow* pane : {&m_wndShare.GetDetails(), &m_wndDownloads.GetDetails()}) {
        CHeaderInformationForFile* h = pane->GetFileHeader();
        if (!h || h->MakeFileNameWithoutVersion() != fileThread) continue;
        // The pane keeps its own copy of the marks, so the vote has to be set here as well. Its
        // header is a shared pointer to an object it does not own, which is why the rows are
        // updated first.
        pane->GetMarks().m_iMyVote = yourVote;
        pane->BuildPage();
    }
}

// Changes no header itself: the rows and panes are drawn again from what their headers and marks
// now say, and the share page looks up its local copies anew.
void CUpdatesDialog3::OnFileChanged(const CString& fileThread) {
    auto relayout = [&](const std::vector<std::unique_ptr<CUpdatesWindow_FileItem>>& rows) {
        for (const auto& row : rows)
            if (row->m_pHeader && row->m_pHeader->GetListingKey() == fileThread) row->Layout(row->m_nWidth);
    };
    relayout(m_wndShare.GetRows());
    m_wndShare.RefreshLocalCopies();
    relayout(m_wndDownloads.GetRows());
    for (CSMUDetailsWindow* pane : {&m_wndShare.GetDetails(), &m_wndDownloads.GetDetails()}) {
        CHeaderInformationForFile* h = pane->GetFileHeader();
        if (h && h->MakeFileNameWithoutVersion() == fileThread) pane->BuildPage();
    }
}

void CUpdatesDialog3::OnTimer(uintptr_t id) {
    if (id == kUpdatesTimer10) return;
    if (id != kUpdatesSearchTimer) return CCustomDialog::OnTimer(id);
    // Both timers end at the first search tick, about 100 ms after opening, so the starting search
    // runs once and only when the dialog's message loop is already working.
    KillTimer(kUpdatesSearchTimer);
    KillTimer(kUpdatesTimer10);
    if (m_nInitialTab != kUpdatesTabDownloads) return;
    m_wndDownloads.SetSearchText(m_strSearchText);
    // Posted, not sent, so the search begins after this timer call has returned.
    m_wndDownloads.PostMessage(WM_COMMAND, kDownloadsSearch);
}

void CUpdatesDialog3::OnSize(UINT type, int cx, int cy) {
    if (m_wndFrame.m_hWnd) m_wndFrame.MoveWindow(25, 40, cx - 50, cy - 70);
    // The share page is created last, so its window stands for all four. Sizes that arrive during
    // OnInitDialog before that move at most the frame.
    if (m_wndShare.m_hWnd) {
        for (CWnd* tab : {static_cast<CWnd*>(&m_wndNews), static_cast<CWnd*>(&m_wndUpdates),
                          static_cast<CWnd*>(&m_wndDownloads), static_cast<CWnd*>(&m_wndShare)})
            tab->MoveWindow(2, 45, cx - 53, cy - 116);
        m_wndDownloads.Layout();
        m_wndShare.Layout();
    }
    CCustomDialog::OnSize(type, cx, cy);
}

BOOL CUpdatesDialog3::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kUpdatesNewsTab: SelectTab(kUpdatesTabNews); return TRUE;
        case kUpdatesUpdatesTab: SelectTab(kUpdatesTabUpdates); return TRUE;
        case kUpdatesDownloadsTab: SelectTab(kUpdatesTabDownloads); return TRUE;
        case kUpdatesShareTab: SelectTab(kUpdatesTabShare); return TRUE;
        // Help opens the manual page about this dialog.
        case ID_HELP: RunGameRulesBrowser(L"page:UI-NewsAndUpdates.html", this); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

// Makes the program's content browser this dialog; the uninstall call clears the pointer again.
void InstallUpdatesDialog() { SetContentBrowser(&g_updatesDialogOpener); }
void UninstallUpdatesDialog() { SetContentBrowser(nullptr); }
