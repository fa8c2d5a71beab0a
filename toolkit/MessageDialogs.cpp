/*
 * Builds three modal message boxes on the shared dialog base. Each OnInitDialog lets the base set
 * itself up, fixes the title and minimum size, then creates its labels and buttons. The warning
 * box sizes itself from its measured text, the message box keeps its size and scrolls the text,
 * and the exit box adds a pair of options whose state lives in m_nChoice. Warning boxes also count
 * themselves in g_bWarningDialogOpen from construction to destruction.
 */
#include "toolkit/MessageDialogs.h"

#include <algorithm>

#include "core/LanguageTable.h"
#include "toolkit/GeneralSubWindow.h"

int g_bWarningDialogOpen = 0;

namespace {

constexpr COLORREF kLabelFace = RGB(168, 174, 184);
constexpr int kIconLeft = 30, kIconTop = 45, kIconRight = 73, kIconBottom = 88;

void MakeLabel(CBCStatic2& label, const CString& text, const CRect& rect, CWnd* parent, COLORREF face) {
    label.CreateStatic(text, WS_CHILD | WS_VISIBLE, rect, parent);
    label.m_crBackground = face;
}

void AddBottomButtons(CCustomDialog& dialog, bool okCancel) {
    if (okCancel) dialog.AddOKCancelButtons();
    else dialog.AddCloseButton();
}

// Leaves the actual size to the caller, because the warning box knows its own only after measuring
// the text.
void SetFixedSize(CCustomDialog& dialog, const CString& title, int minWidth, int minHeight) {
    dialog.SetWindowText(title);
    dialog.m_bResizable = false;
    dialog.m_nMinWidth = minWidth;
    dialog.m_nMinHeight = minHeight;
}

void Resize(CWnd& wnd, int width, int height) {
    wnd.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

}  // namespace

// ---- CWarningDialog ----

CWarningDialog::CWarningDialog(int kind, const CString& title, const CString& message, bool okCancel, CWnd* parent)
    : CCustomDialog(134, parent), m_nKind(kind), m_strTitle(title), m_strMessage(message), m_bOKCancel(okCancel) {
    // Counted from construction, so a box that exists but is not yet shown already holds the count
    // up.
    ++g_bWarningDialogOpen;
}

CWarningDialog::~CWarningDialog() {
    // The window goes first, while the labels and the bitmaps they point to still exist and the
    // box is still counted.
    if (m_hWnd) DestroyWindow();
    --g_bWarningDialogOpen;
}

BOOL CWarningDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetFixedSize(*this, m_strTitle, 350, 220);
    // The label holds the text as it is measured: broken into lines of at
    // most 800 pixels, so that it fits the box sized from it.
    CString text = WordWrapText(m_strMessage, 800, nullptr);
    MakeLabel(m_lblMessage, text, CRect(75, 55, 250, 75), this, kLabelFace);
    // Must use the same width as the wrapping above, or the measured height would not match the
    // lines shown.
    CSize size = GetTextSize(text, 800, nullptr);
    m_lblMessage.SizeToContent();
    // Text measuring 300 by 40 gives a box of 410 by 170; short text is treated as 188 wide, so
    // the box never gets narrower than 298.
    Resize(*this, std::max(size.cx, 188) + 110, size.cy + 130);
    m_bmpWarning.Load(L"Data\\Images\\WarningIcon.bmp");
    m_bmpCheck.Load(L"Data\\Images\\IconCheck.bmp");
    MakeLabel(m_lblIcon, L"", CRect(kIconLeft, kIconTop, kIconRight, kIconBottom), this, g_crButtonFace);
    if (m_nKind == 0) m_lblIcon.AddImage(&m_bmpWarning, 0, 0, kMagenta, FALSE);
    else if (m_nKind == 1) m_lblIcon.AddImage(&m_bmpCheck, 7, 7, kMagenta, FALSE);
    AddBottomButtons(*this, m_bOKCancel);
    return TRUE;
}

// ---- CMessageDialog ----

CMessageDialog::CMessageDialog(const CString& title, const CString& message, bool okCancel, CWnd* parent)
    : CCustomDialog(134, parent), m_strTitle(title), m_strMessage(message), m_bOKCancel(okCancel) {}

CMessageDialog::~CMessageDialog() {
    if (m_hWnd) DestroyWindow();
}

BOOL CMessageDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetFixedSize(*this, m_strTitle, 400, 250);
    Resize(*this, 400, 250);
    CRect client;
    GetClientRect(&client);
    int w = client.Width(), h = client.Height();
    m_wndText.Create(CRect(25, 45, w - 50, h - 100), this);
    m_wndText.CreateSubWindow();
    // The content panel is fetched only after CreateSubWindow, and the label becomes its child so
    // that it scrolls along.
    CGeneralSubWindow* content = m_wndText.m_pContent;
    // Lines leave room for the panel's scroll bar and the label's 5-pixel
    // text margin; the text starts at the top and the label grows with it, so
    // that all of it can be scrolled into view.
    const int wrapWidth = w - 65 - 17 - 5;
    // With a client area 400 wide, lines break at 313 pixels.
    CString wrapped = WordWrapText(m_strMessage, wrapWidth, nullptr);
    // Text 400 pixels high puts the bottom at 405 and the content height at 410; short text still
    // gets a label reaching down to 150.
    int bottom = std::max(150, 5 + GetTextSize(wrapped, wrapWidth, nullptr).cy);
    MakeLabel(m_lblMessage, wrapped, CRect(5, 5, w - 65, bottom), content, RGB(255, 255, 255));
    m_lblMessage.m_nCaptionY = 0;
    content->SetContentSize(0, bottom + 5);
    AddBottomButtons(*this, m_bOKCancel);
    return TRUE;
}

// ---- CExitGameDialog ----

CExitGameDialog::CExitGameDialog(const CString& message, CWnd* parent)
    : CCustomDialog(134, parent), m_strMessage(message) {}

CExitGameDialog::~CExitGameDialog() {
    if (m_hWnd) DestroyWindow();
}

BOOL CExitGameDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetFixedSize(*this, GetLanguageText(114, L"Exit?"), 350, 220);
    MakeLabel(m_lblMessage, m_strMessage, CRect(75, 55, 250, 75), this, kLabelFace);
    m_lblMessage.SizeToContent();
    m_bmpChecked.Load(L"Data\\Skins\\Default\\Check1.bmp");
    m_bmpUnchecked.Load(L"Data\\Skins\\Default\\Check2.bmp");
    // Holds a reference to each button, so the loops below work on the dialog's own members.
    struct Option {
        CBCStatic2& button;
        int textId;
        const wchar_t* english;
        int top;
        UINT id;
    } options[] = {{m_btnMainMenu, 115, L"Return to Main Menu", 90, 1400},
                   {m_btnExitApp, 116, L"Exit Application", 115, 1401}};
    for (Option& o : options) {
        o.button.Create(GetLanguageText(o.textId, o.english), WS_CHILD | WS_VISIBLE, CRect(100, o.top, 250, o.top + 25),
                        this, o.id);
        o.button.m_crBackground = kLabelFace;
        o.button.m_nCaptionX = 13;
    }
    // Marks whatever m_nChoice holds, so a value set before DoModal shows as the starting choice;
    // the images are in place before the buttons are sized.
    MarkChoice();
    for (Option& o : options) o.button.SizeToContent();
    Resize(*this, 360, 205);
    m_bmpWarning.Load(L"Data\\Images\\WarningIcon.bmp");
    // The icon window keeps a pointer to this member, so the bitmap must live as long as the
    // window does.
    m_wndIcon.m_pBitmap = &m_bmpWarning;
    m_wndIcon.m_crBackground = kLabelFace;
    m_wndIcon.CreateBitmapWindow(WS_VISIBLE, CRect(kIconLeft, kIconTop, kIconRight, kIconBottom), this, 0xFFFF);
    AddOKCancelButtons();
    return TRUE;
}

void CExitGameDialog::MarkChoice() {
    // The two options act as one pair of radio buttons.
    m_btnMainMenu.ClearImages();
    m_btnExitApp.ClearImages();
    m_btnMainMenu.AddImage(m_nChoice == 0 ? &m_bmpChecked : &m_bmpUnchecked, 0, 7, kMagenta, FALSE);
    m_btnExitApp.AddImage(m_nChoice == 1 ? &m_bmpChecked : &m_bmpUnchecked, 0, 7, kMagenta, FALSE);
    m_btnMainMenu.Invalidate();
    m_btnExitApp.Invalidate();
}

void CExitGameDialog::OnReturnToMainMenu() {
    // Only records the choice and leaves the box open. Nothing here resets it on Cancel, so a
    // caller needs the result of DoModal as well as m_nChoice.
    m_nChoice = 0;
    MarkChoice();
}

void CExitGameDialog::OnExitApplication() {
    m_nChoice = 1;
    MarkChoice();
}

BOOL CExitGameDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Looks at the control id alone; OK, Cancel and other commands go to the base class.
    switch (LOWORD(wParam)) {
        case 1400: OnReturnToMainMenu(); return TRUE;
        case 1401: OnExitApplication(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}
