/*
 * Builds the start-up window from picture labels and one-pixel black lines, laid out for 400 by
 * 320. The first call of ShowLoadingProgress makes it 350 high for the progress label, and each
 * call rewrites that label from the two global counters. CloseSplashDialog destroys and deletes
 * the object behind g_pSplashDialog, so that object must come from new.
 */
#include "toolkit/SplashDialog.h"

#include "core/LanguageTable.h"
#include "platform/Random.h"
#include "toolkit/CustomDialog.h"

CSplashDialog* g_pSplashDialog = nullptr;
int g_nImagesLoaded = 0;
int g_nImagesToLoad = 0;
CString (*g_pfnLocalizedFilePath)(const CString& path) = nullptr;

const wchar_t* const CSplashDialog::kPictures[8] = {
    L"Data\\Images\\SplashScreen-Ww260.bmp",    L"Data\\Images\\SplashScreen-WW264.bmp",
    L"Data\\Images\\SplashScreen-WW299.bmp",    L"Data\\Images\\SplashScreen-WW2124.bmp",
    L"Data\\Images\\SplashScreen-WW90.bmp",     L"Data\\Images\\SplashScreen-WW68.bmp",
    L"Data\\Images\\SplashScreen-WW2Normandy.bmp", L"Data\\Images\\SplashScreen-WW2Soviet.bmp"};

namespace {

constexpr int kWidth = 400;

void MakeLabel(CBCStatic2& label, const CRect& rect, CWnd* parent, COLORREF face, DWORD visible = WS_VISIBLE) {
    label.CreateStatic(L"", WS_CHILD | visible, rect, parent);
    label.m_crBackground = face;
}

}  // namespace

CSplashDialog::CSplashDialog(CWnd* parent) : CDialog(134, parent) { m_templateSize = DialogTemplateSize(134); }

CSplashDialog::~CSplashDialog() {
    if (m_hWnd) DestroyWindow();
    // Only the registered splash clears the global; destroying another instance leaves it alone.
    if (g_pSplashDialog == this) g_pSplashDialog = nullptr;
}

BOOL CSplashDialog::Create(CWnd* parent) { return CDialog::Create(134, parent); }

BOOL CSplashDialog::OnInitDialog() {
    BOOL result = CDialog::OnInitDialog();
    SetWindowText(GetLanguageText(25, L"Qel"));
    SetWindowPos(&wndTop, 0, 0, kWidth, 320, SWP_NOMOVE);
    m_nHeight = 320;

    CString top = L"Data\\Images\\SplashScreen-Top.bmp";
    m_bmpTop.Load(g_pfnLocalizedFilePath ? g_pfnLocalizedFilePath(top) : top);
    MakeLabel(m_lblTop, CRect(0, 0, 200, 80), this, RGB(255, 255, 255));
    m_lblTop.AddImage(&m_bmpTop, 0, 0, kMagenta, FALSE);

    m_bmpSplash.Load(kPictures[qel::Rand() % 8]);
    MakeLabel(m_lblSplash, CRect(0, 80, kWidth, 319), this, RGB(255, 255, 255));
    m_lblSplash.AddImage(&m_bmpSplash, 0, 0, kMagenta, FALSE);

    // The side lines are 350 high from the start, so when the window grows only the bottom line
    // has to move.
    MakeLabel(m_lineLeft, CRect(0, 0, 1, 350), this, RGB(0, 0, 0));
    MakeLabel(m_lineRight, CRect(kWidth - 1, 0, kWidth, 350), this, RGB(0, 0, 0));
    MakeLabel(m_lineTop, CRect(0, 0, kWidth, 1), this, RGB(0, 0, 0));
    MakeLabel(m_lineBottom, CRect(0, 319, kWidth, 320), this, RGB(0, 0, 0));

    m_bmpNotice.Load(L"Data\\Images\\SplashNotice.bmp");
    // The width of the years shifts picture and text left together, so the text ends at x 187 of
    // the label: with t = 60 the picture starts at 109 and the text at 127.
    int t = GetTextWidth(kYears, nullptr);
    MakeLabel(m_lblNotice, CRect(200, 1, kWidth - 1, 80), this, RGB(255, 255, 255));
    m_lblNotice.AddImage(&m_bmpNotice, 169 - t, 12, kMagenta, FALSE);
    m_lblNotice.AddText(kYears, 187 - t, 12);

    // The 0 leaves out WS_VISIBLE: the label starts at y 319, where the bottom line lies until
    // ShowLoadingProgress moves it to 349.
    MakeLabel(m_lblProgress, CRect(1, 319, kWidth - 1, 349), this, RGB(120, 120, 120), 0);
    m_lblProgress.SetWindowText(GetLanguageText(531, L""));
    m_lblProgress.m_crText = RGB(250, 250, 250);
    m_lblProgress.m_nCaptionX = 15;
    return result;
}

void CloseSplashDialog() {
    CSplashDialog* splash = g_pSplashDialog;
    if (!splash) return;
    // Cleared before the window goes, so code that runs during the destruction no longer finds the
    // splash through the global.
    g_pSplashDialog = nullptr;
    if (splash->IsWindow()) splash->DestroyWindow();
    delete splash;
}

void CSplashDialog::ShowLoadingProgress() {
    // The height doubles as the flag for the one-time growth: 320 means not grown yet.
    if (m_nHeight == 320) {
        m_nHeight = 350;
        SetWindowPos(nullptr, 0, 0, kWidth, 350, SWP_NOMOVE | SWP_NOZORDER);
        m_lineBottom.SetWindowPos(nullptr, 0, 349, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_lblProgress.ShowWindow(SW_SHOW);
        for (CBCStatic2* b : {&m_lblProgress, &m_lineBottom, &m_lineLeft, &m_lineRight}) b->RedrawWindow();
    }
    CString text;
    text.Format(GetLanguageText(1104, L"Loading Images (%d/%d)"), g_nImagesLoaded, g_nImagesToLoad);
    m_lblProgress.SetWindowText(text);
    m_lblProgress.RedrawWindow();
}

BOOL CSplashDialog::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(r, RGB(255, 255, 255));
    // TRUE reports the background as erased, so no default erasing follows.
    return TRUE;
}
