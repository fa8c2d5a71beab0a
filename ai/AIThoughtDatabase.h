// CAIThoughtDatabase: a computer player's working knowledge during one
// planning pass: the unit types that matter to it, its own objects by role,
// the war zones of the map and the desires in score order. The brain runs
// its steps; the planners and the AI units query it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ai/AIBrainMembers.h"
#include "ai/AIUnitTypeMaxima.h"
#include "core/ListSort.h"

class CAIBrain;
class CAICity;
class CAICommonData;
class CAIDesire2;
class CAIDesireSpatial;
class CAIPoiObject;
class CAIUnit;
class CMovementRates;
class CMultiRegionNationwidePathways;
class CPoiObject;
class CUnitTemplate;
class CWorldDescServer;
class CAIRegionManager;
class CMultiRegionManager;
class CAITacticalProject2;
class CAITacticalProject2Strategy;

// A region where the player and a nation it is not allied with both hold
// ground, and what stands around it.
class CAIWarzoneLocation {
public:
    float x = 0.0f, y = 0.0f;  // the core region's centre
    float m_fHeat = 0.0f;
    std::vector<int32_t> m_Regions;  // AI regions within 180 of the core
    float m_fOwnUnitStrength = 0.0f;
    float m_fOwnAssetValue = 0.0f;
    float m_fEnemyUnitStrength = 0.0f;
    float m_fEnemyAssetValue = 0.0f;
};

class CAIThoughtDatabase : public IAIThoughtDatabase {
public:
    static constexpr float kNone = 1000000.0f;
    // The brain's world record (Members().m_World) gives the player, the
    // world, the regions and the shared data.
    explicit CAIThoughtDatabase(CAIBrain* brain = nullptr);
    ~CAIThoughtDatabase() override;
    CAIThoughtDatabase(const CAIThoughtDatabase&) = delete;
    CAIThoughtDatabase& operator=(const CAIThoughtDatabase&) = delete;

    void SetBrain(CAIBrain* brain) override { m_pBrain = brain; }

    // Steps of the brain
    // Frees the pass's desires and empties the lists (not the all-types set).
    void Reset() override;
    void CollectUnitTypes() override;
    void CollectForeignUnitTypes() override;
    void CollectMyObjects() override;
    void ClearWarzones() override;
    void CreateWarzones() override;
    void CreateDesires() override;

    // Own objects
    int CountMyUnits() const;
    int CountMyCities() const;
    int CountUnreservedObjects() const;
    int CountUnreservedCities() const;
    int CountUnreservedUnits() const;
    void CollectUnreservedObjects(std::vector<CAIPoiObject*>& out) const;
    // Own cities with at least one building of the name.
    int CountCitiesWithBuilding(const CString& name) const;

    // Desires
    // Appends the spatial desires whose distance less radius is below the radius.
    void CollectDesiresNear(float x, float y, float radius, std::vector<CAIDesireSpatial*>& out) const;

    // Bases
    // The player's and its allies' cities and airfields, and its own units that launch air units.
    void CollectAirBases(int player, std::vector<CPoiObject*>& out) const;
    // As CollectAirBases, for the type: only live objects, units that can land and hold it.
    void CollectBasesForType(int player, const CUnitTemplate* type, std::vector<CPoiObject*>& out) const;
    // While a plan is made the world stands still: the bases for a type are
    // then found once (the cities of a plan ask for them again and again).
    void KeepBasesForTypes(bool keep) {
        m_bKeepBases = keep;
        m_KeptBases.clear();
    }
    // The cheapest base in the unit's reach map; false (null, 0) when none.
    bool FindUpgradeBase(CAIUnit* unit, CAIPoiObject*& base, float& cost) const;
    bool FindRepairBase(CAIUnit* unit, CAIPoiObject*& base, float& cost) const;

    // Average movement of the buildable types; false when there is none.
    bool GetAverageLandMovement(CMovementRates& out) const;
    bool GetAverageSeaTransportMovement(CMovementRates& out) const;
    // The fastest buildable-or-fielded sea transport that can hold the type; 0 when none.
    static float GetFastestSeaTransportRate(const CUnitTemplate* type, const CAIUnitTypeMaxima& set);

    // Projects and strategies
    static constexpr int kScores = 5;
    // Takes the project; lists it under each of its scores above 0.
    void AddProject(std::unique_ptr<CAITacticalProject2> project);
    void AddStrategy(CAITacticalProject2Strategy* strategy);
    // Refills the list with every project, descending by score 2.
    void FillProjectsByScore2(CListSort<CAITacticalProject2*>& list) const;
    // Ranks 1, 2, 3 ... down each score list; projects with a forbidden goal keep 0.
    void NumberScoreOrders();
    // Frees the projects (with their strategies and ideas) and empties their lists.
    void ClearProjects();

    // Context
    CAIBrain* GetBrain() const { return m_pBrain; }
    // Null (0) until the brain's world record is filled.
    CAICommonData* GetCommonData() const;
    CWorldDescServer* GetWorld() const;
    int GetPlayer() const;
    CAIRegionManager* GetAIRegionManager() const;
    CMultiRegionManager* GetMultiRegionManager() const;
    // The player's nationwide pathways; null when the shared data has none.
    const CMultiRegionNationwidePathways* GetNationalData() const;
    // The world's relation of a towards b; 2 without a world.
    int GetRelation(int a, int b) const;
    // Wrap-aware through the world; straight without one.
    float GetDistance(float x1, float y1, float x2, float y2) const;
    // The brain's AI objects, in its list order.
    const std::vector<CAIPoiObject*>& GetAIPoiObjects() const;

    CAIBrain* m_pBrain;
    CAIUnitTypeMaxima m_AllUnitTypes;
    CAIUnitTypeMaxima m_ForeignUnitTypes;
    CAIUnitTypeMaxima m_BuildableUnitTypes;
    CAIUnitTypeMaxima m_FieldedUnitTypes;
    CAIUnitTypeMaxima m_BuildableOrFieldedUnitTypes;
    std::vector<CAIPoiObject*> m_MyObjects;
    std::vector<CAICity*> m_MyCities;
    std::vector<CAIUnit*> m_MySeaTransports;
    std::vector<CAIUnit*> m_MyAirTransports;
    std::vector<CAIUnit*> m_MyAirUnits;
    std::vector<CAIUnit*> m_MyFifthUnits;  // never filled
    std::vector<CAIUnit*> m_MyCarriers;
    std::vector<std::unique_ptr<CAIDesire2>> m_Desires;  // creation order
    CListSort<CAIDesireSpatial*> m_SortedDesires;        // descending score
    std::vector<std::unique_ptr<CAITacticalProject2>> m_AllProjects;  // creation order
    CListSort<CAITacticalProject2*> m_ScoreLists[kScores];           // descending by that score
    CListSort<CAITacticalProject2Strategy*> m_Strategies;            // descending best-case value
    std::vector<std::unique_ptr<CAIWarzoneLocation>> m_Warzones;

private:
    // Own and allied cities and airfields, and own units with room that the test accepts.
    void CollectBases(int player, bool liveOnly, const std::function<bool(const CUnitTemplate&)>& carrier,
                      std::vector<CPoiObject*>& out) const;
    bool m_bKeepBases = false;
    mutable std::map<std::pair<int, const CUnitTemplate*>, std::vector<CPoiObject*>> m_KeptBases;
};
