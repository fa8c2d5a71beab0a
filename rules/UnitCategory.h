// CUnitCategory: a named group of unit templates ("UnitCat") with the flag
// that says the category orders its fields itself.
#pragma once

#include "platform/String.h"

class CBCXMLItem;
class CByteStream;

class CUnitCategory {
public:
    // Reading
    // A "Cat" element: "Name", and "FieldOrder" "1" sets the flag.
    void ReadXML(const CBCXMLItem* element);
    // Version byte, name (8-bit in version 1, UTF-16 later), flag byte. False
    // on short data.
    bool Deserialize(CByteStream& stream);

    CString m_strName;
    bool m_bFieldOrder = false;
};
