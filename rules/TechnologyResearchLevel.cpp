/*
 * Saves and restores one research record as a bare run of fields without tags or version, so Write
 * and Read must keep the same order and widths.
 */
#include "rules/TechnologyResearchLevel.h"

#include "core/ByteStream.h"
#include "rules/RecordReading.h"

void CTechnologyResearchLevel::Write(CByteStream& stream) const {
    stream.WriteFloat(m_fInvestedPoints);
    stream.WriteFloat(m_fCost);
    stream.WriteAnsiString(m_strTechnology);
    stream.WriteBool(m_bFinished);
}

bool CTechnologyResearchLevel::Read(CByteStream& stream) {
    m_fInvestedPoints = stream.GetFloat();
    m_fCost = stream.GetFloat();
    m_strTechnology = qel::rules::ReadText(stream, true);
    m_bFinished = stream.GetBool();
    // Checked only after the fields are assigned, so false can leave a partly changed record.
    return !stream.HasOverrun();
}
