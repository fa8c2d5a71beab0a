// A computer player's trades with the open market, its resource weights and
// its economic pressure.
#include <gtest/gtest.h>

#include "ai/AIMarket.h"

namespace {

struct Goods {
    float money, food, iron, oil;
};

// Records with the stocks and rates given; nothing received or given yet.
void Fill(CAIStockpile r[kStockCount], Goods stock, Goods rate) {
    const float stocks[] = {stock.money, stock.food, stock.iron, stock.oil};
    const float rates[] = {rate.money, rate.food, rate.iron, rate.oil};
    for (int i = 0; i < kStockCount; ++i) r[i] = CAIStockpile{stocks[i], rates[i], 0.0f, 0.0f};
}

bool Trades(const CAIStockpile r[kStockCount]) {
    for (int i = 0; i < kStockCount; ++i)
        if (r[i].m_fReceived > 0.0f || r[i].m_fGiven > 0.0f) return true;
    return false;
}

}  // namespace

TEST(AIMarket, SurplusAboveThreeHundredIsSoldOnlyWhileItGrows) {
    struct Case {
        float rate;
        float sold;
    };
    for (const Case c : {Case{6.0f, 50.0f}, Case{5.0f, 0.0f}, Case{-1.0f, 0.0f}}) {
        CAIStockpile r[kStockCount];
        Fill(r, {100, 350, 100, 100}, {0, c.rate, 0, 0});
        PlanMarketTrades(r);
        EXPECT_FLOAT_EQ(r[kStockFood].m_fGiven, c.sold) << c.rate;
        EXPECT_FLOAT_EQ(r[kStockMoney].m_fReceived, c.sold) << c.rate;  // one Money a unit
        EXPECT_EQ(Trades(r), c.sold > 0.0f) << c.rate;
    }
    // Above 500 the rest goes as soon as the stock grows at all.
    CAIStockpile r[kStockCount];
    Fill(r, {100, 100, 650, 100}, {0, 0, 1, 0});
    PlanMarketTrades(r);
    EXPECT_FLOAT_EQ(r[kStockIron].m_fGiven, 150.0f);
}

TEST(AIMarket, AmountsThatNetToZeroLeaveNothingToAgree) {
    CAIStockpile r[kStockCount];
    Fill(r, {100, 100, 100, 100}, {0, 0, 0, 0});
    for (CAIStockpile& s : r) s.m_fReceived = s.m_fGiven = 7.0f;
    PlanMarketTrades(r);
    EXPECT_FALSE(Trades(r));
}

TEST(AIMarket, ShortfallsAreBoughtAtTwoMoneyAUnitAsFarAsMoneyGoes) {
    CAIStockpile r[kStockCount];
    Fill(r, {100, 100, 6, 100}, {0, 0, -2, 0});
    PlanMarketTrades(r);
    // Projection 4: six units for twelve Money.
    EXPECT_FLOAT_EQ(r[kStockIron].m_fReceived, 6.0f);
    EXPECT_FLOAT_EQ(r[kStockMoney].m_fGiven, 12.0f);

    // Only 16 Money above the reserve of 10: eight units (nothing else to sell).
    Fill(r, {26, 10, 0.5f, 10}, {0, 0, -20, 0});
    PlanMarketTrades(r);
    EXPECT_FLOAT_EQ(r[kStockIron].m_fReceived, 8.0f + 0.2f * 19.5f);  // a deficit is first met by a fifth
    EXPECT_FLOAT_EQ(r[kStockMoney].m_fGiven, 16.0f);

    // No money to spare: nothing.
    Fill(r, {10, 100, 5, 100}, {0, 0, -2, 0});
    PlanMarketTrades(r);
    EXPECT_FLOAT_EQ(r[kStockIron].m_fReceived, 0.0f);
}

TEST(AIMarket, ResourceWeights) {
    CAIEconomyFigures f;
    f.m_fIronStock = f.m_fOilStock = f.m_fFoodStock = 100.0f;
    float w[5] = {};
    CalculateResourceWeights(f, w);
    // Nothing used or made, full stocks: neutral goods.
    EXPECT_FLOAT_EQ(w[0], 2.0f);
    EXPECT_FLOAT_EQ(w[1], 1.0f);
    EXPECT_FLOAT_EQ(w[4], 0.5f + 0.3f + 0.2f);
    // A world asset value below 0.1 divides by 0.1.
    f.m_fUnownedAssetValue = 0.05f;
    f.m_fWorldAssetValue = 0.01f;
    CalculateResourceWeights(f, w);
    EXPECT_FLOAT_EQ(w[0], 2.5f);
    // Empty oil stock and oil use: oil weighs more than the others.
    f.m_fOilStock = 0.0f;
    f.m_fOilUse = 10.0f;
    CalculateResourceWeights(f, w);
    EXPECT_GT(w[2], w[1]);
    // Net oil -11: stock ratio 1.7 (beyond the curve), use ratio at -11/15, stock level 1.8.
    const float useRatio = 1.7f - 0.6f * (-11.0f / 15.0f + 1.0f) / 0.9f;
    EXPECT_NEAR(w[2], 1.7f * useRatio * 1.8f, 1e-4);
}

TEST(AIMarket, EconomicPressure) {
    // Stocks summing to 3 use 10 as the divisor; a falling balance presses.
    EXPECT_FLOAT_EQ(CalculateEconomicPressure(0.0f, -3.0f, 3.0f), 1.0f);  // little stock: stock pressure 1
    EXPECT_FLOAT_EQ(CalculateEconomicPressure(1.0f, 2.0f, 1000.0f), 0.0f);
    // x = (B - 2) / S = -0.1 gives 0.5 once the stock is ample (S above 10 x (T + 4)).
    EXPECT_FLOAT_EQ(CalculateEconomicPressure(0.0f, -48.0f, 500.0f), 0.5f);
    // Between 5 and 10 times T + 4 the stock pressure falls from 1 to 0.
    EXPECT_FLOAT_EQ(CalculateEconomicPressure(0.0f, 100.0f, 30.0f), 0.5f);
}
