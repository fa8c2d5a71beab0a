/*
 * Tracks what stands in and near the regions of a map and gives quick lookups by place. Filing an
 * object with its home region adds it to that region's tallies, then spreads presence and weighted
 * strength to the regions within its reach. Those are found through a grid of region centres,
 * remade when the geometry revision or the number of regions changes, while a second grid holds
 * the filed objects and feeds a cached list per pathfinder point. Both grids return more
 * candidates than needed; a cheap bound and then the exact distance sort them out.
 */
#include "ai/GenericRegion.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "ai/AIRegions.h"
#include "rules/UnitTemplate.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

// Kinds without a case of their own, negative ones included, count as land.
int CPathfinderPoint::ClassOfKind(int kind) {
    if (kind == 1 || kind == 2) return kClassWater;
    if (kind == 0) return kClassNone;
    if (kind == 8) return kClassCity;
    return kClassLand;
}

// Regions

CGenericRegion::CGenericRegion(CGenericRegionManager* owner, int index) {
    // One slot more than there are players, so a player number is its own index and slot 0 takes
    // objects whose owner is out of range.
    const int slots = (owner ? std::max(owner->GetPlayerCount(), 0) : 0) + 1;
    m_iPlayerSlots = slots;
    m_Presence.assign(static_cast<size_t>(slots), 0.0f);
    m_WeightedStrength.assign(static_cast<size_t>(slots), 0.0f);
    m_OwnershipInfluence.assign(static_cast<size_t>(slots), 0.0f);
    Reset();
    // Set after Reset, which would wipe both the owner and the index.
    m_pOwner = owner;
    m_iIndex = index;
}

void CGenericRegion::Reset() {
    m_fRadius = 0.0f;
    // Dropped before Clear runs, so a reset does not notify the manager.
    m_pOwner = nullptr;
    m_iIndex = 0;
    m_iClass = kClassNone;
    m_iKind = 0;
    m_pCity = nullptr;
    CGenericRegion::Clear();
}

// Empties what filing objects built up. Adjacency, roads and the list of nearby regions stay, as
// they do not depend on the objects.
void CGenericRegion::Clear() {
    if (m_pOwner) m_pOwner->NoteRegionsChanged();
    m_Objects.clear();
    m_Proximities.clear();
    m_Total.Clear();
    // The tallies are refiled every turn: their unit summaries must go too, or a
    // player's strength here would count every unit ever filed.
    m_PlayerTallies.clear();
    std::fill(m_Presence.begin(), m_Presence.end(), 0.0f);
    std::fill(m_WeightedStrength.begin(), m_WeightedStrength.end(), 0.0f);
    std::fill(m_OwnershipInfluence.begin(), m_OwnershipInfluence.end(), 0.0f);
}

// Links one way; the other region needs its own call. A second crossing to the same region is
// ignored, so the first point stays.
void CGenericRegion::AddAdjacentRegion(CGenericRegion* region, float x, float y) {
    if (!region || IsAdjacentTo(region)) return;
    if (m_pOwner) m_pOwner->WrapPoint(x, y);
    m_Adjacency.push_back({x, y, region});
    if (m_pOwner) m_pOwner->NoteGeometryChanged();
}

bool CGenericRegion::IsAdjacentTo(const CGenericRegion* region) const {
    return std::any_of(m_Adjacency.begin(), m_Adjacency.end(),
                       [&](const CAdjacentRegionDesc& a) { return a.m_pRegion == region; });
}

// The region's own index gives its centre. When the index is neither its own nor a neighbour's, x
// and y are left untouched.
bool CGenericRegion::GetCrossingPoint(int index, float& x, float& y) const {
    if (index == m_iIndex) {
        x = m_fX;
        y = m_fY;
        return true;
    }
    for (const auto& a : m_Adjacency)
        if (a.m_pRegion->m_iIndex == index) {
            x = a.m_fX;
            y = a.m_fY;
            return true;
        }
    return false;
}

void CGenericRegion::AddRoad(CAIRoad* road) {
    if (!road) return;
    for (const CAIRoad* r : m_Roads)
        if (r == road || r->m_iChunkId == road->m_iChunkId) return;
    m_Roads.push_back(road);
}

// Keeps the object's address, so the object must outlive the entry. Owners below 1 or beyond the
// slots get an entry but add no strength.
void CGenericRegion::AddProximity(const CAIRegionObject& object, float weight, float distance) {
    m_Proximities.push_back({&object, weight, distance});
    const int owner = object.GetOwner();
    if (owner >= 1 && static_cast<size_t>(owner) < m_WeightedStrength.size())
        m_WeightedStrength[owner] += weight * object.m_fCombatValue;
}

// Filled on first use and then returned as it is until something empties it. The region itself
// qualifies too when it is in the manager's list, its distance being 0.
const std::vector<CGenericRegion*>& CGenericRegion::GetNearbyRegions() {
    if (!m_NearbyRegions.empty() || !m_pOwner) return m_NearbyRegions;
    const std::vector<CGenericRegion*>& regions = m_pOwner->GetRegions();
    float widest = 0.0f;
    for (const CGenericRegion* f : regions) widest = std::max(widest, f->m_fRadius);
    // Only regions whose centres are that close on both axes can be near.
    std::vector<int> positions;
    // Two regions are near when their centres lie closer than 420 plus both radii. The other
    // radius is not known yet, so the widest one stands in for it, and 1 is added as a margin.
    m_pOwner->CollectRegionsNear(m_fX, m_fY, 420.0f + m_fRadius + widest + 1.0f, positions);
    size_t kept = 0;
    const CGenericRegionManager::CFarBound bound = m_pOwner->GetFarBound();
    for (int i : positions) {
        const CGenericRegion* f = regions[static_cast<size_t>(i)];
        if (bound.IsClearlyFartherThan(m_fX, m_fY, f->m_fX, f->m_fY, 420.0f + m_fRadius + f->m_fRadius)) continue;
        // Survivors are packed to the front of the same vector. That is sound because the write
        // place never passes the one being read. With radii 30 and 50, centres closer than 500
        // pass.
        if (m_pOwner->GetDistance(m_fX, m_fY, f->m_fX, f->m_fY) - m_fRadius - f->m_fRadius < 420.0f)
            positions[kept++] = i;
    }
    positions.resize(kept);
    // In the regions' order, as a walk over all of them gives.
    std::sort(positions.begin(), positions.end());
    m_NearbyRegions.reserve(kept);
    for (int i : positions) m_NearbyRegions.push_back(regions[static_cast<size_t>(i)]);
    return m_NearbyRegions;
}

void CGenericRegion::AddObject(const CAIRegionObject& object) {
    if (m_pOwner) m_pOwner->NoteRegionsChanged();
    m_Objects.push_back(&object);
    const float px = object.m_Facts.m_fX, py = object.m_Facts.m_fY;
    const float inner = object.m_fView;
    float reach = object.m_fView;
    // From here on, near and far bound the threat of the object, inner and reach its sight. With
    // view 30, attack range 10, rate 50 and a return-home distance of 80 under a movement limit,
    // reach is 80, near 50 and far 110; without the limit far would be 130.
    float near = object.m_fAttackRange + 40.0f;
    float far = near;
    if (object.m_bMobile) {
        const float rate = object.m_fMovementRate;
        if (object.m_bMovementLimit) {
            reach = object.m_fView + std::min(object.m_fReturnHome, rate);
            far = object.m_fAttackRange + 20.0f + std::min(object.m_fReturnHome, 2.0f * rate);
        } else {
            reach = object.m_fView + rate;
            far = object.m_fAttackRange + 20.0f + 2.0f * rate;
        }
    }
    const float extent = std::max(reach, far);
    // Odd owners share slot 0 for presence and tallies. AddProximity asks the object for its owner
    // again and gives such owners no strength.
    int owner = object.GetOwner();
    if (owner < 0 || owner >= m_iPlayerSlots) owner = 0;
    if (m_pOwner) {
        // Below 400 the nearby list is enough for an object within this region's radius plus 20 of
        // its centre: a region it reaches then has its centre closer than 420 plus both radii.
        // Raising the 400 without the 420 in GetNearbyRegions would lose regions.
        const std::vector<CGenericRegion*>& candidates = extent < 400.0f ? GetNearbyRegions() : m_pOwner->GetRegions();
        const CGenericRegionManager::CFarBound bound = m_pOwner->GetFarBound();
        for (CGenericRegion* f : candidates) {
            if (bound.IsClearlyFartherThan(px, py, f->m_fX, f->m_fY, extent + 0.7f * f->m_fRadius)) continue;
            // Measured to a circle of 70% of the region's radius, so it is negative for an object
            // well inside.
            const float m = m_pOwner->GetDistance(px, py, f->m_fX, f->m_fY) - 0.7f * f->m_fRadius;
            if (extent < m) continue;
            // The slot was checked against this region's count, so the other regions need at least
            // as many. Presence only rises here: 1 within view, 0.3 where movement would bring the
            // region into view, and the 0.3 does not lower a 1.
            float& presence = f->m_Presence[owner];
            if (m < inner)
                presence = 1.0f;
            else if (m < reach && presence < 0.3f)
                presence = 0.3f;
            // Full weight up to near, then a weight that drops by 0.7 over the band to far. With
            // near 50, far 110, radius 30 and m 95 it is 45 * 0.7 / 60 + 0.3 = 0.825. The division
            // is reached only with m between the two, so far is above near even though a slow unit
            // can have far below near.
            if (m < near)
                f->AddProximity(object, 1.0f, m);
            else if (m < far)
                f->AddProximity(object, (far + f->m_fRadius - m) * 0.7f / (far - near) + 0.3f, m);
        }
    }
    m_Total.AddCityOrResource(object.m_Facts);
    // Tallies grow to the highest owner filed so far, which is why GetStrengthOf checks the range.
    // The reference below is taken after the resize, since growing may move the elements.
    if (static_cast<size_t>(owner) >= m_PlayerTallies.size()) m_PlayerTallies.resize(static_cast<size_t>(owner) + 1);
    CAIAssetTally& tally = m_PlayerTallies[static_cast<size_t>(owner)];
    tally.AddCityOrResource(object.m_Facts);
    tally.m_Units.AddUnit(object.m_Facts);
    const CUnitTemplate* type = object.m_Facts.m_pType;
    if (!object.IsUnit() || !type) return;
    const float defense = type->GetDefaultTerrainDefense();
    tally.m_Units.m_fSums[16] += type->GetTransportScore();
    AddNamedValue(tally.m_Units.m_DefenseByCombatType, type->GetCombatUnitTypeName(), defense * object.m_fHitPoints);
    // The type's attack values at full strength, scaled to the unit's hit points.
    const float health = type->m_iMaxHP > 0 ? object.m_fHitPoints / static_cast<float>(type->m_iMaxHP) : 0.0f;
    CConsumptionList attacks;
    type->GetAttackValues(attacks);
    for (const auto& [name, value] : attacks) AddNamedValue(tally.m_Units.m_AttackValues, name, value * health);
}

int CGenericRegion::CountObjectsOf(int player) const {
    return static_cast<int>(std::count_if(m_Objects.begin(), m_Objects.end(),
                                          [&](const CAIRegionObject* o) { return o->GetOwner() == player; }));
}

int CGenericRegion::CountCitiesAndResourceSitesOf(int player) const {
    return static_cast<int>(std::count_if(m_Objects.begin(), m_Objects.end(), [&](const CAIRegionObject* o) {
        return o->GetOwner() == player && (o->IsCity() || o->IsResource());
    }));
}

// Adds the defence and attack sums over their names. A player beyond the tallies has filed nothing
// here and gets 0.
float CGenericRegion::GetStrengthOf(int player) const {
    if (player < 0 || static_cast<size_t>(player) >= m_PlayerTallies.size()) return 0.0f;
    const CAIUnitSummary& units = m_PlayerTallies[player].m_Units;
    float sum = 0.0f;
    for (const auto& [n, v] : units.m_DefenseByCombatType) sum += v;
    for (const auto& [n, v] : units.m_AttackValues) sum += v;
    return sum;
}

// Unlike Clear, this keeps the objects, proximities and tallies, so strength from the tallies
// stays while the per-player influence starts again from zero.
void CGenericRegion::ClearPlayerValues() {
    if (m_pOwner) m_pOwner->NoteRegionsChanged();
    std::fill(m_Presence.begin(), m_Presence.end(), 0.0f);
    std::fill(m_WeightedStrength.begin(), m_WeightedStrength.end(), 0.0f);
    std::fill(m_OwnershipInfluence.begin(), m_OwnershipInfluence.end(), 0.0f);
}

// Influences of 0.5 and 0.5 give 0.5, while 0.7 and 0.8 would give 1.12 and are capped at 1. If
// either side has none, the result is 0.
float CGenericRegion::GetSharedOwnership(int a, int b) const {
    return std::min(1.0f, 2.0f * GetOwnershipInfluence(a) * GetOwnershipInfluence(b));
}

// Managers

float CGenericRegionManager::GetDistance(float x1, float y1, float x2, float y2) const {
    // Without world settings the distance is the straight line and knows no wrapping.
    if (m_pWorld && m_pWorld->GetSettings()) return m_pWorld->GetSettings()->GetDistance(x1, y1, x2, y2);
    return std::hypot(x2 - x1, y2 - y1);
}

const CFiledObjectSquares& CGenericRegionManager::GetFiledSquares() {
    if (m_bSquaresStale) {
        const CFarBound bound = GetFarBound();
        m_FiledSquares.Build(m_FiledObjects, bound.m_fWidth, bound.m_fHeight, bound.m_bWrapX, bound.m_bWrapY);
        m_bSquaresStale = false;
        // The cached lists hold positions in the filed objects, so they are worthless once the
        // squares are rebuilt.
        m_FiledNear.clear();
        m_FiledNearDone.clear();
    }
    return m_FiledSquares;
}

// Null means there is no usable index for this point, while an empty list means no object lies
// within 200. The pointer holds until a later call rebuilds the squares or enlarges the cache.
const std::vector<int>* CGenericRegionManager::GetFiledObjectsNear(const CPathfinderPoint& point) {
    const CFiledObjectSquares& squares = GetFiledSquares();
    if (!squares.IsUsable() || point.m_iIndex < 0) return nullptr;
    const size_t index = static_cast<size_t>(point.m_iIndex);
    if (index >= m_FiledNear.size()) {
        // Sized for the known points at once, so that the cache seldom has to grow and move its
        // lists.
        m_FiledNear.resize(std::max(index + 1, m_Points.size()));
        m_FiledNearDone.resize(m_FiledNear.size(), 0);
    }
    std::vector<int>& near = m_FiledNear[index];
    if (m_FiledNearDone[index]) return &near;
    const CFarBound bound = GetFarBound();
    thread_local std::vector<int> candidates;
    // Collected slightly wider than the strict limit of 200 tested below, so rounding in the
    // squares loses no object.
    squares.Collect(point.m_fX, point.m_fY, 201.0f, candidates);
    near.clear();
    for (const int position : candidates) {
        const CAIRegionObject* o = m_FiledObjects[static_cast<size_t>(position)];
        if (!bound.IsClearlyFartherThan(o->m_Facts.m_fX, o->m_Facts.m_fY, point.m_fX, point.m_fY, 200.0f) &&
            GetDistance(o->m_Facts.m_fX, o->m_Facts.m_fY, point.m_fX, point.m_fY) < 200.0f)
            near.push_back(position);
    }
    m_FiledNearDone[index] = 1;
    return &near;
}

// Filed objects by square

void CFiledObjectSquares::Build(const std::vector<const CAIRegionObject*>& filed, float width, float height,
                                bool wrapX, bool wrapY) {
    // Stays false until the last line, so each early return leaves an unusable grid from which
    // Collect gives nothing.
    m_bUsable = false;
    m_Squares.clear();
    m_Off.clear();
    m_Positions.clear();
    m_bArray = false;
    if (!(width > 0.0f) || !(height > 0.0f)) return;
    // Squares of about 32 units: a 200-unit reach then takes in little more than it must.
    m_nX = std::max(1, static_cast<int>(width / 32.0f));
    m_nY = std::max(1, static_cast<int>(height / 32.0f));
    // Rounding the count down and then dividing makes the squares fill the axis exactly, which the
    // modulo in SquaresAlong relies on for wrapping. A width of 1000 gives 31 squares of about
    // 32.26.
    m_fSizeX = width / static_cast<float>(m_nX);
    m_fSizeY = height / static_cast<float>(m_nY);
    m_bWrapX = wrapX;
    m_bWrapY = wrapY;
    m_Squares.assign(static_cast<size_t>(m_nX) * static_cast<size_t>(m_nY), {});
    m_pFirst = filed.empty() ? nullptr : filed.front();
    m_nFiled = filed.size();
    m_bArray = true;
    // When the objects lie one after another in a single array, the position follows from the
    // address and no map is needed.
    for (size_t i = 0; i < filed.size() && m_bArray; ++i) m_bArray = filed[i] == m_pFirst + i;
    if (!m_bArray) m_Positions.reserve(filed.size());
    for (size_t i = 0; i < filed.size(); ++i) {
        const CAIRegionObject* o = filed[i];
        const int position = static_cast<int>(i);
        // An object filed twice would have two positions, and PositionOf could give just one, so
        // the build is given up.
        if (!m_bArray && !m_Positions.emplace(o, position).second) {
            m_Squares.clear();
            m_Off.clear();
            m_Positions.clear();
            return;
        }
        const float x = o->m_Facts.m_fX, y = o->m_Facts.m_fY;
        // Objects off the map, or with a coordinate that is not a number, go to a side list that
        // Collect adds to its results, leaving the decision to the caller's exact test.
        if (!(x >= 0.0f && x <= width && y >= 0.0f && y <= height)) {
            m_Off.push_back(position);
            continue;
        }
        // An object exactly on the far edge would land one square past the end and is put into the
        // last one.
        const int sx = std::min(m_nX - 1, static_cast<int>(x / m_fSizeX));
        const int sy = std::min(m_nY - 1, static_cast<int>(y / m_fSizeY));
        m_Squares[static_cast<size_t>(sy) * static_cast<size_t>(m_nX) + static_cast<size_t>(sx)].push_back(position);
    }
    m_bUsable = true;
}

void CFiledObjectSquares::SquaresAlong(float c, float reach, int count, float size, bool wrap,
                                       std::vector<int>& out) const {
    out.clear();
    // One square more on each side than the reach needs, against rounding at the edges.
    const int first = static_cast<int>(std::floor((c - reach) / size)) - 1;
    const int last = static_cast<int>(std::floor((c + reach) / size)) + 1;
    // A span as long as the whole axis lists each square once; the modulo below would repeat some
    // and so return objects twice.
    if (wrap && last - first + 1 >= count) {
        for (int k = 0; k < count; ++k) out.push_back(k);
        return;
    }
    // With 31 squares of 32.26, a centre at 10 and a reach of 201 run from -7 to 7. On a wrapping
    // axis -7 becomes 24, otherwise the negative ones are dropped.
    for (int k = first; k <= last; ++k) {
        if (wrap)
            out.push_back(((k % count) + count) % count);
        else if (k >= 0 && k < count)
            out.push_back(k);
    }
}

// Gives positions in filing order without repeats, as an object sits in one square or in the side
// list. Some may lie beyond the reach, so callers must still measure.
void CFiledObjectSquares::Collect(float x, float y, float reach, std::vector<int>& out) const {
    out.clear();
    if (!m_bUsable) return;
    thread_local std::vector<int> xs, ys;
    SquaresAlong(x, reach, m_nX, m_fSizeX, m_bWrapX, xs);
    SquaresAlong(y, reach, m_nY, m_fSizeY, m_bWrapY, ys);
    for (const int sy : ys)
        for (const int sx : xs) {
            const std::vector<int>& square =
                m_Squares[static_cast<size_t>(sy) * static_cast<size_t>(m_nX) + static_cast<size_t>(sx)];
            out.insert(out.end(), square.begin(), square.end());
        }
    out.insert(out.end(), m_Off.begin(), m_Off.end());
    std::sort(out.begin(), out.end());
}

int CFiledObjectSquares::PositionOf(const CAIRegionObject* object) const {
    if (m_bArray) {
        // Compared as addresses, not subtracted: an object from elsewhere is no place in the array.
        const std::less_equal<const CAIRegionObject*> notAfter;
        if (m_nFiled == 0 || !notAfter(m_pFirst, object) || !notAfter(object, m_pFirst + (m_nFiled - 1))) return -1;
        return static_cast<int>(object - m_pFirst);
    }
    const auto found = m_Positions.find(object);
    return found == m_Positions.end() ? -1 : found->second;
}

namespace {
// Sets both the size of the centre squares and how many are searched around a point, here 7 by 7,
// so the two stay matched.
constexpr int kSquaresPerReach = 3;
}

void CGenericRegionManager::MakeCentreSquares() {
    CCentreSquares& c = m_Centres;
    c.m_bMade = true;
    // Noted before the early return, so a grid found unusable is not tried again until the
    // geometry or the number of regions changes.
    c.m_uGeometryRevision = m_uGeometryRevision;
    c.m_nRegions = m_Regions.size();
    c.m_Squares.clear();
    c.m_Seen.assign(m_Regions.size(), 0);
    c.m_uStamp = 0;
    float widest = 0.0f;
    for (const CGenericRegion* r : m_Regions) widest = std::max(widest, r->m_fRadius);
    // The widest radius counts twice, once for the asking region and once for the one sought, so
    // requests from GetNearbyRegions fit.
    c.m_fReach = 420.0f + 2.0f * widest + 1.0f;
    const CFarBound bound = GetFarBound();
    c.m_bWrapX = bound.m_bWrapX;
    c.m_bWrapY = bound.m_bWrapY;
    float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f;
    bool any = false, finite = true;
    for (const CGenericRegion* r : m_Regions) {
        finite = finite && std::isfinite(r->m_fX) && std::isfinite(r->m_fY);
        x0 = any ? std::min(x0, r->m_fX) : r->m_fX;
        x1 = any ? std::max(x1, r->m_fX) : r->m_fX;
        y0 = any ? std::min(y0, r->m_fY) : r->m_fY;
        y1 = any ? std::max(y1, r->m_fY) : r->m_fY;
        any = true;
    }
    // A wrapping axis is cut into equal squares over the map; centres off it
    // would be measured another way round, so then every region is collected.
    if (c.m_bWrapX && (x0 < 0.0f || x1 >= bound.m_fWidth)) finite = false;
    if (c.m_bWrapY && (y0 < 0.0f || y1 >= bound.m_fHeight)) finite = false;
    c.m_bUsable = any && finite && m_Regions.size() >= 64;
    if (!c.m_bUsable) return;
    // With a reach of 600 squares are at least 200 wide. A wrapping axis of 1000 gets 5 of them
    // from 0, and centres from 100 to 950 on a plain axis get 5 from 100. A wrapping axis shorter
    // than 200 becomes a single square.
    auto axis = [&](bool wrap, float size, float lo, float hi, float& origin, float& step, int& count) {
        const float least = c.m_fReach / kSquaresPerReach;
        if (wrap) {
            origin = 0.0f;
            count = std::max(1, static_cast<int>(size / least));
            step = size / static_cast<float>(count);
        } else {
            origin = lo;
            step = least;
            count = std::max(1, static_cast<int>((hi - lo) / step) + 1);
        }
    };
    axis(c.m_bWrapX, bound.m_fWidth, x0, x1, c.m_fX0, c.m_fSizeX, c.m_nX);
    axis(c.m_bWrapY, bound.m_fHeight, y0, y1, c.m_fY0, c.m_fSizeY, c.m_nY);
    c.m_Squares.resize(static_cast<size_t>(c.m_nX) * c.m_nY);
    for (size_t i = 0; i < m_Regions.size(); ++i) {
        const int sx = std::clamp(static_cast<int>((m_Regions[i]->m_fX - c.m_fX0) / c.m_fSizeX), 0, c.m_nX - 1);
        const int sy = std::clamp(static_cast<int>((m_Regions[i]->m_fY - c.m_fY0) / c.m_fSizeY), 0, c.m_nY - 1);
        c.m_Squares[static_cast<size_t>(sy) * c.m_nX + sx].push_back(static_cast<int>(i));
    }
}

// Gives positions in no particular order, which GetNearbyRegions sorts afterwards. Without a
// usable grid, or for a reach beyond the one it was made for, it gives every region; the negated
// comparison also catches a reach that is not a number.
void CGenericRegionManager::CollectRegionsNear(float x, float y, float reach, std::vector<int>& out) {
    out.clear();
    CCentreSquares& c = m_Centres;
    if (!c.m_bMade || c.m_uGeometryRevision != m_uGeometryRevision || c.m_nRegions != m_Regions.size())
        MakeCentreSquares();
    if (!c.m_bUsable || !(reach <= c.m_fReach) || !std::isfinite(x) || !std::isfinite(y)) {
        for (size_t i = 0; i < m_Regions.size(); ++i) out.push_back(static_cast<int>(i));
        return;
    }
    // A new stamp makes the old marks void without clearing them. When the counter runs over to 0
    // they are cleared, as an old mark could otherwise equal a new stamp and hide a region.
    if (++c.m_uStamp == 0) {
        std::fill(c.m_Seen.begin(), c.m_Seen.end(), 0);
        c.m_uStamp = 1;
    }
    // Squares are at least a third of `reach` wide: the point's square and
    // three around it each way hold every centre that close (a small
    // wrapping map may meet a square twice).
    const int sx = std::clamp(static_cast<int>(std::floor((x - c.m_fX0) / c.m_fSizeX)), 0, c.m_nX - 1);
    const int sy = std::clamp(static_cast<int>(std::floor((y - c.m_fY0) / c.m_fSizeY)), 0, c.m_nY - 1);
    for (int dy = -kSquaresPerReach; dy <= kSquaresPerReach; ++dy)
        for (int dx = -kSquaresPerReach; dx <= kSquaresPerReach; ++dx) {
            int qx = sx + dx, qy = sy + dy;
            if (qx < 0 || qx >= c.m_nX) {
                if (!c.m_bWrapX) continue;
                qx = ((qx % c.m_nX) + c.m_nX) % c.m_nX;
            }
            if (qy < 0 || qy >= c.m_nY) {
                if (!c.m_bWrapY) continue;
                qy = ((qy % c.m_nY) + c.m_nY) % c.m_nY;
            }
            for (int i : c.m_Squares[static_cast<size_t>(qy) * c.m_nX + qx]) {
                // With 5 wrapping columns, column 0 shifted by -3 and by 2 both land on column 2;
                // the stamp keeps its regions from being given twice.
                if (c.m_Seen[static_cast<size_t>(i)] == c.m_uStamp) continue;
                c.m_Seen[static_cast<size_t>(i)] = c.m_uStamp;
                out.push_back(i);
            }
        }
}

// Returned by value, so loops fetch it once beforehand and need not ask the settings for each
// object. Without settings the bound keeps its defaults.
CGenericRegionManager::CFarBound CGenericRegionManager::GetFarBound() const {
    CFarBound bound;
    if (const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr) {
        bound.m_fWidth = static_cast<float>(settings->m_iWorldWidth);
        bound.m_fHeight = static_cast<float>(settings->m_iWorldHeight);
        bound.m_bWrapX = settings->m_bWrapX;
        bound.m_bWrapY = settings->m_bWrapY;
    }
    return bound;
}

void CGenericRegionManager::WrapPoint(float& x, float& y) const {
    if (m_pWorld && m_pWorld->GetSettings()) m_pWorld->GetSettings()->WrapPoint(x, y);
}

// The fixed answer for a player and itself starts at player 1; 0 with 0 goes to the world like
// other pairs. Without a world, other pairs get 2.
int CGenericRegionManager::GetRelation(int a, int b) const {
    if (a == b && a >= 1) return 5;
    return m_pWorld ? m_pWorld->GetRelation(a, b) : 2;
}

// Indices start at 1, so slot 0 stays empty here, and gaps are filled with null, which readers of
// the list must expect. A point with an index already in use replaces the earlier one.
void CGenericRegionManager::StorePoint(CPathfinderPoint* point) {
    if (!point || point->m_iIndex < 1) return;
    if (static_cast<size_t>(point->m_iIndex) >= m_Points.size()) m_Points.resize(point->m_iIndex + 1, nullptr);
    m_Points[point->m_iIndex] = point;
    NoteRegionsChanged();
    NoteGeometryChanged();
}
