// The Internet lobby's events as chat lines, sounds and connections.
#include <ctime>
#include <filesystem>

#include "app/CommonState.h"
#include "core/BCString.h"
#include "core/DateTime.h"
#include "core/DocumentFolders.h"
#include "core/HeaderInformationForGame.h"
#include "core/Log.h"
#include "net/NetworkBaseObject.h"
#include "net/QelInternetServer.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "ui/lobby/ChatWindow2.h"
#include "world/WorldBuildDesc.h"

namespace {


// A range that runs past the end of the text counts as not digits, so NumberAt may index the
// characters without checking.
bool IsDigits(const CString& s, int first, int count) {
    for (int i = first; i < first + count; ++i)
        if (i >= s.GetLength() || s[i] < L'0' || s[i] > L'9') return false;
    return true;
}

// Needs a range IsDigits has accepted. It is used on five digits at most, which fit an int with
// room to spare.
int NumberAt(const CString& s, int first, int count) {
    int n = 0;
    for (int i = first; i < first + count; ++i) n = n * 10 + (s[i] - L'0');
    return n;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table. The caller tests the month earlier in the
// same condition, and the evaluation stops there when it is wrong.
int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Seconds since 1970 of a GMT wall-clock time (proleptic Gregorian).
int64_t GmtSeconds(int year, int month, int day, int hour, int minute) {
    // Years are counted from March, which puts the leap day at the end, so January and February
    // belong to the year before. For 5 March 2024: era 5, year of era 24, day of year 4, day of
    // era 8770, and 5 * 146097 + 8770 - 719468 = 19787 days.
    const int y = month <= 2 ? year - 1 : year;
    // C++ division rounds towards zero; taking 399 off a negative year makes it round down.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    // Gives the days before a month counted from March: April (1) has 31 before it and May (2) has
    // 61.
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 1 March of year 0 to 1 January 1970. The sum is made in 64
    // bits, so the seconds do not overflow.
    const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60;
}

// Returns empty text when the time cannot be converted or written, which tells the caller to leave
// the note as it came. The year is not part of this format.
CString LocalLongFormat(int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (!localtime_r(&t, &local)) return CString();
    char text[128];
    if (std::strftime(text, sizeof text, "%A, %B %d, %I:%M %p", &local) == 0) return CString();
    return CString(qel::AnsiToWide(text));
}

}  // namespace

// The length of the text between the first <s> and </s> chooses how it is read: 10 characters as
// seconds since 1970, 14 or 19 as a GMT date and time. A stamp that cannot be read leaves the note
// unchanged, with its tags still in it.
CString RewriteLobbyNoteStamp(const CString& note) {
    // Only what the ANSI code page holds survives, as the server expects.
    const CString text(qel::AnsiToWide(qel::WideToAnsi(note)));
    const CString stamp = CBCString::TextBetween(text, L"<s>", L"</s>");
    if (stamp.IsEmpty()) return text;
    CString replacement;
    const int n = stamp.GetLength();
    if (n == 10 && IsDigits(stamp, 0, 10)) {
        // Ten digits can exceed an int, so they are read as two halves: "1709622489" is 17096 *
        // 100000 + 22489.
        const int64_t time = NumberAt(stamp, 0, 5) * 100000LL + NumberAt(stamp, 5, 5);
        const CString local = FormatDateTimeLocal(time), gmt = FormatDateTimeGmt(time);
        if (local.IsEmpty() || gmt.IsEmpty()) return text;
        replacement = local + L" (Your Local Time), " + gmt + L" (GMT)";
    } else if (n == 14 || n == 19) {
        const bool packed = n == 14;
        // Where year, month, day, hour and minute begin: 0, 4, 6, 8, 10 in "20240305070809" and 0,
        // 5, 8, 11, 14 in "2024-03-05 07:08:09". The separators are not checked and the seconds
        // are not used.
        const int at[5] = {0, packed ? 4 : 5, packed ? 6 : 8, packed ? 8 : 11, packed ? 10 : 14};
        const int width[5] = {4, 2, 2, 2, 2};
        for (int i = 0; i < 5; ++i)
            if (!IsDigits(stamp, at[i], width[i])) return text;
        const int year = NumberAt(stamp, at[0], 4), month = NumberAt(stamp, at[1], 2), day = NumberAt(stamp, at[2], 2),
                  hour = NumberAt(stamp, at[3], 2), minute = NumberAt(stamp, at[4], 2);
        // Off the calendar: the note stays readable as it came.
        if (year < 1900 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
            minute > 59)
            return text;
        const CString local = LocalLongFormat(GmtSeconds(year, month, day, hour, minute));
        if (local.IsEmpty()) return text;
        // The GMT half repeats the stamp's own figures, as in "2024-3-5 07:08 (GMT)"; only the
        // local half goes through the conversion.
        replacement = local + L" (Your Local Time), " +
                      FormatString(L"%d-%d-%d %02d:%02d", year, month, day, hour, minute) + L" (GMT)";
    } else {
        return text;
    }
    CString result = text;
    // The tags are replaced along with the stamp. Other stamps with different text stay as they
    // are.
    result.Replace(FormatString(L"<s>%s</s>", stamp).GetString(), replacement.GetString());
    return result;
}

// Events stay in the lobby's list after they are shown, and m_bHandled keeps a later call from
// showing them again. Without a lobby, or in a chat of another mode, nothing is touched.
void CChatWindow2::ProcessQelInternetMessages() {
    if (m_nMode != kModeInternet) return;
    CQelInternetServer* lobby = Lobby();
    if (!lobby) return;
    auto beep = [this](bool ascending) { Beep(ascending); };
    // Lines are appended as they come and drawn once at the end: a long
    // backlog redraws the log once, not once per line beyond the hundredth.
    const size_t linesBefore = m_Lines.size();
    const bool wasAppendOnly = m_bAppendOnly;
    m_bAppendOnly = true;
    // The size is read again on each turn, so events added during the loop are still reached.
    for (size_t i = 0; i < lobby->m_events.size(); ++i) {
        CQelInternetMessage& e = *lobby->m_events[i];
        if (e.m_bHandled) continue;
        // Marked before it is acted on, so a nested call would pass it over. An event of a kind
        // not listed below is marked too and leaves no line.
        e.m_bHandled = true;
        const CString& kind = e.m_strKind;
        const CString user = e.m_strSender, data = e.m_strText;
        if (kind == L"Message" || kind == L"*P*Message") {
            AddChatMessage(user, CString(), data);
        } else if (kind == L"MsgBlock") {
            AddLine(4, CString(), CString(), data);
        } else if (kind == L"Note") {
            AddLine(5, user, CString(), RewriteLobbyNoteStamp(data));
        } else if (kind == L"Login") {
            AddLine(10, user, CString(), data);
            beep(true);
        } else if (kind == L"Logout" || kind == L"Timeout") {
            AddLine(kind == L"Logout" ? 18 : 19, user, CString(), data);
            beep(false);
        } else if (kind == L"EnterRoom") {
            AddLine(15, user, CString(), data);
            beep(true);
        } else if (kind == L"EnterRoomBreakLine") {
            AddLine(16, CString(), CString(), CString());
        } else if (kind == L"LeaveRoom") {
            AddLine(17, user, CString(), CString());
            // The user's own departure makes no sound, unlike that of others.
            if (user != lobby->m_strUserName) beep(false);
        } else if (kind == L"*P*RequestConnection" || kind == L"RequestConnection") {
            HandleConnectionRequest(data);
        } else if (kind == L"GameHost") {
            AddLine(21, user, CString(), CString());
        } else if (kind == L"LoadingGameId") {
            HandleLoadingGame(user, data);
        } else if (kind == L"GameHostEnd") {
            AddLine(23, user, CString(), CString());
        }
    }
    // Put back before drawing. If the caller had already asked for append-only, the drawing is
    // left to the caller.
    m_bAppendOnly = wasAppendOnly;
    if (m_bAppendOnly || m_Lines.size() == linesBefore) return;
    // A single new line is drawn by itself while the log is within kMaxLines; several lines, or a
    // longer log, need the full redraw.
    if (m_Lines.size() - linesBefore == 1 && m_Lines.size() <= static_cast<size_t>(kMaxLines))
        AddChatEvent(m_Lines.back().get());
    else
        RedrawChat();
}

void CChatWindow2::HandleConnectionRequest(const CString& data) {
    CQelInternetServer* lobby = Lobby();
    // The data is the name of the user who should connect, a line feed, and then the address to
    // connect to.
    const CString who = CBCString::TextBefore(data, L"\n");
    // The address may be followed by the requester's GUID after a tab.
    const CString address = CBCString::TextBefore(CBCString::TextAfter(data, L"\n") + L"\t", L"\t");
    DebugLog(FormatString(L"ChatWindow2::ProcessQelInternetMessages() - RequestConnection.  %s should connect to %s",
                          who, address));
    // The request names one user, and a client logged in under another name ignores it. The log
    // line above is written either way.
    if (!lobby || who != lobby->m_strUserName) return;
    SystemAddress remote;
    remote.SetBinaryAddress(qel::WideToAnsi(address).c_str());
    if (remote.IsUnassigned()) return;
    CNetworkBaseObject* network = GetNetworkObject();
    if (!network) return;
    // Without a port the requester listens on the game port, as this machine does.
    if (remote.port == 0) remote.port = 0xFFFF;
    remote = network->WithGamePort(remote);
    // Only a user the lobby lists now may be dialled: the request names an
    // address, and the lobby is no one's relay to elsewhere.
    const std::string host = remote.ToString(false);
    // The comparison uses the host without its port, as the lobby's entry may carry another port
    // or none. The ":" added to the entry gives TextBefore something to stop at when there is
    // none.
    bool listed = false;
    for (const auto& u : lobby->m_users)
        if (!u->m_strAddress.IsEmpty() && qel::WideToAnsi(CBCString::TextBefore(u->m_strAddress + L":", L":")) == host)
            listed = true;
    if (!listed) return;
    // A repeated request for a host that is already connected does nothing.
    if (network->IsConnected(remote)) return;
    DebugLogBool(true);
    network->ConnectTo(remote);
}

// The line appears only when this machine has a saved game with the same id, so other games being
// loaded in the lobby go unmentioned. Without an id there is nothing to compare.
void CChatWindow2::HandleLoadingGame(const CString& user, const CString& extra) {
    const CString id = CBCString::TextBetween(extra, L"<FId>", L"</FId>");
    if (id.IsEmpty() || !g_pCommonState) return;
    namespace fs = std::filesystem;
    // With an error code the folder walk does not throw: a missing or unreadable folder just ends
    // the loop.
    std::error_code ec;
    const fs::path folder = qel::NativePath(GetSavedGamesFolder());
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".game") continue;
        // Made anew for each file, so nothing read from one save carries over to the next.
        CHeaderInformationForGame header;
        CWorldBuildDesc settings;
        const CString path(qel::Utf8ToWide(it->path().string()));
        // A save whose header cannot be read is passed over. The first match ends the search, so
        // several saves of one game still give a single line.
        if (g_pCommonState->ReadHostGameHeader(path, &header, &settings) && settings.m_strGameId == id) {
            AddLine(22, user, CString(), extra);
            return;
        }
    }
}
