// CUnitGroup: a named group of units that a player moves and orders as one
// mobile. Its carried objects are its members (units and further groups); it
// has no template of its own and answers almost every question by asking its
// members and combining their answers.
#pragma once

#include "objects/PoiMobile.h"
#include "rules/MovementRates.h"

class CUnit;

// "X8": the group part of the server's record for one player.
class CUnitGroup_ServerToPlayerFlat : public CPoiMobile_ServerToPlayerFlat {
public:
    // Tag "X8", int32 version 1, int32 former container id, then the mobile's part.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;

    int32_t m_nFormerContainer = 0;
};

// "X9": what the owner sends of his group.
class CUnitGroup_PlayerToServerFlat : public CPoiMobile_PlayerToServerFlat {
public:
    // Tag "X9", int32 version 2, wide name, int32 former container id, int32
    // container id, position (two floats), then the mobile's part.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    int GetLinkedObjectId() const override { return m_nContainer; }
    bool GetPosition(float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
        return true;
    }

    CString m_strName;
    int32_t m_nFormerContainer = 0;
    int32_t m_nContainer = 0;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

class CUnitGroup : public CPoiMobile {
public:
    // How the unit bar shows the group.
    enum EDisplayMode { enumCollapse = 0, enumSummary = 1, enumShowAll = 2 };

    CUnitGroup();
    ~CUnitGroup() override;

    // Saving: "Y6" (version 101, display mode, wide name), then the mobile's section.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    EObjectClass GetObjectClass() const override { return EObjectClass::UnitGroup; }
    // Drawn in the place of its foremost member (0 without members).
    int GetWantedDrawKey() const override;
    void CollectMemberIds(std::vector<int>& ids) const override;
    bool ApplyRecord(const CBaseObject_Flat& flat) override;
    std::unique_ptr<CBaseObject_Flat> MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const override;
    std::unique_ptr<CBaseObject_Flat> MakeServerToPlayerFlat(int player, int detail,
                                                             EObjectClass& listClass) const override;
    // Aircraft that have used some of their range since refuelling.
    bool TakeOwnerUpdateDue() override;
    // Remembers the container it leaves when it is removed.
    void SetRemoved(bool removed) override;

    // Answers combined from the members
    CString GetName() const override;
    bool CanMembersContain(CPoi& object) override;
    bool CanContainTemplate(const CUnitTemplate& unitTemplate) override;
    bool CanContain(CPoi& object) override;
    bool CanReceive(CPoi& object) override;
    bool CanRelease(CPoi& object) override;
    bool IsRemoved() const override;
    const CMaskedBitmap* GetImage() const override;
    const CMaskedBitmap* GetSmallImage() const override;
    bool ShouldDraw() const override;
    float GetViewRange() const override;
    bool HasTag(const CString& tag) const override;
    bool CanUseTag(const CString& tag) const override;
    CString GetDescription() const override;
    int GetObjectType() const override { return enumPoiUnitGroup; }
    int GetSizeInContainer() const override;
    int GetContainerCapacity() const override { return 1000000; }
    bool IsLandingPadForAirUnits() const override;
    bool CanLaunchAirUnits() const override;
    float GetRangeAgainst(CPoiObject& object) override;
    float GetMaxRange() const override;
    float GetLongestAttackRange() const override;
    bool IsBlocking() const override;
    float GetMoneyRate(float dt) const override { return GetOrderMoneyFlow(dt); }
    float GetIronRate(float dt) const override { return GetOrderIronFlow(dt); }
    float GetOilRate(float dt) const override { return GetOrderOilFlow(dt); }
    float GetFoodRate(float dt) const override { return GetOrderFoodFlow(dt); }
    float GetFoodDemandRate(float dt) const override { return GetOrderFoodFlow(dt); }
    float GetAttackRangeVs(CPoiObject& object, bool landed) override;
    void AddSelectableObjects(std::vector<CPoiObject*>& out) override;
    bool IsAirUnit() const override;
    bool IsGroundUnit() const override;
    bool IsSeaUnit() const override;
    bool CanTarget(CPoiObject& object) override;
    bool CanAttack() const override;
    bool CanCaptureCities() const override;
    bool CanCaptureResources() const override;
    bool CanCaptureAirfields() const override;
    bool CanDamageAirfields() const override;
    bool CanDestroyAirfields() const override;
    bool CanAttackUnits() const override;
    bool CanAttackObject(CPoiObject& object) override;
    bool CanDamageCities() const override;
    bool HasAttackRecords() const override;
    bool HasRangedAttack() const override;
    bool CanBombard() const override;
    bool IsOffensive() const override;
    bool CanReachTarget(CPoiObject& target, int mode) override;
    bool HasDefenseBonus() const override;
    bool CanEntrench() const override;

    // Answers to the mobile's operations
    CString GetTemplateName() const override { return CString(L"Group"); }
    int GetDefaultRotation() const override;
    bool CanCarryLandUnits() const override;
    int GetLandUnitCapacity() const override;
    bool CanPickUpGroundUnitsAnywhere() const override;
    bool CanDropOffGroundUnitsAnywhere() const override;
    int GetAirUnitCapacity() const override;
    void DrawAttackRanges(int a, int b) override;
    void ResetDistanceFlown() override;
    void CheckMovementLimit() override;
    float GetTotalProductionCost() const override;
    float GetReturnHomeRange() const override;
    // The best endurance (limit over rate) of the members at the slowest rate.
    float GetMovementLimit() const override;
    float GetMaxMovementLimit() const override { return GetMovementLimit(); }
    float GetMinMovementLimit() const override;
    float GetSpeedOnTerrain(int terrainKind) const override;
    float GetMovementRate() const override;
    float GetRoadSpeed() const override;
    float GetMinHalfMovementLimit() const override;
    float GetMaxHalfMovementLimit() const override;
    float GetDistanceFlown() const override;
    // The last mobile member's rates; the speed queries above take the slowest member.
    const CMovementRates* GetMovementUnitType() const override;
    int GetMovementClass() const override;
    bool LaunchesIntoSpace() const override;
    float GetSpaceLaunchDistance() const override;
    bool CanLandAfterLaunch() const override;
    bool CanMoveThroughWaypoints() const override;
    bool HasMovementLimit() const override;
    bool IsCombatUnit() const override;
    bool IsEntrenchCapable() const override;
    bool TracksTarget() const override;
    bool CanBuildAirfields() const override;
    float GetSelfDestructBlastRadius() const override;
    float GetTimeToBuildAirfield() const override;
    float GetConsumption(const CString& resource) const override;
    float GetMovingConsumption(const CString& resource) const override;
    bool IsArmed() const override;

    // Operations of the group
    // The most expensive living unit, through nested groups (the first of
    // equals); null when the group is removed.
    CUnit* GetLeadUnit() const;
    int GetDisplayMode() const { return m_nDisplayMode; }
    void SetDisplayMode(int mode) { m_nDisplayMode = mode; }
    int GetFormerContainer() const { return m_nFormerContainer; }

    // Flat records
    void FillServerToPlayerFlat(CUnitGroup_ServerToPlayerFlat& flat, int player, int detail) const;
    void ApplyServerToPlayerFlat(const CUnitGroup_ServerToPlayerFlat& flat);
    void FillPlayerToServerFlat(CUnitGroup_PlayerToServerFlat& flat) const;
    // On the server, once the world's check of the sender's records let the
    // record through.
    void ApplyPlayerToServerFlat(const CUnitGroup_PlayerToServerFlat& flat);

private:
    std::vector<CPoiMobile*> GetMobileMembers() const;
    CUnit* FindLeadUnit(int depth) const;
    // The consumption of the group's idle units (mode 0 standing, 1 moving).
    float SumIdleConsumption(const CString& resource, bool moving) const;

    int32_t m_nDisplayMode = enumShowAll;
    int32_t m_nFormerContainer = 0;
    mutable CMovementRates m_MovementRates;
};

// Whether some unit the object carries is damaged, and whether it can be
// repaired where it is or in the given object.
bool HasDamagedUnits(const CPoiObject& object);
bool HasDamagedUnitsRepairableHere(const CPoiObject& object);
bool HasDamagedUnitsRepairableIn(const CPoiObject& object, const CPoiObject& repairer);
bool HasUpgradableUnits(const CPoiObject& object);
