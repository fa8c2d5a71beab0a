// Combat inside whole turns of the headless turn loop, with the default unit set.
#include <gtest/gtest.h>

#include <vector>

#include "objects/City.h"
#include "objects/CombatResolver.h"
#include "objects/GameEvent.h"
#include "objects/OrderTargetChoice.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "support/TurnHarness.h"

namespace {

using qel::harness::CTurnHarness;
using qel::harness::EHarnessStep;
using qel::harness::SHarnessOptions;

// A harness seeded and with the hit table drawn from the seed.
std::unique_ptr<CTurnHarness> MakeHarness(unsigned seed, int players = 2) {
    SHarnessOptions options;
    options.m_uSeed = seed;
    options.m_iPlayers = players;
    auto h = std::make_unique<CTurnHarness>(options);
    CCombatRandomTable::Get().Reseed(0.75f);
    return h;
}

// The attacker engages the target in every tic (what the field orders would do).
void Engage(CTurnHarness& h, CUnit* attacker, CPoiObject* target) {
    const int id = target->GetId();
    h.AddStep(EHarnessStep::Combat, [attacker, id](CTurnHarness&, int, float) {
        if (!attacker->IsRemoved()) attacker->AddCombatPartnerThisTic(id);
    });
}

int CountHits(CTurnHarness& h, const CUnit& target, int attackerId) {
    int hits = 0;
    for (const CGameEvent* e : h.GetEvents(target.GetId())) {
        const SCombatHitFacts* hit = e->GetCombatHit();
        if (hit && hit->m_iAttackerId == attackerId) ++hits;
    }
    return hits;
}

TEST(CombatTurnTest, TankAgainstInfantryHitsAboutMultiplierTimesAttackOverDefencePerTurn) {
    auto h = MakeHarness(3);
    CUnit* tank = h->AddUnit(L"Battle Tank", 1, 200, 200);
    CUnit* infantry = h->AddUnit(L"Rifle Infantry", 2, 204, 200);
    ASSERT_TRUE(tank && infantry);
    // Neither may die: the count is of hits, not of kills.
    tank->SetHitPoints(1000000);
    infantry->SetHitPoints(1000000);
    float expected = 0.0f;
    {
        CCombatResolver combat(&h->GetWorld());
        CPoiObjectCombatState a(&combat, *tank);
        CPoiObjectCombatState d(&combat, *infantry);
        ASSERT_GT(d.GetDefenseValue(), 0.0f);
        expected = a.GetExperienceMultiplier() * a.GetAttackValue(d) / d.GetDefenseValue();
    }
    ASSERT_GT(expected, 0.0f);
    Engage(*h, tank, infantry);
    const int turns = 20;
    h->RunTurns(turns);
    const double perTurn = static_cast<double>(CountHits(*h, *infantry, tank->GetId())) / turns;
    EXPECT_NEAR(perTurn, expected, 0.35 * expected + 0.5);
}

TEST(CombatTurnTest, ASeedReplaysTheSameEvents) {
    auto run = []() {
        auto h = MakeHarness(11, 3);
        std::vector<CUnit*> units = {
            h->AddUnit(L"Battle Tank", 1, 200, 200), h->AddUnit(L"Rifle Infantry", 2, 206, 200),
            h->AddUnit(L"Light Tank", 3, 200, 206), h->AddUnit(L"Mechanised Infantry", 2, 196, 204)};
        for (CUnit* a : units)
            for (CUnit* b : units)
                if (a != b && a->GetOwner() != b->GetOwner()) Engage(*h, a, b);
        h->RunTurns(2);
        std::vector<int> trace;
        for (CUnit* u : units) {
            trace.push_back(u->GetHitPoints());
            for (const CGameEvent* e : h->GetEvents(u->GetId()))
                if (const SCombatHitFacts* hit = e->GetCombatHit()) trace.push_back(hit->m_iHitPointsAfter);
        }
        return trace;
    };
    const std::vector<int> first = run();
    EXPECT_GT(first.size(), 8u);  // some hits happened
    EXPECT_EQ(run(), first);
}

CCity* AddCity(CTurnHarness& h, int owner, float x, float y, float population) {
    auto city = std::make_unique<CCity>();
    city->SetOwner(owner);
    city->SetPosition(x, y);
    city->SetPopulation(population);
    CCity* raw = city.get();
    return h.AddObject(std::move(city)) != 0 ? raw : nullptr;
}

TEST(CombatTurnTest, CaptureWithinFiveUnitsTakesTheCityEmptiesItsQueueAndKillsTheUnitInside) {
    auto h = MakeHarness(5);
    // The attacker can hurt no unit: the city is its only target.
    for (const auto& record : h->GetUnitset().FindUnitTemplate(L"Rifle Infantry")->GetAttacks()) {
        record->m_fToHit = 0.0f;
        record->m_bAlwaysHits = false;
    }
    CCity* city = AddCity(*h, 2, 200, 200, 10);
    ASSERT_TRUE(city);
    city->AddBuildOrder(L"Rifle Infantry");
    ASSERT_FALSE(city->GetBuildOrders().empty());
    CUnit* inside = h->AddUnit(L"Light Tank", 2, 200, 200);
    inside->SetContainer(city->GetId(), true);
    CUnit* farAway = h->AddUnit(L"Rifle Infantry", 1, 240, 200);
    CUnit* near = h->AddUnit(L"Rifle Infantry", 1, 204.5f, 200);
    Engage(*h, farAway, city);
    h->RunTics(1);
    EXPECT_EQ(city->GetOwner(), 2);  // 40 units off: no capture

    Engage(*h, near, city);
    h->RunTics(1);
    EXPECT_EQ(city->GetOwner(), 1);
    EXPECT_TRUE(city->GetBuildOrders().empty());
    EXPECT_TRUE(inside->IsRemoved());
    EXPECT_EQ(inside->GetDeathCause(), 3);
}

// Gives the man the attack order a right click gives: on the target, with
// the objects standing where it stands as candidates, its path solved.
void OrderAttack(CUnit& man, CPoiObject& target, const wchar_t* kind, const std::vector<int32_t>& candidates = {}) {
    auto* order = new CUnitOrder;
    order->AttachToWorld(man.GetWorld());
    order->SetPoiMobile(man.GetId());
    order->SetTypeAttack(target.GetId(), kind);
    order->m_lstCandidates = candidates;
    ASSERT_TRUE(man.AppendOrder(order));
    ASSERT_TRUE(order->RecomputePath());
}

// The player's own gesture: men three cells off with a capture order on a
// city of the other nation or of none, empty or held by militia, taken
// through the orders' own walk and combat as the server runs them. Neither
// the garrison's zone nor its blocking may bar the way to the city it holds.
TEST(CombatTurnTest, MenOrderedToCaptureTakeACityEmptyOrHeld) {
    for (const int owner : {2, 0})
        for (const bool held : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "owner " << owner << (held ? ", held" : ", empty"));
            auto h = MakeHarness(7);
            CCity* city = AddCity(*h, owner, 200, 200, 5);
            ASSERT_TRUE(city);
            CUnit* militia = held ? h->AddUnit(L"Militia", owner, 200, 200) : nullptr;
            if (held) {
                ASSERT_TRUE(militia);
                militia->SetContainer(city->GetId(), true);
            }
            for (int i = 0; i < 3; ++i) {
                CUnit* man = h->AddUnit(L"Rifle Infantry", 1, 212.0f, 196.0f + 4.0f * static_cast<float>(i));
                ASSERT_TRUE(man);
                OrderAttack(*man, *city, kAttackKindCapture);
                ASSERT_EQ(man->GetFirstOrder()->m_iAttackMode, enumAttackMode_Capture);
            }
            for (int turn = 0; turn < 4 && city->GetOwner() != 1; ++turn) h->RunTurns(1);
            EXPECT_EQ(city->GetOwner(), 1);
            if (militia) EXPECT_TRUE(militia->IsRemoved());
        }
}

// Men standing in their own city march out on a capture order and take a
// held city 60 units off, also with a man of the other nation, at war with
// them, standing by that city: their orders go past him, they are not dropped.
TEST(CombatTurnTest, MenFromTheirCityTakeAHeldCity) {
    for (const int owner : {2, 0})
        for (const bool guarded : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "owner " << owner << (guarded ? ", a guard by it" : ""));
            auto h = MakeHarness(7);
            h->SetRelation(1, 2, 1);
            CCity* city = AddCity(*h, owner, 200, 200, 5);
            CCity* home = AddCity(*h, 1, 260, 200, 5);
            ASSERT_TRUE(city && home);
            CUnit* militia = h->AddUnit(L"Militia", owner, 200, 200);
            ASSERT_TRUE(militia);
            militia->SetContainer(city->GetId(), true);
            if (guarded) {
                CUnit* guard = h->AddUnit(L"Rifle Infantry", 2, 206, 212);
                ASSERT_TRUE(guard);
            }
            for (int i = 0; i < 3; ++i) {
                CUnit* man = h->AddUnit(L"Rifle Infantry", 1, 260, 200);
                ASSERT_TRUE(man);
                man->SetContainer(home->GetId(), true);
                OrderAttack(*man, *city, kAttackKindCapture);
            }
            for (int turn = 0; turn < 8 && city->GetOwner() != 1; ++turn) h->RunTurns(1);
            EXPECT_EQ(city->GetOwner(), 1);
            EXPECT_TRUE(militia->IsRemoved());
        }
}

// A rifleman's short reach ends well inside the zones of the target's
// stack-mates: his attack on one of a stack must still be carried out.
TEST(CombatTurnTest, ARiflemanAttacksOneOfAStack) {
    auto h = MakeHarness(9);
    std::vector<int32_t> stack;
    std::vector<CUnit*> enemies;
    for (const wchar_t* name : {L"Rifle Infantry", L"Field Gun", L"Light Tank"}) {
        CUnit* enemy = h->AddUnit(name, 2, 200, 200);
        ASSERT_TRUE(enemy) << "no " << name;
        enemy->SetHitPoints(1000000);  // the stack stays: the count is of hits
        enemies.push_back(enemy);
        stack.push_back(enemy->GetId());
    }
    CUnit* man = h->AddUnit(L"Rifle Infantry", 1, 216, 200);
    ASSERT_TRUE(man);
    man->SetHitPoints(1000000);
    OrderAttack(*man, *enemies[0], kAttackKindAttack, stack);
    h->RunTurns(2);
    int hits = 0;
    for (CUnit* enemy : enemies) hits += CountHits(*h, *enemy, man->GetId());
    EXPECT_GT(hits, 0);
}

TEST(CombatTurnTest, ACityHitKeepsOnePopulationAndRefugeesWithinThreeQuartersOfIt) {
    struct Case {
        float population, refugees, loss, added, wantPopulation, wantRefugees;
    };
    const Case cases[] = {{10, 0, 3, 2, 7, 2}, {2, 0.5f, 5, 0.5f, 1, 0.75f}, {8, 0, 7, 4, 1, 0.75f}};
    for (const Case& c : cases) {
        auto h = MakeHarness(1);
        CCity* city = AddCity(*h, 2, 200, 200, c.population);
        city->SetRefugees(c.refugees);
        CUnit* bomber = h->AddUnit(L"Heavy Bomber", 1, 200, 200);
        CCombatResolver combat(&h->GetWorld());
        combat.AddAttacker(*bomber);
        combat.AddDefender(*city);
        CCombatResultItem result(combat.GetAttackerStates()[0], combat.GetDefenderStates()[0]);
        CCombatDamageItem& hit = result.AddDamage(combat.GetDefenderStates()[0]);
        hit.m_fPopulationLoss = c.loss;
        hit.m_fRefugeesAdded = c.added;
        hit.ApplyToObject();
        EXPECT_FLOAT_EQ(city->GetPopulation(), c.wantPopulation);
        EXPECT_FLOAT_EQ(city->GetRefugees(), c.wantRefugees);
    }
}

}  // namespace
