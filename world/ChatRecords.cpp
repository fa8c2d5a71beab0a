/*
 * Writes and reads the two records field by field in the same order. Both readers fill locals and
 * assign the members only after the checks, so a failed read changes nothing.
 */
#include "world/ChatRecords.h"

#include "core/ByteStream.h"

void CChatGroup::Serialize(CByteStream& stream) const {
    stream.WriteTag("CGS");
    stream.WriteInt32(1);
    stream.WriteAnsiString(m_strName);
    m_Players.Serialize(stream);
}

bool CChatGroup::Deserialize(CByteStream& stream) {
    (void)stream.GetStringA();
    (void)stream.GetInt32();
    CString name;
    stream.ReadAnsiString(name);
    CIntList players;
    if (!players.Deserialize(stream) || stream.HasOverrun()) return false;
    // One number outside the range rejects the whole group, not just that player.
    for (int32_t p : players)
        if (p < 1 || p > 10) return false;
    m_strName = name;
    m_Players = players;
    return true;
}

void CInstantMessageLine::Serialize(CByteStream& stream) const {
    stream.WriteInt16(1);
    stream.WriteUnicodeString(m_strTimeOfDay);
    stream.WriteInt32(m_iSender);
    stream.WriteInt32(m_iKind);
    stream.WriteUnicodeString(m_strText);
}

bool CInstantMessageLine::Deserialize(CByteStream& stream) {
    // A line of another version succeeds without touching the fields and leaves the stream just
    // after the version number.
    if (stream.GetInt16() != 1) return !stream.HasOverrun();
    CString time = stream.GetUnicodeString();
    const int sender = stream.GetInt32();
    const int kind = stream.GetInt32();
    CString text = stream.GetUnicodeString();
    if (stream.HasOverrun()) return false;
    m_strTimeOfDay = time;
    m_iSender = sender;
    m_iKind = kind;
    m_strText = text;
    return true;
}
