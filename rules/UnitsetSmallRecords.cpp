// Readers of unit categories and analysis sets, and the animation library.
#include "core/BCXMLItem.h"
#include "core/ByteStream.h"
#include "rules/AnalysisUnitTemplateList.h"
#include "rules/RecordReading.h"
#include "rules/UnitCategory.h"

using namespace qel::rules;

// Fills unit categories and analysis sets from either XML elements or a binary stream; each binary
// reader takes a version byte first and reports failure once the stream has overrun.
void CUnitCategory::ReadXML(const CBCXMLItem* element) {
    m_strName = ChildText(element, "Name");
    m_bFieldOrder = ChildFlag(element, "FieldOrder");
}

bool CUnitCategory::Deserialize(CByteStream& stream) {
    const int version = stream.GetByte();
    // Versions up to 1 hold the name as 8-bit text, later ones as UTF-16, so the version has to be
    // read first.
    m_strName = ReadText(stream, version <= 1);
    m_bFieldOrder = stream.GetByte() != 0;
    return !stream.HasOverrun();
}

void CAnalysisUnitTemplateList::ReadXML(const CBCXMLItem* element) {
    m_strName = ChildText(element, "Name");
    for (const CBCXMLItem* unit : Children(element, "Unit")) m_names.push_back(ItemText(unit));
}

bool CAnalysisUnitTemplateList::Deserialize(CByteStream& stream) {
    stream.GetByte();  // version
    m_strName = ReadText(stream, true);
    return ReadNameList(stream, true, m_names) && !stream.HasOverrun();
}

