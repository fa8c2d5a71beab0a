// CFortification: a fixed installation that ground units enter for a
// defence bonus. It is never destroyed: combat can only capture it.
#pragma once

#include "objects/PoiObject.h"

// "Z2": the fortification's name, then "XS".
class CFortification_ServerToPlayerFlat : public CPoiObject_ServerToPlayerFlat {
public:
    // Tag "Z2", int32 version 2, the name as UTF-16 (8-bit before version 2).
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;

    CString m_strName;
};

class CFortification : public CPoiObject {
public:
    static constexpr int kVersion = 131;

    CFortification();

    // "Z3", then "Y2".
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    bool CanContainTemplate(const CUnitTemplate& unitTemplate) override;
    bool CanContain(CPoi& object) override;
    bool IsMobileKind() const override { return false; }
    // The bundle's picture of the object (none before the bundle is loaded).
    const CMaskedBitmap* GetImage() const override;
    const CMaskedBitmap* GetSmallImage() const override;
    SScreenOffset GetFlagOffset() const override { return {9, -14}; }
    SScreenOffset GetSecondaryOffset() const override { return {5, 7}; }
    float GetViewRange() const override { return 0.0f; }
    float GetRangeAgainst(CPoiObject& object) override { (void)object; return 0.0f; }
    float GetMaxRange() const override { return 0.0f; }
    CString GetDescription() const override { return m_strName; }
    int GetObjectType() const override { return enumPoiFortification; }
    EObjectClass GetObjectClass() const override { return EObjectClass::Fortification; }
    // Everything inside leaves; nothing dies.
    void DestroyContents(int cause) override;
    void AddSelectableObjects(std::vector<CPoiObject*>& out) override;
    bool IsAttackable() const override { return true; }

    void FillServerToPlayerFlat(CFortification_ServerToPlayerFlat& flat, int player, int detail) const;
    std::unique_ptr<CBaseObject_Flat> MakeServerToPlayerFlat(int player, int detail,
                                                             EObjectClass& listClass) const override;
    void ApplyServerToPlayerFlat(const CFortification_ServerToPlayerFlat& flat);
    // The world hands over a server record of this class.
    bool ApplyRecord(const CBaseObject_Flat& flat) override;
};
