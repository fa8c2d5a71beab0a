// CBugReportDialog ("Bug Report"): first checks that the web server can be
// reached (a probe on its own worker thread, polled every 100 ms), then shows
// the form filled with the name and e-mail of an earlier report, the program's
// version and a description of the computer; "Send" posts the report.
#pragma once

#include <memory>
#include <vector>

#include "net/BCInternetServerProxy.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CEdit;

// Two lines: the operating system (uname) and the physical memory (sysinfo).
CString GetComputerDetails();

class CBugReportDialog : public CCustomDialog {
public:
    static constexpr UINT kSend = 1006, kBoxId = 8306, kProbeTimer = 10;
    static constexpr int kTimeoutSeconds = 10;

    explicit CBugReportDialog(CWnd* parent = nullptr);
    ~CBugReportDialog() override;

    BOOL OnInitDialog() override;
    void OnSend();
    // The probe's outcome, polled by timer 10.
    void OnTimer(uintptr_t id) override;

    CGeneralWindow m_wndFrame;
    CBCInternetServerProxy m_Probe;
    CMaskedBitmap m_bmpIcon, m_bmpButton;
    CBCStatic2 m_lblSearching;
    std::unique_ptr<CEdit> m_editName, m_editEmail, m_editTitle, m_editDescription;
    CBCStatic2 m_lblVersion, m_lblDetails;
    std::vector<std::unique_ptr<CBCStatic2>> m_Labels;  // the form's fixed labels
    CBCButton m_btnSend, m_btnCancel;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowForm(bool show);
};
