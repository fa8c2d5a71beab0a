// AI regions, roads, coastal data and multi-regions generated from worlds
// drawn in code, and the region values objects leave behind.
#include <gtest/gtest.h>

#include <set>

#include "AIGeoTestKit.h"
#include "AITestUnitset.h"
#include "ai/AIRegions.h"
#include "ai/MultiRegion.h"

using namespace qel::test;

namespace {

// A strip of land 50 cells round in x and 8 high.
std::vector<std::string> Strip(int width = 50, int height = 8) {
    return std::vector<std::string>(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '#'));
}

// An island with a three-cell city in a sea, 40 x 24 cells.
std::vector<std::string> RegionsIsland() {
    std::vector<std::string> rows(24, std::string(40, '.'));
    for (int y = 4; y < 20; ++y)
        for (int x = 6; x < 34; ++x) rows[y][x] = '#';
    for (int x = 10; x < 13; ++x) rows[8][x] = 'C';
    return rows;
}

}  // namespace

TEST(AIRegions, RegionsCoverTheMapWithOneKindEachAndCitiesOnlyOverCityCells) {
    GeoWorld g(RegionsIsland());
    g.AddAtCell(enumPoiCity, 1, 11, 8);
    CAIRegionManager m;
    m.GenerateAIRegions(g.World());
    ASSERT_TRUE(m.HasRegions());
    std::map<int, int> cells;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            const int index = m.GetRegionIndexAtCell(x, y);
            ASSERT_GE(index, 1) << x << "," << y;
            const CAIRegion* r = m.GetAIRegion(index);
            const int kind = m.GetKindAtCell(x, y);
            EXPECT_EQ(r->m_iClass, CPathfinderPoint::ClassOfKind(kind)) << x << "," << y;
            ++cells[index];
        }
    // The city's region is the first one, over its three cells, centred on the city.
    const CAIRegion* city = m.GetAIRegion(1);
    EXPECT_EQ(city->m_iClass, CPathfinderPoint::kClassCity);
    EXPECT_NE(city->GetCity(), nullptr);
    EXPECT_EQ(city->m_iCellCount, 3);
    EXPECT_EQ(cells[1], 3);
    EXPECT_FLOAT_EQ(city->m_fX, 11 * 4 + 2.0f);
    for (const auto& [index, count] : cells) EXPECT_EQ(m.GetAIRegion(index)->m_iCellCount, count);

    // Adjacency goes both ways; a region never lists itself.
    for (CGenericRegion* r : m.GetRegions())
        for (const CAdjacentRegionDesc& a : r->m_Adjacency) {
            EXPECT_NE(a.m_pRegion, r);
            EXPECT_TRUE(a.m_pRegion->IsAdjacentTo(r));
        }
    // The coast: every land region next to water is listed with it under the island's geo.
    const int islandGeo = m.GetAIRegion(m.GetRegionIndexAtCell(20, 12))->m_iGeoId;
    const CGeoCoastalData* coast = m.FindCoastalData(islandGeo);
    ASSERT_NE(coast, nullptr);
    EXPECT_FALSE(coast->m_Items.empty());
    for (const CGeoSwitchItem& item : coast->m_Items) {
        EXPECT_NE(m.GetAIRegion(item.m_iLandRegion)->m_iClass, CPathfinderPoint::kClassWater);
        EXPECT_EQ(m.GetAIRegion(item.m_iWaterRegion)->m_iClass, CPathfinderPoint::kClassWater);
    }
    // Lookups out of range answer nothing.
    EXPECT_EQ(m.GetAIRegion(0), nullptr);
    EXPECT_EQ(m.GetAIRegion(100000), nullptr);
    EXPECT_EQ(m.GetPoint(-1), nullptr);
    EXPECT_EQ(m.GetPointForGroundUnitAt(true, 80.0f, 48.0f), m.GetAIRegionAt(80.0f, 48.0f));
}

TEST(AIRegions, CityGroundGrowsUpTo24CellsFromTheCity) {
    std::vector<std::string> rows(3, std::string(40, '#'));
    for (int x = 0; x < 36; ++x) rows[1][x] = 'C';
    GeoWorld g(rows);
    g.AddAtCell(enumPoiCity, 0, 0, 1);
    CAIRegionManager m;
    m.GenerateAIRegions(g.World());
    EXPECT_EQ(m.GetRegionIndexAtCell(24, 1), 1);
    EXPECT_NE(m.GetRegionIndexAtCell(25, 1), 1);
    EXPECT_EQ(m.GetAIRegion(1)->m_iCellCount, 25);
    EXPECT_NE(m.GetRegionIndexAtCell(3, 0), 1);  // land beside it is another region
}

TEST(AIRegions, StripWrappingInXGrowsAcrossTheSeamAndRoadsCrossBordersOnce) {
    GeoWorld g(Strip(), true);
    // Chunks at cells 10 14 | 22 26 34 38 | 46: two crossings, the second over the seam's region.
    const std::vector<int> ids = g.AddRoad(4, {10, 14, 22, 26, 34, 38, 46});
    CAIRegionManager m;
    m.GenerateAIRegions(g.World());
    const CAIRegion* first = m.GetAIRegion(1);
    const CAIRegion* second = m.GetAIRegion(2);
    ASSERT_NE(second, nullptr);
    EXPECT_LT(first->m_iMinX, 0);  // claimed past the left edge
    EXPECT_EQ(m.GetRegionIndexAtCell(49, 3), 1);
    EXPECT_EQ(m.GetAIRegionAt(49 * 4 + 1.0f, 10.0f), first);
    EXPECT_EQ(m.GetAIRegionAt(-3.0f, 10.0f), first);  // off the map, brought back by the modulo
    EXPECT_TRUE(first->IsAdjacentTo(second));

    ASSERT_EQ(m.GetRoads().size(), 2u);
    const CAIRoad* a = m.GetRoads()[0].get();
    const CAIRoad* b = m.GetRoads()[1].get();
    // Each stands on the lower chunk of its crossing, between its two regions.
    EXPECT_EQ(a->m_iChunkId, ids[1]);
    EXPECT_EQ(a->GetRegionA(), 1);
    EXPECT_EQ(a->GetRegionB(), 2);
    EXPECT_EQ(b->m_iChunkId, ids[5]);
    EXPECT_EQ(b->GetRegionA(), 2);
    EXPECT_EQ(b->GetRegionB(), 1);
    EXPECT_GT(a->m_iIndex, static_cast<int>(m.GetRegions().size()));  // after the regions
    EXPECT_EQ(m.GetPoint(a->m_iIndex), a);
    // Both regions list both roads, so each road is linked to the other through each.
    const CAdjacentAIRoadDistance* link = a->FindLink(b);
    ASSERT_NE(link, nullptr);
    EXPECT_FLOAT_EQ(link->m_fDistance, 96.0f);  // chunk to chunk along the road
    EXPECT_EQ(a->m_Links.size(), 2u);
    EXPECT_EQ(a->FindLink(a), nullptr);
    // Adding a road of the same chunk again changes nothing.
    CAIRegion* r = m.GetAIRegion(1);
    const size_t roads = r->m_Roads.size();
    CAIRoad twin(&m, 999, 1, 2, a->m_iChunkId, 0.0f, 0.0f);
    r->AddRoad(&twin);
    EXPECT_EQ(r->m_Roads.size(), roads);

    // One multi-region holds them all on a map this small.
    CMultiRegionManager multi;
    multi.GenerateMultiRegions(m);
    EXPECT_EQ(multi.GetCount(), 1);
    EXPECT_EQ(multi.GetMultiRegionAt(30.0f, 10.0f), multi.GetMultiRegion(1));
    EXPECT_EQ(multi.GetMultiRegion(2), nullptr);
}

TEST(MultiRegions, CityRegionsStandAloneAndTheLatticeHasOneColumnOnNarrowMaps) {
    GeoWorld g(RegionsIsland());
    g.AddAtCell(enumPoiCity, 1, 11, 8);
    CAIRegionManager m;
    m.GenerateAIRegions(g.World());
    CMultiRegionManager multi;
    multi.GenerateMultiRegions(m);
    const CMultiRegion* city = multi.GetMultiRegion(1);
    ASSERT_NE(city, nullptr);
    ASSERT_EQ(city->m_Members.size(), 1u);
    EXPECT_EQ(city->m_Members[0], m.GetAIRegion(1));
    EXPECT_EQ(city->GetCentreRegion(), m.GetAIRegion(1));
    EXPECT_EQ(city->m_iClass, CPathfinderPoint::kClassCity);
    // 160 units wide: the lattice's one point inside is (75, 50); it seeds the second.
    EXPECT_EQ(multi.GetMultiRegion(2)->m_Members[0], m.GetAIRegionAt(75.0f, 50.0f));
    // Every AI region belongs to exactly one multi-region, of its own area and class.
    std::set<const CAIRegion*> seen;
    for (int i = 1; i <= multi.GetCount(); ++i)
        for (const CAIRegion* r : multi.GetMultiRegion(i)->m_Members) {
            EXPECT_TRUE(seen.insert(r).second);
            EXPECT_EQ(r->m_iMultiRegion, i);
            EXPECT_EQ(r->m_iGeoId, multi.GetMultiRegion(i)->m_iGeoId);
        }
    EXPECT_EQ(seen.size(), m.GetRegions().size());
    EXPECT_TRUE(multi.GetMultiRegion(1)->IsAdjacentTo(multi.GetMultiRegionAt(11 * 4.0f, 11 * 4.0f)));
}

// A multi-region keeps of its neutral search the distance and transitions
// to every multi-region, exactly as the search's exported items hold them.
TEST(MultiRegions, NeutralWaysAreTheWholeSearchsItems) {
    std::vector<std::string> rows = RegionsIsland();
    for (int y = 2; y < 7; ++y)
        for (int x = 36; x < 40; ++x) rows[y][x] = '#';  // a second island, across the water
    GeoWorld g(rows);
    g.AddAtCell(enumPoiCity, 1, 11, 8);
    CAIRegionManager m;
    m.GenerateAIRegions(g.World());
    CMultiRegionManager multi;
    multi.GenerateMultiRegions(m);
    int crossings = 0;
    for (int a = 1; a <= multi.GetCount(); ++a) {
        CMultiRegion* from = multi.GetMultiRegion(a);
        CRegionPathwaySearch search(&multi);
        search.Reset();
        search.SetPerspective(0);
        search.SetDistanceFactors(1.0f, 1.0f);
        search.SetTransitionPenalty(200.0f);
        search.ApplyNoThreatPreset(0);
        search.AddStartRegion(from);
        search.SetCityAsLand(true);
        search.Search();
        CRegionPathwaySet whole;
        search.Export(0, whole);
        for (int b = 1; b <= multi.GetCount(); ++b) {
            const CMultiRegion* to = multi.GetMultiRegion(b);
            const CRegionPathwayItem* item = whole.GetItem(b);
            float distance = -1.0f;
            int transitions = -1;
            ASSERT_EQ(from->GetNeutralPathways(to->m_fX, to->m_fY, distance, transitions), item != nullptr) << a << " " << b;
            if (!item) continue;
            EXPECT_EQ(distance, item->m_fDistance) << a << " " << b;
            EXPECT_EQ(transitions, item->m_iTransitions) << a << " " << b;
            crossings += transitions > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(crossings, 0);
}

TEST(MultiRegions, AContestedRegionMovesOnlyToAStrictlyNearerCentre) {
    struct Case {
        float secondCentre;
        int owner;
    };
    for (const Case& c : {Case{200.0f, 1}, Case{190.0f, 2}}) {
        CAIRegionManager m;
        CAIRegion* a = m.AddRegion(3, 0.0f, 0.0f);
        CAIRegion* r = m.AddRegion(3, 100.0f, 0.0f);
        CAIRegion* b = m.AddRegion(3, c.secondCentre, 0.0f);
        Join(a, r);
        Join(r, b);
        CMultiRegionManager multi;
        multi.GenerateMultiRegions(m);
        EXPECT_EQ(r->m_iMultiRegion, c.owner) << c.secondCentre;
        EXPECT_EQ(b->m_iMultiRegion, 2);
        EXPECT_EQ(multi.GetMultiRegion(c.owner)->m_Members.size(), 2u);
    }
}

TEST(MultiRegions, SharesFollowTheOwnershipValues) {
    CAIRegionManager m;
    m.SetPlayerCount(3);
    CAIRegion* seed = m.AddRegion(3, 0.0f, 0.0f);
    CMultiRegionManager multi;
    multi.GenerateMultiRegions(m);
    CMultiRegion* region = multi.GetMultiRegion(1);
    ASSERT_EQ(seed->m_iMultiRegion, 1);
    struct Case {
        float hostile;
        float share;
    };
    // Without a world every other player is neutral: hostile.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.25f, 0.5f}, Case{0.6f, 1.0f}}) {
        region->m_fOwnership[2] = c.hostile;
        EXPECT_FLOAT_EQ(region->GetHostileShare(1), c.share) << c.hostile;
    }
    EXPECT_FLOAT_EQ(region->GetFriendlyShare(1), 0.0f);  // no world
}

TEST(GenericRegions, ObjectsSpreadPresenceAndProximityByTheirReach) {
    CAIRegionManager m;
    m.SetPlayerCount(2);
    CAIRegion* home = m.AddRegion(3, 0.0f, 0.0f);
    CAIRegion* near = m.AddRegion(3, 60.0f, 0.0f);
    CAIRegion* far = m.AddRegion(3, 300.0f, 0.0f);
    CAIRegionObject unit;
    unit.m_Facts.m_iKind = CAIObjectFacts::kUnit;
    unit.m_Facts.m_iOwner = 1;
    unit.m_fView = 30.0f;
    unit.m_bMobile = true;
    unit.m_fMovementRate = 50.0f;
    unit.m_fAttackRange = 10.0f;
    unit.m_fCombatValue = 2.0f;
    home->AddObject(unit);
    // Home: m = -35, within view. Near: m = 25, within view. Far: m = 265, beyond the extent 130.
    EXPECT_FLOAT_EQ(home->GetPresence(1), 1.0f);
    EXPECT_FLOAT_EQ(near->GetPresence(1), 1.0f);
    EXPECT_FLOAT_EQ(far->GetPresence(1), 0.0f);
    EXPECT_TRUE(far->m_Proximities.empty());
    ASSERT_EQ(near->m_Proximities.size(), 1u);
    EXPECT_FLOAT_EQ(near->m_Proximities[0].m_fWeight, 1.0f);  // within attack range + 40
    EXPECT_FLOAT_EQ(near->m_WeightedStrength[1], 2.0f);
    EXPECT_EQ(home->CountObjectsOf(1), 1);
    EXPECT_EQ(near->CountObjectsOf(1), 0);

    // A weaker reach raises presence to 0.3 only where it was lower.
    CAIRegionObject scout = unit;
    scout.m_fView = 10.0f;
    scout.m_fMovementRate = 200.0f;  // reach 210: far's m of 265 is still outside
    CAIRegion* mid = m.AddRegion(3, 150.0f, 0.0f);
    home->m_NearbyRegions.clear();
    home->AddObject(scout);
    EXPECT_FLOAT_EQ(mid->GetPresence(1), 0.3f);
    EXPECT_FLOAT_EQ(near->GetPresence(1), 1.0f);  // never lowered
    float x = 0.0f, y = 0.0f;
    EXPECT_TRUE(home->GetCrossingPoint(home->m_iIndex, x, y));
    EXPECT_FALSE(home->GetCrossingPoint(far->m_iIndex, x, y));

    home->Clear();
    EXPECT_EQ(home->CountObjectsOf(1), 0);
    EXPECT_FLOAT_EQ(home->GetPresence(1), 0.0f);
}

// The regions near a region are found by square; they must be exactly those a
// walk over every region finds, in the regions' order, on plain and wrapping
// maps of any size (a small wrapping map meets the same square twice).
TEST(GenericRegions, NearbyRegionsAreThoseOfAWalkOverAllOnAnyMap) {
    struct Case {
        int cellsX, cellsY;
        bool wrapX, wrapY;
    };
    for (const Case& c : {Case{600, 300, false, false}, Case{600, 300, true, false}, Case{500, 500, true, true},
                          Case{150, 100, true, true}}) {
        GeoWorld g(std::vector<std::string>(static_cast<size_t>(c.cellsY), std::string(static_cast<size_t>(c.cellsX), '#')),
                   c.wrapX);
        g.m_Settings.m_bWrapY = c.wrapY;
        CAIRegionManager m;
        m.SetWorld(&g.World());
        const float w = c.cellsX * 4.0f, h = c.cellsY * 4.0f;
        unsigned seed = 12345;
        auto next = [&seed](float range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<float>((seed >> 8) % 100000u) / 100000.0f * range;
        };
        for (int i = 0; i < 300; ++i) {
            const float x = i % 10 == 0 ? w - 1.0f : next(w);  // some hard at the far edge
            const float y = next(h);
            CAIRegion* r = m.AddRegion(3, x, y);
            if (i % 7 == 0) r->m_fRadius = 120.0f;
            if (i % 11 == 0) r->m_fRadius = 5.0f;
        }
        for (CGenericRegion* r : m.GetRegions()) {
            std::vector<CGenericRegion*> walked;
            for (CGenericRegion* f : m.GetRegions())
                if (m.GetDistance(r->m_fX, r->m_fY, f->m_fX, f->m_fY) - r->m_fRadius - f->m_fRadius < 420.0f)
                    walked.push_back(f);
            ASSERT_EQ(r->GetNearbyRegions(), walked) << c.cellsX << "x" << c.cellsY << " wrap " << c.wrapX << c.wrapY
                                                     << " region " << r->m_iIndex;
        }
    }
}

TEST(GenericRegions, AStrengthCountsTheUnitsFiledSinceTheLastClear) {
    auto set = MakeAIUnitset({{"Rifle", "Land", 30, 10, 10.0f, 60.0f, {{"Land", 1.0f, 1, 10.0f}}}});
    CAIRegionManager m;
    m.SetPlayerCount(2);
    CAIRegion* home = m.AddRegion(3, 0.0f, 0.0f);
    CAIRegionObject unit;
    unit.m_Facts.m_iKind = CAIObjectFacts::kUnit;
    unit.m_Facts.m_iOwner = 1;
    unit.m_Facts.m_pType = Type(*set, "Rifle");
    unit.m_fHitPoints = 10.0f;
    home->AddObject(unit);
    const float once = home->GetStrengthOf(1);
    ASSERT_GT(once, 0.0f);
    // Each turn clears the regions and files the same objects again.
    for (int turn = 0; turn < 3; ++turn) {
        home->Clear();
        EXPECT_FLOAT_EQ(home->GetStrengthOf(1), 0.0f);
        home->AddObject(unit);
        EXPECT_FLOAT_EQ(home->GetStrengthOf(1), once) << "turn " << turn;
    }
}
