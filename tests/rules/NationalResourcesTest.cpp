/*
 * Tests how a national record turns production, consumption, trade and stocks into status levels,
 * production factors and per-turn figures. A fake source supplies fixed rates, and each test
 * passes it to Recompute together with a stock list, then reads the results from the record. The
 * same record is often recomputed with other inputs, because entries left over from an earlier
 * pass would be an error. A freshly made record serves as the reference for that, and the last
 * test covers the state before any computation and after a reset.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "rules/NationalResources.h"

namespace {

// Rates by good; trade flows handed out as given; remembers the players asked for.
class CFakeRates : public INationalRates {
public:
    // The map's operator[] yields 0 for a good the test did not set, so a test lists only the
    // rates it cares about. The same holds for the getters below.
    float GetMoneyProduction(int player, float span) override { return Ask(player, span, m_production[L"Money"]); }
    float GetIronRate(int player, float span) override { return Ask(player, span, m_production[L"Iron"]); }
    float GetFoodRate(int player, float span) override { return Ask(player, span, m_production[L"Food"]); }
    float GetOilRate(int player, float span) override { return Ask(player, span, m_production[L"Oil"]); }
    float GetMoneyRateOfObjects(int player, float span) override { return Ask(player, span, m_consumption[L"Money"]); }
    float GetIronRateOfObjects(int player, float span) override { return Ask(player, span, m_consumption[L"Iron"]); }
    float GetFoodRateOfObjects(int player, float span) override { return Ask(player, span, m_consumption[L"Food"]); }
    float GetOilRateOfObjects(int player, float span) override { return Ask(player, span, m_consumption[L"Oil"]); }
    void AddTradeFlows(int player, CStringAndFloatList& totals) override {
        m_players.push_back(player);
        // Amounts are added, so a good that occurs twice in m_trade is summed. The list may also
        // be empty.
        for (const auto& [good, amount] : m_trade) totals.AddValue(good, amount);
    }

    std::map<std::wstring, float> m_production, m_consumption;
    std::vector<std::pair<std::wstring, float>> m_trade;
    std::vector<int> m_players;

private:
    float Ask(int player, float span, float value) {
        m_players.push_back(player);
        // Checked on every rate call, so all figures have to be requested for a span of exactly
        // one turn.
        EXPECT_EQ(span, 1.0f);
        return value;
    }
};

// Goods left out have no entry at all, which the tests use to see how a missing stock is treated.
CStringAndFloatList Stocks(std::initializer_list<std::pair<const wchar_t*, float>> values) {
    CStringAndFloatList list;
    for (const auto& [good, amount] : values) list.SetValue(good, amount);
    return list;
}

// Keeps the list order, so comparisons made with it check the sequence of the goods as well as
// their presence.
std::vector<std::wstring> Names(const CStringAndFloatList& list) {
    std::vector<std::wstring> names;
    for (const CStringAndFloat& entry : list) names.push_back(entry.m_strName.Str());
    return names;
}

}  // namespace

TEST(NationalResources, StatusLevelsFollowTheStockCurves) {
    // The scale fits s = max(25, 3 x consumption + 10). Oil and food change level at 10, s, 4s and
    // 8s: with consumption 10, s is 40, so oil turns to level 4 at 160 and food to 5 at 320. Money
    // starts at level 3 even with a negative stock and changes at 4s and 16s. Iron stays at level
    // 3 however large the stock.
    struct Case {
        const wchar_t* good;
        float consumption;
        float stock;
        int level;
    };
    // With consumption 0 (or up to 5) the scale s is 25; with 10 it is 40.
    const Case cases[] = {
        {L"Money", 0, 99, 3},  {L"Money", 0, 100, 4}, {L"Money", 0, 400, 5},  {L"Money", 0, 0, 3},
        {L"Money", 0, -50, 3}, {L"Money", 0, 1e9f, 5}, {L"Oil", 0, 9.9f, 1},   {L"Oil", 0, 10, 2},
        {L"Oil", 0, 25, 3},    {L"Oil", 0, 100, 4},   {L"Oil", 0, 200, 5},    {L"Oil", 10, 159, 3},
        {L"Oil", 10, 160, 4},  {L"Iron", 0, 0, 1},    {L"Iron", 0, 1e9f, 3},  {L"Food", 4, 24.9f, 2},
        {L"Food", 10, 320, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.good) << " " << c.consumption << " " << c.stock);
        CFakeRates world;
        // Only the good under test gets a consumption, as the scale is worked out for each good
        // from its own use.
        world.m_consumption[c.good] = c.consumption;
        CNationalResources record;
        record.Recompute(world, 2, Stocks({{c.good, c.stock}}));
        EXPECT_EQ(record.GetResourceStatusLevel(c.good), c.level);
    }
}

TEST(NationalResources, FactorsAtLowAndHighStocks) {
    CFakeRates world;
    CNationalResources record;
    record.Recompute(world, 1, Stocks({{L"Oil", 7}}));  // no food entry: evaluated at 0
    EXPECT_FLOAT_EQ(record.m_fPopulationGrowthFactor, 0.96f);
    EXPECT_FLOAT_EQ(record.m_fFoodProductionFactor, 0.5f);
    EXPECT_FLOAT_EQ(record.m_fIronProductionFactor, 0.0f);
    EXPECT_FLOAT_EQ(record.m_fMoneyProductionFactor, 1.0f);
    EXPECT_FLOAT_EQ(record.m_fAirLaunchFactor, 0.5f);
    // A stock of 7 is 0.7 of the way to 10. The movement factor is therefore 0.1 + 0.42 = 0.52 and
    // the production factor 0.1 + 0.07 = 0.17.
    EXPECT_FLOAT_EQ(record.m_fOilMovementFactor, 0.1f + 0.6f * 0.7f);
    EXPECT_FLOAT_EQ(record.m_fOilProductionFactor, 0.1f + 0.1f * 0.7f);
    EXPECT_FLOAT_EQ(record.GetStockFactors().GetValue(L"Oil"), 0.7f * 0.7f);
    EXPECT_EQ(record.GetResourceStatusText(L"Food"), CString(L"Critical"));

    // s = 25: food 25 restores production, money 700 lies halfway from 16s to 40s,
    // food 1250 (50s) gives the top growth.
    record.Recompute(world, 1, Stocks({{L"Food", 25}, {L"Money", 700}, {L"Oil", 1e6f}, {L"Iron", 30}}));
    EXPECT_FLOAT_EQ(record.m_fFoodProductionFactor, 1.0f);
    EXPECT_FLOAT_EQ(record.m_fPopulationGrowthFactor, 1.002f);
    // With s = 25 the range runs from 400 to 1000, so 700 gives (700 - 400) / 600 = 0.5 of the
    // rise.
    EXPECT_FLOAT_EQ(record.m_fMoneyProductionFactor, 1.15f);
    EXPECT_FLOAT_EQ(record.m_fOilProductionFactor, 1.4f);
    EXPECT_FLOAT_EQ(record.m_fAirLaunchFactor, 1.0f);
    EXPECT_FLOAT_EQ(record.m_fIronProductionFactor, 1.0f);
    EXPECT_FLOAT_EQ(record.GetStockFactors().GetValue(L"Money"), 1.15f);
    // The surplus threshold is 4s, here 4 x 25, the same stock at which level 4 begins.
    EXPECT_FLOAT_EQ(record.GetSurplusThresholds().GetValue(L"Food"), 100.0f);
    EXPECT_EQ(record.GetSurplusThresholds().GetCount(), 3);  // no threshold for iron
    EXPECT_EQ(record.GetResourceStatusText(L"Oil"), CString(L"Ample"));
    record.Recompute(world, 1, Stocks({{L"Food", 1250}}));
    EXPECT_FLOAT_EQ(record.m_fPopulationGrowthFactor, 1.005f);
}

TEST(NationalResources, FiguresComeFromTheWorldAndTrade) {
    CFakeRates world;
    world.m_production = {{L"Money", 50}, {L"Iron", 8}, {L"Food", 12}, {L"Oil", 6}};
    world.m_consumption = {{L"Money", 30}, {L"Iron", 2}, {L"Food", 20}, {L"Oil", 9}};
    // Oil appears twice on purpose: 5 + 1 must end up as one trade figure of 6.
    world.m_trade = {{L"Oil", 5}, {L"Money", -10}, {L"Oil", 1}};
    CNationalResources record;
    record.Recompute(world, 3, Stocks({}));
    // Every call to the source has to carry the player given to Recompute, including the one for
    // trade.
    for (int player : world.m_players) EXPECT_EQ(player, 3);
    EXPECT_EQ(Names(record.GetProductionPerTurn()), (std::vector<std::wstring>{L"Money", L"Iron", L"Food", L"Oil"}));
    // The net list runs in the opposite order to the production list, and this order is part of
    // what is tested.
    EXPECT_EQ(Names(record.GetNetChangePerTurn()), (std::vector<std::wstring>{L"Oil", L"Food", L"Iron", L"Money"}));
    EXPECT_FLOAT_EQ(record.GetTradePerTurn().GetValue(L"Oil"), 6);
    // Net change is trade plus production minus consumption, so oil gives 3. Food has no trade and
    // gives 12 - 20 = -8.
    EXPECT_FLOAT_EQ(record.GetNetChangePerTurn().GetValue(L"Oil"), 6 + 6 - 9);
    EXPECT_FLOAT_EQ(record.GetNetChangePerTurn().GetValue(L"Money"), -10 + 50 - 30);
    EXPECT_FLOAT_EQ(record.GetNetChangePerTurn().GetValue(L"Food"), -8);
    // Money's scale follows its consumption: 3 x 30 + 10 = 100.
    EXPECT_FLOAT_EQ(record.GetSurplusThresholds().GetValue(L"Money"), 400);

    // A second pass overwrites production in place and replaces the trade.
    world.m_production[L"Oil"] = 1;
    world.m_trade.clear();
    record.Recompute(world, 3, Stocks({}));
    EXPECT_EQ(record.GetProductionPerTurn().GetCount(), 4);
    EXPECT_FLOAT_EQ(record.GetProductionPerTurn().GetValue(L"Oil"), 1);
    // With no flows left the trade list must be empty. An old entry of 6 for oil would also spoil
    // the net change of 1 - 9 checked next.
    EXPECT_EQ(record.GetTradePerTurn().GetCount(), 0);
    EXPECT_FLOAT_EQ(record.GetNetChangePerTurn().GetValue(L"Oil"), 1 - 9);
}

// A record recomputed tic after tic keeps its derived lists; each pass must
// leave exactly what a fresh record computed once from the same world holds.
TEST(NationalResources, ARecomputedRecordEqualsAFreshOne) {
    // Compares every list as name and value pairs in order, and the floats exactly. Both records
    // go through the same calculation with the same input, so no tolerance is needed.
    auto same = [](const CNationalResources& a, const CNationalResources& b) {
        auto floats = [](const CStringAndFloatList& l) {
            std::vector<std::pair<std::wstring, float>> out;
            for (const CStringAndFloat& e : l) out.push_back({e.m_strName.Str(), e.m_fValue});
            return out;
        };
        auto longs = [](const CStringAndLongList& l) {
            std::vector<std::pair<std::wstring, int32_t>> out;
            for (const CStringAndLong& e : l) out.push_back({e.m_strName.Str(), e.m_iValue});
            return out;
        };
        EXPECT_EQ(floats(a.GetProductionPerTurn()), floats(b.GetProductionPerTurn()));
        EXPECT_EQ(floats(a.GetConsumptionPerTurn()), floats(b.GetConsumptionPerTurn()));
        EXPECT_EQ(floats(a.GetTradePerTurn()), floats(b.GetTradePerTurn()));
        EXPECT_EQ(floats(a.GetNetChangePerTurn()), floats(b.GetNetChangePerTurn()));
        EXPECT_EQ(floats(a.GetStockFactors()), floats(b.GetStockFactors()));
        EXPECT_EQ(floats(a.GetSurplusThresholds()), floats(b.GetSurplusThresholds()));
        EXPECT_EQ(longs(a.GetStatusLevels()), longs(b.GetStatusLevels()));
        auto factors = [](const CNationalResources& r) {
            return std::vector<float>{r.m_fPopulationGrowthFactor, r.m_fMoneyProductionFactor, r.m_fOilProductionFactor,
                                      r.m_fFoodProductionFactor,   r.m_fIronProductionFactor,  r.m_fAirLaunchFactor,
                                      r.m_fOilMovementFactor};
        };
        EXPECT_EQ(factors(a), factors(b));
    };
    CFakeRates world;
    CNationalResources kept;
    struct Pass {
        float money, oil;
        std::vector<std::pair<std::wstring, float>> trade;
        CStringAndFloatList stocks;
    };
    // The passes differ in which goods are traded or stocked, so an entry that should have
    // vanished shows up against the fresh record. The middle pass has neither trade nor stocks.
    const Pass passes[] = {
        {50, 6, {{L"Oil", 5}, {L"Money", -10}}, Stocks({{L"Money", 400}, {L"Oil", 3}})},
        {-5, 0, {}, Stocks({})},
        {900, 40, {{L"Food", 2}}, Stocks({{L"Food", 60}, {L"Iron", 30}, {L"Oil", 2000}, {L"Money", 1}})},
    };
    // The second round lets the first pass follow the last one too, so the step from large to
    // small values is covered.
    for (int round = 0; round < 2; ++round)
        for (const Pass& pass : passes) {
            world.m_production = {{L"Money", pass.money}, {L"Iron", 8}, {L"Food", 12}, {L"Oil", pass.oil}};
            // Food consumption varies with the pass, 5, -0.5 and 90, which moves the food scale
            // from 25 up to 280.
            world.m_consumption = {{L"Money", 30}, {L"Iron", 2}, {L"Food", pass.money / 10}, {L"Oil", 9}};
            world.m_trade = pass.trade;
            kept.Recompute(world, 2, pass.stocks);
            CNationalResources fresh;
            fresh.Recompute(world, 2, pass.stocks);
            same(kept, fresh);
        }
    // A reset record must also behave like a new one. The world keeps the rates of the last pass,
    // but both records read the same ones.
    kept.Reset();
    world.m_trade.clear();
    kept.Recompute(world, 2, Stocks({}));
    CNationalResources fresh;
    fresh.Recompute(world, 2, Stocks({}));
    same(kept, fresh);
}

TEST(NationalResources, UncomputedAndResetRecords) {
    CNationalResources record;
    // A good without a computed level counts as level 1, while the factors start at a neutral 1.0.
    EXPECT_EQ(record.GetResourceStatusLevel(L"Oil"), 1);
    EXPECT_EQ(record.GetResourceStatusText(L"Oil"), CString(L"Critical"));
    EXPECT_EQ(record.m_fAirLaunchFactor, 1.0f);

    CFakeRates world;
    // Gives the trade list an entry, so that its empty state after the reset means something.
    world.m_trade = {{L"Iron", 2}};
    record.Recompute(world, 1, Stocks({{L"Money", 100}, {L"Iron", 12}, {L"Food", 30}}));
    // Nothing is consumed, so s is 25: money at 100 reaches 4s, iron at 12 lies between 10 and 25,
    // and food at 30 is just above s.
    EXPECT_EQ(record.GetResourceStatusText(L"Money"), CString(L"Surplus"));
    EXPECT_EQ(record.GetResourceStatusText(L"Iron"), CString(L"Shortage"));
    EXPECT_EQ(record.GetResourceStatusText(L"Food"), CString(L"Adequate"));
    record.Reset();
    // Counts cannot be negative, so a sum of 0 proves that all four lists are empty.
    EXPECT_EQ(record.GetProductionPerTurn().GetCount() + record.GetTradePerTurn().GetCount() +
                  record.GetStatusLevels().GetCount() + record.GetStockFactors().GetCount(),
              0);
    EXPECT_EQ(record.m_fPopulationGrowthFactor, 1.0f);
    EXPECT_EQ(record.m_fOilProductionFactor, 1.0f);
    // Money had level 4 before and would get 3 even for an empty stock, so 1 shows that its entry
    // is gone.
    EXPECT_EQ(record.GetResourceStatusLevel(L"Money"), 1);
}
