/*
 * Weighs the player's economy for the computer player and trades with a market on its behalf.
 * World figures are gathered into plain records, and free functions turn these into resource
 * weights, a pressure value or planned trades without touching the world. BalanceStockpiles is the
 * step that acts: it fills four stockpile records, lets PlanMarketTrades change their received and
 * given amounts, and executes the outcome as one trade agreement. Selling brings one Money a unit
 * and buying costs two, so the order of the selling and buying rounds decides what can be
 * afforded.
 */
#include "ai/AIMarket.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "ai/AICommonDataInterface.h"
#include "core/PiecewiseLinearFunction.h"
#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "platform/String.h"
#include "rules/NationalResources.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayerProxy.h"

namespace {

CPiecewiseLinearFunction Curve(std::initializer_list<CFunctionPair> points) {
    CPiecewiseLinearFunction f;
    for (const CFunctionPair& p : points) f.SetPoint(p.m_fX, p.m_fY);
    return f;
}

// Indexed by stockpile record, so the order has to match the kStock constants.
const wchar_t* const kGoods[kStockCount] = {L"Money", L"Food", L"Iron", L"Oil"};

// Sells down to the limit, but only if the stock itself exceeds it and the flow per turn, trades
// included, is above the margin. With stock 400, limit 300, rate 10 and no trades yet, 100 units
// go for 100 Money.
void Sell(CAIStockpile* r, int good, float limit, float margin) {
    CAIStockpile& g = r[good];
    if (g.m_fStock <= limit || g.m_fRate + g.m_fReceived - g.m_fGiven <= margin) return;
    const float amount = g.m_fStock + g.m_fReceived - g.m_fGiven - limit;
    if (amount <= 0.0f) return;
    g.m_fGiven += amount;
    r[kStockMoney].m_fReceived += amount;  // one Money a unit
    g.Net();
    r[kStockMoney].Net();
}

// Tops a good up to a projection of 10, and only if that projection also lies below the present
// stock.
void Buy(CAIStockpile* r, int good) {
    CAIStockpile& g = r[good];
    CAIStockpile& money = r[kStockMoney];
    if (g.Projection() >= 10.0f || g.Projection() >= g.m_fStock) return;
    // At least 10 Money must remain both in stock and in the projection, so the tighter of the two
    // sets the budget.
    const float available = std::min(money.m_fStock - 10.0f, money.Projection() - 10.0f);
    if (available <= 0.0f) return;
    const float shortfall = 10.0f - g.Projection();  // at 2 Money a unit
    const bool affordable = 2.0f * shortfall <= available;
    // A projection of 4 leaves a shortfall of 6, costing 12 Money. With only 8 available, 4 units
    // are bought for all 8.
    g.m_fReceived += affordable ? shortfall : available / 2.0f;
    money.m_fGiven += affordable ? 2.0f * shortfall : available;
    g.Net();
    money.Net();
}

constexpr int kGoodsOnly[] = {kStockFood, kStockIron, kStockOil};

// The agreement's goods (Money, Iron, Oil, Food) for each record.
int AgreementGood(int record) {
    switch (record) {
        case kStockFood: return CTradeAgreement::enumFood;
        case kStockIron: return CTradeAgreement::enumIron;
        case kStockOil: return CTradeAgreement::enumOil;
        default: return CTradeAgreement::enumMoney;
    }
}

}  // namespace

// Cancels what flows both ways, so a good is either received or given. The difference stays the
// same: received 11 and given 4 become 7 and 0.
void CAIStockpile::Net() {
    const float common = std::min(m_fReceived, m_fGiven);
    m_fReceived -= common;
    m_fGiven -= common;
}

// Works in rounds that dig deeper into the stocks only while some projection stays below 10.
// Selling precedes buying in each round because it raises the Money that Buy spends. Food is
// served before iron and oil, so it has first claim on that Money.
void PlanMarketTrades(CAIStockpile r[kStockCount]) {
    // A good heading below zero receives a fifth of the gap without paying: a projection of -30
    // brings 6 units.
    for (int good : kGoodsOnly)
        if (r[good].Projection() < 0.0f) r[good].m_fReceived += 0.2f * -r[good].Projection();

    // Growing goods are sold down to 300; the next round takes those with a smaller surplus, but
    // only down to 500.
    for (int good : kGoodsOnly) Sell(r, good, 300.0f, 5.0f);
    for (int good : kGoodsOnly) Sell(r, good, 500.0f, 0.0f);
    for (int good : kGoodsOnly) Buy(r, good);

    auto anyBelow10 = [&](std::initializer_list<int> goods) {
        return std::any_of(goods.begin(), goods.end(), [&](int g) { return r[g].Projection() < 10.0f; });
    };
    if (r[kStockMoney].Projection() >= 10.0f) {
        if (anyBelow10({kStockFood, kStockIron, kStockOil})) {
            for (int good : kGoodsOnly) Sell(r, good, 50.0f, 0.0f);
            for (int good : kGoodsOnly) Buy(r, good);
        }
        if (anyBelow10({kStockMoney, kStockFood, kStockIron, kStockOil})) {
            for (int good : kGoodsOnly) {
                CAIStockpile& g = r[good];
                if (g.m_fStock <= 10.0f) continue;
                const float spare = g.m_fStock + g.m_fReceived - g.m_fGiven - 10.0f;
                float amount = 0.0f;
                if (g.m_fRate >= 0.0f) {
                    amount = spare;
                } else {
                    const float turnsLeft = g.m_fStock / -g.m_fRate;
                    // A shrinking good keeps ten turns of use. With stock 60 and rate -4 it lasts
                    // 15 turns, so 4 * 5 = 20 units may go, as long as 10 units remain.
                    if (turnsLeft > 10.0f) amount = std::min(-g.m_fRate * (turnsLeft - 10.0f), spare);
                }
                if (amount <= 0.0f) continue;
                g.m_fGiven += amount;
                r[kStockMoney].m_fReceived += amount;
                g.Net();
                r[kStockMoney].Net();
            }
            for (int good : kGoodsOnly) Buy(r, good);
        }
    }
    for (int i = 0; i < kStockCount; ++i) r[i].Net();
}

// Fills the factors in the order city production, iron, oil, food, gold, which is the order
// CAIGeo::GetAssetValue expects. The three local arrays share the order iron, oil, food and must
// be changed together.
void CalculateResourceWeights(const CAIEconomyFigures& f, float factors[5]) {
    static const CPiecewiseLinearFunction stockRatio =
        Curve({{-1.0f, 1.7f}, {-0.1f, 1.3f}, {0.0f, 1.0f}, {0.1f, 0.8f}, {0.2f, 0.7f}});
    static const CPiecewiseLinearFunction useRatio =
        Curve({{-1.0f, 1.7f}, {-0.1f, 1.1f}, {0.0f, 1.0f}, {0.1f, 0.9f}, {0.2f, 0.7f}});
    static const CPiecewiseLinearFunction stockLevel = Curve({{0.0f, 1.8f}, {20.0f, 1.6f}, {50.0f, 1.2f}, {100.0f, 1.0f}});
    const float bonus = 0.1f * f.m_fCityProduction;
    const float ironUse = f.m_fCityProduction * f.m_fIronPerProduction;
    // Use counts at 110 percent, and a tenth of city production is credited to each good. Iron 6,
    // production 50 and 0.2 iron per production give 6 + 5 - 11 = 0.
    const float net[3] = {f.m_fIron + bonus - 1.1f * ironUse, f.m_fOil + bonus - 1.1f * f.m_fOilUse,
                          f.m_fFood + bonus - 1.1f * f.m_fFoodUse};
    const float stock[3] = {f.m_fIronStock, f.m_fOilStock, f.m_fFoodStock};
    const float use[3] = {ironUse, f.m_fOilUse, f.m_fFoodUse};
    factors[0] = 2.0f + f.m_fUnownedAssetValue / std::max(f.m_fWorldAssetValue, 0.1f);
    float largest = 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // The added 1 and 5 keep the ratios defined for empty stocks and no use. A net of 0 makes
        // both ratio factors 1, so a stock of 20 leaves a weight of 1.6.
        factors[1 + i] = stockRatio.GetValue(net[i] / (stock[i] + 1.0f)) * useRatio.GetValue(net[i] / (use[i] + 5.0f)) *
                         stockLevel.GetValue(stock[i]);
        sum += factors[1 + i];
        largest = std::max(largest, factors[1 + i]);
    }
    // Gold follows the needs of the others: weights 1, 1 and 1.6 give 0.5 + 0.36 + 0.32 = 1.18.
    factors[4] = 0.5f + 0.1f * sum + 0.2f * largest;
}

float CalculateEconomicPressure(float consumption, float netChange, float stocks) {
    static const CPiecewiseLinearFunction balance =
        Curve({{-1.0f, 1.0f}, {-0.5f, 1.0f}, {-0.1f, 0.5f}, {-0.04f, 0.0f}, {0.0f, 0.0f}});
    // Not static like the other curve, because its points move with consumption. A consumption of
    // 6 means full pressure up to stocks of 50 and none from there on at 100.
    const CPiecewiseLinearFunction stock =
        Curve({{0.0f, 1.0f}, {5.0f * (consumption + 4.0f), 1.0f}, {10.0f * (consumption + 4.0f), 0.0f}});
    const float x = (netChange - 2.0f) / std::max(stocks, 10.0f);
    // The worse of the two signals counts. With consumption 6, net change -8 and stocks 100, the
    // balance is -10 / 100 = -0.1, giving 0.5, while the stock curve gives 0.
    return std::max(balance.GetValue(x), stock.GetValue(stocks));
}

// ---------------------------------------------------------------------------

CAIEconomyFigures CAIMarket::GatherFigures() const {
    CAIEconomyFigures f;
    const CUnitset* unitset = nullptr;
    for (IWorldPoi* poi : m_Server.GetAllObjects()) {
        if (poi->IsRemoved() || poi->GetOwner() != m_iPlayer) continue;
        if (const auto* city = dynamic_cast<const CCity*>(poi)) {
            f.m_fCityProduction += city->GetProduction(false, false);
            f.m_fOilUse += city->GetCityOilDemand(1.0f);
            f.m_fFoodUse += city->GetCityFoodDemand(1.0f);
        } else if (const auto* unit = dynamic_cast<const CUnit*>(poi)) {
            // A unit's own value of a good is what it produces: its use counts against it.
            f.m_fOilUse += unit->GetConsumption(L"Oil");
            f.m_fFoodUse += unit->GetConsumption(L"Food");
            // The first own unit with a template supplies the unit set; without one, the iron need
            // per production keeps its default.
            if (!unitset && unit->GetRulesUnitTemplate()) unitset = unit->GetRulesUnitTemplate()->GetUnitset();
        } else if (const auto* site = dynamic_cast<const CResourceSource*>(poi)) {
            f.m_fIron += site->GetProductionRate(L"Iron", 1.0f);
            f.m_fOil += site->GetProductionRate(L"Oil", 1.0f);
            f.m_fFood += site->GetProductionRate(L"Food", 1.0f);
        }
    }
    if (unitset) {
        float sum = 0.0f;
        int count = 0;
        for (const auto& type : unitset->GetUnitTemplates()) {
            // Skipping types without a production cost also prevents a division by zero below.
            if (type->m_iProductionCost <= 0 || !unitset->CanPlayerBuildUnit(m_iPlayer, type->GetInternalName())) continue;
            sum += type->m_fIronCost / static_cast<float>(type->m_iProductionCost);
            ++count;
        }
        // Averages the ratios, not the totals: 10 iron for 50 production and 30 for 100 give (0.2
        // + 0.3) / 2 = 0.25.
        if (count > 0) f.m_fIronPerProduction = sum / static_cast<float>(count);
    }
    if (const CWorldDescPlayerProxy* proxy = m_Server.GetPlayerProxy(m_iPlayer)) {
        f.m_fIronStock = proxy->GetStore(L"Iron");
        f.m_fOilStock = proxy->GetStore(L"Oil");
        f.m_fFoodStock = proxy->GetStore(L"Food");
    }
    if (m_pCommon) {
        f.m_fUnownedAssetValue = m_pCommon->GetUnownedProductionValue();
        f.m_fWorldAssetValue = m_pCommon->GetWorldProductionValue();
    }
    return f;
}

// The leading :: is needed because the member would otherwise hide the free function of the same
// name.
void CAIMarket::CalculateResourceWeights(float factors[5]) { ::CalculateResourceWeights(GatherFigures(), factors); }

float CAIMarket::CalculateEconomicPressure() {
    CWorldDescPlayerProxy* proxy = m_Server.GetPlayerProxy(m_iPlayer);
    if (!proxy) return 0.0f;
    // Updated first so that the consumption and net change read below are current.
    proxy->UpdateNationalResources();
    const CNationalResources& national = proxy->GetNationalData();
    float consumption = 0.0f, net = 0.0f, stocks = 0.0f;
    for (const wchar_t* good : kGoods) {
        consumption += national.GetConsumptionPerTurn().GetValue(good);
        net += national.GetNetChangePerTurn().GetValue(good);
        stocks += proxy->GetStore(good);
    }
    return ::CalculateEconomicPressure(consumption, net, stocks);
}

void CAIMarket::BalanceStockpiles() {
    CWorldDescPlayerProxy* proxy = m_Server.GetPlayerProxy(m_iPlayer);
    const CPlayer* player = m_Server.GetSettings() ? m_Server.GetSettings()->FindPlayer(m_iPlayer) : nullptr;
    if (!proxy || !player) return;
    proxy->UpdateNationalResources();
    const CNationalResources& national = proxy->GetNationalData();
    float cities = 0.0f;
    for (IWorldPoi* poi : m_Server.GetAllObjects())
        if (!poi->IsRemoved() && poi->GetKind() == enumPoiCity && poi->GetOwner() == m_iPlayer) cities += 1.0f;
    CAIStockpile r[kStockCount];
    for (int i = 0; i < kStockCount; ++i) {
        r[i].m_fStock = proxy->GetStore(kGoods[i]);
        r[i].m_fRate = national.GetNetChangePerTurn().GetValue(kGoods[i]);
    }
    // These receipts are granted before any trading: each city brings one unit of every stock, and
    // goods add a fifth of their rate. Three cities and a food rate of 40 give 8 + 3 = 11 food.
    r[kStockMoney].m_fReceived = cities;
    r[kStockFood].m_fReceived = 0.2f * m_Server.GetFoodRate(m_iPlayer, 1.0f) + cities;
    r[kStockIron].m_fReceived = 0.2f * m_Server.GetIronRate(m_iPlayer, 1.0f) + cities;
    r[kStockOil].m_fReceived = 0.2f * m_Server.GetOilRate(m_iPlayer, 1.0f) + cities;
    PlanMarketTrades(r);
    if (std::none_of(r, r + kStockCount, [](const CAIStockpile& s) { return s.m_fReceived > 0.0f || s.m_fGiven > 0.0f; }))
        return;
    auto deal = std::make_unique<CTradeAgreement>();
    deal->m_strName = FormatString(L"Market-P%d-T%d", m_iPlayer, m_Server.GetCurrentTurn());
    deal->m_nState = CTradeAgreement::enumPreparing;
    deal->m_nOfferTurn = m_Server.GetCurrentTurn();
    deal->m_nPartyA = deal->m_nAuthor = m_iPlayer;
    // Party 0 is the market, whose acceptance is filled in here so that the deal can be executed
    // at once.
    deal->m_nPartyB = 0;
    deal->m_nResponse[0] = CTradeAgreement::enumAccept;
    for (int i = 0; i < kStockCount; ++i) {
        // Side 0 holds what the player gives and side 1 what it receives. Fractions are cut off,
        // so 7.9 becomes 7 and amounts below 1 vanish.
        deal->OneTime(AgreementGood(i), 0) = static_cast<int32_t>(std::trunc(r[i].m_fGiven));
        deal->OneTime(AgreementGood(i), 1) = static_cast<int32_t>(std::trunc(r[i].m_fReceived));
    }
    m_Server.ExecuteTradeAgreement(player->m_iMessageTargetId, *deal);
}
