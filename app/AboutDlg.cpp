/*
 * Builds the about box and switches between its two pages. OnInitDialog creates both pages once,
 * on the same rectangle, and hides the credits. A click on a tab label arrives in OnCommand as a
 * control id, which moves the tab outline and swaps the visible page. The controls and bitmaps are
 * members, so they last as long as the dialog object.
 */
#include "app/AboutDlg.h"

#include "app/ShellUtilities.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "platform/Random.h"
#include "toolkit/SplashDialog.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A captionX of 0 leaves the control's own caption position. The default id is for labels whose
// clicks OnCommand does not handle, so a tab label must pass its own.
void MakeLabel(CBCButton& label, const CString& text, const CRect& rect, CWnd* parent, int captionX = 0,
               UINT id = 0xFFFF) {
    label.Create(text, WS_CHILD | WS_VISIBLE, rect, parent, id);
    label.m_crBackground = kWhite;
    if (captionX) label.m_nCaptionX = captionX;
}

void MakeLink(CBCButtonURL& link, const CString& text, const CRect& rect, CWnd* parent, const wchar_t* url) {
    MakeLabel(link, text, rect, parent);
    link.m_crText = RGB(0, 0, 160);
    link.SetURL(url);
}

}  // namespace

CAboutDlg::CAboutDlg(CWnd* parent) : CCustomDialog(134, parent) {}

CAboutDlg::~CAboutDlg() {
    // The controls are members and are destroyed after this body, so the window goes first, while
    // they still exist.
    if (m_hWnd) DestroyWindow();
}

BOOL CAboutDlg::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(5, L"About"));
    ShowCloseButton(true);
    // The size is set before GetClientRect below, because the whole layout is derived from W and
    // H.
    SetWindowPos(nullptr, 0, 0, 480, 545, SWP_NOMOVE | SWP_NOZORDER);

    m_bmpTop.Load(GetLocalizedFilePath(L"Data\\Images\\SplashScreen-Top.bmp"));
    // Gives an index from 0 to 7, so kPictures must hold at least eight entries.
    m_nSplashPicture = qel::Rand() % 8;
    m_bmpSplash.Load(CSplashDialog::kPictures[m_nSplashPicture]);

    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndArea.Create(CRect(25, 45, W - 50, H - 100), this);
    for (CGeneralSubWindow* page : {&m_wndAboutPage, &m_wndCreditsPage}) {
        page->m_bNoScrollBars = true;
        page->Create(CRect(2, 60, W - 53, H - 163), &m_wndArea);
    }
    // Matches the outline position set below, so the box opens with the same state that OnAboutTab
    // produces.
    m_wndCreditsPage.ShowWindow(SW_HIDE);

    m_tabOutline.Create(1, W - 50, 10, &m_wndArea);
    m_tabOutline.SetTabPosition(15, 75);
    // The outline reaches 10 units past each label: 15 to 75 around About, 75 to 135 around
    // Credits. Moving a label means changing the matching SetTabPosition calls too.
    MakeLabel(m_btnTabAbout, GetLanguageText(5, L"About"), CRect(25, 15, 65, 45), &m_wndArea, 0, IDC_ABOUT_TAB);
    MakeLabel(m_btnTabCredits, GetLanguageText(6, L"Credits"), CRect(85, 15, 125, 45), &m_wndArea, 0,
              IDC_CREDITS_TAB);

    // About page
    MakeLabel(m_lblPicture, L"", CRect(15, 5, 415, 325), &m_wndAboutPage);
    m_lblPicture.AddImage(&m_bmpTop, 0, 0, kMagenta, FALSE);
    m_lblPicture.AddImage(&m_bmpSplash, 0, 80, kMagenta, FALSE);
    CString version;
    // Without an application object the version comes from the build constants. The temporary
    // string lives until the end of the statement, so its pointer stays valid during Format.
    version.Format(L"Version %s", (g_pApp ? g_pApp->GetVersionString()
                                          : FormatVersionString(kVersionMajor, kVersionMinor, kVersionBuild))
                                      .GetString());
    MakeLabel(m_lblVersion, version, CRect(15, 332, 200, 352), &m_wndAboutPage);
    MakeLink(m_btnWebsite, GetLanguageText(7, L"Visit the Dravenmoor Website"), CRect(15, 355, 185, 375),
             &m_wndAboutPage, L"https://qel.example.org/");

    // Credits page: our own lines.
    CWnd* credits = &m_wndCreditsPage;
    m_bmpNotice.Load(L"Data\\Images\\SplashNotice.bmp");
    MakeLink(m_btnMaker, GetLanguageText(8, L"Qel is made by the Qel project"), CRect(15, 5, 400, 25), credits,
             L"https://qel.example.org/project/");
    m_btnMaker.AddImage(&m_bmpNotice, 6, 4, kMagenta, FALSE);
    // Moves the caption right to make room for the notice picture, which starts at 6.
    m_btnMaker.m_nCaptionX = 30;
    MakeLabel(m_lblDeveloper, GetLanguageText(9, L"Design and programming: the Qel team"), CRect(15, 30, 400, 50),
              credits);
    MakeLink(m_btnPublisher, GetLanguageText(10, L"Published by the Qel community"), CRect(15, 55, 400, 75), credits,
             L"https://qel.example.org/community/");
    MakeLabel(m_lblTesters, GetLanguageText(11, L"Beta-Testers:"), CRect(15, 80, 400, 100), credits);
    const wchar_t* testers[5] = {L"The harbour group", L"The night-shift players", L"The map makers' circle",
                                 L"The play-by-email league", L"Everyone on the test server"};
    // Each row is 20 high, so the fifth ends at 200, just above the next heading at 205. A sixth
    // name would overlap it.
    for (int i = 0; i < 5; ++i)
        MakeLabel(m_lblTester[i], testers[i], CRect(15, 100 + 20 * i, 400, 120 + 20 * i), credits, 20);
    MakeLabel(m_lblPhotographs, GetLanguageText(12, L"Pictures drawn by the program's own picture tools"),
              CRect(15, 205, 400, 225), credits);
    MakeLabel(m_lblThanks, L"With thanks to:", CRect(15, 230, 400, 250), credits);
    MakeLabel(m_lblThanksLine[0], L"the makers of the free libraries Qel is built on", CRect(15, 250, 400, 270),
              credits, 20);
    MakeLabel(m_lblThanksLine[1], L"everyone who plays and reports faults", CRect(15, 270, 400, 290), credits, 20);

    AddCloseButton();
    return TRUE;
}

// The low word of wParam holds the control id. Ids other than the two tabs go to the base class.
BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case IDC_ABOUT_TAB: OnAboutTab(); return TRUE;
        case IDC_CREDITS_TAB: OnCreditsTab(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

void CAboutDlg::OnAboutTab() {
    m_tabOutline.SetTabPosition(15, 75);
    m_wndAboutPage.ShowWindow(SW_SHOW);
    m_wndCreditsPage.ShowWindow(SW_HIDE);
}

void CAboutDlg::OnCreditsTab() {
    m_tabOutline.SetTabPosition(75, 135);
    m_wndAboutPage.ShowWindow(SW_HIDE);
    m_wndCreditsPage.ShowWindow(SW_SHOW);
}
