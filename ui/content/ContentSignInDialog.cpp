/*
 * Builds a small dialog with name and password boxes and signs in through the shared lobby client.
 * Setup sizes the window first and then places the controls from its measured size. Pressing Login
 * checks both boxes, then asks the server; only an accepted sign-in closes the dialog, while every
 * failure shows a message and leaves the typed text in place.
 */
#include "ui/content/ContentSignInDialog.h"

#include "core/LanguageTable.h"
#include "platform/ProfileIni.h"
#include "platform/gui/Edit.h"
#include "toolkit/MessageDialogs.h"
#include "ui/content/ContentRequests.h"

namespace {

constexpr COLORREF kSignInWhite = RGB(255, 255, 255);
constexpr UINT kSignInVisible = WS_CHILD | WS_VISIBLE;

}  // namespace

CContentSignInDialog::CContentSignInDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CContentSignInDialog::~CContentSignInDialog() = default;

BOOL CContentSignInDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(L"Account Sign-in");
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 300;
    m_nMinHeight = 200;
    SetWindowPos(nullptr, 0, 0, 300, 175, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect window;
    // Measured after the resize, because the frame and the buttons are placed from the actual
    // width and height.
    GetWindowRect(&window);
    const int w = window.Width(), h = window.Height();
    m_wndFrame.Create(CRect(25, 45, w - 50, h - 100), this);
    // The labels and edit boxes are children of the frame, so their coordinates count from its
    // corner; the buttons belong to the dialog itself.
    CWnd* frame = &m_wndFrame;
    m_lblName.CreateStatic(GetLanguageText(547, L"Username:"), kSignInVisible, CRect(10, 10, 75, 34), frame);
    m_lblPassword.CreateStatic(GetLanguageText(525, L"Password:"), kSignInVisible, CRect(10, 37, 75, 61), frame);
    for (CBCStatic2* label : {&m_lblName, &m_lblPassword}) label->m_crBackground = kSignInWhite;
    m_editName = std::make_unique<CEdit>();
    m_editName->Create(kSignInVisible | WS_BORDER | WS_TABSTOP, CRect(75, 13, 225, 31), frame, kNameBox);
    // The name of the last account sign-in; its password is never kept.
    m_editName->SetWindowText(qel::GetProfileString(L"InternetChatUser", L"LastOfficialName").Left(1000));
    m_editPassword = std::make_unique<CEdit>();
    m_editPassword->Create(kSignInVisible | WS_BORDER | WS_TABSTOP | ES_PASSWORD, CRect(75, 40, 225, 58), frame,
                           kPasswordBox);
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank70.bmp", kMagenta, FALSE);
    auto button = [&](CBCButton& b, int textId, const wchar_t* english, UINT id, const CRect& r) {
        b.Create(GetLanguageText(textId, english), kSignInVisible, r, this, id);
        b.AddImage(&m_bmpButton, 0, 0, kMagenta, FALSE);
        b.m_nAlignment = 6;
        b.m_crBackground = RGB(168, 174, 186);
    };
    // With a width of 300, Login spans 125 to 195 and Cancel 205 to 275: both 70 wide, 10 apart
    // and 25 from the right edge.
    button(m_btnLogin, 763, L"Login", IDOK, CRect(w - 175, h - 45, w - 105, h - 17));
    button(m_btnCancel, 137, L"Cancel", IDCANCEL, CRect(w - 95, h - 45, w - 25, h - 17));
    // Reads back the remembered name: if there is one, the user only has to type the password, so
    // the focus goes there.
    CString name;
    m_editName->GetWindowText(name);
    (name.IsEmpty() ? m_editName : m_editPassword)->SetFocus();
    // FALSE tells the dialog code that the focus has been set here; TRUE would let it move the
    // focus to its default control.
    return FALSE;
}

void CContentSignInDialog::ShowError(const CString& text) {
    // Modal over this dialog, so the call returns only after the user has closed the message.
    CWarningDialog box(0, GetLanguageText(53, L"Error"), text, false, this);
    box.DoModal();
}

void CContentSignInDialog::OnOK() {
    CString name, password;
    m_editName->GetWindowText(name);
    m_editPassword->GetWindowText(password);
    // Both boxes are checked before the server is asked, name first, so two empty boxes give only
    // the message about the name.
    if (name.IsEmpty()) {
        ShowError(GetLanguageText(764, L"Enter a Username"));
        return;
    }
    if (password.IsEmpty()) {
        ShowError(L"Enter a Password");
        return;
    }
    CString error;
    // The base handler is not called, so this is the one path in the function that closes the
    // dialog.
    if (SignInContentAccount(name, password, error)) {
        EndDialog(IDOK);
        return;
    }
    // An empty text means that no server answer can be shown, so general advice takes its place. A
    // text from the server is shown unchanged.
    if (error.IsEmpty())
        error = GetLanguageText(729, L"Unable to communicate to server.\n\nPossible causes:\n- You are not connected to "
                                     L"the internet.\n- Game Servers are down.\n\nSuggestion:\n- Open a browser to "
                                     L"verify your internet connection.");
    ShowError(error);
}
