// CUnitset: the rules database of one game. It owns every rules record read
// from a unit-set file, keeps each list in file order and answers lookups by
// exact, case-sensitive name. After loading it is only read, from any thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "rules/UnitsetRecords.h"

class CAirfieldImprovement;
class CBuildingDescription;
class CBuildOption;
class CCombatUnitType;
class CMovementUnitType;
class CTechnologyDesc;
class CTechTreeNode;
class CUnitsubsetFilter;
class CUnitTemplate;

// Owning pointer for records whose class lives in its own file. The deleter is
// bound where the record is handed over (MakeUnitsetOwned), so the unit set can
// free a record without seeing its class.
template <class T>
using CUnitsetOwned = std::unique_ptr<T, void (*)(T*)>;

template <class T>
CUnitsetOwned<T> MakeUnitsetOwned(std::unique_ptr<T> record) {
    return CUnitsetOwned<T>(record.release(), [](T* p) { delete p; });
}

class CUnitset {
public:
    CUnitset();
    ~CUnitset();
    CUnitset(const CUnitset&) = delete;
    CUnitset& operator=(const CUnitset&) = delete;

    // Empties every list and resets every value to its empty state.
    void Clear();

    // Lookups by exact name (first match in list order; null when none)
    CUnitTemplate* FindUnitTemplate(const CString& internalName) const;
    CCombatUnitType* FindCombatUnitType(const CString& name) const;
    CMovementUnitType* FindMovementUnitType(const CString& name) const;
    CCombatUnitType* FindCombatUnitTypeById(int id) const;
    CMovementUnitType* FindMovementUnitTypeById(int id) const;
    // 1-based position in the unitsubset names; 0 when absent.
    int GetUnitsubsetIndex(const CString& name) const;
    // External name of the template of that internal name; "" when none.
    CString GetUnitTemplateExternalName(const CString& internalName) const;
    // Appends, in template order, every template that carries the tag.
    void FindTemplatesWithTag(const CString& tag, std::vector<CUnitTemplate*>& out) const;

    // Lookups of buildings, build options and technologies; defined with
    // those records.
    CBuildOption* FindBuildOption(const CString& name) const;
    CBuildingDescription* FindBuilding(const CString& internalName) const;
    CBuildingDescription* FindBuildingByNameAndNumber(const CString& series, int level) const;
    CAirfieldImprovement* FindAirfieldImprovement(const CString& internalName) const;
    CTechnologyDesc* FindTechnology(const CString& name) const;
    CTechTreeNode* FindTechTreeNode(const CString& name) const;
    CString GetBuildingExternalName(const CString& internalName) const;
    CString GetAirfieldImprovementExternalName(const CString& internalName) const;

    // Unitsubset filters and build permissions; defined with the filter.
    const CUnitsubsetFilter* GetTechnologyFilter(const CString& name) const;
    const CUnitsubsetFilter* GetUnitTemplateFilter(const CString& internalName) const;
    const CUnitsubsetFilter* GetBuildingFilter(const CString& internalName) const;
    bool IsTechnologyAllowedForUnitsubset(const CString& unitsubset, const CString& name) const;
    bool IsUnitTemplateAllowedForUnitsubset(const CString& unitsubset, const CString& internalName) const;
    bool IsBuildingAllowedForUnitsubset(const CString& unitsubset, const CString& internalName) const;
    bool IsAirfieldImprovementAllowedForUnitsubset(const CString& unitsubset, const CString& internalName) const;
    bool IsTechnologyAllowedForNoUnitsubset(const CString& name) const;
    bool IsTechnologyAllowedForAllUnitsubsets(const CString& name) const;
    CString GetTechnologyUnitsubsetText(const CString& name) const;
    bool CanPlayerBuild(int player, const CBuildOption* option, bool ignoreUpgrades) const;
    bool CanPlayerBuildUnit(int player, const CString& internalName) const;
    bool CanPlayerBuildBuilding(int player, const CString& internalName) const;
    bool CanPlayerBuildAirfieldImprovement(int player, const CAirfieldImprovement* improvement) const;
    bool IsInitiallyBuildableUnit(const CString& unitsubset, const CUnitTemplate* unitTemplate) const;
    void GrantFreeTechnologies() const;

    // Building up (the loader)
    // A type whose id is 0 gets one more than the largest id of its kind
    // (1 for the first); any other id is kept. The type is appended.
    void AddCombatUnitType(std::unique_ptr<CCombatUnitType> type);
    void AddMovementUnitType(std::unique_ptr<CMovementUnitType> type);
    void AddUnitTemplate(std::unique_ptr<CUnitTemplate> unitTemplate);
    // Gives the option the next build-option id, then appends it (defined with
    // the build option).
    void AddBuildOption(std::unique_ptr<CBuildOption> option);
    void AddBuilding(std::unique_ptr<CBuildingDescription> building);
    void AddAirfieldImprovement(std::unique_ptr<CAirfieldImprovement> improvement);
    void AddTechnology(std::unique_ptr<CTechnologyDesc> technology);
    void AddTechTreeNode(std::unique_ptr<CTechTreeNode> node);
    void AddUnitsubsetName(const CString& name) { m_unitsubsetNames.push_back(name); }
    // Set-or-add by tag.
    void SetUnitDefaultViewRange(const CString& tag, float range);

    // The lists, in file order
    const std::vector<std::unique_ptr<CCombatUnitType>>& GetCombatUnitTypes() const { return m_combatTypes; }
    const std::vector<std::unique_ptr<CMovementUnitType>>& GetMovementUnitTypes() const { return m_movementTypes; }
    const std::vector<std::unique_ptr<CUnitTemplate>>& GetUnitTemplates() const { return m_unitTemplates; }
    const std::vector<CUnitsetOwned<CBuildOption>>& GetBuildOptions() const { return m_buildOptions; }
    const std::vector<CUnitsetOwned<CBuildingDescription>>& GetBuildings() const { return m_buildings; }
    const std::vector<CUnitsetOwned<CAirfieldImprovement>>& GetAirfieldImprovements() const { return m_airfieldImprovements; }
    const std::vector<CUnitsetOwned<CTechnologyDesc>>& GetTechnologies() const { return m_technologies; }
    const std::vector<CUnitsetOwned<CTechTreeNode>>& GetTechTreeNodes() const { return m_techTreeNodes; }
    const std::vector<CString>& GetUnitsubsetNames() const { return m_unitsubsetNames; }
    const std::vector<CViewRange>& GetUnitDefaultViewRanges() const { return m_unitDefaultViewRanges; }
    std::vector<CString>& GetMilitia() { return m_militia; }
    std::vector<CUnitsubsetStringLongValue>& GetStartingResources() { return m_startingResources; }
    std::vector<CUnitsubsetValue>& GetFreeTechnologies() { return m_freeTechnologies; }
    std::vector<CUnitsubsetValue>& GetFreeUnits() { return m_freeUnits; }
    std::vector<CUnitsubsetValue>& GetFreeLandlockedUnits() { return m_freeLandlockedUnits; }
    std::vector<CUnitsubsetValue>& GetInitiallyBuildableUnits() { return m_initialUnits; }
    std::vector<CUnitsubsetValue>& GetInitiallyBuildableBuildings() { return m_initialBuildings; }
    std::vector<CUnitsubsetValue>& GetInitiallyBuildableAirfieldImprovements() { return m_initialAirfieldImprovements; }
    const std::vector<CUnitsubsetValue>& GetFreeTechnologies() const { return m_freeTechnologies; }
    const std::vector<CUnitsubsetValue>& GetInitiallyBuildableUnits() const { return m_initialUnits; }
    const std::vector<CUnitsubsetValue>& GetInitiallyBuildableBuildings() const { return m_initialBuildings; }
    const std::vector<CUnitsubsetValue>& GetInitiallyBuildableAirfieldImprovements() const { return m_initialAirfieldImprovements; }

    // Next id that AddBuildOption gives (1 after Clear).
    int GetNextBuildOptionId() const { return m_iNextBuildOptionId; }

private:
    // Records of the types and templates
    std::vector<std::unique_ptr<CCombatUnitType>> m_combatTypes;
    std::vector<std::unique_ptr<CMovementUnitType>> m_movementTypes;
    std::vector<std::unique_ptr<CUnitTemplate>> m_unitTemplates;
    // Records of buildings, build options and technologies
    int m_iNextBuildOptionId = 1;
    std::vector<CUnitsetOwned<CBuildOption>> m_buildOptions;
    std::vector<CUnitsetOwned<CBuildingDescription>> m_buildings;
    std::vector<CUnitsetOwned<CAirfieldImprovement>> m_airfieldImprovements;
    std::vector<CUnitsetOwned<CTechnologyDesc>> m_technologies;
    std::vector<CUnitsetOwned<CTechTreeNode>> m_techTreeNodes;  // every node, roots and children
    // Names and per-unitsubset entries of the header and body
    std::vector<CString> m_unitsubsetNames;
    std::vector<CViewRange> m_unitDefaultViewRanges;  // special view ranges of units
    std::vector<CString> m_militia;                   // template names
    std::vector<CUnitsubsetStringLongValue> m_startingResources;
    std::vector<CUnitsubsetValue> m_freeTechnologies;
    std::vector<CUnitsubsetValue> m_freeUnits;
    std::vector<CUnitsubsetValue> m_freeLandlockedUnits;
    std::vector<CUnitsubsetValue> m_initialUnits;
    std::vector<CUnitsubsetValue> m_initialBuildings;
    std::vector<CUnitsubsetValue> m_initialAirfieldImprovements;
};
