// CAirfield: a base for air and ground units that its owner improves one
// improvement at a time. It pays upkeep in the four goods every tic and can
// be marked for disbanding, which removes it (and the aircraft inside) at the
// end of the turn.
#pragma once

#include <vector>

#include "core/ValueLists.h"
#include "objects/PoiObject.h"
#include "world/NationalAccounting.h"

class CAirfieldImprovement;

// "XU": name, queue, improvements and progress, then "XS".
class CAirfield_ServerToPlayerFlat : public CPoiObject_ServerToPlayerFlat {
public:
    static constexpr int kVersion = 3;
    void Serialize(CByteStream& stream) const override;
    // Reads versions 1-3; counts beyond the bytes left mark the stream bad.
    void Deserialize(CByteStream& stream) override;

    CString m_strName;
    std::vector<CString> m_lstQueue;
    std::vector<CString> m_lstImprovements;
    CStringAndFloatList m_progress;
};

// "XU1": the owner's disband mark and queue.
class CAirfield_PlayerToServerFlat : public CPoiObject_PlayerToServerFlat {
public:
    static constexpr int kVersion = 2;
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;

    bool m_bDisband = false;
    std::vector<CString> m_lstQueue;
};

class CAirfield : public CPoiObject, public IEconomicPoi {
public:
    static constexpr int kVersion = 132;
    // Death cause of an airfield disbanded at the end of a turn.
    static constexpr int kDisbandCause = 5;

    CAirfield();

    // "Y9", then "Y2". A first byte below 131 starts the oldest record (8-bit
    // name); 131 a record of name and mark only.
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
    // Upkeep and improvement building (server, owned).
    void UpdateTic(float time, float dt) override;
    float GetViewRange() const override;
    void ShowDescriptionDialog() override;
    CString GetDescription() const override;
    int GetObjectType() const override { return enumPoiAirfield; }
    EObjectClass GetObjectClass() const override { return EObjectClass::Airfield; }
    float GetGroundRepairRate() const override;
    float GetAirRepairRate() const override;
    float GetSeaRepairRate() const override;
    float GetConsumptionRate(const CString& good, float dt) const override;
    float GetProductionRate(const CString& good, float dt) const override;
    bool CanLaunchAirUnits() const override { return m_nHitPoints >= GetMaxHitPoints(); }
    bool IsContainer() const override { return true; }
    float GetRangeAgainst(CPoiObject& object) override;
    float GetMaxRange() const override;
    // Nothing farther is within the range it sees any object at.
    float GetSightReach() const override { return GetMaxRange(); }
    float GetRadarRange() const override;
    float GetMoneyRate(float dt) const override { return GetUpkeepOf(L"Money", dt); }
    float GetIronRate(float dt) const override { return GetUpkeepOf(L"Iron", dt); }
    float GetOilRate(float dt) const override { return GetUpkeepOf(L"Oil", dt); }
    float GetFoodRate(float dt) const override { return GetUpkeepOf(L"Food", dt); }
    int GetMaxHitPoints() const override { return 2; }
    // Aircraft and whatever is not a unit die; ground units are set free.
    void DestroyContents(int cause) override;
    void AddSelectableObjects(std::vector<CPoiObject*>& out) override;
    bool IsStaticTarget() const override { return true; }
    bool IsAttackable() const override { return true; }
    float GetDefenseMultiplier() const override { return 1.0f; }
    bool ApplyRecord(const CBaseObject_Flat& flat) override;
    std::unique_ptr<CBaseObject_Flat> MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const override;
    std::unique_ptr<CBaseObject_Flat> MakeServerToPlayerFlat(int player, int detail,
                                                             EObjectClass& listClass) const override;

    // IEconomicPoi: its upkeep (and what its improvements make), which the
    // nation pays every tic; nothing when removed, disbanding or without
    // resources.
    float GetRateOfGood(const CString& good, float span) const override;
    // Its rate and one turn of the improvement it builds.
    void GetTurnStockFlows(const CString& good, float& gain, float& cost) const override;

    // Queue and improvements
    void QueueImprovement(const CString& name) { m_listImprovementQueue.push_back(name); }
    void RemoveQueuedImprovementAt(int index);
    bool IsFirstQueuedImprovement(const CString& name) const;
    const std::vector<CString>& GetImprovementQueue() const { return m_listImprovementQueue; }
    float GetQueuedImprovementCost(int index) const;
    float GetRemainingImprovementCost(int index) const;
    float GetImprovementProgress(const CString& name) const;
    int CountImprovements(const CString& name) const;
    void AddImprovement(const CString& name);
    void RemoveImprovement(const CString& name);
    const std::vector<const CAirfieldImprovement*>& GetImprovements() const { return m_listImprovements; }
    // False without owner or record; bNotAllowed when the owner's unit
    // subset may never build it; false while no enabling technology is
    // known; otherwise only while the airfield has none of it.
    bool CanBuildImprovement(const CString& name, bool flag, bool* bNotAllowed = nullptr) const;
    // Spends dt on the improvement; dt keeps the share the item did not need.
    void ProduceImprovement(float time, const CAirfieldImprovement& record, float& dt);
    void ImprovementTic(float time, float dt);

    // Only the local player's own airfield takes the mark.
    void SetDisband(bool disband);
    bool IsDisbanding() const { return m_bDisband; }
    void RestoreHitPoints() { m_nHitPoints = GetMaxHitPoints(); }
    // End of turn (server): a marked airfield dies.
    void DisbandIfMarked();
    float GetNetResourceRate(const CString& good, float dt) const;

    void FillServerToPlayerFlat(CAirfield_ServerToPlayerFlat& flat, int player, int detail) const;
    void ApplyServerToPlayerFlat(const CAirfield_ServerToPlayerFlat& flat);
    void FillPlayerToServerFlat(CAirfield_PlayerToServerFlat& flat) const;
    void ApplyPlayerToServerFlat(const CAirfield_PlayerToServerFlat& flat);

private:
    // The upkeep of the good in dt as a positive amount (plus the share of the
    // first queued improvement); 0 when removed or marked.
    float GetUpkeepOf(const CString& good, float dt) const;
    float GetBaseValue(const CString& good) const;
    float GetImprovementValueSum(const CString& good, bool onlyNegative, bool onlyPositive) const;
    const CAirfieldImprovement* FindRecord(const CString& name) const;

    bool m_bDisband = false;
    std::vector<CString> m_listImprovementQueue;
    std::vector<const CAirfieldImprovement*> m_listImprovements;  // the unit set's; not owned
    CStringAndFloatList m_progress;
};
