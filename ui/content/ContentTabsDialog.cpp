/*
 * Shows the content browser as one dialog with three overlapping pages, News, Updates and
 * Downloads, of which at most one is visible. A single static opener, installed behind the browser
 * interface, creates a fresh dialog for each call and passes in the start tab, search text and
 * news page before it runs. Setup creates all pages hidden and then starts a short timer, which
 * begins the first search when the dialog was opened on Downloads. Tab buttons arrive as commands
 * and switch pages without recreating them.
 */
#include "ui/content/ContentTabsDialog.h"

#include "core/LanguageTable.h"
#include "states/ContentBrowserSeam.h"

namespace {

constexpr UINT kTabNewsCommand = 8044;
constexpr UINT kTabUpdatesCommand = 8045;
constexpr UINT kTabDownloadsCommand = 8194;
constexpr uintptr_t kSearchTimer = 11;

class CContentTabsOpener : public IContentBrowser {
public:
    // Blocks until the dialog closes. The values must be set before DoModal, because OnInitDialog
    // reads the start tab and the news page.
    void Open(int tab, const CString& searchText, const CString& newsPage) override {
        CContentTabsDialog dialog(nullptr);
        dialog.SetInitialTab(tab);
        dialog.SetSearchText(searchText);
        // An empty page name is not passed on, so the dialog keeps the value it was constructed
        // with.
        if (!newsPage.IsEmpty()) dialog.SetNewsPage(newsPage);
        dialog.DoModal();
    }
};

// Static, so the pointer handed to the seam stays valid between calls; it keeps no state of its
// own.
CContentTabsOpener g_contentTabsOpener;

}  // namespace

CContentTabsDialog::CContentTabsDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CContentTabsDialog::~CContentTabsDialog() {
    // Done while the pages and buttons are still alive, since members are destroyed only after
    // this body has run.
    if (m_hWnd) DestroyWindow();
}

BOOL CContentTabsDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(35, L"Downloads"));
    ShowHelpButton(false);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_nMinWidth = 720;
    m_nMinHeight = 590;
    SetWindowPos(nullptr, 0, 0, 720, 590, SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    // Each button starts where the one before it ends, so the three form an unbroken row from 25
    // to 355.
    const struct {
        CBCButton* button;
        UINT id;
        int textId;
        const wchar_t* english;
        const wchar_t* icon;
        int left, right;
    } tabs[] = {
        {&m_btnDownloads, kTabDownloadsCommand, 1950, L"Downloads", L"Data\\Images\\UI-Download.png", 25, 145},
        {&m_btnUpdates, kTabUpdatesCommand, 1949, L"Updates", L"Data\\Images\\UI-Updates.png", 145, 250},
        {&m_btnNews, kTabNewsCommand, 1948, L"News", L"Data\\Images\\UI-News.png", 250, 355},
    };
    for (const auto& t : tabs) {
        t.button->Create(GetLanguageText(t.textId, t.english), WS_CHILD | WS_VISIBLE, CRect(t.left, 40, t.right, 74),
                         this, t.id);
        // ContentPicture keeps ownership of the icon, so nothing is freed when the dialog closes.
        t.button->AddImage(ContentPicture(t.icon, RGB(255, 255, 255)), 6, 5, RGB(255, 255, 255), FALSE);
        t.button->m_nCaptionX = 34;
        t.button->m_crBackground = RGB(230, 230, 230);
    }
    // Must agree with OnSize. For a client area of 720 by 590 this is 27, 76, 694, 564, thus 667
    // by 488, the same as cx - 53 and cy - 102 there.
    const CRect area(27, 76, client.Width() - 26, client.Height() - 26);
    m_wndNews.m_pOwner = this;
    m_wndNews.Create(area, this);
    m_wndNews.ShowWindow(SW_HIDE);
    m_wndNews.LoadPage(m_strNewsPage);
    m_wndUpdates.m_pOwner = this;
    m_wndUpdates.Create(area, this);
    m_wndUpdates.ShowWindow(SW_HIDE);
    m_wndUpdates.Init();
    // Created last on purpose: OnSize takes this page's window as the sign that all three exist.
    m_wndDownloads.m_pOwner = this;
    m_wndDownloads.Create(area, this);
    m_wndDownloads.ShowWindow(SW_HIDE);
    m_wndDownloads.CreateControls();
    m_nConnectionState = 1;
    if (m_nInitialTab == kContentTabNews || m_nInitialTab == kContentTabDownloads) ShowTab(m_nInitialTab);
    SetTimer(kSearchTimer, 100);
    return TRUE;
}

void CContentTabsDialog::ShowTab(int tab) {
    // All pages are hidden first, so no two can overlap, whichever was showing before.
    m_wndNews.ShowWindow(SW_HIDE);
    m_wndUpdates.ShowWindow(SW_HIDE);
    m_wndDownloads.ShowWindow(SW_HIDE);
    const struct {
        CBCButton* button;
        int tab;
    } buttons[] = {{&m_btnNews, kContentTabNews}, {&m_btnUpdates, kContentTabUpdates},
                   {&m_btnDownloads, kContentTabDownloads}};
    for (const auto& b : buttons) {
        b.button->m_crBackground = b.tab == tab ? RGB(255, 255, 255) : RGB(230, 230, 230);
        b.button->Invalidate();
    }
    if (tab == kContentTabNews) m_wndNews.ShowWindow(SW_SHOW);
    else if (tab == kContentTabUpdates) m_wndUpdates.ShowWindow(SW_SHOW);
    else if (tab == kContentTabDownloads) {
        // Activated while still hidden, so this work comes before the page is shown.
        m_wndDownloads.Activate();
        m_wndDownloads.ShowWindow(SW_SHOW);
    }
}

void CContentTabsDialog::OnConnectionOk() {
    // Only the waiting state 1 can become 2. After a failure the state is 3, and a later success
    // from another page does not undo it.
    if (m_nConnectionState == 1) m_nConnectionState = 2;
}

void CContentTabsDialog::OnConnectionFailed() { m_nConnectionState = 3; }

void CContentTabsDialog::OnTimer(uintptr_t id) {
    if (id != kSearchTimer) return CCustomDialog::OnTimer(id);
    // Stopped at the first tick, so the opening search is started at most once.
    KillTimer(kSearchTimer);
    if (m_nInitialTab != kContentTabDownloads) return;
    m_wndDownloads.SetSearchText(m_strSearchText);
    // Posted after the text has been set, so the search runs from the message queue and finds the
    // text in place.
    m_wndDownloads.PostMessage(WM_COMMAND, kDownloadsSearch);
}

void CContentTabsDialog::OnSize(UINT type, int cx, int cy) {
    // The resize during setup can arrive before the pages exist, and moving them would then have
    // no window to act on.
    if (m_wndDownloads.m_hWnd) {
        for (CWnd* tab : {static_cast<CWnd*>(&m_wndNews), static_cast<CWnd*>(&m_wndUpdates),
                          static_cast<CWnd*>(&m_wndDownloads)})
            tab->MoveWindow(27, 76, cx - 53, cy - 102);
        m_wndDownloads.Layout();
    }
    CCustomDialog::OnSize(type, cx, cy);
}

BOOL CContentTabsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kTabNewsCommand: ShowTab(kContentTabNews); return TRUE;
        case kTabUpdatesCommand: ShowTab(kContentTabUpdates); return TRUE;
        case kTabDownloadsCommand: ShowTab(kContentTabDownloads); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

void InstallContentTabs() { SetContentBrowser(&g_contentTabsOpener); }
// From here on GetContentBrowser returns null, so callers have to test it before opening.
void UninstallContentTabs() { SetContentBrowser(nullptr); }
