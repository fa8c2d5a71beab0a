/*
 * Runs a small popup with one edit field and reports the typed text to its owner. OnEditChange
 * cleans and limits the text at each change, and Enter, Escape or an item command leads to
 * ReportAndClose. PrepareReport then copies the text into a static string that outlives the popup.
 * Because that string and the open flag are static, there should be one such popup at a time.
 */
#include "toolkit/EditBoxPopup.h"

#include "platform/gui/Edit.h"
#include "platform/gui/Font.h"
#include "platform/gui/Hooks.h"

CString CEditBoxPopup::m_strText;
bool CEditBoxPopup::m_bOpen = false;

namespace {
constexpr int kFirstItemId = 10000, kLastItemId = 20000;

// Removes every one of the characters; true when there was one.
bool RemoveAll(CString& text, const wchar_t* chars) {
    bool found = false;
    for (const wchar_t* c = chars; *c; ++c) found |= text.Remove(*c) > 0;
    return found;
}
}  // namespace

CEditBoxPopup::CEditBoxPopup(int x, int y, int width, CWnd* owner, int notifyId) : CPopupWnd(owner, notifyId) {
    m_bOpen = true;
    m_strText.Empty();
    if (!CreatePopupWindow(x, y, width)) return;
    m_pEdit = std::make_unique<CEdit>();
    m_pEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                    CRect(4, 4, width - 4, 23), this, kEditId);
    m_pEdit->SetFont(CFont::DefaultGuiFont());
    m_pEdit->SetFocus();
}

CEditBoxPopup::~CEditBoxPopup() { m_bOpen = false; }

void CEditBoxPopup::SetText(const CString& text) {
    if (!m_pEdit || !m_pEdit->m_hWnd) return;
    m_pEdit->SetWindowText(text);
    // Selects the first 1000 characters, so that typing replaces a shorter text as a whole.
    m_pEdit->SetSel(0, 1000);
    m_pEdit->ScrollCaret();
    m_pEdit->Invalidate();
}

void CEditBoxPopup::Show() {
    if (!m_hWnd) return;
    ShowWithHeight(27);
}

void CEditBoxPopup::OnItemCommand(UINT) { ReportAndClose(WM_POPUP_CHOSEN); }

BOOL CEditBoxPopup::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) return TRUE;
    // The layer queues a key's character beside the key itself: swallow it too.
    if (msg->message == WM_CHAR && msg->wParam == '\t') return TRUE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        m_bEscaped = true;
        ReportAndClose(WM_POPUP_DISMISSED);
        return TRUE;
    }
    return CPopupWnd::PreTranslateMessage(msg);
}

BOOL CEditBoxPopup::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == static_cast<int>(kEditId) && code == EN_CHANGE) {
        OnEditChange();
        return TRUE;
    }
    if (code == 0 && id >= kFirstItemId && id <= kLastItemId) {
        OnItemCommand(static_cast<UINT>(id));
        return TRUE;
    }
    return CPopupWnd::OnCommand(wParam, lParam);
}

void CEditBoxPopup::OnEditChange() {
    // SetWindowText below raises EN_CHANGE again; the flag keeps that nested call from doing the
    // work twice.
    if (m_bInChange || !m_pEdit || !m_pEdit->m_hWnd) return;
    m_bInChange = true;
    CString text = m_pEdit->WindowText();
    // The edit field is multiline and takes Enter as a line break, so a break found in the text is
    // how Enter is noticed.
    const bool enter = RemoveAll(text, L"\r\n");
    const bool tab = RemoveAll(text, L"\t");
    const bool wasEmpty = text.IsEmpty();
    auto putBack = [this](const CString& t) {
        m_pEdit->SetWindowText(t);
        m_pEdit->SetSel(t.GetLength(), t.GetLength());
        m_pEdit->ScrollCaret();
    };
    // A negative limit means none. With a limit of 5, "abcdefg" is cut to "abcde" and the caret
    // goes to the end.
    if (m_nTextLimit >= 0 && text.GetLength() > m_nTextLimit) {
        Beep(500, 10);
        text = text.Left(m_nTextLimit);
        putBack(text);
    }
    // Enter on an empty field chooses nothing; its line break is taken out below.
    if (enter && !wasEmpty) {
        m_bInChange = false;
        ReportAndClose(WM_POPUP_CHOSEN);
        return;
    }
    if (tab || enter) putBack(text);
    m_bInChange = false;
}

UINT CEditBoxPopup::PrepareReport(UINT message) {
    if (m_pEdit && m_pEdit->m_hWnd) {
        m_strText = m_pEdit->WindowText();
        RemoveAll(m_strText, L"\r\n");
    }
    // Where the owner asked for it, closing by other means than Escape counts as a choice.
    if (message == WM_POPUP_DISMISSED && m_bReportOnDismiss && !m_bEscaped) return WM_POPUP_CHOSEN;
    return message;
}
