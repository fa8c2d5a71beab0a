/*
 * Builds a unit set in code for the AI tests, writing the rules as XML and loading them through
 * the ReadXML methods. Combat and movement types for land, water and air go in first, then one
 * template per AIType, and the quick-combat data is attached at the end. The ids and movement
 * names both derive from the element name, which keeps a template in step with the types it refers
 * to.
 */
#include "AITestUnitset.h"

#include <string>

#include "ai/AIQuickCombat.h"
#include "core/BCXMLDocument.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"

namespace qel::test {

namespace {

// A name other than Land or Water yields 3, the id that Air uses.
int ElementId(const std::string& element) { return element == "Land" ? 1 : element == "Water" ? 2 : 3; }
std::string MovementName(const std::string& element) {
    return element == "Land" ? "Foot" : element == "Water" ? "Sea" : "Jet";
}

}  // namespace

std::unique_ptr<CUnitset> MakeAIUnitset(const std::vector<AIType>& types, const std::vector<AITraits>& traits) {
    auto set = std::make_unique<CUnitset>();
    CBCXMLDocument doc;
    const std::vector<float> ones(11, 1.0f);
    for (const char* name : {"Land", "Water", "Air"}) {
        // Ships block each other, as in the game's rules: enemy zones at sea.
        const bool block = std::string(name) == "Water";
        CombatTypeSetup c{name, "Green", "", block, ElementId(name), 1.0f, 1.0f, 0, ones};
        auto type = std::make_unique<CCombatUnitType>();
        type->ReadXML(ParseElement(doc, CombatTypeXml(c)));
        set->AddCombatUnitType(std::move(type));
        MovementTypeSetup m{ElementId(name), MovementName(name), name, ones, ones};
        auto move = std::make_unique<CMovementUnitType>();
        move->ReadXML(ParseElement(doc, MovementTypeXml(m)));
        set->AddMovementUnitType(std::move(move));
    }
    int index = 0;
    for (const AIType& t : types) {
        TemplateSetup s;
        s.internalName = t.name;
        s.combatType = t.element;
        s.combatTypeId = ElementId(t.element);
        s.movementType = MovementName(t.element);
        s.movementTypeId = ElementId(t.element);
        s.air = t.element == "Air";
        s.productionCost = t.cost;
        s.maxHP = t.maxHP;
        s.movementRate = t.movementRate;
        s.view = t.view;
        s.defenseBase = 1.0f;
        s.canAttack = true;
        s.hasCitResFort = true;
        // Traits pair with types by position, and the list may be shorter: with two types and one
        // entry, index 1 fails the test and the second type keeps the TemplateSetup defaults.
        if (static_cast<size_t>(index) < traits.size()) {
            const AITraits& r = traits[static_cast<size_t>(index)];
            s.tags = r.tags;
            s.canContainTags = r.canContainTags;
            s.numberOfUnits = r.numberOfUnits;
            s.mySize = r.mySize;
            s.captureCities = r.captureCities;
            s.captureResources = r.captureResources;
            s.combatUnit = r.combatUnit;
            s.movementLimit = r.movementLimit;
        }
        for (const AIAttack& a : t.attacks) {
            AttackSetup at;
            at.target = a.target;
            at.targetId = ElementId(a.target);
            at.toHit = a.toHit;
            at.damage = a.damage;
            at.range = a.range;
            at.p = 1;
            s.attacks.push_back(at);
        }
        auto unit = std::make_unique<CUnitTemplate>(set.get());
        unit->ReadXML(ParseElement(doc, TemplateXml(s)), set.get());
        // Three types get 0, 1 and 2, their order in the input; the increment must stay after the
        // traits lookup above.
        unit->m_iIndex = index++;
        set->AddUnitTemplate(std::move(unit));
    }
    // Runs last, when the set already holds all its types and templates.
    CAIQuickCombatData::AttachToUnitset(*set);
    return set;
}

// The set owns the template, so the pointer must not be used after the set is gone.
const CUnitTemplate* Type(const CUnitset& set, const std::string& name) {
    return set.FindUnitTemplate(CString(name.c_str()));
}

}  // namespace qel::test
