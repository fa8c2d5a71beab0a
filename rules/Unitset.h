// CUnitset: the rules database of one game. It owns every rules record read
// from a unit-set file, keeps each list in file order and answers lookups by
// exact, case-sensitive name. After loading it is only read, from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ValueLists.h"
#include "platform/String.h"
#include "rules/UnitsetRecords.h"

class CAirfieldImprovement;
class CAnalysisUnitTemplateList;
class CAnimationLibrary;
class CBCXMLItem;
class CByteStream;
class CUnitCategory;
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

    // Empties every list and resets every value and header text to its empty
    // state, so a load after a clear finds no record of the one before.
    void Clear();

    // Loading (a load clears the unit set first)
    // The tag-text form. False, with GetLoadError telling why, for a file
    // without a "Unitset" element or without unit templates, and for a header
    // whose title, author or version differs from the file name.
    bool Load(const CString& path);
    // The same over text already read; the file name (its last part) is
    // checked against the header as for a file.
    bool LoadFromText(const std::string& text, const CString& path);
    // The binary form. Stores neither the file name nor the full path.
    bool LoadBinary(const CString& path);
    // Frame, integrity block, header and body; false on a wrong magic number,
    // a damaged or truncated record, a count out of range or no templates.
    bool ReadBinaryStream(CByteStream& stream);
    // Why the last load failed ("" after a load that succeeded).
    const CString& GetLoadError() const { return m_strLoadError; }
    // The text form's integrity marker: sets the checksum flag when the stored
    // sums are the fixed check text, clears it otherwise, and hands back the
    // file's 8-bit text. The marker only tells a complete file from a damaged
    // one; it proves nothing about who made the file.
    bool VerifyTextChecksum(const CString& path, std::string& fileText);
    bool IsChecksumVerified() const { return m_bChecksumVerified; }
    // True when the text's "<C>" block holds the fixed check text wherever the
    // header and body sections exist.
    static bool HasSoundIntegrityMarker(const std::string& text);

    // After-load passes
    // ListNumber of every template: its 1-based position in the list.
    void NumberUnitTemplates();
    // MeanSpotRange of every water template and HardToSpot for those seen at
    // less than half the mean range of all water templates.
    void MarkHardToSeeWaterUnits();
    // Clears upgrade links that name no template of the set or the template
    // itself; drops every unitsubset upgrade of a unitsubset with such a link.
    void ValidateUpgradeLinks();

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
    // Amount of the first entry of that unitsubset and good; -1 when none.
    int32_t GetStartingResource(const CString& unitsubset, const CString& good) const;
    // Amount for the good; 0 when none.
    float GetAirfieldCost(const CString& good) const;
    float GetAirfieldAmountPerTurn(const CString& good) const;
    CUnitCategory* FindUnitCategory(const CString& name) const;
    CAnalysisUnitTemplateList* FindAnalysisSet(const CString& name) const;

    // Experience levels
    // True when the second, third or fourth threshold is above 0.
    bool HasExperienceLevels() const;
    // 0..3: how many of the second to fourth thresholds the experience reaches.
    int GetExperienceLevel(float experience) const;
    // Attack multiplier of the experience's level.
    float GetExperienceMultiplier(float experience) const;
    // Stored multiplier and name of a level; the level must be 0..3.
    float GetExperienceMultiplierByLevel(int level) const;
    CString GetExperienceLevelName(int level) const;
    float GetExperiencePerTurn() const { return m_fExperiencePerTurn; }
    float GetExperienceThreshold(int level) const;

    // Header texts as page markup: "<" and ">" escaped, line feeds as "<br>",
    // "[b]", "[/b]", "[u]" and "[/u]" as their tags.
    CString GetDescriptionHtml() const { return ToMarkup(m_strDescription); }
    CString GetUnitSummaryHtml() const { return ToMarkup(m_strUnitSummary); }
    CString GetTechSummaryHtml() const { return ToMarkup(m_strTechSummary); }
    CString GetBuildingSummaryHtml() const { return ToMarkup(m_strBuildingSummary); }
    CString GetTerrainSummaryHtml() const { return ToMarkup(m_strTerrainSummary); }
    static CString ToMarkup(const CString& text);  // the rule above

    // Images
    // The images of every template (counted in the image progress) and every
    // building, then the smoke-puff animation.
    void LoadImages();
    // Releases the buildings' sprites and empties the animation library.
    void UnloadImages();
    // Refills the unit image names from the templates and appends to missing
    // those whose files do not exist; true when none is missing.
    bool FindMissingUnitImages(std::vector<CString>& missing);
    CAnimationLibrary& GetAnimationLibrary() { return *m_pAnimationLibrary; }

    // Comparisons of templates (the rules pages)
    // Range of the attacker's record against the target's type; 0 when that
    // record cannot hurt it or is a close-range one.
    float GetAttackRangeAgainst(const CUnitTemplate* attacker, const CUnitTemplate* target) const;
    // Damage dealt over damage taken, one against one: 0 when the attacker
    // cannot hurt the defender, 100 when only the attacker can.
    float GetAttritionRatio(const CUnitTemplate* attacker, const CUnitTemplate* defender) const;
    float GetAttritionBalance(const CUnitTemplate* a, const CUnitTemplate* b) const;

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
    // (1 for the first); any other id is kept. The type is appended. False,
    // and the type dropped, when it needs an id and the largest is INT_MAX.
    bool AddCombatUnitType(std::unique_ptr<CCombatUnitType> type);
    bool AddMovementUnitType(std::unique_ptr<CMovementUnitType> type);
    void AddUnitTemplate(std::unique_ptr<CUnitTemplate> unitTemplate);
    // Gives the option the next build-option id, then appends it (defined with
    // the build option).
    void AddBuildOption(std::unique_ptr<CBuildOption> option);
    void AddBuilding(std::unique_ptr<CBuildingDescription> building);
    void AddAirfieldImprovement(std::unique_ptr<CAirfieldImprovement> improvement);
    void AddTechnology(std::unique_ptr<CTechnologyDesc> technology);
    void AddTechTreeNode(std::unique_ptr<CTechTreeNode> node);
    void AddUnitsubsetName(const CString& name) { m_unitsubsetNames.push_back(name); }
    void AddUnitCategory(std::unique_ptr<CUnitCategory> category);
    void AddAnalysisSet(std::unique_ptr<CAnalysisUnitTemplateList> set);
    // Set-or-add by tag.
    void SetUnitDefaultViewRange(const CString& tag, float range);
    void SetCityViewRange(const CString& tag, float range);
    void SetResourceViewRange(const CString& tag, float range);
    void SetAirfieldViewRange(const CString& tag, float range);
    // Set-or-add by good; a negative amount is stored as 0.
    void SetAirfieldCost(const CString& good, float amount);
    // Clamped to 0..1.
    void SetProportionValue(float value);
    void SetCurrentSet(bool current) { m_bCurrentSet = current; }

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

    const std::vector<std::unique_ptr<CUnitCategory>>& GetUnitCategories() const { return m_unitCategories; }
    const std::vector<std::unique_ptr<CAnalysisUnitTemplateList>>& GetAnalysisSets() const { return m_analysisSets; }
    const std::vector<CString>& GetUnitImageNames() const { return m_unitImageNames; }
    const std::vector<CViewRange>& GetCityViewRanges() const { return m_cityViewRanges; }
    const std::vector<CViewRange>& GetResourceViewRanges() const { return m_resourceViewRanges; }
    const std::vector<CViewRange>& GetAirfieldViewRanges() const { return m_airfieldViewRanges; }
    const CStringAndFloatList& GetAirfieldCosts() const { return m_airfieldCosts; }
    const CStringAndFloatList& GetAirfieldAmountsPerTurn() const { return m_airfieldPerTurn; }
    const std::vector<CUnitsubsetValue>& GetFreeUnits() const { return m_freeUnits; }
    const std::vector<CUnitsubsetValue>& GetFreeLandlockedUnits() const { return m_freeLandlockedUnits; }
    const std::vector<CString>& GetMilitia() const { return m_militia; }
    const std::vector<CUnitsubsetStringLongValue>& GetStartingResources() const { return m_startingResources; }

    // Header texts and values
    const CString& GetTitle() const { return m_strTitle; }
    const CString& GetAuthor() const { return m_strAuthor; }
    const CString& GetFileUID() const { return m_strFileUID; }
    const CString& GetVersion() const { return m_strVersion; }
    const CString& GetAppVersion() const { return m_strAppVersion; }
    const CString& GetFourthHeaderText() const { return m_strHeaderText4; }
    // The set's own name, title.author.version.unitset from its header texts
    // (title.author.unitset without a version), whatever the file it came from
    // was called: settings and saved games store
    // and compare this name.
    CString GetFileName() const;
    const CString& GetFullPath() const { return m_strFullPath; }
    const CString& GetDescription() const { return m_strDescription; }
    const CString& GetUnitSummary() const { return m_strUnitSummary; }
    const CString& GetTechSummary() const { return m_strTechSummary; }
    const CString& GetBuildingSummary() const { return m_strBuildingSummary; }
    const CString& GetTerrainSummary() const { return m_strTerrainSummary; }
    float GetProportionValue() const { return m_fProportionValue; }
    bool IsCurrentSet() const { return m_bCurrentSet; }
    float GetCityViewRange() const { return m_fCityViewRange; }
    float GetCityOilConsumption() const { return m_fCityOilConsumption; }
    float GetCityFoodConsumption() const { return m_fCityFoodConsumption; }
    float GetCityGroundRepairRate() const { return m_fCityGroundRepairRate; }
    float GetCitySeaRepairRate() const { return m_fCitySeaRepairRate; }
    float GetCityAirRepairRate() const { return m_fCityAirRepairRate; }
    float GetResourceViewRange() const { return m_fResourceViewRange; }
    float GetAirfieldViewRange() const { return m_fAirfieldViewRange; }

    // Most combat or movement types a loaded set may list: lookups by id and
    // name scan the list, and real sets hold a handful.
    static constexpr int kMaxUnitTypes = 1024;

    // Next id that AddBuildOption gives (1 after Clear).
    int GetNextBuildOptionId() const { return m_iNextBuildOptionId; }

private:
    static uint64_t NextBuildOptionsStamp();
    // Loader steps
    bool Fail(const CString& why);
    static CString TooManyUnitTypes();
    int ReadTypeCount(CByteStream& stream);
    void ReadTextHeader(const CBCXMLItem* header);
    bool ReadTextBody(const CBCXMLItem* body);
    void ReadTextUnitsubsetBlock(const CBCXMLItem* block, const CString& unitsubset);
    void AddDefaultStartingResources();
    void ResolveLandedOrDockedNames();
    void AddMoneyBuildOption();
    // A loaded template (numbered index) or building and the build option that builds it.
    void AddTemplateWithOption(std::unique_ptr<CUnitTemplate> unit, int index);
    void AddBuildingWithOption(std::unique_ptr<CBuildingDescription> building);
    void FinishTechnologies();
    bool ReadBinaryIntegrityBlock(CByteStream& stream);
    bool ReadBinaryHeader(CByteStream& stream);
    bool ReadBinary(CByteStream& stream);
    bool ReadBinaryUnitsubsetBlocks(CByteStream& stream, int version);
    bool ReadBinaryRecords(CByteStream& stream, int version);

    // Header texts
    CString m_strUnitSummary;
    CString m_strTechSummary;
    CString m_strBuildingSummary;
    CString m_strTerrainSummary;
    bool m_bChecksumVerified = false;  // the last load carried a sound integrity marker
    CString m_strFileUID;
    CString m_strTitle;
    CString m_strAuthor;
    CString m_strHeaderText4;          // kept, used by nothing here
    CString m_strVersion;
    CString m_strAppVersion;
    CString m_strFullPath;
    CString m_strDescription;
    CString m_strLoadError;            // why the last load failed
    float m_fProportionValue = 0.75f;  // 0..1, stored for the game shell
    bool m_bCurrentSet = true;         // set by the shell for its default set
    std::vector<CString> m_unitImageNames;
    std::vector<std::unique_ptr<CUnitCategory>> m_unitCategories;
    std::unique_ptr<CAnimationLibrary> m_pAnimationLibrary;
    // Cities, resource sites and airfields
    float m_fCityViewRange = 0.0f;
    std::vector<CViewRange> m_cityViewRanges;
    float m_fCityOilConsumption = 0.0f;
    float m_fCityFoodConsumption = 0.0f;
    float m_fCityGroundRepairRate = 0.0f;  // a city repairs at least this fast
    float m_fCitySeaRepairRate = 0.0f;
    float m_fCityAirRepairRate = 0.0f;
    float m_fResourceViewRange = 0.0f;
    std::vector<CViewRange> m_resourceViewRanges;
    CStringAndFloatList m_airfieldCosts;   // (good, amount) to build one
    float m_fAirfieldViewRange = 0.0f;
    std::vector<CViewRange> m_airfieldViewRanges;
    CStringAndFloatList m_airfieldPerTurn; // (good, amount) each turn
    // Experience levels 0..3
    float m_fExperiencePerTurn = 0.0f;
    std::array<float, 4> m_fExperienceThresholds{};
    std::array<float, 4> m_fExperienceMultipliers{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<CString, 4> m_strExperienceNames;
    std::vector<std::unique_ptr<CAnalysisUnitTemplateList>> m_analysisSets;

    // Records of the types and templates
    std::vector<std::unique_ptr<CCombatUnitType>> m_combatTypes;
    std::vector<std::unique_ptr<CMovementUnitType>> m_movementTypes;
    std::vector<std::unique_ptr<CUnitTemplate>> m_unitTemplates;
    // Records of buildings, build options and technologies
    int m_iNextBuildOptionId = 1;
    std::vector<CUnitsetOwned<CBuildOption>> m_buildOptions;
    // Renewed whenever the build options are added to or cleared: a place
    // found by name stands while it is the same (unique across unit sets).
    uint64_t m_uBuildOptionsStamp = 0;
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

namespace qel {
// Progress of CUnitset::LoadImages, for the progress and splash windows
// ("Loading Images (%d/%d)").
int GetUnitImagesLoaded();
int GetUnitImagesTotal();
// The splash window's line for that progress: "Loading Images (loaded/total)".
CString GetUnitImagesProgressText();

// The combat layer's attrition estimate (damage ratio of one unit of the
// attacker's template against one of the defender's, first strikes counted),
// installed at start-up. Without one the unit set estimates from the attack
// records alone.
using AttritionRatioFunction = float (*)(const CUnitTemplate* attacker, const CUnitTemplate* defender);
void SetAttritionRatioFunction(AttritionRatioFunction function);
}  // namespace qel
