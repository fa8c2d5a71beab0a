/*
 * Records each user's games, derives a rank from them and keeps everything in one data file.
 * Loading picks tag text or binary by the first byte; saving writes binary only, so a tag-text
 * file turns binary at the next successful save. The history owns its users and each user owns its
 * results. A file that can be neither read nor moved aside sets m_bUnreadable, and saving then
 * refuses until a later load clears the flag.
 */
#include "core/GameHistory.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/AppEnvironment.h"
#include "core/BCXMLDocument.h"
#include "core/ByteStream.h"
#include "core/LanguageTable.h"
#include "core/Log.h"
#include "platform/File.h"
#include "platform/Number.h"
#include "platform/Paths.h"

namespace {

// Written as the first byte of the file; it must stay below 60, or ReadBytes would take the file
// for tag text or refuse it.
constexpr uint8_t kHistoryFormatVersion = 1;
constexpr int16_t kRecordVersion = 1;
// Smallest binary records, which bound the counts a file may claim.
constexpr int kMinUserBytes = 2 + 2 + 4;
// Version, two empty texts at 2 bytes each and five 32-bit numbers make 26 bytes, so 260 remaining
// bytes allow at most 10 results.
constexpr int kMinResultBytes = 2 + 2 + 2 + 5 * 4;

// Texts of the tag-text form end at a 0 byte, as C strings do.
CString WideOf(const std::string& text) { return CString(text.c_str()); }
int NumberOf(const std::string& text) { return static_cast<int>(qel::Atol(text)); }

}  // namespace

// Results

void CGameHistory_GameResult::Serialize(CByteStream& s) const {
    // The order of these writes is the file layout; Deserialize reads in the same order, so the
    // two must change together.
    s.WriteInt16(kRecordVersion);
    s.WriteUnicodeString(m_strId);
    s.WriteUnicodeString(m_strDate);
    s.WriteInt32(m_iTurn);
    s.WriteInt32(m_iTime);
    s.WriteInt32(m_iH);
    s.WriteInt32(m_iAI);
    s.WriteInt32(m_iR);
}

bool CGameHistory_GameResult::Deserialize(CByteStream& s) {
    // The version is read only to step over it; the fields that follow are read the same way
    // whatever it says.
    s.GetInt16();
    s.ReadUnicodeString(m_strId);
    s.ReadUnicodeString(m_strDate);
    m_iTurn = s.GetInt32();
    m_iTime = s.GetInt32();
    m_iH = s.GetInt32();
    m_iAI = s.GetInt32();
    m_iR = s.GetInt32();
    return !s.HasOverrun();
}

void CGameHistory_GameResult::ReadXML(const CBCXMLItem& item) {
    m_strId = WideOf(item.GetChildValue("id"));
    m_strDate = WideOf(item.GetChildValue("date"));
    m_iTurn = NumberOf(item.GetChildValue("turn"));
    m_iTime = NumberOf(item.GetChildValue("time"));
    m_iH = NumberOf(item.GetChildValue("h"));
    m_iAI = NumberOf(item.GetChildValue("ai"));
    m_iR = NumberOf(item.GetChildValue("r"));
}

void CGameHistory_GameResult::RecordProgress(int turn, int seconds) {
    // The turn only rises while the seconds add up: on a record at zero, calls with (5, 60) and
    // (3, 30) leave turn 5 and 90 seconds.
    if (turn > m_iTurn) m_iTurn = turn;
    // A damaged record may already hold a time near the top of the range.
    if (seconds > 0) m_iTime = m_iTime > INT_MAX - seconds ? INT_MAX : m_iTime + seconds;
}

void CGameHistory_GameResult::RecordWinner(bool userWon) {
    // Zero stands for undecided. The first call settles the result as 1 or -1, and later calls
    // change nothing.
    if (m_iR == 0) m_iR = userWon ? 1 : -1;
}

// Users

void CGameHistory_User::Serialize(CByteStream& s) const {
    s.WriteInt16(kRecordVersion);
    s.WriteUnicodeString(m_strName);
    s.WriteInt32(static_cast<int32_t>(m_results.size()));
    for (const auto& result : m_results) result->Serialize(s);
}

bool CGameHistory_User::Deserialize(CByteStream& s) {
    s.GetInt16();
    s.ReadUnicodeString(m_strName);
    int32_t count = s.GetInt32();
    // Tested before reserve, so a damaged count cannot ask for a huge block of memory. Dividing
    // the remaining bytes avoids the overflow that multiplying the count could cause.
    if (s.HasOverrun() || count < 0 || count > s.GetRemaining() / kMinResultBytes) {
        s.SetOverrun();
        return false;
    }
    m_results.clear();
    m_results.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto result = std::make_unique<CGameHistory_GameResult>();
        if (!result->Deserialize(s)) return false;
        m_results.push_back(std::move(result));
    }
    return true;
}

void CGameHistory_User::ReadXML(const CBCXMLItem& item) {
    m_strName = WideOf(item.GetChildValue("Name"));
    // Results are appended without clearing the list first, unlike in Deserialize; ReadBytes calls
    // this on a fresh user.
    for (const auto& child : item.GetChildren()) {
        if (child->GetTag() != "G") continue;
        auto result = std::make_unique<CGameHistory_GameResult>();
        result->ReadXML(*child);
        m_results.push_back(std::move(result));
    }
}

CGameHistory_GameResult* CGameHistory_User::FindOrAddResult(const CString& id) {
    for (const auto& result : m_results)
        if (result->m_strId == id) return result.get();
    // The list holds pointers to the results, so one returned earlier stays valid when the list
    // grows.
    m_results.push_back(std::make_unique<CGameHistory_GameResult>());
    m_results.back()->m_strId = id;
    return m_results.back().get();
}

int CGameHistory_User::GetRank() const {
    if (m_results.empty()) return kRankPrivate;
    float score = 0.0f;
    for (const auto& result : m_results) {
        // Games that did not reach turn 10 add nothing, not even when won.
        if (result->m_iTurn < 10) continue;
        if (result->m_iR == 1) {
            // A file may hold no humans (a negative root would make the rank
            // NaN) or any int (h - 1 in int could overflow).
            float opponents = (static_cast<float>(result->m_iH) - 1.0f) * 1.5f + static_cast<float>(result->m_iAI);
            // A win with 3 humans and 2 AI gives the root of 2 * 1.5 + 2 = 5, about 2.24; at turn
            // 40 another 1 is added below. One such game scores about 3.24 and rank 1, three score
            // about 9.7 and rank 2. Games not won count by their turns alone.
            score += std::sqrt(opponents > 0.0f ? opponents : 0.0f);
        }
        score += static_cast<float>(result->m_iTurn) / 40.0f;
    }
    if (score < 8.0f) return 1;
    if (score < 25.0f) return 2;
    if (score < 50.0f) return 3;
    if (score < 100.0f) return 4;
    return 5;
}

// The history

CGameHistory_User* CGameHistory::FindOrAddUser(const CString& name) {
    for (const auto& user : m_users)
        if (user->m_strName == name) return user.get();
    m_users.push_back(std::make_unique<CGameHistory_User>());
    m_users.back()->m_strName = name;
    return m_users.back().get();
}

bool CGameHistory::ReadBytes(const std::string& bytes) {
    m_users.clear();
    if (bytes.empty()) return true;
    // Taken as signed, a byte of 0x80 or more is negative and follows the binary path.
    auto first = static_cast<signed char>(bytes[0]);
    if (first == '<') {
        CBCXMLDocument document;
        document.Parse(bytes);
        for (const auto& item : document.GetRoot().GetChildren()) {
            if (item->GetTag() != "U") continue;
            auto user = std::make_unique<CGameHistory_User>();
            user->ReadXML(*item);
            m_users.push_back(std::move(user));
        }
        // Tag text without a single user is simply an empty history.
        return true;
    }
    // '<' is 60 itself and was handled above, so this refuses 61 to 127. Lower values go on as
    // binary without being compared with kHistoryFormatVersion.
    if (first >= 60) return false;

    CByteStream s;
    s.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    // Steps over the format byte already examined; the user count comes next.
    s.SetPosition(1);
    int32_t count = s.GetInt32();
    if (s.HasOverrun() || count < 0 || count > s.GetRemaining() / kMinUserBytes) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto user = std::make_unique<CGameHistory_User>();
        if (!user->Deserialize(s)) {
            // One damaged user discards those read before it, so a failed read never leaves a
            // partial history.
            m_users.clear();
            return false;
        }
        m_users.push_back(std::move(user));
    }
    return true;
}

CByteStream CGameHistory::WriteBinary() const {
    CByteStream s;
    s.WriteByte(kHistoryFormatVersion);
    s.WriteInt32(static_cast<int32_t>(m_users.size()));
    for (const auto& user : m_users) user->Serialize(s);
    return s;
}

CString GetGameHistoryPath() { return qel::GetUserDataFolder() + L"\\GameHistory.data"; }

CString GetDamagedGameHistoryPath(const CString& path, int64_t time, int attempt) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    char stamp[32] = "unknown-time";
    if (localtime_r(&t, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    CString name = path + L".damaged-" + CString(stamp);
    // The first attempt carries no number and the second ends in "-2", so names made for the same
    // second stay distinct.
    if (attempt > 0) name += FormatString(L"-%d", attempt + 1);
    return name;
}

void LoadGameHistory(CGameHistory& history) {
    history.m_users.clear();
    history.m_bUnreadable = false;
    const CString path = GetGameHistoryPath();
    // A missing file leaves an empty history that may be saved, so the first save can create it.
    if (!qel::FileExists(path)) return;
    std::string bytes;
    if (!qel::ReadFileBytes(path, bytes)) {
        // Perhaps only for now: keep the file as it is and never save over it.
        history.m_bUnreadable = true;
        return;
    }
    if (history.ReadBytes(bytes)) return;
    history.m_users.clear();
    // A damaged file would block every later save: move it aside under a
    // dated name and start afresh. Only when that fails is it left in place,
    // and then never overwritten.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The time is taken once before the loop, so the attempts differ only in their number.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const CString backup = GetDamagedGameHistoryPath(path, now, attempt);
        // On POSIX systems rename replaces an existing target, so a name already in use must be
        // passed over to keep the earlier backup.
        if (qel::FileExists(backup)) continue;
        if (std::rename(qel::NativePath(path).c_str(), qel::NativePath(backup).c_str()) != 0) break;
        AppendLogLine(GetErrorLogPath(), FormatString(L"The game history \"%s\" was damaged; it was kept as \"%s\" "
                                                      L"and a new history was started.",
                                                      path, backup));
        return;
    }
    // Reached when the rename fails or all ten names are taken; the flag makes SaveGameHistory
    // leave the damaged file alone.
    history.m_bUnreadable = true;
}

bool SaveGameHistory(const CGameHistory& history) {
    if (history.m_bUnreadable) return false;
    return history.WriteBinary().SaveToFile(GetGameHistoryPath());
}

CGameHistory_User* FindOrAddUser(CGameHistory& history, const CString& name) { return history.FindOrAddUser(name); }

CString GetRankName(int rank) {
    switch (rank) {
        case 1: return GetLanguageText(75, L"Private");
        case 2: return GetLanguageText(76, L"Lieutenant");
        case 3: return GetLanguageText(77, L"Captain");
        case 4: return GetLanguageText(78, L"Colonel");
        case 5: return GetLanguageText(79, L"General");
        default: return L"Undefined";
    }
}

// Ranks 2 to 5 use images 1 to 4; rank 1 and numbers outside the range share image 0.
int GetRankImageIndex(int rank) { return rank >= 2 && rank <= 5 ? rank - 1 : 0; }
