/*
 * Scores how each nation stands towards each other and turns the scores into war desires, a plan
 * per pair and the planner's own wish to concede. RunStrategicAI drives one pass: it sets two
 * strategy weights, clears the shared matrices and runs the Calculate steps in a fixed order,
 * since later steps read what earlier ones stored. Relations lead to allocated power, then to raw,
 * normalized and final war desire, and these to the relations plan. Player numbers run from 1 to
 * m_n, and a nation without a summary counts as having no strength, production or power.
 */
#include "ai/StrategicAIPlanner.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "ai/AICommonDataInterface.h"
#include "ai/AIDiplomacyOutbox.h"
#include "ai/AIEvaluation.h"
#include "ai/AIPlannerGame.h"
#include "ai/StrategicAIOrder.h"
#include "core/FileHelpers.h"
#include "ai/AICurve.h"

namespace {


// A player's relation to itself is not a friendship here; callers skip that case themselves.
bool IsFriend(int r) { return r == kRelationTeam || r == kRelationAlliance; }

}  // namespace

CStrategicAIPlanner::CStrategicAIPlanner(IAIPlannerGame& game, const IAICommonData& data, IAIDiplomacyOutbox& outbox,
                                         int player, int seed, int messageTargetId)
    : m_Game(game), m_Data(data), m_Outbox(outbox), m_iPlayer(player), m_iSeed(seed),
      m_iMessageTargetId(messageTargetId) {}

// Defined here because the header only forward-declares CStrategicAIOrder, and destroying the
// unique_ptr list needs the complete type.
CStrategicAIPlanner::~CStrategicAIPlanner() = default;

void CStrategicAIPlanner::Init(int players) {
    if (players < 0) players = 0;
    // A repeated call with the same count keeps the recorded offer turns and only clears the
    // matrices below.
    if (m_LastOfferTurns.size() != static_cast<size_t>(players) + 1) {
        m_LastOfferTurns.assign(static_cast<size_t>(players) + 1, -1000);
        // The matrices take their size while m_n is still 0; each gets one row and column more
        // than there are players, so player numbers index directly.
        if (m_n == 0) {
            m_n = players;
            for (auto* m : {&Feelings, &PlayerRelationsMatrix, &PlayerPowerAllocationMatrix, &RawWarDesire,
                            &NormalizedWarDesire, &FinalWarDesire, &PursueFriendlyRelations})
                m->Resize(m_n);
            ForeignRelations.Resize(m_n);
            RelationsPlan.Resize(m_n);
            for (auto* v : {&GeneralWarDesire, &ExpectedConquest, &ExpectedUnownedExpansion01, &SATGlobalPower})
                v->Resize(m_n);
        }
    }
    ResetMatrices();
}

// An index out of range reads as -1000, the same value Init gives every entry.
int CStrategicAIPlanner::GetLastOfferTurn(int i) const {
    return i >= 0 && static_cast<size_t>(i) < m_LastOfferTurns.size() ? m_LastOfferTurns[i] : -1000;
}

void CStrategicAIPlanner::SetLastOfferTurn(int i, int turn) {
    if (i >= 0 && static_cast<size_t>(i) < m_LastOfferTurns.size()) m_LastOfferTurns[i] = turn;
}

// Measures

bool CStrategicAIPlanner::IsLive(int i) const { return i >= 1 && i <= m_n && m_Game.IsPlayerLive(i); }

float CStrategicAIPlanner::MilitaryStrength(int i) const {
    const CAINationalSummary* s = m_Data.GetNationalSummary(i);
    return s ? s->GetMilitaryStrength() : 0.0f;
}

float CStrategicAIPlanner::CityProduction(int i) const {
    const CAINationalSummary* s = m_Data.GetNationalSummary(i);
    return s ? s->GetCityProduction() : 0.0f;
}

// Resource production counts half and military strength a twentieth. With resources 10, cities 20
// and strength 100 the power is 5 + 20 + 5 = 30.
float CStrategicAIPlanner::GetPower(int i) const {
    const CAINationalSummary* s = m_Data.GetNationalSummary(i);
    if (!s) return 0.0f;
    return 0.5f * s->GetResourceProduction() + s->GetCityProduction() + s->GetMilitaryStrength() / 20.0f;
}

float CStrategicAIPlanner::GetMaintenanceBurden(int i) const {
    const CAINationalSummary* s = m_Data.GetNationalSummary(i);
    if (!s) return 0.0f;
    // The added 0.1 keeps the division defined for a nation that produces nothing.
    return s->m_fMaintenanceCosts / (s->GetCityProduction() + s->GetResourceProduction() + 0.1f);
}

float CStrategicAIPlanner::GetAccessibility(int i, int j) const {
    const CAINationalSummary* s = m_Data.GetNationalSummary(i);
    return s ? s->GetAccessibility(j) : 0.0f;
}

float CStrategicAIPlanner::GetTotalPower() const {
    float total = 0.0f;
    for (int i = 1; i <= m_n; ++i) total += GetPower(i);
    return total;
}

float CStrategicAIPlanner::GetPowerAgainst(int j) const {
    float sum = 0.0f;
    for (int i = 1; i <= m_n; ++i) sum += PlayerPowerAllocationMatrix.Get(i, j);
    return sum;
}

// The part of the power around j that is j's own: power 30 with 10 turned against it gives 30 / 40
// = 0.75. It relies on PlayerPowerAllocationMatrix being filled; before that, a nation with any
// power gets 1.
float CStrategicAIPlanner::GetPowerRatio(int j) const {
    float d = GetPower(j) + GetPowerAgainst(j);
    return d == 0.0f ? 0.0f : GetPower(j) / d;
}

float CStrategicAIPlanner::GetPercentageOfUnownedCitRes() const {
    float world = m_Data.GetWorldProductionValue();
    return world > 0.0f ? m_Data.GetUnownedProductionValue() / world : 0.0f;
}

// The pass

void CStrategicAIPlanner::RunStrategicAI() {
    float f = GetPercentageOfUnownedCitRes();
    float h = 0.0f;
    for (int i = 1; i <= m_n; ++i) {
        if (i == m_iPlayer || !IsLive(i)) continue;
        // Asks the game directly, because ForeignRelations is not rebuilt until further down.
        int r = m_Game.GetRelation(m_iPlayer, i);
        // The -1 only marks relations other than war and neutral, which the next line skips.
        float w = r == kRelationWar ? 1.0f : r == kRelationNeutral ? 0.65f : -1.0f;
        if (w < 0.0f) continue;
        h = (1.0f - h) * GetAccessibility(i, m_iPlayer) * w;
    }
    // Both weights pull against each other over the unowned share f. With f = 0.5 and h = 0.4,
    // capturing gets 0.7 - 0.1 = 0.6 and combat 0.4 + 0.2 - 0.1 = 0.5.
    Strategy_CaptureUnownedCitRes01 = std::clamp(1.4f * f - 0.1f, 0.0f, 1.0f);
    Strategy_CombatOrPlanForCombat01 = std::clamp(0.8f * (1.0f - f) + 0.5f * h - 0.1f, 0.0f, 1.0f);
    // The order from here on matters: a step moved ahead of its sources would read the cleared
    // values instead of this turn's. The two strategy weights above are not cleared by the reset.
    ResetMatrices();
    RebuildFeelingsAndRelations();
    CalculateExpectedUnownedExpansion();
    CalculateGeneralWarDesire();
    CalculatePlayerRelationsAndPowerAllocation();
    CalculateSATGlobalPower();
    CalculateRawWarDesire();
    CalculateNormalizedWarDesire();
    CalculateFinalWarDesire();
    CalculatePursueFriendlyRelations();
    CalculateRelationsPlan();
    CalculateConcedeDesire();
    WriteDebugTexts();
}

void CStrategicAIPlanner::ResetMatrices() {
    for (int a = 0; a <= m_n; ++a)
        for (int b = 0; b <= m_n; ++b) {
            // Feelings start halfway at 0.5, the base on which ApplyInteractions and the level
            // adjustments then work.
            Feelings.Set(a, b, a == b ? 1.0f : 0.5f);
            ForeignRelations.Set(a, b, a == b ? kRelationSelf : kRelationNeutral);
        }
    for (auto* m : {&PlayerRelationsMatrix, &PlayerPowerAllocationMatrix, &RawWarDesire, &NormalizedWarDesire,
                    &FinalWarDesire, &PursueFriendlyRelations})
        m->Clear();
    RelationsPlan.Clear();
    for (auto* v : {&GeneralWarDesire, &ExpectedConquest, &ExpectedUnownedExpansion01, &SATGlobalPower}) v->Clear();
    ConcedeDesire = 0.0f;
}

void CStrategicAIPlanner::RebuildFeelingsAndRelations() {
    // The game works directly on the cells of both matrices, so they must hold their starting
    // values from ResetMatrices by now.
    m_Game.ApplyInteractions(m_Game.GetCurrentTurn(), ForeignRelations.Cells(), Feelings.Cells());
    for (int i = 1; i <= m_n; ++i) {
        if (!m_Game.IsComputerPlayer(i)) continue;
        float a1 = m_Game.GetLevelAdjustment1(i), a2 = m_Game.GetLevelAdjustment2(i);
        for (int j = 1; j <= m_n; ++j) {
            if (!m_Game.HasPlayer(j)) continue;
            // Computer players feel differently about humans than about each other: a2 applies
            // towards a human, a1 towards the rest. The clamp keeps the sum within 0..1, the range
            // the later curves over Feelings span.
            float adjust = m_Game.IsHuman(j) ? a2 : a1;
            Feelings.Set(i, j, std::clamp(Feelings.Get(i, j) + adjust, 0.0f, 1.0f));
        }
    }
    // The game's current relations overwrite whatever the interactions left between players 1..n,
    // so later steps work from the present state.
    for (int a = 1; a <= m_n; ++a)
        for (int b = 1; b <= m_n; ++b) ForeignRelations.Set(a, b, m_Game.GetRelation(a, b));
}

void CStrategicAIPlanner::CalculateExpectedUnownedExpansion() {
    // The factor reaches its cap of 1 once about two thirds of the world's production value is
    // unowned. With 40 unowned and 99.9 in the world it is 60 / 100 = 0.6.
    float factor = std::min(1.0f, 1.5f * m_Data.GetUnownedProductionValue() / (m_Data.GetWorldProductionValue() + 0.1f));
    // Column 0 belongs to no player; its accessibility is used here for the unowned part of the
    // world.
    for (int i = 1; i <= m_n; ++i) ExpectedUnownedExpansion01.Set(i, GetAccessibility(i, 0) * factor);
}

void CStrategicAIPlanner::CalculateGeneralWarDesire() {
    for (int i = 1; i <= m_n; ++i) {
        if (GetPower(i) == 0.0f) {
            GeneralWarDesire.Set(i, 0.0f);
            continue;
        }
        const CAINationalSummary* s = m_Data.GetNationalSummary(i);
        float city = CityProduction(i);
        float u = s ? s->GetUnitProductionValue() : 0.0f;
        // Upkeep pressure: maintenance measured against production, scaled by a city production
        // curve that starts at 0 for a nation without cities.
        float g = 2.0f * GetMaintenanceBurden(i) * AICurve({{0, 0}, {30, 1}}, city);
        // Unit production value u counts twice. It lets the upkeep term through only above 200,
        // and it adds a term of its own that stays below 2: u = 100 with city production 20 adds 4
        // / 23, about 0.17. More city production makes the same u weigh less.
        g = g * AICurve({{0, 0}, {200, 0}, {400, 1}}, u) + (u / 25.0f) / (u / 50.0f + 1.0f + city);
        // Room to expand peacefully dampens the desire: times 1.6 with no such prospect, times 0
        // when the expected expansion is 1.
        g *= AICurve({{0, 1.6f}, {0.15f, 1}, {0.3f, 0.7f}, {0.5f, 0.3f}, {1, 0}}, ExpectedUnownedExpansion01.Get(i));
        // The combat weight is this planner's own, yet it shifts every nation's desire alike, from
        // -0.7 up to 0.6.
        g += AICurve({{0, -0.7f}, {0.3f, -0.7f}, {0.7f, 0}, {0.9f, 0.3f}, {1, 0.6f}}, Strategy_CombatOrPlanForCombat01);
        // A personality value of 0.5 is neutral for a computer player; others get a flat 0.1.
        g += m_Game.IsComputerPlayer(i) ? (m_Game.GetPersonalityValue(i, 2) - 0.5f) * 0.2f : 0.1f;
        GeneralWarDesire.Set(i, SoftStep(0.2f, 0.8f, g));
    }
}

void CStrategicAIPlanner::CalculatePlayerRelationsAndPowerAllocation() {
    for (int i = 1; i <= m_n; ++i)
        for (int j = 1; j <= m_n; ++j) {
            int r = ForeignRelations.Get(i, j);
            float v = 0.0f;
            if (r == kRelationSelf || r == kRelationTeam) {
                v = 1.0f;
            } else if (r == kRelationWar) {
                v = -1.0f;
            } else if (r == kRelationAlliance || r == kRelationNeutral) {
                // An alliance starts at 0.6 and neutrality at 0; each third player k then moves
                // the value. An ally of i at war with j takes 0.6 down to 0, and an enemy shared
                // by both lifts it again by 0.3.
                v = r == kRelationAlliance ? 0.6f : 0.0f;
                for (int k = 1; k <= m_n; ++k) {
                    if (k == i || k == j) continue;
                    int F = ForeignRelations.Get(i, k), G = ForeignRelations.Get(j, k);
                    if (IsFriend(F) && G == kRelationWar)
                        v -= F == kRelationTeam ? 99.0f : 0.6f;
                    else if (IsFriend(G) && F == kRelationWar)
                        v -= G == kRelationTeam ? 99.0f : 0.6f;
                    else if (IsFriend(F) && IsFriend(G))
                        v += F == kRelationTeam && G == kRelationTeam ? 0.4f
                             : F == kRelationTeam || G == kRelationTeam ? 0.3f
                                                                        : 0.2f;
                    else if (F == kRelationWar && G == kRelationWar)
                        v += 0.3f;
                    // Clamping after each k makes the 99 mean a drop straight to -1, while still
                    // letting a later k raise it, for instance to -0.7 for a shared enemy. The
                    // result therefore depends on the order of players.
                    v = std::clamp(v, -1.0f, 1.0f);
                }
            }
            PlayerRelationsMatrix.Set(i, j, v);
        }

    PlayerPowerAllocationMatrix.Clear();
    for (int i = 1; i <= m_n; ++i) {
        // Splits the whole power of i over the players it stands badly with, in proportion to
        // their power, accessibility and hostility. Power 30 with weights 6 and 3 becomes 20 and
        // 10. The sum must be complete before the shares are taken, hence two loops.
        std::vector<float> w(static_cast<size_t>(m_n) + 1, 0.0f);
        float sum = 0.0f;
        for (int j = 1; j <= m_n; ++j) {
            float rel = PlayerRelationsMatrix.Get(i, j);
            if (rel < 0.0f) sum += w[j] = GetPower(j) * GetAccessibility(i, j) * std::fabs(rel);
        }
        for (int j = 1; j <= m_n; ++j) {
            if (!(PlayerRelationsMatrix.Get(i, j) < 0.0f)) continue;
            float x = GetPower(i) * w[j];
            // A positive x means that j's weight already went into sum, so the zero sum of a
            // nation without hostile targets is never divided by.
            if (x > 0.0f) PlayerPowerAllocationMatrix.Set(i, j, x / sum);
        }
    }

    for (int m = 1; m <= m_n; ++m) {
        float t = GetPowerAgainst(m);
        float e = 0.0f;
        if (t > 0.0f) {
            float power = GetPower(m);
            float x = power > 0.0f ? t / power : 2.0f;  // nothing to defend with: overwhelmed
            // Maps the odds evenly to both sides of 0: 10 against a power of 40 gives 0.75, 80
            // against 40 gives -0.5. Below 0 the nation is expected to lose ground.
            e = x < 1.0f ? 1.0f - x : x == 1.0f ? 0.0f : 1.0f / x - 1.0f;
        }
        // Only open wars count, so a nation at war with nobody gets an expected conquest of 0
        // whatever the odds.
        float u = 0.0f;
        for (int v = 1; v <= m_n; ++v)
            if (ForeignRelations.Get(m, v) == kRelationWar) u = std::max(u, GetAccessibility(m, v));
        ExpectedConquest.Set(m, e * u);
    }
}

void CStrategicAIPlanner::CalculateSATGlobalPower() {
    float total = GetTotalPower();
    for (int j = 1; j <= m_n; ++j) {
        float s = 0.0f;
        for (int k = 1; k <= m_n; ++k) {
            int r = ForeignRelations.Get(j, k);
            // Own and team power count in full, an ally's at 0.6. With 30 own, 20 team and 10
            // allied out of a total of 100 the share is 0.56. Blocs overlap, so the shares of all
            // players can add up to more than 1.
            s += GetPower(k) * (r == kRelationSelf || r == kRelationTeam ? 1.0f : r == kRelationAlliance ? 0.6f : 0.0f);
        }
        SATGlobalPower.Set(j, total == 0.0f ? 0.0f : s / total);
    }
}

float CStrategicAIPlanner::GetConcernThatPlayerIsTooPowerful(int a) const {
    float s = SATGlobalPower.Get(a);
    float owned = 1.0f - m_Data.GetUnownedProductionValue() / std::max(m_Data.GetWorldProductionValue(), 0.1f);
    float c = AICurve({{0, 0}, {0.1f, 0}, {0.6f, 1}, {1, 1}}, owned);
    // While a tenth of the world or less is owned, nobody is a concern yet.
    if (c == 0.0f) return 0.0f;
    float sum = 0.0f;
    int counted = 0, weaker = 0, others = 0;
    for (int i = 1; i <= m_n; ++i) {
        if (!(GetPower(i) > 0.0f)) continue;
        sum += SATGlobalPower.Get(i);
        ++counted;
        // The player itself and its team mates still enter the average, but are not compared with
        // it. A tie counts under others.
        if (i == a || ForeignRelations.Get(i, a) == kRelationTeam) continue;
        if (SATGlobalPower.Get(i) < s)
            ++weaker;
        else
            ++others;
    }
    float avg = counted ? sum / static_cast<float>(counted) : 0.0f;
    float t = others == 0 ? 0.1f : 0.0f;
    if (weaker + others > 0 && static_cast<float>(weaker) / static_cast<float>(weaker + others) > 0.8f) t += 0.1f;
    if (s > 0.2f) t += c * (s - 0.2f) * 2.0f;
    float w = c * 0.1f;
    // Three steps above the average, each adding w. With c = 1, s = 0.5, an average of 0.3 and
    // every rival weaker, t is 0.1 + 0.1 + 0.6 + 0.2 = 1.0, as 0.5 passes 0.39 and 0.48 but not
    // 0.6.
    for (float k : {1.3f, 1.6f, 2.0f})
        if (s > k * avg) t += w;
    return c * (ExpectedConquest.Get(a) * 0.2f + t);
}

void CStrategicAIPlanner::CalculateRawWarDesire() {
    RawWarDesire.Clear();
    for (int i = 1; i <= m_n; ++i) {
        if (!IsLive(i)) continue;
        for (int j = 1; j <= m_n; ++j) {
            if (j == i) continue;
            int rel = ForeignRelations.Get(i, j);
            if (!IsLive(j) || rel == kRelationTeam) continue;
            float r = 0.0f;
            if (rel <= kRelationNeutral) {
                int teammates = 0, allies = 0;
                for (int k = 1; k <= m_n; ++k) {
                    if (ForeignRelations.Get(j, k) != kRelationWar) continue;
                    if (ForeignRelations.Get(i, k) == kRelationTeam) ++teammates;
                    if (ForeignRelations.Get(i, k) == kRelationAlliance) ++allies;
                }
                // Joining a friend's war: one team mate and two allies fighting j give 0.7 + 0.1 +
                // 0.1 = 0.9. The base is not added twice; team mates take precedence over allies.
                r = teammates ? 0.7f : allies ? 0.4f : 0.0f;
                r += 0.1f * static_cast<float>(teammates) + 0.05f * static_cast<float>(allies);
            }
            float f = AICurve({{0, 2.5f}, {0.5f, 0.5f}, {1, 0}}, Feelings.Get(i, j));
            // Lowers the desire by up to 0.1 the more power is already turned against j.
            float t = (1.0f - GetPowerRatio(j)) * -0.1f;
            float w = 0.0f;
            if (GetPower(j) > 0.0f) {
                float d = MilitaryStrength(j) / 20.0f;
                // Rich but poorly defended targets attract: strength 200 gives d = 10, and with
                // city production 20 the term is 1 - 20 / 40 = 0.5.
                w = 1.0f - (d + 10.0f) / (d + 10.0f + CityProduction(j));
            }
            float x = AICurve({{0, 0}, {0.4f, 0}, {0.8f, 1}, {0.9f, 1.2f}, {1, 1.3f}}, GetAccessibility(i, j));
            float y = AICurve({{0, 0}, {0.1f, 0}, {0.7f, 1}, {1, 1.3f}}, Strategy_CombatOrPlanForCombat01);
            // The curves for reach and combat multiply the whole sum, so a target with
            // accessibility of 0.4 or less gets 0 however strong the grudge.
            float cell = (f + r + w + t + GetConcernThatPlayerIsTooPowerful(j)) * y * x;
            if (rel == kRelationAlliance) cell *= 0.8f;
            RawWarDesire.Set(i, j, cell);
        }
    }
}

void CStrategicAIPlanner::CalculateNormalizedWarDesire() {
    for (int i = 1; i <= m_n; ++i) {
        float m = 0.0f;
        for (int j = 1; j <= m_n; ++j) m = std::max(m, RawWarDesire.Get(i, j));
        // Desires below lo, half the nation's strongest one, gain nothing from the curve. The
        // minimum gap of 0.1 keeps its two points apart when m is 0. With m = 0.8, lo is 0.4 and
        // the top target gets 0.9 times the general war desire.
        float lo = m - std::max(0.5f * m, 0.1f);
        for (int j = 1; j <= m_n; ++j) {
            float raw = RawWarDesire.Get(i, j);
            NormalizedWarDesire.Set(i, j, GeneralWarDesire.Get(i) * (0.5f * AICurve({{lo, 0}, {m, 1}}, raw) + 0.5f * raw));
        }
    }
}

// Pairs with a dead player are skipped, not zeroed; they are 0 only because ResetMatrices ran
// earlier in the pass.
void CStrategicAIPlanner::CalculateFinalWarDesire() {
    int k = std::max(m_Game.GetNumberOfPlayersInGame(), 1);
    for (int i = 1; i <= m_n; ++i) {
        if (!IsLive(i)) continue;
        for (int j = 1; j <= m_n; ++j) {
            if (j == i || !IsLive(j)) continue;
            float b = NormalizedWarDesire.Get(i, j);
            // Others can strengthen a desire but not create one: without its own, i is not drawn
            // in.
            if (b > 0.0f) {
                // Each live player's desire against j counts in part, 0.25 + 0.1 = 0.35 of it with
                // four players in the game.
                for (int k2 = 1; k2 <= m_n; ++k2)
                    if (k2 != i && IsLive(k2)) b += (1.0f / static_cast<float>(k) + 0.1f) * NormalizedWarDesire.Get(k2, j);
                // Being wanted as a target by j is a further reason to strike first.
                b += 0.3f * NormalizedWarDesire.Get(j, i);
            }
            FinalWarDesire.Set(i, j, ForeignRelations.Get(i, j) == kRelationTeam ? 0.0f : b);
        }
    }
}

void CStrategicAIPlanner::CalculatePursueFriendlyRelations() {
    PursueFriendlyRelations.Clear();
    for (int j = 1; j <= m_n; ++j) {
        // These starting bounds keep hi - lo at 0.6 or more, so the division below is defined even
        // when all raw desires are equal.
        float hi = 0.8f, lo = 0.2f;
        for (int k = 1; k <= m_n; ++k) {
            if (k == j) continue;
            hi = std::max(hi, RawWarDesire.Get(j, k));
            lo = std::min(lo, RawWarDesire.Get(j, k));
        }
        for (int l = 1; l <= m_n; ++l) {
            if (l == j) continue;
            if (ForeignRelations.Get(j, l) == kRelationTeam) {
                // Team mates are fixed at 1, which is not the maximum; other cells can go higher.
                PursueFriendlyRelations.Set(j, l, 1.0f);
                continue;
            }
            float both = SATGlobalPower.Get(j) + SATGlobalPower.Get(l);
            float q = both > 0.0f ? SATGlobalPower.Get(l) / both : 0.0f;
            float v = std::fabs(hi - RawWarDesire.Get(j, l)) / (hi - lo);
            // Strong partners are worth more: equal blocs give q = 0.5 and a bonus of 0.3.
            if (q >= 0.35f) v += (q - 0.35f) * 2.0f;
            PursueFriendlyRelations.Set(j, l, Feelings.Get(j, l) * 1.5f + v);
        }
    }
}

int CStrategicAIPlanner::GetTopTarget(int i, float* desire) const {
    int target = 0;
    float best = 0.0f;
    for (int j = 1; j <= m_n; ++j)
        if (FinalWarDesire.Get(i, j) > best) {
            best = FinalWarDesire.Get(i, j);
            target = j;
        }
    if (desire) *desire = best;
    return target;
}

// Counts by PlayerRelationsMatrix, not by declared wars, so a player pushed to -1 through third
// parties counts as well.
int CStrategicAIPlanner::CountTotalWars(int i) const {
    int wars = 0;
    for (int j = 1; j <= m_n; ++j)
        if (IsLive(j) && PlayerRelationsMatrix.Get(i, j) < -0.99f) ++wars;
    return wars;
}

void CStrategicAIPlanner::CalculateRelationsPlan() {
    bool permanentWar = m_Game.AllPlayersPermanentlyAtWar();
    for (int i = 1; i <= m_n; ++i) {
        if (!IsLive(i)) continue;
        bool noDeclare = m_Game.CannotDeclareWar(i);
        bool noPeace = permanentWar || m_Game.CannotMakeOrAcceptPeace(i);
        float best = 0.0f;
        int target = GetTopTarget(i, &best);
        int plan = kPlanNone;
        if (CountTotalWars(i) == 0) {
            // Without a total war the desire for the top target alone decides. A nation that may
            // not declare war gets no plan at 0.7 or more, not a weaker one.
            plan = best < 0.5f ? kPlanNeutral : best < 0.7f ? kPlanPlanWar : noDeclare ? kPlanNone : kPlanStartWar;
        } else if (target != 0 && ForeignRelations.Get(i, target) == kRelationWar) {
            plan = noPeace ? kPlanContinueWar : best < 0.6f ? kPlanMakePeace : kPlanContinueWar;
        } else {
            // Already in a total war while the top target is no open enemy: a further war needs
            // strength to spare. With s = 10, enemies at 4 and the target at 3, x is 0.3 and
            // passes the 0.1 limit; the desire must then reach 0.8 rather than 0.7 to start it.
            float s = MilitaryStrength(i) / 20.0f;
            float e = 0.0f;
            for (int j = 1; j <= m_n; ++j)
                if (j != i && ForeignRelations.Get(i, j) == kRelationWar) e += MilitaryStrength(j) / 20.0f;
            // Without any strength there is nothing to measure the odds by.
            float x = s > 0.0f ? (s - e - MilitaryStrength(target) / 20.0f) / s : 0.0f;
            if (x > 0.1f)
                plan = best < 0.4f ? kPlanNeutral : best < 0.8f ? kPlanPlanWar : noDeclare ? kPlanNone : kPlanStartWar;
        }
        for (int j = 1; j <= m_n; ++j) {
            if (j == i) continue;
            int cell = kPlanNone;
            // When there is no target, it is 0 and matches no column, so the plan worked out above
            // is not stored.
            if (j == target) {
                cell = plan;
            } else if (ForeignRelations.Get(i, j) == kRelationWar) {
                // An enemy with less than a fifth of the nation's strength is not worth asking for
                // peace.
                if (MilitaryStrength(j) < 0.2f * MilitaryStrength(i))
                    cell = kPlanNeutral;
                else if (!noPeace)
                    cell = kPlanMakePeace;
            } else if (FinalWarDesire.Get(j, i) > 0.3f && FinalWarDesire.Get(i, j) - FinalWarDesire.Get(j, i) < -0.2f) {
                // Keeps a player calm who wants war clearly more than this nation does: 0.5
                // against 0.2 qualifies, 0.5 against 0.4 does not.
                cell = kPlanMaintainPeace;
            }
            RelationsPlan.Set(i, j, cell);
        }
    }
}

// A product of four factors, so a single 0 rules conceding out: the own bloc must be small, little
// of the world unowned, and a rival outside the own friends dominant.
void CStrategicAIPlanner::CalculateConcedeDesire() {
    int p = m_iPlayer;
    float c1 = AICurve({{0, 1.5f}, {0.2f, 1}, {0.3f, 0}}, SATGlobalPower.Get(p));
    float c2 = AICurve({{0, 1}, {0.2f, 1}, {0.5f, 0}},
                     m_Data.GetUnownedProductionValue() / std::max(m_Data.GetWorldProductionValue(), 0.1f));
    float total = GetTotalPower();
    float A = 0.0f, B = 0.0f;
    // The smaller count keeps the loop within the sized vectors.
    int players = std::min(m_Game.GetNumberOfPlayers(), m_n);
    for (int i = 1; i <= players; ++i) {
        if (i == p) continue;
        int r = m_Game.GetRelation(p, i);
        float sat = SATGlobalPower.Get(i);
        if ((r != kRelationWar && r != kRelationNeutral) || sat == 0.0f) continue;
        // A neutral bloc starts to count at 0.6 of the world's power, an enemy one only at 0.7. A
        // and B are separate maxima and may come from different players.
        A = std::max(A, r == kRelationWar ? AICurve({{0.7f, 0}, {0.8f, 1}, {1, 1.5f}}, sat)
                                          : AICurve({{0.6f, 0}, {0.85f, 1}, {1, 1.5f}}, sat));
        if (total > 0.0f) B = std::max(B, AICurve({{0.8f, 1}, {1, 2}}, GetPower(i) / total));
    }
    ConcedeDesire = c2 * c1 * A * B;
}

float CStrategicAIPlanner::GetPositionalScore(int i) const {
    float score = ExpectedUnownedExpansion01.Get(i) + ExpectedConquest.Get(i) + SATGlobalPower.Get(i) * 0.3f + 1.0f;
    for (int j = 1; j <= m_n; ++j) {
        if (j == i) continue;
        int r = ForeignRelations.Get(i, j);
        // Fighting an overly powerful player improves the score, and being at peace with one
        // lowers it by the same amount.
        if (r == kRelationWar)
            score += GetConcernThatPlayerIsTooPowerful(j);
        else if (r == kRelationNeutral || r == kRelationAlliance)
            score -= GetConcernThatPlayerIsTooPowerful(j);
        else if (r == kRelationTeam)
            score -= 0.1f;
    }
    float s = SoftStep(0.4f, 0.6f, GeneralWarDesire.Get(i));
    // Wanting war is good for a nation that has one and bad for one that has none: s = 0.8 gives
    // 0.6 in a total war and -0.6 without.
    score += CountTotalWars(i) == 0 ? -(s - 0.5f) * 2.0f : (s - 0.5f) * 2.0f;
    for (int j = 1; j <= m_n; ++j)
        if (j != i) score += (Feelings.Get(i, j) - 0.5f) * 0.1f;
    return score;
}
