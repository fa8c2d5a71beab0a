// What the world's national accounting asks of the objects it sums: the
// game-objects layer implements IEconomicPoi on its cities, resource sites,
// airfields and units, and ITradeFlows on its trade agreements. Objects that
// do not implement them add nothing to any sum.
#pragma once

#include <vector>

#include "platform/String.h"

class CBuildingDescription;
class CStringAndFloatList;
class IWorldPoi;

class IEconomicPoi {
public:
    virtual ~IEconomicPoi() = default;

    // The object's own rates over a span of turns (negative: it consumes).
    virtual float GetMoneyRate(float span) const { (void)span; return 0.0f; }
    virtual float GetIronRate(float span) const { (void)span; return 0.0f; }
    virtual float GetOilRate(float span) const { (void)span; return 0.0f; }
    virtual float GetFoodRate(float span) const { (void)span; return 0.0f; }
    // Its rate of a named good ("Money", "Iron", "Oil", "Food") over the span.
    virtual float GetRateOfGood(const CString& good, float span) const { (void)good; (void)span; return 0.0f; }
    // The food it would eat before any shortage, over the span.
    virtual float GetGrossFoodRate(float span) const { (void)span; return 0.0f; }

    // Resource sites: "Gold", "Iron", "Oil" or "Food", the rate per turn and
    // its integer form, and whether land lies in the 3 x 3 cells round it.
    virtual CString GetResourceName() const { return CString(); }
    virtual float GetSiteRate() const { return 0.0f; }
    virtual int GetIntegerRate() const { return 0; }
    virtual bool IsCoastal() const { return false; }

    // Cities: one entry per building stands (a building may repeat), the
    // buildings queued to be built (build options of kind 3), and the objects
    // it contains. Entries the rules no longer know are left out.
    virtual void CollectBuildings(std::vector<const CBuildingDescription*>& out) const { (void)out; }
    virtual void CollectQueuedBuildings(std::vector<const CBuildingDescription*>& out) const { (void)out; }
    virtual void CollectContents(std::vector<IWorldPoi*>& out) const { (void)out; }
};

class ITradeFlows {
public:
    virtual ~ITradeFlows() = default;
    // Adds the player's signed per-turn flows of the four goods while the
    // agreement runs; nothing otherwise.
    virtual void AddPlayerFlows(int player, CStringAndFloatList& totals) const = 0;
};

// One turn of a nation's stock of a good as the turn server will change it,
// forecast from the turn's start: each owned object's gain and cost (its own
// rate in the nation's sum and what its own tics charge), the nation's terms
// beyond its objects (buildings doubling sites' oil and food, food given to
// units), research, and running trade. The rows add up to Net().
struct STurnForecast {
    struct SObjectFlow {
        IWorldPoi* m_pObject = nullptr;
        float m_fGain = 0.0f;
        float m_fCost = 0.0f;
    };
    std::vector<SObjectFlow> m_Objects;  // the owned objects that gain or cost anything
    float m_fNational = 0.0f;            // the nation's terms beyond its objects
    float m_fResearch = 0.0f;            // research spending (money)
    float m_fTradeIn = 0.0f, m_fTradeOut = 0.0f;

    float Gains() const;
    float Costs() const;
    float Net() const { return Gains() + m_fTradeIn - Costs() - m_fTradeOut; }
};

