/*
 * Keeps one progress window whose content lives in the globals, so the static calls work whether
 * or not the window exists. Begin counts the nesting, makes the window if needed and lays it out
 * when it is not up; the setters store values and pass through Refresh to UpdateControls, which
 * touches only what changed. End lowers the count, and the window is hidden once no Begin is open,
 * either there or by the idle timer.
 */
#include "toolkit/ProgressDialog.h"

#include <algorithm>

CProgressDialog* g_pProgressDialog = nullptr;
bool g_bProgressShown = false;
bool g_bProgressBar = false;
int g_nProgressNesting = 0;
int g_nProgressPos = 0;
CString g_strProgressCaption;
CString g_strProgressText;

namespace {

bool Shown() { return g_pProgressDialog && g_pProgressDialog->m_hWnd && g_bProgressShown; }

void MakeLabel(CBCStatic2& label, const CString& text, const CRect& rect, CWnd* parent) {
    label.CreateStatic(text, WS_CHILD | WS_VISIBLE, rect, parent);
    label.m_crBackground = g_crButtonFace;
}

}  // namespace

CProgressDialog::CProgressDialog(const CString& caption, CWnd* parent) : CCustomDialog(134, parent) {
    // The object registers itself, which is why CreateGlobal can drop the result of new.
    g_pProgressDialog = this;
    g_strProgressCaption = caption;
}

CProgressDialog::~CProgressDialog() {
    if (m_hWnd) DestroyWindow();
    // Only the registered dialog clears the pointer; another instance may have replaced it since.
    if (g_pProgressDialog == this) g_pProgressDialog = nullptr;
}

void CProgressDialog::CreateGlobal() {
    if (!g_pProgressDialog) new CProgressDialog(L"", nullptr);
    // The window may have gone with the whole tree (the display was reset).
    if (!g_pProgressDialog->m_hWnd) {
        // A new window starts hidden, so the flag must be cleared or Begin would skip Layout and
        // never show it.
        g_bProgressShown = false;
        g_pProgressDialog->CreateModeless(nullptr);
    }
}

BOOL CProgressDialog::CreateModeless(CWnd* parent) {
    if (!CCustomDialog::CreateModeless(parent)) return FALSE;
    CenterWindow();
    RedrawWindow();
    return TRUE;
}

BOOL CProgressDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(L"");
    m_bResizable = false;
    m_nMinWidth = 350;
    m_nMinHeight = 220;
    MakeLabel(m_lblText, g_strProgressCaption, CRect(80, 30, 80 + GetTextWidth(g_strProgressCaption, nullptr), 50),
              this);
    SetWindowPos(nullptr, 0, 0, 280, 125, SWP_NOMOVE | SWP_NOZORDER);
    MakeLabel(m_lineTop, L"", CRect(2, 24, 278, 25), this);
    m_bmpStopwatch.Load(L"Data\\Images\\Stopwatch.bmp");
    MakeLabel(m_lblStopwatch, L"", CRect(45, 30, 75, 60), this);
    m_lblStopwatch.AddImage(&m_bmpStopwatch, 0, 0, kMagenta, FALSE);
    m_ctlProgress.Create(PBS_SMOOTH, CRect(29, 70, 250, 95), this, static_cast<UINT>(-1));
    m_ctlProgress.SetRange(0, 100);
    m_ctlProgress.SetPos(0);
    g_nProgressPos = 0;
    m_nShownPos = 0;
    // A shown window without an open Begin never stays up longer than this.
    SetTimer(kIdleTimer, 1000);
    SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return TRUE;
}

// Each call must be matched by one End. A nested call takes over the caption, clears the second
// line and sets the position to 0, but keeps the window's size, since Layout runs only when the
// window is not up.
void CProgressDialog::Begin(const CString& caption, bool withBar) {
    ++g_nProgressNesting;
    g_bProgressBar = withBar;
    CreateGlobal();
    // Stored after CreateGlobal, because the constructor it may run sets the caption to an empty
    // string.
    g_strProgressCaption = caption;
    g_nProgressPos = 0;
    g_strProgressText = L"";
    if (!g_bProgressShown) g_pProgressDialog->Layout();
    g_pProgressDialog->UpdateControls();
}

void CProgressDialog::Layout() {
    g_bProgressShown = true;
    // The 130 leaves room for the stopwatch and margins around the text. A caption 100 pixels wide
    // gives 230; with a bar the width rises to 280, and the height from 90 to 125.
    int w = std::max(GetTextWidth(g_strProgressCaption, nullptr) + 130, 200);
    int h = 90;
    if (g_bProgressBar) {
        m_ctlProgress.ShowWindow(SW_SHOW);
        w = std::max(w, 280);
        h = 125;
    } else {
        m_ctlProgress.ShowWindow(SW_HIDE);
    }
    SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    UpdateControls();
    m_lineTop.SetWindowPos(nullptr, 0, 0, w - 4, 1, SWP_NOMOVE | SWP_NOZORDER);
    // The bar starts at x = 29, so w - 59 leaves 30 pixels at its right: at 280 it is 221 wide and
    // ends at 250, as created in OnInitDialog.
    m_ctlProgress.SetWindowPos(nullptr, 0, 0, w - 59, 25, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(SW_SHOW);
    SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Invalidate();
    RedrawWindow();
}

void CProgressDialog::End() {
    --g_nProgressNesting;
    HideIfIdle();
}

void CProgressDialog::SetCaption(const CString& text) {
    g_strProgressCaption = text;
    Refresh();
}

void CProgressDialog::SetText(const CString& text) {
    g_strProgressText = text;
    Refresh();
}

void CProgressDialog::SetPosition(int percent) {
    g_nProgressPos = percent;
    Refresh();
}

void CProgressDialog::SetPositionAndText(int percent, const CString& text) {
    g_nProgressPos = percent;
    g_strProgressText = text;
    Refresh();
}

void CProgressDialog::Refresh() {
    if (Shown()) g_pProgressDialog->UpdateControls();
}

void CProgressDialog::HideIfIdle() {
    // An inner End leaves the window up, since the outer Begin still counts.
    if (!g_bProgressShown || g_nProgressNesting > 0) return;
    g_bProgressShown = false;
    if (g_pProgressDialog && g_pProgressDialog->m_hWnd) g_pProgressDialog->ShowWindow(SW_HIDE);
}

// Compares the globals with what the window last showed, so repeated calls cost little: a second
// SetPosition(40) changes nothing. Begin relies on this when it calls here right after Layout has
// done so.
void CProgressDialog::UpdateControls() {
    if (g_strProgressCaption != m_strShownCaption || g_strProgressText != m_strShownText) {
        m_strShownCaption = g_strProgressCaption;
        m_strShownText = g_strProgressText;
        CString text = m_strShownCaption;
        if (!m_strShownText.IsEmpty()) {
            text += L"\r\n";
            text += m_strShownText;
        }
        m_lblText.SetWindowText(text);
        // The label is resized with its text, 10 pixels wider than measured and 30 high for the
        // two lines.
        m_lblText.SetWindowPos(nullptr, 0, 0, GetTextWidth(text, nullptr) + 10, 30, SWP_NOMOVE | SWP_NOZORDER);
        m_lblText.RedrawWindow();
    }
    if (g_nProgressPos != m_nShownPos) {
        // Recorded before the test for 100, so another refresh at 100 does not end the dialog
        // again.
        m_nShownPos = g_nProgressPos;
        if (m_nShownPos == 100) {
            // Done: the window goes now; the shown flag stays until the next
            // idle check, so a nested Begin meanwhile does not bring it back.
            EndDialog(IDOK);
            return;
        }
        if (g_bProgressBar) {
            m_ctlProgress.SetPos(m_nShownPos);
            m_ctlProgress.ShowWindow(SW_SHOW);
        }
    }
}

void CProgressDialog::OnTimer(uintptr_t id) {
    if (id == kIdleTimer) HideIfIdle();
    else CCustomDialog::OnTimer(id);
}
