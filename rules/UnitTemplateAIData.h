// IUnitTemplateAIData: the computer players' quick-combat estimates of one
// unit template. The computer players attach their record to each template;
// the rules database only reads two figures of it.
#pragma once

class CAIQuickCombatData;

class IUnitTemplateAIData {
public:
    virtual ~IUnitTemplateAIData() = default;
    // The computer players' own record behind the interface, null for any
    // other: their planning asks for it far too often for a dynamic_cast.
    virtual CAIQuickCombatData* AsQuickCombatData() { return nullptr; }
    // The template's AI power.
    virtual float GetWeightedValue() const = 0;
    // The record's second figure (the quality); templates above 0.4 count as
    // strong fighters.
    virtual float GetSecondValue() const = 0;
};
