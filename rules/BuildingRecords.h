// Readers and searches over the lists that buildings and airfield improvements keep.
#pragma once

#include <vector>

#include "core/ValueLists.h"
#include "platform/String.h"
#include "rules/UnitsetRecords.h"

class CByteStream;

// A byte count, then that many (UTF-16 name, float amount) records appended
// with the amount times sign. False on bad or short data.
bool ReadResourceAmounts(CByteStream& stream, float sign, CStringAndFloatList& out);
// Replaces the range of the entry with the tag, or appends one.
void SetViewRangeIn(std::vector<CViewRange>& list, const CString& tag, float range);
