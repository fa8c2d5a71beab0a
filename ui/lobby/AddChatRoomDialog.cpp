/*
 * Collects a room name and a password in a small form and passes them to the lobby client.
 * OnInitDialog builds both rows from one table; OnOK copies the boxes into the string members,
 * checks them in order and calls AddRoom last. Each failed check returns without ending the
 * dialog, so the user can correct the entries.
 */
#include "ui/lobby/AddChatRoomDialog.h"

#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "net/QelInternetServer.h"
#include "platform/gui/Edit.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MessageDialogs.h"

namespace {

constexpr UINT kRoomVisible = WS_CHILD | WS_VISIBLE;

// Box kind 0 under the "Error" title; DoModal returns only when the user has closed it, so OnOK
// resumes afterwards.
void ShowRoomWarning(int textId, const wchar_t* english) {
    CWarningDialog box(0, GetLanguageText(53, L"Error"), GetLanguageText(textId, english), false, nullptr);
    box.DoModal();
}

}  // namespace

CQelInternetServerAddChatRoomDialog::CQelInternetServerAddChatRoomDialog(CWnd* parent)
    : CCustomDialog(134, parent), m_pLobby(g_pApp ? g_pApp->m_pLobbyClient : nullptr) {}

CQelInternetServerAddChatRoomDialog::~CQelInternetServerAddChatRoomDialog() {
    // Done in the destructor's body, while the frame, labels and edits still exist as members.
    if (m_hWnd) DestroyWindow();
}

bool CQelInternetServerAddChatRoomDialog::IsPlainRoomText(const CString& text) {
    // Explicit ranges keep the test independent of the locale: "Room1" passes, while "Room 1"
    // fails at the blank and "Zoë" at its last letter.
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))) return false;
    }
    return true;
}

BOOL CQelInternetServerAddChatRoomDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(523, L"Create Room"));
    m_bResizable = false;
    m_nMinWidth = 350;
    m_nMinHeight = 220;
    SetWindowPos(nullptr, 0, 0, 240, 170, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndFrame.CreateSubWindow();
    // Read after CreateSubWindow. The rows are children of this content window, so their
    // coordinates count from its corner, not the dialog's.
    CWnd* content = m_wndFrame.m_pContent;
    const struct {
        CBCStatic2* label;
        int textId;
        const wchar_t* english;
        // Points at the member's unique_ptr, so the loop below can create the edit directly into
        // it.
        std::unique_ptr<CEdit>* edit;
        DWORD style;
        int top;
    } rows[] = {{&m_lblName, 524, L"Room Name:", &m_editName, 0, 10},
                // Masked: the room's password is not shown to whoever looks on.
                {&m_lblPassword, 525, L"Password:", &m_editPassword, ES_PASSWORD, 35}};
    for (const auto& row : rows) {
        row.label->CreateStatic(GetLanguageText(row.textId, row.english), kRoomVisible,
                                CRect(7, row.top, 80, row.top + 20), content);
        row.label->m_crBackground = RGB(255, 255, 255);
        *row.edit = std::make_unique<CEdit>();
        (*row.edit)->Create(kRoomVisible | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | row.style,
                            CRect(80, row.top + 1, 170, row.top + 19), content, kEditId);
        if (g_DefaultFont) (*row.edit)->SetFont(g_DefaultFont, TRUE);
        (*row.edit)->SetLimitText(kMaxChars);
    }
    AddOKCancelButtons();
    return TRUE;
}

void CQelInternetServerAddChatRoomDialog::OnOK() {
    m_strRoomName = m_editName->WindowText();
    m_strPassword = m_editPassword->WindowText();
    // An empty name is turned down without a message. An empty password goes on, because
    // IsPlainRoomText accepts it, and makes a room without one.
    if (m_strRoomName.IsEmpty()) return;
    if (!IsPlainRoomText(m_strRoomName)) {
        ShowRoomWarning(526, L"Room Names are resticted to [a-z][A-Z][0-9].");
        return;
    }
    if (!IsPlainRoomText(m_strPassword)) {
        ShowRoomWarning(527, L"Passwords are resticted to [a-z][A-Z][0-9].");
        return;
    }
    // The lobby client has told the user of a refusal; the entries stay for another try.
    if (m_pLobby && m_pLobby->AddRoom(m_strRoomName, m_strPassword)) EndDialog(IDOK);
}
