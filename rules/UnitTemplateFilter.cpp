// The template's unitsubset filter in both forms.
#include "core/ByteStream.h"
#include "rules/UnitTemplate.h"

void CUnitTemplate::ReadUnitsubsetFilter(CByteStream& stream) {
    if (!m_AllowUnitsubset.Deserialize(stream)) stream.SetOverrun();
}

void CUnitTemplate::ReadUnitsubsetFilterXML(const CBCXMLItem* element) {
    if (element) m_AllowUnitsubset.ReadXML(element);
}
