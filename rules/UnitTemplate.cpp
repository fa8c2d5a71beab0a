#include "rules/UnitTemplate.h"

#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/UnitTemplateAIData.h"
#include "rules/Unitset.h"

CUnitTemplate::CUnitTemplate(CUnitset* unitset) : m_pUnitset(unitset) { m_CitResFortAttack.SetOwner(this); }

CUnitTemplate::~CUnitTemplate() = default;

const CUnitTag* CUnitTemplate::FindTag(const CString& tag) const {
    for (const CUnitTag& t : m_MyTags)
        if (t.m_strTag == tag) return &t;
    return nullptr;
}
