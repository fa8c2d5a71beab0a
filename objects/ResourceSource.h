// CResourceSource: an oil, iron, food or gold site that gives its owner a
// fixed amount of its good every turn (gold counts as money) and can hold
// units: land units when land lies next to it, sea units in open water.
#pragma once

#include "objects/PoiObject.h"
#include "world/NationalAccounting.h"

// "XW": the site's six values, then "XS"; the same for every recipient.
class CResourceSource_ServerToPlayerFlat : public CPoiObject_ServerToPlayerFlat {
public:
    // Tag "XW", int32 version 2, name and good as 8-bit text, coastal byte,
    // amount and two reserved int32; versions 1 and 2 read alike.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;

    CString m_strName;
    CString m_strResource;
    bool m_bCoastal = false;
    int32_t m_nAmount = 0;
    int32_t m_nReserved1 = 0;
    int32_t m_nReserved2 = 0;
};

class CResourceSource : public CPoiObject, public IEconomicPoi {
public:
    // A smaller first byte after "Y7" starts an old record without version.
    static constexpr int kVersion = 131;

    CResourceSource();

    // "Y7", then "Y2".
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    bool CanContainTemplate(const CUnitTemplate& unitTemplate) override;
    bool CanContain(CPoi& object) override;
    bool IsMobileKind() const override { return false; }
    // The bundle's picture of the object (none before the bundle is loaded).
    const CMaskedBitmap* GetImage() const override;
    const CMaskedBitmap* GetSmallImage() const override;
    SScreenOffset GetFlagOffset() const override { return {3, -19}; }
    SScreenOffset GetSecondaryOffset() const override { return {7, 3}; }
    SScreenOffset GetSizeOffset() const override { return GetAmountOffset(m_nAmount); }
    float GetViewRange() const override;
    // "%s (%d %s)": name, amount, the good's display name.
    CString GetDescription() const override;
    int GetObjectType() const override { return enumPoiResourceSource; }
    EObjectClass GetObjectClass() const override { return EObjectClass::ResourceSource; }
    // The amount per turn of the site's good ("Money" for gold).
    float GetProductionRate(const CString& good, float dt) const override;
    bool IsContainer() const override { return true; }
    float GetRangeAgainst(CPoiObject& object) override;
    float GetMaxRange() const override;
    // Every range it has against anything is at most its greatest.
    float GetSightReach() const override { return GetMaxRange(); }
    void AddSelectableObjects(std::vector<CPoiObject*>& out) override;
    bool IsStaticTarget() const override { return true; }
    bool IsAttackable() const override { return true; }
    float GetResourceAmount() const override { return static_cast<float>(m_nAmount); }
    void SetResourceAmount(int amount) override { m_nAmount = amount; }
    bool ApplyRecord(const CBaseObject_Flat& flat) override;
    std::unique_ptr<CBaseObject_Flat> MakeServerToPlayerFlat(int player, int detail,
                                                             EObjectClass& listClass) const override;

    // IEconomicPoi: its owner gains its amount every turn.
    float GetRateOfGood(const CString& good, float span) const override { return GetProductionRate(good, span); }
    CString GetResourceName() const override { return m_strResource; }
    float GetSiteRate() const override { return static_cast<float>(m_nAmount); }
    int GetIntegerRate() const override { return m_nAmount; }
    // On the server world the land test is run again and kept; elsewhere the
    // kept flag.
    bool IsCoastal() const override;

    void SetResourceName(const CString& good) { m_strResource = good; }
    void SetCoastal(bool coastal) { m_bCoastal = coastal; }
    // Text 1 "Gold", 2 "Iron", 3 "Food", 4 "Oil"; "(Error)" for another good.
    CString GetResourceDisplayName() const;
    int GetGoldAmount() const { return m_strResource == L"Gold" ? m_nAmount : 0; }
    int GetOilAmount() const { return m_strResource == L"Oil" ? m_nAmount : 0; }
    int GetFoodAmount() const { return m_strResource == L"Food" ? m_nAmount : 0; }
    int GetIronAmount() const { return m_strResource == L"Iron" ? m_nAmount : 0; }
    // The picture of any good ("Food" by the land flag given); null for
    // another name or before the bundle is loaded.
    static const CMaskedBitmap* GetResourceIcon(const CString& good, bool coastal);
    static const CMaskedBitmap* GetSmallResourceIcon(const CString& good, bool coastal);
    // Where the number picture of an amount goes: centred under the site.
    static SScreenOffset GetAmountOffset(int amount);

    void FillServerToPlayerFlat(CResourceSource_ServerToPlayerFlat& flat, int player, int detail) const;
    void ApplyServerToPlayerFlat(const CResourceSource_ServerToPlayerFlat& flat);

private:
    CString m_strResource = L"Oil";
    mutable bool m_bCoastal = false;
    int32_t m_nAmount = 0;
    int32_t m_nReserved1 = 0;
    int32_t m_nReserved2 = 0;
};
