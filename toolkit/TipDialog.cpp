/*
 * Shows numbered tip pages in a modal dialog that runs inside the constructor, so the tip and the
 * out-of-tips flag are settled when the destructor writes them to the profile. OnInitDialog builds
 * the controls, reads the stored tip, steps on unless the tips had run out, and shows the page.
 * Previous and Next change m_nTip and then call ShowTip, which also sets the flag. The toggle is
 * stored as soon as it changes.
 */
#include "toolkit/TipDialog.h"

#include "core/BCString.h"
#include "core/LanguageTable.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "toolkit/ToolkitPictures.h"

bool g_bTipDialogOpen = false;

namespace {

constexpr UINT kIdToggle = 8193;
constexpr UINT kIdPrevious = 8036;
constexpr UINT kIdNext = 8035;
constexpr UINT kIdHtml = 1001;
const wchar_t kSection[] = L"Preferences";

// A picture of the graphics bundle, or the dialog's own copy of the file.
CMaskedBitmap* BundlePicture(const wchar_t* file, CMaskedBitmap& own) {
    if (CMaskedBitmap* shared = ToolkitPicture(file)) return shared;
    // A width of 0 means that the copy is not loaded yet, so later toggles reuse a loaded one.
    if (own.GetWidth() == 0) own.LoadWithKeyColor(file, kMagenta, FALSE);
    return &own;
}

}  // namespace

CTipDialog::CTipDialog(CWnd* parent) : CCustomDialog(134, parent) {
    // Set before DoModal, which returns only once the dialog is closed; the destructor clears it.
    g_bTipDialogOpen = true;
    DoModal();
}

CTipDialog::~CTipDialog() {
    SetCurrentTip(m_nTip);
    qel::WriteProfileString(kSection, L"RanOutOfTips", m_bRanOutOfTips ? L"1" : L"0");
    if (m_hWnd) DestroyWindow();
    g_bTipDialogOpen = false;
}

CString CTipDialog::TipPagePath(int tip) {
    CString name = tip < 0 ? CString(L"\\Data\\TipOfTheDay\\Tip-End.html")
                           : FormatString(L"\\Data\\TipOfTheDay\\Tip-%d.html", tip);
    if (g_pHtmlPageServices) name = g_pHtmlPageServices->GetLocalizedFilePath(name);
    // The separators in front are cut off after the localized lookup, so JoinPath gets a path
    // relative to the program folder.
    name.TrimLeft(L"\\/");
    return qel::JoinPath(qel::GetProgramFolder(), name);
}

bool CTipDialog::ShouldShowTipDialog() {
    CString show = qel::GetProfileString(kSection, L"ShowTipDialog", L"1");
    // Only a leading 0 turns the tips off; an empty or different value counts as on.
    if (!show.IsEmpty() && show[0] == L'0') return false;
    // A missing entry counts as 1 here but as 0 in GetCurrentTip. NextTipIndex turns that 0 into
    // 1, so both lead to the first page.
    const int tip = qel::GetProfileInt(kSection, L"CurrentTip", 1);
    // The page is looked for where ShowTip reads it: under the program folder.
    return qel::FileExists(TipPagePath(tip));
}

int CTipDialog::GetCurrentTip() { return qel::GetProfileInt(kSection, L"CurrentTip", 0); }

void CTipDialog::SetCurrentTip(int tip) { qel::WriteProfileInt(kSection, L"CurrentTip", tip); }

BOOL CTipDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(1111, L"Tip of the Day"));
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 500;
    m_nMinHeight = 400;
    SetWindowPos(nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();

    m_wndArea.Create(CRect(25, 45, w - 50, h - 100), this);
    m_bmpPicture.LoadWithKeyColor(L"Data\\Images\\TipOfTheDay.png", RGB(255, 255, 255), FALSE);
    m_lblPicture.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(2, 2, 102, h - 101), &m_wndArea);
    m_lblPicture.m_crBackground = g_crButtonFace;
    m_lblPicture.AddImage(&m_bmpPicture, 0, 0, kMagenta, FALSE);

    m_wndHtml.m_bHideScrollBars = true;
    m_wndHtml.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(105, 2, w - 56, h - 101), &m_wndArea, kIdHtml);

    m_bShowAtStart = true;
    // On the buttons' row, inside the frame: its mark and its words share one line.
    m_btnShowAtStart.Create(GetLanguageText(1113, L"Show Tip of the Day"), WS_CHILD | WS_VISIBLE,
                            CRect(25, h - 45, 185, h - 17), this, kIdToggle);
    m_btnShowAtStart.m_nCaptionX = 20;
    m_btnShowAtStart.m_crBackground = g_crButtonFace;
    UpdateCheckBox();

    auto makeButton = [&](CBCStatic2& button, int textId, const wchar_t* english, int left, UINT id) {
        button.Create(GetLanguageText(textId, english), WS_CHILD | WS_VISIBLE, CRect(left, h - 45, left + 90, h - 17),
                      this, id);
        button.AddImage(&Skin(DialogSkin::ButtonBlank90), 0, 0, kMagenta, FALSE);
        button.m_nAlignment = 6;
        button.m_crBackground = g_crButtonFace;
    };
    makeButton(m_btnPrevious, 1380, L"< Previous", 190, kIdPrevious);
    makeButton(m_btnNext, 590, L"Next >", 285, kIdNext);
    AddCloseButton();

    m_nTip = GetCurrentTip();
    CString ranOut = qel::GetProfileString(kSection, L"RanOutOfTips", L"0").Left(5);
    // With tip 3 stored and the flag at 0, the dialog opens on tip 4. After the tips ran out the
    // index stays, so a page added since under that number is shown and not skipped.
    if (!ranOut.IsEmpty() && ranOut[0] == L'0') NextTipIndex();
    ShowTip();
    return TRUE;
}

void CTipDialog::UpdateCheckBox() {
    // The old mark is removed first, so the new one replaces it instead of being added to it.
    m_btnShowAtStart.ClearImages();
    CMaskedBitmap* mark = m_bShowAtStart ? BundlePicture(L"Data\\Skins\\Default\\Check1.bmp", m_bmpCheck1)
                                         : BundlePicture(L"Data\\Skins\\Default\\Check2.bmp", m_bmpCheck2);
    m_btnShowAtStart.AddPlacedImage(mark, 1, kMagenta, FALSE);  // at the left, centred on the caption's line
    m_btnShowAtStart.Invalidate();
}

void CTipDialog::SetShowAtStart(bool show) {
    m_bShowAtStart = show;
    qel::WriteProfileString(kSection, L"ShowTipDialog", show ? L"1" : L"0");
    UpdateCheckBox();
}

// Steps on only while the current page exists, so the index stops one past the last page: with
// pages 1 to 3, Next goes from 3 to 4 and then stays at 4. A 0 becomes 1 without a look at the
// files.
void CTipDialog::NextTipIndex() {
    if (m_nTip == 0) {
        m_nTip = 1;
        return;
    }
    if (qel::FileExists(TipPagePath(m_nTip))) ++m_nTip;
}

// Never goes below 1. From one past the last page it returns to the last page.
void CTipDialog::PreviousTipIndex() {
    if (m_nTip > 1) --m_nTip;
    else m_nTip = 1;
}

void CTipDialog::ShowTip() {
    // Reset on each call, so going back from the end page to a real tip clears the flag.
    m_bRanOutOfTips = false;
    CString text = CBCString::ReadTextFile(TipPagePath(m_nTip));
    // An empty text brings up the end page, which TipPagePath gives for a negative number.
    if (text.IsEmpty()) {
        text = CBCString::ReadTextFile(TipPagePath(-1));
        m_bRanOutOfTips = true;
    }
    // Without page services the text is shown with its placeholders unexpanded.
    if (g_pHtmlPageServices) text = g_pHtmlPageServices->ExpandManualPlaceholders(text, nullptr);
    m_wndHtml.SetHtml(text);
}

BOOL CTipDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kIdToggle: SetShowAtStart(!m_bShowAtStart); return TRUE;
    case kIdPrevious:
        PreviousTipIndex();
        ShowTip();
        return TRUE;
    case kIdNext:
        NextTipIndex();
        ShowTip();
        return TRUE;
    default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}
