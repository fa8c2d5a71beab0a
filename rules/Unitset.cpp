#include "rules/Unitset.h"

#include <algorithm>

#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/UnitTemplate.h"

namespace {

// Id for a type added with id 0: one more than the largest present id, at least 1.
template <class T>
int NextTypeId(const std::vector<std::unique_ptr<T>>& types) {
    int largest = 0;
    for (const auto& t : types) largest = std::max(largest, t->GetId());
    return largest + 1;
}

template <class T>
T* FindByName(const std::vector<std::unique_ptr<T>>& list, const CString& name) {
    for (const auto& p : list)
        if (p->GetName() == name) return p.get();
    return nullptr;
}

template <class T>
T* FindById(const std::vector<std::unique_ptr<T>>& list, int id) {
    for (const auto& p : list)
        if (p->GetId() == id) return p.get();
    return nullptr;
}

}  // namespace

CUnitset::CUnitset() { Clear(); }

CUnitset::~CUnitset() { Clear(); }

void CUnitset::Clear() {
    // Templates refer to types and the other records by id and name, so the
    // order of freeing does not matter; templates go first all the same.
    m_unitTemplates.clear();
    m_combatTypes.clear();
    m_movementTypes.clear();
    m_iNextBuildOptionId = 1;
    m_buildOptions.clear();
    m_buildings.clear();
    m_airfieldImprovements.clear();
    m_techTreeNodes.clear();
    m_technologies.clear();
    m_unitsubsetNames.clear();
    m_unitDefaultViewRanges.clear();
    m_militia.clear();
    m_startingResources.clear();
    m_freeTechnologies.clear();
    m_freeUnits.clear();
    m_freeLandlockedUnits.clear();
    m_initialUnits.clear();
    m_initialBuildings.clear();
    m_initialAirfieldImprovements.clear();
}

CUnitTemplate* CUnitset::FindUnitTemplate(const CString& internalName) const {
    for (const auto& t : m_unitTemplates)
        if (t->GetInternalName() == internalName) return t.get();
    return nullptr;
}

CCombatUnitType* CUnitset::FindCombatUnitType(const CString& name) const {
    return FindByName(m_combatTypes, name);
}

CMovementUnitType* CUnitset::FindMovementUnitType(const CString& name) const {
    return FindByName(m_movementTypes, name);
}

CCombatUnitType* CUnitset::FindCombatUnitTypeById(int id) const { return FindById(m_combatTypes, id); }

CMovementUnitType* CUnitset::FindMovementUnitTypeById(int id) const { return FindById(m_movementTypes, id); }

int CUnitset::GetUnitsubsetIndex(const CString& name) const {
    for (size_t i = 0; i < m_unitsubsetNames.size(); ++i)
        if (m_unitsubsetNames[i] == name) return static_cast<int>(i) + 1;
    return 0;
}

CString CUnitset::GetUnitTemplateExternalName(const CString& internalName) const {
    const CUnitTemplate* t = FindUnitTemplate(internalName);
    return t ? t->GetExternalName() : CString();
}

void CUnitset::FindTemplatesWithTag(const CString& tag, std::vector<CUnitTemplate*>& out) const {
    for (const auto& t : m_unitTemplates)
        if (t->HasTag(tag)) out.push_back(t.get());
}

void CUnitset::AddCombatUnitType(std::unique_ptr<CCombatUnitType> type) {
    if (!type) return;
    if (type->GetId() == 0) type->SetId(NextTypeId(m_combatTypes));
    m_combatTypes.push_back(std::move(type));
}

void CUnitset::AddMovementUnitType(std::unique_ptr<CMovementUnitType> type) {
    if (!type) return;
    if (type->GetId() == 0) type->SetId(NextTypeId(m_movementTypes));
    m_movementTypes.push_back(std::move(type));
}

void CUnitset::AddUnitTemplate(std::unique_ptr<CUnitTemplate> unitTemplate) {
    if (unitTemplate) m_unitTemplates.push_back(std::move(unitTemplate));
}

void CUnitset::SetUnitDefaultViewRange(const CString& tag, float range) {
    for (CViewRange& v : m_unitDefaultViewRanges) {
        if (v.m_strTag == tag) {
            v.m_fRange = range;
            return;
        }
    }
    m_unitDefaultViewRanges.push_back({tag, range});
}
