/*
 * Joins a play-by-email seat from a typed key. OnOK splits the key and sends it to the server with
 * a newly made password. On "Success" it stores that password in the tracker list, and only then
 * does DownloadGame fetch the seat's saved game with it. The order matters: once the server has
 * answered, the typed password is spent, so the new one has to be saved before a later step can
 * fail. A failed connection, a bad reply or a failed download leaves the dialog open, while a
 * version refusal closes it without a joined key.
 */
#include "ui/lobby/JoinPBEMGameDialog.h"

#include <sys/random.h>

#include <algorithm>

#include "app/VrelApp.h"
#include "core/BCXMLDocument.h"
#include "core/DocumentFolders.h"
#include "core/LanguageTable.h"
#include "core/StringHelpersA.h"
#include "core/Version.h"
#include "core/VersionNumber.h"
#include "net/BCCurl.h"
#include "net/PBEMGameHost.h"
#include "net/PBEMGameState.h"
#include "net/ReplyReader.h"
#include "platform/File.h"
#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "toolkit/MessageDialogs.h"

namespace {

constexpr COLORREF kJoinWhite = RGB(255, 255, 255);
constexpr UINT kJoinVisible = WS_CHILD | WS_VISIBLE;
const char kGoodData[] = "GoodData6 ";
// sizeof counts the closing zero, so this is 10: nine characters and the space. The space belongs
// to the marker, which puts the first token right behind it.
constexpr size_t kGoodDataLength = sizeof kGoodData - 1;

void ShowJoinBox(int kind, const CString& title, const CString& message) {
    CWarningDialog box(kind, title, message, false, nullptr);
    box.DoModal();
}

void ShowJoinError(const CString& message) { ShowJoinBox(0, GetLanguageText(53, L"Error"), message); }

// Both requests get their address and time-outs here, so they differ only in page name and form
// fields.
void PrepareJoinRequest(CBCCurl& request, const char* page) {
    request.SetURL(GetWebServerSettings().m_strBaseAddress + "/ServerAssets/PBEM/" + page);
    request.SetTimeouts(CJoinPBEMGameDialog::kTimeoutSeconds);
}

// Plain ASCII ranges keep the test independent of the locale. Dots, slashes and accented letters
// are all refused, which matters because the key becomes part of a file name.
bool IsKeyNameCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-';
}

}  // namespace

CJoinPBEMGameDialog::CJoinPBEMGameDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// Runs before the members are destroyed, so the window goes while its frame, labels and edit box
// still exist.
CJoinPBEMGameDialog::~CJoinPBEMGameDialog() {
    if (m_hWnd) DestroyWindow();
}

// Works back from the end of the player key, so the game name may hold "-" itself. In
// "TheGame-Feb2-P02:3238" the colon is at 16, so n is 16, the "-" of the suffix is at 12, "P" at
// 13 and the digits at 14 and 15; the name is the first 12 characters and the player is 2. The key
// argument is written only after the last check, so a refused key leaves it untouched.
bool CJoinPBEMGameDialog::SplitKey(const CString& typed, SKey& key) {
    // Find gives the first colon, so "A-P01:1:2" has the password "1:2".
    const int colon = typed.Find(L':');
    if (colon < 0) return false;
    const CString playerKey = typed.Left(colon);
    const CString password = typed.Mid(colon + 1);
    const int n = playerKey.GetLength();
    // At least one name character, then "-Pnn".
    if (n < 5 || password.IsEmpty() || playerKey[n - 4] != L'-' || playerKey[n - 3] != L'P') return false;
    for (int i = 0; i < n - 4; ++i)
        if (!IsKeyNameCharacter(playerKey[i])) return false;
    const wchar_t tens = playerKey[n - 2], ones = playerKey[n - 1];
    if (tens < L'0' || tens > L'9' || ones < L'0' || ones > L'9') return false;
    const int player = (tens - L'0') * 10 + (ones - L'0');
    // Two digits could say 00 to 99; "P00" and "P11" are refused here.
    if (player < 1 || player > 10 || !IsSafePBEMFileName(playerKey)) return false;
    key.m_strPlayerKey = playerKey;
    key.m_strPassword = password;
    key.m_strGameName = playerKey.Left(n - 4);
    key.m_nPlayer = player;
    return true;
}

CString CJoinPBEMGameDialog::CompactVersionText(const std::string& digits) {
    // Twelve digits leave at most five for the major number, so std::stoi cannot overflow. Other
    // text is cut to 40 characters to keep the message box readable.
    if (digits.empty() || digits.size() > 12 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return CString(digits.substr(0, 40));
    // The last five digits are the build, the two before the minor number, the rest the major.
    const size_t n = digits.size();
    // Short texts fill from the right: "200123" gives buildStart 1 and minorStart 0, so major 0,
    // minor 2 and build 123.
    const size_t buildStart = n > 5 ? n - 5 : 0;
    const size_t minorStart = buildStart > 2 ? buildStart - 2 : 0;
    // An empty range must give 0 without reaching std::stoi, which throws on an empty string.
    auto number = [&](size_t from, size_t to) { return from < to ? std::stoi(digits.substr(from, to - from)) : 0; };
    return CVersionNumber(number(0, minorStart), number(minorStart, buildStart), number(buildStart, n)).ToString();
}

CString CJoinPBEMGameDialog::MakeNewPassword() {
    // rand() would let anyone who saw the program's seed guess the seat's password.
    CString password;
    while (password.GetLength() < 8) {
        unsigned char bytes[16];
        // A short or failed read is thrown away whole and asked for again, so bytes that were not
        // filled never become digits.
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) continue;
        // Bytes 250 to 255 are skipped because 250 is a multiple of 10: each digit then comes from
        // exactly 25 byte values. With all 256, the digits 0 to 5 would turn up more often than 6
        // to 9.
        for (unsigned char b : bytes)
            if (b < 250 && password.GetLength() < 8) password += static_cast<wchar_t>(L'0' + b % 10);
    }
    return password;
}

BOOL CJoinPBEMGameDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(2115, L"New Game (Join)"));
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 353;
    m_nMinHeight = 520;
    SetWindowPos(nullptr, 0, 0, 350, 200, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    // The labels and the edit box are children of the frame, so their rectangles count from its
    // corner and not from the dialog's.
    m_lblHelp.CreateStatic(GetLanguageText(2124, L"You should have a PBEM key, given to you by whoever\nsetup the PBEM "
                                                 L"game. It should look something like: \n\"TheGame-Feb2-P02:3238\"."),
                           kJoinVisible, CRect(10, 10, 285, 55), &m_wndFrame);
    m_lblHelp.m_crBackground = kJoinWhite;
    m_lblKey.CreateStatic(GetLanguageText(2125, L"Enter PBEM key:"), kJoinVisible, CRect(10, 65, 100, 85), &m_wndFrame);
    m_lblKey.m_crBackground = kJoinWhite;
    m_editKey = std::make_unique<CEdit>();
    m_editKey->Create(kJoinVisible | WS_BORDER | ES_AUTOHSCROLL, CRect(100, 66, 285, 84), &m_wndFrame, kKeyEdit);
    if (g_DefaultFont) m_editKey->SetFont(g_DefaultFont, TRUE);
    AddOKCancelButtons();
    return TRUE;
}

void CJoinPBEMGameDialog::OnOK() {
    const CString typed = m_editKey ? m_editKey->WindowText() : CString();
    // Empty text, text with a space and text without a colon are ignored without a box. Anything
    // else that is not a key gets the message below.
    if (typed.IsEmpty() || typed.Find(L' ') >= 0 || typed.Find(L':') < 0) return;
    SKey key;
    if (!SplitKey(typed, key)) {
        // Refused before anything is sent or named after it.
        ShowJoinError(L"A PBEM key looks like \"TheGame-Feb2-P02:3238\": the game's name, its player, \":\" and the password.");
        return;
    }
    // Made once and used for the request, the tracker and the download. All three need the same
    // value, since a second call would give a password the server has never seen.
    const CString newPassword = MakeNewPassword();

    CBCCurl join;
    PrepareJoinRequest(join, "JoinNewGame.php");
    join.AddFormFieldW("Version", CVersionNumber(kVersionMajor, kVersionMinor, kVersionBuild).ToCompactString());
    join.AddFormFieldW("PlayerKey", key.m_strPlayerKey);
    join.AddFormFieldW("Password", key.m_strPassword);
    join.AddFormFieldW("NewPassword", newPassword);
    join.Perform();
    if (!join.HasSucceeded()) {
        ShowJoinError(GetLanguageText(335, L"Could not connect to Qel Servers."));
        return;
    }
    CBCXMLDocument reply;
    reply.Parse(join.GetResponseString());
    const std::string result = reply.GetRoot().GetChildValue("Result");
    if (result == "Need-To-Update-Application") {
        CString message;
        message.Format(GetLanguageText(2364, L"The game-host is running version %s of the application.\nYou need to "
                                             L"update your application before joining the game.")
                           .GetString(),
                       CompactVersionText(reply.GetRoot().GetChildValue("RequiredVersion")).GetString());
        ShowJoinError(message);
        // Closes with IDOK although nothing was joined, so the opener has to look at
        // m_strJoinedKey, still empty here, and not at the dialog's result.
        EndDialog(IDOK);
        return;
    }
    if (result != "Success") {
        ShowJoinError(GetLanguageText(53, L"Error"));
        return;
    }

    // The seat's password is now the new one: an existing tracker (a retry
    // after a failed download) must take it too, or the messenger's polls fail.
    const CString flag(reply.GetRoot().GetChildValue("Flag"));
    const std::string encryption = reply.GetRoot().GetChildValue("Encryption");
    {
        // The block ends this list before DownloadGame, which changes the same seat's tracker
        // through ModifyPBEMTracker.
        CPBEMGameStateList trackers;
        trackers.AddNewGame(key.m_strPlayerKey, newPassword, flag, encryption);
        if (CPBEMGameState* game = trackers.FindGame(key.m_strPlayerKey)) {
            game->m_strPassword = newPassword;
            game->m_strFlagName = flag;
            game->m_strEncryption = encryption;
        }
        trackers.SaveAll();
    }
    ShowJoinBox(1, GetLanguageText(52, L"Notification"),
                GetLanguageText(2128, L"Downloading Game Data\nThis Game has been added to the Qel Messenger."));
    // A failed download returns with the tracker already saved but m_strJoinedKey still empty.
    if (!DownloadGame(key, newPassword)) return;
    m_strJoinedKey = key.m_strPlayerKey;
    EndDialog(IDOK);
}

bool CJoinPBEMGameDialog::DownloadGame(const SKey& key, const CString& newPassword) {
    CBCCurl download;
    PrepareJoinRequest(download, "GetNewGame.php");
    download.AddFormFieldW("GameName", key.m_strGameName);
    download.AddFormField("Player", std::to_string(key.m_nPlayer));
    download.AddFormFieldW("Password", newPassword);
    download.Perform();
    if (!download.HasSucceeded()) {
        ShowJoinError(GetLanguageText(335, L"Could not connect to Qel Servers."));
        return false;
    }
    std::string bytes;
    download.AppendResponseTo(bytes);
    if (bytes.empty()) {
        ShowJoinError(L"No Data");
        return false;
    }
    // The length is tested first, so a reply shorter than the marker is refused as well.
    if (bytes.size() < kGoodDataLength || bytes.compare(0, kGoodDataLength, kGoodData) != 0) {
        ShowJoinError(L"Bad Data");
        return false;
    }
    if (bytes.size() == kGoodDataLength) return true;  // nothing uploaded for the seat yet

    // Reading starts behind the marker and must keep the order of the reply: a token that only has
    // to be present, the event number, then the counted text of the game.
    CReplyReader reader(bytes, kGoodDataLength);
    std::string escaped;
    const bool tokenRead = !reader.NextToken().empty();
    const int32_t eventId = reader.NextIntToken();
    if (!tokenRead || !reader.NextCountedText(escaped)) {
        ShowJoinError(L"Bad Data");
        return false;
    }
    const std::string game = UnescapeTagText(escaped);
    // The file is named after the key SplitKey accepted, as in "TheGame-Feb2-P02.game". The event
    // number is raised only after the write has worked; raised earlier, it would make the poll
    // skip events that no saved game holds.
    if (!qel::WriteFileAtomic(GetSavedGamesFolder() + key.m_strPlayerKey + L".game", game)) {
        ShowJoinError(GetLanguageText(53, L"Error"));
        return false;
    }
    // The poll then asks only for the events after the ones the game holds.
    ModifyPBEMTracker(MakePBEMKey(key.m_strGameName, key.m_nPlayer),
                      [eventId](CPBEMGameState& tracker) { tracker.RaiseHighestEventId(eventId); });
    return true;
}
