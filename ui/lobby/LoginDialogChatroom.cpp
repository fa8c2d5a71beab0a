/*
 * Asks for a chat name and a rank before the user enters a chatroom. The dialog starts with the
 * name and rank of the last visit, read from the profile. The rank button opens a popup whose
 * answer comes back as a window message and updates the button. Login then either stores both
 * values in the profile or signs in through the lobby client, depending on the mode. The dialog
 * stays open after an empty name or a refused sign-in.
 */
#include "ui/lobby/LoginDialogChatroom.h"

#include <algorithm>
#include <cwchar>

#include "app/VrelApp.h"
#include "core/GameHistory.h"
#include "core/LanguageTable.h"
#include "net/QelInternetServer.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/gui/Edit.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"

namespace {

constexpr COLORREF kLoginWhite = RGB(255, 255, 255);
constexpr UINT kLoginVisible = WS_CHILD | WS_VISIBLE;
const wchar_t* const kChatUserSection = L"InternetChatUser";

// The profile the lobby client writes too.
CString ChatProfilePath() {
    // A configured profile path wins; otherwise Profile.ini in the user data folder is used. Reads
    // and writes both go through here and so meet in the same file.
    const CString set = qel::GetProfileIniPath();
    return set.IsEmpty() ? qel::JoinPath(qel::GetUserDataFolder(), L"Profile.ini") : set;
}

CString ReadChatProfile(const wchar_t* key) {
    return qel::GetPrivateProfileString(kChatUserSection, key, CString(), ChatProfilePath());
}

void WriteChatProfile(const wchar_t* key, const CString& value) {
    qel::WritePrivateProfileString(kChatUserSection, key, value, ChatProfilePath());
}

// Ranks run from 1 to 5. A stored 0 becomes 1 and a 9 becomes 5.
int ClampSkill(int skill) { return std::clamp(skill, 1, 5); }

// A decimal number at the start of the text; 0 when there is none.
int LeadingNumber(const CString& text) {
    const wchar_t* s = text.GetString();
    wchar_t* end = nullptr;
    const long n = std::wcstol(s, &end, 10);
    // wcstol leaves end at the start when it read no digits. "3abc" gives 3, and an empty text
    // gives 0.
    if (end == s) return 0;
    // The limit keeps the cast to int from losing bits where long is wider: 5000000000 gives 1000,
    // which ClampSkill turns into 5.
    return static_cast<int>(std::clamp<long>(n, -1000, 1000));
}

}  // namespace

CString RankImageFile(int skill) {
    return FormatString(L"Data\\Images\\PlayerRank-Small-%d.png", ClampSkill(skill));
}

CLoginDialog_Chatroom2::CLoginDialog_Chatroom2(CWnd* parent) : CCustomDialog(134, parent) {}

CLoginDialog_Chatroom2::~CLoginDialog_Chatroom2() = default;

BOOL CLoginDialog_Chatroom2::OnInitDialog() {
    // 1.
    CCustomDialog::OnInitDialog();
    const CString caption = GetLanguageText(761, L"Chatroom Sign-in");
    SetWindowText(caption);
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 300;
    m_nMinHeight = 200;
    SetWindowPos(nullptr, 0, 0, 290, 170, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect window;
    GetWindowRect(&window);
    // The positions below come from the size the window really has after SetWindowPos, not from
    // the requested one.
    const int w = window.Width(), h = window.Height();
    // 2.
    m_wndFrame.Create(CRect(25, 45, w - 50, h - 100), this);
    CWnd* frame = &m_wndFrame;
    // 3-5.
    m_lblSkill.CreateStatic(GetLanguageText(762, L"Your Skill:"), kLoginVisible, CRect(10, 10, 68, 34), frame);
    m_lblSkill.m_crBackground = kLoginWhite;
    m_btnSkill.Create(L"", kLoginVisible, CRect(68, 10, 170, 34), frame, kSkillButton);
    m_btnSkill.m_crBackground = kLoginWhite;
    m_btnSkill.SetTextOffsetX(20);
    m_lblName.CreateStatic(GetLanguageText(547, L"Username:"), kLoginVisible, CRect(10, 35, 70, 59), frame);
    m_lblName.m_crBackground = kLoginWhite;
    // 6. A single line that cannot grow past what the box shows.
    m_editName = std::make_unique<CEdit>();
    m_editName->Create(kLoginVisible | WS_BORDER | WS_TABSTOP, CRect(70, 38, 220, 56), frame, kNameBox);
    // Cuts an overlong name from the profile to 1000 characters before it reaches the box.
    m_editName->SetWindowText(ReadChatProfile(L"LastChatName").Left(1000));
    // 7.
    m_nSkill = ClampSkill(LeadingNumber(ReadChatProfile(L"LastChatSkill")));
    UpdateSkillButton();
    // 8.
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank70.bmp", kMagenta, FALSE);
    auto button = [&](CBCButton& b, int textId, const wchar_t* english, UINT id, const CRect& r) {
        b.Create(GetLanguageText(textId, english), kLoginVisible, r, this, id);
        b.AddImage(&m_bmpButton, 0, 0, kMagenta, FALSE);
        b.m_nAlignment = 6;
        b.m_crBackground = RGB(168, 174, 186);
    };
    // Both buttons are 70 wide with a gap of 10. At a window width of 290 Login spans 115 to 185
    // and Cancel 195 to 265.
    button(m_btnLogin, 763, L"Login", IDOK, CRect(w - 175, h - 45, w - 105, h - 17));
    button(m_btnCancel, 137, L"Cancel", IDCANCEL, CRect(w - 95, h - 45, w - 25, h - 17));
    m_editName->SetFocus();
    // FALSE tells the dialog code that the focus was set here; TRUE would let it move the focus to
    // its own default control.
    return FALSE;
}

void CLoginDialog_Chatroom2::UpdateSkillButton() {
    // The images are cleared first because the button holds a pointer to m_bmpRank, which is
    // reloaded in place. Without this, each choice would add one more image entry to the button.
    m_btnSkill.ClearImages();
    m_btnSkill.SetWindowText(GetRankName(m_nSkill));
    m_bmpRank.LoadImageFile(RankImageFile(m_nSkill), kMagenta, FALSE);
    m_btnSkill.AddImage(&m_bmpRank, 2, 5, kMagenta, FALSE);
    m_btnSkill.Invalidate();
}

void CLoginDialog_Chatroom2::OnSkillButton() {
    CRect r;
    m_btnSkill.GetWindowRect(&r);
    auto* popup = new CGeneralPopup2(this);
    popup->m_nTextMargin = 24;
    for (int skill = 1; skill <= 5; ++skill) popup->AddItem(RankImageFile(skill), GetRankName(skill), skill, 0, L"");
    // The button's id goes along so that WindowProc can tell from wParam which popup has answered.
    // Each item's value is the rank itself, from 1 to 5.
    popup->ShowAt(r.left - 7, r.top - 2, 200, this, kSkillButton);
}

void CLoginDialog_Chatroom2::OnPopupChoice(int value) {
    m_nSkill = ClampSkill(value);
    UpdateSkillButton();
}

BOOL CLoginDialog_Chatroom2::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A high word of 0 is a button click; other notifications of the button go to the base class.
    if (LOWORD(wParam) == kSkillButton && HIWORD(wParam) == 0) {
        OnSkillButton();
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

LRESULT CLoginDialog_Chatroom2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPopupAnswer) {
        // The message carries just the popup's id, and the chosen value is read from the popup's
        // static member. The message counts as handled even when the id is another one.
        if (static_cast<UINT>(wParam) == kSkillButton) OnPopupChoice(CGeneralPopup2::m_nChosenValue);
        return 1;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

void CLoginDialog_Chatroom2::ShowError(const CString& text) {
    CWarningDialog box(0, GetLanguageText(53, L"Error"), text, false, this);
    box.DoModal();
}

// Closes the dialog through EndDialog after a success. On the other paths it returns with the
// dialog open, so the user can correct the name or try again.
void CLoginDialog_Chatroom2::OnOK() {
    CString name;
    m_editName->GetWindowText(name);
    if (name.IsEmpty()) {
        ShowError(GetLanguageText(764, L"Enter a Username"));
        return;
    }
    // Set before the sign-in, so it also holds the name of a refused attempt. Callers read it
    // after IDOK.
    m_strName = name;
    if (m_nMode == kModeLAN) {
        WriteChatProfile(L"LastChatName", name);
        WriteChatProfile(L"LastChatSkill", FormatString(L"%d", m_nSkill));
        EndDialog(IDOK);
        return;
    }
    // A client set on the dialog goes before the program's one. When neither exists, the sign-in
    // fails with the general message below.
    CQelInternetServer* lobby = m_pLobby ? m_pLobby : (g_pApp ? g_pApp->m_pLobbyClient : nullptr);
    CString error;
    if (lobby && lobby->UserLogin(1, name, CString(), m_nSkill, false, error)) {
        EndDialog(IDOK);
        return;
    }
    // A text from the server is shown as it is. The general one covers a missing client and a
    // failure that brought no text.
    if (error.IsEmpty())
        error = GetLanguageText(729, L"Unable to communicate to server.\n\nPossible causes:\n- You are not connected to "
                                     L"the internet.\n- Game Servers are down.\n\nSuggestion:\n- Open a browser to "
                                     L"verify your internet connection.");
    ShowError(error);
}
