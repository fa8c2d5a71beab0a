// CAIBrain: the planning core of one computer player. It decides the order
// of the turn's planning steps, holds what the player builds afresh each turn
// (AI objects, the geo table with a situation and plan per geo, the plans per
// multi-region, the transport reach maps) and classifies geos and
// multi-regions for the members that plan in detail.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ai/AIBrainMembers.h"
#include "ai/AIGeo.h"
#include "ai/AIQuickCombat.h"
#include "core/Stopwatch.h"

class CAIPlayer;
class CAIPoiObject;
class CAIThoughtDatabase;
class CAIUnit;
class CRegionPathwaySet;

// Where the transports of one type can reach, per multi-region.
struct CAITransportCombinedMap {
    const CUnitTemplate* m_pType = nullptr;
    CAIPathwayTable m_Entries;
};

class CAIBrain {
public:
    static constexpr int kStopwatches = 16;
    static const char* const kStopwatchNames[kStopwatches];

    explicit CAIBrain(CAIBrainMembers members = {});
    ~CAIBrain();
    CAIBrain(const CAIBrain&) = delete;
    CAIBrain& operator=(const CAIBrain&) = delete;

    void SetOwner(CAIPlayer* owner) { m_pOwner = owner; }
    CAIPlayer* GetOwner() const { return m_pOwner; }
    CAIBrainMembers& Members() { return m_Members; }
    // The concrete thought database; null when the brain has another or none.
    CAIThoughtDatabase* GetThoughtDatabase() const;

    // Marks the once-per-turn work of PreProcess and Process as due.
    void SetFirstPass() { m_bPreProcessFirstPass = true; }
    void PreProcess();
    // MakePlan, then CarryOutPlan.
    void Process();
    // The turn's thinking: warzones, desires, transport reach, projects and
    // every unit's route. It reads the world and the shared data and writes
    // only this brain's objects, so the plans of several players may run at
    // once; it draws no random numbers.
    void MakePlan();
    // What the plan does to the world, on the thread that holds its lock:
    // the units' orders, the cities' production, the market trade.
    void CarryOutPlan();
    void FreeTurnObjects();
    // Resets the thought database, then frees the turn's objects.
    void ClearTurnData();

    // AI objects
    void CreateAIObjects();
    void AddAIObject(std::unique_ptr<CAIObject> object);
    CAIObject* FindAIObject(int objectId) const;
    const std::vector<std::unique_ptr<CAIObject>>& GetAIObjects() const { return m_AIObjects; }
    // The map objects and the units among them, in the order of GetAIObjects.
    const std::vector<CAIPoiObject*>& GetAIPoiObjects() const { return m_AIPoiObjects; }
    const std::vector<CAIUnit*>& GetAIUnits() const { return m_AIUnits; }

    // Geo table and multi-regions
    void CreateAIGeos();
    void ClassifyGeoTable();
    void CreateMultiRegionPlans();
    // Entry 0 is null.
    const std::vector<std::unique_ptr<CAIGeo>>& GetGeoTable() const { return m_Geos; }
    CAIGeo* GetGeo(int id) const;
    // The land geos, highest score first.
    const std::vector<CAIGeo*>& GetSortedGeos() const { return m_SortedGeos; }
    const std::vector<std::unique_ptr<CMultiRegionPlan>>& GetMultiRegionPlans() const { return m_Plans; }
    // Plan kind of a water geo's plan 7 at that own distance.
    static int WaterPlan7Kind(float ownDistance);
    // The multi-region plan kind for a geo plan.
    static int PlanKindForGeo(const CAIGeo& geo, float ownDistance);

    // Transports
    void CalculateTransportReach();
    const std::vector<CAITransportCombinedMap>& GetTransportReachMaps() const { return m_TransportMaps; }

    // The pass's region searches by their settings key: a step that searches
    // as an earlier one did shares its set. Emptied with the turn's objects.
    std::shared_ptr<CRegionPathwaySet>& KeptPathwaySet(const std::string& key) { return m_KeptPathwaySets[key]; }
    void ForgetKeptPathwaySets() { m_KeptPathwaySets.clear(); }
    // The pass's quick-combat results, emptied with the turn's objects.
    CAIQuickCombatMemo& GetBattleMemo() { return m_BattleMemo; }

    CStopwatch& GetStopwatch(int i) { return m_Stopwatches[i]; }
    int m_GetTransportAssistedMovementPath_Count = 0;

private:
    void BalanceStockpiles();
    int PlayerNumber() const;

    CAIPlayer* m_pOwner = nullptr;
    CAIBrainMembers m_Members;
    std::vector<std::unique_ptr<CAIGeo>> m_Geos;
    std::vector<CAIGeo*> m_SortedGeos;
    std::vector<std::unique_ptr<CMultiRegionPlan>> m_Plans;
    std::vector<std::unique_ptr<CAIObject>> m_AIObjects;
    // The map objects among them by id; the first of an id wins.
    std::unordered_map<int, CAIObject*> m_AIMapObjectsById;
    std::vector<CAIPoiObject*> m_AIPoiObjects;
    std::vector<CAIUnit*> m_AIUnits;
    std::vector<CAITransportCombinedMap> m_TransportMaps;
    std::unordered_map<std::string, std::shared_ptr<CRegionPathwaySet>> m_KeptPathwaySets;
    CAIQuickCombatMemo m_BattleMemo;
    bool m_bPreProcessFirstPass = false;
    bool m_bProcessFirstPass = false;
    bool m_bApplyDue = false;  // MakePlan ran through and CarryOutPlan has not yet
    CStopwatch m_Stopwatches[kStopwatches];
};
