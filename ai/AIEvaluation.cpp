/*
 * Turns facts about world objects and unit types into numbers that can be added and compared.
 * Units and sites are summed into tallies, from which a national summary is calculated per player,
 * along with how near the other players' sites lie. A capability vector holds what is wanted and a
 * capability profile what a group of unit types offers. The free functions and the composition
 * evaluator set one against the other, partly by simulated quick combat. Entries in both are
 * numbered from 1, and entry 14 has rules of its own throughout.
 */
#include "ai/AIEvaluation.h"

#include <algorithm>
#include <cmath>

#include "ai/AIQuickCombat.h"
#include "core/PiecewiseLinearFunction.h"
#include "rules/UnitCapabilityRecord.h"
#include "rules/UnitTemplate.h"

namespace {

// Starting value of the minimum in NearestDistance, so it is also the answer when there is no
// candidate, and larger distances are cut to it.
constexpr float kEvaluationNone = 1000000.0f;

}  // namespace

// Appends only when the search finds no equal name. This keeps names unique, which AddNamedValues
// relies on when it accepts a match at the same place without searching.
void AddNamedValue(std::vector<std::pair<CString, float>>& list, const CString& name, float value) {
    for (auto& [n, v] : list)
        if (n == name) {
            v += value;
            return;
        }
    list.emplace_back(name, value);
}

namespace {

// Adds a named list entry by entry. Lists merged over and over mostly share
// their order, so the entry at the same place is tried first; names are
// unique in a list, so the entry found is the one a search would find.
void AddNamedValues(std::vector<std::pair<CString, float>>& list, const std::vector<std::pair<CString, float>>& other) {
    for (size_t i = 0; i < other.size(); ++i) {
        const auto& [name, value] = other[i];
        if (i < list.size() && list[i].first == name)
            list[i].second += value;
        else
            AddNamedValue(list, name, value);
    }
}

}  // namespace

// Unit summaries

void CAIUnitSummary::Reset() { *this = CAIUnitSummary{}; }

// Ignores facts of another kind and units without a type. Cost and strength are added here and not
// in AddUnitType, so a caller that has only a type leaves both unchanged.
void CAIUnitSummary::AddUnit(const CAIObjectFacts& unit) {
    if (unit.m_iKind != CAIObjectFacts::kUnit || !unit.m_pType) return;
    AddUnitType(unit.m_pType);
    m_fUnitProductionValue += static_cast<float>(unit.m_pType->m_iProductionCost);
    m_fMilitaryStrength += qel::ai::Weighted(unit.m_pType);
}

void CAIUnitSummary::AddUnitType(const CUnitTemplate* type) {
    float rate = type->GetMovementRates().GetRateFactor();
    float view = type->m_fView;
    float defense = type->GetDefaultTerrainDefense();
    m_fSums[0] += rate * view / 10000.0f;
    // Movement strip plus the circle seen around the unit. With rate 100 and view 50, slot 0 gains
    // 5000 / 10000 = 0.5 and slot 1 gains (5000 + 7850) / 10000 = 1.285.
    m_fSums[1] += (rate * view + 3.14f * view * view) / 10000.0f;
    m_fSums[2] += defense * type->m_fMovementLimit / 1000.0f;
    if (type->IsLandUnit() && type->m_bCanCaptureCities) m_fSums[7] += 1.0f;
    if (type->IsWaterUnit() && type->m_bCanCaptureResources) m_fSums[12] += 1.0f;
    // The square root dampens speed, while capacity counts in full: rate 9 and capacity 2 give 3 *
    // 2 / 3 = 2. A negative rate is raised to 0 first, because its root would be NaN and spoil the
    // sum for good.
    if (type->IsWaterUnit() && type->GetLandUnitCapacity() > 0)
        m_fSums[15] += std::sqrt(std::max(rate, 0.0f)) * static_cast<float>(type->GetLandUnitCapacity()) / 3.0f;
    m_fSums[16] += type->m_fCargoCapacity;
    AddNamedValue(m_DefenseByCombatType, type->GetCombatUnitTypeName(), defense * static_cast<float>(type->m_iMaxHP));
    CConsumptionList attacks;
    type->GetAttackValues(attacks);
    for (const auto& [name, value] : attacks) AddNamedValue(m_AttackValues, name, value);
    m_fUnitCount += 1.0f;
}

void CAIUnitSummary::Merge(const CAIUnitSummary& other) {
    for (int i = 0; i < kSums; ++i) m_fSums[i] += other.m_fSums[i];
    m_fUnitCount += other.m_fUnitCount;
    AddNamedValues(m_DefenseByCombatType, other.m_DefenseByCombatType);
    AddNamedValues(m_AttackValues, other.m_AttackValues);
}

// Asset tallies

void CAIAssetTally::Clear() {
    // The unit summary in m_Units is not touched, which is why Calculate resets it separately.
    m_iCount = 0;
    m_fCityProduction = m_fGold = m_fIron = m_fFood = m_fOil = 0.0f;
}

void CAIAssetTally::AddCityOrResource(const CAIObjectFacts& object) {
    if (object.m_iKind == CAIObjectFacts::kCity) {
        ++m_iCount;
        m_fCityProduction += object.m_fProduction;
    } else if (object.m_iKind == CAIObjectFacts::kResource) {
        ++m_iCount;
        const CString& r = object.m_strResource;
        float* good = r == CString("Gold")   ? &m_fGold
                      : r == CString("Iron") ? &m_fIron
                      : r == CString("Food") ? &m_fFood
                      : r == CString("Oil")  ? &m_fOil
                                             : nullptr;
        // A site with some other good has already raised m_iCount but adds to none of the four
        // sums.
        if (good) *good += object.m_fProduction;
    }
}

// Leaves the units out; AddAll is the variant that merges them too.
void CAIAssetTally::Add(const CAIAssetTally& other) {
    m_iCount += other.m_iCount;
    m_fCityProduction += other.m_fCityProduction;
    m_fGold += other.m_fGold;
    m_fIron += other.m_fIron;
    m_fFood += other.m_fFood;
    m_fOil += other.m_fOil;
}

void CAIAssetTally::AddAll(const CAIAssetTally& other) {
    Add(other);
    m_Units.Merge(other.m_Units);
}

// National summaries

void CAINationalSummary::Calculate(int player, const std::vector<CAIObjectFacts>& objects) {
    m_iPlayer = player;
    m_Assets.Clear();
    m_Assets.m_Units.Reset();
    m_fMaintenanceCosts = 0.0f;
    for (const CAIObjectFacts& o : objects) {
        if (o.m_bRemoved || o.m_iOwner != player) continue;
        if (o.m_iKind == CAIObjectFacts::kUnit && o.m_pType) {
            m_Assets.m_Units.AddUnit(o);
            // Both consumption lists go into one total across all goods. Only negative amounts are
            // costs: -2 adds 2, while +3 adds 0 and does not offset anything.
            for (const auto* list : {&o.m_pType->GetConsumptionList(), &o.m_pType->GetActiveConsumptionList()})
                for (const auto& [good, amount] : *list) m_fMaintenanceCosts += std::max(-amount, 0.0f);
        } else {
            // A unit without a type also ends up here, and AddCityOrResource ignores it because of
            // its kind.
            m_Assets.AddCityOrResource(o);
        }
    }
}

void CAINationalSummary::CalculateAccessibility(int player, int players, const std::vector<CAIObjectFacts>& objects,
                                                const AIDistanceFunction& distance) {
    if (players < 0) players = 0;
    // One slot per player number from 0 to players inclusive, hence the extra one. The loop below
    // rewrites each slot, so old values need no clearing when the size is unchanged.
    if (m_Accessibility.size() != static_cast<size_t>(players) + 1) m_Accessibility.assign(players + 1, 0.0f);
    // The returned pointers refer into objects, so they are good only while that list stays
    // unchanged.
    auto sites = [&objects](int owner) {
        std::vector<const CAIObjectFacts*> out;
        for (const CAIObjectFacts& o : objects)
            if (!o.m_bRemoved && o.m_iOwner == owner &&
                (o.m_iKind == CAIObjectFacts::kCity || o.m_iKind == CAIObjectFacts::kResource))
                out.push_back(&o);
        return out;
    };
    std::vector<const CAIObjectFacts*> own = sites(player);
    for (int i = 0; i <= players; ++i) {
        if (i == player) {
            m_Accessibility[i] = 0.0f;
            continue;
        }
        std::vector<const CAIObjectFacts*> theirs = sites(i);
        // A running mean of the pair distances, nearer pairs weighing more.
        float weight = 0.0f, mean = 0.0f;
        for (const CAIObjectFacts* a : own)
            for (const CAIObjectFacts* b : theirs) {
                float d = distance(a->m_fX, a->m_fY, b->m_fX, b->m_fY);
                // The weight is 2 at distance 0, 1 at 200 and 0.5 at 600. The added 200 also keeps
                // the divisor above zero for sites at the same place.
                float w = 400.0f / (d + 200.0f);
                // Pairs at 200 and 600 give a mean of 200 first, then (600 * 0.5 + 1 * 200) / 1.5
                // = 333.3. The old weight must be used here, so it is raised only afterwards.
                mean = (d * w + weight * mean) / (w + weight);
                weight += w;
            }
        // A mean of 200 or less gives the full 1, and 333.3 gives 0.75. If either side has no
        // sites the mean stays 0 and the result is 1.
        m_Accessibility[i] = std::min(1.0f, 400.0f / (mean + 200.0f));
    }
}

// A number outside the calculated range gives 0, the same value as the player's own slot.
float CAINationalSummary::GetAccessibility(int i) const {
    return i >= 0 && static_cast<size_t>(i) < m_Accessibility.size() ? m_Accessibility[i] : 0.0f;
}

// Capability vectors and profiles

void CAICapabilityVector::Set(int entry, float value) {
    // Entry numbers outside 1 to kEntries are ignored. Entry 14 is kept whole by cutting off the
    // fraction, so 1.9 becomes 1.
    if (entry >= 1 && entry <= kEntries) m_fEntries[entry - 1] = entry == 14 ? std::trunc(value) : value;
}

void CAICapabilityVector::Reset() { *this = CAICapabilityVector{}; }

bool CAICapabilityVector::IsEmpty() const {
    return m_Units.empty() && std::all_of(std::begin(m_fEntries), std::end(m_fEntries), [](float v) { return v == 0; });
}

// Entries add up, but a unit listed in both vectors is kept once. The type tally is not merged
// directly, since AddUnit raises it just for units that are new here.
void CAICapabilityVector::Add(const CAICapabilityVector& other) {
    for (int i = 0; i < kEntries; ++i) m_fEntries[i] += other.m_fEntries[i];
    for (const IAIQuickCombatObject* unit : other.m_Units) AddUnit(unit);
}

// Duplicates are recognised by pointer. Only the pointer is stored, so the unit must outlive its
// place in this list.
void CAICapabilityVector::AddUnit(const IAIQuickCombatObject* unit) {
    if (!unit || std::find(m_Units.begin(), m_Units.end(), unit) != m_Units.end()) return;
    m_Units.push_back(unit);
    if (const CUnitTemplate* type = unit->GetQuickCombatTemplate()) m_UnitTypes.Add(type, 1.0f);
}

// Entry 14 belongs to neither scaling group, so scaling cannot turn it into a fraction.
void CAICapabilityVector::ScaleFirstGroup(float x) {
    for (int e : {1, 10, 15}) m_fEntries[e - 1] *= x;
}

void CAICapabilityVector::ScaleSecondGroup(float x) {
    for (int e : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 17}) m_fEntries[e - 1] *= x;
}

void CAICapabilityProfile::Set(int entry, float value) {
    if (entry >= 1 && entry <= kEntries) m_fEntries[entry - 1] = value;
}

void CAICapabilityProfile::Reset() { *this = CAICapabilityProfile{}; }

// Counters are appended with their duplicates, one per contributing type, so that Subtract can
// later take out exactly one share.
void CAICapabilityProfile::Add(const CAICapabilityProfile& other) {
    for (int i = 0; i < kEntries; ++i) m_fEntries[i] += other.m_fEntries[i];
    for (const auto& [type, n] : other.m_UnitTypes.GetElements()) m_UnitTypes.Add(type, n);
    m_Counters.insert(m_Counters.end(), other.m_Counters.begin(), other.m_Counters.end());
}

void CAICapabilityProfile::Subtract(const CAICapabilityProfile& other) {
    for (int i = 0; i < kEntries; ++i) m_fEntries[i] -= other.m_fEntries[i];
    for (const auto& [type, n] : other.m_UnitTypes.GetElements()) m_UnitTypes.Add(type, -n);
    for (const CUnitTemplate* t : other.m_Counters) {
        auto it = std::find(m_Counters.begin(), m_Counters.end(), t);
        // Removes a single occurrence. If two added types both listed this counter, it remains for
        // the other one.
        if (it != m_Counters.end()) m_Counters.erase(it);
    }
}

// Fills entries and counters but leaves the type tally empty; AddUnitType and RemoveUnitType
// adjust the tally themselves. A null type gives an empty profile.
void CAICapabilityProfile::SetToUnitType(const CUnitTemplate* type) {
    Reset();
    if (!type) return;
    CUnitCapabilityRecord record;
    type->FillCapabilityRecord(record);
    for (int e = 1; e <= kEntries; ++e)
        m_fEntries[e - 1] = e == 14 ? static_cast<float>(record.GetBuildsAirfields()) : record.Get(e - 1);
    // Templates at or below the 0.4 quality threshold are dropped; CanCounter applies the same
    // threshold to the type it is asked about.
    for (const CUnitTemplate* t : record.GetTemplates())
        if (qel::ai::Quality(t) > 0.4f) m_Counters.push_back(t);
}

void CAICapabilityProfile::AddUnitType(const CUnitTemplate* type) {
    CAICapabilityProfile one;
    one.SetToUnitType(type);
    Add(one);
    m_UnitTypes.Add(type, 1.0f);
}

void CAICapabilityProfile::RemoveUnitType(const CUnitTemplate* type) {
    CAICapabilityProfile one;
    one.SetToUnitType(type);
    Subtract(one);
    m_UnitTypes.Add(type, -1.0f);
}

// The weakest of the wanted entries 10, 14 and 15 decides, capped at 2. With 10 and 15 wanted and
// 3 and 0.5 present, the result is 0.5. The vector only says whether an entry is wanted, not how
// much, and wanting none of them gives 2.
float GetCaptureCoverage(const CAICapabilityVector& v, const CAICapabilityProfile& p) {
    float c = 2.0f;
    if (v.Get(10) > 0) c = std::min(p.Get(10), 2.0f);
    if (v.Get(15) > 0) c = std::min({c, p.Get(15), 2.0f});
    if (v.Get(14) > 0) c = std::min({c, p.Get(14), 2.0f});
    return c;
}

// The share of needed entries that are present at all, regardless of amount: needing 10 and 14 but
// having only 10 gives 0.5. Needing none counts as fully satisfied, which also avoids dividing by
// zero.
float GetCaptureSatisfaction(const CAICapabilityVector& v, const CAICapabilityProfile& p) {
    int needed = 0, met = 0;
    for (int e : {10, 14, 15}) {
        float least = e == 14 ? 1.0f : 0.0f;
        bool needs = e == 14 ? v.Get(e) >= least : v.Get(e) > 0;
        if (!needs) continue;
        ++needed;
        if (e == 14 ? p.Get(e) >= least : p.Get(e) > 0) ++met;
    }
    return needed == 0 ? 1.0f : static_cast<float>(met) / static_cast<float>(needed);
}

bool Overlaps(const CAICapabilityVector& v, const CAICapabilityProfile& p) {
    for (int e = 1; e <= CAICapabilityVector::kEntries; ++e) {
        bool wanted = e == 14 ? v.Get(e) >= 1.0f : v.Get(e) > 0;
        if (wanted && p.Get(e) > 0) return true;
    }
    return false;
}

// An empty vector has size 0 and any other at least 1. Entries summing to 9 without units give 3;
// one listed unit adds (1 + 0.5) / 1.5 = 1, making 4.
float GetSize(const CAICapabilityVector& v) {
    if (v.IsEmpty()) return 0.0f;
    float s = std::max(1.0f, std::sqrt(std::max(0.0f, v.Get(4) + v.Get(10) + v.Get(14) + v.Get(15))));
    size_t n = v.m_Units.size();
    return n == 0 ? s : (static_cast<float>(n) + 0.5f) / 1.5f + s;
}

float GetCoverage(const CAICapabilityVector& v, const CAICapabilityProfile& p) {
    float a = GetCaptureCoverage(v, p);
    // With a wanted capture entry wholly absent, no battle could raise the minimum, so the costly
    // simulation is skipped.
    if (a == 0.0f) return 0.0f;
    if (!v.m_Units.empty()) {
        CAIQuickCombat battle;
        // Counts are cut to whole fighters, so 2.7 of a type sends in 2, and a count below 1 sends
        // none.
        for (const auto& [type, n] : p.m_UnitTypes.GetElements())
            for (int i = 0; i < static_cast<int>(n); ++i) battle.AddTypeToSide1(type);
        for (const IAIQuickCombatObject* unit : v.m_Units) battle.AddToSide2(unit);
        battle.Resolve();
        // The battle can only lower the coverage: winning does not make up for a poor capture
        // entry.
        a = std::min(a, battle.GetOutcomeValue());
    }
    return std::min(a, 1.0f);
}

bool CanCounter(const CAICapabilityVector& v, const CUnitTemplate* type) {
    CAIQuickCombatData* data = CAIQuickCombatData::Of(type);
    if (!data || !(qel::ai::Quality(type) > 0.4f)) return false;
    // One listed unit that the type can fight is enough.
    for (const IAIQuickCombatObject* unit : v.m_Units) {
        const CAIQuickCombatPair* pair = data->GetPair(unit->GetQuickCombatTemplate());
        if (pair && pair->CanFight()) return true;
    }
    return false;
}

bool WouldHelp(const CAICapabilityVector& v, const CUnitTemplate* type) {
    // What Overlaps finds in the type's profile, read from its capability
    // record alone: asked for every type and project, a whole profile (with
    // its tally and list of counters) cost several times the answer.
    if (type) {
        CUnitCapabilityRecord record;
        type->FillCapabilityRecord(record);
        // Must keep the same tests as Overlaps and the same entry mapping as SetToUnitType,
        // including the record's numbering from 0; a change there has to be repeated here.
        for (int e = 1; e <= CAICapabilityVector::kEntries; ++e) {
            const bool wanted = e == 14 ? v.Get(e) >= 1.0f : v.Get(e) > 0;
            const float has = e == 14 ? static_cast<float>(record.GetBuildsAirfields()) : record.Get(e - 1);
            if (wanted && has > 0) return true;
        }
    }
    // A type that serves no wanted entry can still help by fighting one of the listed units.
    return CanCounter(v, type);
}

// Composition evaluator

float CAICompositionEvaluator::GetScore() const {
    // Built on the first call and shared by all evaluators afterwards.
    static const CPiecewiseLinearFunction curve = [] {
        CPiecewiseLinearFunction c;
        // Gains flatten as supply outgrows demand: going from none to the wanted amount earns 1,
        // doubling it only 0.5 more.
        const float pts[][2] = {{0, 0}, {0.5f, 0.7f}, {1, 1}, {2, 1.5f}, {3, 1.8f},
                                {4, 1.9f}, {5, 1.95f}, {6, 1.98f}, {9, 2}};
        for (const auto& p : pts) c.SetPoint(p[0], p[1]);
        return c;
    }();
    float score = 0.0f;
    for (int e = 1; e <= CAICapabilityProfile::kEntries; ++e) {
        // Entries beyond the vector's range have no counterpart in it, so their weights come from
        // the evaluator's own transport fields.
        float w = e <= CAICapabilityVector::kEntries ? m_pWanted->Get(e) : e == 18 ? m_fLandTransport : m_fAirTransport;
        // Wanting 4 and having 2 gives a ratio of 0.5, so 0.7 * 2 = 1.4. The test for w above zero
        // also protects the division.
        if (w > 0) score += curve.GetValue(m_pPresent->Get(e) / w) * std::sqrt(w);
    }
    CAIUnitTypeTally shares;
    // The present types are matched against the wanted ones first, because GetGroupValue needs the
    // resulting shares to fill cost and weighted.
    GetKillShares(m_pPresent->m_UnitTypes, m_pWanted->m_UnitTypes, shares);
    float cost = 0.0f, weighted = 0.0f;
    GetGroupValue(m_pWanted->m_UnitTypes, shares, cost, weighted);
    float v = 0.0f;
    for (const auto& [type, n] : m_pWanted->m_UnitTypes.GetElements())
        v += n * static_cast<float>(type->m_iProductionCost);
    // The average of both values relative to the total cost v, scaled by a root so that large
    // groups do not swamp the entries. With v 500 and both values 250, this adds about 10 * 0.5 =
    // 5.
    if (v > 0.0f) score += std::sqrt(0.2f * v) * (0.5f * cost + 0.5f * weighted) / (v + 0.1f);
    return score;
}

// Adds the type to the shared present profile, scores again and takes it out. The profile is
// changed in between, so the removal must follow before anything else reads it.
float CAICompositionEvaluator::GetMarginalScore(const CUnitTemplate* type) {
    float before = GetScore();
    m_pPresent->AddUnitType(type);
    float after = GetScore();
    m_pPresent->RemoveUnitType(type);
    return after - before;
}

// The excluded object is matched by pointer, so another object at the same position still counts.
float NearestDistance(float x, float y, const std::vector<const CAIObjectFacts*>& objects,
                      const AIDistanceFunction& distance, const CAIObjectFacts* excluded) {
    float best = kEvaluationNone;
    for (const CAIObjectFacts* o : objects)
        if (o != excluded) best = std::min(best, distance(x, y, o->m_fX, o->m_fY));
    return best;
}
