/*
 * Turns a nation's production, consumption, trade and stocks into net changes, status levels and
 * the factors that reward or punish its stock. Recompute fetches the rates and trade flows, then
 * hands each good's stock to EvaluateGood with a scale derived from consumption. EvaluateGood
 * reads the results off small curves held on the stack. SetForecast may later overwrite the flow
 * figures of one good, using the trade stored by the last Recompute.
 */
#include "rules/NationalResources.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/LanguageTable.h"
#include "core/PiecewiseLinearFunction.h"
#include "rules/GoodNames.h"

namespace {

// A curve of at most eight points, built as CPiecewiseLinearFunction's
// SetPoint builds one (a repeated x takes the later y) and read by the same
// evaluation, but kept on the stack: the players' figures are worked out
// every tic, and a vector per curve cost more than the curve.
class CInlineCurve {
public:
    // The oil production and stock curves use all eight places; a ninth point with a new x would
    // be dropped silently.
    static constexpr size_t kMaxPoints = 8;
    explicit CInlineCurve(std::initializer_list<CFunctionPair> points) {
        // Points stay in the order given and are not sorted, so the curves here list their x
        // values in ascending order.
        for (const CFunctionPair& p : points) {
            CFunctionPair* end = m_Points.data() + m_uCount;
            CFunctionPair* same =
                std::find_if(m_Points.data(), end, [&p](const CFunctionPair& q) { return q.m_fX == p.m_fX; });
            if (same != end)
                same->m_fY = p.m_fY;
            else if (m_uCount < kMaxPoints)
                m_Points[m_uCount++] = p;
        }
    }
    float GetValue(float x) const { return CPiecewiseLinearFunction::ValueOf(m_Points.data(), m_uCount, x); }

private:
    std::array<CFunctionPair, kMaxPoints> m_Points{};
    size_t m_uCount = 0;
};

CInlineCurve Curve(std::initializer_list<CFunctionPair> points) { return CInlineCurve(points); }

// A status level is the curve's value truncated toward zero.
int32_t Level(const CInlineCurve& curve, float stock) {
    return static_cast<int32_t>(curve.GetValue(stock));
}

}  // namespace

void CNationalResources::Reset() {
    m_production.RemoveAndDeleteAll();
    m_consumption.RemoveAndDeleteAll();
    ClearDerived();
}

void CNationalResources::ClearDerived() {
    m_trade.RemoveAndDeleteAll();
    m_netChange.RemoveAndDeleteAll();
    m_stockFactor.RemoveAndDeleteAll();
    m_surplusThreshold.RemoveAndDeleteAll();
    m_statusLevel.clear();
    ResetFactors();
}

void CNationalResources::ResetFactors() {
    m_fPopulationGrowthFactor = m_fMoneyProductionFactor = m_fOilProductionFactor = m_fFoodProductionFactor =
        m_fIronProductionFactor = m_fAirLaunchFactor = m_fOilMovementFactor = 1.0f;
}

void CNationalResources::Recompute(INationalRates& world, int player, const CStringAndFloatList& stocks) {
    using qel::EGoodName;
    using qel::GoodName;
    // A span of 1.0 makes these rates per-turn figures.
    const INationalRates::SRates rates = world.GetRates(player, 1.0f);
    m_production.SetValue(GoodName(EGoodName::Money), rates.moneyProduction);
    m_consumption.SetValue(GoodName(EGoodName::Money), rates.moneyConsumption);
    m_production.SetValue(GoodName(EGoodName::Iron), rates.ironProduction);
    m_consumption.SetValue(GoodName(EGoodName::Iron), rates.ironConsumption);
    m_production.SetValue(GoodName(EGoodName::Food), rates.foodProduction);
    m_consumption.SetValue(GoodName(EGoodName::Food), rates.foodConsumption);
    m_production.SetValue(GoodName(EGoodName::Oil), rates.oilProduction);
    m_consumption.SetValue(GoodName(EGoodName::Oil), rates.oilConsumption);

    // Only this function fills the derived lists but trade, always with the
    // same goods in the same order, and Reset empties them: setting each value
    // again leaves the lists a cleared pass would build, without rebuilding them.
    m_trade.RemoveAndDeleteAll();
    ResetFactors();
    world.AddTradeFlows(player, m_trade);

    for (const EGoodName good : {EGoodName::Oil, EGoodName::Food, EGoodName::Iron, EGoodName::Money}) {
        const CString& name = GoodName(good);
        const float consumption = m_consumption.GetValue(name);
        m_netChange.SetValue(name, (m_trade.GetValue(name) + m_production.GetValue(name)) - consumption);
        // The scale has a floor: consumption of 5 or less gives 3 * 5 + 10 = 25, and consumption
        // of 20 gives 70. So 4 * s in EvaluateGood is at least 100 and stays above the curves'
        // fixed points, the highest of which is 40.
        EvaluateGood(good, stocks.GetValue(name), 3.0f * std::max(consumption, 5.0f) + 10.0f);
    }
}

// Stock factors, levels and the seven factors keep their values from the last Recompute, and the
// next one overwrites this forecast.
void CNationalResources::SetForecast(const CString& good, float production, float consumption) {
    m_production.SetValue(good, production);
    m_consumption.SetValue(good, consumption);
    m_netChange.SetValue(good, (m_trade.GetValue(good) + production) - consumption);
}

// e is the stock and s the scale from Recompute. Points at fixed stocks describe scarcity, and
// points at multiples of s describe plenty, so a nation that consumes more needs a larger stock
// for the same bonus. Where a surplus threshold is set, it is the same 4 * s at which the level
// curve reaches 4; change both together.
void CNationalResources::EvaluateGood(qel::EGoodName which, float e, float s) {
    using qel::EGoodName;
    const CString& good = qel::GoodName(which);
    if (which == EGoodName::Money) {
        // With s = 25 the factor stays 1.0 up to a stock of 100, then reaches 1.1 at 400, 1.2 at
        // 1000 and 1.3 at 2500.
        const CInlineCurve factor =
            Curve({{0, 1.0f}, {4 * s, 1.0f}, {16 * s, 1.1f}, {40 * s, 1.2f}, {100 * s, 1.3f}});
        m_fMoneyProductionFactor = factor.GetValue(e);
        m_stockFactor.SetValue(good, factor.GetValue(e));
        m_statusLevel.SetValue(good, Level(Curve({{25, 3.0f}, {4 * s, 4.0f}, {16 * s, 5.0f}}), e));
        m_surplusThreshold.SetValue(good, 4 * s);
    } else if (which == EGoodName::Iron) {
        // Iron has no points that depend on s: its factor peaks at 1.0, its last level point is 3,
        // and no surplus threshold is stored.
        const CInlineCurve factor = Curve({{0, 0.0f}, {10, 0.7f}, {25, 1.0f}});
        m_fIronProductionFactor = factor.GetValue(e);
        m_stockFactor.SetValue(good, factor.GetValue(e));
        m_statusLevel.SetValue(good, Level(Curve({{0, 1.0f}, {10, 2.0f}, {25, 3.0f}}), e));
    } else if (which == EGoodName::Oil) {
        // Differs from the stock factor below only under a stock of 25: at 10, production falls to
        // 0.2 while the stock factor is 0.7.
        m_fOilProductionFactor = Curve({{0, 0.1f}, {10, 0.2f}, {25, 1.0f}, {4 * s, 1.0f}, {8 * s, 1.1f},
                                        {16 * s, 1.2f}, {32 * s, 1.3f}, {64 * s, 1.4f}})
                                     .GetValue(e);
        m_fOilMovementFactor = Curve({{0, 0.1f}, {10, 0.7f}, {25, 1.0f}}).GetValue(e);
        // No launches up to a stock of 4, then a steady rise: a stock of 7 gives 0.5.
        m_fAirLaunchFactor = Curve({{0, 0.0f}, {4, 0.0f}, {10, 1.0f}}).GetValue(e);
        m_stockFactor.SetValue(good, Curve({{0, 0.0f}, {10, 0.7f}, {25, 1.0f}, {4 * s, 1.0f}, {8 * s, 1.1f},
                                            {16 * s, 1.2f}, {32 * s, 1.3f}, {64 * s, 1.4f}})
                                         .GetValue(e));
        m_statusLevel.SetValue(
            good, Level(Curve({{0, 1.0f}, {10, 2.0f}, {25, 3.0f}, {4 * s, 4.0f}, {8 * s, 5.0f}}), e));
        m_surplusThreshold.SetValue(good, 4 * s);
    } else if (which == EGoodName::Food) {
        m_fFoodProductionFactor = Curve({{0, 0.5f}, {25, 1.0f}}).GetValue(e);
        // Growth drops below 1.0 when the stock is under 10; a stock of 5 gives 0.98.
        m_fPopulationGrowthFactor = Curve({{0, 0.96f}, {10, 1.0f}, {25, 1.002f}, {4 * s, 1.002f}, {20 * s, 1.004f},
                                           {50 * s, 1.005f}})
                                        .GetValue(e);
        m_stockFactor.SetValue(good,
                               Curve({{0, 0.0f}, {10, 0.7f}, {40, 1.0f}, {4 * s, 1.0f}, {20 * s, 1.3f}}).GetValue(e));
        m_statusLevel.SetValue(
            good, Level(Curve({{0, 1.0f}, {10, 2.0f}, {25, 3.0f}, {4 * s, 4.0f}, {8 * s, 5.0f}}), e));
        m_surplusThreshold.SetValue(good, 4 * s);
    }
}

int CNationalResources::GetResourceStatusLevel(const CString& good) const {
    return std::clamp<int>(m_statusLevel.GetValue(good), 1, 5);
}

CString CNationalResources::GetResourceStatusText(const CString& good) const {
    // Read without the clamp, yet the words match the clamped level: a good without a level reads
    // 0 and falls under "Critical", and anything above 4 is "Ample".
    const int32_t level = m_statusLevel.GetValue(good);
    if (level <= 1) return GetLanguageText(2376, L"Critical");
    if (level == 2) return GetLanguageText(2377, L"Shortage");
    if (level == 3) return GetLanguageText(2378, L"Adequate");
    if (level == 4) return GetLanguageText(2379, L"Surplus");
    return GetLanguageText(2380, L"Ample");
}
