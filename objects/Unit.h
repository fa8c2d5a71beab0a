// CUnit: one unit of a unit type of the game's unit set, owned by a player.
// It answers nearly every question about its abilities from its template and
// keeps itself only what changes in play: experience, distance flown since
// refuelling, whether it still has its attack, a freighter's cargo and the
// progress of an upgrade.
#pragma once

#include <utility>
#include <vector>

#include "objects/PoiMobile.h"
#include "rules/PoiRulesView.h"
#include "world/NationalAccounting.h"

class CUnitset;

// "X6": the unit part of the server's record for one player.
class CUnit_ServerToPlayerFlat : public CPoiMobile_ServerToPlayerFlat {
public:
    // Tag "X6", int32 version 4; a foreign unit (mode 3) sends no distance,
    // cargo or upgrade progress.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;

    CString m_strName;
    float m_fExperience = 0.0f;
    float m_fDistanceFlown = 0.0f;
    float m_fCargoValue = 0.0f;
    CString m_strTemplateName;
    float m_fUpgradeProgress = 0.0f;
};

// "X7": the name the owner gives the unit.
class CUnit_PlayerToServerFlat : public CPoiMobile_PlayerToServerFlat {
public:
    // Tag "X7", int32 version 2, wide name.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;

    CString m_strName;
};

class CUnit : public CPoiMobile, public IPoiRulesView, public IEconomicPoi {
public:
    CUnit();
    ~CUnit() override;

    // Overrides of CPoi and CPoiObject
    // "Y4" (version 4), then "Y2". A template name the unit set lacks fails
    // the read (stream marked bad).
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    EObjectClass GetObjectClass() const override { return EObjectClass::Unit; }
    CString GetName() const override;
    bool CanContainTemplate(const CUnitTemplate& unitTemplate) override;
    bool CanContain(CPoi& object) override;
    bool CanReceive(CPoi& object) override;
    bool CanRelease(CPoi& object) override;
    const CMaskedBitmap* GetImage() const override { return nullptr; }
    const CMaskedBitmap* GetSmallImage() const override { return nullptr; }
    SScreenOffset GetHealthBarOffset() const override { return {-3, 6}; }
    SScreenOffset GetSecondaryOffset() const override { return {5, 5}; }
    // An unowned unit does nothing. Final: the tic's order pass skips units
    // by what this does.
    void UpdateTic(float time, float dt) final;
    bool ShouldDraw() const override;
    float GetViewRange() const override;
    bool HasTag(const CString& tag) const override;
    bool CanUseTag(const CString& tag) const override;
    void ShowDescriptionDialog() override;
    CString GetDescription() const override;
    int GetObjectType() const override { return enumPoiUnit; }
    CUnit* AsUnit() override { return this; }
    const CUnit* AsUnit() const override { return this; }
    bool IsLandedAirUnit() const override { return IsAirUnit() && IsLanded(); }
    void RepairTic(float time) override;
    float GetGroundRepairRate() const override;
    float GetAirRepairRate() const override;
    float GetSeaRepairRate() const override;
    bool CanJoin(CPoiObject& object) override;
    float GetConsumptionRate(const CString& resource, float dt) const override;
    int GetSizeInContainer() const override;
    int GetContainerCapacity() const override;
    int GetUsedCapacity() const override;
    bool IsContainer() const override;
    bool IsLandingPadForAirUnits() const override;
    bool CanLaunchAirUnits() const override;
    // Hand-over point for the animations (quiet until they exist).
    void PlayAnimationNamed(const CString& name, int targetId) override { (void)name; (void)targetId; }
    float GetRangeAgainst(CPoiObject& object) override;
    const CUnitTemplate* GetSightRangeTemplate() const override { return m_pTemplate; }
    int GetSightClass(const CUnitTemplate*& unitTemplate) const override;
    // The sight classes of GetSightClass.
    enum ESightClass : int { kSightOther = 0, kSightCarried = 1, kSightUnit = 2, kSightUnitInside = 3 };
    // GetRangeAgainst of a unit of the viewer template against an object of
    // that class (and template, for a unit).
    static float RangeOfTemplateAgainst(const CUnitTemplate& viewer, int sightClass, const CUnitTemplate* target);
    float GetSightReach() const override;
    // Every unit is read so each tic: the facts straight from the fields.
    bool ReadAsViewer(CPoiObjectViewer& member, float& range, CPoiObject*& seer) final;
    float GetMaxRange() const override;
    float GetRadarRange() const override;
    bool IsBlocking() const override;
    // Its balance of each good over dt, negative as it uses them: the upkeep
    // its type needs, the current order's costs, and iron for repair.
    float GetMoneyRate(float dt) const override;
    float GetIronRate(float dt) const override;
    float GetOilRate(float dt) const override;
    float GetFoodRate(float dt) const override;
    float GetFoodDemandRate(float dt) const override { return GetFoodRate(dt); }
    // IEconomicPoi: the nation pays its upkeep and repair every tic; the
    // order's costs the unit pays itself (ChargeTicCosts).
    float GetRateOfGood(const CString& good, float span) const override;
    // What it eats over the span, order included (0 when removed).
    float GetGrossFoodRate(float span) const override;
    float GetLongestAttackRange() const override;
    // The computer players' quick-combat value of its template.
    float GetUpkeepValue() const override;
    int GetMaxHitPoints() const override;
    const CAttackVs* GetAttackVsCombatType(const CPoiObject& target, bool landed) const override;
    const CAttackVs* GetAttackVsInstallations() const override;
    float GetAttackRangeVs(CPoiObject& object, bool landed) override;
    // Shows the attack on the opponent once the last one has played.
    void StartPendingAnimation(float time, CPoiObject* opponent) override;
    void AddSelectableObjects(std::vector<CPoiObject*>& out) override { out.push_back(this); }
    bool IsStaticTarget() const override { return true; }
    bool IsAttackable() const override { return true; }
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
    bool IsOffensive() const override;
    float GetInstallationAttackRange() const override;
    float GetDefaultDefense() const override;
    float GetDefenseMultiplier() const override;
    bool HasDefenseBonus() const override;
    bool HasTerrainBonus() const override;
    bool CanEntrench() const override;
    CString GetTemplateExternalName() const override;
    // Through the game's unit set (the object services); an unknown name
    // leaves the template as it was.
    void SetTemplateByName(const CString& name) override;
    bool ApplyRecord(const CBaseObject_Flat& flat) override;
    std::unique_ptr<CBaseObject_Flat> MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const override;

    // Answers to the mobile's operations
    CString GetTemplateName() const override;
    int GetDefaultRotation() const override;
    bool CanCarryLandUnits() const override;
    int GetLandUnitCapacity() const override;
    bool CanPickUpGroundUnitsAnywhere() const override;
    bool CanDropOffGroundUnitsAnywhere() const override;
    int GetAirUnitCapacity() const override;
    // Entering a container on the server rearms the unit.
    void OnContainerChanged(int containerId) override;
    void ResetDistanceFlown() override { m_fDistanceFlown = 0.0f; }
    void AddDistanceFlown(float d) override { m_fDistanceFlown += d; }
    float GetTotalProductionCost() const override;
    float GetReturnHomeRange() const override;
    float GetMovementLimit() const override;
    float GetSpeedOnTerrain(int terrainKind) const override;
    float GetMovementRate() const override;
    float GetRoadSpeed() const override;
    float GetMinMovementLimit() const override { return GetMovementLimit(); }
    float GetMaxMovementLimit() const override { return GetMovementLimit(); }
    float GetMinHalfMovementLimit() const override { return GetMovementLimit() / 2.0f; }
    float GetMaxHalfMovementLimit() const override { return GetMovementLimit() / 2.0f; }
    float GetDistanceFlown() const override { return m_fDistanceFlown; }
    const CMovementRates* GetMovementUnitType() const override;
    int GetMovementClass() const override;
    bool LaunchesIntoSpace() const override;
    float GetSpaceLaunchDistance() const override;
    float GetSpaceLifespan() const override;
    bool IsBallisticMissile() const override;
    bool CanLandAfterLaunch() const override;
    bool CanMoveThroughWaypoints() const override;
    bool HasMovementLimit() const override;
    // HasMovementLimit() || (LaunchesIntoSpace() && IsLaunched()) in one call:
    // the orders pass asks it of every unit without orders, every tic.
    bool MayActWithoutOrders() const;
    bool IsCombatUnit() const override;
    bool IsEntrenchCapable() const override;
    bool SelfDestructsOnAttack() const override;
    float GetSelfDestructBlastRadius() const override;
    bool TracksTarget() const override;
    bool CanBuildAirfields() const override;
    float GetTimeToBuildAirfield() const override;
    float GetTotalConsumption(const CString& resource) const override;
    float GetConsumption(const CString& resource) const override;
    float GetMovingConsumption(const CString& resource) const override;
    bool IsArmed() const override { return m_bArmed; }

    // Operations CUnit adds
    bool CarriesUnfitUnit() const;
    bool IsOverloaded() const;
    // A single unit by size only; a group also by what it carries.
    bool CanTakeAboard(CPoiObject& object);
    bool CanLaunchContainedAirUnits() const;
    float GetAirSpeed() const;
    // Installations: the "CitResFort" record; a unit: the record against its
    // combat type (its landed-or-docked type when landed); else null.
    const CAttackVs* GetAttackVsObject(const CPoiObject& object, bool landed) const {
        return GetAttackRecordFor(object, landed);
    }
    float GetEntrenchedDefense() const;
    float GetDefenseLOD() const;
    // The template's defence on terrain kinds 3, 4, 6, 9 and 8.
    float GetDefenseOnTerrain3() const;
    float GetDefenseOnTerrain4() const;
    float GetDefenseOnTerrain6() const;
    float GetDefenseOnTerrain9() const;
    float GetDefenseOnTerrain8() const;

    // IPoiRulesView
    int GetPoiKind() const override { return enumPoiUnit; }
    const CUnitTemplate* GetRulesUnitTemplate() const override { return m_pTemplate; }
    bool IsRulesLandedOrDocked() const override { return IsLanded(); }
    float GetRulesDefense() const override { return GetDefenseMultiplier(); }

    // Template
    const CUnitTemplate* GetTemplate() const { return m_pTemplate; }
    // The template of the unit set with that name; false (nothing changed)
    // when the set lacks it.
    bool SetTemplateByName(const CUnitset& unitset, const CString& name);
    void SetTemplate(const CUnitTemplate* unitTemplate) { m_pTemplate = unitTemplate; }
    void SetHitPointsToMax();

    // Repair
    bool CanBeRepairedHere() const;
    bool CanBeRepairedIn(const CPoiObject* container) const;
    // The best rate for its class up the container chain, scaled by the
    // owner's iron supply when the template costs iron.
    float GetRepairRate() const;

    // The first container up the chain at war with the owner kills it (cause 3).
    void DieIfInEnemyContainer();
    float GetConsumptionOver(const CString& good, float dt) const;

    // Experience bands of the unit set
    int GetExperienceLevel() const;
    CString GetExperienceLevelName() const;
    float GetExperienceMultiplier() const;
    float GetExperience() const { return m_fExperience; }
    void SetExperience(float experience) { m_fExperience = experience; }

    // Upgrading
    // The owner may upgrade it: its template names an upgrade for the owner's
    // unit subset that the unit set has and allows.
    bool CanUpgrade() const;
    // Player interface: an Upgrade order at the outermost container (or, with
    // Ctrl, the final destination, keeping the orders).
    void OrderUpgrade(bool ctrlHeld);
    // Records and applies an upgrade event to the named template.
    void RecordUpgrade(const CString& templateName);
    // Hit points grow by the new "MaxHP" minus the old one; an unknown name
    // changes nothing.
    void ApplyUpgrade(const CString& templateName);
    float GetUpgradeProgress() const { return m_fUpgradeProgress; }
    void SetUpgradeProgress(float progress) { m_fUpgradeProgress = progress; }

    CString GetUnitCategory() const;
    int GetEffectiveCombatType() const;
    int GetLandedCombatType() const;
    // For the computer players.
    float GetTransportValue() const;
    // (combat type name, default defence x hit points x Damage x ToHit), one
    // per attack record.
    std::vector<std::pair<CString, float>> GetAttackValueList() const;

    // Flat records
    void FillServerToPlayerFlat(CUnit_ServerToPlayerFlat& flat, int player, int detail) const;
    std::unique_ptr<CBaseObject_Flat> MakeServerToPlayerFlat(int player, int detail,
                                                             EObjectClass& listClass) const override;
    // Movement used against its limit, or an upgrade under way.
    bool TakeOwnerUpdateDue() override;
    void ApplyServerToPlayerFlat(const CUnit_ServerToPlayerFlat& flat);
    void FillPlayerToServerFlat(CUnit_PlayerToServerFlat& flat) const;
    void ApplyPlayerToServerFlat(const CUnit_PlayerToServerFlat& flat);

    // State
    float m_fCargoValue = 0.0f;
    int32_t m_nCargoSource = 0;
    bool m_bArmed = true;

protected:
    // The template (m_pTemplate) is held by the mobile part, beside the
    // fields the tic's passes read.
    float m_fExperience = 0.0f;
    float m_fDistanceFlown = 0.0f;
    float m_fUpgradeProgress = 0.0f;
};
