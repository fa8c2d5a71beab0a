// The per-tic engagement scan and the enemy zones of path planning, checked
// against the plain rules they must keep to: a scan of every object within
// the whole engagement radius, and zone discs marked cell by cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "core/ParallelFor.h"
#include "objects/City.h"
#include "objects/CombatResolver.h"
#include "objects/CombatRecord.h"
#include "objects/EngagementScan.h"
#include "objects/GameEvent.h"
#include "objects/MovePath.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "platform/Random.h"
#include "rules/RulesContext.h"
#include "support/TurnHarness.h"
#include "world/MapNodeGrid.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

using qel::harness::CTurnHarness;
using qel::harness::EHarnessStep;
using qel::harness::SHarnessOptions;

struct SScan {
    std::vector<int> blocking;
    std::vector<int> combat;
};

// The scan as the rules give it: every object within the engagement radius.
SScan ScanWholeRadius(CWorldDesc& world, CPoiMobile& mobile) {
    SScan out;
    if (mobile.IsRemoved() || mobile.IsLandedAirUnit() || mobile.GetContainingUnit()) return out;
    float x = 0.0f, y = 0.0f;
    mobile.GetPosition(x, y);
    const float radius = std::max(100.0f, mobile.GetLongestAttackRange() + 25.0f);
    const int owner = mobile.GetOwner();
    for (IWorldPoi* poi : world.GetAllObjects()) {
        auto* other = dynamic_cast<CPoiObject*>(poi);
        if (!other || other == &mobile) continue;
        float ox = 0.0f, oy = 0.0f;
        other->GetPosition(ox, oy);
        if (world.GetDistance(x, y, ox, oy) > radius) continue;
        const int kind = other->GetKind();
        if (kind == enumPoiAirfield || kind == enumPoiFortification || kind == enumPoiMountain) continue;
        if (other->GetOwner() == owner || other->IsRemoved()) continue;
        const int in = world.GetRelation(other->GetOwner(), owner);
        if (world.IsWithinFourCells(x, y, ox, oy) && mobile.Blocks(*other) && (in == 1 || in == 2))
            out.blocking.push_back(other->GetId());
        if (world.GetRelation(owner, other->GetOwner()) != 1 || !other->IsSeenBy(owner)) continue;
        const bool place = kind == enumPoiCity || kind == enumPoiResourceSource;
        const bool mover = kind == enumPoiUnit || kind == enumPoiUnitGroup;
        if ((place && mobile.CanReachTarget(*other, 2)) || (mover && mobile.CanReachTarget(*other, 0)))
            if (mobile.ShouldAutoAttack(*other, false) &&
                std::find(out.combat.begin(), out.combat.end(), other->GetId()) == out.combat.end())
                out.combat.push_back(other->GetId());
    }
    return out;
}

// Four players' units crowded so that scans overlap: short and long ranges,
// ground and air, under every field order. Player 1 holds player 3 neutral
// (blocks, is not fought).
std::vector<CUnit*> AddCrowd(CTurnHarness& h) {
    h.SetRelation(1, 3, 2);
    const wchar_t* kinds[] = {L"Rifle Infantry", L"Battle Tank", L"Howitzer", L"Rocket Artillery",
                              L"AA Gun",         L"Jet Fighter", L"Heavy Bomber", L"Light Tank"};
    const int fieldOrders[] = {0, 1, 2, 3, 4, 6, -1, 2};
    std::vector<CUnit*> units;
    for (int i = 0; i < 160; ++i) {
        const float x = 40.0f + static_cast<float>(qel::Rand() % 2400) / 10.0f;
        const float y = 40.0f + static_cast<float>(qel::Rand() % 2400) / 10.0f;
        CUnit* unit = h.AddUnit(kinds[i % 8], 1 + i % 4, x, y);
        if (!unit) return {};
        unit->SetFieldOrder(fieldOrders[(i / 8) % 8], CString());
        units.push_back(unit);
    }
    return units;
}

SHarnessOptions CrowdOptions() {
    SHarnessOptions options;
    options.m_iPlayers = 4;
    options.m_uSeed = 7;
    return options;
}

TEST(EngagementScanTest, FindsWhatAScanOfTheWholeEngagementRadiusFinds) {
    CTurnHarness h(CrowdOptions());
    const std::vector<CUnit*> units = AddCrowd(h);
    ASSERT_EQ(units.size(), 160u);
    CWorldDesc& world = h.GetWorld();
    world.CalculateWhoCanSeeEachPoi();  // the owners see what is near; nothing has fought yet

    world.BuildNearbyIndex();
    size_t blocked = 0, engaged = 0;
    for (CUnit* unit : units) {
        const SScan want = ScanWholeRadius(world, *unit);
        const CIntList before = unit->GetCombatOpponents();
        unit->RotateCombatLists();
        unit->UpdateCombatAndBlockingFlags(h.GetTime());
        EXPECT_EQ(unit->GetBlockingThisTic(), want.blocking) << "unit " << unit->GetId();
        // The partners found become the unit's opponents, besides those that engaged it.
        unit->UpdateCombatPartners(h.GetTime());
        std::set<int> got(unit->GetCombatOpponents().begin(), unit->GetCombatOpponents().end());
        std::set<int> expected(before.begin(), before.end());
        expected.insert(want.combat.begin(), want.combat.end());
        EXPECT_EQ(got, expected) << "unit " << unit->GetId();
        blocked += want.blocking.size();
        engaged += want.combat.size();
    }
    world.DropNearbyIndex();
    // The crowd gives both lists something to hold.
    EXPECT_GE(blocked, 10u);
    EXPECT_GE(engaged, 10u);
}

// Per object of the world: its blocking list, and its opponents once the
// partners found are taken up.
using ScanResults = std::vector<std::pair<std::vector<int>, std::set<int>>>;

// The crowd and two cities scanned once, by the list's parallel scan on the
// given threads, or (threads 0) object after object. With stale: one city
// lists a unit that stands elsewhere, an entry the scan drops. With repeat:
// the list names every seventh object twice, the second time at its end.
// With blocked: each mobile starts blocked by what its own search finds, by
// that in reverse order, or by one object that does not block it.
ScanResults ScanCrowd(int threads, bool stale, bool repeat = false, bool blocked = false) {
    CTurnHarness h(CrowdOptions());
    if (AddCrowd(h).size() != 160u) return {};
    CWorldDesc& world = h.GetWorld();
    for (int owner : {2, 3}) {
        auto city = std::make_unique<CCity>();
        city->SetOwner(owner);
        city->SetPosition(100.0f * static_cast<float>(owner), 150.0f);
        city->SetPopulation(10.0f);
        CCity* raw = city.get();
        h.AddObject(std::move(city));
        h.AddUnit(L"Battle Tank", 1, 100.0f * static_cast<float>(owner) + 3.0f, 150.0f);
        CUnit* away = h.AddUnit(L"Rifle Infantry", owner, 400.0f, 400.0f);
        if (stale && away) raw->AddCarried(*away);
    }
    world.CalculateWhoCanSeeEachPoi();
    std::vector<CPoiObject*> objects;
    for (IWorldPoi* poi : world.GetAllObjects())
        if (CPoiObject* object = poi->AsPoiObject(); object && !object->IsRemoved()) objects.push_back(object);
    if (repeat)
        for (size_t i = 0, count = objects.size(); i < count; i += 7) objects.push_back(objects[i]);
    for (size_t i = 0; blocked && i < objects.size(); ++i) {
        CPoiMobile* mobile = objects[i]->AsPoiMobile();
        if (!mobile || mobile->GetOwner() <= 0) continue;
        SEngagementFindings own;
        mobile->FindCombatAndBlocking(own);
        if (i % 3 == 1) std::reverse(own.blocking.begin(), own.blocking.end());
        if (i % 3 == 2) own.blocking = {objects[(i + 1) % objects.size()]->GetId()};
        for (int id : own.blocking) mobile->AddBlockingThisTic(id);
    }
    world.BuildNearbyIndex();
    if (threads == 0) {
        for (CPoiObject* object : objects)
            if (object->GetOwner() > 0) object->UpdateCombatAndBlockingFlags(h.GetTime());
    } else {
        qel::SetParallelThreadCount(threads);
        qel::UpdateCombatAndBlockingFlags(world, objects, h.GetTime(), qel::EScanSharing::Always);
        qel::SetParallelThreadCount(0);
    }
    world.DropNearbyIndex();
    ScanResults out;
    for (CPoiObject* object : objects) {
        object->UpdateCombatPartners(h.GetTime());
        const CIntList& opponents = object->GetCombatOpponents();
        out.emplace_back(object->GetBlockingThisTic(), std::set<int>(opponents.begin(), opponents.end()));
        // The stale entry was met and dropped.
        if (stale && object->GetKind() == enumPoiCity && object->CountCarriedUnits() != 0) return {};
    }
    return out;
}

TEST(EngagementScanTest, TheListScanOnManyThreadsFindsWhatObjectAfterObjectFinds) {
    struct SCase {
        bool stale, repeat, blockedBefore;
    };
    for (const auto& [stale, repeat, blockedBefore] :
         {SCase{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true},
          {false, true, true}}) {
        const ScanResults want = ScanCrowd(0, stale, repeat, blockedBefore);
        ASSERT_EQ(want.size(), repeat ? 190u : 166u) << stale;
        size_t blocked = 0, engaged = 0;
        for (const auto& [blocking, opponents] : want) {
            blocked += blocking.size();
            engaged += opponents.size();
        }
        EXPECT_GE(blocked, 10u);
        EXPECT_GE(engaged, 10u);
        for (int threads : {1, 4, 8})
            EXPECT_EQ(ScanCrowd(threads, stale, repeat, blockedBefore), want)
                << threads << " " << stale << " " << repeat << " " << blockedBefore;
    }
}

bool SendTo(CUnit& unit, float x, float y) {
    auto* order = new CUnitOrder;
    order->AttachToWorld(unit.GetWorld());
    order->SetPoiMobile(unit.GetId());
    order->SetTypeMoveTo(x, y);
    return unit.AppendOrder(order) && order->RecomputePath();
}

// Four worker threads for a scope, back to the machine's count after it. A
// run that scans every tic holds them for the whole run: setting the count
// stops the workers and the next job starts them again, dearly under the
// sanitizers, and the harness's own steps share their work on any count.
class CFourThreads {
public:
    CFourThreads() : m_bSet(qel::GetParallelThreadCount() != 4) {
        if (m_bSet) qel::SetParallelThreadCount(4);
    }
    ~CFourThreads() {
        if (m_bSet) qel::SetParallelThreadCount(0);
    }
    CFourThreads(const CFourThreads&) = delete;
    CFourThreads& operator=(const CFourThreads&) = delete;

private:
    bool m_bSet;
};

// Scans the world's live objects on 4 threads and checks every mobile's
// findings against its own search; adds up the blocking and partners found.
void ExpectTheScanFindsWhatEachOwnSearchFinds(CWorldDesc& world, int tic, size_t& blocked, size_t& engaged) {
    std::vector<CPoiObject*> objects;
    for (IWorldPoi* poi : world.GetAllObjects())
        if (CPoiObject* object = poi->AsPoiObject(); object && !object->IsRemoved()) objects.push_back(object);
    std::vector<SEngagementFindings> found;
    bool listed = false;
    {
        const CFourThreads four;
        listed = qel::FindCombatAndBlocking(world, objects, found, qel::EScanSharing::Always);
    }
    ASSERT_TRUE(listed);
    ASSERT_EQ(found.size(), objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        SEngagementFindings want;
        if (CPoiMobile* mobile = objects[i]->AsPoiMobile(); mobile && mobile->GetOwner() > 0)
            mobile->FindCombatAndBlocking(want);
        EXPECT_EQ(found[i].blocking, want.blocking) << "tic " << tic << ", object " << objects[i]->GetId();
        EXPECT_EQ(found[i].partners, want.partners) << "tic " << tic << ", object " << objects[i]->GetId();
        blocked += want.blocking.size();
        engaged += want.partners.size();
    }
}

// Tic by tic over two turns, while the crowd fights and columns march through
// it and past each other, units change owner, a new unit appears and two
// players make peace and war again: the list scan on several threads finds
// exactly what each mobile's own search finds.
TEST(EngagementScanTest, TheListScanFindsTicByTicWhatEachMobilesOwnSearchFinds) {
    CTurnHarness h(CrowdOptions());
    CCombatRandomTable::Get().Reseed(0.75f);
    std::vector<CUnit*> units = AddCrowd(h);
    ASSERT_EQ(units.size(), 160u);
    // Columns crossing the crowd and each other, ground and air.
    const wchar_t* marchers[] = {L"Light Tank", L"Rifle Infantry", L"Jet Fighter", L"Battle Tank"};
    for (int i = 0; i < 24; ++i) {
        const float y = 60.0f + 9.0f * static_cast<float>(i);
        const bool east = i % 2 == 0;
        CUnit* unit = h.AddUnit(marchers[i % 4], 1 + i % 4, east ? 20.0f : 380.0f, y);
        ASSERT_TRUE(unit && SendTo(*unit, east ? 380.0f : 20.0f, 300.0f - y));
        units.push_back(unit);
    }
    h.AddStep(EHarnessStep::TicStart, [&units](CTurnHarness& harness, int tic, float) {
        if (tic < 0) return;
        if (tic % 7 == 3)
            for (size_t i = static_cast<size_t>(tic) % 13; i < units.size(); i += 29)
                if (!units[i]->IsRemoved()) units[i]->SetOwner(1 + (units[i]->GetOwner() % 4));
        if (tic == 20)
            if (CUnit* unit = harness.AddUnit(L"Battle Tank", 2, 150.0f, 150.0f)) units.push_back(unit);
        if (tic == 30) harness.SetRelation(2, 4, 2);
        if (tic == 60) harness.SetRelation(2, 4, 1);
    });
    size_t tics = 0, blocked = 0, engaged = 0;
    h.AddStep(EHarnessStep::BeforeOrders, [&](CTurnHarness& harness, int tic, float) {
        if (tic < 0) return;
        ASSERT_NE(harness.GetWorld().GetNearbyIndex(), nullptr);
        ExpectTheScanFindsWhatEachOwnSearchFinds(harness.GetWorld(), tic, blocked, engaged);
        ++tics;
    });
    {
        const CFourThreads four;
        h.RunTurns(2);
    }
    EXPECT_EQ(tics, 200u);
    EXPECT_GE(blocked, 1000u);
    EXPECT_GE(engaged, 100u);
}

// Units of an owner past the settings' player count, which the relation and
// sight masks leave out, stand among the crowd at war with everyone: the list
// scans that meet them, and their own, find what each mobile's own search
// finds, both when the lists are made and when they are kept.
TEST(EngagementScanTest, OwnersPastThePlayerCountAreFoundAsEachOwnSearchFinds) {
    CTurnHarness h(CrowdOptions());
    const std::vector<CUnit*> units = AddCrowd(h);
    ASSERT_EQ(units.size(), 160u);
    constexpr int kOutsider = 6;
    for (int other = 1; other <= 4; ++other) {
        h.SetRelation(kOutsider, other, 1);
        h.SetRelation(other, kOutsider, 1);
    }
    for (size_t i = 0; i < units.size(); i += 16) {
        float x = 0.0f, y = 0.0f;
        units[i]->GetPosition(x, y);
        ASSERT_NE(h.AddUnit(i % 32 == 0 ? L"Battle Tank" : L"Rifle Infantry", kOutsider, x + 2.0f, y), nullptr);
    }
    CWorldDesc& world = h.GetWorld();
    world.CalculateWhoCanSeeEachPoi();
    size_t blocked = 0, engaged = 0;
    for (int scan = 0; scan < 2; ++scan) {
        world.BuildNearbyIndex();
        ExpectTheScanFindsWhatEachOwnSearchFinds(world, scan, blocked, engaged);
        world.DropNearbyIndex();
    }
    EXPECT_GE(blocked, 10u);
    EXPECT_GE(engaged, 10u);
}

// A crowd that stands still between scans, so that each mobile's last
// findings could stand, while relations (one side an ally: no longer
// blocked), owners and fighting orders change and units step toward their
// neighbours: every scan finds what each mobile's own search finds.
TEST(EngagementScanTest, AStillCrowdIsScannedAnewWhereRelationsOwnersOrNeighboursChange) {
    CTurnHarness h(CrowdOptions());
    const std::vector<CUnit*> units = AddCrowd(h);
    ASSERT_EQ(units.size(), 160u);
    CWorldDesc& world = h.GetWorld();
    world.CalculateWhoCanSeeEachPoi();
    const std::vector<void (*)(CTurnHarness&, const std::vector<CUnit*>&)> changes = {
        [](CTurnHarness&, const std::vector<CUnit*>&) {},
        [](CTurnHarness&, const std::vector<CUnit*>&) {},
        [](CTurnHarness& harness, const std::vector<CUnit*>&) { harness.SetRelation(1, 2, 2); },
        [](CTurnHarness& harness, const std::vector<CUnit*>&) { harness.SetRelation(2, 1, 3); },
        [](CTurnHarness& harness, const std::vector<CUnit*>&) {
            harness.SetRelation(1, 2, 1);
            harness.SetRelation(2, 1, 1);
        },
        [](CTurnHarness&, const std::vector<CUnit*>& crowd) {
            for (size_t i = 3; i < crowd.size(); i += 37) crowd[i]->SetOwner(1 + crowd[i]->GetOwner() % 4);
        },
        [](CTurnHarness&, const std::vector<CUnit*>& crowd) {
            for (size_t i = 5; i < crowd.size(); i += 23) crowd[i]->SetFieldOrder(2, CString());
        },
        // A short step (within the kept lists' drift) of a few units, each
        // toward its nearest neighbour of another owner.
        [](CTurnHarness&, const std::vector<CUnit*>& crowd) {
            for (size_t i = 1; i < crowd.size(); i += 11) {
                float x = 0.0f, y = 0.0f;
                crowd[i]->GetPosition(x, y);
                float best = 1.0e9f, tx = x, ty = y;
                for (CUnit* other : crowd) {
                    if (other->GetOwner() == crowd[i]->GetOwner()) continue;
                    float ox = 0.0f, oy = 0.0f;
                    other->GetPosition(ox, oy);
                    const float d = std::hypot(ox - x, oy - y);
                    if (d > 0.0f && d < best) {
                        best = d;
                        tx = ox;
                        ty = oy;
                    }
                }
                const float step = std::min(1.5f, best / 2.0f) / best;
                crowd[i]->SetPosition(x + (tx - x) * step, y + (ty - y) * step);
            }
        },
    };
    size_t blocked = 0, engaged = 0;
    for (size_t round = 0; round < changes.size(); ++round) {
        changes[round](h, units);
        world.CalculateWhoCanSeeEachPoi();
        world.BuildNearbyIndex();
        ExpectTheScanFindsWhatEachOwnSearchFinds(world, static_cast<int>(round), blocked, engaged);
        world.DropNearbyIndex();
    }
    EXPECT_GE(blocked, 10u);
    EXPECT_GE(engaged, 10u);
}

// A still group amid the crowd, scanned until each mobile's last findings
// stand, then one thing a mobile reads of itself changed alone each scan,
// each changing what that mobile finds: it goes into a unit or its air unit
// lands in a city (both where it stands, so its row stays as it was), it
// takes a template of another reach that blocks as the old one did, it
// comes out again, and the relations toward its owner change. Every scan
// finds what each mobile's own search finds.
TEST(EngagementScanTest, AMobileWhoseOwnStateChangesAloneIsScannedAnew) {
    CTurnHarness h(CrowdOptions());
    ASSERT_EQ(AddCrowd(h).size(), 160u);
    auto made = std::make_unique<CCity>();
    made->SetOwner(1);
    made->SetPosition(320.0f, 320.0f);
    made->SetPopulation(10.0f);
    CCity& city = *made;
    h.AddObject(std::move(made));
    CUnit* jet = h.AddUnit(L"Jet Fighter", 1, 320.0f, 320.0f);
    CUnit* carrier = h.AddUnit(L"Battle Tank", 1, 330.0f, 320.0f);
    CUnit* rider = h.AddUnit(L"Rifle Infantry", 1, 330.0f, 320.0f);
    CUnit* gun = h.AddUnit(L"AA Gun", 1, 326.0f, 326.0f);
    ASSERT_TRUE(jet && carrier && rider && gun);
    ASSERT_TRUE(h.AddUnit(L"Battle Tank", 2, 334.0f, 322.0f) && h.AddUnit(L"Rifle Infantry", 2, 324.0f, 318.0f) &&
                h.AddUnit(L"AA Gun", 3, 318.0f, 326.0f) && h.AddUnit(L"Jet Fighter", 2, 322.0f, 321.0f));
    // Beyond the gun's reach, within the longer one, and seen by a scout.
    ASSERT_TRUE(h.AddUnit(L"Light Tank", 2, 296.0f, 326.0f) && h.AddUnit(L"Rifle Infantry", 1, 300.0f, 326.0f));
    jet->SetFieldOrder(2, CString());
    CWorldDesc& world = h.GetWorld();
    struct SChange {
        const char* what;
        CUnit* who;  // whose own findings the change alters (null: none)
        std::function<void()> apply;
        bool sight = true;  // who sees what is worked out anew (a new template sees farther)
    };
    const std::vector<SChange> changes = {
        {"nothing", nullptr, [] {}},
        {"nothing again", nullptr, [] {}},
        {"enters a unit", rider, [&] { rider->EnterContainer(carrier->GetId()); }},
        {"lands in a city", jet, [&] { jet->EnterContainer(city.GetId()); }},
        {"a longer reach", gun, [&] { ASSERT_TRUE(gun->SetTemplateByName(h.GetUnitset(), L"Rocket Artillery")); },
         false},
        {"leaves the unit", rider, [&] { rider->EnterContainer(0); }},
        {"takes off", jet, [&] { jet->EnterContainer(0); }},
        {"no longer blocked", carrier, [&] { h.SetRelation(2, 1, 3); }},
    };
    size_t blocked = 0, engaged = 0;
    for (size_t round = 0; round < changes.size(); ++round) {
        const SChange& change = changes[round];
        SCOPED_TRACE(change.what);
        SEngagementFindings before, after;
        if (change.who) change.who->FindCombatAndBlocking(before);
        change.apply();
        if (change.sight) world.CalculateWhoCanSeeEachPoi();
        if (change.who) {
            change.who->FindCombatAndBlocking(after);
            EXPECT_TRUE(before.blocking != after.blocking || before.partners != after.partners);
        }
        world.BuildNearbyIndex();
        ExpectTheScanFindsWhatEachOwnSearchFinds(world, static_cast<int>(round), blocked, engaged);
        world.DropNearbyIndex();
    }
    EXPECT_EQ(rider->GetContainerId(), 0);
    EXPECT_EQ(jet->GetContainerId(), 0);
}

// A still crowd and a site that takes a garrison in, lets it go, and then
// lists a unit standing elsewhere: each scan sees what the site carries now.
// A visitor beyond the site's capture reach asks the site whether it carries
// something within reach, and so drops the stale entry, one search after another.
TEST(EngagementScanTest, AStillSiteIsScannedAnewWhenWhatItCarriesChanges) {
    CTurnHarness h(CrowdOptions());
    ASSERT_EQ(AddCrowd(h).size(), 160u);
    auto made = std::make_unique<CResourceSource>();
    made->SetOwner(2);
    made->SetPosition(330.0f, 330.0f);
    CPoiObject& site = *made;
    h.AddObject(std::move(made));
    CUnit* guard = h.AddUnit(L"Rifle Infantry", 2, 330.0f, 330.0f);
    CUnit* away = h.AddUnit(L"Rifle Infantry", 2, 20.0f, 380.0f);
    ASSERT_TRUE(guard && away && h.AddUnit(L"Battle Tank", 1, 340.0f, 330.0f));
    CWorldDesc& world = h.GetWorld();
    size_t blocked = 0, engaged = 0;
    for (const int container : {0, site.GetId(), 0}) {
        if (guard->GetContainerId() != container) guard->EnterContainer(container);
        EXPECT_EQ(site.HasCarriedEntries(), container != 0);
        world.CalculateWhoCanSeeEachPoi();
        world.BuildNearbyIndex();
        ExpectTheScanFindsWhatEachOwnSearchFinds(world, container, blocked, engaged);
        world.DropNearbyIndex();
    }
    site.AddCarried(*away);
    std::vector<CPoiObject*> objects;
    for (IWorldPoi* poi : world.GetAllObjects())
        if (CPoiObject* object = poi->AsPoiObject()) objects.push_back(object);
    world.BuildNearbyIndex();
    qel::SetParallelThreadCount(4);
    qel::UpdateCombatAndBlockingFlags(world, objects, h.GetTime(), qel::EScanSharing::Always);
    qel::SetParallelThreadCount(0);
    world.DropNearbyIndex();
    EXPECT_FALSE(site.HasCarriedEntries());
}

// A piece of the scan's table that fails while it is filled, on one thread
// or many: the scan passes the error on and nothing waits for the lost rows.
// The failed scan was of another world, so the tables hold that world's
// objects; the next scan of the world they were anchored to makes them anew
// and finds what each mobile's own search finds.
TEST(EngagementScanTest, AScanWhoseTableFailsThrowsAndTheNextScanStartsAfresh) {
    for (const int threads : {1, 4, 8})
        for (const size_t row : {size_t{0}, size_t{150}}) {
            CTurnHarness h(CrowdOptions());
            ASSERT_EQ(AddCrowd(h).size(), 160u);
            CWorldDesc& world = h.GetWorld();
            world.CalculateWhoCanSeeEachPoi();
            world.BuildNearbyIndex();
            size_t blocked = 0, engaged = 0;
            ExpectTheScanFindsWhatEachOwnSearchFinds(world, 0, blocked, engaged);

            SHarnessOptions otherOptions = CrowdOptions();
            otherOptions.m_uSeed = 8;
            CTurnHarness other(otherOptions);
            ASSERT_EQ(AddCrowd(other).size(), 160u);
            CWorldDesc& otherWorld = other.GetWorld();
            otherWorld.CalculateWhoCanSeeEachPoi();
            otherWorld.BuildNearbyIndex();
            std::vector<CPoiObject*> objects;
            for (IWorldPoi* poi : otherWorld.GetAllObjects())
                if (CPoiObject* object = poi->AsPoiObject()) objects.push_back(object);
            qel::FailTableRowsForTests(row);
            qel::SetParallelThreadCount(threads);
            EXPECT_THROW(qel::UpdateCombatAndBlockingFlags(otherWorld, objects, other.GetTime(),
                                                           qel::EScanSharing::Always),
                         std::bad_alloc)
                << threads << " threads, row " << row;
            qel::SetParallelThreadCount(0);
            qel::FailTableRowsForTests(~size_t{0});

            ExpectTheScanFindsWhatEachOwnSearchFinds(world, 1, blocked, engaged);
            EXPECT_GE(blocked, 10u);
            EXPECT_GE(engaged, 10u);
            otherWorld.DropNearbyIndex();
            world.DropNearbyIndex();
        }
}

// Rules that measure on a settings record's grid, saying so (or not, so
// that the scan must ask them).
struct SGridRules : IRulesContext {
    const CWorldBuildDesc* settings = nullptr;
    bool tells = true;
    bool GetCellDistance(int x1, int y1, int x2, int y2, float& distance) const override {
        distance = settings->GetCellDistance(x1, y1, x2, y2);
        return true;
    }
    bool GetCellGrid(SCellGrid& grid) const override {
        if (tells) grid = {settings->m_iCellsX, settings->m_iCellsY, settings->m_bWrapX, settings->m_bWrapY};
        return tells;
    }
};

// Rules that measure otherwise: the longer axis alone.
struct SOtherRules : IRulesContext {
    bool GetCellDistance(int x1, int y1, int x2, int y2, float& distance) const override {
        distance = static_cast<float>(std::max(std::abs(x2 - x1), std::abs(y2 - y1)));
        return true;
    }
};

// Each mobile keeps its candidates from tic to tic while nothing drifts past
// the lists' margin. Units creep a little each tic in every direction (into
// and out of each other's reach while the lists stand), now and then one
// jumps, changes owner or a new unit joins; some stand by the seams. Tic by
// tic on 4 threads the scan finds what each mobile's own search finds, on a
// flat and a wrapping map, and the lists really are kept through quiet tics.
TEST(EngagementScanTest, KeptListsFollowCreepJumpsNewOwnersAndArrivals) {
    // The last round: rules installed that measure round the wrapping map's seams.
    for (const int round : {0, 1, 2}) {
        const bool wrap = round > 0;
        CTurnHarness h(CrowdOptions());
        h.GetSettings().m_bWrapX = wrap;
        h.GetSettings().m_bWrapY = wrap;
        SGridRules rules;
        rules.settings = &h.GetSettings();
        struct SInstalled {
            explicit SInstalled(IRulesContext* context) { qel::SetRulesContext(context); }
            ~SInstalled() { qel::SetRulesContext(nullptr); }
        } installed(round == 2 ? &rules : nullptr);
        CCombatRandomTable::Get().Reseed(0.75f);
        std::vector<CUnit*> units = AddCrowd(h);
        ASSERT_EQ(units.size(), 160u);
        const float size = 400.0f;
        // A band by the edges: across the seam when the map wraps.
        for (int i = 0; i < 40; ++i) {
            const float along = 20.0f + 9.0f * static_cast<float>(i);
            const float x = i % 2 == 0 ? 1.0f + static_cast<float>(i % 5) : size - 1.0f - static_cast<float>(i % 7);
            CUnit* unit = h.AddUnit(i % 3 == 0 ? L"Battle Tank" : L"Rifle Infantry", 1 + i % 4, i % 4 < 2 ? x : along,
                                    i % 4 < 2 ? along : x);
            ASSERT_NE(unit, nullptr);
            units.push_back(unit);
        }
        // Cities and resource sites of every owner and none, some with a
        // garrison: the creeping units pass in and out of their capture reach.
        std::vector<CPoiObject*> places;
        for (int i = 0; i < 10; ++i) {
            std::unique_ptr<CPoiObject> made;
            if (i % 3 == 2) {
                made = std::make_unique<CResourceSource>();
            } else {
                auto city = std::make_unique<CCity>();
                city->SetPopulation(10.0f);
                made = std::move(city);
            }
            made->SetOwner(i % 5);
            made->SetPosition(50.0f + 23.0f * static_cast<float>(i), 60.0f + 19.0f * static_cast<float>(i % 4));
            CPoiObject* raw = made.get();
            h.AddObject(std::move(made));
            places.push_back(raw);
            if (i % 4 == 1 && raw->GetOwner() > 0)
                if (CUnit* guard = h.AddUnit(L"Rifle Infantry", raw->GetOwner(), 0.0f, 0.0f))
                    guard->EnterContainer(raw->GetId());
            // Visitors of other owners, one at the edge of its capture reach.
            float x = 0.0f, y = 0.0f;
            raw->GetPosition(x, y);
            for (const float off : {2.5f, 5.5f}) {
                const wchar_t* kind = i % 3 == 2 ? L"Rifle Infantry" : off < 3.0f ? L"Battle Tank" : L"Light Tank";
                CUnit* visitor = h.AddUnit(kind, 1 + (i + 1) % 4, x + off, y);
                ASSERT_NE(visitor, nullptr);
                units.push_back(visitor);
            }
        }
        auto place = [&](CUnit& unit, float x, float y) {
            if (wrap) {
                x = x < 0.0f ? x + size : x >= size ? x - size : x;
                y = y < 0.0f ? y + size : y >= size ? y - size : y;
            }
            unit.SetPosition(std::clamp(x, 0.0f, size - 0.1f), std::clamp(y, 0.0f, size - 0.1f));
        };
        h.AddStep(EHarnessStep::TicStart, [&](CTurnHarness& harness, int tic, float) {
            if (tic < 0) return;
            for (CUnit* unit : units) {
                if (unit->IsRemoved()) continue;
                const SMapPoint p = unit->GetMapPosition();
                // x is drawn before y in a statement of its own: compilers
                // work out a call's arguments in different orders.
                const float x = p.x + static_cast<float>(static_cast<int>(qel::Rand() % 9) - 4) * 0.1f;
                place(*unit, x, p.y + static_cast<float>(static_cast<int>(qel::Rand() % 9) - 4) * 0.1f);
            }
            CUnit& some = *units[qel::Rand() % units.size()];
            if (some.IsRemoved()) return;
            const SMapPoint p = some.GetMapPosition();
            if (tic % 11 == 4) place(some, p.x + 23.0f, p.y - 9.0f);  // past the margin
            if (tic % 11 == 7) some.SetOwner(1 + some.GetOwner() % 4);
            if (tic % 11 == 9)
                if (CUnit* unit = harness.AddUnit(L"Light Tank", 1 + tic % 4, p.x, std::min(p.y + 6.0f, 390.0f)))
                    units.push_back(unit);
        });
        size_t blocked = 0, engaged = 0, candidates = 0, reached = 0, taken = 0;
        const qel::SEngagementScanCounts before = qel::GetEngagementScanCounts();
        h.AddStep(EHarnessStep::BeforeOrders, [&](CTurnHarness& harness, int tic, float) {
            if (tic < 0) return;
            CWorldDesc& world = harness.GetWorld();
            std::vector<CPoiObject*> objects;
            for (IWorldPoi* poi : world.GetAllObjects())
                if (CPoiObject* object = poi->AsPoiObject(); object && !object->IsRemoved()) objects.push_back(object);
            std::vector<SEngagementFindings> found;
            std::vector<std::vector<int>> met;
            bool listed = false;
            {
                const CFourThreads four;
                listed = qel::FindCombatAndBlocking(world, objects, found, qel::EScanSharing::Always, &met);
            }
            ASSERT_TRUE(listed);
            const CPoiNearbyIndex& index = *world.GetNearbyIndex();
            for (size_t i = 0; i < objects.size(); ++i) {
                SEngagementFindings want;
                if (CPoiMobile* mobile = objects[i]->AsPoiMobile(); mobile && mobile->GetOwner() > 0) {
                    mobile->FindCombatAndBlocking(want);
                    // Every object within the radius met, none missed by a kept list.
                    SEngagementSearch search;
                    SEngagementFindings none;
                    std::vector<int> within;
                    if (mobile->BeginEngagementSearch(search, none) &&
                        index.CollectOthers(search.x, search.y, search.radius, mobile->GetOwner(), within)) {
                        EXPECT_EQ(met[i], within) << wrap << " tic " << tic << ", " << objects[i]->GetId();
                        candidates += within.size();
                        for (CPoiObject* at : places)
                            if (mobile->CanReachTarget(*at, 2) && at->GetOwner() != mobile->GetOwner()) ++reached;
                    }
                }
                EXPECT_EQ(found[i].blocking, want.blocking) << wrap << " tic " << tic << ", " << objects[i]->GetId();
                EXPECT_EQ(found[i].partners, want.partners) << wrap << " tic " << tic << ", " << objects[i]->GetId();
                blocked += want.blocking.size();
                engaged += want.partners.size();
                for (int id : want.partners)
                    for (CPoiObject* at : places) taken += at->GetId() == id ? 1 : 0;
            }
        });
        {
            const CFourThreads four;
            h.RunTics(60);
        }
        if (HasFailure()) return;
        const qel::SEngagementScanCounts after = qel::GetEngagementScanCounts();
        EXPECT_GE(blocked, 500u) << wrap;
        EXPECT_GE(engaged, 100u) << wrap;
        EXPECT_GE(candidates, 60u * 1000u) << wrap;
        // Units stood within capture reach of other owners' places, and took some on.
        EXPECT_GE(reached, 20u) << wrap;
        EXPECT_GE(taken, 5u) << wrap;
        // Both this test's scans and the harness's own: the lists fell now and
        // then, and were kept through most searches.
        EXPECT_GE(after.listsFell - before.listsFell, 5u) << wrap;
        EXPECT_GE(after.keptSearches - before.keptSearches, 60u * 200u) << wrap;
    }
}

// Between two tics most of the crowd jumps past the lists' margin, so that
// the kept lists fall, while late in the index one unit leaves the world and
// another joins: the entries past the gone one hold other objects than
// before, which the scan must see although the lists fell early on.
TEST(EngagementScanTest, ListsThatFallStillSeeOtherObjectsInTheirEntries) {
    CTurnHarness h(CrowdOptions());
    CCombatRandomTable::Get().Reseed(0.75f);
    std::vector<CUnit*> units = AddCrowd(h);
    ASSERT_EQ(units.size(), 160u);
    size_t checked = 0;
    h.AddStep(EHarnessStep::BeforeOrders, [&](CTurnHarness& harness, int tic, float) {
        if (tic < 0) return;
        size_t blocked = 0, engaged = 0;
        ExpectTheScanFindsWhatEachOwnSearchFinds(harness.GetWorld(), tic, blocked, engaged);
        ++checked;
    });
    h.RunTics(3);
    const qel::SEngagementScanCounts before = qel::GetEngagementScanCounts();
    for (size_t i = 0; i < 100; ++i) {
        const SMapPoint p = units[i]->GetMapPosition();
        units[i]->SetPosition(p.x < 200.0f ? p.x + 30.0f : p.x - 30.0f, p.y);
    }
    const int gone = units[150]->GetId();
    h.GetWorld().RemoveObject(gone);
    ASSERT_EQ(h.GetObject(gone), nullptr);
    ASSERT_NE(h.AddUnit(L"Battle Tank", 2, 150.0f, 150.0f), nullptr);
    h.RunTics(4);
    EXPECT_EQ(checked, 7u);
    EXPECT_GE(qel::GetEngagementScanCounts().listsFell - before.listsFell, 1u);
}

// The scan's integer test of a unit's reach answers as the rules' distance
// does, right at the edges of the limits (where the float root rounds), for
// every way the rules may measure: none installed, a flat or wrapping grid,
// rules that say nothing of their grid, and rules that measure otherwise.
TEST(EngagementScanTest, TheIntegerReachTestIsTheRulesDistanceTest) {
    CWorldBuildDesc flat;
    flat.m_iCellsX = 250;
    flat.m_iCellsY = 200;
    CWorldBuildDesc wrapping;
    wrapping.m_iCellsX = 250;
    wrapping.m_iCellsY = 200;
    wrapping.m_bWrapX = true;
    wrapping.m_bWrapY = true;
    SGridRules flatRules, wrappingRules, silentRules;
    flatRules.settings = &flat;
    wrappingRules.settings = &wrapping;
    silentRules.settings = &wrapping;
    silentRules.tells = false;
    SOtherRules otherRules;
    IRulesContext* const contexts[] = {nullptr, &flatRules, &wrappingRules, &silentRules, &otherRules};
    // The limits a unit's reach takes (longest range + 5), and some at the
    // distances' own values, just above and below them.
    std::vector<float> limits = {0.0f, -1.0f, 4.0f, 5.0f, 17.0f, 29.5f, 45.0f, 105.0f, 1.0e9f, std::nanf("")};
    for (int n : {1, 2, 5, 8, 25, 50, 61, 113, 200, 1000}) {
        const float d = std::sqrt(static_cast<float>(n)) * 4.0f;
        limits.insert(limits.end(), {d, std::nextafter(d, 0.0f), std::nextafter(d, 1.0e9f)});
    }
    const int origins[][2] = {{0, 0}, {125, 100}, {249, 199}, {3, 197}};
    size_t inside = 0, outside = 0;
    for (IRulesContext* context : contexts) {
        qel::SetRulesContext(context);
        qel::CUnitReachTest test;
        test.Begin();
        for (const auto& origin : origins)
            for (float limit : limits)
                for (int dy = -40; dy <= 40; ++dy)
                    for (int dx = -40; dx <= 40; ++dx) {
                        const int x = origin[0] + dx, y = origin[1] + dy;
                        const bool want = qel::GetRulesDistanceOfCells(origin[0], origin[1], x, y) < limit;
                        ASSERT_EQ(test(origin[0], origin[1], x, y, limit), want)
                            << (context == nullptr) << " " << limit << " " << x << "," << y;
                        ++(want ? inside : outside);
                    }
        // Far apart, past the integer form's steps.
        for (int far : {2047, 2048, 5000, -70000})
            EXPECT_EQ(test(0, 0, far, 3, 9000.0f), qel::GetRulesDistanceOfCells(0, 0, far, 3) < 9000.0f) << far;
    }
    qel::SetRulesContext(nullptr);
    EXPECT_GT(inside, 10000u);
    EXPECT_GT(outside, 10000u);
}

using CellSet = std::set<std::pair<int, int>>;

// The enemy zone as the rules draw it: the blocked disc (with a way out for a
// mover standing in it), then the near disc, each cell wrapped onto the map.
void ZoneByRule(const CWorldDesc& world, float x, float y, float startX, float startY, CellSet& blocked,
                CellSet& near) {
    const int pcx = static_cast<int>(std::floor(x / 4.0f));
    const int pcy = static_cast<int>(std::floor(y / 4.0f));
    const int scx = static_cast<int>(std::floor(startX / 4.0f));
    const int scy = static_cast<int>(std::floor(startY / 4.0f));
    const float m = world.GetCellDistance(pcx, pcy, scx, scy);
    const bool inside = m * 4.0f < CMovePath::kBlockedRadius;
    const float blockedRadius = CMovePath::kBlockedRadius + (inside ? 0.1f : 0.0f);
    auto put = [&](int cx, int cy, CellSet& into) {
        if (world.WrapCell(cx, cy)) into.insert({cx, cy});
    };
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) {
            const float offset = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            if (offset * 4.0f >= blockedRadius) continue;
            if (inside && !(m > offset - 0.5f * world.GetCellDistance(pcx + dx, pcy + dy, scx, scy))) continue;
            put(pcx + dx, pcy + dy, blocked);
        }
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
            if (std::sqrt(static_cast<float>(dx * dx + dy * dy)) * 4.0f < CMovePath::kNearRadius)
                put(pcx + dx, pcy + dy, near);
}

TEST(EngagementScanTest, EnemyZonesMarkTheCellsOfTheirDiscsInsideAndAtTheEdges) {
    CTurnHarness h;
    CWorldDesc& world = h.GetWorld();
    CMapNodeGrid* grid = world.GetMapNodeGrid();
    ASSERT_TRUE(grid && !grid->IsEmpty());
    const float edge = static_cast<float>(world.GetCellsX()) * 4.0f;
    struct Case {
        float x, y, startX, startY;
    };
    const Case cases[] = {
        {200, 200, 300, 300},          // open ground
        {202, 198, 205, 201},          // the mover stands in the zone
        {213, 200, 200, 200},          // at the zone's rim
        {25, 25, 300, 300},            // cells 6: the disc just fits
        {21, 30, 300, 300},            // cells 5: the disc crosses the edge
        {edge - 26, 100, 100, 100},    // the far edge, just inside
        {edge - 25, edge - 2, 100, 100},
        {2, 2, 5, 5},                  // a corner, the mover inside
    };
    int stamp = 500000;
    for (const Case& c : cases) {
        ++stamp;
        CMovePath path;
        path.AttachToWorld(&world);
        path.m_ptPosition = CLocation(c.startX, c.startY);
        path.MarkEnemyZone(c.x, c.y, stamp);
        CellSet blocked, near, wantBlocked, wantNear;
        for (int cy = 0; cy < grid->GetHeight(); ++cy)
            for (int cx = 0; cx < grid->GetWidth(); ++cx) {
                const CTerrainNode* node = grid->GetNode(cx, cy);
                if (grid->GetSearchState().IsBlocked(*node, stamp)) blocked.insert({cx, cy});
                if (grid->GetSearchState().IsPenalised(*node, stamp)) near.insert({cx, cy});
            }
        ZoneByRule(world, c.x, c.y, c.startX, c.startY, wantBlocked, wantNear);
        EXPECT_EQ(blocked, wantBlocked) << c.x << ", " << c.y;
        EXPECT_EQ(near, wantNear) << c.x << ", " << c.y;
        EXPECT_FALSE(blocked.empty());
    }
}

}  // namespace

namespace {

int HitsBy(CTurnHarness& h, const CUnit& target, int attackerId) {
    int hits = 0;
    for (const CGameEvent* e : h.GetEvents(target.GetId()))
        if (const SCombatHitFacts* hit = e->GetCombatHit(); hit && hit->m_iAttackerId == attackerId) ++hits;
    return hits;
}

TEST(EngagementScanTest, FieldOrdersAloneStartTheFightsOfAWholeTurn) {
    struct Case {
        int fieldOrder;
        bool fights;
    };
    // 5 is no field order: the infantry never starts a fight of its own.
    const Case cases[] = {{2, true}, {3, true}, {4, false}, {6, false}, {5, false}};
    for (const Case& c : cases) {
        SHarnessOptions options;
        options.m_uSeed = 3;
        CTurnHarness h(options);
        CCombatRandomTable::Get().Reseed(0.75f);
        CUnit* tank = h.AddUnit(L"Battle Tank", 1, 200, 200);
        CUnit* infantry = h.AddUnit(L"Rifle Infantry", 2, 204, 200);
        ASSERT_TRUE(tank && infantry);
        tank->SetHitPoints(1000000);
        infantry->SetHitPoints(1000000);
        tank->SetFieldOrder(c.fieldOrder, CString());
        infantry->SetFieldOrder(5, CString());
        h.RunTurns(1);
        const int hits = HitsBy(h, *infantry, tank->GetId());
        EXPECT_EQ(hits > 0, c.fights) << "field order " << c.fieldOrder << ": " << hits << " hits";
    }
}

// An enemy closes the ground round it to a mover only when the mover's field
// orders would not fight it: a tank that engages land units closes in on
// infantry, with an attack order too, while one that engages nothing on its
// own goes round.
TEST(EngagementScanTest, EnemiesTheFieldOrdersWouldFightAreNoZones) {
    struct Case {
        int fieldOrder;
        bool attackOrder;
        bool zone;
    };
    const Case cases[] = {{2, false, false}, {3, false, false}, {4, false, true}, {5, false, true}, {3, true, false}, {5, true, true}};
    for (const Case& c : cases) {
        CTurnHarness h;
        h.SetRelation(1, 2, 1);
        CUnit* tank = h.AddUnit(L"Battle Tank", 1, 102, 102);
        CUnit* infantry = h.AddUnit(L"Rifle Infantry", 2, 142, 102);
        CUnit* other = h.AddUnit(L"Rifle Infantry", 2, 102, 182);
        ASSERT_TRUE(tank && infantry && other);
        tank->SetFieldOrder(c.fieldOrder, CString());
        if (c.attackOrder) tank->AddAdHocAttackOrder(*other);
        ASSERT_EQ(tank->HasAttackOrder(), c.attackOrder);
        CWorldDesc& world = h.GetWorld();
        world.CalculateWhoCanSeeEachPoi();
        ASSERT_TRUE(infantry->IsSeenBy(1));
        CMovePath path;
        path.AttachToWorld(&world);
        path.SetMover(tank->GetId());
        path.m_ptPosition = CLocation(102, 102);
        CMapNodeGrid* grid = world.GetMapNodeGrid();
        const int stamp = grid->GetSearchKey() + 1;
        path.MarkEnemyZones(stamp);
        EXPECT_EQ(grid->GetSearchState().IsBlocked(*grid->GetNode(35, 25), stamp), c.zone)
            << "field order " << c.fieldOrder << (c.attackOrder ? " with an attack order" : "");
    }
}

}  // namespace

// The scan skips its own owner's objects by the owner the index noted: a new
// owner must make the index stale, whichever way the owner changes.
TEST(EngagementScanTest, ANewOwnerDropsTheIndexOfPositions) {
    SHarnessOptions options;
    options.m_iPlayers = 4;
    CTurnHarness h(options);
    CUnit* unit = h.AddUnit(L"Rifle Infantry", 1, 100.0f, 100.0f);
    ASSERT_NE(unit, nullptr);
    CWorldDesc& world = h.GetWorld();
    world.BuildNearbyIndex();
    unit->SetOwner(1);
    EXPECT_NE(world.GetNearbyIndex(), nullptr);  // the same owner changes nothing
    unit->SetOwner(2);
    EXPECT_EQ(world.GetNearbyIndex(), nullptr);
    world.BuildNearbyIndex();
    unit->Capture(3);
    EXPECT_EQ(unit->GetOwner(), 3);
    EXPECT_EQ(world.GetNearbyIndex(), nullptr);
    world.BuildNearbyIndex();
    unit->TransferOwnership(4, h.GetTime());
    EXPECT_EQ(unit->GetOwner(), 4);
    EXPECT_EQ(world.GetNearbyIndex(), nullptr);
}
