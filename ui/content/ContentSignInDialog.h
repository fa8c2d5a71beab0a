// CContentSignInDialog: "Account Sign-in", the official account's name and
// password for sharing and voting. Login signs in to the lobby server with
// the account and closes only once the server accepted it; the lobby client
// then holds the account that the content requests send.
#pragma once

#include <memory>

#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CEdit;

class CContentSignInDialog : public CCustomDialog {
public:
    static constexpr UINT kNameBox = 1000, kPasswordBox = 1001;

    explicit CContentSignInDialog(CWnd* parent = nullptr);
    ~CContentSignInDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblName, m_lblPassword;
    CBCButton m_btnLogin, m_btnCancel;
    std::unique_ptr<CEdit> m_editName, m_editPassword;
    CMaskedBitmap m_bmpButton;

private:
    void ShowError(const CString& text);
};
