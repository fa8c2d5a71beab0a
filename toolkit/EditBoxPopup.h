// CEditBoxPopup: a one-line text entry that opens at a screen point. Enter
// on a non-empty text reports it (WM_POPUP_CHOSEN, sent); Escape reports
// WM_POPUP_DISMISSED; a click elsewhere or leaving the application closes it
// too. The text stays in m_strText for the owner to read while handling the
// report. Create with new; it deletes itself.
#pragma once

#include <memory>

#include "platform/String.h"
#include "toolkit/PopupWnd.h"

class CEdit;

class CEditBoxPopup : public CPopupWnd {
public:
    CEditBoxPopup(int x, int y, int width, CWnd* owner, int notifyId);
    ~CEditBoxPopup() override;

    // Puts the text in and selects it.
    void SetText(const CString& text);
    void SetTextLimit(int maxChars) { m_nTextLimit = maxChars; }
    void Show();
    virtual void OnItemCommand(UINT id);
    BOOL PreTranslateMessage(MSG* msg) override;

    // The entered text (line breaks removed), valid while the owner handles the report.
    static CString m_strText;
    // True while an edit popup exists.
    static bool m_bOpen;

    // A click elsewhere or leaving the application reports WM_POPUP_CHOSEN
    // with the text typed so far; clear it to have those reported as
    // WM_POPUP_DISMISSED. Escape is always a dismissal.
    bool m_bReportOnDismiss = true;
    int m_nTextLimit = 1000000;
    std::unique_ptr<CEdit> m_pEdit;

    static constexpr UINT kEditId = 19999;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    UINT PrepareReport(UINT message) override;

private:
    void OnEditChange();
    bool m_bEscaped = false;
    bool m_bInChange = false;
};
