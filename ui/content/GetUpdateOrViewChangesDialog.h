// CGetUpdateOrViewChangesDialog: the main menu's question after its update
// check found a newer version: view the changes, download, or cancel. It only
// records which action button ended it; the main menu acts on the choice.
#pragma once

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"

constexpr UINT kPromptViewChanges = 8779;
constexpr UINT kPromptDownload = 8266;

class CGetUpdateOrViewChangesDialog : public CCustomDialog {
public:
    explicit CGetUpdateOrViewChangesDialog(CWnd* parent = nullptr);
    ~CGetUpdateOrViewChangesDialog() override;

    void SetNewVersion(const CString& version) { m_strNewVersion = version; }
    BOOL OnInitDialog() override;
    // 0, or the command of the action button that closed the dialog.
    int GetPressedCommand() const { return m_nPressedCommand; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CString m_strNewVersion;
    int m_nPressedCommand = 0;
    CBCStatic2 m_lblMessage;
    CBCButton m_btnViewChanges, m_btnDownload, m_btnCancel;
};

// Makes the main menu ask with this dialog.
void InstallNewVersionPrompt();
void UninstallNewVersionPrompt();
