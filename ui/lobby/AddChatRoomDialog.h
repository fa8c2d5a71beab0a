// CQelInternetServerAddChatRoomDialog ("Create Room"): a new chat room of the
// Internet lobby, with or without a password, which the user then enters.
// OK ends the dialog only once the room was created and entered.
#pragma once

#include <memory>

#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CEdit;
class CQelInternetServer;

class CQelInternetServerAddChatRoomDialog : public CCustomDialog {
public:
    static constexpr UINT kEditId = 8124;
    static constexpr int kMaxChars = 40;

    explicit CQelInternetServerAddChatRoomDialog(CWnd* parent = nullptr);
    ~CQelInternetServerAddChatRoomDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Room names and passwords: a-z, A-Z and 0-9 only (an empty text passes).
    static bool IsPlainRoomText(const CString& text);

    CString m_strRoomName, m_strPassword;  // read from the boxes by OK
    CQelInternetServer* m_pLobby;          // the program's lobby client unless set
    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblName, m_lblPassword;
    std::unique_ptr<CEdit> m_editName, m_editPassword;
};
