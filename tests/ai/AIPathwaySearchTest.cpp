// The region pathway search over region graphs built by hand, the reach
// records of the nationwide pathways, ownership and the cached reach maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "AIGeoTestKit.h"
#include "ai/AICachedMap.h"
#include "ai/AICommonData.h"
#include "ai/AIRegions.h"
#include "ai/MultiRegion.h"
#include "ai/NationwidePathways.h"
#include "ai/RegionPathwaySearch.h"

using namespace qel::test;

namespace {

struct Graph {
    Graph() { m.SetPlayerCount(2); }
    CAIRegion* Add(int kind, float x, float y = 0.0f) { return m.AddRegion(kind, x, y); }
    CRegionPathwaySet Run(CAIRegion* start, const std::function<void(CRegionPathwaySearch&)>& setUp = {}) {
        CRegionPathwaySearch& s = m.GetSearch();
        s.Reset();
        if (setUp) setUp(s);
        s.AddStartRegion(start);
        s.Search();
        CRegionPathwaySet set;
        s.Export(0, set);
        return set;
    }
    CAIRegionManager m;
};

}  // namespace

TEST(RegionPathwaySearch, NoTransitionsReachCitiesButNotWater) {
    Graph g;
    CAIRegion* land = g.Add(3, 0.0f);
    CAIRegion* city = g.Add(8, 50.0f);
    CAIRegion* sea = g.Add(1, 100.0f);
    CAIRegion* coast = g.Add(1, 0.0f, 50.0f);
    Join(land, city);
    Join(city, sea);
    Join(land, coast);
    CRegionPathwaySet limited = g.Run(land, [](CRegionPathwaySearch& s) { s.SetMaxTransitions(0); });
    EXPECT_NE(limited.GetItem(city->m_iIndex), nullptr);
    EXPECT_EQ(limited.GetItem(sea->m_iIndex), nullptr);  // the city was entered from land
    EXPECT_EQ(limited.GetItem(coast->m_iIndex), nullptr);
    CRegionPathwaySet free = g.Run(land);
    ASSERT_NE(free.GetItem(sea->m_iIndex), nullptr);
    EXPECT_EQ(free.GetItem(sea->m_iIndex)->m_iTransitions, 1);
    EXPECT_EQ(free.GetItem(sea->m_iIndex)->m_iPredecessor, city->m_iIndex);
    EXPECT_FLOAT_EQ(free.GetItem(sea->m_iIndex)->m_fDistance, 100.0f);
}

TEST(RegionPathwaySearch, AStepOfExactlyTheRemainingDistanceIsNotTaken) {
    struct Case {
        float gap;
        bool reached;
    };
    for (const Case& c : {Case{99.0f, true}, Case{100.0f, false}, Case{101.0f, false}}) {
        Graph g;
        CAIRegion* a = g.Add(3, 0.0f);
        CAIRegion* b = g.Add(3, c.gap);
        Join(a, b);
        CRegionPathwaySet set = g.Run(a, [](CRegionPathwaySearch& s) { s.SetMaxDistance(100.0f); });
        EXPECT_EQ(set.GetItem(b->m_iIndex) != nullptr, c.reached) << c.gap;
    }
}

// Regions are settled cheapest first: the end is reached over the cheaper
// middle whichever middle is listed first, and spreads once; of two equal
// ways the one queued first stays.
TEST(RegionPathwaySearch, TheCheapestWayIsSettledFirstAndSpreadsOnce) {
    struct Case {
        float detour;  // y of the second way's middle region
        bool secondWins;
    };
    for (const Case& c : {Case{-30.0f, false}, Case{-10.0f, true}, Case{-40.0f, false}}) {
        Graph g;
        CAIRegion* start = g.Add(3, 0.0f);
        CAIRegion* first = g.Add(3, 40.0f, 30.0f);  // 50 + 50
        CAIRegion* second = g.Add(3, 40.0f, c.detour);
        CAIRegion* end = g.Add(3, 80.0f);
        Join(start, first);
        Join(start, second);
        Join(first, end);
        Join(second, end);
        const CRegionSearchCounters before = CRegionPathwaySearch::Counters();
        CRegionPathwaySet set = g.Run(start);
        EXPECT_EQ(CRegionPathwaySearch::Counters().m_iRequeues - before.m_iRequeues, 0) << c.detour;
        EXPECT_EQ(CRegionPathwaySearch::Counters().m_iPops - before.m_iPops, 4) << c.detour;
        EXPECT_EQ(set.GetItem(end->m_iIndex)->m_iPredecessor, c.secondWins ? second->m_iIndex : first->m_iIndex)
            << c.detour;
    }
}

// A search stopped once a point is settled exports what the whole search
// gives the points settled before it, and says that it holds no others.
TEST(RegionPathwaySearch, ASearchStoppedAtAPointGivesTheWholeSearchsItemsUpToIt) {
    Graph g;
    std::vector<CAIRegion*> grid;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) grid.push_back(g.Add(x == 2 && y < 3 ? 4 : 3, 10.0f * x + (y % 2) * 3.0f, 10.0f * y));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            if (x < 3) Join(grid[y * 4 + x], grid[y * 4 + x + 1]);
            if (y < 3) Join(grid[y * 4 + x], grid[(y + 1) * 4 + x]);
        }
    auto setUp = [](CRegionPathwaySearch& s) {
        CTerrainMultipliers speeds;
        speeds.SetAllOne();
        speeds.Set(4, 0.25f);  // a slow column: the cheapest ways bend around it
        s.SetSpeeds(speeds);
    };
    CAIRegion* start = grid[0];
    const CRegionPathwaySet whole = g.Run(start, setUp);
    EXPECT_FALSE(whole.m_bPartial);
    for (CAIRegion* stop : grid) {
        CRegionPathwaySet part = g.Run(start, [&](CRegionPathwaySearch& s) {
            setUp(s);
            s.SetStopAt(stop);
        });
        // Stopping at the start itself, with nothing else queued, is partial too.
        EXPECT_TRUE(part.m_bPartial) << stop->m_iIndex;
        ASSERT_NE(part.GetItem(stop->m_iIndex), nullptr) << stop->m_iIndex;
        int held = 0;
        for (CAIRegion* r : grid) {
            const CRegionPathwayItem* a = part.GetItem(r->m_iIndex);
            EXPECT_EQ(part.Holds(r->m_iIndex), a != nullptr);
            if (!a) continue;
            ++held;
            const CRegionPathwayItem* b = whole.GetItem(r->m_iIndex);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(a->m_fCost, b->m_fCost) << r->m_iIndex;
            EXPECT_EQ(a->m_fTime, b->m_fTime) << r->m_iIndex;
            EXPECT_EQ(a->m_iPredecessor, b->m_iPredecessor) << r->m_iIndex;
            EXPECT_TRUE(a->m_iPredecessor == 0 || part.GetItem(a->m_iPredecessor)) << "its way back is held";
            EXPECT_LE(a->m_fCost, part.GetItem(stop->m_iIndex)->m_fCost);
        }
        if (stop == start) EXPECT_EQ(held, 1);
    }
}

TEST(RegionPathwaySearch, TwoTargetsGiveTheirOwnBestDistanceAndTime) {
    Graph g;
    CAIRegion* start = g.Add(3, 0.0f);
    CAIRegion* slow = g.Add(4, 0.0f, 60.0f);  // listed first: reached before the quick one
    CAIRegion* quick = g.Add(3, 100.0f);
    Join(start, slow);
    Join(start, quick);
    CRegionPathwaySet set = g.Run(start, [&](CRegionPathwaySearch& s) {
        CTerrainMultipliers speeds;
        speeds.SetAllOne();
        speeds.Set(4, 0.5f);
        s.SetSpeeds(speeds);
        s.MarkTarget(slow);
        s.MarkTarget(quick);
    });
    EXPECT_FLOAT_EQ(set.m_fBestTargetDistance, 60.0f);
    EXPECT_FLOAT_EQ(set.m_fBestTargetTime, 100.0f);
    // Without starts nothing is reached and the best values stay none.
    CRegionPathwaySet none = g.Run(nullptr);
    EXPECT_EQ(none.GetItem(start->m_iIndex), nullptr);
    EXPECT_FLOAT_EQ(none.m_fBestTargetDistance, 1000000.0f);
}

// An export lists what the searches since the last reset reached, each
// point once, and nothing an earlier generation reached; the reached
// distance of a point agrees with its exported item.
TEST(RegionPathwaySearch, AnExportHoldsWhatThisGenerationReachedOnce) {
    Graph g;
    CAIRegion* a = g.Add(3, 0.0f);
    CAIRegion* b = g.Add(3, 50.0f);
    CAIRegion* c = g.Add(3, 100.0f);
    CAIRegion* d = g.Add(3, 0.0f, 300.0f);
    CAIRegion* e = g.Add(3, 50.0f, 300.0f);
    Join(a, b);
    Join(b, c);
    Join(d, e);
    auto reached = [&](const CRegionPathwaySet& set) {
        std::vector<int> out;
        for (int i = 0; i < set.GetItemCount(); ++i)
            if (set.GetItem(i)) out.push_back(i);
        return out;
    };
    CRegionPathwaySearch& s = g.m.GetSearch();
    s.Reset();
    s.SetMaxDistance(75.0f);
    s.AddStartRegion(a);
    s.AddStartRegion(a);  // a start given twice is one item
    s.SearchRegions(0, false);
    CRegionPathwaySet first;
    s.Export(0, first);
    EXPECT_EQ(reached(first), (std::vector<int>{a->m_iIndex, b->m_iIndex}));
    EXPECT_FLOAT_EQ(s.GetReachedDistance(*b), first.GetItem(b->m_iIndex)->m_fDistance);
    EXPECT_FLOAT_EQ(s.GetReachedDistance(*c), CRegionPathwaySearch::kNone);

    // A second search of the same generation adds its points to the first's.
    s.AddStartRegion(d);
    s.SearchRegions(0, false);
    CRegionPathwaySet both;
    s.Export(0, both);
    EXPECT_EQ(reached(both), (std::vector<int>{a->m_iIndex, b->m_iIndex, d->m_iIndex, e->m_iIndex}));

    s.Reset();
    s.AddStartRegion(c);
    s.Search();
    CRegionPathwaySet after;
    s.Export(0, after);
    EXPECT_EQ(reached(after), (std::vector<int>{a->m_iIndex, b->m_iIndex, c->m_iIndex}));
    EXPECT_FLOAT_EQ(after.GetItem(a->m_iIndex)->m_fDistance, 100.0f);
    EXPECT_FLOAT_EQ(s.GetReachedDistance(*d), CRegionPathwaySearch::kNone) << "reached by the last generation only";
}

// A search works each region's cost terms and each step's length out once;
// the next search must see the objects and centres as they are then.
TEST(RegionPathwaySearch, EachSearchSeesTheRegionsAsTheyAreNow) {
    for (bool regionsOnly : {false, true}) {
        Graph g;
        CAIRegion* start = g.Add(3, 0.0f);
        CAIRegion* straight = g.Add(3, 100.0f);
        CAIRegion* detour = g.Add(3, 100.0f, 60.0f);
        CAIRegion* end = g.Add(3, 200.0f);
        Join(start, straight);
        Join(start, detour);
        Join(straight, end);
        Join(detour, end);
        CAIRegionObject enemy;
        enemy.m_Facts.m_iOwner = 1;
        auto run = [&] {
            CRegionPathwaySearch& s = g.m.GetSearch();
            s.Reset();
            s.CopyRelations({2, 1, 2});  // player 1 at war
            s.SetFactorForRelation(0, CRegionPathwaySearch::kWar, 500.0f);
            s.SetFactorForRelation(3, CRegionPathwaySearch::kWar, 0.5f);
            s.AddStartRegion(start);
            if (regionsOnly)
                s.SearchRegions(0, false);
            else
                s.Search();
            CRegionPathwaySet set;
            s.Export(0, set);
            return set;
        };
        straight->m_Objects.push_back(&enemy);
        CRegionPathwaySet first = run();
        const CRegionPathwayItem* item = first.GetItem(end->m_iIndex);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_iPredecessor, detour->m_iIndex) << regionsOnly;
        EXPECT_FLOAT_EQ(item->m_fTerm3, 0.0f);

        straight->m_Objects.clear();
        detour->m_Objects.push_back(&enemy);
        g.m.NoteRegionsChanged();  // as the regions' own filing does
        end->SetCentre(300.0f, 0.0f);
        CRegionPathwaySet second = run();
        item = second.GetItem(end->m_iIndex);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_iPredecessor, straight->m_iIndex) << regionsOnly;
        EXPECT_FLOAT_EQ(item->m_fDistance, 300.0f) << regionsOnly;
        EXPECT_FLOAT_EQ(item->m_fCost, 300.0f) << regionsOnly;
        EXPECT_FLOAT_EQ(second.GetItem(detour->m_iIndex)->m_fTerm3, 0.5f) << regionsOnly;
    }
}

// A search keeps the regions' terms of a few sets of factors from one search
// to the next: searches taking turns among more sets than it keeps, and a
// region emptied between them, give what a fresh search gives.
TEST(RegionPathwaySearch, KeptTermsGiveWhatAFreshSearchGives) {
    Graph g;
    std::vector<CAIRegion*> grid;
    for (int i = 0; i < 9; ++i) grid.push_back(g.Add(3, 100.0f * static_cast<float>(i % 3), 100.0f * (i / 3)));
    for (int i = 0; i < 9; ++i) {
        if (i % 3 < 2) Join(grid[i], grid[i + 1]);
        if (i < 6) Join(grid[i], grid[i + 3]);
    }
    std::vector<CAIRegionObject> objects(3);
    const int owners[] = {1, 2, 1};
    const int places[] = {1, 4, 5};
    for (size_t k = 0; k < objects.size(); ++k) {
        objects[k].m_Facts.m_iOwner = owners[k];
        grid[places[k]]->m_Objects.push_back(&objects[k]);
        grid[places[k]]->m_Presence = {0.0f, 0.4f, 0.7f};
    }
    g.m.NoteRegionsChanged();
    const std::vector<std::function<void(CRegionPathwaySearch&)>> presets = {
        [](CRegionPathwaySearch& s) { s.ApplyNoThreatPreset(0); },
        [](CRegionPathwaySearch& s) { s.ApplyThreatAvoidancePreset(0); },
        [](CRegionPathwaySearch& s) { s.ApplyRiskPreset(1, 2, 1.0f); },
        [](CRegionPathwaySearch& s) { s.ApplyRiskPreset(2, 0, 1.0f); },
        [](CRegionPathwaySearch& s) { s.ApplyRiskPreset(1, 1, 0.5f); },
    };
    auto run = [&](CRegionPathwaySearch& s, size_t preset) {
        s.Reset();
        s.CopyRelations({2, 1, 2});  // player 1 at war, 2 neutral
        presets[preset](s);
        s.AddStartRegion(grid[0]);
        s.Search();
        CRegionPathwaySet set;
        s.Export(0, set);
        return set;
    };
    auto same = [&](const CRegionPathwaySet& a, const CRegionPathwaySet& b) {
        for (const CAIRegion* r : grid) {
            const CRegionPathwayItem* x = a.GetItem(r->m_iIndex);
            const CRegionPathwayItem* y = b.GetItem(r->m_iIndex);
            if (!x || !y) return x == y;
            if (x->m_fCost != y->m_fCost || x->m_fTerm3 != y->m_fTerm3 || x->m_fTerm4 != y->m_fTerm4 ||
                x->m_fTerm5 != y->m_fTerm5 || x->m_iPredecessor != y->m_iPredecessor)
                return false;
        }
        return true;
    };
    // Five sets of factors taking turns, one kept table fewer: some are found
    // kept, some are worked out again over another's table.
    const size_t order[] = {0, 1, 2, 3, 0, 2, 4, 1, 0, 3, 2};
    CRegionPathwaySearch& kept = g.m.GetSearch();
    std::vector<float> before;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) grid[5]->Clear();  // as a new turn's filing does
        for (const size_t preset : order) {
            CRegionPathwaySearch fresh(&g.m);
            const CRegionPathwaySet set = run(kept, preset);
            EXPECT_TRUE(same(set, run(fresh, preset))) << "round " << round << " preset " << preset;
            if (preset == 2) before.push_back(set.GetItem(grid[5]->m_iIndex)->m_fCost);
        }
    }
    EXPECT_LT(before.back(), before.front()) << "the emptied region no longer costs the way into it";
}

// A step's cost and risk terms are the region's six Get... terms, whatever
// the factors, with several players' objects, strength and presence there.
TEST(RegionPathwaySearch, AStepAddsTheSixTermsOfTheRegionEntered) {
    struct Case {
        const char* name;
        std::function<void(CRegionPathwaySearch&)> factors;
    };
    const std::vector<Case> cases = {
        {"no threat", [](CRegionPathwaySearch& s) { s.ApplyNoThreatPreset(1); }},
        {"threat avoidance", [](CRegionPathwaySearch& s) { s.ApplyThreatAvoidancePreset(1); }},
        {"risk, both modes", [](CRegionPathwaySearch& s) { s.ApplyRiskPreset(1, 2, 3.0f); }},
        {"risk, neutral only", [](CRegionPathwaySearch& s) { s.ApplyRiskPreset(2, 0, 0.5f); }},
        {"fractions", [](CRegionPathwaySearch& s) {
             s.ApplyThreatAvoidancePreset(1);
             s.SetFactorForRelation(3, CRegionPathwaySearch::kWar, 0.37f);
             s.SetFactorForRelation(5, CRegionPathwaySearch::kNeutral, 0.21f);
         }},
    };
    for (const Case& c : cases) {
        CAIRegionManager m;
        m.SetPlayerCount(5);
        CAIRegion* start = m.AddRegion(3, 0.0f, 0.0f);
        CAIRegion* entered = m.AddRegion(3, 130.0f, 40.0f);
        Join(start, entered);
        std::vector<CAIRegionObject> objects(4);
        const int owners[] = {2, 2, 4, 0};
        for (size_t i = 0; i < objects.size(); ++i) {
            objects[i].m_Facts.m_iOwner = owners[i];
            entered->m_Objects.push_back(&objects[i]);
        }
        entered->m_PlayerTallies.resize(5);
        entered->m_PlayerTallies[2].m_Units.m_DefenseByCombatType = {{CString(L"a"), 1.5f}, {CString(L"b"), 0.25f}};
        entered->m_PlayerTallies[4].m_Units.m_AttackValues = {{CString(L"a"), 2.75f}};
        entered->m_PlayerTallies[3].m_Units.m_AttackValues = {{CString(L"c"), 0.6f}};
        entered->m_Presence = {0.0f, 0.1f, 0.45f, 0.3f, 0.8f, 0.05f};
        CRegionPathwaySearch& s = m.GetSearch();
        s.Reset();
        s.CopyRelations({2, 5, 1, 2, 1, 3});  // 2 and 4 at war, 3 neutral, 5 allied
        c.factors(s);
        s.AddStartRegion(start);
        s.Search();
        CRegionPathwaySet set;
        s.Export(0, set);
        const CRegionPathwayItem* item = set.GetItem(entered->m_iIndex);
        ASSERT_NE(item, nullptr) << c.name;
        const float entry = s.GetStrengthCost(*entered) + s.GetPresenceCost(*entered) + s.GetInfluenceCost(*entered);
        EXPECT_EQ(item->m_fCost, 0.0f + m.GetDistance(0.0f, 0.0f, 130.0f, 40.0f) + entry) << c.name;
        EXPECT_EQ(item->m_fTerm4, s.GetStrengthDanger(*entered)) << c.name;
        EXPECT_EQ(item->m_fTerm3, s.GetPresenceRisk(*entered)) << c.name;
        EXPECT_EQ(item->m_fTerm5, s.GetInfluenceRisk(*entered)) << c.name;
        EXPECT_GT(item->m_fTerm4 + item->m_fTerm3, 0.0f) << c.name;
    }
}

// A region improved before it is taken off the queue is queued twice; it
// spreads its last values, and the regions beyond end with the cheapest way.
TEST(RegionPathwaySearch, ARegionQueuedTwiceSpreadsItsCheapestWay) {
    Graph g;
    CAIRegion* start = g.Add(3, 0.0f);
    CAIRegion* first = g.Add(3, 100.0f);         // taken first: reaches the hub dearly
    CAIRegion* second = g.Add(3, 10.0f, 150.0f);  // taken next: improves the hub
    CAIRegion* hub = g.Add(3, 100.0f, 150.0f);
    CAIRegion* end = g.Add(3, 100.0f, 300.0f);
    Join(start, first);
    Join(start, second);
    Join(first, hub);
    Join(second, hub);
    Join(hub, end);
    const long long requeues = CRegionPathwaySearch::Counters().m_iRequeues;
    CRegionPathwaySet set = g.Run(start);
    EXPECT_EQ(CRegionPathwaySearch::Counters().m_iRequeues - requeues, 1);
    const CRegionPathwayItem* item = set.GetItem(end->m_iIndex);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_iPredecessor, hub->m_iIndex);
    EXPECT_EQ(set.GetItem(hub->m_iIndex)->m_iPredecessor, second->m_iIndex);
    const float way = g.m.GetDistance(0.0f, 0.0f, 10.0f, 150.0f) + 90.0f + 150.0f;
    EXPECT_FLOAT_EQ(item->m_fDistance, way);
    EXPECT_FLOAT_EQ(item->m_fCost, way);
}

TEST(RegionPathwaySearch, RiskPresetFloorsTheStrengthAtOneTenth) {
    struct Case {
        float strength;
        int enemyMode;
        float warFactor1;
        float warFactor2;
    };
    for (const Case& c : {Case{0.0f, 1, 2000.0f, 0.0f}, Case{0.05f, 2, 2000.0f, 200.0f}, Case{10.0f, 1, 20.0f, 0.0f},
                          Case{10.0f, 0, 0.0f, 0.0f}}) {
        Graph g;
        CRegionPathwaySearch& s = g.m.GetSearch();
        s.Reset();
        s.CopyRelations({2, 1, 2});  // player 1 at war, player 2 neutral
        s.ApplyRiskPreset(1, c.enemyMode, c.strength);
        EXPECT_FLOAT_EQ(s.GetFactor(1, 1), c.warFactor1) << c.strength;
        EXPECT_FLOAT_EQ(s.GetFactor(1, 2), c.warFactor2) << c.strength;
        EXPECT_FLOAT_EQ(s.GetFactor(1, 4), 1.0f);
        EXPECT_FLOAT_EQ(s.GetFactor(2, 0), 100.0f);  // neutral mode 1
        EXPECT_FLOAT_EQ(s.GetFactor(2, 4), 0.0f);
    }
}

TEST(RegionPathwaySearch, ItemsSplitTheirWayByClassAndFindObjectsAlongIt) {
    Graph g;
    CAIRegion* land = g.Add(3, 0.0f);
    CAIRegion* sea = g.Add(1, 100.0f);
    CAIRegion* far = g.Add(1, 500.0f);
    Join(land, sea);
    Join(sea, far);
    CAIRegionObject nearLand, aside;
    nearLand.m_Facts.m_fX = 20.0f;
    aside.m_Facts.m_fX = 800.0f;
    g.m.SetFiledObjects({&nearLand, &aside});
    CRegionPathwaySet set = g.Run(land);
    float city = -1, landDistance = -1, water = -1;
    set.GetItem(land->m_iIndex)->SumClassDistances(city, landDistance, water);
    EXPECT_FLOAT_EQ(city + landDistance + water, 0.0f);  // a start
    set.GetItem(sea->m_iIndex)->SumClassDistances(city, landDistance, water);
    EXPECT_FLOAT_EQ(landDistance, 50.0f);
    EXPECT_FLOAT_EQ(water, 50.0f);
    // Objects within 200 units of the way back to the start; the set's own way,
    // even after another search has run over the same regions.
    g.Run(far);
    const auto& objects = set.GetItem(far->m_iIndex)->GetPathwayObjects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0], &nearLand);

    CRegionPathwaySet ring;
    CRegionPathwaySet only = g.Run(land, [](CRegionPathwaySearch& s) { s.SetMaxDistance(50.0f); });
    CRegionPathwaySet::ExtendByOneRing(only, ring, 2.0f);
    ASSERT_NE(ring.GetItem(sea->m_iIndex), nullptr);
    EXPECT_FLOAT_EQ(ring.GetItem(sea->m_iIndex)->m_fTime, 50.0f);
    EXPECT_EQ(ring.GetItem(sea->m_iIndex)->GetPredecessor(), ring.GetItem(land->m_iIndex));
    EXPECT_EQ(ring.GetItem(far->m_iIndex), nullptr);
}

// A set's items stay where they are made: a moved set keeps them, each naming
// its new set, and a ring item found again over a cheaper neighbour takes
// that neighbour's way.
TEST(RegionPathwaySearch, AMovedSetKeepsItsItemsAndARingItemTakesItsCheaperWay) {
    Graph g;
    CAIRegion* start = g.Add(3, 0.0f);
    CAIRegion* dear = g.Add(3, 0.0f, 60.0f);
    CAIRegion* cheap = g.Add(3, 40.0f);
    CAIRegion* beyond = g.Add(3, 40.0f, 60.0f);
    Join(start, dear);
    Join(start, cheap);
    Join(dear, beyond);
    Join(cheap, beyond);
    CRegionPathwaySet first = g.Run(start, [](CRegionPathwaySearch& s) { s.SetMaxDistance(61.0f); });
    const CRegionPathwayItem* atDear = first.GetItem(dear->m_iIndex);
    ASSERT_NE(atDear, nullptr);
    ASSERT_EQ(first.GetItem(beyond->m_iIndex), nullptr);
    CRegionPathwaySet moved;
    moved = std::move(first);
    EXPECT_EQ(moved.GetItem(dear->m_iIndex), atDear);
    EXPECT_EQ(atDear->m_pSet, &moved);
    EXPECT_EQ(atDear->GetPredecessor(), moved.GetItem(start->m_iIndex));
    EXPECT_TRUE(first.IsEmpty());

    CRegionPathwaySet ring;
    CRegionPathwaySet::ExtendByOneRing(moved, ring, 1.0f);
    const CRegionPathwayItem* far = ring.GetItem(beyond->m_iIndex);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->GetPredecessor(), ring.GetItem(cheap->m_iIndex));
    EXPECT_FLOAT_EQ(far->m_fDistance, 100.0f);
    EXPECT_EQ(far->m_fTerm4, moved.GetItem(cheap->m_iIndex)->m_fTerm4);
}

// Each item's objects are built on its predecessor's; they must match the
// objects found by walking every item's whole way, whichever item is asked first.
TEST(RegionPathwaySearch, PathwayObjectsBuiltOnThePredecessorMatchTheWholeWay) {
    Graph g;
    // A trunk along x with a branch going up from its middle, and a loop back.
    std::vector<CAIRegion*> regions;
    for (int i = 0; i < 8; ++i) regions.push_back(g.Add(3, 150.0f * static_cast<float>(i)));
    for (int i = 1; i < 8; ++i) Join(regions[i - 1], regions[i]);
    CAIRegion* branch = regions[3];
    for (int i = 1; i <= 4; ++i) {
        CAIRegion* up = g.Add(3, 450.0f, 170.0f * static_cast<float>(i));
        Join(branch, up);
        regions.push_back(branch = up);
    }
    Join(branch, regions[6]);
    std::vector<CAIRegionObject> objects(40);
    std::vector<const CAIRegionObject*> filed;
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i].m_Facts.m_fX = static_cast<float>((i * 397) % 1300) - 100.0f;
        objects[i].m_Facts.m_fY = static_cast<float>((i * 211) % 1000) - 200.0f;
        filed.push_back(&objects[i]);
    }
    g.m.SetFiledObjects(filed);
    for (bool farFirst : {true, false}) {
        CRegionPathwaySet set = g.Run(regions[0]);
        if (farFirst) {
            set.GetItem(regions.back()->m_iIndex)->GetPathwayObjects();
            set.GetItem(regions[7]->m_iIndex)->GetPathwayObjects();
        }
        set.CalculatePathwayObjects();
        size_t nonEmpty = 0;
        for (CAIRegion* r : regions) {
            CRegionPathwayItem* item = set.GetItem(r->m_iIndex);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->GetPathwayObjects(), CRegionPathwayItem::FindObjectsAlongWay(*item)) << r->m_iIndex;
            nonEmpty += !item->GetPathwayObjects().empty();
        }
        EXPECT_EQ(nonEmpty, regions.size());
        EXPECT_LT(set.GetItem(regions[1]->m_iIndex)->GetPathwayObjects().size(),
                  set.GetItem(regions.back()->m_iIndex)->GetPathwayObjects().size());
    }
}

// The set keeps its items' object lists: a list asked for before the set
// moves is the same list after, and the rest are still filled on demand.
TEST(RegionPathwaySearch, ObjectListsMoveWithTheirSet) {
    Graph g;
    std::vector<CAIRegion*> regions;
    for (int i = 0; i < 6; ++i) regions.push_back(g.Add(3, 150.0f * static_cast<float>(i)));
    for (int i = 1; i < 6; ++i) Join(regions[i - 1], regions[i]);
    std::vector<CAIRegionObject> objects(12);
    std::vector<const CAIRegionObject*> filed;
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i].m_Facts.m_fX = 70.0f * static_cast<float>(i);
        filed.push_back(&objects[i]);
    }
    g.m.SetFiledObjects(filed);
    CRegionPathwaySet set = g.Run(regions[0]);
    const std::vector<const CAIRegionObject*>* early = &set.GetItem(regions[2]->m_iIndex)->GetPathwayObjects();
    ASSERT_FALSE(early->empty());
    CRegionPathwaySet moved(std::move(set));
    CRegionPathwayItem* item = moved.GetItem(regions[2]->m_iIndex);
    EXPECT_EQ(&item->GetPathwayObjects(), early);
    for (CAIRegion* r : regions) {
        CRegionPathwayItem* at = moved.GetItem(r->m_iIndex);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->GetPathwayObjects(), CRegionPathwayItem::FindObjectsAlongWay(*at)) << r->m_iIndex;
    }
    moved.Clear();
    EXPECT_TRUE(moved.IsEmpty());
}

// On a map of known size the objects near each point are taken from the
// squares round it; the lists must still be those of the whole way, across
// the seam, at the map's edges and for objects off the map.
TEST(RegionPathwaySearch, PathwayObjectsFromTheMapsSquaresMatchTheWholeWay) {
    for (bool wrap : {true, false}) {
        GeoWorld geo(std::vector<std::string>(50, std::string(150, '#')), wrap);  // 600 x 200 units
        Graph g;
        g.m.SetWorld(&geo.World());
        // A ring of regions round the map's width, with a spur across the middle.
        std::vector<CAIRegion*> regions;
        for (int i = 0; i < 15; ++i)
            regions.push_back(g.Add(3, 40.0f * static_cast<float>(i) + 5.0f, 20.0f + 10.0f * static_cast<float>(i % 7)));
        for (int i = 1; i < 15; ++i) Join(regions[i - 1], regions[i]);
        Join(regions.back(), regions.front());
        CAIRegion* spur = regions[4];
        for (int i = 1; i <= 3; ++i) {
            CAIRegion* up = g.Add(3, 165.0f + 15.0f * static_cast<float>(i), 60.0f * static_cast<float>(i) - 10.0f);
            Join(spur, up);
            regions.push_back(spur = up);
        }
        std::vector<CAIRegionObject> objects(150);
        std::vector<const CAIRegionObject*> filed;
        for (size_t i = 0; i < objects.size(); ++i) {
            objects[i].m_Facts.m_fX = static_cast<float>((i * 389) % 601);
            objects[i].m_Facts.m_fY = static_cast<float>((i * 137) % 201);
            filed.push_back(&objects[i]);
        }
        objects[0].m_Facts.m_fX = 600.0f;  // on the far edges
        objects[1].m_Facts.m_fY = 200.0f;
        objects[2].m_Facts.m_fX = -30.0f;  // off the map
        objects[3].m_Facts.m_fY = 230.0f;
        // Filed as the array they are in, and in another order.
        for (bool reversed : {false, true}) {
            if (reversed) std::reverse(filed.begin(), filed.end());
            g.m.SetFiledObjects(filed);
            ASSERT_TRUE(g.m.GetFiledSquares().IsUsable());
            for (CAIRegion* start : {regions[0], regions[9], regions.back()}) {
                CRegionPathwaySet set = g.Run(start);
                set.GetItem(regions[7]->m_iIndex)->GetPathwayObjects();  // a way begun in the middle
                set.CalculatePathwayObjects();
                for (CAIRegion* r : regions) {
                    CRegionPathwayItem* item = set.GetItem(r->m_iIndex);
                    ASSERT_NE(item, nullptr);
                    EXPECT_EQ(item->GetPathwayObjects(), CRegionPathwayItem::FindObjectsAlongWay(*item))
                        << wrap << " " << reversed << " " << start->m_iIndex << " " << r->m_iIndex;
                }
            }
        }
        // An object filed twice leaves the squares unused: the walk over all objects decides.
        filed.push_back(filed.front());
        g.m.SetFiledObjects(filed);
        EXPECT_FALSE(g.m.GetFiledSquares().IsUsable());
    }
}

// The cheap bound before the distance of an object to a pathway: it turns a
// pair away only when the distance is no less than the limit, across the seam too.
TEST(RegionPathwaySearch, TheFarBoundNeverTurnsAwayAPairWithinTheLimit) {
    struct Case {
        float x1, y1, x2, y2;
        bool wrap;
        bool far;
    };
    const Case cases[] = {
        {10.0f, 10.0f, 211.5f, 10.0f, false, true},   // one axis 201.5 apart
        {10.0f, 10.0f, 210.5f, 10.0f, false, false},  // 200.5: left to the distance
        {10.0f, 10.0f, 150.0f, 150.0f, false, false}, // 198 on the diagonal
        {10.0f, 10.0f, 160.0f, 160.0f, false, false}, // 212 on the diagonal: still asked
        {2.0f, 10.0f, 598.0f, 10.0f, true, false},    // 4 apart across the seam
        {2.0f, 10.0f, 598.0f, 10.0f, false, true},
        {100.0f, 4.0f, 360.0f, 8.0f, true, true},     // 260 one way, 340 the other
    };
    for (const Case& c : cases) {
        GeoWorld geo({std::string(150, '#'), std::string(150, '#'), std::string(150, '#')}, c.wrap);
        CAIRegionManager m;
        m.SetWorld(&geo.World());
        EXPECT_EQ(m.IsClearlyFartherThan(c.x1, c.y1, c.x2, c.y2, 200.0f), c.far) << c.x2 << " " << c.wrap;
        if (m.IsClearlyFartherThan(c.x1, c.y1, c.x2, c.y2, 200.0f)) {
            EXPECT_GE(m.GetDistance(c.x1, c.y1, c.x2, c.y2), 200.0f);
        }
    }
}

TEST(NationwidePathways, DistanceWeightFollowsTheChangesOfMedium) {
    constexpr int L = CPathfinderPoint::kClassLand, W = CPathfinderPoint::kClassWater;
    struct Case {
        std::vector<int> classes;
        float assets;  // gathered before the last position
        float weight;
    };
    for (const Case& c : {Case{{L, L}, 0.0f, 0.5f}, Case{{L, L, W}, 0.0f, 0.25f}, Case{{L, L, W, L}, 0.0f, 0.25f},
                          Case{{L, W, L, W}, 0.0f, 0.0f}, Case{{L, L, L}, 200.0f, 0.25f},
                          Case{{L, L}, 800.0f, 0.0f}}) {
        std::vector<float> distances(c.classes.size(), 0.0f);
        distances.back() = 550.0f;
        std::vector<float> assets(c.classes.size(), 0.0f);
        assets.back() = c.assets;
        EXPECT_FLOAT_EQ(CMultiRegionNationwidePathways::WeightOfWay(c.classes, distances, assets), c.weight)
            << c.classes.size() << " " << c.assets;
    }
}

TEST(NationwidePathways, ReachRecordsWithoutAirUnitsGiveNoAirCover) {
    CAIRegionManager m;
    m.SetPlayerCount(2);
    CAIRegion* home = m.AddRegion(3, 0.0f, 0.0f);
    CAIRegion* away = m.AddRegion(3, 600.0f, 0.0f);
    CAIRegion* sea = m.AddRegion(1, 0.0f, 600.0f);
    Join(home, away);
    Join(home, sea);
    CMultiRegionManager multi;
    multi.GenerateMultiRegions(m);
    ASSERT_EQ(multi.GetCount(), 3);
    CAIRegionObject city;
    city.m_Facts.m_iKind = CAIObjectFacts::kCity;
    city.m_Facts.m_iOwner = 1;
    multi.GetMultiRegion(1)->AddObject(city);
    multi.SetFiledObjects({&city});
    CMultiRegionNationwidePathways pathways(1, &multi);
    pathways.Calculate();
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(pathways.GetReach(i)->m_fAirCover, 0.0f) << i;
    EXPECT_EQ(pathways.GetReach(0), nullptr);
    EXPECT_EQ(pathways.GetReach(4), nullptr);
    EXPECT_FLOAT_EQ(pathways.GetReach(1)->m_fDistanceWeight, 1.0f);
    EXPECT_FLOAT_EQ(pathways.GetReach(2)->m_fDistanceWeight, 4.0f / 9.0f);
    // The sea search from the city's land may not change medium: the sea stays out of it.
    EXPECT_FLOAT_EQ(pathways.GetReach(1)->m_fNavalReachWeight, 1.0f);
    EXPECT_FLOAT_EQ(pathways.GetReach(2)->m_fNavalReachWeight, 0.8f);
    EXPECT_FLOAT_EQ(pathways.GetReach(3)->m_fNavalReachWeight, 0.0f);
    EXPECT_FLOAT_EQ(pathways.GetSet(2).GetDistance(2), 600.0f);
    // The objects near a way are found when first read: the city by the start.
    CRegionPathwayItem* far = pathways.GetSet(2).GetItem(2);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->GetPathwayObjects(), std::vector<const CAIRegionObject*>{&city});
    EXPECT_EQ(far->GetPathwayObjects(), CRegionPathwayItem::FindObjectsAlongWay(*far));
}

TEST(AIOwnership, InfluenceOwnerAndMarginOfRegionsAndMultiRegions) {
    CAIRegionManager m;
    m.SetPlayerCount(3);
    CAIRegion* region = m.AddRegion(3, 0.0f, 0.0f);
    region->m_OwnershipInfluence[3] = CAICommonData::InfluenceOfCost(175.0f, 3);
    region->m_OwnershipInfluence[0] = CAICommonData::InfluenceOfCost(0.0f, 0);
    EXPECT_FLOAT_EQ(region->m_OwnershipInfluence[3], 0.5f);
    EXPECT_FLOAT_EQ(region->m_OwnershipInfluence[0], 0.5f);
    EXPECT_FLOAT_EQ(CAICommonData::InfluenceOfCost(350.0f, 1), 0.0f);
    CAICommonData::ChooseRegionOwner(*region);
    EXPECT_EQ(region->m_iOwnerPlayer, 0);
    EXPECT_FLOAT_EQ(region->m_fOwnerMargin, 0.25f);

    // Three regions of player 2 in one multi-region with no neighbour near.
    CAIRegion* b = m.AddRegion(3, 50.0f, 0.0f);
    CAIRegion* c = m.AddRegion(3, 100.0f, 0.0f);
    Join(region, b);
    Join(b, c);
    const float margins[] = {0.6f, 0.4f, 0.2f};
    CAIRegion* regions[] = {region, b, c};
    for (int i = 0; i < 3; ++i) {
        regions[i]->m_iOwnerPlayer = 2;
        regions[i]->m_fOwnerMargin = margins[i];
    }
    CMultiRegionManager multi;
    multi.GenerateMultiRegions(m);
    ASSERT_EQ(multi.GetCount(), 1);
    CAICommonData::CalculateMultiRegionOwnership(multi);
    EXPECT_FLOAT_EQ(multi.GetMultiRegion(1)->GetOwnershipValue(2), 0.4f);
    EXPECT_FLOAT_EQ(multi.GetMultiRegion(1)->GetOwnershipValue(0), 0.0f);
}

TEST(AICachedMaps, OneSearchPerPointAndTypeUntilCleared) {
    Graph g;
    CAIRegion* a = g.Add(3, 0.0f);
    CAIRegion* b = g.Add(3, 50.0f);
    CAIRegion* c = g.Add(3, 100.0f);
    Join(a, b);
    Join(b, c);
    CAICachedMaps maps(&g.m);
    auto& searches = CRegionPathwaySearch::Counters().m_iSearches;
    const long long before = searches;
    const CRegionPathwaySet* first = maps.GetCachedMap(a->m_iIndex, nullptr);
    const CRegionPathwaySet* again = maps.GetCachedMap(a->m_iIndex, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(searches - before, 1);
    ASSERT_NE(first->GetItem(c->m_iIndex), nullptr);
    EXPECT_EQ(maps.GetCount(), g.m.GetPointCount());
    const CRegionPathwaySet* extended = maps.GetCachedMapExtended(a->m_iIndex, nullptr);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(searches - before, 1);
    for (int bad : {-1, g.m.GetPointCount(), 100000}) {
        EXPECT_EQ(maps.GetCachedMap(bad, nullptr), nullptr) << bad;
        EXPECT_EQ(maps.GetCachedMapExtended(bad, nullptr), nullptr) << bad;
    }
    maps.ClearCachedMaps();
    EXPECT_EQ(maps.GetCount(), g.m.GetPointCount());
    maps.GetCachedMap(a->m_iIndex, nullptr);
    EXPECT_EQ(searches - before, 2);
}

// Searches keep their working state apart from the regions: a second search
// over the same regions, run between the first one's search and its export,
// changes nothing the first one exports or answers.
TEST(RegionPathwaySearch, TwoSearchesOverTheSameRegionsKeepTheirStatesApart) {
    Graph g;
    CAIRegion* a = g.Add(3, 0.0f);
    CAIRegion* b = g.Add(3, 50.0f);
    CAIRegion* c = g.Add(1, 100.0f);
    CAIRegion* d = g.Add(3, 150.0f);
    Join(a, b);
    Join(b, c);
    Join(c, d);
    const CRegionPathwaySet alone = g.Run(a);
    ASSERT_NE(alone.GetItem(d->m_iIndex), nullptr);

    CRegionPathwaySearch& first = g.m.GetSearch();
    first.Reset();
    first.AddStartRegion(a);
    first.Search();
    CRegionPathwaySearch second(&g.m);
    second.Reset();
    second.SetMaxTransitions(0);
    second.AddStartRegion(d);
    second.MarkTarget(b);
    second.Search();
    CRegionPathwaySet fromD;
    second.Export(0, fromD);
    EXPECT_EQ(fromD.GetItem(a->m_iIndex), nullptr) << "no transitions: the sea stops it";
    EXPECT_FLOAT_EQ(second.GetReachedDistance(*a), CRegionPathwaySearch::kNone);

    CRegionPathwaySet fromA;
    first.Export(0, fromA);
    for (CAIRegion* r : {a, b, c, d}) {
        const CRegionPathwayItem* x = alone.GetItem(r->m_iIndex);
        const CRegionPathwayItem* y = fromA.GetItem(r->m_iIndex);
        ASSERT_NE(y, nullptr) << r->m_iIndex;
        EXPECT_FLOAT_EQ(y->m_fDistance, x->m_fDistance) << r->m_iIndex;
        EXPECT_FLOAT_EQ(y->m_fCost, x->m_fCost) << r->m_iIndex;
        EXPECT_EQ(y->m_iPredecessor, x->m_iPredecessor) << r->m_iIndex;
        EXPECT_EQ(y->m_iTransitions, x->m_iTransitions) << r->m_iIndex;
        EXPECT_FLOAT_EQ(first.GetReachedDistance(*r), x->m_fDistance) << r->m_iIndex;
    }
    EXPECT_EQ(fromA.m_fBestTargetDistance, CRegionPathwaySet::kNone) << "the other search's target is not this one's";
}

TEST(RegionPathwaySearch, TheSettingsKeyTellsApartEverySettingTheSearchReads) {
    Graph g;
    CAIRegion* a = g.Add(3, 0.0f);
    CAIRegion* b = g.Add(3, 50.0f);
    Join(a, b);
    auto keyOf = [&](const std::function<void(CRegionPathwaySearch&)>& setUp) {
        CRegionPathwaySearch& s = g.m.GetSearch();
        s.Reset();
        s.AddStartRegion(a);
        if (setUp) setUp(s);
        return s.GetSettingsKey();
    };
    const std::string base = keyOf({});
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(keyOf({}), base) << "a search set up alike";
    const std::function<void(CRegionPathwaySearch&)> changes[] = {
        [](CRegionPathwaySearch& s) { s.SetPerspective(1); },
        [](CRegionPathwaySearch& s) { s.CopyRelations({2, 1, 2}); },
        [](CRegionPathwaySearch& s) { s.ApplyRiskPreset(1, 2, 1.0f); },
        [](CRegionPathwaySearch& s) { s.SetDistanceFactors(1.0f, 2.0f); },
        [](CRegionPathwaySearch& s) { s.SetMaxDistance(100.0f); },
        [](CRegionPathwaySearch& s) { s.SetCityAsLand(true); },
        [](CRegionPathwaySearch& s) { s.SetCityAsWater(true); },
        [](CRegionPathwaySearch& s) { s.SetTransitionPenalty(1.0f); },
        [](CRegionPathwaySearch& s) { s.SetMaxTransitions(2); },
        [](CRegionPathwaySearch& s) {
            CTerrainMultipliers speeds;
            speeds.SetAllOne();
            speeds.Set(3, 2.0f);
            s.SetSpeeds(speeds);
        },
        [&](CRegionPathwaySearch& s) { s.AddStartRegion(b); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) EXPECT_NE(keyOf(changes[i]), base) << "change " << i;
    // Searches cut at a target or started from a road item are not kept.
    EXPECT_TRUE(keyOf([&](CRegionPathwaySearch& s) { s.MarkTarget(b); }).empty());
    EXPECT_TRUE(keyOf([&](CRegionPathwaySearch& s) { s.AddStartItem(b); }).empty());
    EXPECT_FALSE(keyOf({}).empty()) << "Reset forgets the target";
}

// After MeasureCentreDistances the searches step along the manager's edge
// table: the same items as stepping region by region, and a moved centre or
// a new border afterwards is searched as it now is, not as the table was.
TEST(RegionPathwaySearch, TheEdgeTableGivesWhatTheRegionsGiveAndFollowsTheirChanges) {
    Graph g;
    std::vector<CAIRegion*> r;
    const int kinds[] = {3, 1, 8, 3, 1, 3, 2, 3, 8};
    for (int i = 0; i < 9; ++i) r.push_back(g.Add(kinds[i], 60.0f * static_cast<float>(i % 3), 60.0f * (i / 3)));
    for (int i = 0; i < 9; ++i) {
        if (i % 3 < 2) Join(r[i], r[i + 1]);
        if (i < 6) Join(r[i], r[i + 3]);
    }
    CAIRegionObject enemy;
    enemy.m_Facts.m_iOwner = 1;
    r[4]->m_Objects.push_back(&enemy);
    g.m.NoteRegionsChanged();
    auto search = [&](bool regionsOnly, int transitions) {
        CRegionPathwaySearch& s = g.m.GetSearch();
        s.Reset();
        s.CopyRelations({2, 1, 2});
        s.ApplyRiskPreset(1, 2, 1.0f);
        s.SetMaxTransitions(transitions);
        s.SetTransitionPenalty(5.0f);
        s.AddStartRegion(r[0]);
        if (regionsOnly)
            s.SearchRegions(2, false);
        else
            s.Search();
        CRegionPathwaySet set;
        s.Export(0, set);
        return set;
    };
    auto items = [&](const CRegionPathwaySet& set) {
        std::vector<std::vector<float>> out;
        for (const CAIRegion* region : r)
            if (const CRegionPathwayItem* i = set.GetItem(region->m_iIndex))
                out.push_back({i->m_fCost, i->m_fDistance, i->m_fTime, i->m_fTerm3, i->m_fTerm4, i->m_fTerm5,
                               static_cast<float>(i->m_iTransitions), static_cast<float>(i->m_iPredecessor)});
            else
                out.push_back({});
        return out;
    };
    struct Case {
        bool regionsOnly;
        int transitions;
    };
    const Case cases[] = {{false, -1}, {false, 1}, {true, -1}, {true, 1}};
    std::vector<std::vector<std::vector<float>>> byRegion;
    for (const Case& c : cases) byRegion.push_back(items(search(c.regionsOnly, c.transitions)));
    g.m.GetSearch().MeasureCentreDistances();
    ASSERT_NE(g.m.GetEdgeTable(), nullptr);
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(items(search(cases[k].regionsOnly, cases[k].transitions)), byRegion[k]) << k;

    // The far corner moves away, then gains a border with the start.
    r[8]->SetCentre(400.0f, 400.0f);
    EXPECT_EQ(g.m.GetEdgeTable(), nullptr);
    const CRegionPathwayItem* moved = search(false, -1).GetItem(r[8]->m_iIndex);
    ASSERT_NE(moved, nullptr);
    EXPECT_GT(moved->m_fDistance, 400.0f);
    g.m.GetSearch().MeasureCentreDistances();
    Join(r[0], r[8]);
    EXPECT_EQ(g.m.GetEdgeTable(), nullptr);
    const CRegionPathwaySet joined = search(false, -1);
    ASSERT_NE(joined.GetItem(r[8]->m_iIndex), nullptr);
    EXPECT_EQ(joined.GetItem(r[8]->m_iIndex)->m_iPredecessor, r[0]->m_iIndex);
}

// Sets pass their memory on to the sets made after them: a new set's items
// are blank whatever the set before held there.
TEST(RegionPathwaySet, ItemsOfMemoryPassedOnStartBlank) {
    for (int round = 0; round < 3; ++round) {
        CRegionPathwaySet set;
        set.Resize(40);
        set.ReserveItems(40);
        for (int i = 1; i < 40; ++i) {
            CRegionPathwayItem& item = set.NewItemAt(i);
            EXPECT_EQ(item.m_pSet, &set);
            EXPECT_EQ(item.m_pPoint, nullptr) << round << " " << i;
            EXPECT_EQ(item.m_fCost, 0.0f);
            EXPECT_EQ(item.m_fDistance, 0.0f);
            EXPECT_EQ(item.m_iTransitions, 0);
            EXPECT_EQ(item.m_iPredecessor, 0);
            item.m_fCost = item.m_fDistance = 7.0f;
            item.m_iTransitions = 2;
            item.m_iPredecessor = i - 1;
            item.m_pPoint = reinterpret_cast<CPathfinderPoint*>(&set);
        }
        for (int i = 1; i < 40; ++i) EXPECT_EQ(set.GetItem(i)->m_iPredecessor, i - 1);
        CRegionPathwaySet moved(std::move(set));
        EXPECT_EQ(moved.GetItem(39)->m_pSet, &moved);
        EXPECT_EQ(set.GetItem(39), nullptr);
    }
}

// A set's table covers only the indices its items lie between, growing
// either way as items come in any order; it still answers for every point.
TEST(RegionPathwaySet, ItemsComeAtAnyIndexInAnyOrderAndStayTheirs) {
    CRegionPathwaySet set;
    set.Resize(80);
    const std::vector<int> order = {50, 51, 10, 60, 3, 100, 11, 1};
    for (const int i : order) set.NewItemAt(i).m_fCost = static_cast<float>(i);
    auto check = [&](const CRegionPathwaySet& s, int dropped) {
        EXPECT_EQ(s.GetItemCount(), 101);
        for (int i = -1; i <= 120; ++i) {
            const bool held = i != dropped && std::find(order.begin(), order.end(), i) != order.end();
            const CRegionPathwayItem* item = s.GetItem(i);
            ASSERT_EQ(item != nullptr, held) << i;
            if (!held) continue;
            EXPECT_EQ(item->m_fCost, static_cast<float>(i));
            EXPECT_EQ(item->m_pSet, &s);
        }
    };
    check(set, 0);
    set.DropItem(10);
    set.DropItem(500);  // beyond the table: nothing
    check(set, 10);
    CRegionPathwaySet moved(std::move(set));
    check(moved, 10);
    EXPECT_EQ(set.GetItem(50), nullptr);
    // A set sized for its points but holding none still answers for them.
    CRegionPathwaySet none;
    none.Resize(40);
    EXPECT_EQ(none.GetItemCount(), 40);
    EXPECT_EQ(none.GetItem(5), nullptr);
}

