// Combat resolution: hit rates, air attacks, ownership, blasts, the random
// draw of damage, experience, diplomacy and replay from a seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "UnitsTestKit.h"
#include "objects/City.h"
#include "objects/CombatResolver.h"
#include "objects/TicPhases.h"
#include "platform/Random.h"

namespace qel::unittest {
namespace {

class RecordingCombatServices : public ICombatServices {
public:
    void SneakAttack(CWorldDesc& world, int attacker, int victim) override {
        ICombatServices::SneakAttack(world, attacker, victim);
        m_Sneaks.push_back({attacker, victim});
    }
    bool IsOpenToAttack(CWorldDesc&, int, int) override { return m_bOpen; }
    void AddValueDestroyed(CWorldDesc&, int player, double value) override {
        if (player == 1) m_fDestroyedBy1 += value;
    }
    std::vector<std::pair<int, int>> m_Sneaks;
    bool m_bOpen = false;
    double m_fDestroyedBy1 = 0.0;
};

class CombatTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        SetCombatServices(&m_Combat);
        Seed(7);
    }
    void TearDown() override {
        SetCombatServices(nullptr);
        UnitsTest::TearDown();
    }

    static void Seed(unsigned seed) {
        qel::SRand(seed);
        CCombatRandomTable::Get().Reseed(0.75f);
    }

    CUnitTemplate& Template(const char* name) { return *m_Set->FindUnitTemplate(CString(name)); }

    // The template's attack against a combat type ("Armor", "Ship", "Plane").
    CAttackVs& AttackOf(const char* name, const char* targetType) {
        for (const auto& a : Template(name).GetAttacks())
            if (a->GetTargetTypeName() == CString(targetType)) return *a;
        throw std::runtime_error("no attack record");
    }

    void SetWar(objtest::ObjectWorld& w, int a, int b) {
        w.world->SetRelation(a, b, 1);
        w.world->SetRelation(b, a, 1);
    }

    CUnit* Place(objtest::ObjectWorld& w, const char* name, int owner, float x, float y) {
        CUnit* unit = AddUnit(w, name, owner);
        unit->PlaceAt(x, y);
        return unit;
    }

    // One tic of the unit's combat step against the targets.
    void Fight(CUnit& unit, std::vector<int> targets, bool detonate = false) {
        qel::RunMobileCombatStep(unit, targets, detonate, 1.5f, 0.01f);
    }

    RecordingCombatServices m_Combat;
};

int CountHitsBy(const CCombatResolver& combat, const CPoiObjectCombatState* attacker) {
    int hits = 0;
    for (const CCombatResultItem* r : combat.GetResults()) hits += r->m_pAttacker == attacker ? 1 : 0;
    return hits;
}

TEST_F(CombatTest, GroundAttackerHitsAboutMultiplierTimesAttackOverDefencePerTurn) {
    AttackOf("Tank", "Armor").m_fToHit = 4.0f;  // defence 2: two hits per turn of 100 tics
    AttackOf("Tank", "Armor").m_iDamage = 1;
    CCombatResolver combat(nullptr);
    auto* tank = new CPoiObjectCombatState(&combat, 1, Template("Tank"));
    auto* rifle = new CPoiObjectCombatState(&combat, 2, Template("Rifle12"));
    combat.AddAttackerState(tank);
    combat.AddDefenderState(rifle);
    int hits = 0;
    for (int tic = 0; tic < 50 * 100; ++tic) {
        combat.ResetParticipants();
        combat.Resolve(1.0f, 0.01f, true);
        hits += CountHitsBy(combat, tank);
        EXPECT_EQ(CountHitsBy(combat, rifle), 0);  // no record against armour: no return fire
        combat.DeleteResults();
    }
    EXPECT_NEAR(hits / 50.0, 2.0, 0.6);
}

TEST_F(CombatTest, AircraftFiresItsHundredShotsOnceAndItsAirTargetNeverFiresBack) {
    AttackOf("Fighter", "Plane").m_fToHit = 100.0f;  // 0.01 x 100 / 2 = 0.5 per shot
    AttackOf("Fighter", "Plane").m_iDamage = 1;
    CCombatResolver combat(nullptr);
    auto* attacker = new CPoiObjectCombatState(&combat, 1, Template("Fighter"));
    auto* target = new CPoiObjectCombatState(&combat, 2, Template("Fighter"));
    combat.AddAttackerState(attacker);
    combat.AddDefenderState(target);
    combat.ResetParticipants();
    combat.Resolve(1.0f, 0.01f, true);
    const int first = CountHitsBy(combat, attacker);
    EXPECT_GT(first, 30);
    EXPECT_LT(first, 70);
    EXPECT_EQ(CountHitsBy(combat, target), 0);
    combat.DeleteResults();
    combat.Resolve(1.01f, 0.01f, true);  // same combat, no reset: the attack is spent
    EXPECT_TRUE(combat.GetResults().empty());

    // In play the unit's armed flag goes with its one attack.
    objtest::ObjectWorld w;
    SetWar(w, 1, 2);
    CUnit* fighter = Place(w, "Fighter", 1, 100, 100);
    CUnit* other = Place(w, "Fighter", 2, 110, 100);
    Fight(*fighter, {other->GetId()});
    EXPECT_FALSE(fighter->IsArmed());
    const int left = other->GetHitPoints();
    EXPECT_LT(left, 100);
    Fight(*fighter, {other->GetId()});
    EXPECT_EQ(other->GetHitPoints(), left);
}

TEST_F(CombatTest, SameOwnerIsNeverHurtEvenInsideABlast) {
    CUnitTemplate& bomb = Template("Rifle10");
    bomb.m_bSelfDestructsOnAttack = true;
    bomb.m_fSelfDestructBlastRadius = 30.0f;
    AttackOf("Rifle10", "Armor").m_bAlwaysHits = true;
    AttackOf("Rifle10", "Armor").m_iDamage = 5;
    objtest::ObjectWorld w;
    SetWar(w, 1, 2);
    CUnit* missile = Place(w, "Rifle10", 1, 100, 100);
    CUnit* friendly = Place(w, "Tank", 1, 110, 100);
    CUnit* enemy = Place(w, "Tank", 2, 105, 105);
    CUnit* far = Place(w, "Tank", 2, 200, 200);
    Fight(*missile, {enemy->GetId()});
    EXPECT_TRUE(missile->IsRemoved());
    EXPECT_EQ(missile->GetDeathCause(), 6);
    EXPECT_EQ(friendly->GetHitPoints(), 100);
    EXPECT_EQ(enemy->GetHitPoints(), 95);
    EXPECT_EQ(far->GetHitPoints(), 100);
}

TEST_F(CombatTest, OfTwoParticipantsDestroyingEachOtherOnlyTheFirstDrawnDealsDamage) {
    for (const char* name : {"Tank", "Rifle10"}) {
        AttackOf(name, "Armor").m_bAlwaysHits = true;  // a target needs a to-hit value to be picked
        AttackOf(name, "Armor").m_fToHit = 1.0f;
        AttackOf(name, "Armor").m_iDamage = 100;
    }
    int tankDied = 0;
    int rifleDied = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Seed(seed);
        objtest::ObjectWorld w;
        SetWar(w, 1, 2);
        CUnit* tank = Place(w, "Tank", 1, 100, 100);
        CUnit* rifle = Place(w, "Rifle10", 2, 104, 100);
        Fight(*tank, {rifle->GetId()});
        ASSERT_NE(tank->IsRemoved(), rifle->IsRemoved()) << "seed " << seed;
        tankDied += tank->IsRemoved() ? 1 : 0;
        rifleDied += rifle->IsRemoved() ? 1 : 0;
        EXPECT_EQ((tank->IsRemoved() ? rifle : tank)->GetHitPoints(), tank->IsRemoved() ? 10 : 100);
    }
    EXPECT_GT(tankDied, 0);
    EXPECT_GT(rifleDied, 0);
}

TEST_F(CombatTest, EachApplicationAddsOnlyTheExperienceGainedSinceTheLast) {
    AttackOf("Tank", "Armor").m_fToHit = 1.0f;
    AttackOf("Rifle12", "Armor").m_fToHit = 1.0f;
    AttackOf("Rifle12", "Armor").m_iDamage = 1;
    objtest::ObjectWorld w;
    SetWar(w, 1, 2);
    CUnit* a = Place(w, "Tank", 1, 100, 100);
    CUnit* b = Place(w, "Tank", 1, 100, 104);
    CUnit* rifle = Place(w, "Rifle12", 2, 104, 100);
    CCombatResolver combat(w.world.get());
    combat.AddAttacker(*a);
    combat.AddAttacker(*b);
    combat.AddDefender(*rifle);
    combat.ResetParticipants();
    combat.Resolve(1.5f, 0.01f, false);
    // Each tank fires once and the rifle fires back at each: 0.01 x 1 / 2 / 100 apiece.
    for (int i = 0; i < 2; ++i) {
        const CPoiObjectCombatState* s = combat.GetAttackerStates()[i];
        EXPECT_FLOAT_EQ(static_cast<CUnit*>(s->m_pObject)->GetExperience(), s->m_fExperienceGained);
        EXPECT_FLOAT_EQ(s->m_fExperienceGained, 0.005f / 100.0f);
    }
    EXPECT_FLOAT_EQ(rifle->GetExperience(), combat.GetDefenderStates()[0]->m_fExperienceGained);
}

TEST_F(CombatTest, NeutralFireRecordsASneakAttackAndNeedsTheTargetOpenToAttack) {
    AttackOf("Tank", "Armor").m_bAlwaysHits = true;
    AttackOf("Tank", "Armor").m_fToHit = 1.0f;
    AttackOf("Tank", "Armor").m_iDamage = 1;
    objtest::ObjectWorld w;  // players start neutral
    CUnit* tank = Place(w, "Tank", 1, 100, 100);
    CUnit* rifle = Place(w, "Rifle12", 2, 104, 100);
    Fight(*tank, {rifle->GetId()});
    EXPECT_EQ(rifle->GetHitPoints(), 12);
    EXPECT_TRUE(m_Combat.m_Sneaks.empty());

    m_Combat.m_bOpen = true;
    Fight(*tank, {rifle->GetId()});
    EXPECT_EQ(rifle->GetHitPoints(), 11);
    ASSERT_FALSE(m_Combat.m_Sneaks.empty());
    EXPECT_EQ(m_Combat.m_Sneaks.front(), std::make_pair(1, 2));
    EXPECT_EQ(w.world->GetRelation(2, 1), 1);
}

TEST_F(CombatTest, DestroyingAUnitRecordsTheHitAndItsValue) {
    AttackOf("Tank", "Armor").m_fToHit = 400.0f;  // a sure hit by chance names its opponent
    AttackOf("Tank", "Armor").m_iDamage = 40;
    Template("Rifle12").m_iProductionCost = 30;
    objtest::ObjectWorld w;
    SetWar(w, 1, 2);
    CUnit* tank = Place(w, "Tank", 1, 100, 100);
    CUnit* rifle = Place(w, "Rifle12", 2, 104, 100);
    Fight(*tank, {rifle->GetId()});
    EXPECT_TRUE(rifle->IsRemoved());
    EXPECT_EQ(rifle->GetDeathCause(), 3);
    EXPECT_EQ(m_Combat.m_fDestroyedBy1, 30.0);
    EXPECT_EQ(tank->m_pPendingOpponent, rifle);
}

TEST_F(CombatTest, StateDamageKeepsOnePopulationAndRefugeesWithinThreeQuartersOfIt) {
    struct Case {
        float population, refugees, loss, added, wantPopulation, wantRefugees;
    };
    const Case cases[] = {
        {10, 0, 3, 2, 7, 2},       // plain
        {2, 0, 5, 0, 1, 0},        // never below 1
        {4, 1, 0, 5, 4, 3},        // capped at 0.75 x 4
        {8, 0, 7, 4, 1, 0.75f},    // cap follows the population after the hit
    };
    for (const Case& c : cases) {
        CCombatResolver combat(nullptr);
        CPoiObjectCombatState city(&combat, 1, Template("Tank"));
        city.SetKind(4);
        city.m_fPopulation = c.population;
        city.m_fRefugees = c.refugees;
        CCombatDamageItem item;
        item.m_pAttacker = item.m_pTarget = &city;
        item.m_fPopulationLoss = c.loss;
        item.m_fRefugeesAdded = c.added;
        item.ApplyToState();
        EXPECT_FLOAT_EQ(city.m_fPopulation, c.wantPopulation);
        EXPECT_FLOAT_EQ(city.m_fRefugees, c.wantRefugees);
    }
}

// The turn's combat steps share one resolver: a participant made again for
// another object is what a new one would be, whatever it last stood for
// (a unit, a city, an aircraft) and whatever its last combat did to it.
TEST_F(CombatTest, AReusedParticipantIsWhatANewOneWouldBe) {
    objtest::ObjectWorld w;
    CUnit* tank = Place(w, "Tank", 1, 100, 100);
    tank->SetEntrenched(true);
    CUnit* fighter = Place(w, "Fighter", 2, 120, 100);
    CCity* city = w.Add<CCity>();
    ASSERT_NE(city, nullptr);
    city->SetOwner(2);
    city->SetPosition(140.0f, 100.0f);
    city->SetPopulation(12.0f);
    CCombatResolver combat(w.world.get());
    auto values = [](const CPoiObjectCombatState& s) {
        return std::make_tuple(
            s.m_pCombat, s.m_nKind, s.m_pTemplate, s.m_pObject, s.m_bCaptureAllowed, s.m_nExperienceBand,
            s.m_bLandedOrDocked, s.m_bEntrenched, s.m_bDefenseBonus, s.m_bMoving, s.m_nTerrain, s.m_fX, s.m_fY,
            s.m_bExploded, s.m_nInitialOwner, s.m_nInitialHitPoints, s.m_fInitialPopulation, s.m_fInitialRefugees,
            s.m_fInitialProduction, s.m_InitialBuildings, s.m_bInitialAttackAvailable, s.m_bAttackAvailable,
            s.m_Opponents, s.m_pLastOpponent, s.m_fExperienceGained, s.m_fExperienceApplied, s.m_nOwner,
            s.m_nHitPoints, s.m_fPopulation, s.m_fRefugees, s.m_fProduction, s.m_Buildings);
    };
    CPoiObject* const objects[] = {tank, fighter, city};
    for (CPoiObject* from : objects) {
        for (CPoiObject* to : objects) {
            CPoiObjectCombatState used(&combat, *from);
            CPoiObjectCombatState other(&combat, *to);
            // What a combat and the simulator leave on a participant.
            used.m_nHitPoints = 0;
            used.m_nOwner = 9;
            used.m_fExperienceGained = 3.0f;
            used.m_fExperienceApplied = 1.0f;
            used.m_bDefenseBonus = true;
            used.m_bCaptureAllowed = false;
            used.m_bExploded = true;
            used.m_pLastOpponent = to;
            used.m_fInitialPopulation = 5.0f;
            used.m_InitialBuildings.push_back(CString(L"Walls"));
            used.m_Buildings.push_back(CString(L"Walls"));
            used.AddOpponent(other);
            used.Reuse(&combat, *to);
            const CPoiObjectCombatState fresh(&combat, *to);
            EXPECT_TRUE(values(used) == values(fresh)) << from->GetObjectType() << " as " << to->GetObjectType();
        }
    }
}

// Within a tic's combat pass a participant made again keeps what it found
// from the templates and the ground: made for the same unit on other ground,
// then for a unit of another type, it is what a new one would be.
TEST_F(CombatTest, AParticipantMadeAgainInAPassFollowsItsUnitsGroundAndType) {
    objtest::ObjectWorld w;
    CByteMap& codes = *w.world->GetTerrainCodeMap();
    codes.SetCell(25, 25, 4);
    codes.SetCell(30, 25, 6);
    CUnit* tank = Place(w, "Tank", 1, 100, 100);
    CUnit* fighter = Place(w, "Fighter", 1, 120, 104);
    CUnit* enemy = Place(w, "Tank", 2, 104, 100);
    class CNoObjects final : public qel::ICombatObjects {
    public:
        CPoiObject* Find(int) const override { return nullptr; }
    } pass;
    qel::SetCombatObjects(&pass);
    CCombatResolver combat(w.world.get());
    const CPoiObjectCombatState target(&combat, *enemy);
    // The one participant goes back to the kept ones and is made again next.
    auto again = [&](CUnit& unit) -> const CPoiObjectCombatState& {
        combat.Restart(w.world.get());
        combat.AddAttacker(unit);
        return *combat.GetAttackerStates().front();
    };
    auto facts = [&](const CPoiObjectCombatState& s) {
        return std::make_tuple(s.m_nTerrain, s.GetDefenseValue(), s.IsLand(), s.IsAir(), s.IsAirByTemplate(),
                               s.GetAttackRecord(target), s.InRange(target, 0), s.GetExperienceMultiplier());
    };
    const int first = std::get<0>(facts(again(*tank)));
    tank->PlaceAt(120, 100);
    for (CUnit* unit : {tank, fighter}) {
        const auto kept = facts(again(*unit));
        const CPoiObjectCombatState fresh(&combat, *unit);
        EXPECT_EQ(kept, facts(fresh)) << unit->GetTemplateName().GetString();
    }
    EXPECT_NE(std::get<0>(facts(again(*tank))), first);
    qel::SetCombatObjects(nullptr);
}

// Combats through the shared resolver end as each in a resolver of its own:
// a tank fights a rifleman, then the city beside them, then the rifleman again.
TEST_F(CombatTest, CombatStepsInTheSharedResolverEndAsInResolversOfTheirOwn) {
    AttackOf("Tank", "Armor").m_fToHit = 20.0f;
    AttackOf("Tank", "Armor").m_iDamage = 1;
    auto run = [&](bool own) {
        Seed(42);
        objtest::ObjectWorld w;
        SetWar(w, 1, 2);
        CUnit* tank = Place(w, "Tank", 1, 100, 100);
        CUnit* other = Place(w, "Tank", 2, 104, 100);
        CCity* city = w.Add<CCity>();
        city->SetOwner(2);
        city->SetPosition(102.0f, 104.0f);
        city->SetPopulation(12.0f);
        std::vector<float> trace;
        for (int tic = 0; tic < 60; ++tic) {
            const std::vector<int> ids = {tic % 3 == 1 ? city->GetId() : other->GetId()};
            if (own) {
                CCombatResolver combat(w.world.get());
                combat.AddAttacker(*tank);
                for (int id : ids) combat.AddDefender(*dynamic_cast<CPoiObject*>(w.world->GetPoi(id)));
                combat.ResetParticipants();
                combat.Resolve(1.5f, 0.01f, false);
            } else {
                std::vector<int> targets = ids;
                qel::RunMobileCombatStep(*tank, targets, false, 1.5f, 0.01f);
            }
            trace.push_back(static_cast<float>(tank->GetHitPoints()));
            trace.push_back(static_cast<float>(other->GetHitPoints()));
            trace.push_back(city->GetPopulation());
            trace.push_back(static_cast<float>(city->GetOwner()));
            trace.push_back(tank->GetExperience());
        }
        return trace;
    };
    const std::vector<float> shared = run(false);
    EXPECT_EQ(shared, run(true));
    EXPECT_LT(shared[shared.size() - 4], 100.0f);  // the other tank was hit
}

TEST_F(CombatTest, ASeedReplaysTheSameFight) {
    AttackOf("Tank", "Armor").m_fToHit = 20.0f;
    AttackOf("Tank", "Armor").m_iDamage = 1;
    AttackOf("Tank", "Armor").m_iEDamage = 3;
    AttackOf("Tank", "Armor").m_iEDamageP = 50;
    auto run = [&]() {
        Seed(42);
        objtest::ObjectWorld w;
        SetWar(w, 1, 2);
        CUnit* a = Place(w, "Tank", 1, 100, 100);
        CUnit* b = Place(w, "Tank", 2, 104, 100);
        std::vector<int> trace;
        for (int tic = 0; tic < 100; ++tic) {
            Fight(*a, {b->GetId()});
            trace.push_back(a->GetHitPoints());
            trace.push_back(b->GetHitPoints());
        }
        return trace;
    };
    const std::vector<int> first = run();
    EXPECT_LT(first.back(), 100);
    EXPECT_EQ(run(), first);
}

// A participant keeps the last attack record it found: asked of other
// targets in turn, and of a target made another unit in place, it answers
// what a fresh participant would.
TEST_F(CombatTest, AnAttackRecordFollowsEachTargetAskedAbout) {
    objtest::ObjectWorld w;
    CCombatResolver combat(w.world.get());
    CPoiObjectCombatState tank(&combat, 1, Template("Tank"));
    CPoiObjectCombatState armor(&combat, 2, Template("Tank"));
    CPoiObjectCombatState plane(&combat, 2, Template("Fighter"));
    CPoiObjectCombatState ship(&combat, 2, Template("Transport"));
    CPoiObjectCombatState city(&combat, 2, Template("Tank"));
    city.SetKind(4);
    city.m_pTemplate = nullptr;
    auto fresh = [&](const CPoiObjectCombatState& target) {
        return CPoiObjectCombatState(&combat, 1, Template("Tank")).GetAttackRecord(target);
    };
    ASSERT_NE(fresh(armor), fresh(plane));
    ASSERT_NE(fresh(armor), fresh(ship));
    for (CPoiObjectCombatState* target : {&armor, &plane, &armor, &city, &ship, &plane, &plane})
        EXPECT_EQ(tank.GetAttackRecord(*target), fresh(*target));
    // The same target made a fighter, then landed.
    EXPECT_EQ(tank.GetAttackRecord(armor), &AttackOf("Tank", "Armor"));
    armor.m_pTemplate = &Template("Fighter");
    EXPECT_EQ(tank.GetAttackRecord(armor), &AttackOf("Tank", "Plane"));
    armor.m_bLandedOrDocked = true;
    EXPECT_EQ(tank.GetAttackRecord(armor), fresh(armor));
}

// The tic's combat pass finds targets and partners in its list by id: on a
// list out of id order, whose objects change places from tic to tic, with a
// target outside it and a unit without hit points left, it ends as the
// plain loops (every object's CombatTic, the spent sitting out when asked,
// then every object's partners).
TEST_F(CombatTest, TheTicPassEndsAsThePlainLoopsOnAListOutOfIdOrder) {
    AttackOf("Tank", "Armor").m_fToHit = 20.0f;
    AttackOf("Tank", "Armor").m_iDamage = 1;
    auto run = [&](bool pass, bool spentSitOut) {
        Seed(42);
        objtest::ObjectWorld w;
        SetWar(w, 1, 2);
        std::vector<std::pair<CUnit*, CUnit*>> pairs;
        for (int i = 0; i < 6; ++i) {
            const float y = 100.0f + 20.0f * static_cast<float>(i);
            pairs.emplace_back(Place(w, "Tank", 1, 100, y), Place(w, "Tank", 2, 104, y));
        }
        // A unit without hit points left, told to fight a neutral open to
        // attack: its step would only record the sneak attack.
        pairs[2].first->SetHitPoints(0);
        pairs[2].second->SetOwner(3);
        m_Combat.m_bOpen = true;
        m_Combat.m_Sneaks.clear();
        // Backwards, and without the last pair's defender.
        std::vector<CPoiObject*> listed;
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
            if (it != pairs.rbegin()) listed.push_back(it->second);
            listed.push_back(it->first);
        }
        // Every other tic the same objects, each one place further on.
        std::vector<CPoiObject*> turned = listed;
        std::rotate(turned.begin(), turned.begin() + 1, turned.end());
        std::vector<int> trace;
        for (int tic = 0; tic < 40; ++tic) {
            const float time = 1.0f + 0.01f * static_cast<float>(tic);
            const std::vector<CPoiObject*>& list = tic % 2 ? turned : listed;
            for (CPoiObject* object : list) object->RotateCombatLists();
            pairs.back().second->RotateCombatLists();
            // Only the first half of the pairs is told to fight in the later tics.
            for (size_t i = 0; i < pairs.size(); ++i)
                if (tic < 20 || i < 3) pairs[i].first->AddCombatPartnerThisTic(pairs[i].second->GetId());
            if (pass) {
                qel::RunTicCombat(list, time, 0.01f, qel::EScanSharing::Always, spentSitOut);
            } else {
                for (CPoiObject* object : list)
                    if (!object->IsRemoved() && !(spentSitOut && object->GetHitPoints() <= 0))
                        object->CombatTic(time, 0.01f);
                for (CPoiObject* object : list) object->UpdateCombatPartners(time);
            }
            for (auto& [a, b] : pairs) {
                trace.push_back(a->GetHitPoints());
                trace.push_back(b->GetHitPoints());
                trace.push_back(static_cast<int>(a->GetCombatOpponents().size()));
                trace.push_back(static_cast<int>(b->GetCombatOpponents().size()));
            }
        }
        trace.push_back(static_cast<int>(m_Combat.m_Sneaks.size()));
        return trace;
    };
    for (bool spentSitOut : {false, true}) {
        const std::vector<int> plain = run(false, spentSitOut);
        EXPECT_EQ(run(true, spentSitOut), plain) << spentSitOut;
        EXPECT_LT(plain[plain.size() - 4], 100) << spentSitOut;  // the last pair's defender was hit
        EXPECT_EQ(plain.back() == 0, spentSitOut);
    }
}

}  // namespace
}  // namespace qel::unittest
