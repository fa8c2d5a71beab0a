/*
 * Answers whether a named unitsubset passes a list that either admits or bars its entries, and
 * loads that list from a byte stream. The count and the all-allowed test both build on IsAllowed,
 * so a change to that rule reaches them too.
 */
#include "rules/UnitsubsetFilter.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "rules/RecordReading.h"
#include "rules/Unitset.h"

using namespace qel::rules;

bool CUnitsubsetFilter::Contains(const CString& unitsubset) const {
    return std::find(m_names.begin(), m_names.end(), unitsubset) != m_names.end();
}

bool CUnitsubsetFilter::IsAllowed(const CString& unitsubset) const {
    return Contains(unitsubset) ? m_bPos : !m_bPos;
}

int CUnitsubsetFilter::CountAllowedUnitsubsets() const {
    if (!m_pUnitset) return 0;
    int count = 0;
    for (const CString& name : m_pUnitset->GetUnitsubsetNames())
        if (IsAllowed(name)) ++count;
    return count;
}

bool CUnitsubsetFilter::IsAllowedForAll() const {
    int total = m_pUnitset ? static_cast<int>(m_pUnitset->GetUnitsubsetNames().size()) : 0;
    return CountAllowedUnitsubsets() == total;
}


bool CUnitsubsetFilter::Deserialize(CByteStream& stream) {
    stream.GetByte();  // version
    m_bPos = stream.GetBool();
    // On false, m_bPos has already been overwritten, so the old filter is lost.
    return ReadNameList(stream, true, m_names) && !stream.HasOverrun();
}
