#include "rules/CustomFieldOrder.h"

#include "core/ByteStream.h"
#include "rules/RecordReading.h"

void CCustomFieldOrder::Write(CByteStream& stream) const {
    stream.WriteAnsiString(m_strName);
    stream.WriteAnsiString(m_strText);
    stream.WriteInt32(static_cast<int32_t>(m_ids.size()));
    for (int32_t id : m_ids) stream.WriteInt32(id);
}

bool CCustomFieldOrder::Read(CByteStream& stream) {
    m_strName = qel::rules::ReadText(stream, true);
    m_strText = qel::rules::ReadText(stream, true);
    m_ids.clear();
    int count = qel::rules::ReadCount32(stream, 4);
    for (int i = 0; i < count; ++i) m_ids.push_back(stream.GetInt32());
    return count >= 0 && !stream.HasOverrun();
}
