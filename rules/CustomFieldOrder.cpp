/*
 * Writes and reads a selection in one fixed order, so Write and Read have to change together; Read
 * leaves the categories as they were.
 */
#include "rules/CustomFieldOrder.h"

#include "core/ByteStream.h"
#include "rules/RecordReading.h"

void CCustomFieldOrder::Write(CByteStream& stream) const {
    stream.WriteAnsiString(m_strName);
    stream.WriteAnsiString(m_strText);
    m_ids.Serialize(stream);
}

bool CCustomFieldOrder::Read(CByteStream& stream) {
    m_strName = qel::rules::ReadText(stream, true);
    m_strText = qel::rules::ReadText(stream, true);
    return m_ids.Deserialize(stream) && !stream.HasOverrun();
}
