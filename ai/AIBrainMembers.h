// The members of a computer player's brain that do the detailed planning:
// the AI objects, the thought database, tactical projects, the city build
// planner, the border watch, the market, the geography and the transports.
// Each sits behind a small interface; a brain without a member skips the
// steps that member would run.
#pragma once

#include <memory>
#include <vector>

#include "ai/AIObject.h"
#include "ai/AIObjectWorld.h"

class CAIBrain;
class CAIGeo;
class CGeo;
class CUnitTemplate;

// Wraps the server world's map objects for the turn (AddAIObject on the brain).
class IAIObjectMaker {
public:
    virtual ~IAIObjectMaker() = default;
    virtual void CreateAIObjects(CAIBrain& brain) = 0;
};

class IAIThoughtDatabase {
public:
    virtual ~IAIThoughtDatabase() = default;
    // The brain that owns the member, told once it exists.
    virtual void SetBrain(CAIBrain* brain) { (void)brain; }
    virtual void Reset() = 0;
    virtual void CollectUnitTypes() = 0;
    virtual void CollectForeignUnitTypes() = 0;
    virtual void CollectMyObjects() = 0;
    virtual void ClearWarzones() = 0;
    virtual void CreateWarzones() = 0;
    virtual void CreateDesires() = 0;
};

class IAITacticalProjectManager {
public:
    virtual ~IAITacticalProjectManager() = default;
    // The brain that owns the member, told once it exists.
    virtual void SetBrain(CAIBrain* brain) { (void)brain; }
    virtual void CreateTacticalProjects() = 0;
    // Chooses the projects and works out every unit's route; reads the world only.
    virtual void AllocateTacticalProjects() = 0;
    // The routes become the units' orders on the world.
    virtual void IssueTacticalOrders() {}
};

class IAICityBuildPlanner {
public:
    virtual ~IAICityBuildPlanner() = default;
    // The brain that owns the member, told once it exists.
    virtual void SetBrain(CAIBrain* brain) { (void)brain; }
    virtual void ResetBuildNeeds() = 0;
    // Empties the list of build needs (the turn's objects are being freed).
    virtual void ClearBuildNeeds() = 0;
    virtual void PlanProduction() = 0;
};

class IAIBorderWatch {
public:
    virtual ~IAIBorderWatch() = default;
    // The brain that owns the member, told once it exists.
    virtual void SetBrain(CAIBrain* brain) { (void)brain; }
    virtual void ClassifyForeignUnits() = 0;
    virtual void SendBorderNotes() = 0;
};

// Resource needs and trades with the market.
class IAIMarket {
public:
    virtual ~IAIMarket() = default;
    // Writes the five resource weights: city production, iron, oil, food, gold.
    virtual void CalculateResourceWeights(float factors[5]) = 0;
    // 0..1
    virtual float CalculateEconomicPressure() = 0;
    virtual void BalanceStockpiles() = 0;
};

// One player's nationwide reach of a multi-region.
struct CAIReach {
    float m_fDistanceWeight = 0.0f;
    float m_fAirCover = 0.0f;
    float m_fDistance = 1000000.0f;
    float m_fSecondDistance = 1000000.0f;
};

// Regions, multi-regions and the nationwide pathways of the AI common data.
class IAIGeography {
public:
    virtual ~IAIGeography() = default;
    // The server world's geos (ids from 1).
    virtual std::vector<const CGeo*> GetGeos() const = 0;
    // Multi-regions are numbered 1..count.
    virtual int GetMultiRegionCount() const = 0;
    // The geo id of the multi-region's centre region; 0 when none.
    virtual int GetMultiRegionGeoId(int index) const = 0;
    // Accumulates the multi-region's objects, counts, tallies and distances into the geo.
    virtual void AddMultiRegionToGeo(CAIGeo& geo, int index) = 0;
    // False when the player has no reach record for the multi-region.
    virtual bool GetReach(int player, int index, CAIReach& out) const = 0;
    // Frees the turn's cached reach maps.
    virtual void ClearCachedMaps() {}
};

// A pathway table: per multi-region, the reach of one unit or city. The
// measures are distance, time and four more; smaller is better for each.
struct CAIPathwayEntry {
    static constexpr int kDistance = 0, kTime = 1, kCost = 2, kTerm3 = 3, kTerm4 = 4, kTerm5 = 5, kMeasures = 6;
    bool m_bPresent = false;
    float m_fMeasures[kMeasures] = {};
    int m_iTransitions = 0;
};
using CAIPathwayTable = std::vector<CAIPathwayEntry>;  // index: multi-region

// What the transport reach maps are built from.
class IAITransportSources {
public:
    virtual ~IAITransportSources() = default;
    // The brain that owns the member, told once it exists.
    virtual void SetBrain(CAIBrain* brain) { (void)brain; }
    // The thought database's buildable or fielded unit types.
    virtual std::vector<const CUnitTemplate*> GetBuildableOrFieldedUnitTypes() const = 0;
    // The pathway tables of the player's own units of the type.
    virtual std::vector<CAIPathwayTable> GetUnitTables(const CUnitTemplate* type) const = 0;
    struct CityTable {
        CAIPathwayTable m_Table;
        float m_fBuildTime = 0.0f;  // turns to build one unit of the type
    };
    // The own cities that can build the type.
    virtual std::vector<CityTable> GetCityTables(const CUnitTemplate* type) const = 0;
};

struct CAIBrainMembers {
    std::unique_ptr<IAIObjectMaker> m_pObjects;
    std::unique_ptr<IAIThoughtDatabase> m_pThoughts;
    std::unique_ptr<IAITacticalProjectManager> m_pProjects;
    std::unique_ptr<IAICityBuildPlanner> m_pBuildPlanner;
    std::unique_ptr<IAIBorderWatch> m_pBorderWatch;
    std::unique_ptr<IAIMarket> m_pMarket;
    std::unique_ptr<IAIGeography> m_pGeography;
    std::unique_ptr<IAITransportSources> m_pTransports;
    // What the AI objects read of the game.
    CAIObjectWorld m_World;
};
