// The main menu's news: the once-a-day version check with the two featured
// items, the players counted in the Internet chat, the manual update check
// and the quote box.
#include <algorithm>
#include <ctime>

#include "app/CommonStateServices.h"
#include "app/ShellUtilities.h"
#include "app/UpdaterCode.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "core/BCXMLDocument.h"
#include "core/FileHelpers.h"
#include "core/LanguageTable.h"
#include "core/Version.h"
#include "core/VersionNumber.h"
#include "net/BCCurl.h"
#include "net/PBEMGameHost.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "states/InitialAppState.h"
#include "ui/content/ContentBrowserSeam.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/MessageDialogs.h"

int CInitialAppState::s_nHeadCountRequests = 0;
// The lambda captures nothing, so it converts to a plain function pointer, and the checks below
// take the time through this pointer instead of calling std::time themselves.
int64_t (*CInitialAppState::s_pNow)() = []() -> int64_t { return static_cast<int64_t>(std::time(nullptr)); };

namespace {

// A COLORREF holds blue in its high byte and red in its low byte, so 0xB4FFFF is full red and
// green with less blue: a pale yellow.
constexpr COLORREF kUpdateAvailableBackground = 0xB4FFFF;
constexpr COLORREF kUpdateBackground = 0xF3F3F3;
constexpr COLORREF kQuoteText = RGB(0x46, 0x46, 0x46);
constexpr int kQuoteLineHeight = 13;
// A quote line that begins with this marker is shown at the right edge; BuildQuoteBox cuts the
// marker off before measuring the text.
constexpr wchar_t kAlignRight[] = L"[AlignRight]";

CString MainMenuNewsProfileIni() { return qel::JoinPath(qel::GetUserDataFolder(), L"Profile.ini"); }

CString ReadSetting(const wchar_t* section, const wchar_t* key, const wchar_t* fallback = L"") {
    return qel::GetPrivateProfileString(section, key, fallback, MainMenuNewsProfileIni());
}

void WriteSetting(const wchar_t* section, const wchar_t* key, const CString& value) {
    qel::WritePrivateProfileString(section, key, value, MainMenuNewsProfileIni());
}

// Without an application object the version built into the program stands in, so the comparisons
// below have a value either way.
CVersionNumber OwnVersion() {
    return g_pApp ? g_pApp->m_Version : CVersionNumber(kVersionMajor, kVersionMinor, kVersionBuild);
}

// The server version the application holds; without one, the stored one.
CVersionNumber StoredServerVersion() {
    if (g_pApp) return g_pApp->m_ServerVersion;
    CVersionNumber version(-1, -1, -1);
    // The fallback "0" gives Parse something to read when no server version has been stored yet.
    version.Parse(ReadSetting(L"Updates", L"ServerVersion", L"0"));
    return version;
}

// The text between the two tags; empty when either is missing.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t start = text.find(open);
    if (start == std::string::npos) return std::string();
    // The closing tag is looked for only behind the opening one, so a stray closing tag earlier in
    // the text cannot end the result before it begins.
    const size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return std::string();
    return text.substr(start + open.size(), end - start - open.size());
}

CString Wide(const std::string& utf8) { return CString(qel::Utf8ToWide(utf8).c_str()); }

// "&lt;" and "&gt;" back to "<" and ">", unless the text holds either already.
CString Unescape(CString text) {
    // The early return makes a second pass harmless: "a&lt;b" becomes "a<b", and decoding that
    // again leaves it alone.
    if (text.Find(L'<') >= 0 || text.Find(L'>') >= 0) return text;
    text.Replace(L"&lt;", L"<");
    text.Replace(L"&gt;", L">");
    return text;
}

// A type outside these three gives an empty label, and ShowFeaturedButton then draws empty
// brackets after the item's name.
CString FileTypeLabel(const CString& type) {
    if (type == L"map") return GetLanguageText(2295, L"Map");
    if (type == L"scen") return GetLanguageText(2296, L"Scenario");
    if (type == L"unitset") return GetLanguageText(2297, L"Rules");
    return CString();
}

int LineWidth(const CString& text) { return GetTextSize(text, 10000, g_DefaultFont).cx; }

}  // namespace

// Update button

void CInitialAppState::ShowUpdateButtonState() {
    if (!m_pUpdate) return;
    m_pUpdate->m_crBackground = m_bUpdateAvailable ? kUpdateAvailableBackground : kUpdateBackground;
    m_pUpdate->SetWindowText(m_bUpdateAvailable ? GetLanguageText(50, L"Update Available")
                                                : GetLanguageText(51, L"Check for Updates"));
    m_pUpdate->Invalidate(FALSE);
}

void CInitialAppState::CheckServerVersion() {
    // A newer version that is already known is shown at once and no request is sent. Equal
    // versions do not count as an update, because the comparison is strict.
    if (OwnVersion().IsLessThan(StoredServerVersion())) {
        m_bUpdateAvailable = true;
        ShowUpdateButtonState();
        return;
    }
    // A 64-bit count of seconds, so the daily limit holds after 2038 too.
    const CString stored = ReadSetting(L"Updates", L"LastUpdateCheckTime", L"0").Left(90);
    // Zero stays in place when nothing usable is stored, since strtoll also returns 0 for text
    // without digits. The elapsed time is then far more than a day and the request goes out.
    int64_t last = 0;
    const std::string digits = qel::WideToUtf8(stored.Str());
    if (!digits.empty()) last = std::strtoll(digits.c_str(), nullptr, 10);
    const int64_t since = s_pNow() - last;
    // Exactly 86400 seconds still waits; 86401 asks. A negative difference means the stored time
    // lies ahead of the clock, for instance after the clock was set back, and no request is made
    // until the clock has passed that time by more than a day.
    if (since < 0 || since <= kUpdateCheckInterval) return;
    if (m_pVersionRequest) return;
    m_pVersionRequest = std::make_unique<CBCCurl>();
    m_pVersionRequest->SetURL(GetWebServerSettings().m_strBaseAddress +
                              "/ServerAssets/NewsAndUpdates2/GetData_LatestQelVersion.php");
    m_pVersionRequest->AddFormFieldW("AppInternalName", g_pApp ? g_pApp->GetInternalName() : CString(L"Qel"));
    m_pVersionRequest->SetTimeouts(kWebRequestTimeout);
    m_pVersionRequest->m_nMaxReplyBytes = kMaxWebReplyBytes;
    // A request that could not start is dropped at once. HasVersionRequest then reports false, and
    // since no check time was written, a later call may try again.
    if (!m_pVersionRequest->StartAsync()) {
        m_pVersionRequest.reset();
        return;
    }
    if (g_pMainDlg) g_pMainDlg->SetTimer(kTimerVersionReply, 1000);
}

void CInitialAppState::ReadServerVersionReply() {
    // The timer calls this every second. While the transfer is still running nothing changes and
    // the next tick looks again.
    if (!m_pVersionRequest || m_pVersionRequest->IsBusy()) return;
    // A failed request is turned into an empty text, in which ApplyServerVersionReply finds no
    // tags and so changes nothing. The text is held in a string of its own because the request is
    // destroyed on the next line.
    const std::string reply = m_pVersionRequest->HasSucceeded() ? m_pVersionRequest->GetResponseString() : "";
    m_pVersionRequest.reset();
    if (g_pMainDlg && g_pMainDlg->m_hWnd) g_pMainDlg->KillTimer(kTimerVersionReply);
    ApplyServerVersionReply(reply);
}

void CInitialAppState::ApplyServerVersionReply(const std::string& reply) {
    // The check time is written only when a version was found. After a failed or empty reply the
    // daily limit therefore does not start, and the next CheckServerVersion may ask again.
    const CString versionText = Wide(Between(reply, "<Version>", "</Version>"));
    if (!versionText.IsEmpty()) {
        CVersionNumber server(-1, -1, -1);
        server.Parse(versionText);
        // StoredServerVersion prefers the application's value to the profile, so writing the
        // profile alone would not be noticed during this run.
        if (g_pApp) g_pApp->m_ServerVersion = server;
        CString now;
        now.Format(L"%lld", static_cast<long long>(s_pNow()));
        WriteSetting(L"Updates", L"LastUpdateCheckTime", now);
        WriteSetting(L"Updates", L"ServerVersion", versionText);
        if (OwnVersion().IsLessThan(server)) {
            m_bUpdateAvailable = true;
            ShowUpdateButtonState();
        }
    }
    // The item's own block is cut out first and the fields are read from that block alone. Both
    // blocks use the same inner tags, so searching the whole reply for "<Name>" would give the
    // first item's name for both.
    auto featured = [&](const char* tag, const wchar_t* section, SFeaturedItem& item) {
        const std::string block = Between(reply, std::string("<") + tag + ">", std::string("</") + tag + ">");
        SFeaturedItem read{Wide(Between(block, "<Name>", "</Name>")), Wide(Between(block, "<Author>", "</Author>")),
                           Wide(Between(block, "<FileType>", "</FileType>")),
                           Wide(Between(block, "<FileThread>", "</FileThread>"))};
        // Without a name the item counts as missing: the stored values, the item in memory and the
        // button all stay as they were.
        if (read.m_strName.IsEmpty()) return false;
        WriteSetting(section, L"Name", read.m_strName);
        WriteSetting(section, L"Author", read.m_strAuthor);
        WriteSetting(section, L"FileType", read.m_strFileType);
        WriteSetting(section, L"FileThread", read.m_strFileThread);
        item = {Unescape(read.m_strName), Unescape(read.m_strAuthor), Unescape(read.m_strFileType),
                Unescape(read.m_strFileThread)};
        return true;
    };
    if (featured("TopRated", L"TopRated", m_TopRated)) UpdateTopRatedButton();
    if (featured("RecentlyAdded", L"RecentlyAdded", m_RecentlyAdded)) UpdateRecentlyAddedButton();
}

// Featured items

void CInitialAppState::ReadFeaturedItems() {
    // Stored as the server sent them: decoded as a reply's are, or a name
    // with "<" would show "&lt;" from the next start on.
    auto read = [](const wchar_t* section) {
        auto value = [section](const wchar_t* key) { return Unescape(ReadSetting(section, key).Left(980)); };
        return SFeaturedItem{value(L"Name"), value(L"Author"), value(L"FileType"), value(L"FileThread")};
    };
    // A key that was never stored reads as an empty string, which is what the two Update...Button
    // methods test for before they create a button.
    m_TopRated = read(L"TopRated");
    m_RecentlyAdded = read(L"RecentlyAdded");
}

// Given null, this creates the button and returns it for the caller to keep; given a button, it
// only rewrites the texts. Callers must store the result, or the next call would create a second
// button.
CBCButton* CInitialAppState::ShowFeaturedButton(CBCButton* button, const SFeaturedItem& item, int id, int top,
                                                int headingId, const wchar_t* heading) {
    const CString headingText = GetLanguageText(headingId, heading);
    if (!button) {
        const int width = TextWidth(headingText);
        // The left edge is at 200, so a heading up to 200 wide gets its own width plus 80: a width
        // of 150 ends at 430 and 200 ends at 480. Anything wider gets the fixed right edge of 530.
        const int right = width <= 200 ? 280 + width : 530;
        button = AddButton(L"", CRect(200, top, right, top + 45), id, nullptr, nullptr, true);
        button->m_crBackground = RGB(255, 255, 255);
        button->m_nCaptionX = 65;
        button->AddImage(Picture(L"Data\\Images\\Scenario.png"), 13, 0, kMagenta, FALSE);
        // The button joins the Downloads group only when it is created; doing this on a refresh
        // too would list it there twice.
        for (SHeading& h : m_Headings)
            if (h.group == kGroupDownloads) h.items.push_back(button);
    }
    // AddText appends, so the old lines have to go first or a refresh would draw the new item over
    // the previous one.
    button->ClearTexts();
    CTextDesc* line = button->AddText(headingText, 65, 2);
    line->m_crColor = RGB(0x64, 0x64, 0x64);
    button->AddText(item.m_strName + L" (" + FileTypeLabel(item.m_strFileType) + L")", 65, 17);
    CString author;
    // The pointers from GetString stay valid here because temporaries live until the end of the
    // whole statement.
    author.Format(L"%s %s", GetLanguageText(1277, L"Author:").GetString(), item.m_strAuthor.GetString());
    button->AddText(author, 65, 31);
    button->Invalidate(FALSE);
    return button;
}

void CInitialAppState::UpdateTopRatedButton() {
    // With nothing stored and no button yet, a built-in item fills the place, shown as "Europe
    // (Map)" with the default texts.
    if (!m_pTopRated && m_TopRated.m_strName.IsEmpty())
        m_TopRated = {L"Europe", L"Pellwick", L"map", L"Europe.Pellwick.map"};
    if (!m_pTopRated && m_TopRated.m_strName.IsEmpty()) return;
    m_pTopRated = ShowFeaturedButton(m_pTopRated, m_TopRated, 8934, 303, 2294, L"Top Rated (Featured User Content)");
}

void CInitialAppState::UpdateRecentlyAddedButton() {
    const SFeaturedItem& r = m_RecentlyAdded;
    // There is no built-in item here, so the first showing needs all four fields. Once the button
    // exists, a reply that has at least a name refreshes it.
    if (!m_pRecentlyAdded && (r.m_strName.IsEmpty() || r.m_strAuthor.IsEmpty() || r.m_strFileType.IsEmpty() ||
                              r.m_strFileThread.IsEmpty()))
        return;
    m_pRecentlyAdded =
        ShowFeaturedButton(m_pRecentlyAdded, r, 8935, 353, 2293, L"Recently Added (Featured User Content)");
}

// Chat head count

void CInitialAppState::RequestChatHeadCount() {
    // The count goes up before the comparison, so calls 1 to 20 pass and the 21st is refused. It
    // is process-wide, so coming back to the menu does not start it again. A call made while a
    // request is still out returns here as well, but has used up one count.
    if (++s_nHeadCountRequests > kMaxHeadCountRequests || m_pHeadCountRequest) return;
    m_pHeadCountRequest = std::make_unique<CBCCurl>();
    m_pHeadCountRequest->SetURL(GetWebServerSettings().m_strBaseAddress +
                                "/ServerAssets/InternalChat/GetData_OnlineChat.php");
    m_pHeadCountRequest->SetTimeouts(kWebRequestTimeout);
    m_pHeadCountRequest->m_nMaxReplyBytes = kMaxWebReplyBytes;
    if (!m_pHeadCountRequest->StartAsync()) {
        m_pHeadCountRequest.reset();
        return;
    }
    if (g_pMainDlg) g_pMainDlg->SetTimer(kTimerWeb, 1000);
}

void CInitialAppState::ReadChatHeadCountReply() {
    if (!m_pHeadCountRequest || m_pHeadCountRequest->IsBusy()) return;
    // As with the version reply, failure becomes an empty text and the request is released before
    // the text is used. The timer stops here, and a new request sets it again.
    const std::string reply = m_pHeadCountRequest->HasSucceeded() ? m_pHeadCountRequest->GetResponseString() : "";
    m_pHeadCountRequest.reset();
    if (g_pMainDlg && g_pMainDlg->m_hWnd) g_pMainDlg->KillTimer(kTimerWeb);
    ApplyChatHeadCountReply(reply);
}

void CInitialAppState::ApplyChatHeadCountReply(const std::string& reply) {
    CBCXMLDocument document;
    document.Parse(reply);
    const CBCXMLItem& root = document.GetRoot();
    // The list may be the root element itself or a child of it, so both shapes of reply are
    // accepted.
    const CBCXMLItem* list = root.FindChild("OnlineChat") ? root.FindChild("OnlineChat") : &root;
    const std::string count = list->GetChildValue("NumberOfPlayers");
    // The count decides: without one, the caption, pictures and tooltip on the button all stay
    // untouched.
    if (count.empty() || !m_pPlayersInChat) return;
    const int players = std::atoi(count.c_str());
    m_pPlayersInChat->ClearImages();
    CString caption;
    // One player has a text of its own because the plural text carries a number placeholder: 1
    // gives "1 Player in Chat", 5 gives "5 Players in Chat".
    if (players == 1) caption = GetLanguageText(46, L"1 Player in Chat");
    else caption.Format(GetLanguageText(47, L"%d Players in Chat").GetString(), players);
    m_pPlayersInChat->SetWindowText(caption);
    CString names;
    for (int i = 0; i < list->CountChildren("u"); ++i) {
        // The break goes in front of every name but the first, so the list neither begins nor ends
        // with an empty line.
        if (!names.IsEmpty()) names += L"\n";
        names += Wide(list->GetChildValue("u", i));
    }
    CString tip = GetLanguageText(44, L"Number of players in the internet chatroom.\nYour friends are listed on the "
                                      L"main window.\nThis list is updated every 60 seconds.");
    if (!names.IsEmpty()) tip += L"\n\n" + names;
    m_pPlayersInChat->SetTooltipText(tip);
    // GetWindowRect answers in screen coordinates while MoveWindow expects the parent's, hence the
    // conversion. The button keeps its top left corner and only its size is set.
    CRect r;
    m_pPlayersInChat->GetWindowRect(&r);
    m_pPlayersInChat->GetParent()->ScreenToClient(&r);
    m_pPlayersInChat->MoveWindow(r.left, r.top, 245, 28, TRUE);
}

// Manual update check

void CInitialAppState::ManualUpdateCheck() {
    // This check ignores the daily limit, but on success it writes the same time and version, so
    // the automatic check then waits a full day. On failure nothing is written.
    CUpdaterCode updater;
    updater.Start(1, nullptr);
    updater.m_nMode = 0;
    updater.CheckForUpdates();
    if (!updater.m_bReplyValid) {
        CWarningDialog box(0, GetLanguageText(52, L"Notification"),
                           GetLanguageText(60, L"Could not connect to server"), false, g_pMainDlg);
        box.DoModal();
        return;
    }
    CString now;
    now.Format(L"%lld", static_cast<long long>(s_pNow()));
    WriteSetting(L"Updates", L"LastUpdateCheckTime", now);
    WriteSetting(L"Updates", L"ServerVersion", updater.m_strNewVersion);
    // The flag is assigned either way, so this check can also switch the button back to "Check for
    // Updates"; ApplyServerVersionReply only ever raises it.
    m_bUpdateAvailable = updater.IsNewVersionAvailable();
    ShowUpdateButtonState();
    if (m_bUpdateAvailable) {
        // When a prompt is available it takes the place of the plain message box below, and the
        // method ends there whatever the answer was.
        if (INewVersionPrompt* prompt = GetNewVersionPrompt()) {
            // "Download" starts no downloaded program: a new version comes as
            // a new build of the game, so only the changes can be viewed here.
            if (prompt->Ask(updater.m_strNewVersion) == 8779)
                if (IContentBrowser* content = GetContentBrowser()) content->Open(0, CString(), L"Versions");
            return;
        }
        // Nothing is downloaded or started from here: a new version comes as
        // a new build of the game.
        CString text;
        text.Format(L"Version %s is available. Install the new build of the game to update.",
                    updater.m_strNewVersion.GetString());
        CWarningDialog box(1, GetLanguageText(52, L"Notification"), text, false, g_pMainDlg);
        box.DoModal();
        return;
    }
    CWarningDialog box(1, GetLanguageText(52, L"Notification"), GetLanguageText(59, L"No Updates Available"), false,
                       g_pMainDlg);
    box.DoModal();
}

// Quotes

void CInitialAppState::ReadQuotes(const CString& fileText) {
    m_Quotes.clear();
    CString text = fileText;
    // Line ends are unified first; otherwise a blank line would still hold a carriage return and
    // would not end the quote. For example "a\nb\n\nc\n" gives two quotes, {a, b} and {c}.
    text.Replace(L"\r\n", L"\n");
    std::vector<CString>* open = nullptr;
    CString line;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (c != L'\n') {
            line += c;
            continue;
        }
        if (line.IsEmpty()) {
            // Forgetting the current quote is enough to end it. The next one is added only when a
            // line with text arrives, so several blank lines in a row create no empty quotes.
            open = nullptr;
        } else {
            // Growing m_Quotes can move its elements, but that happens only while this pointer is
            // null, so it never points at a quote that has moved.
            if (!open) open = &m_Quotes.emplace_back();
            open->push_back(line);
        }
        line.Empty();
    }
}

void CInitialAppState::LoadQuotes() {
    if (!m_Quotes.empty()) return;
    const CString path = qel::JoinPath(qel::GetProgramFolder(), GetLocalizedFilePath(L"Data\\Quotes.txt"));
    const CString text = ReadUnicodeTextFile(path);
    // An empty text leaves m_Quotes empty, so the next call reads the file again.
    if (!text.IsEmpty()) ReadQuotes(text);
}

std::vector<CString> CInitialAppState::GetRandomQuote() const {
    if (m_Quotes.empty()) return {};
    // The cast to an unsigned type comes before the remainder, which keeps the index in range even
    // for a negative number. The empty test above is needed because a remainder by zero is
    // undefined.
    return m_Quotes[static_cast<size_t>(qel::Rand()) % m_Quotes.size()];
}

// Works in two passes: the first measures every line, the second places them. Right-aligned lines
// need the width of the widest line before they can be positioned.
void CInitialAppState::BuildQuoteBox(int clientWidth, int clientHeight) {
    LoadQuotes();
    const std::vector<CString> lines = GetRandomQuote();
    if (lines.empty()) return;
    struct SLine {
        CString text;
        bool right;
        int width;
    };
    std::vector<SLine> shown;
    int widest = 0, height = 8;
    for (const CString& line : lines) {
        // std::size counts the closing null character of the array, so one is taken off: 12
        // characters are compared and cut.
        const bool right = line.Left(static_cast<int>(std::size(kAlignRight)) - 1) == kAlignRight;
        const CString text = right ? line.Mid(static_cast<int>(std::size(kAlignRight)) - 1) : line;
        const int width = LineWidth(text);
        widest = std::max(widest, width);
        // A right-aligned line reserves 4 more for the gap that may come before it. Two plain
        // lines and one right-aligned line give 8 + 13 + 13 + 17 = 51, with the lines at 2, 15 and
        // 32.
        height += right ? 17 : 13;
        shown.push_back({text, right, width});
    }
    // The extra 4 is a margin of 2 on each side. With a widest line of 100 the box is 104 wide,
    // and a right-aligned line of 40 starts at 62 and ends at 102.
    m_nQuoteWidth = std::max(0, widest + 4);
    m_nQuoteHeight = height;
    auto box = std::make_unique<CBCButton>();
    box->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, m_nQuoteWidth, m_nQuoteHeight), g_pMainDlg, 0xFFFF);
    box->m_bTransparent = TRUE;
    box->m_crText = kQuoteText;
    int y = 2;
    bool previousRight = false;
    for (const SLine& line : shown) {
        // The gap appears only where the alignment changes, so it also comes before a quote whose
        // first line is right-aligned, but not between two right-aligned lines.
        if (line.right != previousRight) y += 4;
        previousRight = line.right;
        CTextDesc* text = box->AddText(line.text, line.right ? m_nQuoteWidth - 2 - line.width : 2, y);
        text->m_crColor = kQuoteText;
        y += kQuoteLineHeight;
    }
    // The plain pointer is taken before ownership moves to m_Controls, as the local pointer is
    // null afterwards.
    m_pQuoteBox = box.get();
    m_Controls.push_back(std::move(box));
    m_pQuoteBox->MoveWindow((clientWidth - 50) / 2 - m_nQuoteWidth / 2, (clientHeight - 50) - m_nQuoteHeight - 60,
                            m_nQuoteWidth, m_nQuoteHeight, TRUE);
}

void CInitialAppState::PlaceQuoteBox(int cx, int cy) {
    if (!m_pQuoteBox) return;
    // The text is not measured again, so a resize only shifts the box. For a client area of 1000
    // by 700 and a box of 104 by 51 it lands at 448, 562.
    m_pQuoteBox->MoveWindow(cx / 2 - m_nQuoteWidth / 2, cy - m_nQuoteHeight - 87, m_nQuoteWidth, m_nQuoteHeight, TRUE);
}
