// CUnitTemplate: one kind of unit of a unit set: names, costs, hit points,
// movement, defence, attacks against every combat type and against cities,
// what it may capture, damage and carry, consumption, upgrades and tags.
// Filled once by a reader, then only read (from any thread).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/String.h"
#include "rules/AttackVs.h"
#include "rules/MovementRates.h"
#include "rules/UnitTemplateCombatAnimationDesc.h"
#include "rules/UnitsubsetFilter.h"
#include "rules/UnitsetRecords.h"

class CBCXMLItem;
class CBuildOption;
class CByteStream;
class CCombatUnitType;
class CUnitCapabilityRecord;
class CUnitset;
class CUnitAnimationSequence;
class CUnitImageFrame;
class CUnitPicture;
class CUnitTemplateCombatAnimationImage;
class CUnitTemplateImage;
class IPoiRulesView;
class IUnitTemplateAIData;
namespace qel {
class CRulesPicture;
}

// A tag of a template; with the condition set, a unit carries it only while
// its own state query is false.
struct CUnitTag {
    CString m_strTag;
    bool m_bCondition = false;
};

// The template a unit of one unitsubset upgrades to.
struct CUnitsubsetUpgradeTo {
    CString m_strUnitsubset;
    CString m_strTo;
};

// (good, amount) entries of a consumption list.
using CConsumptionList = std::vector<std::pair<CString, float>>;

class CUnitTemplate {
public:
    explicit CUnitTemplate(CUnitset* unitset);
    ~CUnitTemplate();
    CUnitTemplate(const CUnitTemplate&) = delete;
    CUnitTemplate& operator=(const CUnitTemplate&) = delete;

    // Reading (once, on a fresh template, after the unit set's types are in)
    // One "Unit" element of the tag-text rules.
    void ReadXML(const CBCXMLItem& element, CUnitset* unitset);
    // One binary template record; false (and the stream marked) when the
    // record is damaged.
    bool Read(CByteStream& stream);

    // Setting up
    void SetImageBase(const CString& name);
    // Asks the rules context for the image of the image base again (the
    // graphics bundle may have come after the rules were read).
    void AskImage();
    // Known name: its id and record; an unknown name changes nothing.
    void SetCombatType(const CString& name);
    // Stores the id and the record of that id (null when unknown).
    CCombatUnitType* SetCombatTypeId(int id);
    // Known name: its id, element and rates; an unknown name changes nothing.
    void SetMovementType(const CString& name);
    void SetMovementTypeId(int id);
    // Replace the entry with that key, or append one.
    void SetViewRange(const CString& tag, float range);
    void SetConsumption(const CString& good, float amount);
    void SetActiveConsumption(const CString& good, float amount);
    void SetUnitsubsetUpgrade(const CString& unitsubset, const CString& target);
    void AddTag(const CString& tag) { m_MyTags.push_back({tag, false}); }
    void AddCanContainTag(const CString& tag) { m_CanContainTags.push_back(tag); }
    void RemoveUnitsubsetUpgrade(const CString& unitsubset);
    void RemoveAttackVs(const CAttackVs* record);
    void SetBuildOption(CBuildOption* option) { m_pBuildOption = option; }
    void SetAIQuickCombatData(std::unique_ptr<IUnitTemplateAIData> data);
    void SetLinkedTemplateName(const CString& name) { m_strUpgradeTo = name; }

    // Plain getters
    const CString& GetInternalName() const { return m_strInternalName; }
    const CString& GetExternalName() const { return m_strExternalName; }
    const CString& GetImageBase() const { return m_strImageBase; }
    const CString& GetUnitCategory() const { return m_strUnitCat; }
    const CString& GetLinkedTemplateName() const { return m_strUpgradeTo; }
    int GetCombatTypeId() const { return m_iCombatTypeId; }
    int GetMovementTypeId() const { return m_iMovementTypeId; }
    float GetRefugeesPerHit() const { return m_fRefugeesPerHit; }
    float GetCitResFortRange() const { return m_CitResFortAttack.m_fRange; }
    // Null until the computer players attach their record.
    IUnitTemplateAIData* GetAIQuickCombatData() const { return m_pAIData.get(); }
    float GetTotalCost() const { return static_cast<float>(m_iProductionCost) + m_fIronCost; }
    float GetCost() const { return GetTotalCost(); }
    CString GetNotesText() const { return m_strNotesText; }
    float GetDamageToPopulation() const { return m_fRefugeesPerHit; }
    // Range of the attack on cities, resource sites and forts.
    float GetCityAttackRange() const { return m_CitResFortAttack.m_fRange; }
    // Both a chance to hit buildings and buildings to destroy: one alone does nothing.
    bool DestroysBuildings() const { return m_fBuildingsToHit > 0.0f && m_iDestroyBuildingsDamage > 0; }
    float IsHardToSpot() const { return m_bHardToSpot ? 1.0f : 0.0f; }
    CUnitset* GetUnitset() const { return m_pUnitset; }
    // Which unitsubsets may build the template.
    const CUnitsubsetFilter& GetUnitsubsetFilter() const { return m_AllowUnitsubset; }
    CBuildOption* GetBuildOption() const { return m_pBuildOption; }
    CUnitTemplateImage* GetImage() const { return m_pImage; }
    const CMovementRates& GetMovementRates() const { return m_MovementRates; }

    // Pictures
    // The unit image's picture; null without an image.
    const CUnitPicture* GetBitmap() const;
    // SpecialSymbol 1 or 2: the first or second shared symbol; null otherwise.
    const qel::CRulesPicture* GetSpecialSymbolBitmap() const;
    const qel::CRulesPicture* GetSpecialSymbolSprite() const;
    // The unit image's answers; the template must have an image. A rotation
    // of -1 is the image's default rotation.
    const CUnitImageFrame* GetFrameSprite(int rotation) const;
    const CUnitImageFrame* GetCombatFrameSprite(int rotation) const;
    int GetNumberOfImages() const;
    int GetDefaultRotation() const;
    CString GetMovementAnimationPath() const;
    const CUnitAnimationSequence& GetMovementAnimation() const;
    CString GetCombatImagePath() const;
    CUnitTemplateCombatAnimationImage* FindCombatAnimationImage(const CString& name) const;
    const CAttackVs& GetCitResFortAttack() const { return m_CitResFortAttack; }
    const std::vector<std::unique_ptr<CAttackVs>>& GetAttacks() const { return m_Attacks; }
    const std::vector<CViewRange>& GetSpecialViewRanges() const { return m_ViewRanges; }
    const std::vector<CUnitTag>& GetMyTags() const { return m_MyTags; }
    const std::vector<CString>& GetCanContainTags() const { return m_CanContainTags; }
    const std::vector<CString>& GetPreReqs() const { return m_PreReqs; }
    const std::vector<CUnitsubsetUpgradeTo>& GetUnitsubsetUpgrades() const { return m_UnitsubsetUpgrades; }
    const CConsumptionList& GetConsumptionList() const { return m_Consumption; }
    const CConsumptionList& GetActiveConsumptionList() const { return m_ActiveConsumption; }
    const std::vector<std::unique_ptr<CUnitTemplateCombatAnimationDesc>>& GetCombatAnimationDescs() const {
        return m_CombatAnimations;
    }

    // Type queries (false, "" or 0 when the type is unknown)
    bool IsAirUnit() const { return GetElement() == 1; }
    bool IsLandUnit() const { return GetElement() == 2; }
    bool IsWaterUnit() const { return GetElement() == 3; }
    CString GetCombatUnitTypeName() const;
    CString GetMovementTypeName() const;
    CString GetMovementUnitTypeName() const { return GetMovementTypeName(); }
    // The combat type's landed-or-docked id when set, else the own combat type id.
    int GetLandedCombatTypeId() const;
    bool GetCombatTypeBlock() const;
    // Air 10, Water 1, Land 5, otherwise 0.
    int GetOwnElementDefenseIndex() const;

    // Defence
    float GetDefaultTerrainDefense() const;
    float GetDefenseOnTerrain(int terrainKind) const;
    float GetEntrenchedMultiplier() const;
    float GetEntrenchedDefense() const;
    // DefenseMult[index], entry 1 for index 2; 0 without a combat type.
    float GetDefenseMultiplier(int index) const;
    float GetDefense(int terrainKind, bool entrenched, bool bonus, bool landed) const;

    // Attacks
    CAttackVs* FindAttackVs(int typeId) const;
    // Kinds 4-7: the city attack; 12: against the other template's (landed) type.
    const CAttackVs* GetAttackVsTarget(int kind, const CUnitTemplate* other, bool landed) const;
    const CAttackVs* GetAttackVsPoi(const IPoiRulesView* object) const;
    const CAttackVs* GetAttackVsObject(const IPoiRulesView* object, bool landed) const;
    float GetToHitVs(int kind, const CUnitTemplate* other, bool landed) const;
    float GetAttackRangeVs(const CUnitTemplate* other) const;
    float GetMaxAttackRange() const;
    bool CanAttackPoi(const IPoiRulesView* object) const;
    bool AttacksFromAir(const IPoiRulesView* object) const;
    CUnitTemplateCombatAnimationDesc* FindCombatAnimationDesc(const CString& name) const;
    CUnitTemplateCombatAnimationDesc* FindCombatAnimationDescFor(const IPoiRulesView* object) const;

    // Capture and damage
    bool CanCapture(const IPoiRulesView* object) const;
    bool CanCaptureKind(int kind) const;
    bool CanDamageCities() const;
    bool CanDamage(const IPoiRulesView* object) const;
    bool CanAffect(const IPoiRulesView* object) const;
    bool CanAttackAnything() const;

    // Containers, tags, view, consumption and prerequisites
    bool HasTag(const CString& tag) const { return FindTag(tag) != nullptr; }
    const CUnitTag* FindTag(const CString& tag) const;
    bool CanContain(const CUnitTemplate* other) const;
    bool CanContainPoi(const IPoiRulesView* object) const;
    bool HasCanContainTag(const CString& tag) const;
    bool CanCarryLandUnits() const;
    bool CanCarryAirUnits() const;
    int GetLandUnitCapacity() const { return CanCarryLandUnits() ? m_iNumberOfUnits : 0; }
    int GetAirUnitCapacity() const { return CanCarryAirUnits() ? m_iNumberOfUnits : 0; }
    bool CanLaunchContainedAirUnits() const;
    float GetViewRangeFor(const CUnitTemplate* other) const;
    float GetViewRange(const CString& tag, bool withDefaults) const;
    float GetConsumption(const CString& good) const;
    float GetActiveConsumption(const CString& good) const;
    float GetTotalConsumption(const CString& good) const { return GetConsumption(good) + GetActiveConsumption(good); }
    // The per-move list is the one charged while orders run.
    float GetConsumptionPerMove(const CString& good) const { return GetActiveConsumption(good); }
    // The template's own range for the tag; else, when asked, the unit set's
    // default for it; else the Default view range.
    float GetViewRangeForTag(const CString& tag, bool withDefaults) const { return GetViewRange(tag, withDefaults); }
    bool HasPrerequisite(const CString& building) const;

    // Technologies
    // Appends, in the unit set's order, every technology that enables the template.
    void GetEnablingTechnologies(std::vector<CString>& names) const;
    // Each enabling technology not yet listed, then all its prerequisites.
    void GetRequiredTechnologies(std::vector<CString>& names) const;
    // Sum of the costs of the required technologies.
    int GetRequiredResearchCost() const;
    int GetRequiredResearchPoints() const { return GetRequiredResearchCost(); }

    // Upgrades
    CString GetUpgradeTemplateName(const CString& unitsubset) const;
    float GetUpgradeProductionCost(const CString& unitsubset) const;
    float GetUpgradeIronCost(const CString& unitsubset) const;
    float GetUpgradeTime(const CString& unitsubset) const;
    CUnitTemplate* FindUpgradeSource() const;

    // Computer-player estimates
    float GetMovementViewScore() const;
    float GetSweepScore() const;
    float GetDefenseRangeScore() const;
    float GetCityCaptureScore() const;
    float GetResourceCaptureScore() const;
    float GetZeroScore() const { return 0.0f; }
    float GetQuickCombatValue() const;
    float GetTransportScore() const;
    float GetReturnHomeRange() const;
    // (target type name, default defence x MaxHP x Damage x ToHit) per attack record.
    void GetAttackValues(CConsumptionList& out) const;
    float GetDamageRatioVsUnit(const IPoiRulesView* unit, bool useBoth) const;
    float GetDamageRatioVsTemplate(const CUnitTemplate* other) const;
    // ToHit x Damage of the attack on the other's combat type (the extra
    // damage counted in when EDamageP is at least 1) over the other's
    // default terrain defence; 0 without a record.
    float GetDamagePerTurnVs(const CUnitTemplate* other) const;
    void FillCapabilityRecord(CUnitCapabilityRecord& record) const;

    // Rules values, as the rules name them
    int32_t m_iIndex = 0;              // position in the unit set (the loader)
    int32_t m_iListNumber = 0;         // 1-based position (the unit set)
    CString m_strExternalName;
    float m_fView = 60.0f;             // view range without a special range
    float m_fMeanSpotRange = 0.0f;     // water units (the unit set)
    bool m_bHardToSpot = false;        // water units (the unit set)
    int32_t m_iProductionCost = 0;
    float m_fIronCost = 0.0f;
    int32_t m_iMaxHP = 1;
    bool m_bLaunchesIntoSpace = false;
    float m_fSpaceLaunchDistance = 0.0f;
    float m_fSpaceLifespan = 0.0f;
    bool m_bIsABallisticMissile = false;
    bool m_bHasMovementLimit = false;  // air units with a flight range
    float m_fMovementLimit = 0.0f;
    bool m_bUnitCanLandAfterLaunch = true;
    bool m_bUnitMovementCanInvolveWaypoints = true;
    bool m_bCombatUnit = true;
    bool m_bCanAttack = true;
    bool m_bAutomaticallyRearmEveryTurn = false;
    bool m_bCanCaptureCities = false;  // fortifications too
    bool m_bCanCaptureResources = false;
    bool m_bCanCaptureAirfields = false;
    bool m_bCanDamageAirfields = false;
    bool m_bCanDestroyAirfields = false;
    bool m_bSelfDestructsOnAttack = false;
    float m_fSelfDestructBlastRadius = 0.0f;
    int32_t m_iSubTargeting = 0;
    bool m_bTracksTarget = true;
    float m_fPopulationToHit = 0.0f;
    float m_fPopulationDeaths = 0.0f;
    float m_fRefugeesPerHit = 0.0f;
    float m_fBuildingsToHit = 0.0f;
    int32_t m_iDestroyBuildingsDamage = 0;
    float m_fDamageToItemsInProductionToHit01 = 0.0f;
    int32_t m_iDamageToItemsInProductionDamage = 0;
    bool m_bCanEntrench = false;
    float m_fTimeToEntrench = -1.0f;
    float m_fDefenseBase = 0.0f;
    float m_fDefenseLOD = 0.0f;        // landed air unit or docked ship
    float m_fRadarRange = 0.0f;
    bool m_bCanBuildAirfields = false;
    float m_fTimeToBuildAirfield = 0.0f;
    float m_fAirUnitRepairRate = 0.0f;
    float m_fSeaUnitRepairRate = 0.0f;
    float m_fLandUnitRepairRate = 0.0f;
    bool m_bFreighter = false;
    float m_fCargoCapacity = 0.0f;
    CString m_strNotesText;
    int32_t m_iSpecialSymbol = 0;      // 1 or 2: a shared symbol picture
    int32_t m_iMySizeInContainer = 1;
    int32_t m_iNumberOfUnits = 0;      // room offered as a container
    bool m_bDropoffGroundUnitsAnywhere = false;
    bool m_bPickupGroundUnitsAnywhere = false;
    bool m_bCanLaunchAirUnits = false;
    bool m_bIsLandingPadForAirUnits = false;

private:
    int GetElement() const;
    // The combat type record of the id (null when the id is unknown).
    const CCombatUnitType* GetCombatType() const;
    // Bounded list count of a binary record; marks the stream when out of range.
    static int ReadCount(CByteStream& stream, int elementSize);
    void ReadUnitsubsetFilter(CByteStream& stream);
    void ReadUnitsubsetFilterXML(const CBCXMLItem* element);
    void AddMissingDefaultAttacks();
    void RemoveUnknownAttacks();

    CString m_strInternalName;                     // the unit set's lookup key
    CUnitset* m_pUnitset;                          // owner, not owned
    CBuildOption* m_pBuildOption = nullptr;        // not owned
    CUnitsubsetFilter m_AllowUnitsubset;           // owner: the unit set
    int32_t m_iCombatTypeId = 0;
    const CCombatUnitType* m_pCombatType = nullptr; // record of the id, set with it
    int32_t m_iMovementTypeId = 0;
    std::vector<CViewRange> m_ViewRanges;          // special view ranges
    CConsumptionList m_Consumption;                // per turn
    CConsumptionList m_ActiveConsumption;          // while orders run
    CMovementRates m_MovementRates;                // element, rates, MovementRate
    CAttackVs m_CitResFortAttack;                  // cities, sites, forts, airfields
    std::vector<std::unique_ptr<CAttackVs>> m_Attacks;
    std::unique_ptr<IUnitTemplateAIData> m_pAIData;
    CString m_strImageBase;
    CUnitTemplateImage* m_pImage = nullptr;        // shared, not owned
    CString m_strUnitCat;
    CString m_strUpgradeTo;
    std::vector<CUnitsubsetUpgradeTo> m_UnitsubsetUpgrades;
    std::vector<std::unique_ptr<CUnitTemplateCombatAnimationDesc>> m_CombatAnimations;
    std::vector<CString> m_PreReqs;                // buildings a city needs
    std::vector<CString> m_CanContainTags;
    std::vector<CUnitTag> m_MyTags;

};
