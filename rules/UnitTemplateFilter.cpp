// The template's unitsubset filter in both forms.
#include "core/ByteStream.h"
#include "rules/UnitTemplate.h"

void CUnitTemplate::ReadUnitsubsetFilter(CByteStream& stream) {
    stream.GetByte();
    stream.GetBool();
    const int count = ReadCount(stream, 1);
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) stream.GetStringA();
}

void CUnitTemplate::ReadUnitsubsetFilterXML(const CBCXMLItem* /*element*/) {}
