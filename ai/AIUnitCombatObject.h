// A world unit as the quick-combat records see it: an enemy unit that a
// force must answer (a desire's target, a city's threat).
#pragma once

#include "ai/AIQuickCombat.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"

class CAIUnitCombatObject : public IAIQuickCombatObject {
public:
    explicit CAIUnitCombatObject(const CUnit* unit) : m_pUnit(unit) {}
    const CUnitTemplate* GetQuickCombatTemplate() const override { return m_pUnit->GetTemplate(); }
    float GetHitPoints() const override { return static_cast<float>(m_pUnit->GetHitPoints()); }
    float GetCurrentDefense() const override {
        const CUnitTemplate* t = m_pUnit->GetTemplate();
        return t ? t->GetDefaultTerrainDefense() : 0.0f;
    }
    int GetOwnerNumber() const override { return m_pUnit->GetOwner(); }
    int GetMemberCount() const override { return 0; }
    const IAIQuickCombatObject* GetMember(int) const override { return nullptr; }
    const CUnit* GetUnit() const { return m_pUnit; }

private:
    const CUnit* m_pUnit;
};
