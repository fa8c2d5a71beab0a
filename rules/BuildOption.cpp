/*
 * Answers what a city can build by passing each question on to the unit template or building
 * behind the option, or by giving fixed answers for money. The setters record kind, pointer and
 * name; costs are then read from the item at each call, so later changes to it show through. Where
 * both pointers are set, the template is generally asked before the building.
 */
#include "rules/BuildOption.h"

#include "core/LanguageTable.h"
#include "rules/BuildingDescription.h"
#include "rules/RulesBuildContext.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateAccess.h"

// Some getters recognise money by the stored name and others by the kind, so a money option needs
// both: kMoney and kMoneyName.
CBuildOption::CBuildOption(CUnitset* unitset, int kind, const CString& name)
    : m_pUnitset(unitset), m_strName(name), m_iKind(kind) {}

CBuildOption::~CBuildOption() = default;

void CBuildOption::SetUnitTemplate(CUnitTemplate* unitTemplate) {
    m_iKind = kUnit;
    m_pUnitTemplate = unitTemplate;
    // Null still makes this a unit option and drops the earlier template, but the stored name
    // stays as it was.
    if (!unitTemplate) return;
    m_strName = unitTemplate->GetInternalName();
    unitTemplate->SetBuildOption(this);
}

void CBuildOption::SetBuilding(CBuildingDescription* building) {
    m_iKind = kBuilding;
    m_pBuilding = building;
    if (building) m_strName = building->m_strInternalName;
}

void CBuildOption::SetPictureOverride(std::unique_ptr<qel::CRulesPicture> picture) {
    // The picture held before is destroyed here, so a pointer obtained from GetImage must not be
    // kept across this call. Passing null brings the item's own picture back.
    m_pPictureOverride = std::move(picture);
}

CString CBuildOption::GetName() const {
    if (IsMoney()) return kMoneyName;
    if (m_pUnitTemplate) return m_pUnitTemplate->GetInternalName();
    if (m_pBuilding) return m_pBuilding->m_strInternalName;
    return CString();
}

// The cases must stay in the same order as in GetName, or searches would disagree with the names
// shown. An option with no item behind it has an empty name and so matches only an empty one.
bool CBuildOption::HasName(const CString& name) const {
    if (IsMoney()) return name == kMoneyName;
    if (m_pUnitTemplate) return m_pUnitTemplate->GetInternalName() == name;
    if (m_pBuilding) return m_pBuilding->m_strInternalName == name;
    return name.IsEmpty();
}

CString CBuildOption::GetDisplayName() const {
    if (IsMoney()) return GetLanguageText(386, L"Produce Wealth");
    if (m_pUnitTemplate) return m_pUnitTemplate->GetExternalName();
    if (m_pBuilding) return m_pBuilding->m_strExternalName;
    return CString();
}

CString CBuildOption::GetDescription() const {
    if (m_iKind == kMoney)
        return GetLanguageText(387,
                               L"Increases your nation's money.  Money can be used to buy resources (Oil, Food, or "
                               L"Iron) and can be spent on new technologies.");
    if (m_pBuilding) return m_pBuilding->m_strDescription;
    return L"x";
}

const qel::CRulesPicture* CBuildOption::GetImage() const {
    // The override wins for every kind, money included. Without one, the money picture comes from
    // the build context and is null while none is installed.
    if (m_pPictureOverride) return m_pPictureOverride.get();
    if (m_pUnitTemplate) return qel::rules::GetTemplatePicture(m_pUnitTemplate);
    if (m_pBuilding) return m_pBuilding->GetPicture();
    if (m_iKind == kMoney) {
        const IRulesBuildContext* context = qel::GetRulesBuildContext();
        return context ? context->GetMoneyPicture() : nullptr;
    }
    return nullptr;
}

const qel::CRulesPicture* CBuildOption::GetSprite() const {
    if (m_pSpriteOverride) return m_pSpriteOverride;
    // An option without a stored name has no sprite unless an override is set, even if an item is
    // attached.
    if (m_strName.IsEmpty()) return nullptr;
    if (m_iKind == kMoney) {
        const IRulesBuildContext* context = qel::GetRulesBuildContext();
        return context ? context->GetMoneySprite() : nullptr;
    }
    if (m_pUnitTemplate) return qel::rules::GetTemplateSprite(m_pUnitTemplate);
    if (m_pBuilding) return m_pBuilding->GetSprite();
    return nullptr;
}

bool CBuildOption::RequiresCoastalCity() const {
    // The building is asked first here, and its flag alone decides when one is set. Money and
    // empty options can be built anywhere.
    if (m_pBuilding) return m_pBuilding->m_bMustBeAdjacentToWater;
    if (m_pUnitTemplate) return m_pUnitTemplate->IsWaterUnit();
    return false;
}

float CBuildOption::GetProductionCost() const {
    if (IsMoney()) return 0.0f;
    if (m_pUnitTemplate) return static_cast<float>(m_pUnitTemplate->m_iProductionCost);
    if (m_pBuilding) return static_cast<float>(m_pBuilding->m_iProductionCost);
    return 0.0f;
}

float CBuildOption::GetIronCost() const {
    if (IsMoney()) return 0.0f;
    if (m_pUnitTemplate) return m_pUnitTemplate->m_fIronCost;
    if (m_pBuilding) return m_pBuilding->GetResourceCost(L"Iron");
    return 0.0f;
}

float CBuildOption::GetResourceCost(const CString& name) const {
    if (m_iKind == kMoney) return 0.0f;
    // Iron is the one resource a template is charged for here; asking a unit option for "Oil"
    // falls through to 0.
    if (m_pUnitTemplate && name == L"Iron") return m_pUnitTemplate->m_fIronCost;
    if (m_pBuilding) return m_pBuilding->GetResourceCost(name);
    return 0.0f;
}

CString CBuildOption::FormatProductionCost(float divisor) const {
    if (IsMoney()) return L"*";
    // A cost of 150 with a divisor of 4 prints as "37.5". The divisor must not be 0.
    return FormatString(L"%0.1f", static_cast<double>(GetProductionCost() / divisor));
}
