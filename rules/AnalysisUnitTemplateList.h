// CAnalysisUnitTemplateList: a named list of unit template names that the
// unit-set analysis pages compare with one another.
#pragma once

#include <vector>

#include "platform/String.h"

class CBCXMLItem;
class CByteStream;

class CAnalysisUnitTemplateList {
public:
    // Reading
    // An "Analysis" element: "Name" and the "Unit" children, in order.
    void ReadXML(const CBCXMLItem* element);
    // Version byte (not used), 8-bit name, int32 count, count 8-bit names.
    // False on a count out of range or short data.
    bool Deserialize(CByteStream& stream);

    bool m_bFlag = false;             // for the analysis pages
    CString m_strName;
    std::vector<CString> m_names;     // unit template names
};
