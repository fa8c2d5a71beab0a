/*
 * Gathers neighbouring AI regions into larger multi-regions and answers questions about ownership
 * and pathways on that coarser level. GenerateMultiRegions drives the build: cities are seeded
 * first, then a staggered grid of seeds grows outwards, then leftovers are seeded, and only then
 * are centres and adjacency worked out. Membership is held twice, in a multi-region's member list
 * and in each region's m_iMultiRegion, and the two must change together. The pathway queries
 * search once and answer later calls from caches kept per multi-region.
 */
#include "ai/MultiRegion.h"

#include <algorithm>
#include <deque>

#include "ai/AIRegions.h"
#include "rules/MovementRates.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Kind 8 falls under land here, so a city region passes the class test of a land seed; Grow still
// leaves it alone because it is the centre of its own multi-region.
int ClassByKindForGrowth(int kind) {
    if (kind == 1 || kind == 2) return CPathfinderPoint::kClassWater;
    return kind == 0 ? CPathfinderPoint::kClassNone : CPathfinderPoint::kClassLand;
}

}  // namespace

CMultiRegion::CMultiRegion(CMultiRegionManager* manager, CAIRegion* seed, int index)
    : CGenericRegion(manager, index), m_pManager(manager), m_pCentreRegion(seed) {
    // Provisional; ComputeCentre replaces it once membership is final.
    m_fRadius = 125.0f;
    if (!seed) return;
    m_iGeoId = seed->m_iGeoId;
    m_fX = seed->m_fX;
    m_fY = seed->m_fY;
    m_pCity = seed->m_pCity;
    m_iClass = CPathfinderPoint::ClassOfKind(seed->m_iKind);
    // The kind holds the region class, not the seed's terrain kind: a seed of kind 2 gives 1 here.
    m_iKind = m_iClass;
    seed->m_iMultiRegion = index;
    m_Members.push_back(seed);
}

// Touches the list only. The caller must give the region a new m_iMultiRegion, as Grow does
// straight after. A region that is not a member is ignored.
void CMultiRegion::RemoveMember(const CAIRegion* region) {
    auto it = std::find(m_Members.begin(), m_Members.end(), region);
    if (it != m_Members.end()) m_Members.erase(it);
}

// Floods breadth-first from the seed through adjacent regions of the same geo id and class.
// Unclaimed regions are taken outright; one held by another multi-region changes hands only if the
// seed is nearer by pathway. With fromSeed, the seed's search and the rival's live in separate
// objects, so both results can be reused; without it every comparison searches afresh.
void CMultiRegion::Grow(CRegionPathwaySearch* fromSeed) {
    CAIRegion* seed = m_pCentreRegion;
    CAIRegionManager* regions = m_pManager ? m_pManager->GetAIRegionManager() : nullptr;
    if (!seed || !regions) return;
    // Pathway distance from a centre to the region, within 145 units over one
    // medium. Read straight from the search: an exported set would walk every
    // region of the map for the one that matters.
    auto distanceFrom = [&](CAIRegion* centre, CAIRegion* target) {
        CRegionPathwaySearch& search = regions->GetSearch();
        search.Reset();
        search.SetMaxDistance(145.0f);
        search.SetMaxTransitions(0);
        search.AddStartRegion(centre);
        search.SearchRegions(0, false);
        return search.GetReachedDistance(*target);
    };
    // The seed's search is the same for every region contested: made once.
    bool seedSearched = false;
    auto distanceFromSeed = [&](CAIRegion* target) {
        if (!fromSeed) return distanceFrom(seed, target);
        // Run at the first contest, so growth that meets no claimed region costs no search.
        if (!seedSearched) {
            fromSeed->Reset();
            fromSeed->SetMaxDistance(145.0f);
            fromSeed->SetMaxTransitions(0);
            fromSeed->AddStartRegion(seed);
            fromSeed->SearchRegions(0, false);
            seedSearched = true;
        }
        return fromSeed->GetReachedDistance(*target);
    };
    // A neighbour's centre is often contested for several regions in a row:
    // its search stands until another centre's replaces it.
    const CAIRegion* searchedCentre = nullptr;
    auto distanceFromOther = [&](CAIRegion* centre, CAIRegion* target) {
        if (!fromSeed) return distanceFrom(centre, target);
        if (centre != searchedCentre) {
            searchedCentre = centre;
            return distanceFrom(centre, target);
        }
        // Sound only because nothing else in this loop uses the manager's search while fromSeed is
        // given.
        return regions->GetSearch().GetReachedDistance(*target);
    };
    std::deque<CAIRegion*> queue{seed};
    while (!queue.empty()) {
        CAIRegion* a = queue.front();
        queue.pop_front();
        for (const CAdjacentRegionDesc& adjacent : a->m_Adjacency) {
            auto* r = static_cast<CAIRegion*>(adjacent.m_pRegion);
            if (r->m_iGeoId != m_iGeoId || r->m_iMultiRegion == m_iIndex) continue;
            // Measured from the seed, not from the region just expanded, so a chain of short steps
            // cannot creep past 125 units.
            if (m_pManager->GetDistance(seed->m_fX, seed->m_fY, r->m_fX, r->m_fY) > 125.0f) continue;
            if (ClassByKindForGrowth(r->m_iKind) != m_iClass) continue;
            if (CMultiRegion* other = m_pManager->GetMultiRegion(r->m_iMultiRegion)) {
                // A centre is never taken, so every multi-region keeps at least one member.
                if (other->m_pCentreRegion == r) continue;
                const float mine = distanceFromSeed(r);
                const float theirs = distanceFromOther(other->m_pCentreRegion, r);
                // A tie stays with the present holder: 90 against 90 changes nothing, 80 against
                // 90 takes the region.
                if (!(theirs > mine)) continue;
                other->RemoveMember(r);
            }
            r->m_iMultiRegion = m_iIndex;
            m_Members.push_back(r);
            // Regions won from a rival are expanded too, so growth can go on through its
            // territory.
            queue.push_back(r);
        }
    }
}

// Picks the member whose farthest fellow member is nearest; the first wins a tie. For three
// members in a line at 0, 50 and 120 the largest distances are 120, 70 and 120, so the middle one
// is chosen and the radius becomes 118. A lone member gives 48.
void CMultiRegion::ComputeCentre() {
    float best = 10000.0f;
    for (CAIRegion* a : m_Members) {
        float largest = 0.0f;
        for (CAIRegion* b : m_Members)
            if (b != a) largest = std::max(largest, m_pManager->GetDistance(a->m_fX, a->m_fY, b->m_fX, b->m_fY));
        if (largest < best) {
            best = largest;
            m_pCentreRegion = a;
        }
    }
    if (!m_pCentreRegion) return;
    m_fX = m_pCentreRegion->m_fX;
    m_fY = m_pCentreRegion->m_fY;
    // The centre has moved, so an edge table made from the old distances must no longer be used.
    if (m_pOwner) m_pOwner->NoteGeometryChanged();
    m_fRadius = best + 48.0f;
}

// Unowned weight, slot 0, counts half as friendly. With 0.4 unowned and 0.6 held by a player of
// relation 3 to 5 the share is (0.2 + 0.6) / 1.0 = 0.8. With no ownership at all it is an even
// 0.5.
float CMultiRegion::GetFriendlyShare(int player) const {
    if (!m_pManager || !m_pManager->GetWorld()) return 0.0f;
    const int n = std::min(m_pManager->GetPlayerCount(), kOwnershipSlots - 1);
    float numerator = m_fOwnership[0] / 2.0f, denominator = m_fOwnership[0];
    for (int i = 1; i <= n; ++i) {
        denominator += m_fOwnership[i];
        const int relation = m_pManager->GetRelation(player, i);
        if (relation >= 3 && relation <= 5) numerator += m_fOwnership[i];
    }
    return denominator > 0.0f ? numerator / denominator : 0.5f;
}

// Hostile weight is doubled and capped, not divided by the total: 0.3 gives 0.6, and 0.5 or more
// gives 1. Unowned weight is left out.
float CMultiRegion::GetHostileShare(int player) const {
    const int n = m_pManager ? std::min(m_pManager->GetPlayerCount(), kOwnershipSlots - 1) : 0;
    float sum = 0.0f;
    for (int i = 1; i <= n; ++i) {
        const int relation = m_pManager->GetRelation(player, i);
        if (i != player && (relation == 1 || relation == 2)) sum += m_fOwnership[i];
    }
    if (!(sum > 0.0f)) return 0.0f;
    return std::min(1.0f, 2.0f * std::min(sum, 1.0f));
}

// The first call searches from here to everywhere and keeps a table by multi-region index; later
// calls only look up. On false, distance and transitions are left untouched.
bool CMultiRegion::GetNeutralPathways(float x, float y, float& distance, int& transitions) {
    if (!m_pManager) return false;
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    if (!m_bNeutralWaysSearched) {
        m_bNeutralWaysSearched = true;
        CRegionPathwaySearch& search = m_pManager->GetSearch();
        search.Reset();
        search.SetPerspective(0);
        search.SetDistanceFactors(1.0f, 1.0f);
        search.SetTransitionPenalty(200.0f);
        search.ApplyNoThreatPreset(0);
        search.AddStartRegion(this);
        search.SetCityAsLand(true);
        search.Search();
        // What an export's items would hold, without the items.
        const int count = m_pManager->GetPointCount();
        m_NeutralWays.assign(static_cast<size_t>(std::max(count, 0)), SNeutralWay());
        for (int i = 1; i < count; ++i)
            if (const CPathfinderPoint* p = m_pManager->GetPoint(i); p && p->m_iIndex == i) {
                m_NeutralWays[static_cast<size_t>(i)].m_iTransitions = search.GetReachedTransitions(*p);
                m_NeutralWays[static_cast<size_t>(i)].m_fDistance = search.GetReachedDistance(*p);
            }
    }
    const CMultiRegion* to = m_pManager->GetMultiRegionAt(x, y);
    if (!to) return false;
    const size_t index = static_cast<size_t>(to->m_iIndex);
    // Negative transitions mark a multi-region with no pathway from here.
    if (index < 1 || index >= m_NeutralWays.size() || m_NeutralWays[index].m_iTransitions < 0) return false;
    distance = m_NeutralWays[index].m_fDistance;
    transitions = m_NeutralWays[index].m_iTransitions;
    return true;
}

// The rates matter only when the player's cache is empty; while it is filled, later calls get the
// same set whatever rates they pass.
const CRegionPathwaySet& CMultiRegion::GetPathwaysForBrain(int player, const CMovementRates& land,
                                                           const CMovementRates& sea) {
    if (!m_pManager) return m_BrainPathways[player];
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    CRegionPathwaySet& cache = m_BrainPathways[player];
    if (!cache.IsEmpty()) return cache;
    CTerrainMultipliers speeds;
    for (int k = 0; k < CTerrainMultipliers::kCount; ++k) {
        // Water kinds 1 and 2 take the sea rates, all others the land rates.
        const CMovementRates& rates = k == 1 || k == 2 ? sea : land;
        speeds.Set(k, rates.GetRateFactor() * rates.GetRate(k));
    }
    CRegionPathwaySearch& search = m_pManager->GetSearch();
    search.Reset();
    search.SetPerspective(0);
    search.SetCityAsLand(true);
    search.SetMaxTransitions(1);
    search.SetSpeeds(speeds);
    search.ApplyNoThreatPreset(0);
    search.AddStartRegion(m_pManager->GetMultiRegionAt(m_fX, m_fY));
    search.Search();
    search.Export(0, cache);
    return cache;
}

// Manager

CMultiRegionManager::CMultiRegionManager() : m_Table(1, nullptr) { m_Search.SetManager(this); }

// The table owns the multi-regions; m_Regions and m_Points hold the same pointers without owning
// them.
CMultiRegionManager::~CMultiRegionManager() {
    for (CMultiRegion* m : m_Table) delete m;
}

CMultiRegion* CMultiRegionManager::GetMultiRegionAt(float x, float y) const {
    const CAIRegion* region = m_pAIRegions ? m_pAIRegions->GetAIRegionAt(x, y) : nullptr;
    return region ? GetMultiRegion(region->m_iMultiRegion) : nullptr;
}

void CMultiRegionManager::ClearTurnCaches() {
    for (CMultiRegion* m : m_Table)
        if (m) m->ClearTurnCaches();
}

// Slot 0 of the table stays null, so the first multi-region gets index 1 and a region's index 0
// can mean unclaimed.
CMultiRegion* CMultiRegionManager::Create(CAIRegion* seed) {
    const int index = static_cast<int>(m_Table.size());
    auto* m = new CMultiRegion(this, seed, index);
    m_Table.push_back(m);
    StorePoint(m);
    m_Regions.push_back(m);
    return m;
}

// Can be run again: it deletes the previous multi-regions, so pointers taken from an earlier run
// must not be kept.
void CMultiRegionManager::GenerateMultiRegions(CAIRegionManager& regions) {
    m_pAIRegions = &regions;
    m_pWorld = regions.GetWorld();
    m_iPlayers = regions.GetPlayerCount();
    m_Search = CRegionPathwaySearch(this);
    for (CMultiRegion* m : m_Table) delete m;
    m_Table.assign(1, nullptr);
    m_Regions.clear();
    m_Points.assign(1, nullptr);
    NoteGeometryChanged();
    m_iCount = 0;
    // Stale indices would otherwise read as claims by the new multi-regions.
    for (CGenericRegion* r : regions.GetRegions()) static_cast<CAIRegion*>(r)->m_iMultiRegion = 0;
    const int regionCount = regions.GetPointCount();
    // Cities come first and do not grow; as centres they cannot be absorbed by the growth that
    // follows.
    for (int i = 1; i < regionCount; ++i)
        if (CAIRegion* r = regions.GetAIRegion(i); r && r->m_iKind == 8) Create(r);
    CRegionPathwaySearch fromSeed(&regions);
    const int w = regions.GetWidth() * 4, h = regions.GetHeight() * 4;
    for (int c = 0; c <= (w - 1) / 384; ++c)
        for (int r = 0; r <= (h - 1) / 168; ++r) {
            // Each step gives two seed points, the second offset to stagger the grid: the first
            // step tries (75, 50) and (300, 120), the next row (75, 218) and (300, 288).
            const int x = 300 + 384 * c, y = 120 + 168 * r;
            for (const auto& [px, py] : {std::pair{x - 225, y - 70}, std::pair{x, y}}) {
                if (px >= w || py >= h) continue;
                CAIRegion* seed = regions.GetAIRegionAt(static_cast<float>(px), static_cast<float>(py));
                if (seed && seed->m_iMultiRegion == 0) Create(seed)->Grow(&fromSeed);
            }
        }
    // Picks up regions no grid seed reached. These grow as well and may still win regions from
    // earlier multi-regions.
    for (int i = 1; i < regionCount; ++i)
        if (CAIRegion* r = regions.GetAIRegion(i); r && r->m_iMultiRegion == 0) Create(r)->Grow(&fromSeed);
    // Must wait until all growth is over, since a later multi-region can take members from an
    // earlier one.
    for (size_t i = 1; i < m_Table.size(); ++i) {
        m_Table[i]->ComputeCentre();
        ++m_iCount;
    }
    // Two multi-regions are adjacent when any of their members are. The crossing point is passed
    // as 0, 0, as none is worked out here.
    for (size_t i = 1; i < m_Table.size(); ++i)
        for (CAIRegion* member : m_Table[i]->m_Members)
            for (const CAdjacentRegionDesc& a : member->m_Adjacency) {
                const int other = static_cast<const CAIRegion*>(a.m_pRegion)->m_iMultiRegion;
                if (other != static_cast<int>(i))
                    m_Table[i]->AddAdjacentRegion(GetMultiRegion(other), 0.0f, 0.0f);
            }
}
