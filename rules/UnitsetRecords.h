// Small value records that the unit set and its rules records keep in lists.
#pragma once

#include <cstdint>

#include "platform/String.h"

// A view range that applies to targets carrying a unit tag.
struct CViewRange {
    CString m_strTag;      // unit tag the range applies to
    float m_fRange = 0.0f; // view range in world units
};

// A name given to one unitsubset; the empty unitsubset stands for all of them.
struct CUnitsubsetValue {
    CString m_strUnitsubset;
    CString m_strName;
};

// A starting amount of one good for one unitsubset.
struct CUnitsubsetStringLongValue {
    CString m_strUnitsubset;
    CString m_strName;   // good
    int32_t m_iValue = 0;
};
