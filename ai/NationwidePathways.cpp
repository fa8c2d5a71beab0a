/*
 * Runs seven searches for one player over the multi-regions and turns their results into one reach
 * record per multi-region. The searches share one search object that is reset before each set, and
 * each result is exported into its own set. The records come last, because the distance weights
 * read set 6 and the naval reach reads set 4, while air cover needs only the filed objects.
 * AddMultiRegionToGeo then reads the finished sets of all players, so those must be calculated
 * before any geo record is filled.
 */
#include "ai/NationwidePathways.h"

#include <algorithm>

#include "ai/AIGeo.h"
#include "ai/MultiRegion.h"
#include "ai/AICurve.h"
#include "core/Stopwatch.h"
#include "core/Log.h"
#include "rules/UnitTemplate.h"

namespace {


// Medium of a multi-region on a way: 0 land (or city), 1 water, 2 neither.
int MediumOf(int cls) {
    // The result is the column index into the two tables of WeightOfWay, so the numbers must keep
    // the order land, water, neither.
    if (cls == CPathfinderPoint::kClassLand || cls == CPathfinderPoint::kClassCity) return 0;
    return cls == CPathfinderPoint::kClassWater ? 1 : 2;
}

}  // namespace

void CMultiRegionNationwidePathways::Calculate() {
    if (m_pManager)
        Calculate(m_pManager->GetSearch());
    else
        CalculatePathways();
}

void CMultiRegionNationwidePathways::Calculate(CRegionPathwaySearch& search) {
    CalculatePathways(search);
    // The objects near each item's way are not worked out here for all seven
    // sets of every player: an item finds them on the first read
    // (GetPathwayObjects), from the set's own predecessors and the objects
    // filed for this rebuild, so a later read gives the same list. Few items
    // are ever read, and the walk over all of them cost about 2 % of a
    // computer players' game.
}

void CMultiRegionNationwidePathways::CalculatePathwayPoiObjectsForEachMultiRegion() {
    CStopwatch watch;
    watch.Start();
    for (CRegionPathwaySet& set : m_Sets) set.CalculatePathwayObjects();
    watch.Stop();
    DebugLog(FormatString(L"CMultiRegionNationwidePathways::CalculatePathwayPoiObjectsForEachMultiRegion - time: %f",
                               watch.GetSeconds()));
}

void CMultiRegionNationwidePathways::CalculatePathways() {
    if (m_pManager) {
        CalculatePathways(m_pManager->GetSearch());
        return;
    }
    // Without a manager there is nothing to search, but results of an earlier run are still
    // dropped, so readers find no items and GetReach gives null.
    for (CRegionPathwaySet& set : m_Sets) set.Clear();
    m_Records.clear();
}

void CMultiRegionNationwidePathways::CalculatePathways(CRegionPathwaySearch& s) {
    for (CRegionPathwaySet& set : m_Sets) set.Clear();
    m_Records.clear();
    if (!m_pManager) return;
    const int p = m_iPlayer;
    // Each set starts from a reset search, so it runs with exactly its own settings.
    // Sets 0 and 1: regions only, from every object, around threats and plain.
    for (int set : {0, 1}) {
        s.Reset();
        s.SetTransitionPenalty(set == 0 ? 300.0f : 100.0f);
        if (set == 0)
            s.ApplyThreatAvoidancePreset(p);
        else
            s.ApplyNoThreatPreset(p);
        s.AddStartsWithObjectsOf(p);
        s.SearchRegions(p, true);
        s.Export(0, m_Sets[set]);
    }

    for (int set : {2, 3}) {
        s.Reset();
        s.SetPerspective(p);
        // With the speeds at one, a change of medium weighs as much as 100 units of distance in
        // set 2 and 10000 in set 3, which therefore stays in one medium unless the detour is
        // enormous.
        s.SetTransitionPenalty(set == 2 ? 100.0f : 10000.0f);
        s.SetCityAsLand(true);
        s.ApplyNoThreatPreset(p);
        // These two calls must follow the preset, which sets factors 0 to 2 to zero. They put back
        // a cost of 40 for the presence and influence of neutral and war players.
        s.SetFactorByRelation(2, p, 0.0f, 40.0f, 40.0f);
        s.SetFactorByRelation(0, p, 0.0f, 40.0f, 40.0f);
        if (set == 2)
            s.AddStartsWithCitiesAndSitesOf(p);
        else
            s.AddStartsWithObjectsOf(p);
        s.Search();
        s.Export(0, m_Sets[set]);
    }

    s.Reset();
    s.SetPerspective(p);
    s.SetDistanceFactors(1.0f, 1.0f);
    s.ApplyNoThreatPreset(p);
    // No change of medium is allowed, and city starts count as reached by water. A step from such
    // a city to land would be a transition and is refused, as is one from water to land, so the
    // search spreads over water and the cities beside it.
    s.SetMaxTransitions(0);
    s.AddStartsWithAssetsOf(p, CRegionPathwaySearch::kCities);
    s.SetCityAsWater(true);
    s.Search();
    s.Export(0, m_Sets[4]);

    for (int set : {5, 6}) {
        s.Reset();
        if (set == 5)
            s.AddStartsWithObjectsOf(p);
        else
            s.AddStartsWithCitiesAndSitesOf(p);
        s.SetTransitionPenalty(400.0f);
        if (set == 5) s.SetCityAsLand(true);
        s.SetPerspective(p);
        // The perspective has to be set first, since the preset hands out factors by its
        // relations. With strength 10 a war player's presence costs 200 and each unit of his
        // strength 200 / 10 = 20; neutrals cost nothing.
        s.ApplyRiskPreset(0, 1, 10.0f);
        s.Search();
        s.Export(0, m_Sets[set]);
    }

    // Index 0 stays unused so that records and multi-regions share their indices.
    m_Records.assign(static_cast<size_t>(m_pManager->GetCount()) + 1, CMultiRegionReach{});
    CalculateAirCover();
    CalculateDistanceWeights();
    CalculateNavalReach();
}

void CMultiRegionNationwidePathways::CalculateAirCover() {
    // The longest return range among the player's aircraft is used for all his bases, whichever
    // aircraft stands there. The distance is measured to the edge of the multi-region: with range
    // 300 and radius 80, a base 370 from the centre covers it, as 290 is below 300.
    float range = 0.0f;
    std::vector<const CAIRegionObject*> bases;
    for (const CAIRegionObject* o : m_pManager->GetFiledObjects()) {
        if (o->GetOwner() != m_iPlayer) continue;
        const CUnitTemplate* t = o->IsUnit() ? o->m_Facts.m_pType : nullptr;
        if (t && t->IsAirUnit()) range = std::max(range, t->GetReturnHomeRange());
        if (o->IsCity() || o->m_bAirfield || (t && t->CanCarryAirUnits() && t->CanLaunchContainedAirUnits()))
            bases.push_back(o);
    }
    if (!(range > 0.0f)) return;  // no aircraft: no cover, even over the bases themselves
    for (int i = 1; i < static_cast<int>(m_Records.size()); ++i) {
        const CMultiRegion* m = m_pManager->GetMultiRegion(i);
        if (!m) continue;
        for (const CAIRegionObject* b : bases)
            if (m_pManager->GetDistance(b->m_Facts.m_fX, b->m_Facts.m_fY, m->m_fX, m->m_fY) - m->m_fRadius < range) {
                m_Records[i].m_fAirCover = 1.0f;
                break;
            }
    }
}

float CMultiRegionNationwidePathways::WeightOfWay(const std::vector<int>& classes, const std::vector<float>& distances,
                                                  const std::vector<float>& assetsBefore) {
    // Next state and weight by state (0..8) and medium (land, water, neither).
    static const int kNext[9][3] = {{1, 2, 0}, {1, 3, 1}, {4, 2, 2}, {5, 3, 3}, {4, 6, 4},
                                    {5, 7, 5}, {8, 6, 6}, {7, 7, 7}, {8, 8, 8}};
    static const float kWeight[9][3] = {{1, 1, 1},       {1, 0.5f, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {1, 0, 1},
                                        {0.5f, 0, 0.5f}, {0, 0, 0},    {0, 0, 0}, {0, 0, 0}};
    // The state remembers the changes of medium so far; the start itself does not advance it.
    // Land, water, land runs through states 0, 2 and 4 at full weight, and a further water step
    // gives 0 and leads to state 6. States 6 to 8 never regain weight. Each pass overwrites the
    // value, so the last position decides: at distance 100 with weight 1 and 400 of foreign assets
    // before it, the result is 1 - 400 / 800 = 0.5.
    int state = 0;
    float value = 0.0f;
    for (size_t k = 0; k < classes.size(); ++k) {
        float weight = 1.0f;
        if (k > 0) {
            const int medium = MediumOf(classes[k]);
            weight = kWeight[state][medium];
            state = kNext[state][medium];
        }
        const float assets = k < assetsBefore.size() ? assetsBefore[k] : 0.0f;
        value = std::max(0.0f, AICurve({{0.0f, 1.0f}, {100.0f, 1.0f}, {1000.0f, 0.0f}}, distances[k]) * weight - assets / 800.0f);
    }
    return value;
}

void CMultiRegionNationwidePathways::CalculateDistanceWeights() {
    const CRegionPathwaySet& set6 = m_Sets[6];
    const int count = static_cast<int>(m_Records.size());
    // Which way-position last counted each multi-region's objects; a field of its own.
    std::vector<int> counted(static_cast<size_t>(count), 0);
    auto foreignValue = [&](const CMultiRegion& m) {
        float a = 0.0f;
        for (const CAIRegionObject* o : m.m_Objects) {
            const int owner = o->GetOwner();
            // Unowned objects count as foreign too. Owners whose relation is neither 1 nor 2 are
            // left out, and so are the player's own objects.
            const int relation = owner == 0 ? 0 : m_pManager->GetRelation(m_iPlayer, owner);
            if (owner != 0 && owner != m_iPlayer && relation != 1 && relation != 2) continue;
            if (owner == m_iPlayer) continue;
            if (o->IsCity() || o->IsResource() || o->m_bAirfield)
                a += 50.0f;
            else if (o->IsUnit() && o->m_Facts.m_pType)
                a += o->m_Facts.m_pType->GetQuickCombatValue();
        }
        return a;
    };
    std::vector<const CRegionPathwayItem*> way;
    for (int i = 1; i < count; ++i) {
        const CRegionPathwayItem* item = set6.GetItem(i);
        if (!item) continue;
        way.clear();
        // The walk runs from the destination back to the start and is bounded in case the
        // predecessors loop; WeightOfWay wants the start first, hence the reversal.
        for (int guard = count; item && guard >= 0; --guard, item = item->GetPredecessor()) way.push_back(item);
        std::reverse(way.begin(), way.end());
        std::vector<int> classes;
        std::vector<float> distances, assetsBefore;
        float a = 0.0f;
        const size_t m = way.size();
        for (size_t k = 0; k < m; ++k) {
            classes.push_back(way[k]->m_pPoint->m_iClass);
            distances.push_back(way[k]->m_fDistance);
            assetsBefore.push_back(a);
            // The last two positions gather nothing, so what stands at the destination does not
            // count through its own position. In a way of four, positions 0 and 1 gather, and the
            // last one reads the sum of both.
            if (k + 2 >= m) continue;
            auto* region = static_cast<CMultiRegion*>(way[k]->m_pPoint);
            auto add = [&](CMultiRegion* r) {
                // The destination's index serves as the stamp, so the table needs no clearing
                // between ways, and a multi-region bordering several positions is added once per
                // way.
                if (!r || r->m_iIndex < 1 || r->m_iIndex >= count || counted[r->m_iIndex] == i) return;
                counted[r->m_iIndex] = i;
                a += foreignValue(*r);
            };
            add(region);
            for (const CAdjacentRegionDesc& adj : region->m_Adjacency) add(static_cast<CMultiRegion*>(adj.m_pRegion));
        }
        m_Records[i].m_fDistanceWeight = WeightOfWay(classes, distances, assetsBefore);
    }
}

void CMultiRegionNationwidePathways::CalculateNavalReach() {
    for (int i = 1; i < static_cast<int>(m_Records.size()); ++i) {
        const CRegionPathwayItem* item = m_Sets[4].GetItem(i);
        m_Records[i].m_fNavalReachWeight =
            item ? AICurve({{0, 1}, {300, 1}, {600, 0.8f}, {1000, 0.4f}, {2000, 0.05f}, {4000, 0}}, item->m_fDistance)
                 : 0.0f;
    }
}

// Geo records

void AddMultiRegionToGeo(CAIGeo& geo, const CMultiRegion& m,
                         const std::vector<const CMultiRegionNationwidePathways*>& pathways) {
    const int p = geo.m_iPlayer;
    const int index = m.m_iIndex;
    auto at = [&](int player) {
        return player >= 1 && static_cast<size_t>(player) < pathways.size() ? pathways[player] : nullptr;
    };
    if (const CMultiRegionNationwidePathways* own = at(p)) {
        // The distances keep their minimum over repeated calls while counts and tallies add up, so
        // each multi-region may be added to a geo record once only.
        if (const CRegionPathwayItem* item = own->GetSet(2).GetItem(index))
            geo.m_fNearestOwnDistance = std::min(geo.m_fNearestOwnDistance, item->m_fDistance);
        if (const CRegionPathwayItem* item = own->GetSet(1).GetItem(index))
            geo.m_fOwnPlainDistance = std::min(geo.m_fOwnPlainDistance, item->m_fDistance);
    }
    const CGenericRegionManager* manager = m.m_pOwner;
    for (int i = 1; i < static_cast<int>(pathways.size()); ++i) {
        const CMultiRegionNationwidePathways* other = at(i);
        if (i == p || !other || !manager) continue;
        const int relation = manager->GetRelation(p, i);
        // Relations 1 and 2 both feed the hostile distances, so a neutral player's nearness counts
        // like an enemy's.
        if ((relation != 1 && relation != 2) || other->GetSet(0).GetItemCount() == 0) continue;
        if (const CRegionPathwayItem* item = other->GetSet(2).GetItem(index))
            geo.m_fHostileDistance = std::min(geo.m_fHostileDistance, item->m_fDistance);
        if (const CRegionPathwayItem* item = other->GetSet(1).GetItem(index))
            geo.m_fHostilePlainDistance = std::min(geo.m_fHostilePlainDistance, item->m_fDistance);
    }
    for (const CAIRegionObject* o : m.m_Objects) {
        ++geo.m_iObjectCount;
        const int owner = o->GetOwner();
        CAIGeo::EOwnerClass c = CAIGeo::kUnowned;
        // The test for 0 keeps unowned objects from counting as own in a record of player 0.
        // Without a manager no relation is known, and foreign objects stay unowned.
        if (owner == p && owner != 0)
            c = CAIGeo::kOwn;
        else if (owner != 0 && manager) {
            switch (manager->GetRelation(p, owner)) {
                case 4: case 5: c = CAIGeo::kTeammates; break;
                case 3: c = CAIGeo::kAllies; break;
                case 2: c = CAIGeo::kNeutral; break;
                default: c = CAIGeo::kEnemies; break;
            }
        }
        ++geo.m_Counts[c];
    }
    geo.m_Total.Add(m.m_Total);
    if (geo.m_PlayerTallies.size() < m.m_PlayerTallies.size()) geo.m_PlayerTallies.resize(m.m_PlayerTallies.size());
    for (size_t i = 0; i < m.m_PlayerTallies.size(); ++i) geo.m_PlayerTallies[i].AddAll(m.m_PlayerTallies[i]);
    geo.m_fDistanceScore = geo.ComputeDistanceScore();
}
