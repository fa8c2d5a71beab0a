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

class CUnitset;
namespace qel { class IRulesMapObject; }

// The range of the first entry whose tag the unit carries, from the record's
// own list and then the unit set's defaults; the fallback when none matches.
float FindUnitViewRange(const std::vector<CViewRange>& own, const CUnitset* unitset,
                        const qel::IRulesMapObject& unit, float fallback);
// The largest range of the record's list and the unit set's defaults (0 when none).
float GetLargestViewRange(const std::vector<CViewRange>& own, const CUnitset* unitset);
// Appends, once each, the enabling technologies that exist and all their prerequisites.
void AppendRequiredTechnologies(const CUnitset& unitset, const std::vector<CString>& enabling,
                                std::vector<CString>& names);
