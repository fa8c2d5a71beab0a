// The strategic planner's research: how much to spend on it and what next.
#include <algorithm>
#include <cmath>

#include "ai/AIPlannerGame.h"
#include "ai/StrategicAIPlanner.h"
#include "ai/AICurve.h"
#include "rules/ResearchPoints.h"
#include "rules/TechnologyDesc.h"

namespace {


}  // namespace

// Returns the list in the order the technology fills it in. PlanResearch depends on that order
// when it builds the queue.
std::vector<CString> IAIPlannerGame::GetAllPrerequisites(const CTechnologyDesc& tech) const {
    std::vector<CString> names;
    tech.GetAllPrerequisites(names);
    return names;
}

// Sets the research level first and then the queue. The level depends on rivals, personality and
// money, but not on which technology is chosen afterwards.
void CStrategicAIPlanner::PlanResearch() {
    int p = m_iPlayer;
    // The smaller count keeps the index within both the game's players and the planner's own.
    int players = std::min(m_Game.GetNumberOfPlayers(), m_n);
    float ownKnown = m_Game.GetKnownTechnologyCost(p);
    float rate = m_Game.GetResearchPointsPerTurn(p);  // every rival is measured by the own rate

    // Cleared before the early return, so a player who knows everything keeps no old budget. The
    // zero also serves as the lower limit when the new budget is stored below.
    m_fResearchBudget = 0.0f;
    if (m_Game.KnowsAllTechnologies(p)) {
        m_Game.SetResearchLevel(p, 0);
        m_Game.SetResearchQueue(p, {});
        return;
    }
    float money = m_Game.GetMoney(p);
    float a = AICurve({{0, 0}, {25, 0}, {75, 1}}, money);
    float b = AICurve({{100, 0}, {500, 4}, {5000, 10}}, money);

    float need = 1.0f, sum = 0.0f;
    int count = 0;
    for (int i = 1; i <= players; ++i) {
        if (i == p || !IsLive(i)) continue;
        int r = m_Game.GetRelation(p, i);
        // Team mates fall out here, so they neither raise the need nor enter the average.
        if (r != kRelationWar && r != kRelationNeutral && r != kRelationAlliance) continue;
        float t = r == kRelationAlliance ? 100.0f : 50.0f;
        ++count;
        sum += static_cast<float>(GetResearchLevelForPoints(rate));
        float known = m_Game.GetKnownTechnologyCost(i);
        // The points per turn needed to draw level in t turns if the rival keeps up the same rate.
        // With rate 10, 600 known against 100 and t = 50, this is (500 + 600 - 100) / 50 = 20.
        float x = std::max((rate * t + known - ownKnown) / t, 0.0f);
        // A rival that is behind still asks for 80 percent of the own rate, so a lead does not let
        // research lapse.
        if (known < ownKnown) x = std::max(x, 0.8f * rate);
        need = std::max(need, x);
    }
    float personality = m_Game.GetPersonalityValue(p, 5);
    float g = static_cast<float>(GetResearchLevelForPoints(need));
    float m = std::max(3.5f * personality + 0.7f, 0.0f);
    float avg = count ? sum / static_cast<float>(count) : 0.0f;
    // Personality carries most of the weight. With m = 3.5, g = 6 and avg = 4 the result is 1.2 +
    // 2.1 + 0.8 = 4.1.
    float e = 0.2f * std::max(g, m) + 0.6f * m + 0.2f * avg;
    e = AICurve({{0, 0}, {4, 4}, {6, 5.5f}, {8, 7}, {10, 9}, {15, 12}, {20, 15}}, e);
    e = std::max(e * AICurve({{-1, 0}, {0, 1}, {1, 1.5f}}, personality), 0.0f);
    // The part from b is added after the personality factor, so a rich player spends on research
    // even when personality brought e down to zero.
    e = e * a + b;
    // At most a fifth of the money goes to research: with 30 in hand the limit is 6. Negative
    // money makes this negative, and the next line lifts it back to zero.
    if (e > money / 5.0f) e = money / 5.0f;
    e = std::max(e, m_fResearchBudget);
    m_fResearchBudget = e;
    m_Game.SetResearchLevel(p, static_cast<int>(std::lround(e)));

    const CTechnologyDesc* best = nullptr;
    float bestValue = 0.0f;
    for (const CTechnologyDesc* tech : m_Game.GetResearchableTechnologies(p)) {
        if (!tech) continue;
        float v = GetTechnologyValue(*tech);
        // The first candidate is taken whatever its value. On a tie the earlier one stays.
        if (!best || v > bestValue) {
            best = tech;
            bestValue = v;
        }
    }
    // With no candidate the queue already set in the game is left alone, though the new level has
    // been applied.
    if (!best) return;
    std::vector<CString> prerequisites = m_Game.GetAllPrerequisites(*best);
    bool allowed = m_Game.IsTechnologyAllowed(p, best->GetName());
    for (const CString& name : prerequisites) allowed = allowed && m_Game.IsTechnologyAllowed(p, name);
    std::vector<CString> queue;
    // If the technology or one of its prerequisites is not allowed, the empty queue is still sent
    // and replaces the old one. Otherwise missing prerequisites A, B, C give the queue C, B, A,
    // technology.
    if (allowed) {
        // Each missing prerequisite goes to the front in turn, the technology to the back.
        for (const CString& name : prerequisites)
            if (!m_Game.HasTechnology(p, name)) queue.insert(queue.begin(), name);
        queue.push_back(best->GetName());
    }
    m_Game.SetResearchQueue(p, queue);
}

// Returns usefulness per research point still to be paid, so a cheap modest technology can beat a
// strong expensive one.
float CStrategicAIPlanner::GetTechnologyValue(const CTechnologyDesc& tech) const {
    int p = m_iPlayer;
    float v = static_cast<float>(m_Game.CountUnitsUpgradingTo(p, tech.m_EnableUnits)) + 10.0f;
    std::vector<float> cities = m_Game.GetCityPopulations(p);
    for (const CString& building : tech.m_EnableBuildings) {
        v += 1.0f;
        float multiplier = 0.0f, addend = 0.0f, cost = 0.0f;
        if (!m_Game.GetBuildingGrowth(building, multiplier, addend, cost)) continue;
        for (float population : cities) {
            v += 0.5f;
            float gain = population * multiplier + addend;
            // Growth is weighed against cost, and a loss counts as zero. Population 10, multiplier
            // 0.1, no addend and cost 20 give a gain of 1 and add (40 - 20) / 42, about 0.48.
            if (gain > 0.0f) v += std::max(0.0f, 40.0f * gain - cost) / ((cost + 1.0f) * 2.0f);
        }
    }
    float food = m_Game.GetResourceFactor(p, CString("Food"));
    // The land multiplier grows inland Food sites, the sea multiplier coastal ones.
    if (tech.m_fNationalLandFoodMultiplier > 0.0f)
        v += food * m_Game.GetFoodSiteOutput(p, false) * tech.m_fNationalLandFoodMultiplier;
    if (tech.m_fNationalSeaFoodMultiplier > 0.0f)
        v += food * m_Game.GetFoodSiteOutput(p, true) * tech.m_fNationalSeaFoodMultiplier;
    // Missing prerequisites are added to the price, so a technology far down the tree is marked
    // down for the whole way to it.
    float cost = m_Game.GetRemainingResearchPoints(p, tech.GetName());
    for (const CString& name : m_Game.GetAllPrerequisites(tech))
        if (!m_Game.HasTechnology(p, name)) cost += m_Game.GetRemainingResearchPoints(p, name);
    return v / std::max(cost, 1.0f);  // nothing left to pay still costs a turn
}
