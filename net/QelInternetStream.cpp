// The lobby's watch stream: records between "<d>" and "</d>" that keep the
// users, rooms and event lines of the lobby windows.
#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "core/LanguageTable.h"
#include "net/NetworkBaseObject.h"
#include "net/PBEMGameHost.h"
#include "net/QelInternetServer.h"
#include "platform/TextCodec.h"

namespace {

// Turns the text of the watch stream into the lobby's state. ProcessServerStream cuts whole
// records out of the pending text and HandleRecord picks the action by the record's prefix. For
// events, HandleEvent drops repeats by id, keeps a line for display and then changes users, rooms
// or the facilitator host. The splitting helpers give empty text or 0 for missing parts, so
// handlers can index fields without checking the count. m_users owns the users while m_userByName
// points at them, so the two have to change together, and SyncUserIndex runs before the first
// record is read.
bool BeginsWith(const CString& text, const wchar_t* prefix) {
    size_t n = std::wcslen(prefix);
    return !text.IsEmpty() && n > 0 && text.Str().compare(0, n, prefix) == 0;
}

// The leading decimal of the text (0 when none), clamped to 32 bits.
int32_t DecimalOf(const CString& text) {
    const std::wstring& s = text.Str();
    size_t i = 0;
    while (i < s.size() && s[i] == L' ') ++i;
    bool negative = i < s.size() && s[i] == L'-';
    if (negative || (i < s.size() && s[i] == L'+')) ++i;
    int64_t value = 0;
    // Clamping at each digit keeps the value at or below 2147483647, so the next step cannot
    // overflow 64 bits: "99999999999" ends as 2147483647. The loop stops at the first other
    // character, so "12,34" gives 12.
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) value = std::min<int64_t>(value * 10 + (s[i] - L'0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -value : value);
}

// The own user id: a whole positive number of up to 63 bits; 0 for anything else.
int64_t OwnUserIdOf(const CString& text) {
    const std::wstring& s = text.Str();
    // Nineteen digits are at most 9999999999999999999, which fits 64 unsigned bits, so the sum
    // below cannot wrap. The last line then refuses what exceeds 63 bits.
    if (s.empty() || s.size() > 19) return 0;
    uint64_t value = 0;
    for (wchar_t c : s) {
        if (c < L'0' || c > L'9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    return value > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(value);
}

CString Trimmed(const std::wstring& s) {
    CString t(s);
    t.Trim(L' ');  // spaces only: tabs and line feeds separate fields
    return t;
}

// Cuts the next field off rest at sep; without a separator the whole rest is the field.
CString NextField(CString& rest, wchar_t sep) {
    size_t at = rest.Str().find(sep);
    if (at == std::wstring::npos) {
        CString field = Trimmed(rest.Str());
        rest.Empty();
        return field;
    }
    CString field = Trimmed(rest.Str().substr(0, at));
    rest = Trimmed(rest.Str().substr(at + 1));
    return field;
}

// n fields; the last takes what remains.
std::vector<CString> SplitFields(CString rest, wchar_t sep, int n) {
    std::vector<CString> fields;
    // The result has exactly n entries: "a", tab, "b" with n = 4 gives "a", "b" and two empty
    // texts. Callers rely on this when they index it.
    for (int i = 0; i < n - 1; ++i) fields.push_back(NextField(rest, sep));
    fields.push_back(Trimmed(rest.Str()));
    return fields;
}

// The text after the first "= " when it stands after the first character.
CString ValueOf(const CString& record) {
    // In "Event = 5" the mark is found at 6 and the value starts at 8, giving "5". Without a space
    // after the equals sign the value is empty.
    size_t at = record.Str().find(L"= ");
    if (at == std::wstring::npos || at == 0) return CString();
    return CString(record.Str().substr(at + 2));
}

// Kinds that become lines in m_events. "GameConnectSystem" is not among them, so it acts without
// being shown.
const wchar_t* const kEventKinds[] = {
    L"Message",    L"*P*Message", L"MsgBlock", L"Note",   L"AddUser",     L"RemoveUser",
    L"AddRoom",    L"RemoveRoom", L"EnterRoom", L"LeaveRoom", L"Login",   L"Logout",
    L"Timeout",    L"GameHost",   L"GameHostEnd", L"LoadingGameId", L"RequestConnection", L"*P*RequestConnection"};

}  // namespace

// For "<d>A</d><d>B" the first turn handles "A" and moves to place 8; the second finds no end
// mark, so "<d>B" stays in pending until more text arrives.
bool CQelInternetServer::ProcessServerStream(CString& pending, size_t maxRecords) {
    SyncUserIndex();
    size_t records = 0;
    // One pass with a moving place: the text is cut once, at the end.
    const std::wstring& s = pending.Str();
    size_t at = 0, open = s.find(L"<d>");
    for (;; ++records) {
        // Checked before looking for another record, so true can be returned with no whole record
        // left. The next poll then finds none and ends the backlog.
        if (records == maxRecords) {
            pending = CString(s.substr(at));
            return true;  // the rest waits for the next poll
        }
        // Searched again only when the last found start lies behind the current place; otherwise
        // it is still the next one.
        if (open != std::wstring::npos && open < at) open = s.find(L"<d>", at);
        const size_t close = s.find(L"</d>", at);
        if (open == std::wstring::npos || close == std::wstring::npos) break;
        // A stray "</d>" ahead of the next "<d>" gives an empty record, which HandleRecord
        // ignores, and the scan moves past it.
        CString record = open + 3 <= close ? CString(s.substr(open + 3, close - open - 3)) : CString();
        at = close + 4;
        // Any record counts as a sign of life for CheckLoginTimeout, even one whose prefix is
        // unknown.
        m_uLastRecordTime = GetWebClock().Now();
        HandleRecord(record);
    }
    if (at > 0) pending = CString(s.substr(at));
    // A record never ends: what waits unparsed is dropped, not kept growing.
    if (pending.GetLength() > kMaxPendingChars) pending.Empty();
    return false;
}

void CQelInternetServer::HandleRecord(const CString& record) {
    if (BeginsWith(record, L"Event =")) {
        HandleEvent(ValueOf(record));
    } else if (BeginsWith(record, L"Version =")) {
        m_iServerVersion = DecimalOf(ValueOf(record));
    } else if (BeginsWith(record, L"YourUserId = ")) {
        // The number passed to Mid is the length of the prefix, here 13. Change a prefix and its
        // number together, here and in the branches below.
        m_iUserId = OwnUserIdOf(record.Mid(13));
    } else if (BeginsWith(record, L"YouEnteredRoom = ")) {
        m_strCurrentRoom = record.Mid(17);
    } else if (BeginsWith(record, L"TotalNumberOfUsers = ")) {
        m_iTotalUsers = DecimalOf(record.Mid(21));
    } else if (BeginsWith(record, L"TimestampGap = ")) {
        // Moves the base back by the gap in seconds: a gap of 30 puts it 30000 ms before now,
        // which is past the 29000 ms that RefreshConnection asks for.
        m_uServerTimeBase = GetWebClock().Now() - static_cast<uint32_t>(DecimalOf(record.Mid(15))) * 1000u;
    } else if (record == L"ClearUserList") {
        // The index holds plain pointers to these users, so it must be emptied along with them.
        m_users.clear();
        m_userByName.clear();
    } else if (BeginsWith(record, L"IncludeUser =")) {
        IncludeUser(SplitFields(ValueOf(record), L'\t', 7));
    } else if (BeginsWith(record, L"IncludeRoom =")) {
        std::vector<CString> f = SplitFields(ValueOf(record), L'\t', 3);
        IncludeRoom(f[0], DecimalOf(f[1]), f[2], true);
    } else if (record == L"EndTransmission") {
        // The server ends the session: a zero id stops the hosted-game requests, and the
        // logged-out state stops further polling by PollAndNotify.
        m_iUserId = 0;
        m_watch.RequestAbort();
        m_iLoginState = kLoggedOut;
    }
}

void CQelInternetServer::HandleEvent(const CString& value) {
    // The fourth field takes the rest with its inner tabs, which the "AddRoom" branch below needs
    // to split it again.
    std::vector<CString> f = SplitFields(value, L'\t', 4);
    int32_t id = DecimalOf(f[0]);
    const CString& kind = f[1];
    const CString& sender = f[2];
    const CString& text = f[3];
    bool isPrivate = BeginsWith(kind, L"*P*");
    if (id > 0) {
        // Public and private events have separate sets, so public id 5 does not hide private id 5.
        // Events with an id of 0 or less are not checked for repeats.
        std::unordered_set<int32_t>& seen = isPrivate ? m_seenPrivateIds : m_seenPublicIds;
        if (!seen.insert(id).second) return;
        // Bounds the memory by starting over with just the current id; ids from before that are no
        // longer recognised as repeats.
        if (seen.size() > kMaxSeenEventIds) {
            seen.clear();
            seen.insert(id);
        }
    }
    if (std::any_of(std::begin(kEventKinds), std::end(kEventKinds), [&](const wchar_t* k) { return kind == k; })) {
        // The oldest lines go first, a quarter at a time.
        if (m_events.size() >= kMaxKeptEvents) m_events.erase(m_events.begin(), m_events.begin() + kMaxKeptEvents / 4);
        auto line = std::make_unique<CQelInternetMessage>();
        (!isPrivate && id > 0 ? line->m_iPublicId : line->m_iPrivateId) = id;
        line->m_strSender = sender;
        line->m_strKind = kind;
        line->m_strText = text;
        line->m_strDisplayText = text;
        line->m_bFromStream = true;
        m_events.push_back(std::move(line));
    }
    auto removeUsers = [&] {
        // The index answers first, so an unknown name costs no walk through the list.
        if (m_userByName.erase(sender.Str()) == 0) return;
        std::erase_if(m_users, [&](const auto& u) { return u->m_strName == sender; });
    };
    if (kind == L"GameHost" || kind == L"GameHostEnd") {
        // Hosting is only a flag on a listed user; an event from an unlisted sender changes
        // nothing.
        if (auto u = m_userByName.find(sender.Str()); u != m_userByName.end()) u->second->m_bHosting = kind == L"GameHost";
    } else if (kind == L"LeaveRoom" || kind == L"Logout" || kind == L"Timeout" || kind == L"RemoveUser") {
        removeUsers();
    } else if (kind == L"AddUser") {
        // The same seven fields as an "IncludeUser" record, but split at line feeds, since tabs
        // already divide the event itself.
        IncludeUser(SplitFields(text, L'\n', 7));
    } else if (kind == L"AddRoom") {
        std::vector<CString> r = SplitFields(text, L'\t', 3);
        IncludeRoom(r[0], DecimalOf(r[1]), r[2], false);
    } else if (kind == L"RemoveRoom") {
        std::erase_if(m_rooms, [&](const auto& r) { return r->m_strName == text; });
    } else if (kind == L"GameConnectSystem") {
        CNetworkBaseObject* network = GetNetworkObject();
        // An empty text means that the sender is the host. An empty result or "Default" clears the
        // host set before.
        CString host = text.IsEmpty() ? sender : text;
        if (!network) return;
        if (host.IsEmpty() || host == L"Default") {
            network->SetFacilitatorHost(std::string());
        } else {
            std::string name = qel::WideToUtf8(host);
            network->SetFacilitatorHost(name);
            // An existing connection is kept; the new name is then only stored through
            // SetFacilitatorHost.
            if (!network->IsConnectedToFacilitator()) network->ConnectToFacilitator(name);
        }
    }
}

void CQelInternetServer::SyncUserIndex() {
    // The windows' tests fill the list themselves: the index follows.
    if (m_userByName.size() == m_users.size()) return;
    m_userByName.clear();
    for (const auto& u : m_users) m_userByName.emplace(u->m_strName.Str(), u.get());
}

void CQelInternetServer::IncludeUser(const std::vector<CString>& f) {
    if (f[1].IsEmpty()) return;  // a user without a name cannot be found again
    // For a known name only level, hosting flag, address and GUID are refreshed. The ids and the
    // third text keep their first values, and the user object stays in place for whoever points at
    // it.
    if (auto known = m_userByName.find(f[1].Str()); known != m_userByName.end()) {
        CMessageTarget_InternetChatUser* u = known->second;
        u->m_iLevel = DecimalOf(f[3]);
        u->m_bHosting = f[4] == L"1";
        u->m_strAddress = f[5];
        u->m_strGUID = f[6];
        return;
    }
    // Checked after the lookup, so a full list still takes updates for users already in it.
    if (m_users.size() >= kMaxKeptUsers) return;
    auto user = std::make_unique<CMessageTarget_InternetChatUser>();
    // The first field may hold two ids: "12,34" gives 12 and 34, while "12" alone gives a second
    // id of 0.
    size_t comma = f[0].Str().find(L',');
    user->m_iUserId = DecimalOf(f[0]);
    user->m_iSecondId = comma == std::wstring::npos ? 0 : DecimalOf(CString(f[0].Str().substr(comma + 1)));
    user->m_strName = f[1];
    user->m_strThirdText = f[2];
    user->m_iLevel = DecimalOf(f[3]);
    user->m_bHosting = f[4] == L"1";
    user->m_strAddress = f[5];
    user->m_strGUID = f[6];
    // The pointer stays valid after the move below, because the vector takes over the unique_ptr
    // and the user itself does not move.
    m_userByName.emplace(f[1].Str(), user.get());
    m_users.push_back(std::move(user));
}

void CQelInternetServer::IncludeRoom(const CString& name, int count, const CString& rest, bool updateExisting) {
    // Exactly one player takes the singular text; 0 takes the plural, as in "Name (0 Players)".
    CString display = count == 1 ? FormatString(GetLanguageText(521, L"%s (1 Player)"), name)
                                 : FormatString(GetLanguageText(522, L"%s (%d Players)"), name, count);
    // Anything but "0" counts as locked, including a missing third field.
    bool locked = rest != L"0";
    for (auto& room : m_rooms) {
        if (room->m_strName != name) continue;
        // An "IncludeRoom" record refreshes a known room, while an "AddRoom" event leaves it as it
        // is. Either way no second entry of the same name is made.
        if (updateExisting) {
            room->m_strDisplayText = display;
            room->m_bLocked = locked;
        }
        return;
    }
    if (m_rooms.size() >= kMaxKeptRooms) return;
    auto room = std::make_unique<CQelInternetRoom>();
    room->m_strName = name;
    room->m_strDisplayText = display;
    room->m_bLocked = locked;
    m_rooms.push_back(std::move(room));
}
