// CNationalResources: one nation's economy for a turn, per good ("Money",
// "Iron", "Oil", "Food"): production, consumption, trade and net change per
// turn, how comfortable its stock is (a factor and a status level from 1
// "Critical" to 5 "Ample"), and seven factors the game objects apply when a
// stock runs low or is plentiful. Player worlds and the server's player
// proxies each hold one and recompute it when their national figures change.
#pragma once

#include <cstdint>

#include "core/ValueLists.h"
#include "platform/String.h"

namespace qel {
enum class EGoodName;
}

// What Recompute reads of a world: the nation's per-turn rates over a span of
// turns, and the running flows of its trade agreements. The object world
// implements it.
class INationalRates {
public:
    virtual ~INationalRates() = default;
    // Production
    virtual float GetMoneyProduction(int player, float span) = 0;
    virtual float GetIronRate(int player, float span) = 0;
    virtual float GetFoodRate(int player, float span) = 0;
    virtual float GetOilRate(int player, float span) = 0;
    // Consumption: the sums of the objects' own rates
    virtual float GetMoneyRateOfObjects(int player, float span) = 0;
    virtual float GetIronRateOfObjects(int player, float span) = 0;
    virtual float GetFoodRateOfObjects(int player, float span) = 0;
    virtual float GetOilRateOfObjects(int player, float span) = 0;
    // Adds, for every trade agreement of the world, the player's signed
    // per-turn flows of the four goods of a running agreement to totals.
    virtual void AddTradeFlows(int player, CStringAndFloatList& totals) = 0;

    // The eight rates above at once, each the same as its own call gives.
    struct SRates {
        float moneyProduction = 0.0f, moneyConsumption = 0.0f;
        float ironProduction = 0.0f, ironConsumption = 0.0f;
        float foodProduction = 0.0f, foodConsumption = 0.0f;
        float oilProduction = 0.0f, oilConsumption = 0.0f;
    };
    virtual SRates GetRates(int player, float span) {
        SRates r;
        r.moneyProduction = GetMoneyProduction(player, span);
        r.moneyConsumption = GetMoneyRateOfObjects(player, span);
        r.ironProduction = GetIronRate(player, span);
        r.ironConsumption = GetIronRateOfObjects(player, span);
        r.foodProduction = GetFoodRate(player, span);
        r.foodConsumption = GetFoodRateOfObjects(player, span);
        r.oilProduction = GetOilRate(player, span);
        r.oilConsumption = GetOilRateOfObjects(player, span);
        return r;
    }
};

class CNationalResources {
public:
    CNationalResources() { Reset(); }

    // Empties every list and sets the seven factors to 1.0.
    void Reset();
    // Recomputes the record for the player from the world's rates and the
    // player's stocks of the four goods (a good missing reads 0).
    void Recompute(INationalRates& world, int player, const CStringAndFloatList& stocks);

    // Puts the good's production and consumption per turn as the player's
    // side forecasts them; its net change follows (trade + production - consumption).
    void SetForecast(const CString& good, float production, float consumption);

    // The good's status level clamped to 1..5; a good without a level gives 1.
    int GetResourceStatusLevel(const CString& good) const;
    // The status word of the good's level through the text table.
    CString GetResourceStatusText(const CString& good) const;

    // Per-good figures (a good missing reads 0)
    const CStringAndFloatList& GetProductionPerTurn() const { return m_production; }
    const CStringAndFloatList& GetConsumptionPerTurn() const { return m_consumption; }
    const CStringAndFloatList& GetTradePerTurn() const { return m_trade; }
    const CStringAndFloatList& GetNetChangePerTurn() const { return m_netChange; }
    const CStringAndFloatList& GetStockFactors() const { return m_stockFactor; }
    const CStringAndFloatList& GetSurplusThresholds() const { return m_surplusThreshold; }  // Money, Oil, Food
    const CStringAndLongList& GetStatusLevels() const { return m_statusLevel; }

    // The seven factors (1.0 when there is no effect)
    float m_fPopulationGrowthFactor = 1.0f;
    float m_fMoneyProductionFactor = 1.0f;
    float m_fOilProductionFactor = 1.0f;
    float m_fFoodProductionFactor = 1.0f;
    float m_fIronProductionFactor = 1.0f;
    float m_fAirLaunchFactor = 1.0f;     // share of oil-using aircraft that launch
    float m_fOilMovementFactor = 1.0f;   // movement of oil-using ground and sea units

private:
    // Empties every list but production and consumption; factors to 1.0.
    void ClearDerived();
    // The seven factors to 1.0.
    void ResetFactors();
    // Fills the stock-dependent results of one good with stock e and scale s.
    void EvaluateGood(qel::EGoodName good, float stock, float scale);

    CStringAndFloatList m_production;        // production per turn
    CStringAndFloatList m_consumption;       // consumption per turn
    CStringAndFloatList m_trade;             // running trade flows per turn
    CStringAndFloatList m_netChange;         // trade + production - consumption
    CStringAndFloatList m_stockFactor;       // how comfortable the stock is
    CStringAndFloatList m_surplusThreshold;  // the stock from which the status is 4
    CStringAndLongList m_statusLevel;        // 1 "Critical" to 5 "Ample"
};
