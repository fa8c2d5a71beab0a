// The program's own message boxes, all skinned dialogs run modally:
// CWarningDialog (a message sized to its text with a warning or check icon),
// CMessageDialog (a fixed-size box whose long text scrolls) and
// CExitGameDialog (leave to the main menu or quit the program).
#pragma once

#include "toolkit/BitmapWindow.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

// How many warning boxes exist right now; the main window defers commands
// while any is open. A count, so that a nested box's end leaves it set.
extern int g_bWarningDialogOpen;

class CWarningDialog : public CCustomDialog {
public:
    // Kind 0 shows the warning icon, 1 the check icon, any other none.
    CWarningDialog(int kind, const CString& title, const CString& message, bool okCancel, CWnd* parent = nullptr);
    ~CWarningDialog() override;
    BOOL OnInitDialog() override;

    int m_nKind;
    CString m_strTitle;
    CString m_strMessage;
    bool m_bOKCancel;
    CBCStatic2 m_lblMessage;
    CMaskedBitmap m_bmpWarning;
    CMaskedBitmap m_bmpCheck;
    CBCStatic2 m_lblIcon;
};

class CMessageDialog : public CCustomDialog {
public:
    CMessageDialog(const CString& title, const CString& message, bool okCancel, CWnd* parent = nullptr);
    ~CMessageDialog() override;
    BOOL OnInitDialog() override;

    CGeneralWindow m_wndText;  // framed; its content panel scrolls the text
    CString m_strTitle;
    CString m_strMessage;
    bool m_bOKCancel;
    CBCStatic2 m_lblMessage;
};

class CExitGameDialog : public CCustomDialog {
public:
    explicit CExitGameDialog(const CString& message, CWnd* parent = nullptr);
    ~CExitGameDialog() override;
    BOOL OnInitDialog() override;
    void OnReturnToMainMenu();
    void OnExitApplication();

    CString m_strMessage;
    int m_nChoice = 0;  // 0 back to the main menu, 1 quit the program
    CBCStatic2 m_lblMessage;
    CMaskedBitmap m_bmpChecked;
    CMaskedBitmap m_bmpUnchecked;
    CBCStatic2 m_btnMainMenu;
    CBCStatic2 m_btnExitApp;
    CMaskedBitmap m_bmpWarning;
    CBitmapWindow m_wndIcon;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void MarkChoice();
};
