/*
 * Checks one player's view of the world, held by the proxy: its stores, supply factors, research
 * queue, discovered map and saved form. The fixture builds a world 200 units wide, whose
 * discovered cells are 4 units across (50 by 50), while the sight map has one entry per unit. Most
 * cases set a few fields, call one method and read the result back through the getters. The long
 * sight test instead drives four proxies beside a deliberately simple model, and asks for the same
 * bits and the same order of new cells. There the units move first, then the proxies and the
 * models are brought up to date, and only then are they compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

#include "ResearchTestKit.h"
#include "WorldTestKit.h"
#include "core/ByteMap.h"
#include "platform/Random.h"
#include "world/MapNodeGrid.h"
#include "world/WorldDescPlayerProxy.h"

namespace qel::test {
namespace {

// A fixed object that remembers who was told he sees it.
class SeenPoi : public TestPoi {
public:
    using TestPoi::TestPoi;
    // Appends instead of setting a flag, so a test that compares the whole list also notices a
    // player who was told twice.
    void RecordVisibleTo(int player, float) override { seenBy.push_back(player); }
    std::vector<int> seenBy;
};

class PlayerProxyTest : public ::testing::Test {
protected:
    // The world is painted and refreshed before the proxy is built on it. The proxy belongs to
    // player 1, and the last argument, false, makes it a person's; the computer player further
    // down passes true.
    PlayerProxyTest() : w(200) {
        w.Paint(5, 5, 20, 20);
        w.Refresh();
        proxy = std::make_unique<CWorldDescPlayerProxy>(*w.world, 1, false);
        // The numbers in the research tests come from here: T costs 20 and needs both P1 and P2,
        // the other four need nothing.
        rules.costs = {{L"A", 50.0f}, {L"B", 100.0f}, {L"P1", 10.0f}, {L"P2", 10.0f}, {L"T", 20.0f}};
        rules.prerequisites[L"T"] = {L"P1", L"P2"};
        // The proxy is given a pointer, not a copy, so rules must outlive it, and tests may still
        // add costs or prerequisites afterwards.
        proxy->SetResearchRules(&rules);
    }
    // Drops the proxy while the world and the rules it points to still exist. Declaring it last
    // among the members gives the same order, so keep it last if this line ever goes.
    ~PlayerProxyTest() override {
        proxy.reset();
    }

    TestWorld w;
    TestResearchRules rules;
    std::unique_ptr<CWorldDescPlayerProxy> proxy;
};

// Each store starts at 100, and the cases run in order on one proxy. Gold is booked into Money
// (100 + 5 = 105), and the next case takes those 5 out again. Oil stops at 0 instead of reaching
// -400, and Stone, which has no store, leaves Food as it was.
TEST_F(PlayerProxyTest, StoresNeverFallBelowZero) {
    struct Case {
        const wchar_t* name;
        float amount;
        const wchar_t* store;
        float expected;
    };
    for (Case c : {Case{L"Gold", 5.0f, L"Money", 105.0f}, Case{L"Money", -5.0f, L"Money", 100.0f},
                   Case{L"Oil", -500.0f, L"Oil", 0.0f}, Case{L"Iron", 2.5f, L"Iron", 102.5f},
                   Case{L"Stone", 5.0f, L"Food", 100.0f}}) {
        proxy->AddResource(c.name, c.amount);
        EXPECT_FLOAT_EQ(proxy->GetStore(c.store), c.expected) << c.name;
    }
}

// The money store's own adder keeps to the named one's floor.
TEST_F(PlayerProxyTest, AddMoneyIsAddResourceOfMoney) {
    proxy->AddMoney(2.5f);
    EXPECT_FLOAT_EQ(proxy->GetStore(L"Money"), 102.5f);
    // 102.5 - 500 ends at exactly 0, hence the exact comparison below; the untouched Oil shows
    // that no other store pays for the shortfall.
    proxy->AddMoney(-500.0f);
    EXPECT_EQ(proxy->GetStore(L"Money"), 0.0f);
    EXPECT_FLOAT_EQ(proxy->GetStore(L"Oil"), 100.0f);
}

TEST_F(PlayerProxyTest, SupplyFactorsSnapToOneAboveNinetyNinePercent) {
    // The arguments are food, iron and oil. 0.995 lies above the limit and becomes 1, while 0.99
    // lies on it and is kept, so the comparison must stay a strict one.
    proxy->SetSupplyFactors(0.995f, 0.99f, 0.5f);
    EXPECT_EQ(proxy->GetFoodSupplyFactor(), 1.0f);
    EXPECT_FLOAT_EQ(proxy->GetIronSupplyFactor(), 0.99f);
    EXPECT_FLOAT_EQ(proxy->GetOilSupplyFactor(), 0.5f);
    proxy->ResetOilSupply();
    EXPECT_EQ(proxy->GetOilSupplyFactor(), 1.0f);
}

TEST_F(PlayerProxyTest, SurplusPointsFlowToTheNextQueuedTechnology) {
    // B has to stand behind A in the queue, because the surplus goes to whatever comes next there.
    proxy->m_ResearchQueue = {L"A", L"B"};
    proxy->AddResearchBonus(L"A");
    proxy->GetOrCreateResearchProgress(L"A")->m_fInvestedPoints = 0.0f;
    // The bonus doubles 30 to 60. A takes its 50 and the remaining 10 go to B, which then lacks
    // 100 - 10 = 90. Completing A also uses up its bonus and takes it off the queue.
    EXPECT_TRUE(proxy->AddResearchPoints(30.0f, L"A"));  // doubled: 60 of 50
    EXPECT_TRUE(proxy->HasTechnology(L"A"));
    EXPECT_FALSE(proxy->HasResearchBonus(L"A"));
    EXPECT_EQ(proxy->m_ResearchQueue, std::vector<CString>{L"B"});
    EXPECT_FLOAT_EQ(proxy->GetResearchPointsRemaining(L"B"), 90.0f);
    EXPECT_EQ(proxy->m_Completed, std::vector<CString>{L"A"});

    // A name without a cost in the rules is refused, and no progress record is created for it, so
    // callers of GetOrCreateResearchProgress must expect null.
    EXPECT_FALSE(proxy->AddResearchPoints(10.0f, L"Unknown"));
    EXPECT_EQ(proxy->GetOrCreateResearchProgress(L"Unknown"), nullptr);
    // Without its prerequisites a technology leaves the queue unresearched.
    proxy->m_ResearchQueue = {L"T"};
    // 100 points would pay for T five times over, so it is the missing P1 and P2 that stop it, not
    // the price.
    EXPECT_FALSE(proxy->AddResearchPoints(100.0f, L"T"));
    EXPECT_TRUE(proxy->m_ResearchQueue.empty());
    EXPECT_FALSE(proxy->HasTechnology(L"T"));
}

TEST_F(PlayerProxyTest, QueueingPutsMissingPrerequisitesFirst) {
    proxy->m_ResearchQueue = {L"B"};
    proxy->QueueResearch(L"T");
    // Each missing prerequisite is put at the head of the queue in turn, P1 and then P2, so the
    // later one ends up first. T itself goes to the tail, behind the B that was already waiting.
    EXPECT_EQ(proxy->m_ResearchQueue, (std::vector<CString>{L"P2", L"P1", L"B", L"T"}));

    proxy->m_ResearchQueue.clear();
    proxy->GrantTechnology(L"P1");
    proxy->QueueResearch(L"T");
    // P1 is known by now, so only P2 is put in front.
    EXPECT_EQ(proxy->m_ResearchQueue, (std::vector<CString>{L"P2", L"T"}));

    proxy->m_ResearchQueue.clear();
    // The prerequisite named Forbidden has a cost like any other, yet queueing B adds neither of
    // the two: the whole request is dropped, not just the part that is barred.
    rules.costs[L"Forbidden"] = 1.0f;
    rules.prerequisites[L"B"] = {L"Forbidden"};
    proxy->QueueResearch(L"B");
    EXPECT_TRUE(proxy->m_ResearchQueue.empty());
}

TEST_F(PlayerProxyTest, ResearchableTechnologiesNeedKnownOrBasicPrerequisites) {
    // Hidden has a cost and no prerequisites, but must not appear in either of the lists below.
    rules.costs[L"Hidden"] = 5.0f;
    std::vector<CString> offered;
    proxy->GetResearchableTechnologies(offered);
    EXPECT_EQ(offered, (std::vector<CString>{L"A", L"B", L"P1", L"P2"}));  // T lacks P1
    proxy->GrantTechnology(L"P1");
    proxy->GrantTechnology(L"A");
    // The same vector is passed again without being cleared, so the call has to replace its
    // contents. A and P1 drop out because they are known now.
    proxy->GetResearchableTechnologies(offered);
    EXPECT_EQ(offered, (std::vector<CString>{L"B", L"P2", L"T"}));  // P2 is basic research
    // Only granted technologies count: 50 for A and 10 for P1.
    EXPECT_FLOAT_EQ(proxy->GetKnownTechnologyCost(), 60.0f);
}

TEST_F(PlayerProxyTest, DiscoversTheCellsRoundItsPlayersCity) {
    // AddCity takes cells, so this city stands near unit 42, 42. With a view of 12 units it
    // reaches about 3 cells, which takes in cell 12 but not cell 30.
    TestPoi* city = w.AddCity(10, 10, 1);
    city->m_fView = 12.0f;
    w.AddCity(30, 30, 2);
    w.Refresh();
    // Road chunks are placed in units: 46, 42 falls in cell 11, 10 beside the city, and 150, 150
    // in cell 37, 37 far outside its view.
    const int nearRoad = w.world->AddRoadChunk(46.0f, 42.0f);
    const int farRoad = w.world->AddRoadChunk(150.0f, 150.0f);
    proxy->UpdateDiscoveredMap();
    EXPECT_NE(proxy->GetRoadChunk(nearRoad), nullptr);
    EXPECT_EQ(proxy->GetRoadChunk(farRoad), nullptr);

    EXPECT_TRUE(proxy->GetDiscoveredCells().GetCell(10, 10));
    EXPECT_TRUE(proxy->GetDiscoveredCells().GetCell(12, 10));
    EXPECT_FALSE(proxy->GetDiscoveredCells().GetCell(30, 30));
    EXPECT_TRUE(proxy->GetSightMap().IsSet(42, 42));
    // Cell 20 is 40 units from the city, beyond its view of 12 but inside the owner range of 12 +
    // 50 = 62.
    EXPECT_TRUE(proxy->GetOwnerRangeCells().GetCell(20, 10));  // 50 units further
    const auto cells = proxy->GetNewCells();
    EXPECT_FALSE(cells.empty());
    // The proxy's grid knows only the discovered cells, the city under its id.
    const CTerrainNode* node = proxy->GetMapNodeGrid()->GetNode(10, 10);
    EXPECT_EQ(node->m_uTerrainCode, kTerrainCodeCity);
    EXPECT_EQ(node->m_uCityId, city->GetId());
    EXPECT_EQ(proxy->GetMapNodeGrid()->GetNode(30, 30)->m_iNodeClass, enumNodeUnknown);

    // A second pass finds nothing new.
    proxy->GetNewCells().clear();
    // New cells pile up until the caller clears the list, so it was emptied first; whatever
    // appeared in it now would come from this pass.
    proxy->UpdateDiscoveredMap();
    EXPECT_TRUE(proxy->GetNewCells().empty());
    // A new turn clears the owner range; the unmoved city marks it again.
    proxy->ClearTurnSightArea();
    EXPECT_FALSE(proxy->GetOwnerRangeCells().GetCell(20, 10));
    proxy->UpdateDiscoveredMap();
    EXPECT_TRUE(proxy->GetOwnerRangeCells().GetCell(20, 10));
}

// The discovered-map rule written plainly: every object that shares its sight
// with the player marks its whole circles, every time.
struct PlainSightMaps {
    // Only the size and the wrapping are taken from the proxy, not its marks. The model starts
    // empty, so it must be created before the proxy's first update.
    PlainSightMaps(const CWorldDescPlayerProxy& like, int player, bool ownerRangeKept)
        : player(player), ownerRangeKept(ownerRangeKept) {
        const CBitGrid& cells = like.GetDiscoveredCells();
        for (CBitGrid* grid : {&discovered, &ownerRange}) {
            grid->Create(cells.GetWidth(), cells.GetHeight(), 0);
            grid->SetWrap(cells.GetWrapX(), cells.GetWrapY());
        }
        sight.Create(cells.GetWidth() * 4, cells.GetHeight() * 4);
        sight.SetWrap(cells.GetWrapX(), cells.GetWrapY());
    }
    void Update(const CWorldDesc& world, int sharedMask) {
        for (IWorldPoi* poi : world.GetAllObjects()) {
            // An object counts if it is the player's own or if its owner's bit is set in the mask:
            // a mask of 4 shares the sight of player 2. The test for owner > 0 keeps bit 0 from
            // ever sharing and avoids a shift by a negative number.
            const int owner = poi->GetOwner();
            if (owner != player && !(owner > 0 && (sharedMask >> owner & 1))) continue;
            // A removed object marks nothing more, but what it marked earlier stays.
            if (poi->IsRemoved()) continue;
            float x = 0.0f;
            float y = 0.0f;
            poi->GetPosition(x, y);
            const float range = poi->GetMaxViewRange();
            std::vector<std::pair<int32_t, int32_t>> fresh;
            // Positions and ranges are in units and the grid is in cells, so all three are divided
            // by 4: a range of 12 becomes a radius of 3 cells.
            discovered.CollectClearInCircle(x / 4.0f, y / 4.0f, range / 4.0f, fresh);
            for (const auto& [cx, cy] : fresh) {
                // Collecting does not mark anything, so a cell that occurs twice in the list is
                // caught here and enters newCells once.
                if (discovered.GetCell(cx, cy)) continue;
                discovered.SetCell(cx, cy, 1);
                // The order is part of the result: objects in world order, and for each one its
                // cells as they were collected.
                newCells.emplace_back(cx, cy);
            }
            // The sight map is kept in units, so nothing is divided here.
            sight.FillCircle(x, y, range, true);
            // Shared sight never widens the owner range; only the player's own objects do. The 50
            // units are added before the division, so a range of 12 gives (12 + 50) / 4 = 15.5
            // cells.
            if (ownerRangeKept && owner == player)
                ownerRange.FillCircle(x / 4.0f, y / 4.0f, (range + 50.0f) / 4.0f, 1);
        }
    }
    int player;
    // False for the computer player, whose ownerRange then stays clear; the comparison thereby
    // demands that his proxy marks none either.
    bool ownerRangeKept;
    CBitGrid discovered;
    CBitGrid ownerRange;
    CBoolMap sight;
    std::vector<std::pair<int, int>> newCells;
};

bool SameBits(const CBitGrid& a, const CBitGrid& b) {
    // The sizes are compared first, so memcmp never reads past the end of the shorter buffer.
    return a.GetByteCount() == b.GetByteCount() && std::memcmp(a.GetBits(), b.GetBits(), a.GetByteCount()) == 0;
}

int SightDifferences(const CBoolMap& a, const CBoolMap& b) {
    int rows = 0;
    // Counts differing rows, not single units. The loop runs to the greater height, so that rows
    // only one of the maps has are looked at too.
    for (int y = 0; y < std::max(a.GetHeight(), b.GetHeight()); ++y) rows += a.GetRow(y) == b.GetRow(y) ? 0 : 1;
    return rows;
}

// The turn's way of marking: the sources listed by owner.
void UpdateThroughOwnerLists(CWorldDescPlayerProxy& proxy, const CWorldDesc& world) {
    std::vector<SSightSource> sources;
    CWorldDescPlayerProxy::CollectSightSources(world, sources);
    SSightSourceOwners owners;
    // The lists are built from the finished sources, so collecting must come first. Both locals
    // live until the last part has been marked.
    owners.Build(sources);
    proxy.PrepareDiscoveredMap(sources, &owners);
    for (int part = 0; part < CWorldDescPlayerProxy::kDiscoveredMapParts; ++part) proxy.MarkDiscoveredMap(part);
}

// The turn's way with the sight map and the owner range: owed after the
// discovered cells, then marked by two other threads beside a reader (every
// third tic), or left to whoever reads or prepares next.
void UpdateOwingTheLaterParts(CWorldDescPlayerProxy& proxy, const CWorldDesc& world, int tic) {
    std::vector<SSightSource> sources;
    CWorldDescPlayerProxy::CollectSightSources(world, sources);
    proxy.PrepareDiscoveredMap(sources);
    // The discovered cells are marked at once; only the other two parts are put off.
    proxy.MarkDiscoveredMap(CWorldDescPlayerProxy::kExploredPart);
    proxy.OweDiscoveredMap(CWorldDescPlayerProxy::kSightMapPart);
    proxy.OweDiscoveredMap(CWorldDescPlayerProxy::kOwnerRangePart);
    // Leaving here destroys sources while two parts are still owed, so the later marking must not
    // depend on that vector.
    if (tic % 3 != 0) return;
    // The two threads work on different parts, while this thread reads the owner range that one of
    // them may be marking. Both are joined before returning, because the units move again on the
    // next tic and the lambdas hold references.
    std::thread sight([&] { proxy.MarkOwedDiscoveredMap(CWorldDescPlayerProxy::kSightMapPart); });
    std::thread range([&] { proxy.MarkOwedDiscoveredMap(CWorldDescPlayerProxy::kOwnerRangePart); });
    (void)proxy.GetOwnerRangeCells();
    sight.join();
    range.join();
}

// Many units move every tic, jump, change range, die and come back, and sight
// sharing begins mid-game: the proxy's maps and its new cells (in order) must
// stay those of the plain rule, on flat and wrapping maps, for a person (also
// marked the turn's ways: through the owner lists, and with parts owed) and
// for a computer player.
TEST(PlayerProxySightTest, MovingUnitsMarkWhatThePlainRuleMarks) {
    for (const bool wrap : {false, true}) {
        TestWorld w(800, wrap, wrap);
        w.Paint(0, 0, 199, 199);
        w.Refresh();
        // Seeded again for each map, so both runs begin with the same draws and a failure can be
        // repeated.
        qel::SRand(5);
        auto random = [](int n) { return static_cast<int>(qel::Rand() % static_cast<unsigned>(n)); };
        std::vector<TestPoi*> units;
        for (int i = 0; i < 120; ++i) {
            const float x = static_cast<float>(random(800));  // drawn before y on every compiler
            // Owners run from 0 to 4, which gives each 24 of the 120 units: player 1 is the
            // person, 2 shares his sight later, and 3 is the computer player.
            auto unit = std::make_unique<TestPoi>(enumPoiUnit, i % 5, x, static_cast<float>(random(800)));
            unit->m_fView = static_cast<float>(5 + random(40));
            // The plain pointer is taken before the world receives ownership. It stays usable
            // because units are only flagged as removed here, never detached.
            units.push_back(unit.get());
            w.world->AttachObject(std::move(unit), 0);
        }
        units[0]->SetPosition(0.0f, 0.0f);  // on the corner
        units[5]->SetPosition(799.9f, 400.0f);
        // Three proxies play the same person and are held against one model, so any difference
        // between them comes from the way they were marked.
        CWorldDescPlayerProxy person(*w.world, 1, false);
        CWorldDescPlayerProxy listed(*w.world, 1, false);
        CWorldDescPlayerProxy owing(*w.world, 1, false);
        CWorldDescPlayerProxy computer(*w.world, 3, true);
        PlainSightMaps personPlain(person, 1, true);
        PlainSightMaps computerPlain(computer, 3, false);
        for (int tic = 0; tic < 60; ++tic) {
            // Tics 0, 20 and 40 begin a turn. The model clears its owner range alone, so the
            // proxies must keep their discovered cells, sight map and list of new cells.
            if (tic % 20 == 0) {
                person.ClearTurnSightArea();
                listed.ClearTurnSightArea();
                owing.ClearTurnSightArea();
                personPlain.ownerRange.Fill(0);
            }
            // The bit for player 2 is set between two turns, so his units have to count from this
            // tic on, including those that have not moved since the last one.
            if (tic == 25) person.m_iSharedSightMask = listed.m_iSharedSightMask = owing.m_iSharedSightMask = 1 << 2;
            for (TestPoi* unit : units) {
                float x = 0.0f;
                float y = 0.0f;
                unit->GetPosition(x, y);
                // A step is at most 2 * 0.37 = 0.74 units, so many moves stay within one 4-unit
                // cell and one draw in five does not move the unit along this axis at all. The
                // clamp keeps positions below the edge at 800.
                x = std::clamp(x + static_cast<float>(random(5) - 2) * 0.37f, 0.0f, 799.9f);
                y = std::clamp(y + static_cast<float>(random(5) - 2) * 0.37f, 0.0f, 799.9f);
                if (random(40) == 0) x = static_cast<float>(random(800));
                unit->SetPosition(x, y);
                if (random(30) == 0) unit->m_fView = static_cast<float>(5 + random(40));
                // Toggles the flag, so a removed unit can come back later and has to mark again.
                if (random(60) == 0) unit->SetRemoved(!unit->IsRemoved());
            }
            person.UpdateDiscoveredMap();
            UpdateThroughOwnerLists(listed, *w.world);
            UpdateOwingTheLaterParts(owing, *w.world, tic);
            personPlain.Update(*w.world, person.m_iSharedSightMask);
            computer.UpdateDiscoveredMap();
            computerPlain.Update(*w.world, computer.m_iSharedSightMask);
            // The owing proxy is read now and then only, so that its owed
            // parts are mostly marked by its next preparation or clearing.
            for (auto [proxy, plain] : {std::pair{&person, &personPlain}, {&listed, &personPlain},
                                        {&computer, &computerPlain}, {&owing, &personPlain}}) {
                const bool owes = proxy == &owing;
                // Read on tics 2, 6, 10 and so on. On tic 6 the threads have already marked the
                // owed parts; on tic 2 nobody has, so the reading itself must do it.
                if (owes && tic % 4 != 2) continue;
                ASSERT_TRUE(SameBits(proxy->GetDiscoveredCells(), plain->discovered)) << wrap << " tic " << tic;
                ASSERT_TRUE(SameBits(proxy->GetOwnerRangeCells(), plain->ownerRange)) << wrap << " tic " << tic;
                ASSERT_EQ(proxy->GetNewCells(), plain->newCells) << wrap << " tic " << tic;
                // The sight map is read now and then, as the turn's end reads it.
                if (owes ? tic % 8 == 6 : tic % 20 == 19 || tic == 7) {
                    // The owing proxy comes here on tics 6, 14, 22 and so on, the others on tics
                    // 7, 19, 39 and 59, so many tics of marking are checked at once.
                    ASSERT_EQ(SightDifferences(proxy->GetSightMap(), plain->sight), 0) << wrap << " tic " << tic;
                }
            }
        }
        // Every discovered cell, and only those, took its node from the server.
        for (const CWorldDescPlayerProxy* proxy : {&person, &listed, &owing}) {
            const CBitGrid& cells = proxy->GetDiscoveredCells();
            for (int y = 0; y < cells.GetHeight(); ++y)
                for (int x = 0; x < cells.GetWidth(); ++x)
                    ASSERT_EQ(proxy->GetMapNodeGrid()->GetNode(x, y)->m_iNodeClass != enumNodeUnknown,
                              cells.GetCell(x, y) != 0)
                        << wrap << " cell " << x << ", " << y;
        }
        // The two bounds keep the case meaningful: with hardly any cells found, or with all 40000,
        // the comparisons above would prove little.
        EXPECT_GT(personPlain.newCells.size(), 2000u);
        EXPECT_LT(personPlain.newCells.size(), 200u * 200u) << "the case should leave cells undiscovered";
    }
}

TEST_F(PlayerProxyTest, VisibilityModeOneRevealsEveryCell) {
    // Set after the proxy was built, so the mode has to be read during the update. The world holds
    // no objects here, and still all 2500 cells must appear.
    w.settings.m_iVisibilityMode = 1;
    proxy->UpdateDiscoveredMap();
    EXPECT_EQ(proxy->GetNewCells().size(), 50u * 50u);
    EXPECT_TRUE(proxy->GetDiscoveredCells().IsAllSet());
    EXPECT_TRUE(proxy->GetSightMap().IsSet(199, 199));
}

TEST_F(PlayerProxyTest, RevealedAreaRecordsTheFixedObjectsItShows) {
    auto fixed = std::make_unique<SeenPoi>(enumPoiResourceSource, 0, 60.0f, 80.0f);
    auto nearby = std::make_unique<SeenPoi>(enumPoiResourceSource, 0, 119.0f, 80.0f);
    auto mobile = std::make_unique<SeenPoi>(enumPoiUnit, 0, 80.0f, 80.0f);
    SeenPoi* a = fixed.get();
    SeenPoi* b = nearby.get();
    SeenPoi* c = mobile.get();
    // The world takes ownership; a, b and c only observe and stay valid as long as it keeps the
    // objects.
    for (auto* poi : {fixed.release(), nearby.release(), mobile.release()})
        w.world->AttachObject(std::unique_ptr<CBaseObject>(poi), 0);
    CBoolMap sight;
    sight.Create(200, 200);
    // The disc covers x from 89 to 101 at this height, so none of the three objects stands inside
    // it. What counts is a point 20 units beside a fixed object.
    sight.FillCircle(95.0f, 80.0f, 6.0f, true);
    proxy->RevealMapArea(sight);
    EXPECT_TRUE(a->seenBy.empty());              // 20 units to its right is 80: outside
    EXPECT_EQ(b->seenBy, std::vector<int>{1});    // 20 units left of it is 99
    // 20 units to its right is 100, inside the disc, so only its being a unit keeps it from being
    // recorded.
    EXPECT_TRUE(c->seenBy.empty());
    // 95 / 4 and 80 / 4 rounded down give cell 23, 20, the middle of the disc.
    EXPECT_TRUE(proxy->GetDiscoveredCells().GetCell(23, 20));
    EXPECT_TRUE(proxy->GetSightMap().IsSet(95, 80));
}

TEST_F(PlayerProxyTest, CustomFieldOrdersAreTakenOver) {
    std::vector<std::unique_ptr<CCustomFieldOrder>> orders;
    orders.push_back(std::make_unique<CCustomFieldOrder>());
    orders.back()->m_strName = L"Navy";
    // The proxy takes the orders out of the vector, which is left empty; the caller must not
    // expect to use them afterwards.
    proxy->ReplaceCustomFieldOrders(orders);
    EXPECT_TRUE(orders.empty());
    ASSERT_NE(proxy->FindCustomFieldOrder(L"Navy"), nullptr);
    EXPECT_EQ(proxy->FindCustomFieldOrder(L"Army"), nullptr);
}

TEST_F(PlayerProxyTest, SaveRoundTripsAndBadSavesFail) {
    TestPoi* city = w.AddCity(10, 10, 1);
    w.Refresh();
    proxy->UpdateDiscoveredMap();
    proxy->AddPoi(city);
    proxy->m_ResearchQueue = {L"A", L"B"};
    proxy->GetOrCreateResearchProgress(L"A")->m_fInvestedPoints = 7.0f;
    proxy->GrantTechnology(L"P1");
    proxy->AddResource(L"Oil", -40.0f);
    proxy->m_iSharedSightMask = 6;
    proxy->m_Doubles[5] = 2.5;
    proxy->m_TurnValues = {1.0f, 2.0f, 3.0f};
    std::vector<std::unique_ptr<CCustomFieldOrder>> orders;
    orders.push_back(std::make_unique<CCustomFieldOrder>());
    orders.back()->m_strName = L"Navy";
    proxy->ReplaceCustomFieldOrders(orders);

    CByteStream stream;
    proxy->Serialize(stream);
    // Created for player 2 on purpose: the load has to replace the owner with the saved player 1.
    CWorldDescPlayerProxy copy(*w.world, 2, false);
    // Writing leaves the position at the end, so it must be rewound before reading.
    stream.SetPosition(0);
    ASSERT_TRUE(copy.Deserialize(stream));
    EXPECT_EQ(copy.GetOwnPlayer(), 1);
    EXPECT_EQ(copy.m_ResearchQueue, proxy->m_ResearchQueue);
    // The cost of 50 less the 7 invested points, although SetResearchRules was never called on the
    // copy.
    EXPECT_FLOAT_EQ(copy.GetResearchPointsRemaining(L"A"), 43.0f);
    EXPECT_TRUE(copy.HasTechnology(L"P1"));
    EXPECT_FLOAT_EQ(copy.GetStore(L"Oil"), 60.0f);
    EXPECT_EQ(copy.m_iSharedSightMask, 6);
    EXPECT_EQ(copy.m_Doubles[5], 2.5);
    EXPECT_FLOAT_EQ(copy.GetHistoryTotal(), 5.0f);
    EXPECT_NE(copy.FindCustomFieldOrder(L"Navy"), nullptr);
    // The same pointer as before: a loaded proxy finds its known objects in the world it was given
    // instead of making its own.
    EXPECT_EQ(copy.GetKnownObjects(), std::vector<IWorldPoi*>{city});
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(copy.GetDiscoveredCells().GetCell(x, y), proxy->GetDiscoveredCells().GetCell(x, y));
    for (int y = 0; y < 200; ++y) ASSERT_TRUE(copy.GetSightMap().RowEquals(y, proxy->GetSightMap()));
    EXPECT_EQ(copy.GetMapNodeGrid()->GetNode(10, 10)->m_uCityId, city->GetId());

    // Every truncation fails cleanly.
    for (int length = 0; length < stream.GetLength(); length += 7) {
        // Tries lengths 0, 7, 14 and so on, all short of the full save. A new reader is used each
        // time, so one failed load cannot influence the next.
        CByteStream cut;
        cut.WriteRaw(stream.GetData(), length);
        cut.SetPosition(0);
        CWorldDescPlayerProxy reader(*w.world, 1, false);
        EXPECT_FALSE(reader.Deserialize(cut)) << length;
    }
    // A save of a bigger map does not fit this one.
    TestWorld big(400);
    // 400 units make 100 by 100 cells against the 50 by 50 of the fixture's world. The save itself
    // is complete, so only its size can be the reason for refusal.
    CWorldDescPlayerProxy other(*big.world, 1, false);
    CByteStream bigStream;
    other.Serialize(bigStream);
    bigStream.SetPosition(0);
    CWorldDescPlayerProxy reader(*w.world, 1, false);
    EXPECT_FALSE(reader.Deserialize(bigStream));
}

}  // namespace
}  // namespace qel::test
