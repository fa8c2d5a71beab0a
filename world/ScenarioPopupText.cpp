/*
 * Writes and reads one message as a flat record whose fields are known by position alone, so both
 * methods must keep the same order.
 */
#include "world/ScenarioPopupText.h"

#include "core/ByteStream.h"

void CScenarioPopupText::Serialize(CByteStream& stream) const {
    stream.WriteByte(kVersion);
    stream.WriteInt32(m_iPlayer);
    stream.WriteInt32(m_iTurn);
    stream.WriteUnicodeString(m_strTitle);
    stream.WriteUnicodeString(m_strText);
}

bool CScenarioPopupText::Deserialize(CByteStream& stream) {
    stream.GetByte();
    const int player = stream.GetInt32();
    const int turn = stream.GetInt32();
    CString title = stream.GetUnicodeString();
    CString text = stream.GetUnicodeString();
    // One check covers all the reads above, before a member changes.
    if (stream.HasOverrun()) return false;
    m_iPlayer = player;
    m_iTurn = turn;
    m_strTitle = title;
    m_strText = text;
    return true;
}
