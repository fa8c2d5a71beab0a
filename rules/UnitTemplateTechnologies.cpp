// What a nation must research before it can build a unit template.
#include <algorithm>
#include <cstdint>

#include "rules/TechnologyDesc.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

// Without a unit set nothing is appended, and the two methods below rely on that: they reach
// through m_pUnitset only for names found here.
void CUnitTemplate::GetEnablingTechnologies(std::vector<CString>& names) const {
    if (!m_pUnitset) return;
    for (const auto& tech : m_pUnitset->GetTechnologies())
        if (tech->EnablesUnit(m_strInternalName)) names.push_back(tech->GetName());
}

// The result list also serves as the visited list, so an enabling technology already present,
// perhaps as a prerequisite of an earlier one, is not added again.
void CUnitTemplate::GetRequiredTechnologies(std::vector<CString>& names) const {
    std::vector<CString> enabling;
    GetEnablingTechnologies(enabling);
    for (const CString& name : enabling) {
        const CTechnologyDesc* tech = m_pUnitset->FindTechnology(name);
        if (!tech || std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        tech->GetAllPrerequisites(names);
    }
}

int CUnitTemplate::GetRequiredResearchCost() const {
    std::vector<CString> names;
    GetRequiredTechnologies(names);
    // Two costs of 2,000,000,000 add up to 4,000,000,000 here without wrapping and are returned as
    // 2,147,483,647.
    int64_t total = 0;
    for (const CString& name : names)
        if (const CTechnologyDesc* tech = m_pUnitset->FindTechnology(name)) total += tech->m_iCost;
    // Costs come from outside files; keep the sum inside an int.
    return static_cast<int>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}
