// CBuildOption: one entry of the unit set's list of what a city can build:
// money ("<Money>"), a unit template or a building.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/String.h"

class CBuildingDescription;
class CUnitTemplate;
class CUnitset;
namespace qel {
class CRulesPicture;
}

class CBuildOption {
public:
    enum Kind { kMoney = 1, kUnit = 2, kBuilding = 3 };

    explicit CBuildOption(CUnitset* unitset, int kind = 0, const CString& name = CString());
    ~CBuildOption();
    CBuildOption(const CBuildOption&) = delete;
    CBuildOption& operator=(const CBuildOption&) = delete;

    // Setting up
    // Kind unit, named after the template, which points back to this option.
    void SetUnitTemplate(CUnitTemplate* unitTemplate);
    // Kind building, named after the building.
    void SetBuilding(CBuildingDescription* building);
    void SetId(int32_t id) { m_iId = id; }
    // Pictures shown in place of the item's own (the option owns the picture).
    void SetPictureOverride(std::unique_ptr<qel::CRulesPicture> picture);
    void SetSpriteOverride(const qel::CRulesPicture* sprite) { m_pSpriteOverride = sprite; }

    // What it is
    int32_t GetId() const { return m_iId; }
    CUnitset* GetUnitset() const { return m_pUnitset; }
    int GetKind() const { return m_iKind; }
    bool IsMoney() const { return m_strName == kMoneyName; }
    CUnitTemplate* GetUnitTemplate() const { return m_pUnitTemplate; }
    CBuildingDescription* GetBuilding() const { return m_pBuilding; }
    CString GetName() const;
    // GetName() == name, without making the name: unit sets are searched by
    // name several times a tic for every city.
    bool HasName(const CString& name) const;
    CString GetDisplayName() const;
    CString GetDescription() const;
    const qel::CRulesPicture* GetImage() const;
    const qel::CRulesPicture* GetSprite() const;
    bool RequiresCoastalCity() const;

    // Costs
    float GetProductionCost() const;
    float GetIronCost() const;
    float GetResourceCost(const CString& name) const;
    // "*" for money; otherwise the production cost over the divisor, "%0.1f".
    CString FormatProductionCost(float divisor) const;

    // The name of the money option.
    static constexpr const wchar_t* kMoneyName = L"<Money>";

private:
    int32_t m_iId = 0;                                      // given by the unit set
    std::unique_ptr<qel::CRulesPicture> m_pPictureOverride; // owned; null unless set
    const qel::CRulesPicture* m_pSpriteOverride = nullptr;  // null unless set
    CUnitset* m_pUnitset;                                   // owner
    CString m_strName;                                      // "<Money>" or an internal name
    int32_t m_iKind;                                        // 1 money, 2 unit, 3 building
    CUnitTemplate* m_pUnitTemplate = nullptr;               // kind 2
    CBuildingDescription* m_pBuilding = nullptr;            // kind 3
};
