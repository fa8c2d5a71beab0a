#include "world/PlayerTeam.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

void WriteList(CByteStream& stream, const std::vector<int>& list) {
    stream.WriteInt32(static_cast<int32_t>(list.size()));
    for (int v : list) stream.WriteInt32(v);
}

// int32 count then the values, each a player number.
bool ReadList(CByteStream& stream, std::vector<int>& list) {
    list.clear();
    const int count = stream.GetInt32();
    if (count < 0 || count > stream.GetRemaining() / 4) return false;
    for (int i = 0; i < count; ++i) {
        int value = stream.GetInt32();
        if (!IsValidPlayerNumber(value)) return false;
        list.push_back(value);
    }
    return true;
}

constexpr uint8_t kTeamMarker = 'a';

}  // namespace

bool ListContains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void ListAddSorted(std::vector<int>& list, int value) {
    auto at = std::find_if(list.begin(), list.end(), [value](int v) { return v >= value; });
    if (at != list.end() && *at == value) return;
    list.insert(at, value);
}

void ListRemove(std::vector<int>& list, int value) {
    auto at = std::find(list.begin(), list.end(), value);
    if (at != list.end()) list.erase(at);
}

void CPlayerTeam::Serialize(CByteStream& stream) const {
    stream.WriteByte(kTeamMarker);
    stream.WriteInt16(kVersion);
    stream.WriteInt32(m_iTeamNumber);
    stream.WriteAnsiString(m_strId);
    stream.WriteUnicodeString(m_strName);
    WriteList(stream, m_Members);
    WriteList(stream, m_Accepted);
    WriteList(stream, m_Declined);
}

bool CPlayerTeam::Deserialize(CByteStream& stream) {
    if (stream.GetRemaining() == 0) {  // no section (and no block to search for texts)
        stream.SetOverrun();
        return false;
    }
    bool ok = true;
    if (stream.PeekByte() == kTeamMarker) {
        stream.GetByte();
        const int version = stream.GetInt16();
        if (version >= 2) m_iTeamNumber = stream.GetInt32();
        stream.ReadAnsiString(m_strId);
        stream.ReadUnicodeString(m_strName);
        ok = ReadList(stream, m_Members) && ReadList(stream, m_Accepted) && ReadList(stream, m_Declined);
    } else {
        stream.ReadAnsiString(m_strId);
        stream.ReadAnsiString(m_strName);
        ok = ReadList(stream, m_Members) && ReadList(stream, m_Accepted);
    }
    if (!ok || stream.HasOverrun()) {
        stream.SetOverrun();
        return false;
    }
    return true;
}

CString CPlayerTeam::GetDescription() const {
    CString text;
    text.Format(L"%s,T%d;", m_strName, m_iTeamNumber);
    for (int member : m_Members) text.AppendFormat(L"%d,", member);
    return text;
}

bool CPlayerTeam::HaveAllMembersAccepted() const {
    if (m_Accepted.size() != m_Members.size()) return false;
    return std::all_of(m_Members.begin(), m_Members.end(), [this](int m) { return ListContains(m_Accepted, m); });
}

void CPlayerTeam::GetRemainingAcceptedMembers(std::vector<int>& list, const CWorldBuildDesc& settings) const {
    for (int member : m_Accepted) {
        const CPlayer* player = settings.FindPlayer(member);
        if (player && !player->IsEliminatedOrResigned()) ListAddSorted(list, member);
    }
}

void CPlayerTeam::CopyFrom(const CPlayerTeam& other) {
    m_strId = other.m_strId;
    m_strName = other.m_strName;
    m_Members = other.m_Members;
    m_Accepted = other.m_Accepted;
    m_Declined = other.m_Declined;
}

bool CPlayerTeam::IsMember(int player) const { return ListContains(m_Members, player); }

CString CPlayerTeam::MakeRandomId() {
    const double seconds =
        static_cast<double>(qel::GetPerformanceCounter()) / static_cast<double>(qel::GetPerformanceFrequency());
    CString id;
    id.Format(L"%d-%f", qel::Rand(), seconds);
    return id;
}
