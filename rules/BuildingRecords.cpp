#include "rules/BuildingRecords.h"

#include "core/ByteStream.h"
#include "rules/RecordReading.h"

bool ReadResourceAmounts(CByteStream& stream, float sign, CStringAndFloatList& out) {
    int count = qel::rules::ReadCount8(stream, 6);
    for (int i = 0; i < count; ++i) {
        CString name = qel::rules::ReadText(stream, false);
        float amount = stream.GetFloat();
        out.push_back(CStringAndFloat{name, amount * sign});
    }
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
