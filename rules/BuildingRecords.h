// Small records that buildings and airfield improvements keep in lists, and
// the searches over them.
#pragma once

#include <vector>

#include "platform/String.h"
#include "rules/UnitsetRecords.h"

class CByteStream;

// A good and an amount: a one-time cost, or an amount produced (positive) or
// used up (negative) each turn.
struct CResourceAmount {
    CString m_strName;      // "Money", "Iron", "Oil" or "Food"
    float m_fValue = 0.0f;  // amount
};

// Amount of the first entry of that name; 0 when none.
float FindResourceAmount(const std::vector<CResourceAmount>& list, const CString& name);
// A byte count, then that many (UTF-16 name, float amount) records appended
// with the amount times sign. False on bad or short data.
bool ReadResourceAmounts(CByteStream& stream, float sign, std::vector<CResourceAmount>& out);
// Replaces the range of the entry with the tag, or appends one.
void SetViewRangeIn(std::vector<CViewRange>& list, const CString& tag, float range);
