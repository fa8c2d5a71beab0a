/*
 * Collects a game name, draws the passwords and sends them to the web server as one form; the
 * dialog closes with IDOK only when the reply's result is "Success". The name is an editable
 * prefix plus a fixed date suffix, and both the keys shown and the player names sent are built
 * from it. The passwords are drawn once in OnInitDialog, so the key list, the request and the
 * getters agree however often the host tries again. SetGameSettings has to come before the dialog
 * runs, because the key list and OnOK do nothing without settings. CPBEMGameCreation runs the
 * dialog and keeps its results.
 */
#include "ui/content/UploadPBEMGameDialog.h"

#include <sys/random.h>

#include <ctime>

#include "app/ShellServices.h"
#include "core/BCXMLDocument.h"
#include "core/LanguageTable.h"
#include "net/BCCurl.h"
#include "net/PBEMGameHost.h"
#include "platform/gui/Edit.h"
#include "toolkit/MessageDialogs.h"
#include "ui/content/ContentRequests.h"
#include "ui/setup/SetupSeams.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr COLORREF kPBEMWhite = RGB(255, 255, 255);

// A uniform value below n from the system's random source.
int PBEMRandomBelow(int n) {
    // limit is the largest multiple of n up to 256, and bytes from there on are drawn again, so b
    // % n favours no value. For n = 62 the limit is 256 - 8 = 248 and bytes 248 to 255 are
    // dropped. n must lie between 1 and 256: above that limit becomes 0 and no byte is ever
    // accepted.
    for (;;) {
        unsigned char b = 0;
        if (getrandom(&b, 1, 0) != 1) continue;
        const int limit = 256 - 256 % n;
        if (b < limit) return b % n;
    }
}

// The flag's file name without folders.
CString PBEMFlagFileName(const CString& path) {
    // Stays -1 when the path has no separator, so that Mid(0) returns the whole text; "a/b.bmp"
    // gives cut = 1 and "b.bmp".
    int cut = -1;
    for (int i = 0; i < path.GetLength(); ++i)
        if (path[i] == L'/' || path[i] == L'\\') cut = i;
    return path.Mid(cut + 1);
}

// Plain ranges rather than iswalnum, which can also accept accented letters depending on the
// locale.
bool IsPBEMNameCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-';
}

class CPBEMGameCreation : public IPBEMGameUpload {
public:
    bool Run(CWorldBuildDesc& settings) override {
        CUploadPBEMGameDialog dialog(nullptr);
        dialog.SetGameSettings(&settings);
        const bool ok = dialog.DoModal() == IDOK;
        // The results are copied because the dialog ends with this call. They are copied after a
        // cancel too, so a caller has to go by the returned value.
        m_strName = dialog.GetGameName();
        m_strHost = dialog.GetHostPassword();
        for (int i = 1; i <= 10; ++i) m_astrPasswords[i] = dialog.GetPassword(i);
        return ok;
    }
    CString GetGameName() const override { return m_strName; }
    CString GetHostPassword() const override { return m_strHost; }
    CString GetPassword(int player) const override {
        // Players count from 1, so slot 0 stays unused; other numbers give an empty text.
        return player >= 1 && player <= 10 ? m_astrPasswords[player] : CString();
    }

private:
    CString m_strName, m_strHost, m_astrPasswords[11];
};

}  // namespace

CUploadPBEMGameDialog::CUploadPBEMGameDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CUploadPBEMGameDialog::~CUploadPBEMGameDialog() {
    if (m_hWnd) DestroyWindow();
}

CString CUploadPBEMGameDialog::MakePassword(int length) {
    static const wchar_t kCharacters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    CString password;
    // 62 is the length of kCharacters (26 + 26 + 10) and must change with it.
    for (int i = 0; i < length; ++i) password += kCharacters[PBEMRandomBelow(62)];
    return password;
}

BOOL CUploadPBEMGameDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(2114, L"New Game (Create)"));
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 350, 410, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_lblExplanation.CreateStatic(
        GetLanguageText(2127, L"You can change the default name of the game. Valid characters: A-Z, a-z, 0-9, and dash; "
                              L"5-20 characters.\n\nThe player keys are used to allow client players to log-in to "
                              L"their game.  You need to copy these keys and give one key to each player.  For "
                              L"security reasons, they are only valid once."),
        WS_CHILD | WS_VISIBLE, CRect(10, 10, 290, 110), &m_wndFrame);
    m_lblExplanation.m_crBackground = kPBEMWhite;
    m_lblExplanation.m_nTextFormat = DT_WORDBREAK;
    // The caption is moved into a text box that wraps at 275 pixels, then emptied so that the text
    // stands in one place only.
    m_lblExplanation.ClearTexts();
    m_lblExplanation.AddTextBox(m_lblExplanation.WindowText(), 0, 0, 275);
    m_lblExplanation.SetWindowText(L"");
    m_lblName.CreateStatic(GetLanguageText(2126, L"Game Name:"), WS_CHILD | WS_VISIBLE, CRect(10, 115, 90, 135),
                           &m_wndFrame);
    m_lblName.m_crBackground = kPBEMWhite;

    // The name is not secret, but each run should offer a new one.
    static const wchar_t* kWords[] = {L"Alpha", L"Beta",       L"Kappa",  L"Delta", L"Epsilon",
                                      L"Zeta",  L"Omega",      L"Domination", L"Empire", L"Conquest"};
    // Gives names like "Alpha42". The longest, "Domination" with two digits, has 12 characters and
    // fits the field's limit of 14.
    m_strPrefix = FormatString(L"%s%d", kWords[PBEMRandomBelow(10)], PBEMRandomBelow(100));
    static const wchar_t* kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"June",
                                       L"July", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    CString month;
    int day = 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_mon runs from 0 to 11, so the month texts are 699 to 710 and March is 701. If the local
    // time cannot be had, the suffix becomes "-0".
    if (localtime_r(&now, &local)) {
        month = GetLanguageText(699 + local.tm_mon, kMonths[local.tm_mon]);
        day = local.tm_mday;
    }
    m_strSuffix = FormatString(L"-%s%d", month.GetString(), day);

    m_pName = std::make_unique<CEdit>();
    m_pName->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(90, 116, 193, 134), &m_wndFrame,
                    kPBEMNameEdit);
    m_pName->SetLimitText(14);
    // OnNameChanged returns at once while this is set, so text put in by the program is not taken
    // for typing.
    m_bCleaning = true;
    m_pName->SetWindowText(m_strPrefix);
    m_bCleaning = false;
    m_lblSuffix.CreateStatic(m_strSuffix, WS_CHILD | WS_VISIBLE, CRect(193, 115, 273, 135), &m_wndFrame);
    m_lblSuffix.m_crBackground = kPBEMWhite;

    // Every seat gets a password of letters and digits from the system's
    // random source: rand() would repeat from run to run.
    for (int i = 1; i <= 10; ++i) m_astrPasswords[i] = MakePassword(kPasswordLength);
    // The hosting seat is sent as player 0 and keeps its password outside the array.
    m_strHostPassword = MakePassword(kPasswordLength);

    m_pKeys = std::make_unique<CEdit>();
    m_pKeys->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                    CRect(15, 145, 290, 295), &m_wndFrame, kPBEMKeysEdit);
    // Comes after the passwords and the key field, both of which it reads.
    UpdatePlayerKeys(GetGameName());
    AddOKCancelButtons();
    return TRUE;
}

// Lists play-by-email players only, one per line, as in "Player 2 Key: Alpha42-Mar7-P02:" followed
// by the password. The part before the colon has the form OnOK stores in the player's m_strText1,
// so the two formats must change together.
void CUploadPBEMGameDialog::UpdatePlayerKeys(const CString& gameName) {
    if (!m_pKeys || !m_pSettings) return;
    CString text;
    const int count = static_cast<int>(m_pSettings->m_Players.size());
    for (int i = 1; i <= count; ++i) {
        const CPlayer* player = m_pSettings->FindPlayer(i);
        if (!player || player->m_iKind != enumPBEMPlayer) continue;
        if (!text.IsEmpty()) text += L"\r\n";
        text += FormatString(L"Player %d Key: %s-P%02d:%s", i, gameName.GetString(), i, m_astrPasswords[i].GetString());
    }
    m_pKeys->SetWindowText(text);
}

CString CUploadPBEMGameDialog::GetKeysText() const { return m_pKeys ? m_pKeys->WindowText() : CString(); }

void CUploadPBEMGameDialog::OnNameChanged() {
    if (!m_pKeys || !m_pName || m_bCleaning) return;
    const CString typed = m_pName->WindowText();
    CString clean;
    int removed = 0;
    for (int i = 0; i < typed.GetLength(); ++i) {
        if (IsPBEMNameCharacter(typed[i])) clean += typed[i];
        else ++removed;
    }
    // One beep for each character dropped: pasting "a b_c" leaves "abc" and beeps twice.
    for (int i = 0; i < removed; ++i) ShellBeep(500, 10);
    m_strPrefix = clean;
    // The field is rewritten only when something was dropped, because rewriting moves the caret to
    // the end and would disturb typing in the middle of the name.
    if (removed > 0) {
        m_bCleaning = true;
        m_pName->SetWindowText(clean);
        m_pName->SetSel(clean.GetLength(), clean.GetLength());
        m_bCleaning = false;
    }
    UpdatePlayerKeys(GetGameName());
}

void CUploadPBEMGameDialog::ShowError(int textId, const wchar_t* english) {
    // Stored before the box opens, so GetLastError can already give it while the box is up.
    m_strLastError = GetLanguageText(textId, english);
    CWarningDialog box(0, GetLanguageText(53, L"Error"), m_strLastError, false, this);
    box.DoModal();
}

void CUploadPBEMGameDialog::OnOK() {
    if (!m_pName || !m_pSettings) return;
    m_strPrefix = m_pName->WindowText();
    // These cases leave the dialog open without a message and without a request.
    if (m_strPrefix.IsEmpty() || m_strPrefix.Find(L' ') >= 0 || !m_pSettings->IsPBEMGame()) return;
    m_strLastError.Empty();
    const CString name = GetGameName();
    CBCCurl request;
    request.SetURL(GetWebServerSettings().m_strBaseAddress + "/ServerAssets/PBEM/AddNewGame.php");
    request.AddFormFieldW("GameName", name);
    request.AddFormFieldW("RequiredAppVersion", GetContentVersionDigits());
    request.AddFormField("Player0Name", "Server");
    request.AddFormFieldW("Player0Password", m_strHostPassword);
    const int count = static_cast<int>(m_pSettings->m_Players.size());
    for (int i = 1; i <= count; ++i) {
        CPlayer* player = m_pSettings->FindPlayer(i);
        // Only local and play-by-email players are registered. The others are skipped without
        // renumbering, so the fields may run Player1, Player3.
        if (!player || (player->m_iKind != enumLocalPlayer && player->m_iKind != enumPBEMPlayer)) continue;
        player->m_strText1 = FormatString(L"%s-P%02d", name.GetString(), i);
        player->m_strText2.Empty();
        const std::string n = "Player" + std::to_string(i);
        request.AddFormFieldW(n + "Name", player->GetName());
        request.AddFormFieldW(n + "Flag", PBEMFlagFileName(player->GetFlagImagePath()));
        request.AddFormField(n + "Encryption", "");
        request.AddFormFieldW(n + "Password", m_astrPasswords[i]);
    }
    // Bounded, and the windows keep painting while it runs.
    request.m_iTimeout = kTimeoutSeconds;
    RunContentRequest(request);
    // Stays empty when the transfer fails, which then ends in the general connection message, as
    // does an answer not known here.
    std::string result;
    if (request.HasSucceeded()) {
        CBCXMLDocument reply;
        reply.Parse(request.GetResponseString());
        result = reply.GetRoot().GetChildValue("Result");
    }
    if (result == "Success") {
        EndDialog(IDOK);
        return;
    }
    // The dialog stays open after an error, so the host can change the name and press OK again
    // with the same passwords.
    if (result == "IllegalGameName") ShowError(2460, L"Error uploading the data.  Illegal game-name.");
    else if (result == "GameNameAlreadyExists")
        ShowError(2458, L"Error uploading the data.  The game-name already exists.");
    else ShowError(2457, L"Error uploading the data.  Make sure you are connected to the internet.");
}

BOOL CUploadPBEMGameDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // No notification code is checked: OnNameChanged works from the field's current text, so an
    // extra call gives the same result.
    if (LOWORD(wParam) == kPBEMNameEdit) {
        OnNameChanged();
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void InstallPBEMGameCreation() {
    SetPBEMGameUploadFactory([] { return std::make_unique<CPBEMGameCreation>(); });
}
void UninstallPBEMGameCreation() { SetPBEMGameUploadFactory({}); }
