// The tic's per-object steps that the worker threads share (tic start and
// repairs, the combat lists' rotation, the movement records, the search for
// who fights), on a seeded harness game that gives each of them work:
// damaged units repairing in a yard, walkers crossing the map, units that die
// while walking, pairs where only one side is told to fight (the other fires
// back in the same tic, or not, by list order) and infantry that digs in. The
// digest must be the one the plain one-object-after-another loop left, on
// one thread and on many.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ObjectsTestKit.h"
#include "core/ParallelFor.h"
#include "objects/CombatResolver.h"
#include "objects/GameEvent.h"
#include "objects/TicPhases.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "support/ObjectsTurnGame.h"
#include "support/TurnHarness.h"
#include "world/WorldDesc.h"

namespace {

using qel::harness::CTurnHarness;
using qel::harness::DigestWorld;
using qel::harness::EHarnessStep;
using qel::harness::SHarnessOptions;
using qel::harness::SWorldDigest;
using qel::objtest::RepairYard;
using qel::objtest::TestObject;

struct SKinds {
    int repairs = 0;
    int locations = 0;
    int entrenched = 0;
};

struct SPlayed {
    SWorldDigest digest;
    SKinds kinds;
};

SPlayed Play(int threads) {
    qel::SetParallelThreadCount(threads);
    SHarnessOptions options;
    options.m_iWidth = 600;
    options.m_iHeight = 600;
    options.m_uSeed = 5;
    options.m_bAlwaysShare = true;
    CTurnHarness h(options);
    // The combat draws' table lives on from test to test: each game starts it afresh.
    CCombatRandomTable::Get().Reseed(0.75f);

    auto yard = std::make_unique<RepairYard>(enumPoiCity, 1, 5.0f);
    yard->SetPosition(300.0f, 300.0f);
    const int yardId = h.AddObject(std::move(yard));
    for (int i = 0; i < 6; ++i) {
        CUnit* hurt = h.AddUnit(L"Rifle Infantry", 1, 300.0f, 300.0f);
        hurt->SetHitPoints(1);
        hurt->SetContainer(yardId, true);
    }
    std::vector<CUnit*> walkers;
    for (int i = 0; i < 40; ++i) {
        const float x = 40.0f + static_cast<float>((i * 37) % 500);
        const float y = 40.0f + static_cast<float>((i * 71) % 500);
        CUnit* unit = h.AddUnit(i % 2 ? L"Light Tank" : L"Rifle Infantry", 1 + i % 2, x, y);
        auto* order = new CUnitOrder;
        order->AttachToWorld(unit->GetWorld());
        order->SetPoiMobile(unit->GetId());
        order->SetTypeMoveTo(560.0f - x, 560.0f - y);
        if (unit->AppendOrder(order)) order->RecomputePath();
        walkers.push_back(unit);
    }
    std::vector<std::pair<CUnit*, CUnit*>> pairs;
    for (int i = 0; i < 5; ++i) {
        const float x = 60.0f + 100.0f * static_cast<float>(i);
        CUnit* a = h.AddUnit(L"Rifle Infantry", 1, x, 520.0f);
        CUnit* b = h.AddUnit(L"Light Tank", 2, x + 4.0f, 520.0f);
        a->SetHitPoints(1000000);
        b->SetHitPoints(1000000);
        pairs.emplace_back(a, b);
    }
    // Still infantry of both sides, far from everyone: they dig in.
    for (int i = 0; i < 4; ++i) h.AddUnit(L"Rifle Infantry", 1 + i % 2, 40.0f + 30.0f * static_cast<float>(i), 20.0f);
    h.AddStep(EHarnessStep::Combat, [&pairs, &walkers](CTurnHarness& harness, int tic, float) {
        // The pairs fight in the first half of each turn only, so combat begins and ends.
        if (tic < 50)
            for (auto& [a, b] : pairs)
                if (!a->IsRemoved() && !b->IsRemoved()) a->AddCombatPartnerThisTic(b->GetId());
        // Some walkers die on their way.
        if (harness.GetTurn() == 1 && tic == 40)
            for (size_t i = 0; i < walkers.size(); i += 7)
                if (!walkers[i]->IsRemoved()) walkers[i]->Die(1);
    });
    h.RunTurns(2);
    qel::SetParallelThreadCount(0);

    SPlayed out;
    out.digest = DigestWorld(h);
    for (IWorldPoi* poi : h.GetWorld().GetAllObjects())
        for (const CGameEvent* event : h.GetEvents(poi->GetId())) {
            const EGameEventKind kind = event->GetKind();
            out.kinds.repairs += kind == EGameEventKind::Repair2 ? 1 : 0;
            out.kinds.locations += kind == EGameEventKind::LocationAndMovement ? 1 : 0;
            out.kinds.entrenched += kind == EGameEventKind::Entrenched ? 1 : 0;
        }
    return out;
}

TEST(TicPhasesTest, SharedStepsEndAsThePlainLoopOnOneThreadAndOnMany) {
    // Taken from the loop that ran each step object after object.
    const uint64_t plainLoop = 0xcc5ce2a05eb03208ull;
    const SPlayed one = Play(1);
    // Every shared step had work to do.
    EXPECT_GT(one.kinds.repairs, 0);
    EXPECT_GT(one.kinds.locations, 0);
    EXPECT_GT(one.kinds.entrenched, 0);
    EXPECT_GT(one.digest.m_iRemoved, 0);
    EXPECT_GT(one.digest.m_iCombatEvents, 0);
    EXPECT_EQ(one.digest.m_uHash, plainLoop) << std::hex << one.digest.m_uHash;
    for (int threads : {4, 8}) {
        const SPlayed many = Play(threads);
        EXPECT_EQ(many.digest, one.digest) << threads << " threads";
    }
}

// An object whose tic gives a unit, idle until then, its first order.
class OrderGiver : public TestObject {
public:
    explicit OrderGiver(CUnit* unit) : TestObject(enumPoiCity, 1), m_pUnit(unit) {}
    void UpdateTic(float, float) override {
        if (m_pUnit->GetOrderCount() > 0) return;
        auto* order = new CUnitOrder;
        order->AttachToWorld(m_pUnit->GetWorld());
        order->SetPoiMobile(m_pUnit->GetId());
        const SMapPoint at = m_pUnit->GetMapPosition();
        order->SetTypeMoveTo(at.x + 100.0f, at.y);
        if (m_pUnit->AppendOrder(order)) order->RecomputePath();
    }
    CUnit* m_pUnit;
};

// The order pass skips idle units, so it must follow one that an object
// earlier in the list sets going: it steps in the same tic, as in the plain
// loop. One set going by an object after it first steps in the next tic.
TEST(TicPhasesTest, OrderPassStepsAUnitGivenItsFirstOrderEarlierInTheList) {
    for (const bool giverFirst : {true, false}) {
        SCOPED_TRACE(giverFirst ? "giver first" : "giver after");
        SHarnessOptions options;
        options.m_iWidth = 400;
        options.m_iHeight = 400;
        CTurnHarness h(options);
        std::vector<CPoiObject*> list;
        // Idle units around it, so that the pass has much to skip.
        for (int i = 0; i < 300; ++i)
            list.push_back(h.AddUnit(L"Rifle Infantry", 1, 20.0f + static_cast<float>(i % 20) * 15.0f,
                                     20.0f + static_cast<float>(i / 20) * 15.0f));
        CUnit* idle = h.AddUnit(L"Light Tank", 1, 100.0f, 350.0f);
        CPoiObject* giver = h.GetObject(h.AddObject(std::make_unique<OrderGiver>(idle)));
        list.insert(list.begin() + 150, giverFirst ? giver : idle);
        list.insert(list.begin() + 151, giverFirst ? idle : giver);
        for (int threads : {1, 8}) {
            qel::SetParallelThreadCount(threads);
            idle->ClearOrders();
            idle->SetPosition(100.0f, 350.0f);
            const SMapPoint start = idle->GetMapPosition();
            qel::RunTicOrders(list, h.GetTime(), 0.01f, qel::EScanSharing::Always);
            ASSERT_EQ(idle->GetOrderCount(), 1);
            EXPECT_EQ(idle->GetMapPosition().x != start.x, giverFirst) << threads << " threads";
            qel::RunTicOrders(list, h.GetTime(), 0.01f, qel::EScanSharing::Always);
            EXPECT_NE(idle->GetMapPosition().x, start.x) << threads << " threads";
        }
        qel::SetParallelThreadCount(0);
    }
}

// The containers step looks only at units the records' pass found carried,
// unless post-tic hooks run between the two. Either way a unit dies in the
// tic its container turns hostile, and in the tic it is put in an enemy's
// container, before the records or after them (by a post-tic hook).
TEST(TicPhasesTest, AUnitHeldByAnEnemyDiesInTheTicItBecomesOne) {
    for (const bool afterRecords : {false, true}) {
        SCOPED_TRACE(afterRecords ? "put in after the records" : "put in before the records");
        SHarnessOptions options;
        options.m_iWidth = 600;
        options.m_iHeight = 600;
        options.m_bAlwaysShare = true;
        CTurnHarness h(options);
        h.SetRelation(1, 2, 2);
        auto yard = std::make_unique<RepairYard>(enumPoiCity, 2, 0.0f);
        yard->SetPosition(300.0f, 300.0f);
        const int yardId = h.AddObject(std::move(yard));
        CUnit* held = h.AddUnit(L"Rifle Infantry", 1, 300.0f, 300.0f);
        held->SetContainer(yardId, true);
        CUnit* later = h.AddUnit(L"Rifle Infantry", 1, 40.0f, 40.0f);
        h.AddStep(EHarnessStep::Combat, [&](CTurnHarness& harness, int tic, float) {
            if (tic == 10) harness.SetRelation(1, 2, 1);
            if (tic == 20 && !afterRecords) later->SetContainer(yardId, true);
        });
        if (afterRecords)
            h.AddStep(EHarnessStep::PostTic, [&](CTurnHarness&, int tic, float) {
                if (tic == 20) later->SetContainer(yardId, true);
            });
        h.RunTics(10);
        EXPECT_FALSE(held->IsRemoved());
        h.RunTics(1);
        EXPECT_TRUE(held->IsRemoved());
        EXPECT_EQ(held->GetDeathCause(), 3);
        h.RunTics(9);
        EXPECT_FALSE(later->IsRemoved());
        h.RunTics(1);
        EXPECT_TRUE(later->IsRemoved());
        EXPECT_EQ(later->GetDeathCause(), 3);
    }
}

}  // namespace
