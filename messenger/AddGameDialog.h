// CAddGameDialog: the user types a seat's key and password; the web server
// verifies them, and on success the caller adds the game.
#pragma once

#include <string>

#include "messenger/MessengerRules.h"
#include "platform/gui/Edit.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CAddGameDialog : public CCustomDialog {
public:
    // The longest wait for the server's answer; the window keeps painting.
    static constexpr int kVerifyTimeoutSeconds = 10;

    explicit CAddGameDialog(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Results, read after DoModal returned IDOK.
    bool m_bVerified = false;
    std::string m_strReply;
    CString m_strKey;
    CString m_strPassword;
    qel::messenger::VerifyReply m_Reply;

    CGeneralWindow m_Frame;
    CBCStatic2 m_lblKey, m_lblPassword;
    CEdit m_editKey, m_editPassword;

private:
    // The request on its worker, the window pumping until it ends.
    std::string Verify(const CString& key, const CString& password);
};
