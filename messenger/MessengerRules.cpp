/*
 * Holds the messenger's decisions as plain functions without windows or shared state: numbers and
 * text go in, a result comes out. The dialog feeds stored settings through the interval and
 * placement checks, asks for the countdown text once a second, and looks up a seat's save file
 * before starting the game. The server's reply is first split into named items and then read for
 * its result and flags; anything malformed yields an unverified answer.
 */
#include "messenger/MessengerRules.h"

#include <algorithm>
#include <map>

#include "net/PBEMGameState.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace qel::messenger {

// A missing or unreadable value that arrives as 0 becomes 5, and 2000 becomes 1440.
int ClampInterval(int minutes) { return std::clamp(minutes, kMinIntervalMinutes, kMaxIntervalMinutes); }

bool PlaceFromProfile(int x, int y, int cx, int cy, CSize desktop, CRect& out) {
    if (x == 0 && y == 0 && cx == 0 && cy == 0) return false;
    x = std::max(x, -20);
    if (!(x == 0 && y == 0)) y = std::max(y, -5);
    // Keeps the window's left edge at least 40 pixels inside the right border: a stored x of 3000
    // on a desktop 1920 wide becomes 1880. The next line does the same for the bottom.
    if (x + 40 > desktop.cx) x = desktop.cx - 40;
    if (y + 40 > desktop.cy) y = desktop.cy - 40;
    cx = std::max(cx, 200);
    cy = std::max(cy, 200);
    out = CRect(x, y, x + cx, y + cy);
    return true;
}

CString FormatCountdown(int intervalMinutes, uint32_t lastCheckMs, uint32_t nowMs) {
    // Worked out in signed 64 bits, so an overdue check gives a negative number. With 15 minutes,
    // a last check at 1000 and now 61000, 840000 ms are left, shown as 14:00.
    const int64_t left = static_cast<int64_t>(intervalMinutes) * 60000 + lastCheckMs - nowMs;
    // The tick may come just after the check fell due: no wrap to a huge time.
    const int64_t r = std::max<int64_t>(0, left);
    return FormatString(L"Check for Updates (%d:%02d)", static_cast<int>(r / 60000), static_cast<int>(r / 1000 % 60));
}

CString FindPBEMSaveGameFile(const CString& key, const CString& folder) {
    if (key.GetLength() < 4) return CString();
    const CString game = key.Left(key.GetLength() - 4);
    auto exists = [&folder](const CString& name) {
        // A name that fails the file name check counts as absent and is not looked up on disk.
        return IsSafePBEMFileName(name) && FileExists(JoinPath(folder, name));
    };
    if (key.Right(4) == L"-P00") {
        for (int n = 1; n <= 10; ++n)
            if (CString name = FormatString(L"%s-Server-P%02d.game", game, n); exists(name)) return name;
        return CString();
    }
    if (CString name = key + L".game"; exists(name)) return name;
    // For "Omega-P03" the first try is "Omega-P03.game" and this one "Omega-Server-P03.game".
    if (CString name = FormatString(L"%s-Server-%s.game", game, key.Right(3)); exists(name)) return name;
    return CString();
}

namespace {

// The top-level items "<Name>text</Name>" of a reply, first of each name;
// false when the reply is anything else (an error page, nested tags).
bool TopLevelItems(const std::string& reply, std::map<std::string, std::string>& items) {
    size_t pos = 0;
    auto skipSpace = [&] {
        while (pos < reply.size() && std::isspace(static_cast<unsigned char>(reply[pos]))) ++pos;
    };
    skipSpace();
    while (pos < reply.size()) {
        if (reply[pos] != '<') return false;
        size_t end = pos + 1;
        while (end < reply.size() && std::isalnum(static_cast<unsigned char>(reply[end]))) ++end;
        if (end == pos + 1 || end >= reply.size() || reply[end] != '>') return false;
        const std::string name = reply.substr(pos + 1, end - pos - 1);
        const std::string close = "</" + name + ">";
        const size_t closeAt = reply.find(close, end + 1);
        if (closeAt == std::string::npos) return false;
        std::string text = reply.substr(end + 1, closeAt - end - 1);
        // A '<' inside the text means nested tags, and the whole reply is refused.
        if (text.find('<') != std::string::npos) return false;
        // emplace keeps the entry already there, so a repeated name cannot replace the first
        // value.
        items.emplace(name, std::move(text));
        pos = closeAt + close.size();
        skipSpace();
    }
    // An empty or blank reply has no items and counts as a failure.
    return !items.empty();
}

CString BareFlagName(const std::string& text) {
    CString name(Utf8ToWide(text));
    return IsSafePBEMFileName(name) ? name : CString();
}

}  // namespace

// Starts from an unverified result and fills it only after "Result" proves to be "Success".
// "Flag3" holding a usable file name adds the pair 3 and that name; a player without one gets no
// entry.
VerifyReply ParseVerifyReply(const std::string& reply) {
    VerifyReply out;
    std::map<std::string, std::string> items;
    if (!TopLevelItems(reply, items)) return out;
    auto result = items.find("Result");
    if (result == items.end() || result->second != "Success") return out;
    out.verified = true;
    if (auto it = items.find("Flag"); it != items.end()) out.flag = BareFlagName(it->second);
    if (auto it = items.find("Encryption"); it != items.end()) out.encryption = it->second;
    for (int n = 1; n <= 10; ++n)
        if (auto it = items.find("Flag" + std::to_string(n)); it != items.end())
            if (CString flag = BareFlagName(it->second); !flag.IsEmpty()) out.playerFlags.emplace_back(n, flag);
    return out;
}

}  // namespace qel::messenger
