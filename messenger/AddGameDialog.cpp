/*
 * Asks for a seat's key and password, has the web server check them, and keeps the answer for the
 * caller. OK reads and trims both fields, sends them in one request and waits in a pumping loop
 * until that request ends. A refused, failed or unreadable reply ends in an error box with the
 * dialog still open, so the user can correct the fields. On success the raw and the parsed reply
 * are stored before the dialog closes with IDOK.
 */
#include "messenger/AddGameDialog.h"

#include "core/LanguageTable.h"
#include "toolkit/GeneralSubWindow.h"
#include "net/BCCurl.h"
#include "net/PBEMGameHost.h"
#include "platform/Clock.h"
#include "platform/gui/Font.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/BCButton.h"

CAddGameDialog::CAddGameDialog(CWnd* parent) : CCustomDialog(134, parent) {}

BOOL CAddGameDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(2521, L"Add Game"));
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 350;
    m_nMinHeight = 220;
    SetWindowPos(nullptr, 0, 0, 400, 160, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_Frame.Create(CRect(15, 35, client.Width() - 30, client.Height() - 90), this);
    m_Frame.CreateSubWindow();
    CWnd* content = m_Frame.m_pContent;

    const CString keyText = GetLanguageText(2522, L"Game (example: Omega11-Feb11-P01):");
    const CString passwordText = GetLanguageText(2523, L"Password (example: 57086513):");
    const int keyWidth = GetTextWidth(keyText, nullptr), passwordWidth = GetTextWidth(passwordText, nullptr);
    m_lblKey.CreateStatic(keyText, WS_CHILD | WS_VISIBLE, CRect(10, 8, 10 + keyWidth + 20, 33), content);
    m_lblKey.m_crBackground = RGB(255, 255, 255);
    m_editKey.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                     CRect(keyWidth + 25, 12, 350, 29), content, 1000);
    m_lblPassword.CreateStatic(passwordText, WS_CHILD | WS_VISIBLE, CRect(10, 33, 10 + passwordWidth + 20, 58), content);
    m_lblPassword.m_crBackground = RGB(255, 255, 255);
    // Shown as typed: the game's creator handed it out as plain digits.
    m_editPassword.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                          CRect(passwordWidth + 25, 37, 350, 54), content, 1000);
    m_Frame.m_pContent->SetContentSize(100, 58);
    AddOKCancelButtons();
    m_editKey.SetFocus();
    // By the Windows convention FALSE says the focus was already placed, here in the key field;
    // TRUE would ask for the default control to get it.
    return FALSE;
}

std::string CAddGameDialog::Verify(const CString& key, const CString& password) {
    CBCCurl request;
    request.m_strName = "VerifyPlayerKeyAndPassword";
    request.SetURL(GetWebServerSettings().m_strBaseAddress + "/ServerAssets/PBEM/VerifyPlayerKeyAndPassword.php");
    request.AddFormFieldW("PlayerKey", key);
    // The game's name is the key without its last four characters, the seat: "Omega11-Feb11-P01"
    // gives "Omega11-Feb11". A key shorter than four is sent with an empty game name.
    request.AddFormFieldW("GameName", key.GetLength() >= 4 ? key.Left(key.GetLength() - 4) : CString());
    request.AddFormFieldW("Password", password);
    request.m_iTimeout = kVerifyTimeoutSeconds;
    // An empty string does not parse as a reply, so a request that cannot start ends in OnOK like
    // a wrong password.
    if (!request.StartAsync()) return std::string();
    // The dialog stays drawn while the server thinks; OK cannot be pressed twice.
    EnableWindow(FALSE);
    while (request.IsBusy()) {
        qel::gui::PumpUntilIdle();
        qel::SleepMs(10);
    }
    EnableWindow(TRUE);
    return request.GetResponseString();
}

void CAddGameDialog::OnOK() {
    // Cleared first, so the early return below leaves no success behind.
    m_bVerified = false;
    m_editKey.GetWindowText(m_strKey);
    m_editPassword.GetWindowText(m_strPassword);
    m_strKey.Trim();
    m_strPassword.Trim();
    const std::string reply = Verify(m_strKey, m_strPassword);
    qel::messenger::VerifyReply parsed = qel::messenger::ParseVerifyReply(reply);
    if (!parsed.verified) {
        CWarningDialog box(0, GetLanguageText(53, L"Error"), GetLanguageText(2524, L"Wrong Game or Password"), false,
                           this);
        box.DoModal();
        return;
    }
    CWarningDialog box(1, GetLanguageText(52, L"Notification"), GetLanguageText(2525, L"Game Added"), false, this);
    box.DoModal();
    m_bVerified = true;
    m_strReply = reply;
    // Moved last: parsed is not read again after this.
    m_Reply = std::move(parsed);
    EndDialog(IDOK);
}
