/*
 * Holds a team proposal as three number lists and works out from them whether the team is formed,
 * with no separate flag to keep in step. The description text ties an answer to the exact
 * proposal. Saving writes one form, while loading tells two forms apart by their first byte.
 */
#include "world/PlayerTeam.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr uint8_t kTeamMarker = 'a';

}  // namespace

bool ReadPlayerNumberList(CByteStream& stream, CIntList& list) {
    if (!list.Deserialize(stream)) return false;
    // Player numbers index the relation matrices, so one bad number fails the whole list. The list
    // then already holds what was read, and the caller has to discard it.
    for (int32_t number : list) {
        if (!IsValidPlayerNumber(number)) {
            stream.SetOverrun();
            return false;
        }
    }
    return true;
}

void CPlayerTeam::Serialize(CByteStream& stream) const {
    stream.WriteByte(kTeamMarker);
    stream.WriteInt16(kVersion);
    stream.WriteInt32(m_iTeamNumber);
    stream.WriteAnsiString(m_strId);
    stream.WriteUnicodeString(m_strName);
    m_Members.Serialize(stream);
    m_Accepted.Serialize(stream);
    m_Declined.Serialize(stream);
}

bool CPlayerTeam::Deserialize(CByteStream& stream) {
    if (stream.GetRemaining() == 0) {  // no section (and no block to search for texts)
        stream.SetOverrun();
        return false;
    }
    bool ok = true;
    // Peeked and not read, because in the old form this byte already belongs to the id.
    if (stream.PeekByte() == kTeamMarker) {
        stream.GetByte();
        const int version = stream.GetInt16();
        // A lower version carries no number, so the team keeps the one it had, -1 in a new object.
        if (version >= 2) m_iTeamNumber = stream.GetInt32();
        stream.ReadAnsiString(m_strId);
        stream.ReadUnicodeString(m_strName);
        ok = ReadPlayerNumberList(stream, m_Members) && ReadPlayerNumberList(stream, m_Accepted) &&
             ReadPlayerNumberList(stream, m_Declined);
    } else {
        stream.ReadAnsiString(m_strId);
        stream.ReadAnsiString(m_strName);
        ok = ReadPlayerNumberList(stream, m_Members) && ReadPlayerNumberList(stream, m_Accepted);
    }
    // The results of the text reads are not tested one by one; an overrun in them is caught here.
    if (!ok || stream.HasOverrun()) {
        stream.SetOverrun();
        return false;
    }
    return true;
}

CString CPlayerTeam::GetDescription() const {
    CString text;
    text.Format(L"%s,T%d;", m_strName, m_iTeamNumber);
    // List order counts: members 1,3 and 3,1 give different descriptions.
    for (int member : m_Members) text.AppendFormat(L"%d,", member);
    return text;
}

bool CPlayerTeam::HaveAllMembersAccepted() const {
    // Equal counts are needed too, as the search below would not notice an accepted number that is
    // no member. Two empty lists count as formed.
    if (m_Accepted.GetCount() != m_Members.GetCount()) return false;
    return std::all_of(m_Members.begin(), m_Members.end(), [this](int m) { return m_Accepted.Contains(m); });
}

void CPlayerTeam::GetRemainingAcceptedMembers(CIntList& list, const CWorldBuildDesc& settings) const {
    for (int member : m_Accepted) {
        const CPlayer* player = settings.FindPlayer(member);
        if (player && !player->IsEliminatedOrResigned()) list.AddSorted(member);
    }
}

void CPlayerTeam::CopyFrom(const CPlayerTeam& other) {
    m_strId = other.m_strId;
    m_strName = other.m_strName;
    m_Members.Copy(other.m_Members);
    m_Accepted.Copy(other.m_Accepted);
    m_Declined.Copy(other.m_Declined);
}

bool CPlayerTeam::IsMember(int player) const { return m_Members.Contains(player); }

CString CPlayerTeam::MakeRandomId() {
    const double seconds =
        static_cast<double>(qel::GetPerformanceCounter()) / static_cast<double>(qel::GetPerformanceFrequency());
    CString id;
    // %f prints six decimals, so a repeated random number still gives a new id once the clock has
    // moved on by a microsecond.
    id.Format(L"%d-%f", qel::Rand(), seconds);
    return id;
}
