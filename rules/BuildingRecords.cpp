/*
 * Reads and searches the small lists that rules records keep. The view range searches cover the
 * record's own entries and then the unit set's defaults, if there is a unit set. Results are
 * appended to the caller's lists, which are not cleared.
 */
#include "rules/BuildingRecords.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "rules/RecordReading.h"
#include "rules/RulesMapObject.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"

bool ReadResourceAmounts(CByteStream& stream, float sign, CStringAndFloatList& out) {
    int count = qel::rules::ReadCount8(stream, 6);
    for (int i = 0; i < count; ++i) {
        CString name = qel::rules::ReadText(stream, false);
        float amount = stream.GetFloat();
        out.push_back(CStringAndFloat{name, amount * sign});
    }
    // A negative count skips the loop and fails here. Entries read before an overrun stay in out,
    // so the caller has to discard them.
    return count >= 0 && !stream.HasOverrun();
}

void SetViewRangeIn(std::vector<CViewRange>& list, const CString& tag, float range) {
    for (CViewRange& entry : list) {
        if (entry.m_strTag == tag) {
            entry.m_fRange = range;
            return;
        }
    }
    list.push_back(CViewRange{tag, range});
}

float FindUnitViewRange(const std::vector<CViewRange>& own, const CUnitset* unitset,
                        const qel::IRulesMapObject& unit, float fallback) {
    // List order decides, not size: a unit carrying both tags of {A, 4}, {B, 9} gets 4.
    for (const CViewRange& entry : own)
        if (unit.HasTag(entry.m_strTag)) return entry.m_fRange;
    if (unitset)
        for (const CViewRange& entry : unitset->GetUnitDefaultViewRanges())
            if (unit.HasTag(entry.m_strTag)) return entry.m_fRange;
    return fallback;
}

float GetLargestViewRange(const std::vector<CViewRange>& own, const CUnitset* unitset) {
    float best = 0.0f;
    for (const CViewRange& entry : own) best = std::max(best, entry.m_fRange);
    if (unitset)
        for (const CViewRange& entry : unitset->GetUnitDefaultViewRanges()) best = std::max(best, entry.m_fRange);
    return best;
}

void AppendRequiredTechnologies(const CUnitset& unitset, const std::vector<CString>& enabling,
                                std::vector<CString>& names) {
    for (const CString& name : enabling) {
        const CTechnologyDesc* tech = unitset.FindTechnology(name);
        // The output also serves as the record of what is done. If A and B both enable and A needs
        // B, A's turn adds both and B's turn is skipped.
        if (!tech || std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        tech->GetAllPrerequisites(names);
    }
}
