// The busy indicators: the one process-wide progress window that long
// operations wrap themselves in (Begin / End pairs, which may nest), and the
// splash window shown while the program starts.
#pragma once

#include "platform/gui/ProgressBar.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/MaskedBitmap.h"

class CProgressDialog;

extern CProgressDialog* g_pProgressDialog;  // made by the first Begin, never destroyed
extern bool g_bProgressShown;
extern bool g_bProgressBar;     // the run under way shows the bar
extern int g_nProgressNesting;  // Begin calls not yet ended
extern int g_nProgressPos;      // 0 to 100
extern CString g_strProgressCaption;
extern CString g_strProgressText;  // the second line, may be empty

class CProgressDialog : public CCustomDialog {
public:
    CProgressDialog(const CString& caption, CWnd* parent);
    ~CProgressDialog() override;

    // Shows the window (sized for the caption) unless it shows already.
    static void Begin(const CString& caption, bool withBar = false);
    static void End();
    // These store the state; the window shows it when it is shown.
    static void SetCaption(const CString& text);
    static void SetText(const CString& text);
    static void SetPosition(int percent);
    static void SetPositionAndText(int percent, const CString& text);
    static void Refresh();
    static void HideIfIdle();
    static void CreateGlobal();

    BOOL CreateModeless(CWnd* parent) override;
    BOOL OnInitDialog() override;
    void UpdateControls();

    static constexpr UINT kIdleTimer = 17;

    CBCStatic2 m_lineTop;
    CMaskedBitmap m_bmpStopwatch;
    CBCStatic2 m_lblStopwatch;
    CBCStatic2 m_lblText;
    CProgressCtrl m_ctlProgress;
    int m_nShownPos = 0;
    CString m_strShownCaption;
    CString m_strShownText;

protected:
    void OnTimer(uintptr_t id) override;

private:
    void Layout();
};
