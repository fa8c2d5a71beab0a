/*
 * Finds the cheapest ways over a graph of regions and roads from many starts at once and keeps
 * them in sets that outlive the search. A caller resets the search, gives settings and starts,
 * runs Search or SearchRegions and then exports. Working states lie in one table by point index
 * and are valid only under the current generation stamp, so a new round needs no clearing.
 * Exported items name their predecessors by index and find the objects near their way on first
 * read, under a lock. Cleared sets hand their memory to a shared pool.
 */
#include "ai/RegionPathwaySearch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

#include "ai/AIRegions.h"
#include "ai/GenericRegion.h"
#include "rules/UnitTemplate.h"
#include "world/WorldObjects.h"

namespace {

// Guards the totals shared by all searches, which may end on several threads at once.
std::mutex g_RegionSearchCountersMutex;

bool IsLandish(int c) { return c == CPathfinderPoint::kClassLand || c == CPathfinderPoint::kClassCity; }

// The cast holds because a point that is no road is a region. Roads and null both give null, which
// callers take as having no terms or neighbours of a region.
const CGenericRegion* AsRegion(const CPathfinderPoint* p) {
    return p && !p->IsRoad() ? static_cast<const CGenericRegion*>(p) : nullptr;
}

}  // namespace

CRegionSearchCounters& CRegionPathwaySearch::Counters() {
    static CRegionSearchCounters counters;
    return counters;
}

// A search counts in its own members and adds them here once at its end, so the lock is not taken
// on every step. The own counts are then zeroed, or the next flush would add them again.
void CRegionPathwaySearch::FlushCounts() {
    std::lock_guard<std::mutex> lock(g_RegionSearchCountersMutex);
    CRegionSearchCounters& totals = Counters();
    totals.m_iSearches += m_Counts.m_iSearches;
    totals.m_iPops += m_Counts.m_iPops;
    totals.m_iRequeues += m_Counts.m_iRequeues;
    m_Counts = CRegionSearchCounters();
}

inline CRegionPathwaySearch::CPointState& CRegionPathwaySearch::StateOf(const CPathfinderPoint& p) {
    return StateAt(p.m_iIndex, p);
}

// The index comes separately so that a caller who has it from the edge table need not read the
// point. The reference holds only until the table grows, which any call for a point beyond its end
// may cause.
inline CRegionPathwaySearch::CPointState& CRegionPathwaySearch::StateAt(int index, const CPathfinderPoint& p) {
    const size_t i = static_cast<size_t>(index);
    return i < m_States.size() ? m_States[i] : GrowStatesFor(p);
}

const CRegionPathwaySearch::CPointState* CRegionPathwaySearch::FindState(const CPathfinderPoint& p) const {
    const size_t i = static_cast<size_t>(p.m_iIndex);
    return i < m_States.size() ? &m_States[i] : nullptr;
}

CRegionPathwaySearch::CPointState& CRegionPathwaySearch::GrowStatesFor(const CPathfinderPoint& p) {
    // The manager's table grew since the last reset (or the point is not of it).
    const size_t count = m_pManager ? static_cast<size_t>(std::max(m_pManager->GetPointCount(), 0)) : 0;
    m_States.resize(std::max(count, static_cast<size_t>(p.m_iIndex) + 1));
    return m_States[static_cast<size_t>(p.m_iIndex)];
}

// Measures the distance of each adjacency ahead of the searches, which then read the kept values
// instead of writing them, as long as no centre moves. An edge table that already exists is left
// as it is.
void CRegionPathwaySearch::MeasureCentreDistances() const {
    if (!m_pManager) return;
    for (const CGenericRegion* p : m_pManager->GetRegions())
        if (p)
            for (const CAdjacentRegionDesc& a : p->m_Adjacency)
                if (a.m_pRegion) CentreDistance(*p, a);
    if (m_pManager->GetEdgeTable()) return;
    // The same edges in point order, for the searches that follow.
    CGenericRegionManager::CEdgeTable& table = m_pManager->EdgeTableToFill();
    const int count = m_pManager->GetPointCount();
    // The edges of point i lie from m_Starts[i] up to m_Starts[i + 1], hence one entry more than
    // there are points. With no edges at point 0, two at point 1 and three at point 2 the starts
    // are 0, 0, 2, 5.
    table.m_Starts.assign(static_cast<size_t>(std::max(count, 0)) + 1, 0);
    table.m_Edges.clear();
    for (int i = 0; i < count; ++i) {
        // Written before the point is looked at, so that roads and gaps get an empty range instead
        // of a wrong one.
        table.m_Starts[static_cast<size_t>(i)] = static_cast<uint32_t>(table.m_Edges.size());
        const CGenericRegion* p = AsRegion(m_pManager->GetPoint(i));
        if (!p) continue;
        for (const CAdjacentRegionDesc& a : p->m_Adjacency)
            if (CGenericRegion* q = a.m_pRegion)
                table.m_Edges.push_back({q, CentreDistance(*p, a), q->m_iIndex, q->m_iKind, q->m_iClass});
    }
    table.m_Starts.back() = static_cast<uint32_t>(table.m_Edges.size());
}

CRegionPathwaySearch::CRegionPathwaySearch(CGenericRegionManager* manager) : m_pManager(manager) {
    // Relations and factors are indexed by player number, so there is one entry more than players.
    // The state table is not sized here; Reset does that.
    const int n = PlayerCount();
    m_Relations.assign(static_cast<size_t>(n) + 1, kNeutral);
    m_Factors.assign(static_cast<size_t>(n) + 1, {});
    m_Speeds.SetAllOne();
}

int CRegionPathwaySearch::PlayerCount() const { return m_pManager ? std::max(m_pManager->GetPlayerCount(), 0) : 0; }

// Set-up

void CRegionPathwaySearch::Reset() {
    m_bReady = true;
    const int n = PlayerCount();
    m_Factors.assign(static_cast<size_t>(n) + 1, {});
    m_iPerspective = 0;
    SetPerspective(0);
    m_Speeds.SetAllOne();
    m_fMaxDistance = kNone;
    m_fLandFactor = m_fWaterFactor = 1.0f;
    m_bCityAsLand = m_bCityAsWater = false;
    m_iMaxTransitions = -1;
    m_fTransitionPenalty = 0.0f;
    m_Queue.clear();
    m_iHead = 0;
    m_Heap.clear();
    m_pStopAt = nullptr;
    m_bStoppedEarly = false;
    m_StartRegions.clear();
    m_StartItems.clear();
    m_bTargetMarked = false;
    m_Reached.clear();
    // The table grows but is not shrunk, so its states and their old stamps stay in place.
    if (m_pManager && m_States.size() < static_cast<size_t>(m_pManager->GetPointCount()))
        m_States.resize(static_cast<size_t>(m_pManager->GetPointCount()));
    // The new number makes the reached and target stamps of all states stale at once. A target
    // marked before a reset is therefore forgotten and has to be marked again.
    if (++m_iGeneration > 2000000000) {
        // Stamps of the former round would look current again.
        m_States.assign(m_States.size(), CPointState());
        m_iGeneration = 1;
    }
}

// The factor setters and presets read these relations at the moment they are called, so a later
// change of perspective does not alter factors already handed out.
void CRegionPathwaySearch::SetPerspective(int player) {
    m_iPerspective = player;
    const int n = PlayerCount();
    m_Relations.assign(static_cast<size_t>(n) + 1, kNeutral);
    for (int i = 0; i <= n; ++i) m_Relations[i] = m_pManager ? m_pManager->GetRelation(player, i) : kNeutral;
}

void CRegionPathwaySearch::CopyRelations(const std::vector<int>& relations) {
    // Copies the entries both lists have; further players keep their relation, and the perspective
    // itself is not changed.
    for (size_t i = 0; i < m_Relations.size() && i < relations.size(); ++i) m_Relations[i] = relations[i];
}

void CRegionPathwaySearch::SetSpeedsFromUnitType(const CUnitTemplate& type) {
    const CMovementRates& rates = type.GetMovementRates();
    // A kind whose product is 0 is closed to Search, which refuses steps and starts without a
    // speed above 0. SearchRegions does not look at speeds.
    for (int k = 0; k < CTerrainMultipliers::kCount; ++k) m_Speeds.Set(k, rates.GetRate(k) * rates.GetRateFactor());
}

void CRegionPathwaySearch::ClearFactors() {
    for (auto& f : m_Factors) f = {};
}

// Factors 0, 1 and 2 weigh presence, strength and influence in the cost and so steer the way.
// Factors 3, 4 and 5 make the presence risk, strength danger and influence risk, which are summed
// along the way without steering it. An index out of range reads as 0, the value that switches a
// factor off.
float CRegionPathwaySearch::GetFactor(int player, int factor) const {
    if (player < 1 || static_cast<size_t>(player) >= m_Factors.size() || factor < 0 || factor > 5) return 0.0f;
    return m_Factors[player][factor];
}

// Players with another relation keep the value they had, unlike in SetFactorByRelation, which
// rewrites the factor for each player.
void CRegionPathwaySearch::SetFactorForRelation(int factor, int relation, float value) {
    if (factor < 0 || factor > 5) return;
    for (size_t i = 1; i < m_Factors.size(); ++i)
        if (m_Relations[i] == relation) m_Factors[i][factor] = value;
}

// The player himself gets 0 whatever his relation to the perspective, and so does anyone whose
// relation fits none of the three values. With 25, 800 and 800 an ally costs 25, and a neutral as
// much as an enemy.
void CRegionPathwaySearch::SetFactorByRelation(int factor, int player, float allied, float neutral, float war) {
    if (factor < 0 || factor > 5) return;
    for (size_t i = 1; i < m_Factors.size(); ++i) {
        const int r = m_Relations[i];
        float v = 0.0f;
        if (static_cast<int>(i) == player) v = 0.0f;
        else if (r >= 3) v = allied;
        else if (r == kNeutral) v = neutral;
        else if (r == kWar) v = war;
        m_Factors[i][factor] = v;
    }
}

// With the three cost factors at 0 the way ignores the other players, yet the danger from those at
// war is still summed, so a caller can read how dangerous the plain way is.
void CRegionPathwaySearch::ApplyNoThreatPreset(int player) {
    for (int f : {0, 1, 2}) SetFactorByRelation(f, player, 0.0f, 0.0f, 0.0f);
    for (int f : {3, 4, 5}) SetFactorByRelation(f, player, 0.0f, 0.0f, 1.0f);
}

// A neutral's presence is avoided like an enemy's, but his strength adds nothing. An enemy region
// costs 800 for presence, 50 for each unit of strength and up to 800 more as his influence nears
// 1.
void CRegionPathwaySearch::ApplyThreatAvoidancePreset(int player) {
    SetFactorByRelation(0, player, 25.0f, 800.0f, 800.0f);
    SetFactorByRelation(1, player, 0.0f, 0.0f, 50.0f);
    SetFactorByRelation(2, player, 0.0f, 100.0f, 800.0f);
    for (int f : {3, 4, 5}) SetFactorByRelation(f, player, 0.0f, 0.0f, 1.0f);
}

void CRegionPathwaySearch::ApplyRiskPreset(int neutralMode, int enemyMode, float strength) {
    // Written as a negated comparison so that a value that is not a number is raised as well. The
    // floor bounds the strength factor at 200 / 0.1 = 2000, and a larger strength makes enemy
    // strength cheaper to pass.
    if (!(strength > 0.1f)) strength = 0.1f;
    // Needed because SetFactorForRelation touches one relation at a time and would leave the
    // factors of an earlier preset on the others.
    ClearFactors();
    for (int f : {4, 3, 5}) SetFactorForRelation(f, kWar, 1.0f);
    if (neutralMode == 1 || neutralMode == 2) SetFactorForRelation(0, kNeutral, 100.0f);
    if (enemyMode == 1 || enemyMode == 2) {
        SetFactorForRelation(1, kWar, 200.0f / strength);
        SetFactorForRelation(0, kWar, 200.0f);
        if (enemyMode == 2) SetFactorForRelation(2, kWar, 200.0f);
    }
}

// Cost terms

namespace {

// Sum over the players of factor x value, for factors above 0.
template <class Value>
float SumTerm(const std::vector<std::array<float, 6>>& factors, int f, Value value) {
    // Players whose factor is 0 are skipped before their value is asked, which spares the look
    // into the region.
    float sum = 0.0f;
    for (size_t i = 1; i < factors.size(); ++i)
        if (factors[i][f] > 0.0f) sum += factors[i][f] * value(static_cast<int>(i));
    return sum;
}

// 1 - the product over the players of (1 - factor x value), for factors above 0.
template <class Value>
float RiskTerm(const std::vector<std::array<float, 6>>& factors, int f, Value value) {
    // Treats the players' risks as independent chances. Two players with factor 1 and value 0.5
    // leave 0.5 x 0.5 = 0.25, so the risk is 0.75.
    float product = 1.0f;
    for (size_t i = 1; i < factors.size(); ++i)
        if (factors[i][f] > 0.0f) product *= 1.0f - factors[i][f] * value(static_cast<int>(i));
    return 1.0f - product;
}

}  // namespace

// This and the five methods after it work a term out straight from the region, as the starts need
// it. The steps of a search take the same terms from ComputeTermsOf, so a change to one formula
// has to be made in both places.
float CRegionPathwaySearch::GetPresenceCost(const CGenericRegion& r) const {
    return SumTerm(m_Factors, 0, [&](int i) { return r.HasObjectsOf(i); });
}

float CRegionPathwaySearch::GetStrengthCost(const CGenericRegion& r) const {
    return SumTerm(m_Factors, 1, [&](int i) { return r.GetStrengthOf(i); });
}

float CRegionPathwaySearch::GetInfluenceCost(const CGenericRegion& r) const {
    return SumTerm(m_Factors, 2, [&](int i) { return r.GetPresence(i); });
}

float CRegionPathwaySearch::GetPresenceRisk(const CGenericRegion& r) const {
    return RiskTerm(m_Factors, 3, [&](int i) { return r.HasObjectsOf(i); });
}

float CRegionPathwaySearch::GetStrengthDanger(const CGenericRegion& r) const {
    return SumTerm(m_Factors, 4, [&](int i) { return r.GetStrengthOf(i); });
}

float CRegionPathwaySearch::GetInfluenceRisk(const CGenericRegion& r) const {
    return RiskTerm(m_Factors, 5, [&](int i) { return r.GetPresence(i); });
}

namespace {
// Searches on several threads draw their stamps from here, hence the atomic counter.
std::atomic<int> g_iTermsStamps{0};
}  // namespace

// Opens a new round for TakeSpread and picks the table of terms the search will read. It must run
// before the first step and after the last change of the factors, since TermsAt trusts the chosen
// table without comparing factors again.
void CRegionPathwaySearch::NewTermsStamp() {
    if (++m_iSpreadRound <= 0) {  // after a wrap: 0 is what a point holds once its values change
        for (CPointState& state : m_States) state.m_iSpreadStamp = 0;
        m_iSpreadRound = 1;
    }
    // The terms worked out before for the same factors still hold while the
    // regions stay (they change between turns); else the least used table
    // is worked out again.
    const unsigned revision = m_pManager ? m_pManager->GetRegionsRevision() : 0;
    ++m_uTermsUses;
    size_t chosen = 0;
    for (size_t k = 0; k < m_TermsTables.size(); ++k) {
        STermsTable& table = m_TermsTables[k];
        // The factors are compared exactly and the revision must match, so terms are reused only
        // for the same question asked of unchanged regions. A search with other factors leaves
        // this table alone while a less recently used one exists.
        if (table.m_iStamp != 0 && table.m_uRevision == revision && table.m_Factors == m_Factors) {
            table.m_uLastUse = m_uTermsUses;
            m_iTermsTable = k;
            return;
        }
        if (table.m_uLastUse < m_TermsTables[chosen].m_uLastUse) chosen = k;
    }
    STermsTable& table = m_TermsTables[chosen];
    m_iTermsTable = chosen;
    table.m_Factors = m_Factors;
    table.m_uRevision = revision;
    table.m_uLastUse = m_uTermsUses;
    // A fresh stamp makes the old entries of the table stale without clearing them; each is worked
    // out when a step first enters its region.
    int stamp = ++g_iTermsStamps;
    if (stamp <= 0) {  // after a wrap: 0 is what fresh regions hold
        g_iTermsStamps = 1;
        stamp = 1;
    }
    table.m_iStamp = stamp;
    // Players whose six factors are all zero add nothing to any term.
    table.m_Players.clear();
    // Players are listed in rising order, the order the Get... terms use, so that the float sums
    // come out the same.
    for (size_t i = 1; i < m_Factors.size(); ++i)
        if (std::any_of(m_Factors[i].begin(), m_Factors[i].end(), [](float f) { return f > 0.0f; }))
            table.m_Players.push_back(static_cast<int>(i));
}

// Asked for every step of a search, and mostly answered from the region:
// the check stays inline, the sums are made apart.
inline const CRegionSearchTerms& CRegionPathwaySearch::TermsOf(const CGenericRegion& r) const {
    return TermsAt(r.m_iIndex, r);
}

// The reference is good until the next call that has to compute, because computing may enlarge the
// table and move its entries.
inline const CRegionSearchTerms& CRegionPathwaySearch::TermsAt(int index, const CGenericRegion& r) const {
    const size_t i = static_cast<size_t>(index);
    const STermsTable& table = m_TermsTables[m_iTermsTable];
    if (i < table.m_Terms.size() && table.m_Terms[i].m_iStamp == table.m_iStamp) return table.m_Terms[i];
    return ComputeTermsOf(r);
}

const CRegionSearchTerms& CRegionPathwaySearch::ComputeTermsOf(const CGenericRegion& r) const {
    const size_t index = static_cast<size_t>(r.m_iIndex);
    STermsTable& table = m_TermsTables[m_iTermsTable];
    if (index >= table.m_Terms.size()) {
        const size_t count = m_pManager ? static_cast<size_t>(std::max(m_pManager->GetPointCount(), 0)) : 0;
        table.m_Terms.resize(std::max(count, index + 1));
    }
    CRegionSearchTerms& t = table.m_Terms[index];
    t.m_iStamp = table.m_iStamp;
    // The six Get... terms in one walk over the players: each player's value
    // is asked once, and every sum and product runs in the same order.
    uint64_t owners = 0;  // players 0..63 with an object here
    bool ownersKnown = false;
    auto hasObjects = [&](int player) {
        if (player >= 64) return r.HasObjectsOf(player);
        if (!ownersKnown) {
            // One walk over the objects answers for all players below 64, and it is made only once
            // a presence factor asks. An object of player 3 sets bit 3, which the shift below
            // reads back as 1.
            for (const CAIRegionObject* o : r.m_Objects)
                if (o->GetOwner() >= 0 && o->GetOwner() < 64) owners |= uint64_t{1} << o->GetOwner();
            ownersKnown = true;
        }
        return (owners >> player) & 1 ? 1.0f : 0.0f;
    };
    float strengthCost = 0.0f, presenceCost = 0.0f, influenceCost = 0.0f, strengthDanger = 0.0f;
    float presenceSafe = 1.0f, influenceSafe = 1.0f;
    for (const int player : table.m_Players) {
        const std::array<float, 6>& f = m_Factors[static_cast<size_t>(player)];
        if (f[0] > 0.0f || f[3] > 0.0f) {
            const float has = hasObjects(player);
            if (f[0] > 0.0f) presenceCost += f[0] * has;
            if (f[3] > 0.0f) presenceSafe *= 1.0f - f[3] * has;
        }
        if (f[1] > 0.0f || f[4] > 0.0f) {
            const float strength = r.GetStrengthOf(player);
            if (f[1] > 0.0f) strengthCost += f[1] * strength;
            if (f[4] > 0.0f) strengthDanger += f[4] * strength;
        }
        if (f[2] > 0.0f || f[5] > 0.0f) {
            const float presence = r.GetPresence(player);
            if (f[2] > 0.0f) influenceCost += f[2] * presence;
            if (f[5] > 0.0f) influenceSafe *= 1.0f - f[5] * presence;
        }
    }
    t.m_fStrengthCost = strengthCost;
    t.m_fPresenceCost = presenceCost;
    t.m_fInfluenceCost = influenceCost;
    t.m_fStrengthDanger = strengthDanger;
    t.m_fPresenceRisk = 1.0f - presenceSafe;
    t.m_fInfluenceRisk = 1.0f - influenceSafe;
    return t;
}

// The distance is kept in the adjacency together with the four coordinates it was measured for. If
// either centre has moved since, the comparison fails and it is measured again, so no one has to
// reset it.
float CRegionPathwaySearch::CentreDistance(const CPathfinderPoint& p, const CAdjacentRegionDesc& a) const {
    const CGenericRegion& q = *a.m_pRegion;
    if (a.m_fFromX != p.m_fX || a.m_fFromY != p.m_fY || a.m_fToX != q.m_fX || a.m_fToY != q.m_fY) {
        a.m_fCentreDistance = m_pManager->GetDistance(p.m_fX, p.m_fY, q.m_fX, q.m_fY);
        a.m_fFromX = p.m_fX;
        a.m_fFromY = p.m_fY;
        a.m_fToX = q.m_fX;
        a.m_fToY = q.m_fY;
    }
    return a.m_fCentreDistance;
}

// Starts and targets

void CRegionPathwaySearch::AddStartRegion(CGenericRegion* region) {
    // Doubles are not filtered out. A region added twice is queued twice, but TakeSpread refuses
    // the second turn and the list of reached points takes it once.
    if (region) m_StartRegions.push_back(region);
}

// Starts kept as items can be roads and can carry a cost and time of their own. Only Search uses
// them; SearchRegions drops them.
void CRegionPathwaySearch::AddStartItem(CPathfinderPoint* point) {
    if (!point) return;
    auto item = std::make_unique<CRegionPathwayItem>();
    item->m_pPoint = point;
    m_StartItems.push_back(std::move(item));
}

void CRegionPathwaySearch::AddStartAt(float x, float y) {
    if (m_pManager) AddStartRegion(m_pManager->GetRegionAt(x, y));
}

void CRegionPathwaySearch::AddStartPoint(int index) {
    CPathfinderPoint* point = m_pManager ? m_pManager->GetPoint(index) : nullptr;
    if (!point) return;
    if (point->IsRoad())
        AddStartItem(point);
    else
        AddStartRegion(static_cast<CGenericRegion*>(point));
}

void CRegionPathwaySearch::AddStartsWithObjectsOf(int player) {
    if (!m_pManager) return;
    for (CGenericRegion* r : m_pManager->GetRegions())
        if (r->CountObjectsOf(player) >= 1) AddStartRegion(r);
}

void CRegionPathwaySearch::AddStartsWithCitiesAndSitesOf(int player) {
    if (!m_pManager) return;
    for (CGenericRegion* r : m_pManager->GetRegions())
        if (r->CountCitiesAndResourceSitesOf(player) >= 1) AddStartRegion(r);
}

// The flags combine: an object that fits one of those given is enough, and a region is added once
// however many objects match. Cities and airfields are tested first because they need no unit
// type, without which the remaining tests cannot be made.
void CRegionPathwaySearch::AddStartsWithAssetsOf(int player, int flags) {
    if (!m_pManager) return;
    auto matches = [flags](const CAIRegionObject& o) {
        if ((flags & kCities) && o.IsCity()) return true;
        if ((flags & kAirfields) && o.m_bAirfield) return true;
        const CUnitTemplate* t = o.IsUnit() ? o.m_Facts.m_pType : nullptr;
        if (!t) return false;
        if ((flags & kAirCarriers) && t->CanCarryAirUnits() && t->CanLaunchContainedAirUnits()) return true;
        if ((flags & kLandCarriers) && t->CanCarryLandUnits()) return true;
        if ((flags & kCaptors) && ((t->IsWaterUnit() && t->m_bCanCaptureResources) || t->m_bCanCaptureCities))
            return true;
        return (flags & kAir) && t->IsAirUnit();
    };
    for (CGenericRegion* r : m_pManager->GetRegions())
        if (std::any_of(r->m_Objects.begin(), r->m_Objects.end(),
                        [&](const CAIRegionObject* o) { return o->GetOwner() == player && matches(*o); }))
            AddStartRegion(r);
}

CPathfinderPoint* CRegionPathwaySearch::MarkTargetAt(float x, float y) {
    CGenericRegion* region = m_pManager ? m_pManager->GetRegionAt(x, y) : nullptr;
    MarkTarget(region);
    return region;
}

// A mark does not stop the search; it lets Search drop steps dearer than the cheapest marked point
// reached so far, and lets Export note the best distance and time among the targets.
void CRegionPathwaySearch::MarkTarget(CPathfinderPoint* point) {
    if (!point) return;
    StateOf(*point).m_iTargetStamp = m_iGeneration;
    m_bTargetMarked = true;
}

// Two searches with equal keys have the same settings and the same start regions in the same
// order. It has to be asked before searching, since taking the starts empties their list. Start
// items and marked targets are not part of the key, so with them, or without a start region, the
// result is empty.
std::string CRegionPathwaySearch::GetSettingsKey() const {
    if (!m_StartItems.empty() || m_bTargetMarked || m_StartRegions.empty()) return {};
    std::string key;
    auto put = [&key](const auto& value) {
        key.append(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    put(m_pManager);
    put(m_iPerspective);
    put(m_fLandFactor);
    put(m_fWaterFactor);
    put(m_fMaxDistance);
    put(m_bCityAsLand);
    put(m_bCityAsWater);
    put(m_fTransitionPenalty);
    put(m_iMaxTransitions);
    for (int k = 0; k < CTerrainMultipliers::kCount; ++k) put(m_Speeds.Get(k));
    // The length goes in ahead of each list, so that the end of one cannot be read as the
    // beginning of the next.
    put(m_Relations.size());
    for (int r : m_Relations) put(r);
    put(m_Factors.size());
    for (const auto& f : m_Factors) put(f);
    put(m_StartRegions.size());
    for (const CGenericRegion* r : m_StartRegions) put(r->m_iIndex);
    return key;
}

// Searching

bool CRegionPathwaySearch::IsCityFriendly(const CGenericRegion& region, int player) const {
    // A city region whose city is gone counts as not friendly. Otherwise the owner must be the
    // player himself or stand at relation 3 or above.
    const IWorldPoi* city = region.GetCity();
    if (!city) return false;
    const int owner = city->GetOwner();
    if (owner == player) return true;
    return m_pManager && m_pManager->GetRelation(player, owner) >= 3;
}

float CRegionPathwaySearch::SpeedOfStart(const CPathfinderPoint& p) const {
    // The flags matter for cities alone. With both set, land wins, as it also does for the arrival
    // class in StartPoint.
    if (p.m_iClass != CPathfinderPoint::kClassCity) return m_Speeds[p.m_iClass];
    float speed = m_Speeds[p.m_iClass];
    if (m_bCityAsWater) speed = m_Speeds[CPathfinderPoint::kClassWater];
    if (m_bCityAsLand) speed = m_Speeds[CPathfinderPoint::kClassLand];
    return speed;
}

void CRegionPathwaySearch::StartPoint(CPathfinderPoint& p, float itemCost, float itemTime, float t4, float t3,
                                      float t5) {
    CPointState& s = StateOf(p);
    s.m_fCost = itemCost;
    s.m_fDistance = 0.0f;
    s.m_fTime = itemTime;
    s.m_fTerm4 = t4;
    s.m_fTerm3 = t3;
    s.m_fTerm5 = t5;
    s.m_iTransitions = 0;
    s.m_pPredecessor = nullptr;
    s.m_iSpreadStamp = 0;
    // A point started twice must enter the list once, or Export would make its item a second time.
    // The stamp therefore has to be compared before it is renewed on the next line.
    if (s.m_iReachedStamp != m_iGeneration) m_Reached.push_back(&p);
    s.m_iReachedStamp = m_iGeneration;
    // The arrival class is the medium a point was entered from. A city start without a flag keeps
    // the city class, so the first step out of it counts as no transition, whether to land or to
    // water.
    s.m_iArrivalClass = p.m_iClass;
    const CGenericRegion* region = AsRegion(&p);
    if (region && region->m_iClass == CPathfinderPoint::kClassCity && region->GetCity()) {
        if (m_bCityAsLand)
            s.m_iArrivalClass = CPathfinderPoint::kClassLand;
        else if (m_bCityAsWater)
            s.m_iArrivalClass = CPathfinderPoint::kClassWater;
    }
    m_Queue.push_back(&p);
}

void CRegionPathwaySearch::TakeStarts(bool regionsOnly) {
    for (CGenericRegion* r : m_StartRegions) {
        // Starts on closed ground are dropped in Search. SearchRegions works with distance factors
        // instead of speeds, so it takes them all.
        if (!regionsOnly && !(SpeedOfStart(*r) > 0.0f)) continue;
        const float entry = GetStrengthCost(*r) + GetPresenceCost(*r) + GetInfluenceCost(*r);
        StartPoint(*r, entry, 0.0f, GetStrengthDanger(*r), GetPresenceRisk(*r), GetInfluenceRisk(*r));
    }
    // The starts are used up by a search; a second one needs them added again.
    m_StartRegions.clear();
    if (!regionsOnly)
        for (auto& item : m_StartItems) {
            CPathfinderPoint* p = item->m_pPoint;
            if (!(SpeedOfStart(*p) > 0.0f)) continue;
            const CGenericRegion* r = AsRegion(p);
            const float entry = r ? GetStrengthCost(*r) + GetPresenceCost(*r) + GetInfluenceCost(*r) : 0.0f;
            StartPoint(*p, entry + item->m_fCost, item->m_fTime, r ? GetStrengthDanger(*r) : 0.0f,
                       r ? GetPresenceRisk(*r) : 0.0f, r ? GetInfluenceRisk(*r) : 0.0f);
        }
    m_StartItems.clear();
}

// Entering a city is free, and the change is counted on leaving it. Land, city, water is one
// transition, on the last step; water, city, water is none. Chains of cities work too, since the
// arrival class is handed on from city to city.
bool CRegionPathwaySearch::CountsTransition(const CPathfinderPoint& from, const CPointState& state, int cq) const {
    const int cp = from.m_iClass;
    if (cp == cq) return false;
    constexpr int W = CPathfinderPoint::kClassWater, L = CPathfinderPoint::kClassLand, C = CPathfinderPoint::kClassCity;
    if (cp == W && cq == L) return true;
    if (cp == L && cq == W) return true;
    if (cp == C) {
        const int ap = state.m_iArrivalClass;
        return (ap == L && cq == W) || (ap == W && cq == L);
    }
    return false;
}

bool CRegionPathwaySearch::TakeSpread(CPointState& p) const {
    // A point queued again before it was taken comes out once more with the
    // values it already spread: each neighbour holds as good a cost by then.
    if (p.m_iSpreadStamp == m_iSpreadRound) return false;
    p.m_iSpreadStamp = m_iSpreadRound;
    return true;
}

namespace {
// The heap's order: the later of two comes out after the other.
struct SLater {
    template <class Q>
    bool operator()(const Q& a, const Q& b) const {
        // The standard heap puts the greatest element in front, so the reversed comparison brings
        // out the smallest key.
        return a.m_uKey > b.m_uKey;
    }
};

// The cost's bits made to sort as the floats do, then the queue order: one
// comparison orders (cost, order).
uint64_t HeapKey(float cost, uint32_t order) {
    // Flipping the sign bit puts positive costs above negative ones, and flipping all bits of a
    // negative cost reverses their order. Cost 1 becomes 0xbf800000 and cost 2 becomes 0xc0000000,
    // which compare rightly as integers. The order in the low half lets the earlier of two equal
    // costs out first, so that the same input gives the same ways.
    uint32_t bits;
    std::memcpy(&bits, &cost, sizeof bits);
    bits ^= (bits >> 31) ? 0xffffffffu : 0x80000000u;
    return (uint64_t{bits} << 32) | order;
}
}  // namespace

inline void CRegionPathwaySearch::Push(CPathfinderPoint* point, float cost) {
    m_Heap.push_back({HeapKey(cost, m_uQueued++), point});
    std::push_heap(m_Heap.begin(), m_Heap.end(), SLater());
}

inline CPathfinderPoint* CRegionPathwaySearch::PopCheapest() {
    std::pop_heap(m_Heap.begin(), m_Heap.end(), SLater());
    CPathfinderPoint* p = m_Heap.back().m_pPoint;
    m_Heap.pop_back();
    return p;
}

void CRegionPathwaySearch::QueueStarts() {
    // A way's cost only grows along it, so the cheapest point queued has its
    // final way: it is settled and spreads once.
    m_Heap.clear();
    m_uQueued = 0;
    for (CPathfinderPoint* p : m_Queue) Push(p, StateOf(*p).m_fCost);
    m_Queue.clear();
}

// Works through a plain queue, first in first out, and not by cost. A point may thus spread before
// its cheapest way is known and is queued again whenever a cheaper one turns up. The result is
// final once the queue has run dry, so there is no early stop here and targets do not cut it
// short.
void CRegionPathwaySearch::SearchRegions(int player, bool friendlyCity) {
    ++m_Counts.m_iSearches;
    m_bReady = false;
    m_bStoppedEarly = false;
    m_iPerspective = player;
    NewTermsStamp();
    // City starts arrive as land unless friendly, and then as water without the flag.
    std::vector<CGenericRegion*> starts = m_StartRegions;
    TakeStarts(true);
    for (CGenericRegion* r : starts)
        if (r->m_iClass == CPathfinderPoint::kClassCity && r->GetCity())
            StateOf(*r).m_iArrivalClass = !IsCityFriendly(*r, player) || friendlyCity ? CPathfinderPoint::kClassLand
                                                                             : CPathfinderPoint::kClassWater;
    const CGenericRegionManager::CEdgeTable* edges = m_pManager ? m_pManager->GetEdgeTable() : nullptr;
    while (m_iHead < m_Queue.size()) {
        CPathfinderPoint* p = m_Queue[m_iHead++];
        ++m_Counts.m_iPops;
        const CGenericRegion* pr = AsRegion(p);
        if (!pr) continue;
        // Copied: growing the table for a new point may move the states.
        CPointState& ps = StateOf(*p);
        if (!TakeSpread(ps)) continue;
        const CPointState sp = ps;
        const int l = IsLandish(p->m_iClass) ? 1 : 0;
        // Inlined into both loops: it runs for every edge.
        auto relax = [&](CGenericRegion* q, int qIndex, int qClass, float d) __attribute__((always_inline)) {
            // Counts the ends of the step that lie on land or in a city: none takes the water
            // factor, both take the land factor, one takes the mean. With water 1 and land 3 a
            // mixed step of 100 costs 200.
            const int l2 = l + (IsLandish(qClass) ? 1 : 0);
            const float step = l2 == 0 ? d * m_fWaterFactor
                               : l2 == 1 ? d * (m_fWaterFactor / 2.0f + m_fLandFactor / 2.0f)
                                         : d * m_fLandFactor;
            // A friendly city is entered as land, so coming from water counts as a transition,
            // while entering another city does not. For player 0 each city is treated as friendly.
            int cq = qClass;
            if (cq == CPathfinderPoint::kClassCity && (player == 0 || IsCityFriendly(*q, player)))
                cq = CPathfinderPoint::kClassLand;
            const int transition = CountsTransition(*p, sp, cq) ? 1 : 0;
            const CRegionSearchTerms& terms = TermsAt(qIndex, *q);
            const float cost = sp.m_fCost + step + terms.m_fStrengthCost + terms.m_fPresenceCost +
                               terms.m_fInfluenceCost + m_fTransitionPenalty * static_cast<float>(transition);
            if (m_iMaxTransitions >= 0 && sp.m_iTransitions + transition > m_iMaxTransitions) return;
            CPointState& qs = StateAt(qIndex, *q);
            const bool reached = qs.m_iReachedStamp == m_iGeneration;
            // On equal cost the way found first stays, which also keeps points from being queued
            // again without gain.
            if (reached && !(qs.m_fCost > cost)) return;
            // The limit is on the distance travelled, not on the cost, and a way that reaches it
            // exactly is refused.
            if (!(m_fMaxDistance > sp.m_fDistance + d)) return;
            if (!reached) m_Reached.push_back(q);
            qs.m_iReachedStamp = m_iGeneration;
            qs.m_fCost = cost;
            qs.m_fDistance = sp.m_fDistance + d;
            // No speeds are used here, so the time is handed on as it was at the start.
            qs.m_fTime = sp.m_fTime;
            qs.m_fTerm4 = sp.m_fTerm4 + terms.m_fStrengthDanger;
            qs.m_fTerm3 = sp.m_fTerm3 + terms.m_fPresenceRisk;
            qs.m_fTerm5 = sp.m_fTerm5 + terms.m_fInfluenceRisk;
            qs.m_pPredecessor = p;
            qs.m_iTransitions = sp.m_iTransitions + transition;
            qs.m_iArrivalClass = p->m_iClass == CPathfinderPoint::kClassCity ? sp.m_iArrivalClass : p->m_iClass;
            // The point has to pass its better values on, and TakeSpread would refuse it if it had
            // already spread in this round.
            qs.m_iSpreadStamp = 0;
            if (reached) ++m_Counts.m_iRequeues;
            m_Queue.push_back(q);
        };
        const size_t pi = static_cast<size_t>(p->m_iIndex);
        // A point that was added after the table was made lies outside its range and takes its own
        // adjacency instead.
        if (edges && pi + 1 < edges->m_Starts.size()) {
            const CGenericRegionManager::CEdge* e = edges->m_Edges.data() + edges->m_Starts[pi];
            const CGenericRegionManager::CEdge* last = edges->m_Edges.data() + edges->m_Starts[pi + 1];
            for (; e != last; ++e) relax(e->m_pRegion, e->m_iIndex, e->m_iClass, e->m_fCentreDistance);
        } else {
            for (const CAdjacentRegionDesc& a : pr->m_Adjacency)
                relax(a.m_pRegion, a.m_pRegion->m_iIndex, a.m_pRegion->m_iClass, CentreDistance(*p, a));
        }
    }
    m_Queue.clear();
    m_iHead = 0;
    FlushCounts();
}

void CRegionPathwaySearch::Search() {
    // Returns before anything is touched, so an export after a reset and a search without starts
    // gives a set with no items.
    if (m_StartRegions.empty() && m_StartItems.empty()) return;
    ++m_Counts.m_iSearches;
    m_bReady = false;
    m_bStoppedEarly = false;
    NewTermsStamp();
    TakeStarts(false);
    QueueStarts();
    // Regions without roads step along the manager's edge table while it
    // holds: the same edges in the same order, without visiting each region.
    const CGenericRegionManager::CEdgeTable* edges = m_pManager ? m_pManager->GetEdgeTable() : nullptr;
    // The cheapest marked target reached so far, null until there is one.
    CPathfinderPoint* best = nullptr;
    struct Step {
        CPathfinderPoint* q;
        float d;
        const CGenericRegion* entry;  // whose entry terms are added; null for none
        int cq;
    };
    // Kept outside the loop so that its memory is reused from point to point.
    std::vector<Step> steps;
    while (!m_Heap.empty()) {
        CPathfinderPoint* p = PopCheapest();
        ++m_Counts.m_iPops;
        CPointState& ps = StateOf(*p);
        // An entry left behind by a cheaper way queued since.
        if (!TakeSpread(ps)) continue;
        // The test comes after TakeSpread because the stamp set there marks this point as settled,
        // and without it Export would leave out the very point the search was meant to find.
        if (p == m_pStopAt) {
            // Its neighbours were never reached from it: the set is partial
            // even when nothing else is queued.
            m_bStoppedEarly = true;
            break;
        }
        const CPointState sp = ps;
        // One step to q (its index and kind given), d long, entering the
        // region entry (or none), arriving as class cq.
        auto relax = [&](CPathfinderPoint* q, int qIndex, int qKind, float d, const CGenericRegion* entry,
                         int entryIndex, int cq) __attribute__((always_inline)) {
            // The whole step is charged at the speed of the kind being entered: 100 units at speed
            // 4 take 25, whatever the speed at the point left behind. A speed of 0 closes the
            // point.
            const float speed = m_Speeds[qKind];
            if (!(speed > 0.0f)) return;
            const float t = d / speed;
            const CRegionSearchTerms* terms = entry ? &TermsAt(entryIndex, *entry) : nullptr;
            const float entryCost =
                terms ? terms->m_fStrengthCost + terms->m_fPresenceCost + terms->m_fInfluenceCost : 0.0f;
            const int transition = CountsTransition(*p, sp, cq) ? 1 : 0;
            const float cost = sp.m_fCost + t + entryCost + m_fTransitionPenalty * static_cast<float>(transition);
            if (m_iMaxTransitions >= 0 && sp.m_iTransitions + transition > m_iMaxTransitions) return;
            // Costs do not fall along a way, so a step already dearer than the best target cannot
            // lead to a cheaper one. The cost is read from the state each time, since the target
            // itself may have been improved.
            if (best && StateOf(*best).m_fCost < cost) return;
            CPointState& qs = StateAt(qIndex, *q);
            const bool reached = qs.m_iReachedStamp == m_iGeneration;
            if (reached && !(qs.m_fCost > cost)) return;
            if (!(m_fMaxDistance > sp.m_fDistance + d)) return;
            if (!reached) m_Reached.push_back(q);
            qs.m_iReachedStamp = m_iGeneration;
            qs.m_fCost = cost;
            qs.m_fDistance = sp.m_fDistance + d;
            qs.m_fTime = sp.m_fTime + t;
            qs.m_fTerm4 = sp.m_fTerm4 + (terms ? terms->m_fStrengthDanger : 0.0f);
            qs.m_fTerm3 = sp.m_fTerm3 + (terms ? terms->m_fPresenceRisk : 0.0f);
            qs.m_fTerm5 = sp.m_fTerm5 + (terms ? terms->m_fInfluenceRisk : 0.0f);
            qs.m_pPredecessor = p;
            qs.m_iTransitions = sp.m_iTransitions + transition;
            qs.m_iArrivalClass = p->m_iClass == CPathfinderPoint::kClassCity ? sp.m_iArrivalClass : p->m_iClass;
            // Has to follow the writing of the new cost, because later steps compare with the
            // state of the point named here.
            if (qs.m_iTargetStamp == m_iGeneration && (!best || cost < StateOf(*best).m_fCost)) best = q;
            qs.m_iSpreadStamp = 0;
            if (reached) ++m_Counts.m_iRequeues;
            Push(q, cost);
        };
        const bool road = p->IsRoad();
        const auto* pr = road ? nullptr : static_cast<const CGenericRegion*>(p);
        const size_t pi = static_cast<size_t>(p->m_iIndex);
        // Regions with roads are excluded because the table holds only the edges between regions
        // and would hide the steps onto the roads.
        if (pr && pr->m_Roads.empty() && edges && pi + 1 < edges->m_Starts.size()) {
            const CGenericRegionManager::CEdge* e = edges->m_Edges.data() + edges->m_Starts[pi];
            const CGenericRegionManager::CEdge* last = edges->m_Edges.data() + edges->m_Starts[pi + 1];
            for (; e != last; ++e) 
                relax(e->m_pRegion, e->m_iIndex, e->m_iKind, e->m_fCentreDistance, e->m_pRegion, e->m_iIndex,
                      e->m_iClass);
            continue;
        }
        steps.clear();
        if (road) {
            const auto* r = static_cast<const CAIRoad*>(p);
            // Moving along a road still enters the region that the link names, so its terms are
            // paid just as when crossing open ground.
            for (const CAdjacentAIRoadDistance& link : r->m_Links)
                steps.push_back({link.m_pRoad, link.m_fDistance, link.m_pRegion, CPathfinderPoint::kClassLand});
            for (int index : {r->GetRegionA(), r->GetRegionB()})
                if (CGenericRegion* q = m_pManager->GetRegion(index))
                    steps.push_back({q, m_pManager->GetDistance(p->m_fX, p->m_fY, q->m_fX, q->m_fY), q, q->m_iClass});
        } else {
            // Stepping onto a road adds no entry terms, since those of this region were paid on
            // entering it. It counts as arriving on land, so from a city entered over water it is
            // a transition.
            for (CAIRoad* r : pr->m_Roads)
                steps.push_back({r, m_pManager->GetDistance(p->m_fX, p->m_fY, r->m_fX, r->m_fY), nullptr,
                                 CPathfinderPoint::kClassLand});
            for (const CAdjacentRegionDesc& a : pr->m_Adjacency)
                steps.push_back({a.m_pRegion, CentreDistance(*p, a), a.m_pRegion, a.m_pRegion->m_iClass});
        }
        for (const Step& s : steps)
            if (s.q) relax(s.q, s.q->m_iIndex, s.q->m_iKind, s.d, s.entry, s.entry ? s.entry->m_iIndex : 0, s.cq);
    }
    // After an early stop or a cut by distance, entries may be left over; they must not reach the
    // next search.
    m_Heap.clear();
    FlushCounts();
}

// Copies the states into items, after which the set no longer depends on the search. It has to run
// before the next Reset, whose new generation makes the states unreadable.
void CRegionPathwaySearch::Export(int flag, CRegionPathwaySet& set) const {
    set.Clear();
    if (!m_pManager) return;
    set.m_pManager = m_pManager;
    set.m_bPartial = m_bStoppedEarly;
    const int count = m_pManager->GetPointCount();
    set.Resize(count);
    set.ReserveItems(m_Reached.size());
    // The table covers the reached points' indices only.
    int first = count, last = 0;
    for (const CPathfinderPoint* p : m_Reached) {
        first = std::min(first, p->m_iIndex);
        last = std::max(last, p->m_iIndex);
    }
    // Index 0 holds no item, so the range begins at 1 at the lowest. If nothing was reached, first
    // is still the count and last is 0, and CoverSlots returns at once for such a reversed range.
    set.CoverSlots(static_cast<size_t>(std::max(first, 1)), static_cast<size_t>(std::min(last, count - 1)));
    for (CPathfinderPoint* p : m_Reached) {
        const int i = p->m_iIndex;
        const CPointState* s = FindState(*p);
        // Leaves out points that the manager does not hold under their own index, as an item there
        // would stand for another point.
        if (i < 1 || i >= count || m_pManager->GetPoint(i) != p || !s || s->m_iReachedStamp != m_iGeneration) continue;
        // A search stopped early: points reached but not settled may have a cheaper way still.
        if (m_bStoppedEarly && s->m_iSpreadStamp != m_iSpreadRound) continue;
        CRegionPathwayItem* item = &set.NewItemAt(i);
        item->m_pPoint = p;
        item->m_fCost = s->m_fCost;
        item->m_fDistance = s->m_fDistance;
        item->m_fTime = s->m_fTime;
        item->m_fTerm4 = s->m_fTerm4;
        item->m_fTerm3 = s->m_fTerm3;
        item->m_fTerm5 = s->m_fTerm5;
        item->m_iTransitions = s->m_iTransitions;
        // A start gets 0, which GetPredecessor takes as the end of the way.
        item->m_iPredecessor = s->m_pPredecessor ? s->m_pPredecessor->m_iIndex : 0;
        if (s->m_iTargetStamp == m_iGeneration) {
            // The two minima are taken separately, so they may come from different targets.
            set.m_fBestTargetDistance = std::min(set.m_fBestTargetDistance, item->m_fDistance);
            set.m_fBestTargetTime = std::min(set.m_fBestTargetTime, item->m_fTime);
        }
    }
}

// This and the two methods after it read the search itself, without an export, until the next
// Reset. After an early stop they also answer for points that were reached but not settled, whose
// values may not be the best.
float CRegionPathwaySearch::GetReachedDistance(const CPathfinderPoint& point) const {
    const CPointState* s = FindState(point);
    return s && s->m_iReachedStamp == m_iGeneration ? s->m_fDistance : kNone;
}

int CRegionPathwaySearch::GetReachedTransitions(const CPathfinderPoint& point) const {
    const CPointState* s = FindState(point);
    return s && s->m_iReachedStamp == m_iGeneration ? s->m_iTransitions : -1;
}

float CRegionPathwaySearch::GetReachedCost(const CPathfinderPoint& point) const {
    const CPointState* s = FindState(point);
    return s && s->m_iReachedStamp == m_iGeneration ? s->m_fCost : kNone;
}

// Pathway sets

CRegionPathwaySet& CRegionPathwaySet::operator=(CRegionPathwaySet&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    m_pManager = other.m_pManager;
    m_fBestTargetDistance = other.m_fBestTargetDistance;
    m_fBestTargetTime = other.m_fBestTargetTime;
    m_bPartial = other.m_bPartial;
    m_Slots = std::move(other.m_Slots);
    m_uFirst = other.m_uFirst;
    m_uCount = other.m_uCount;
    m_Blocks = std::move(other.m_Blocks);
    m_uBlockUsed = other.m_uBlockUsed;
    m_uBlockSize = other.m_uBlockSize;
    m_uItemsMade = other.m_uItemsMade;
    m_pObjectLists = std::move(other.m_pObjectLists);
    m_RetiredLists = std::move(other.m_RetiredLists);
    m_pPublishedLists.store(m_pObjectLists.get(), std::memory_order_release);
    // The blocks change owner without moving, so pointers to items stay good. Only their link back
    // to the set has to be turned to this one, or predecessors would be looked up in the emptied
    // set.
    for (size_t i = 0; i < m_Slots.size(); ++i)
        if (CRegionPathwayItem* item = GetItem(static_cast<int>(m_uFirst + i))) item->m_pSet = this;
    // The other set must own no block when it is cleared, or its Clear would hand the same memory
    // to the pool a second time.
    other.m_Slots.clear();
    other.m_Blocks.clear();
    other.Clear();
    return *this;
}

// Holds blocks and tables of cleared sets for the next ones, ordered by size so that the smallest
// fitting one is found directly. A set asking for 100 takes nothing larger than 2 x 100 + 64 =
// 264. One lock guards both maps and their totals.
struct CRegionPathwaySet::SMemoryPool {
    // Bounds of what is held: a turn's sets on a large map would be more.
    static constexpr size_t kMaxItems = size_t{1} << 18;     // 12 MB of items
    static constexpr size_t kMaxSlots = size_t{1} << 20;     // 4 MB of tables
    std::mutex m_Mutex;
    std::multimap<size_t, CRegionPathwayItem*> m_Blocks;  // by size, raw memory
    size_t m_uItems = 0;
    std::multimap<size_t, std::vector<uint32_t>> m_Tables;  // by capacity
    size_t m_uSlots = 0;
    // The largest kept block or table a set asking for n takes: a small set
    // would otherwise hold a large one through its life, and the next large
    // set find none.
    static size_t Fitting(size_t n) { return 2 * n + 64; }
};

CRegionPathwaySet::SMemoryPool& CRegionPathwaySet::MemoryPool() {
    // Never destroyed: sets may go after the statics at exit.
    static SMemoryPool* pool = new SMemoryPool;
    return *pool;
}

// Releases raw memory without running destructors, so an item must not come to own anything that
// needs one.
void CRegionPathwaySet::FreeBlock(CRegionPathwayItem* items) { ::operator delete(static_cast<void*>(items)); }

// Offers the set's memory to the pool; what would exceed the pool's bounds is freed. The caller
// has to reset the block counters afterwards, as Clear does, since they still describe a block
// that is gone.
void CRegionPathwaySet::GiveBackMemory() {
    if (m_Blocks.empty() && m_Slots.capacity() == 0) return;
    SMemoryPool& pool = MemoryPool();
    {
        std::lock_guard<std::mutex> lock(pool.m_Mutex);
        for (SBlock& block : m_Blocks)
            if (block.m_pItems && pool.m_uItems + block.m_uSize <= SMemoryPool::kMaxItems) {
                pool.m_uItems += block.m_uSize;
                pool.m_Blocks.emplace(block.m_uSize, block.m_pItems);
                block.m_pItems = nullptr;
            }
        const size_t capacity = m_Slots.capacity();
        if (capacity != 0 && pool.m_uSlots + capacity <= SMemoryPool::kMaxSlots) {
            // Clearing keeps the capacity, which is what the table is filed under and what the
            // next set needs.
            m_Slots.clear();
            pool.m_uSlots += capacity;
            pool.m_Tables.emplace(capacity, std::move(m_Slots));
        }
    }
    // Blocks the pool took are null by now, and deleting null does nothing. The others are freed
    // after the lock is released, so that other threads do not wait for it.
    for (SBlock& block : m_Blocks) FreeBlock(block.m_pItems);
    m_Blocks.clear();
}

void CRegionPathwaySet::Clear() {
    // The published pointer goes before the lists it points to. The lists are then freed outright,
    // so no other thread may still be reading this set.
    m_pPublishedLists.store(nullptr, std::memory_order_relaxed);
    m_pObjectLists.reset();
    m_RetiredLists.clear();
    GiveBackMemory();
    m_Slots.clear();
    m_uFirst = m_uCount = 0;
    m_uBlockUsed = m_uBlockSize = m_uItemsMade = 0;
    m_fBestTargetDistance = m_fBestTargetTime = kNone;
    m_bPartial = false;
    m_pManager = nullptr;
}

void CRegionPathwaySet::Resize(int n) {
    const size_t size = static_cast<size_t>(std::max(n, 0));
    // With an unchanged count the items stay. Any other count drops the slots and with them the
    // way to each item made so far, so the size has to be set before the items.
    if (m_uCount == size) return;
    m_uCount = size;
    // The slots come with the items.
    m_Slots.clear();
    m_uFirst = 0;
}

// The table covers a window of indices beginning at m_uFirst. A set whose items lie between 500
// and 800 needs 301 slots and none for the indices below.
void CRegionPathwaySet::CoverSlots(size_t first, size_t last) {
    if (first > last) return;
    if (m_Slots.empty()) {
        const size_t size = last - first + 1;
        if (m_Slots.capacity() < size) {
            // The smallest table of a set gone that is big enough.
            SMemoryPool& pool = MemoryPool();
            std::lock_guard<std::mutex> lock(pool.m_Mutex);
            auto table = pool.m_Tables.lower_bound(size);
            if (table != pool.m_Tables.end() && table->first <= SMemoryPool::Fitting(size)) {
                pool.m_uSlots -= table->first;
                m_Slots = std::move(table->second);
                pool.m_Tables.erase(table);
            }
        }
        m_uFirst = first;
        // A table from the pool still has its old capacity but no contents; this sets each slot to
        // 0, which means no item.
        m_Slots.assign(size, 0);
        return;
    }
    // With the window beginning at 100 and 40 slots long, index 90 needs 10 more, but 20 are added
    // and the window begins at 80. Going down one index at a time would otherwise move the whole
    // table each time.
    if (first < m_uFirst) {
        // Room below for more than this one, as for those above.
        const size_t grow = std::max(m_uFirst - first, std::min(m_uFirst, m_Slots.size() / 2));
        m_Slots.insert(m_Slots.begin(), grow, 0);
        m_uFirst -= grow;
    }
    if (last >= m_uFirst + m_Slots.size()) m_Slots.resize(last - m_uFirst + 1, 0);
}

// Makes a new current block unless the present one still has room for the count. Places left in
// the old block are not used any more. The size is capped at what a slot can number, so a very
// large request may get less, and NewItemAt then asks again.
void CRegionPathwaySet::ReserveItems(size_t count) {
    if (count <= m_uBlockSize - m_uBlockUsed) return;
    // Blocks grow with the set, so that a set needs few of them.
    count = std::min(std::max(count, m_uItemsMade / 2), static_cast<size_t>(kPlaceMask - 1));
    if (m_Blocks.size() >= kMaxBlocks) throw std::length_error("a pathway set's items fill every block");
    SBlock block;
    {
        // The smallest block of a set gone that holds them all.
        SMemoryPool& pool = MemoryPool();
        std::lock_guard<std::mutex> lock(pool.m_Mutex);
        auto kept = pool.m_Blocks.lower_bound(count);
        if (kept != pool.m_Blocks.end() && kept->first <= SMemoryPool::Fitting(count)) {
            block.m_uSize = kept->first;
            block.m_pItems = kept->second;
            pool.m_uItems -= kept->first;
            pool.m_Blocks.erase(kept);
        }
    }
    if (!block.m_pItems) {
        // Raw memory: each item is made when it is asked for, and pages of a
        // block no item reaches are never touched.
        block.m_pItems = static_cast<CRegionPathwayItem*>(::operator new(count * sizeof(CRegionPathwayItem)));
        block.m_uSize = count;
    }
    m_uBlockSize = block.m_uSize;
    m_uBlockUsed = 0;
    m_Blocks.push_back(block);
}

// The reference stays good while the set lives unchanged, because a further block is added beside
// the old ones instead of moving them. An index at or past the count enlarges the set.
CRegionPathwayItem& CRegionPathwaySet::NewItemAt(int index) {
    const size_t i = static_cast<size_t>(std::max(index, 0));
    if (i >= m_uCount) m_uCount = i + 1;
    CoverSlots(i, i);
    CRegionPathwayItem* item = GetItem(static_cast<int>(i));
    if (item) {
        // The block keeps the replaced one; it is rare and the set short-lived.
        *item = CRegionPathwayItem();
    } else {
        if (m_uBlockUsed == m_uBlockSize) ReserveItems(std::max<size_t>(32, m_uItemsMade / 2));
        const size_t place = m_uBlockUsed++;
        // A block may come from a set gone, or be fresh: the item is made blank here.
        item = new (m_Blocks.back().m_pItems + place) CRegionPathwayItem();
        // A slot packs the block number above the place in it. The place is stored plus one, so
        // that block 0, place 0 gives 1 and the value 0 stays free for no item.
        m_Slots[i - m_uFirst] = static_cast<uint32_t>((m_Blocks.size() - 1) << kPlaceBits) | static_cast<uint32_t>(place + 1);
        ++m_uItemsMade;
    }
    item->m_pSet = this;
    return *item;
}

CRegionPathwayItem* CRegionPathwaySet::GetItemAt(float x, float y) const {
    const CGenericRegion* region = m_pManager ? m_pManager->GetRegionAt(x, y) : nullptr;
    return region ? GetItem(region->m_iIndex) : nullptr;
}

float CRegionPathwaySet::GetDistance(int index) const {
    const CRegionPathwayItem* item = GetItem(index);
    return item ? item->m_fDistance : kNone;
}

void CRegionPathwaySet::CalculatePathwayObjects() {
    // Filling one item also completes the unfinished predecessors on its way, so the later ones of
    // them find their list ready.
    for (int i = 0; i < GetItemCount(); ++i)
        if (CRegionPathwayItem* item = GetItem(i)) item->GetPathwayObjects();
}

// Copies the set and adds the regions next to its items, linked to the item they are entered from.
// Only items of the source spread, so the result grows by exactly one step. The destination is
// cleared first and must therefore be another set than the source.
void CRegionPathwaySet::ExtendByOneRing(const CRegionPathwaySet& source, CRegionPathwaySet& destination, float speed) {
    destination.Clear();
    destination.m_pManager = source.m_pManager;
    destination.m_bPartial = source.m_bPartial;
    destination.Resize(source.GetItemCount());
    if (!source.m_Slots.empty())
        destination.CoverSlots(source.m_uFirst, source.m_uFirst + source.m_Slots.size() - 1);
    size_t held = 0;
    for (const uint32_t slot : source.m_Slots) held += slot != 0 ? 1 : 0;
    // Leaves room for half as many items again, so that a ring of usual size needs no second
    // block.
    destination.ReserveItems(held + held / 2);
    // The way alone: the source's object lists may be filling on another thread.
    auto copy = [&](int index, const CRegionPathwayItem& from) -> CRegionPathwayItem& {
        CRegionPathwayItem& item = destination.NewItemAt(index);
        item.m_pPoint = from.m_pPoint;
        item.m_fCost = from.m_fCost;
        item.m_fDistance = from.m_fDistance;
        item.m_fTime = from.m_fTime;
        item.m_fTerm4 = from.m_fTerm4;
        item.m_fTerm3 = from.m_fTerm3;
        item.m_iTransitions = from.m_iTransitions;
        item.m_fTerm5 = from.m_fTerm5;
        item.m_iPredecessor = from.m_iPredecessor;
        return item;
    };
    for (int i = 1; i < source.GetItemCount(); ++i)
        if (const CRegionPathwayItem* from = source.GetItem(i))
            if (!destination.GetItem(i)) copy(i, *from);
    // Without a manager no distance can be measured, so the plain copy is the result.
    if (!source.m_pManager) return;
    for (int i = 1; i < source.GetItemCount(); ++i) {
        const CRegionPathwayItem* q = source.GetItem(i);
        const CGenericRegion* region = q ? AsRegion(q->m_pPoint) : nullptr;
        if (!region) continue;
        for (const CAdjacentRegionDesc& a : region->m_Adjacency) {
            CGenericRegion* r = a.m_pRegion;
            if (source.GetItem(r->m_iIndex)) continue;
            CRegionPathwayItem* existing = destination.GetItem(r->m_iIndex);
            if (existing && !(existing->m_fCost > q->m_fCost)) continue;
            const float d = source.m_pManager->GetDistance(r->m_fX, r->m_fY, q->m_pPoint->m_fX, q->m_pPoint->m_fY);
            CRegionPathwayItem& item = copy(r->m_iIndex, *q);
            // The copy brought the values of the item before it; from here on it becomes the
            // neighbour's own, one step further. No entry terms are added, and without a speed
            // above 0 the time stays that of the predecessor.
            item.m_pPoint = r;
            item.m_fDistance += d;
            item.m_fCost += d;
            item.m_fTime += speed > 0.0f ? d / speed : 0.0f;
            item.m_iPredecessor = q->m_pPoint->m_iIndex;
        }
    }
}

// Items

CRegionPathwayItem* CRegionPathwayItem::GetPredecessor() const {
    // Looked up by index in the set, so the link survives a move of the set. Index 0 marks a start
    // and gives null, as does a predecessor without an item.
    return m_iPredecessor >= 1 && m_pSet ? m_pSet->GetItem(m_iPredecessor) : nullptr;
}

namespace {
// Items' object lists and the managers' filed-object squares are filled on
// first read; plans on several threads read the same shared sets.
std::mutex g_PathwayObjectsMutex;
}  // namespace

// Gives the finished list without taking the lock, or null while there is none. The acquiring
// reads pair with the releasing stores of ListToFill and MarkObjectsDone, so whoever sees the
// pointer sees the full contents too.
const std::vector<const CAIRegionObject*>* CRegionPathwayItem::DoneList() const {
    const CRegionPathwaySet::SObjectLists* lists =
        m_pSet ? m_pSet->m_pPublishedLists.load(std::memory_order_acquire) : nullptr;
    const size_t i = m_pPoint ? static_cast<size_t>(std::max(m_pPoint->m_iIndex, 0)) : 0;
    if (!lists || i >= lists->m_Done.size()) return nullptr;
    return lists->m_Done[i].load(std::memory_order_acquire);
}

const std::vector<const CAIRegionObject*>& CRegionPathwayItem::ObjectList() const {
    static const std::vector<const CAIRegionObject*> none;
    const std::vector<const CAIRegionObject*>* list = DoneList();
    return list ? *list : none;
}

// Must be called with the lock held. The list returned is not visible to readers until
// MarkObjectsDone is called, so it may be filled step by step.
std::vector<const CAIRegionObject*>& CRegionPathwayItem::ListToFill() {
    // Items without a set or a point own no list: a scratch one stands in.
    thread_local std::vector<const CAIRegionObject*> scratch;
    const size_t i = m_pPoint ? static_cast<size_t>(std::max(m_pPoint->m_iIndex, 0)) : 0;
    if (!m_pSet || !m_pPoint) return scratch;
    auto& lists = m_pSet->m_pObjectLists;
    if (!lists || i >= lists->m_Owned.size()) {
        // Items made after the first list was asked for: the slots grow
        // under the lock, and the old ones stay for readers still in them.
        auto grown = std::make_unique<CRegionPathwaySet::SObjectLists>(
            std::max(i + 1, static_cast<size_t>(m_pSet->GetItemCount())));
        if (lists) {
            for (size_t k = 0; k < lists->m_Owned.size(); ++k) {
                // Only the owning pointer moves; the list itself stays where it is, so addresses
                // already handed to readers remain good.
                grown->m_Owned[k] = std::move(lists->m_Owned[k]);
                grown->m_Done[k].store(lists->m_Done[k].load(std::memory_order_relaxed), std::memory_order_relaxed);
            }
        }
        if (lists) m_pSet->m_RetiredLists.push_back(std::move(lists));
        lists = std::move(grown);
        m_pSet->m_pPublishedLists.store(lists.get(), std::memory_order_release);
    }
    auto& owned = lists->m_Owned[i];
    if (!owned) owned = std::make_unique<std::vector<const CAIRegionObject*>>();
    return *owned;
}

// Has to be the last step of filling. From then on other threads read the list without a lock, so
// it may not be changed any more.
void CRegionPathwayItem::MarkObjectsDone() {
    if (!m_pSet || !m_pPoint || !m_pSet->m_pObjectLists) return;
    auto& lists = *m_pSet->m_pObjectLists;
    const size_t i = static_cast<size_t>(std::max(m_pPoint->m_iIndex, 0));
    if (i < lists.m_Owned.size() && lists.m_Owned[i])
        lists.m_Done[i].store(lists.m_Owned[i].get(), std::memory_order_release);
}

// Once a list is done it is read without waiting. Otherwise the lock is taken, and
// FillPathwayObjects looks again, as another thread may have finished the same list in the
// meantime.
const std::vector<const CAIRegionObject*>& CRegionPathwayItem::GetPathwayObjects() {
    if (const std::vector<const CAIRegionObject*>* list = DoneList()) return *list;
    std::lock_guard<std::mutex> lock(g_PathwayObjectsMutex);
    return FillPathwayObjects();
}

const std::vector<const CAIRegionObject*>& CRegionPathwayItem::FillPathwayObjects() {
    if (DoneList()) return ObjectList();
    CGenericRegionManager* manager = m_pPoint ? m_pPoint->m_pOwner : nullptr;
    if (!manager) {
        // The empty list is marked as done too, so that the next read does not come back here.
        ListToFill().clear();
        MarkObjectsDone();
        return ObjectList();
    }
    // The way back from an item is its own point and its predecessor's way,
    // so each item adds only the objects near its own point to its
    // predecessor's list: the items still to do, back to one that is done.
    std::vector<CRegionPathwayItem*> pending;
    CRegionPathwayItem* item = this;
    int guard = m_pSet ? m_pSet->GetItemCount() : 1;
    // The walk ends at a finished item, at a start, where item becomes null, or when the guard
    // runs out. Only the last case leaves an item that is not done, and the next test recognises a
    // loop by that.
    for (; item && !item->DoneList() && guard >= 0; --guard) {
        pending.push_back(item);
        item = item->GetPredecessor();
    }
    if (item && !item->DoneList()) {
        // A way that loops: this item's objects by the long rule.
        ListToFill() = FindObjectsAlongWay(*this);
        MarkObjectsDone();
        return ObjectList();
    }
    const std::vector<const CAIRegionObject*>& filed = manager->GetFiledObjects();
    const CGenericRegionManager::CFarBound bound = manager->GetFarBound();
    // The bound rules out far objects cheaply, and the exact distance decides the rest. An object
    // exactly 200 away is not near.
    auto isNear = [&](const CAIRegionObject* o, const CPathfinderPoint* p) {
        return !bound.IsClearlyFartherThan(o->m_Facts.m_fX, o->m_Facts.m_fY, p->m_fX, p->m_fY, 200.0f) &&
               manager->GetDistance(o->m_Facts.m_fX, o->m_Facts.m_fY, p->m_fX, p->m_fY) < 200.0f;
    };
    const CFiledObjectSquares& squares = manager->GetFiledSquares();
    if (squares.IsUsable()) {
        // The same lists from the objects filed near each point, which the
        // manager finds once for all sets: an item's list is its
        // predecessor's merged with its own point's, in filed order.
        thread_local std::vector<int> before;  // filed positions of the predecessor's list
        thread_local std::vector<int> merged;
        bool beforeKnown = false;
        auto positionsOf = [&](const std::vector<const CAIRegionObject*>& list) {
            // False unless every object is filed, in filed order.
            before.clear();
            for (const CAIRegionObject* o : list) {
                const int position = squares.PositionOf(o);
                if (position < 0 || (!before.empty() && position <= before.back())) return false;
                before.push_back(position);
            }
            return true;
        };
        // Goes from the point nearest the start towards this item, since each list is built on
        // that of its predecessor.
        for (auto at = pending.rbegin(); at != pending.rend(); ++at) {
            CRegionPathwayItem& next = **at;
            const CPathfinderPoint* p = next.m_pPoint;
            const std::vector<int>* near = p->m_pOwner == manager ? manager->GetFiledObjectsNear(*p) : nullptr;
            bool matches = near != nullptr;
            // Needed for the first item only, because afterwards the positions are carried along.
            // The buffer belongs to the thread and may still hold those of an earlier call, hence
            // the clearing at a start.
            if (matches && !beforeKnown) {
                if (item)
                    matches = positionsOf(item->ObjectList());
                else
                    before.clear();
            }
            if (!matches) {
                // A predecessor whose list no longer matches the filed objects
                // (or a point of another manager): the long rule.
                next.ListToFill() = FindObjectsAlongWay(next);
                next.MarkObjectsDone();
                // The long rule also lists objects in filed order, so the items after this one can
                // normally go on merging from it.
                beforeKnown = positionsOf(next.ObjectList());
                item = &next;
                continue;
            }
            merged.clear();
            // Both lists are sorted by filed position, as the union requires. With 2, 5, 9 before
            // and 5, 7 near this point the result is 2, 5, 7, 9: an object near both points
            // appears once.
            std::set_union(before.begin(), before.end(), near->begin(), near->end(), std::back_inserter(merged));
            std::vector<const CAIRegionObject*>& list = next.ListToFill();
            list.clear();
            list.reserve(merged.size());
            for (const int position : merged) list.push_back(filed[static_cast<size_t>(position)]);
            next.MarkObjectsDone();
            // The list just made is the predecessor's list of the next item; swapping hands it on
            // without a copy.
            before.swap(merged);
            beforeKnown = true;
            item = &next;
        }
        return ObjectList();
    }
    for (auto at = pending.rbegin(); at != pending.rend(); ++at) {
        CRegionPathwayItem& next = **at;
        const std::vector<const CAIRegionObject*>* before = item ? &item->ObjectList() : nullptr;
        size_t k = 0;  // the predecessor's objects come in filed order
        const CPathfinderPoint* p = next.m_pPoint;
        std::vector<const CAIRegionObject*>& list = next.ListToFill();
        list.reserve((before ? before->size() : 0) + 16);
        for (const CAIRegionObject* o : filed) {
            // Both lists share one order, so a single index follows the predecessor's. With A, B,
            // C, D filed and B, D before, an A near the point gives A, B, D, and k ends at 2.
            // Objects taken over are not measured again.
            const bool onWayBefore = before && k < before->size() && (*before)[k] == o;
            if (onWayBefore) ++k;
            if (onWayBefore || isNear(o, p)) list.push_back(o);
        }
        // A predecessor whose list no longer matches the filed objects: the long rule.
        if (before && k != before->size()) next.ListToFill() = FindObjectsAlongWay(next);
        next.MarkObjectsDone();
        item = &next;
    }
    return ObjectList();
}

// Builds the list from nothing, measuring each filed object against the points of the way, so it
// depends on no other item's list. The result is in filed order without doubles, since the first
// near point ends the inner loop. In a way that loops, points met twice do no harm.
std::vector<const CAIRegionObject*> CRegionPathwayItem::FindObjectsAlongWay(const CRegionPathwayItem& from) {
    std::vector<const CAIRegionObject*> objects;
    CGenericRegionManager* manager = from.m_pPoint ? from.m_pPoint->m_pOwner : nullptr;
    if (!manager) return objects;
    // The way back along the set's own predecessors (bounded against loops).
    std::vector<const CPathfinderPoint*> way;
    const CRegionPathwayItem* item = &from;
    for (int guard = from.m_pSet ? from.m_pSet->GetItemCount() : 1; item && guard >= 0; --guard) {
        way.push_back(item->m_pPoint);
        item = item->GetPredecessor();
    }
    for (const CAIRegionObject* o : manager->GetFiledObjects())
        for (const CPathfinderPoint* p : way)
            if (manager->GetDistance(o->m_Facts.m_fX, o->m_Facts.m_fY, p->m_fX, p->m_fY) < 200.0f) {
                objects.push_back(o);
                break;
            }
    return objects;
}

void CRegionPathwayItem::SumClassDistances(float& city, float& land, float& water) const {
    city = land = water = 0.0f;
    constexpr int W = CPathfinderPoint::kClassWater, L = CPathfinderPoint::kClassLand, C = CPathfinderPoint::kClassCity;
    auto counted = [](int c) { return c == W || c == L || c == C; };
    // The class at the end of the step nearer this item, 0 when it is none of the three.
    int e = m_pPoint && counted(m_pPoint->m_iClass) ? m_pPoint->m_iClass : 0;
    const CRegionPathwayItem* from = this;
    int guard = m_pSet ? m_pSet->GetItemCount() : 0;
    for (const CRegionPathwayItem* next = GetPredecessor(); next && guard-- > 0; next = next->GetPredecessor()) {
        // A step of 100 from a city to water adds 50 to each. For this the distances must grow
        // along the way, as the searches make them.
        const float h = (from->m_fDistance - next->m_fDistance) / 2.0f;
        const int c = next->m_pPoint ? next->m_pPoint->m_iClass : 0;
        // Each half of the step goes to the class at its end.
        for (int end : {c, e}) {
            if (end == C) city += h;
            else if (end == L) land += h;
            else if (end == W) water += h;
        }
        // A point of another class gets nothing for its half, and the last counted class stands in
        // for it on the next step.
        if (counted(c)) e = c;
        from = next;
    }
}

// Searches of a thread's own

namespace {
// The innermost set of this thread; each set links to the one around it.
thread_local CThreadOwnSearches* t_pOwnSearches = nullptr;
}  // namespace

CThreadOwnSearches::CThreadOwnSearches(std::initializer_list<CGenericRegionManager*> managers)
    : m_pOuter(t_pOwnSearches) {
    // Null managers are skipped, so a caller may pass one it does not have.
    for (CGenericRegionManager* manager : managers)
        if (manager) m_Searches.emplace_back(manager, std::make_unique<CRegionPathwaySearch>(manager));
    t_pOwnSearches = this;
}

// Puts the surrounding set back, so these objects have to end in the reverse order of their making
// and on the thread that made them.
CThreadOwnSearches::~CThreadOwnSearches() { t_pOwnSearches = m_pOuter; }

// Asks the innermost set first and then those around it, so an inner set hides an outer one only
// for the managers it names. Null tells the caller to use the manager's own search.
CRegionPathwaySearch* CThreadOwnSearches::Find(const CGenericRegionManager* manager) {
    for (CThreadOwnSearches* set = t_pOwnSearches; set; set = set->m_pOuter)
        for (auto& [owner, search] : set->m_Searches)
            if (owner == manager) return search.get();
    return nullptr;
}
