/*
 * Predicts how fights end, at three levels of detail. For one type against another,
 * EstimateAttrition gives a score from 0 to 1, which pair records cache and CalculateQuality
 * condenses into a quality per type. For single units, a CAIQuickCombat is filled with two sides,
 * Resolve fights them in steps of 0.4, and GetResults reads what is left. Group estimates use type
 * tallies and cached strengths without stepping time. Battles weigh targets by quality, so
 * qualities need calculating first.
 */
#include "ai/AIQuickCombat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "core/PiecewiseLinearFunction.h"
#include "rules/AttackVs.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kCombatNone = 1000000.0f;
// Bounds the recursion in TallyUnits and AddObject, so a container that ends up holding itself
// cannot recurse forever; members nested deeper are left out.
constexpr int kMaxDepth = 16;
constexpr int kMaxIndexedTypes = 100000;  // nesting of containers walked for units

std::atomic<const IAIQuickCombatPlayers*> g_players{nullptr};

// a / b, unbounded when b is 0 (so the other term of a minimum decides).
float Over(float a, float b) { return b == 0.0f ? kInfinity : a / b; }

float MaxHP(const CUnitTemplate* type) { return static_cast<float>(std::max(type->m_iMaxHP, 1)); }

float CombatMovementRate(const CUnitTemplate* type) { return type->GetMovementRates().GetRateFactor(); }

// 0 air, 1 land, 2 water, -1 unknown.
int Element(const CUnitTemplate* type) {
    if (type->IsAirUnit()) return 0;
    if (type->IsLandUnit()) return 1;
    if (type->IsWaterUnit()) return 2;
    return -1;
}

float Strength(const CUnitTemplate* a, const CUnitTemplate* b) {
    CAIQuickCombatData* data = CAIQuickCombatData::Of(a);
    CAIQuickCombatPair* pair = data ? data->GetPair(b) : nullptr;
    return pair ? pair->GetStrength() : 0.0f;
}


// (type, hit points / maximum) of every unit the object is or holds.
void TallyUnits(const IAIQuickCombatObject* object, CAIUnitTypeTally& tally, int depth = 0) {
    // A container with a template of its own counts along with its members. A unit at 50 of 100
    // hit points adds 0.5 to its type.
    if (!object || depth > kMaxDepth) return;
    if (const CUnitTemplate* type = object->GetQuickCombatTemplate())
        tally.Add(type, object->GetHitPoints() / MaxHP(type));
    for (int i = 0; i < object->GetMemberCount(); ++i) TallyUnits(object->GetMember(i), tally, depth + 1);
}

}  // namespace

namespace qel::ai {

float CombatCost(const CUnitTemplate* type) { return type->GetTotalCost(); }

// Expected damage divided by defence, where a defense of 0 or less selects b's default terrain
// defence. A to-hit of 0.5, damage 10 and a 20 percent chance of 30 more give 0.5 * (10 + 6) = 8,
// and against defence 2 a rate of 4.
float Rate(const CUnitTemplate* a, const CUnitTemplate* b, float defense) {
    const CAttackVs* attack = a->FindAttackVs(b->GetCombatTypeId());
    if (!attack) return 0.0f;
    float hit = attack->m_iEDamageP >= 1
                    ? attack->m_fToHit * (attack->m_iDamage + attack->m_iEDamageP * 0.01f * attack->m_iEDamage)
                    : attack->m_fToHit * attack->m_iDamage;
    float d = defense > 0.0f ? defense : b->GetDefaultTerrainDefense();
    return d > 0.0f ? hit / d : hit;  // a type without defence takes the full hit
}

float Range(const CUnitTemplate* a, const CUnitTemplate* b) { return a->GetAttackRangeVs(b); }

float Quality(const CUnitTemplate* type) {
    const CAIQuickCombatData* data = CAIQuickCombatData::Of(type);
    return data ? std::max(data->GetQuality(), 0.0f) : 0.0f;
}

float Weighted(const CUnitTemplate* type) { return CombatCost(type) * Quality(type); }

bool IsCrossElement(const CUnitTemplate* a, const CUnitTemplate* b) {
    return (a->IsLandUnit() && b->IsWaterUnit()) || (a->IsWaterUnit() && b->IsLandUnit());
}

}  // namespace qel::ai

using namespace qel::ai;

// Pairs

CAIQuickCombatPair::CAIQuickCombatPair(const CUnitTemplate* a, const CUnitTemplate* b) : m_pA(a), m_pB(b) {
    m_fRangeAdvantage = (Range(a, b) - Range(b, a)) / 400.0f;
    // Cost destroyed per unit of time: a rate of 10 against 100 hit points costing 50 gives 5.
    m_fDestructionRate = CombatCost(b) * Rate(a, b) / MaxHP(b);
    float view = a->GetViewRangeFor(b);
    // With no view range the attritions keep their initial values, though range advantage and
    // destruction rate are already set.
    if (view == 0.0f) return;
    // The third argument scales the range difference: ignored, counted once, counted twice.
    m_fAttrition0 = CAIQuickCombat::EstimateAttrition(a, b, 0.0f);
    m_fAttrition1 = CAIQuickCombat::EstimateAttrition(a, b, 1.0f);
    m_fAttrition2 = CAIQuickCombat::EstimateAttrition(a, b, 2.0f);
    if (view < 10.0f) {
        m_fAttrition0 *= 0.5f;
        m_fAttrition1 *= 0.5f;
        m_fAttrition2 *= 0.5f;
    }
}

float CAIQuickCombatPair::GetStrength() const {
    if (m_fDestructionRate == 0.0f) return 0.0f;
    float f = 1.0f;
    if (m_pA->IsLandUnit() && m_pB->IsWaterUnit()) f = 0.3f;
    if (m_pA->IsWaterUnit() && m_pB->IsLandUnit()) f *= 0.3f;
    // The larger of the first two attritions counts twice: 0.5, 0.6 and 0.7 give (1.8 + 0.6) * 0.5
    // = 1.2 times the production cost.
    return (m_fAttrition1 + m_fAttrition0 + m_fAttrition2 + std::max(m_fAttrition0, m_fAttrition1)) * 0.5f * f *
           static_cast<float>(m_pA->m_iProductionCost);
}

float CAIQuickCombatPair::GetTimeToDestroy() const {
    return m_fDestructionRate == 0.0f ? kCombatNone : CombatCost(m_pB) / m_fDestructionRate;
}

float CAIQuickCombatPair::RelativeAttrition(int player, bool second) const {
    const IAIQuickCombatPlayers* players = CAIQuickCombatData::GetPlayers();
    const std::vector<const CUnitTemplate*>* fielded = players ? players->GetFieldedUnitTypes(player) : nullptr;
    if (!fielded) return 1.0f;
    // Finds the best attrition among the player's fielded types against the same opponent and
    // divides by it: 0.3 against a best of 0.4 gives 0.75. The result can pass 1 when this type is
    // not itself fielded.
    float m = 0.0f;
    for (const CUnitTemplate* type : *fielded) {
        CAIQuickCombatData* data = CAIQuickCombatData::Of(type);
        const CAIQuickCombatPair* pair = data ? data->GetPair(m_pB) : nullptr;
        if (pair) m = std::max(m, second ? pair->m_fAttrition2 : pair->m_fAttrition0);
    }
    if (m == 0.0f) m = 1.0f;
    return (second ? m_fAttrition2 : m_fAttrition0) / m;
}

float CAIQuickCombatPair::GetRelativeAttrition0(int player) const { return RelativeAttrition(player, false); }
float CAIQuickCombatPair::GetRelativeAttrition2(int player) const { return RelativeAttrition(player, true); }

// A range advantage or one attrition above 0.35 is enough. Failing that, a type still passes if it
// does more than 0.7 times as well as the best one the planning player fields.
bool CAIQuickCombatPair::CanFight() const {
    if (IsCrossElement(m_pA, m_pB) || m_fDestructionRate == 0.0f) return false;
    if (m_fRangeAdvantage > 0.0f) return true;
    if (m_fAttrition0 > 0.35f || m_fAttrition2 > 0.35f) return true;
    const IAIQuickCombatPlayers* players = CAIQuickCombatData::GetPlayers();
    int player = players ? players->GetPlanningPlayer() : 0;
    return GetRelativeAttrition0(player) > 0.7f || GetRelativeAttrition2(player) > 0.7f;
}

// Per-type records

CAIQuickCombatData::~CAIQuickCombatData() = default;

float CAIQuickCombatData::GetWeightedValue() const { return CombatCost(m_pTemplate) * std::max(m_fQuality, 0.0f); }

CAIQuickCombatData* CAIQuickCombatData::Of(const CUnitTemplate* type) {
    IUnitTemplateAIData* data = type ? type->GetAIQuickCombatData() : nullptr;
    return data ? data->AsQuickCombatData() : nullptr;
}

// Types that already have a record keep it together with its cached pairs, so a repeated call does
// not reset them.
void CAIQuickCombatData::AttachToUnitset(CUnitset& unitset) {
    for (const auto& type : unitset.GetUnitTemplates())
        if (!Of(type.get())) type->SetAIQuickCombatData(std::make_unique<CAIQuickCombatData>(type.get()));
}

void CAIQuickCombatData::SetPlayers(const IAIQuickCombatPlayers* players) { g_players = players; }
const IAIQuickCombatPlayers* CAIQuickCombatData::GetPlayers() { return g_players; }

// Builds a pair on first request, under the lock. The pairs are held by unique_ptr, so a returned
// pointer survives later growth of either list. The pair constructor must not come back here for
// the same record, as the mutex is not recursive.
CAIQuickCombatPair* CAIQuickCombatData::GetPair(const CUnitTemplate* b) {
    if (!b) return nullptr;
    std::lock_guard<std::mutex> lock(m_pairLock);
    if (m_Pairs.empty()) {
        size_t types = m_pTemplate->GetUnitset() ? m_pTemplate->GetUnitset()->GetUnitTemplates().size() : 0;
        m_Pairs.resize(types + 1);
    }
    // Slot by the opponent's index; a damaged index (negative, huge, or
    // shared with another type) goes to the list past the indexed slots.
    if (b->m_iIndex >= 0 && b->m_iIndex < kMaxIndexedTypes) {
        size_t slot = static_cast<size_t>(b->m_iIndex);
        if (slot >= m_Pairs.size()) m_Pairs.resize(slot + 1);
        if (!m_Pairs[slot]) m_Pairs[slot] = std::make_unique<CAIQuickCombatPair>(m_pTemplate, b);
        if (m_Pairs[slot]->m_pB == b) return m_Pairs[slot].get();
    }
    for (auto& p : m_Extra)
        if (p->m_pB == b) return p.get();
    m_Extra.push_back(std::make_unique<CAIQuickCombatPair>(m_pTemplate, b));
    return m_Extra.back().get();
}

void CAIQuickCombatData::CalculateAverageViewRangeAgainst(const std::vector<const CUnitTemplate*>& types) {
    float sum = 0.0f;
    for (const CUnitTemplate* t : types) sum += t->GetViewRangeFor(m_pTemplate);
    m_fAverageViewRangeAgainst = types.empty() ? 0.0f : sum / static_cast<float>(types.size());
}

void CAIQuickCombatData::CalculateQuality(const std::vector<const CUnitTemplate*>& types) {
    // Must run before the lock below is taken, since GetPair locks the same mutex. The average
    // then covers each pair cached so far, including those for opponents outside the list.
    for (const CUnitTemplate* t : types) GetPair(t);
    std::vector<const CAIQuickCombatPair*> pairs;
    {
        std::lock_guard<std::mutex> lock(m_pairLock);
        for (const auto& p : m_Pairs)
            if (p) pairs.push_back(p.get());
        for (const auto& p : m_Extra) pairs.push_back(p.get());
    }
    float total = 0.0f, sum = 0.0f;
    for (const CAIQuickCombatPair* p : pairs) {
        bool same = (p->m_pA->IsLandUnit() && p->m_pB->IsLandUnit()) ||
                    (p->m_pA->IsWaterUnit() && p->m_pB->IsWaterUnit());
        float a = same ? 3.0f : 1.0f;
        // The better of two blends counts: attritions of 0.8 and 0.4 give 0.7 and 0.5, so 0.7. A
        // time to destroy of 4.5 is 2 over the limit and takes off 0.1, leaving 0.6.
        float f = 0.75f * p->m_fAttrition0 + 0.25f * p->m_fAttrition2;
        float g = 0.25f * p->m_fAttrition0 + 0.75f * p->m_fAttrition2;
        float l = std::max(f, g);
        float time = p->GetTimeToDestroy();
        if (time > 2.5f) l -= (time - 2.5f) * 0.05f;
        l = std::clamp(l, 0.0f, 1.0f);
        // Good matchups weigh more, and those within land or within water three times as much: l =
        // 0.25 weighs 2, or 6 for land against land.
        float m = a + std::sqrt(l) * 2.0f * a;
        total += m;
        sum += l * m;
    }
    m_fQuality = total > 0.0f ? sum / total : 0.0f;
}

// Battles

float CAIQuickCombat::EstimateAttrition(const CUnitTemplate* a, const CUnitTemplate* b, float x, float* timeToKill) {
    float rA = Range(a, b), rB = Range(b, a), cA = Rate(a, b), cB = Rate(b, a);
    if (timeToKill) *timeToKill = MaxHP(a) / (cA + 0.00001f);
    // Past this point at least one rate is not zero, so one of the two Over terms is finite and T
    // with it.
    if (cA == 0.0f && cB == 0.0f) return 0.0f;
    float h = (rA - rB) * x;
    float CA = CombatCost(a), CB = CombatCost(b);
    float LA = 0.0f, LB = 0.0f;
    if (h > 0.0f) {
        // a fires alone while b closes the gap. With costs of 100, rates of 10 and a gap that
        // takes 2 to cross, b arrives with 80. The duel lasts min(10, 8) = 8, a loses 80 and b
        // loses 20 + 80, so the result is 100 / 180 = 0.56.
        float tc = h / (CombatMovementRate(b) + 0.001f);
        float VB = CB - cA * tc;
        if (VB <= 0.0f) return 1.0f;
        float T = std::min(Over(CA, cB), Over(VB, cA));
        LA = cB * T;
        LB = (CB - VB) + cA * T;
    } else if (h == 0.0f) {
        if (CB <= 0.0f) return 1.0f;
        float T = std::min(Over(CA, cB), Over(CB, cA));
        LA = cB * T;
        LB = cA * T;
    } else {
        // The mirror case: a closes in under fire and scores 0 if nothing of it arrives.
        float tc = -h / (CombatMovementRate(a) + 0.001f);
        float VA = CA - cB * tc;
        if (VA <= 0.0f) return 0.0f;
        float T = std::min(Over(VA, cB), Over(CB, cA));
        LA = (CA - VA) + cB * T;
        LB = cA * T;
    }
    return LA + LB > 0.0f ? LB / (LA + LB) : 0.5f;
}

void CAIQuickCombat::ClearResults() {
    m_fDuration = m_fLossShare = 0.0f;
    m_fSide1Cost = m_fSide1Lost = m_fSide2Cost = m_fSide2Lost = 0.0f;
}

// The share of the hit that the remaining hit points can take: 30 against a damage of 40 gives
// 0.75.
float CAIQuickCombatUnit::GetAbsorbedFraction(float damage) const {
    return m_fRemainingHP >= damage ? 1.0f : m_fRemainingHP / damage;
}

// Tiny remainders become an exact 0, because Fire compares a target's hit points with 0 to see
// that it is gone.
void CAIQuickCombatUnit::ApplyDamage(float damage) {
    const float left = m_fRemainingHP - damage;
    m_fRemainingHP = m_fRemainingHP > damage && left >= 0.00001f ? left : 0.0f;
}

void CAIQuickCombat::Clear() {
    m_Side1.clear();
    m_Side2.clear();
    Side2Changed();
    ClearResults();
}

void CAIQuickCombat::ClearSide1() {
    m_Side1.clear();
    ClearResults();
}

void CAIQuickCombat::AddObject(Side& side, const IAIQuickCombatObject* object, bool side2) {
    struct Walker {
        static void Add(Side& s, const IAIQuickCombatObject* o, bool second, int depth) {
            if (!o || depth > kMaxDepth) return;
            // Unlike TallyUnits, this stops at the first object with a template; what that object
            // holds gets no entry.
            if (const CUnitTemplate* type = o->GetQuickCombatTemplate()) {
                auto entry = std::make_unique<CAIQuickCombatUnit>();
                entry->m_pUnit = o;
                entry->m_pTemplate = type;
                entry->m_fInitialHP = entry->m_fRemainingHP = o->GetHitPoints();
                // Side 2 units with an owner number of 0 or less get no turn of their own, yet
                // Fire still lets them deal damage back when attacked.
                entry->m_bFires = !second || o->GetOwnerNumber() > 0;
                s.push_back(std::move(entry));
                return;
            }
            for (int i = 0; i < o->GetMemberCount(); ++i) Add(s, o->GetMember(i), second, depth + 1);
        }
    };
    Walker::Add(side, object, side2, 0);
}

void CAIQuickCombat::AddType(Side& side, const CUnitTemplate* type) {
    if (!type) return;
    auto entry = std::make_unique<CAIQuickCombatUnit>();
    entry->m_pTemplate = type;
    entry->m_fInitialHP = entry->m_fRemainingHP = MaxHP(type);
    side.push_back(std::move(entry));
}

void CAIQuickCombat::RemoveTypeFromSide1(const CUnitTemplate* type) {
    std::erase_if(m_Side1, [type](const auto& e) { return e->m_pTemplate == type; });
}

namespace {

// Rate of the entry's type against the target, against the target unit's own
// defence when the target stands for a unit.
float EntryRate(const CAIQuickCombatUnit& from, const CAIQuickCombatUnit& to) {
    return Rate(from.m_pTemplate, to.m_pTemplate, to.m_pUnit ? to.m_pUnit->GetCurrentDefense() : 0.0f);
}

bool AnyAlive(const std::vector<std::unique_ptr<CAIQuickCombatUnit>>& side) {
    return std::any_of(side.begin(), side.end(), [](const auto& e) { return e->m_fRemainingHP > 0.0f; });
}

}  // namespace

// A row belongs to side 1 and holds two pairs per side 2 slot: first the row firing at the slot,
// then the slot firing at the row. With three entries in side 2, slot 1 uses index 1 as a target
// and index 4 as the shooter.
CAIQuickCombat::SPair& CAIQuickCombat::PairOf(const CAIQuickCombatUnit& from, const CAIQuickCombatUnit& to,
                                               bool fromSide2) {
    return fromSide2 ? m_Rows[static_cast<size_t>(to.m_iRow)].m_Pairs[m_Side2.size() + static_cast<size_t>(from.m_iSlot)]
                     : m_Rows[static_cast<size_t>(from.m_iRow)].m_Pairs[static_cast<size_t>(to.m_iSlot)];
}

// Entries with the same type and unit share a row, so duplicates are rated once. The row's width
// comes from the current side 2. An index is returned because emplace_back may move the rows.
int CAIQuickCombat::RowOf(const CAIQuickCombatUnit& entry) {
    for (size_t r = 0; r < m_Rows.size(); ++r)
        if (m_Rows[r].m_pTemplate == entry.m_pTemplate && m_Rows[r].m_pUnit == entry.m_pUnit) return static_cast<int>(r);
    SRow& row = m_Rows.emplace_back();
    row.m_pTemplate = entry.m_pTemplate;
    row.m_pUnit = entry.m_pUnit;
    row.m_Pairs.assign(2 * m_Side2.size(), SPair());
    return static_cast<int>(m_Rows.size() - 1);
}

float CAIQuickCombat::RateOf(const CAIQuickCombatUnit& from, const CAIQuickCombatUnit& to, bool fromSide2) {
    SPair& pair = PairOf(from, to, fromSide2);
    if (!pair.m_bRateKnown) {
        pair.m_fRate = EntryRate(from, to);
        pair.m_bRateKnown = true;
    }
    return pair.m_fRate;
}

// Picks the living target with the highest weighted value destroyed per unit of time: rate 10,
// weighted value 40 and 100 hit points score 4. Ties keep the earlier entry, and the first
// permitted target is taken even at score 0.
CAIQuickCombatUnit* CAIQuickCombat::ChooseTarget(const CAIQuickCombatUnit& entry, Side& defenders, bool side2Fires,
                                                 float& rate) {
    CAIQuickCombatUnit* best = nullptr;
    float bestScore = 0.0f;
    for (auto& d : defenders) {
        if (d->m_fRemainingHP <= 0.0f) continue;
        SPair& pair = PairOf(entry, *d, side2Fires);
        if (!pair.m_bTargetKnown) {
            pair.m_bTargetKnown = true;
            pair.m_bTarget = entry.m_pTemplate->GetViewRangeFor(d->m_pTemplate) > 0.0f &&
                             !(m_bNoCrossElement && IsCrossElement(entry.m_pTemplate, d->m_pTemplate));
            if (pair.m_bTarget)
                pair.m_fScore = RateOf(entry, *d, side2Fires) * Weighted(d->m_pTemplate) / MaxHP(d->m_pTemplate);
        }
        if (!pair.m_bTarget) continue;
        if (!best || pair.m_fScore > bestScore) {
            best = d.get();
            bestScore = pair.m_fScore;
            rate = pair.m_fRate;
        }
    }
    return best;
}

// Spends one step's 0.4 of time on exchanges in which both units are hurt. If the target has 10
// hit points and would take 20, while the entry survives its full 8, then k is 0.5: the target
// dies, the entry loses 4, and 0.2 of the budget goes to the next target. An exchange both survive
// has k = 1 and uses up the budget.
void CAIQuickCombat::Fire(CAIQuickCombatUnit& entry, Side& defenders, bool side2Fires, float multiplier,
                          float& dealt) {
    float budget = 0.4f;
    for (int guard = 0; guard < 1000 && budget > 0.0f && entry.m_fRemainingHP > 0.0f; ++guard) {
        if (entry.m_pTarget && entry.m_pTarget->m_fRemainingHP == 0.0f) entry.m_pTarget = nullptr;
        float rate = 0.0f;
        if (!entry.m_pTarget) {
            entry.m_pTarget = ChooseTarget(entry, defenders, side2Fires, rate);
            if (!entry.m_pTarget) return;
        } else {
            rate = RateOf(entry, *entry.m_pTarget, side2Fires);
        }
        CAIQuickCombatUnit& target = *entry.m_pTarget;
        float damage = rate * budget;
        float back = RateOf(target, entry, !side2Fires) * budget;
        // The multiplier belongs to side 2's damage, whichever side has the turn.
        if (side2Fires)
            damage *= multiplier;
        else
            back *= multiplier;
        float kTarget = target.GetAbsorbedFraction(damage);
        float kEntry = entry.GetAbsorbedFraction(back);
        float k = std::min(kTarget, kEntry);
        if (k == 0.0f) return;
        // The side whose fraction decided is destroyed outright, whatever rounding leaves.
        if (kTarget <= kEntry && kTarget < 1.0f)
            target.m_fRemainingHP = 0.0f;
        else
            target.ApplyDamage(k * damage);
        if (kEntry <= kTarget && kEntry < 1.0f)
            entry.m_fRemainingHP = 0.0f;
        else
            entry.ApplyDamage(k * back);
        dealt += k * damage + k * back;
        budget *= 1.0f - k;
    }
}

// Restarts from the initial hit points, so the same sides can be fought again. Slots must be
// numbered and rows assigned before the first shot, because PairOf indexes with both. With an
// empty side the earlier results stay as they are.
void CAIQuickCombat::Resolve() {
    if (m_Side1.empty() || m_Side2.empty()) return;
    float side2HP = 0.0f;
    for (Side* side : {&m_Side1, &m_Side2})
        for (size_t i = 0; i < side->size(); ++i) {
            CAIQuickCombatUnit& e = *(*side)[i];
            e.m_fRemainingHP = e.m_fInitialHP;
            e.m_pTarget = nullptr;
            e.m_iSlot = static_cast<int>(i);
        }
    // The rows remember which targets were permitted under this flag, so they are stale once it
    // changes.
    if (m_bRowsNoCrossElement != m_bNoCrossElement) {
        m_Rows.clear();
        m_bRowsNoCrossElement = m_bNoCrossElement;
    }
    for (auto& e : m_Side1) e->m_iRow = RowOf(*e);
    for (auto& e : m_Side2) side2HP += e->m_fInitialHP;
    static const CPiecewiseLinearFunction small = [] {
        CPiecewiseLinearFunction f;
        f.SetPoint(0, 1.3f);
        f.SetPoint(5, 1.3f);
        f.SetPoint(20, 1.2f);
        f.SetPoint(50, 1.0f);
        return f;
    }();
    // Side 2's bonus shrinks as its total hit points grow: 1.3 at 5, 1.2 at 20, 1.0 at 50.
    float multiplier = small.GetValue(side2HP) * m_fSide2Multiplier;

    float t = 0.0f;
    for (;;) {
        t += 0.4f;
        float dealt = 0.0f;
        // Side 1 goes first, so what it destroys gets no turn in this step.
        for (auto& e : m_Side1)
            if (e->m_fRemainingHP > 0.0f) Fire(*e, m_Side2, false, multiplier, dealt);
        // Without this flag side 2 loses its own turns, but the damage it returns inside Fire
        // still counts.
        if (m_bSide2FiresBack)
            for (auto& e : m_Side2)
                if (e->m_bFires && e->m_fRemainingHP > 0.0f) Fire(*e, m_Side1, true, multiplier, dealt);
        if (!AnyAlive(m_Side1) || !AnyAlive(m_Side2)) break;
        // A step without damage would repeat unchanged, so its time is taken back; a battle in
        // which nobody can hurt anyone lasts 0.
        if (dealt == 0.0f) {
            t -= 0.4f;
            break;
        }
        // Ends the battle after 25 steps, when t reaches about 10.
        if (!(t <= 9.99f)) break;
    }

    ClearResults();
    m_fDuration = t;
    auto sums = [](const Side& side, float& cost, float& lost) {
        for (const auto& e : side) {
            float c = CombatCost(e->m_pTemplate) / MaxHP(e->m_pTemplate);
            cost += c * e->m_fInitialHP;
            lost += c * (e->m_fInitialHP - e->m_fRemainingHP);
        }
    };
    sums(m_Side1, m_fSide1Cost, m_fSide1Lost);
    sums(m_Side2, m_fSide2Cost, m_fSide2Lost);
    float lost = m_fSide1Lost + m_fSide2Lost;
    // Side 2's share of the cost lost: losses of 10 and 30 give 0.75.
    m_fLossShare = lost > 0.0f ? m_fSide2Lost / lost : 0.5f;
}

// The value tells two cases apart. While side 2 has units left with a quality above 0.2, it lies
// between 0 and 0.5; once those are destroyed, it starts at 1 and grows with what side 1 kept. A
// side 2 that had none of them gives 1 or 0.5, depending on whether side 1 has such units left.
float CAIQuickCombat::GetOutcomeValue() const {
    float s1Rem[3] = {}, s1Init[3] = {}, s2Rem[3] = {}, s2Init[3] = {};
    float lowInitial = 0.0f, lowLost = 0.0f;
    auto add = [](const CAIQuickCombatUnit& e, float* rem, float* init) {
        int el = Element(e.m_pTemplate);
        if (el < 0) return;
        float w = Weighted(e.m_pTemplate) / MaxHP(e.m_pTemplate);
        rem[el] += w * e.m_fRemainingHP;
        init[el] += w * e.m_fInitialHP;
    };
    for (const auto& e : m_Side1)
        if (Quality(e->m_pTemplate) > 0.2f) add(*e, s1Rem, s1Init);
    for (const auto& e : m_Side2) {
        if (Quality(e->m_pTemplate) > 0.2f) {
            add(*e, s2Rem, s2Init);
        } else {
            float c = CombatCost(e->m_pTemplate) / MaxHP(e->m_pTemplate);
            lowInitial += c * e->m_fInitialHP;
            lowLost += c * (e->m_fInitialHP - e->m_fRemainingHP);
        }
    }
    float s2InitAll = s2Init[0] + s2Init[1] + s2Init[2];
    float s2RemAll = s2Rem[0] + s2Rem[1] + s2Rem[2];
    if (s2InitAll == 0.0f) return s1Rem[0] + s1Rem[1] + s1Rem[2] > 0.0f ? 1.0f : 0.5f;
    // With 30 of 120 left the value is 0.5 - 0.125 = 0.375; an untouched side 2 gives 0.
    if (s2RemAll > 0.0f) return 0.5f - 0.5f * s2RemAll / s2InitAll;
    float s = lowInitial > 0.0f ? (1.0f - lowLost / (lowInitial + 0.001f)) * 0.1f : 0.0f;
    // Each ratio tells how much of side 1's air units and units of that element survived; elements
    // side 2 did not bring count as 1 and so do not limit the minimum. Land units with 50 left of
    // 95 give 50 / (5 + 95) = 0.5, which adds 0.2.
    float land = s2Init[1] > 0.0f ? (s1Rem[0] + s1Rem[1]) / (5.0f + s1Init[0] + s1Init[1]) : 1.0f;
    float water = s2Init[2] > 0.0f ? (s1Rem[0] + s1Rem[2]) / (5.0f + s1Init[0] + s1Init[2]) : 1.0f;
    float air = s2Init[0] > 0.0f ? s1Rem[0] / (5.0f + s1Init[0]) : 1.0f;
    float r = std::min(0.4f * std::min({land, water, air}), 0.4f);
    return 1.0f + s + r;
}

void CAIQuickCombat::ResolveResults(CAIQuickCombatResults& out, CAIQuickCombatMemo* memo) {
    // A battle without two sides is not fought: its results are the last one's.
    if (!memo || m_Side1.empty() || m_Side2.empty()) {
        Resolve();
        GetResults(out);
        return;
    }
    thread_local std::string key;
    // The key holds the raw bytes of the settings and both sides; a new setting that affects the
    // battle has to be added here, or differing battles would share a result.
    key.clear();
    auto put = [](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    put(m_bNoCrossElement);
    put(m_bSide2FiresBack);
    put(m_fSide2Multiplier);
    AppendSideKey(key, m_Side1);
    if (!m_bSide2KeyKnown) {
        m_Side2Key.clear();
        AppendSideKey(m_Side2Key, m_Side2);
        m_bSide2KeyKnown = true;
    }
    key += m_Side2Key;
    auto [kept, isNew] = memo->m_Results.try_emplace(key);
    if (!isNew) {
        // A hit fills out alone: the entries' remaining hit points and the duration are not
        // updated, as Resolve does not run.
        out = kept->second;
        return;
    }
    Resolve();
    GetResults(out);
    kept->second = out;
}

void CAIQuickCombat::AppendSideKey(std::string& key, const Side& side) {
    auto put = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    // The count comes first, so the boundary between the two sides stays clear in the joined key.
    put(side.size());
    for (const auto& e : side) {
        put(e->m_pUnit);
        put(e->m_pTemplate);
        put(e->m_fInitialHP);
        put(e->m_bFires);
    }
}

void CAIQuickCombat::GetResults(CAIQuickCombatResults& out) const {
    out = CAIQuickCombatResults{};
    out.m_fOutcome = GetOutcomeValue();
    out.m_fLossShare = m_fLossShare;
    out.m_fSide1LostCost = m_fSide1Lost;
    out.m_fSide2LostCost = m_fSide2Lost;
    for (const auto& e : m_Side2) {
        float w = Weighted(e->m_pTemplate) / MaxHP(e->m_pTemplate);
        out.m_fSide2LostWeighted += w * (e->m_fInitialHP - e->m_fRemainingHP);
        if (e->m_fRemainingHP > 0.0f) out.m_fSide2RemainingWeighted += w * e->m_fRemainingHP;
    }
}

// Group estimates

void GetKillShares(const CAIUnitTypeTally& a, const CAIUnitTypeTally& b, CAIUnitTypeTally& out) {
    // Clears the output before reading the inputs, so out must not be the same tally as a or b.
    out.Clear();
    CAIUnitTypeTally load;
    for (const auto& [tb, nb] : b.GetElements()) {
        float pressure = 0.0f;
        for (const auto& [ta, na] : a.GetElements())
            if (!IsCrossElement(ta, tb) && ta->m_bCombatUnit) pressure += na * Strength(ta, tb);
        // How many times over a could destroy this type: pressure 120 against one unit of cost 40
        // is a load of 3.
        float l = pressure / (static_cast<float>(tb->m_iProductionCost) * nb);
        if (l > 0.0f) load.Set(tb, l);
    }
    for (const auto& [ta, na] : a.GetElements()) {
        if (!ta->m_bCombatUnit) continue;
        // Counts the targets ta splits its strength over, an overloaded one counting as 1 / load.
        // Two targets with load 0.5 get half each. A single one with load 3 gets a third of 120,
        // which is 40 and exactly its whole cost.
        float c = 0.0f;
        for (const auto& [tb, nb] : b.GetElements())
            if (!IsCrossElement(ta, tb) && Strength(ta, tb) > 0.0f) c += std::min(1.0f, Over(1.0f, load.Get(tb)));
        for (const auto& [tb, nb] : b.GetElements()) {
            float s = IsCrossElement(ta, tb) ? 0.0f : Strength(ta, tb);
            if (s <= 0.0f) continue;
            float share = std::min(1.0f / std::max(c, 1.0f), 1.0f / std::max(load.Get(tb), 1.0f)) * na * s;
            out.Add(tb, share);
        }
    }
    for (auto& [tb, value] : out.GetElements()) {
        float whole = static_cast<float>(tb->m_iProductionCost) * b.Get(tb);
        value = whole > 0.0f ? std::clamp(value / whole, 0.0f, 1.0f) : (value > 0.0f ? 1.0f : 0.0f);
    }
}

// Adds to cost and weighted without resetting them, so the caller must initialise both. The square
// root dampens numbers: four units count as much as two single ones.
void GetGroupValue(const CAIUnitTypeTally& values, const CAIUnitTypeTally& group, float& cost, float& weighted) {
    for (const auto& [t, n] : group.GetElements()) {
        float root = std::sqrt(std::max(n, 0.0f));
        cost += values.Get(t) * root * CombatCost(t);
        weighted += values.Get(t) * root * Weighted(t);
    }
}

float EstimateGroupVsGroup(const CAIUnitTypeTally& a, const CAIUnitTypeTally& b) {
    CAIUnitTypeTally sa, sb;
    GetKillShares(a, b, sa);
    GetKillShares(b, a, sb);
    auto whole = [](const CAIUnitTypeTally& t) {
        float v = 0.0f;
        for (const auto& [type, n] : t.GetElements()) v += CombatCost(type) * n;
        return v;
    };
    auto lost = [](const CAIUnitTypeTally& shares, const CAIUnitTypeTally& t) {
        float v = 0.0f;
        for (const auto& [type, share] : shares.GetElements()) v += t.Get(type) * share * CombatCost(type);
        return v;
    };
    float va = whole(a), vb = whole(b);
    if (!(va > 0.0f) || !(vb > 0.0f)) return 0.5f;  // an empty side tells nothing
    float sB = (vb - lost(sa, b)) / vb, sA = (va - lost(sb, a)) / va;
    if (sA == 0.0f && sB == 0.0f) return 0.5f;
    // With one side wiped out, the ratio below would be 1 or 0 whatever the winner kept. Here a
    // winner that keeps 0.6 scores 0.8; with 0.6 against 0.2 left, the ratio gives 0.75.
    if (sB == 0.0f) return 0.5f + 0.5f * sA;
    if (sA == 0.0f) return 0.5f - 0.5f * sB;
    return sA / (sA + sB);
}

float EstimateUnitVsUnit(const IAIQuickCombatObject* a, const IAIQuickCombatObject* b, float x, float* out) {
    if (!a || !b) return 0.5f;
    const CUnitTemplate* ta = a->GetQuickCombatTemplate();
    const CUnitTemplate* tb = b->GetQuickCombatTemplate();
    if (ta && tb) return CAIQuickCombat::EstimateAttrition(ta, tb, x, out);
    CAIUnitTypeTally ga, gb;
    TallyUnits(a, ga);
    TallyUnits(b, gb);
    float sum = 0.0f, weight = 0.0f;
    for (const auto& [typeA, na] : ga.GetElements())
        for (const auto& [typeB, nb] : gb.GetElements()) {
            // Each pairing weighs as much as the cost on both its sides: 0.8 at weight 100 and 0.2
            // at weight 50 average to 90 / 150 = 0.6.
            float w = CombatCost(typeA) * na + CombatCost(typeB) * nb;
            sum += w * CAIQuickCombat::EstimateAttrition(typeA, typeB, x, out);
            weight += w;
        }
    return weight > 0.0f ? sum / weight : 0.5f;
}

// Goes through the tallies even for two single units, so damage lowers their weight, whereas
// EstimateUnitVsUnit compares such units by type alone.
float EstimateMobilesAsGroups(const IAIQuickCombatObject* a, const IAIQuickCombatObject* b) {
    CAIUnitTypeTally ga, gb;
    TallyUnits(a, ga);
    TallyUnits(b, gb);
    return EstimateGroupVsGroup(ga, gb);
}
