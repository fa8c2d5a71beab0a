// A computer player's economy: how much it values cities and the goods of the
// areas it could take (the five resource weights), how short of goods it is
// (the economic pressure) and, at the end of its pass, one trade with the open
// market that sells surpluses and buys shortfalls, carried out at once.
// Runs on the AI thread under the server world's lock.
#pragma once

#include "ai/AIBrainMembers.h"

class CWorldDescServer;
class IAICommonData;

// One good during the market planning.
struct CAIStockpile {
    float m_fStock = 0.0f;
    float m_fRate = 0.0f;      // per turn
    float m_fReceived = 0.0f;  // from the market
    float m_fGiven = 0.0f;     // to the market
    // Takes the smaller of received and given off both.
    void Net();
    float Projection() const { return m_fStock + m_fRate + m_fReceived - m_fGiven; }
};

// The records of the market planning, in this order.
enum EAIStockpile { kStockMoney = 0, kStockFood, kStockIron, kStockOil, kStockCount };

// Plans the sales and purchases: the three passes of sell and buy rules over
// records already holding stock, rate and what the market gives unasked
// (Money one a city, goods a fifth of their rate plus one a city). Every
// record is netted at the end.
void PlanMarketTrades(CAIStockpile records[kStockCount]);

// What the resource weights are computed from.
struct CAIEconomyFigures {
    float m_fCityProduction = 0.0f;      // F
    float m_fOilUse = 0.0f;              // O
    float m_fFoodUse = 0.0f;             // L
    float m_fIronPerProduction = 0.0f;   // p: mean iron cost per production cost of buildable types
    float m_fIron = 0.0f, m_fOil = 0.0f, m_fFood = 0.0f;  // the player's sites' production
    float m_fIronStock = 0.0f, m_fOilStock = 0.0f, m_fFoodStock = 0.0f;
    float m_fUnownedAssetValue = 0.0f;
    float m_fWorldAssetValue = 0.0f;
};

// Cities, iron, oil, food, gold.
void CalculateResourceWeights(const CAIEconomyFigures& figures, float factors[5]);
// total consumption T, total net change B and the summed stocks S of the four goods.
float CalculateEconomicPressure(float consumption, float netChange, float stocks);

class CAIMarket : public IAIMarket {
public:
    // The common data gives the asset values (null: none known).
    CAIMarket(CWorldDescServer& server, int player, const IAICommonData* common = nullptr)
        : m_Server(server), m_iPlayer(player), m_pCommon(common) {}

    void CalculateResourceWeights(float factors[5]) override;
    float CalculateEconomicPressure() override;
    void BalanceStockpiles() override;

    // The figures of the player's own cities, units and sites.
    CAIEconomyFigures GatherFigures() const;

private:
    CWorldDescServer& m_Server;
    int m_iPlayer;
    const IAICommonData* m_pCommon;
};
