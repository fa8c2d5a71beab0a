/*
 * Drives cities through the CityTest fixture and checks their production, population, cargo,
 * capture and stored records. Production cases add options to the fixture's unit set, give a city
 * 10 population and so 10 production a turn, then run turns of 100 tics or one longer
 * ProductionTic step. Results are read back from the city and from player 1's proxy, whose stores
 * SetUp empties, so the money seen is what the case itself added, earned or left. Record cases
 * write byte streams field by field, in the order the reader takes them, rewind them and compare
 * the object read back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CityTestKit.h"
#include "core/ByteStream.h"
#include "objects/GameEventsCity.h"
#include "objects/Unit.h"
#include "rules/BuildCompletion.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/UnitTemplate.h"

using qel::citytest::CityTest;

namespace {

float Money(CWorldDescPlayerProxy& proxy) { return proxy.GetStore(L"Money"); }

}  // namespace

// Production

TEST_F(CityTest, PopulationMakesProductionAndWealthHalfOfItAsMoney) {
    CCity* city = AddCity();
    EXPECT_FLOAT_EQ(city->GetProduction(true, true), 10.0f);
    // Wealth turns the whole turn's production into money at half value, 10 x 0.5 = 5. The Rifle
    // order stays queued and gets no completion record, as nothing is spent on it.
    city->SetProduceWealth(true);
    AddUnit("Rifle", 25);
    city->AddBuildOrder(L"Rifle");
    RunTurn(*city);
    EXPECT_NEAR(Money(*proxy), 5.0f, 1e-3f);
    EXPECT_EQ(city->GetBuildQueueCount(), 1) << "wealth suspends the queue";
    EXPECT_EQ(city->FindBuildCompletionByName(L"Rifle"), nullptr);
}

TEST_F(CityTest, ItemCompletesInItsTicAndTheRestOfTheTicGoesOn) {
    AddUnit("Rifle", 25);
    AddUnit("Tank", 100);
    CCity* city = AddCity();
    city->AddBuildOrder(L"Rifle");
    city->AddBuildOrder(L"Tank");
    int completedAt = -1;
    // Each tic makes 10 x 0.01 = 0.1 production, so the Rifle's cost of 25 takes 250 tics and ends
    // at index 249. The loop stops once Tank moves to the head of the queue; completedAt stays -1
    // if that never happens.
    for (int tic = 0; tic < 300 && completedAt < 0; ++tic) {
        city->UpdateTic(1.0f + tic * 0.01f, 0.01f);
        if (city->GetBuildQueueItem(0) == L"Tank") completedAt = tic;
    }
    EXPECT_EQ(completedAt, 249) << "tic 50 of the third turn";
    // Runs the 50 tics left of the third turn, which put 50 x 0.1 = 5 into the Tank. The wider
    // tolerance below absorbs rounding summed over many small steps.
    for (int tic = 250; tic < 300; ++tic) city->UpdateTic(1.0f + tic * 0.01f, 0.01f);
    ASSERT_NE(city->FindBuildCompletionByName(L"Tank"), nullptr);
    EXPECT_NEAR(city->FindBuildCompletionByName(L"Tank")->m_fAccumulatedProduction, 5.0f, 0.02f);

    // The new unit stands in the city, the city's owner's, named and recorded.
    ASSERT_EQ(city->CountCarriedUnits(), 1);
    const CPoiObject* unit = city->GetCarried().front();
    EXPECT_EQ(unit->GetOwner(), 1);
    EXPECT_EQ(unit->GetTemplateName(), L"Rifle");
}

TEST_F(CityTest, IronShortageSlowsIronItemsAndPaysAQuarterAsMoney) {
    // The iron stock factor runs from 0 at no stock to 0.7 at 10 and 1.0 at 25.
    struct Case {
        // The first row's stock of 50/7 gives a factor of 50/7 x 0.07 = 0.5: 5 of the 10
        // production reaches the Gun, and the idle 5 is paid at half value, 2.5 money. The other
        // two rows expect full progress and no payment.
        float ironStock;
        float progress;
        float money;
    } cases[] = {{50.0f / 7.0f, 5.0f, 2.5f}, {24.9f, 10.0f, 0.0f}, {1000.0f, 10.0f, 0.0f}};
    // At a cost of 1000 the Gun cannot finish within the turn, so its completion record is still
    // there to be read.
    AddUnit("Gun", 1000, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ironStock);
        CCity* city = AddCity();
        // The proxy outlives each case, so money earned in the one before must be taken out.
        // SetStocks does not refill this store; its amounts only go into the national record that
        // sets the supply ratios.
        proxy->AddResource(L"Money", -Money(*proxy));
        SetStocks(1000.0f, c.ironStock, 1000.0f, 1000.0f);
        city->AddBuildOrder(L"Gun");
        RunTurn(*city);
        EXPECT_NEAR(city->FindBuildCompletionByName(L"Gun")->m_fAccumulatedProduction, c.progress, 1e-3f);
        EXPECT_NEAR(Money(*proxy), c.money, 1e-3f);
    }
}

TEST_F(CityTest, RepeatQueuesTheUpgradeOnceTheOldUnitIsSuperseded) {
    CUnitTemplate* tank = AddUnit("Tank", 1);
    AddUnit("Panzer", 1);
    // The link alone makes Tank superseded. The order already queued still yields a Tank, and only
    // the repeat order placed after it follows the link to Panzer.
    tank->SetLinkedTemplateName(L"Panzer");
    CCity* city = AddCity();
    city->SetRepeatProduction(true);
    city->AddBuildOrder(L"Tank");
    // A fifth of a turn is 2 production, enough to finish the Tank's cost of 1 in a single call.
    float dt = 0.2f;
    city->ProductionTic(1.0f, dt);
    EXPECT_EQ(city->CountCarriedUnits(), 1) << "a queued superseded unit is still built";
    ASSERT_EQ(city->GetBuildQueueCount(), 1);
    EXPECT_EQ(city->GetBuildQueueItem(0), L"Panzer");
}

TEST_F(CityTest, LevelTwoReplacesLevelOne) {
    CBuildingDescription* one = AddBuilding("Wall1", 1);
    CBuildingDescription* two = AddBuilding("Wall2", 1);
    // The shared series name ties the two walls together and the level orders them; without it
    // they would be unrelated buildings that could stand side by side.
    one->m_strUpgradeSeries = two->m_strUpgradeSeries = L"Wall";
    one->m_iSeriesLevel = 1;
    two->m_iSeriesLevel = 2;
    CCity* city = AddCity();
    const CBuildOption& option2 = *unitset.FindBuildOption(L"Wall2");
    EXPECT_FALSE(city->CanBuildItem(option2, 1, true)) << "level 2 needs level 1";
    city->AddBuilding(*one);
    // Starts as true so that the false expected below can only have been written by the call.
    bool chain = true;
    EXPECT_FALSE(city->CanBuildItem(*unitset.FindBuildOption(L"Wall1"), 1, true, nullptr, nullptr, &chain));
    EXPECT_FALSE(chain) << "the next level is open";
    city->AddBuildOrder(L"Wall2");
    float dt = 0.2f;
    city->ProductionTic(1.0f, dt);
    // One building rather than two: finishing level 2 takes level 1 out of the city.
    ASSERT_EQ(city->GetBuildings().size(), 1u);
    EXPECT_EQ(city->GetBuildings().front(), two);
}

TEST_F(CityTest, CanBuildItemCountsQueuedCopiesAndGivesReasons) {
    CBuildingDescription* dock = AddBuilding("Dock", 10);
    CBuildingDescription* school = AddBuilding("School", 10);
    school->m_fMinPop = 12.0f;
    AddUnit("Marine", 10);
    CCity* city = AddCity();
    const CBuildOption& option = *unitset.FindBuildOption(L"Dock");
    city->AddBuildOrder(L"Dock");
    // The second argument decides whether the queued Dock counts: with 0 it uses up the single
    // allowed copy, with 1 it is disregarded. A Dock already standing counts in either case, as
    // the check after AddBuilding shows.
    EXPECT_FALSE(city->CanBuildItem(option, 0, true)) << "MaxCopies 1 counts the queued copy";
    EXPECT_TRUE(city->CanBuildItem(option, 1, true));
    city->AddBuilding(*dock);
    EXPECT_FALSE(city->CanBuildItem(option, 1, true));

    std::vector<CString> reasons;
    // The city has 10 population and the School asks for 12, so this is the one rule broken and
    // the one reason given, with the number printed to one decimal.
    EXPECT_FALSE(city->CanBuildItem(*unitset.FindBuildOption(L"School"), 1, true, &reasons));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], L"Requires 12.0 Population");

    // The Dock still stands at its limit of one copy, yet water is the only reason expected: the
    // copy limit refuses without adding a text.
    dock->m_bMustBeAdjacentToWater = true;
    reasons.clear();
    EXPECT_FALSE(city->CanBuildItem(option, 1, true, &reasons));
    EXPECT_EQ(reasons, std::vector<CString>{L"Requires Water"});

    bool notAllowed = false;
    CCity* unowned = AddCity(0);
    EXPECT_FALSE(unowned->CanBuildItem(*unitset.FindBuildOption(L"Marine"), 1, true, nullptr, &notAllowed));
    // AddUnit made Marine buildable from the start for the Std subset only, so moving player 1 to
    // another subset takes it from him.
    context.players[1].unitsubset = L"Other";
    EXPECT_FALSE(city->CanBuildItem(*unitset.FindBuildOption(L"Marine"), 1, true, nullptr, &notAllowed));
    EXPECT_TRUE(notAllowed);
}

TEST_F(CityTest, ProgressBeyondTheCostIsNeverPaidBackNorPassedOnAsTime) {
    w.settings.FindPlayer(1)->m_iKind = enumEliteAI;
    CBuildingDescription* mill = AddBuilding("Mill", 10);
    mill->m_costs.SetValue(L"Money", 100.0f);
    CCity* city = AddCity();
    proxy->AddResource(L"Money", 1000.0f);
    city->AddBuildOrder(L"Mill");
    // An Elite city's progress grows by 1.3 times what it pays for.
    city->FindOrAddBuildCompletion(L"Mill").m_fAccumulatedProduction = 12.0f;
    float dt = 0.01f;
    // Progress of 12 is already past the cost of 10, leaving -2 to produce. Used as it is, that
    // would refund money and lengthen the tic, so the Mill must finish with money unchanged and dt
    // no larger than before.
    city->ProduceItem(2.0f, city->GetBuildOrderName(0), dt);
    EXPECT_FLOAT_EQ(Money(*proxy), 1000.0f);
    EXPECT_LE(dt, 0.01f);
    EXPECT_EQ(city->CountBuildingsNamed(L"Mill"), 1);

    // While it builds, an Elite city only ever pays, and never more than the cost.
    city->AddBuildOrder(L"Mill");
    // Takes out the Mill just finished, so that the count of 1 after the loop stands for the
    // second one.
    city->RemoveBuilding(L"Mill");
    float before = Money(*proxy);
    // Progress grows by 0.1 x 1.3 = 0.13 a tic, so a cost of 10 needs about 77 tics; 200 only
    // bounds the loop.
    for (int tic = 0; tic < 200 && city->GetBuildQueueCount() > 0; ++tic) {
        city->UpdateTic(3.0f + tic * 0.01f, 0.01f);
        if (city->GetBuildQueueCount() > 0) {
            // Floats near 1000 lie about 0.00006 apart, so the margin lets rounding pass but not a
            // real refund. The tic that empties the queue is left out of this check.
            EXPECT_LE(Money(*proxy), before + 1e-4f);
        }
        before = Money(*proxy);
    }
    EXPECT_EQ(city->CountBuildingsNamed(L"Mill"), 1);
    // The store held 1000 and the Mill costs 100, so 900 is the least that may remain, even though
    // progress outruns payment.
    EXPECT_GE(Money(*proxy), 900.0f - 1e-3f);
}

TEST_F(CityTest, DamageScalesProgressOrWipesIt) {
    CCity* city = AddCity();
    city->FindOrAddBuildCompletion(L"A").m_fAccumulatedProduction = 6.0f;
    city->FindOrAddBuildCompletion(L"B").m_fAccumulatedProduction = 4.0f;
    // Damage is taken from the total and shared in proportion: 6 + 4 = 10 less 5 leaves half, so A
    // falls to 3 and B to 2.
    city->DamageBuildCompletions(5.0f);
    EXPECT_FLOAT_EQ(city->FindBuildCompletionByName(L"A")->m_fAccumulatedProduction, 3.0f);
    // Of the 5 left only 0.04 would remain, and so small a rest is dropped along with the records
    // themselves.
    city->DamageBuildCompletions(4.96f);
    EXPECT_TRUE(city->GetBuildCompletions().empty());
}

TEST_F(CityTest, EstimatesCountProgressOncePerItem) {
    AddUnit("Rifle", 20);
    CCity* city = AddCity();
    city->AddBuildOrder(L"Rifle");
    city->AddBuildOrder(L"Rifle");
    city->FindOrAddBuildCompletion(L"Rifle").m_fAccumulatedProduction = 5.0f;
    // Two Rifles cost 40 and the stored 5 is credited to one of them, giving 35, or 3.5 turns at
    // 10 production. Crediting it to both would give 30.
    EXPECT_FLOAT_EQ(city->GetRemainingBuildQueueCost(), 35.0f);
    EXPECT_FLOAT_EQ(city->GetTurnsToCompleteBuildQueue(), 3.5f);
    EXPECT_FALSE(city->NeedsBuildOrders());
    city->SetRepeatProduction(true);
    // A repeating queue never runs out, so the estimate is the fixed value 1000 instead of a
    // computed one.
    EXPECT_FLOAT_EQ(city->GetTurnsToCompleteBuildQueue(), 1000.0f);
}

// Population

TEST_F(CityTest, RefugeesAreCappedThenLeaveByAFifthPerTurn) {
    CCity* city = AddCity(1, 8.0f);
    // The cap is three quarters of the population, 0.75 x 8 = 6, and it applies before the tic's
    // departures are taken off.
    city->SetRefugees(10.0f);
    city->UpdateTic(1.0f, 0.01f);
    EXPECT_NEAR(city->GetRefugees(), 6.0f - 6.0f * 0.01f * 0.2f, 1e-5f) << "6, then 1.2 per turn";
    CCity* small = AddCity(1, 8.0f);
    // A fifth of 0.3 would be only 0.06 a turn. The minimum takes 0.5 x 0.2 = 0.1 instead, leaving
    // 0.2, so small groups do run out.
    small->SetRefugees(0.3f);
    RunTurn(*small);
    EXPECT_NEAR(small->GetRefugees(), 0.2f, 1e-3f) << "at least 0.5 x 0.2 per turn";
}

TEST_F(CityTest, UnownedCityGrowsAFifthOfAPercentPerTurn) {
    CCity* city = AddCity(0, 10.0f);
    RunTurn(*city);
    // Growth compounds by the tic: 0.002 x 0.01 gives a factor of 1.00002, applied 100 times.
    EXPECT_NEAR(city->GetPopulation(), 10.0f * std::pow(1.00002f, 100.0f), 1e-4f);
    EXPECT_NEAR(city->GetPopulation(), 10.02f, 1e-3f);
}

TEST_F(CityTest, StarvationIsReportedOnceAndPopulationRecorded) {
    CCity* city = AddCity();
    // A growth factor below 1 makes the city shrink. What it loses is summed until
    // ReportStarvation resets it, so population and loss together still make the starting 10.
    proxy->GetNationalData().m_fPopulationGrowthFactor = 0.5f;
    RunTurn(*city);
    EXPECT_GT(city->GetStarvationLoss(), 0.0f);
    EXPECT_NEAR(city->GetPopulation() + city->GetStarvationLoss(), 10.0f, 1e-3f);
    city->ReportStarvation(2.0f);
    EXPECT_EQ(city->GetStarvationLoss(), 0.0f);
    city->RecordPopulation(2.0f);
}

TEST_F(CityTest, CargoFromAnotherCityRaisesProductionButNotFromItself) {
    CCity* city = AddCity();
    // Neither the city's own id nor 0, which names no object, may leave a cargo entry.
    city->RecordCargoDelivery(city->GetObjectId(), 50.0f);
    city->RecordCargoDelivery(0, 50.0f);
    EXPECT_TRUE(city->GetCargo().empty());
    city->RecordCargoDelivery(77, 4.0f);
    city->RecordCargoDelivery(78, 100.0f);
    city->UpdateCargoProductionBonus(w.world->GetCurrentTime());
    EXPECT_FLOAT_EQ(city->GetCargoProductionBonus(), 10.0f) << "capped at the city's production";
    // A source has one entry at most: the second delivery from 77 keeps the count at 2 and puts 77
    // behind 78.
    city->RecordCargoDelivery(77, 4.0f);
    EXPECT_EQ(city->GetCargo().size(), 2u);
    EXPECT_EQ(city->GetCargo().back()->m_nSourceCityId, 77) << "a repeat delivery moves to the end";
}

TEST_F(CityTest, FreighterDeliversThePopulationOfTheCityItCameFrom) {
    buildtest::AddUnitXml(unitset, "<Unit><InternalName>Ship</InternalName><CargoCapacity>1</CargoCapacity></Unit>");
    CCity* home = AddCity(1, 12.0f);
    CCity* other = AddCity(1, 8.0f);
    auto made = std::make_unique<CUnit>();
    made->SetTemplateByName(L"Ship");
    made->SetOwner(1);
    // The pointer is taken before the move, as the world owns the ship from AttachObject on.
    CUnit* ship = made.get();
    ASSERT_NE(w.world->AttachObject(std::move(made), 0), 0);
    // Leaving a city loads the ship and entering one unloads it. The return to home must therefore
    // add nothing, and the ship has to leave home again to carry its population of 12 to the other
    // city.
    ship->SetContainer(home->GetObjectId(), false);
    ship->SetContainer(0, false);
    ship->SetContainer(home->GetObjectId(), false);
    EXPECT_TRUE(home->GetCargo().empty()) << "cargo from the city itself adds nothing";
    ship->SetContainer(0, false);
    ship->SetContainer(other->GetObjectId(), false);
    ASSERT_EQ(other->GetCargo().size(), 1u);
    EXPECT_EQ(other->GetCargo().front()->m_nSourceCityId, home->GetObjectId());
    EXPECT_FLOAT_EQ(other->GetCargo().front()->m_fValue, 12.0f);
}

TEST_F(CityTest, CaptureCleanUpDropsOwnerBoundBuildingsAndTheQueue) {
    CBuildingDescription* palace = AddBuilding("Palace", 5);
    CBuildingDescription* farm = AddBuilding("Farm", 5);
    // This flag is the only difference between the two buildings, and it is what makes capture
    // remove the Palace and spare the Farm.
    palace->m_bFlag = true;
    CCity* city = AddCity();
    city->AddBuilding(*palace);
    city->AddBuilding(*farm);
    city->AddBuildOrder(L"Farm");
    city->FindOrAddBuildCompletion(L"Farm");
    city->CleanUpAfterCapture();
    EXPECT_EQ(city->GetBuildings(), std::vector<const CBuildingDescription*>{farm});
    EXPECT_EQ(city->GetBuildQueueCount(), 0);
    EXPECT_TRUE(city->GetBuildCompletions().empty());
}

// Records

namespace {

// A "Y8" section of the version by hand, then the owned-object part.
CByteStream OldCitySection(int version, const CCity& base) {
    CByteStream s;
    s.WriteTag("Y8");
    s.WriteInt16(static_cast<int16_t>(version));
    // The name is wide text from version 4 on and ANSI before, while the queue and building names
    // further down are ANSI in all six versions.
    if (version >= 4) {
        s.WriteUnicodeString(L"Ur");
    } else {
        s.WriteAnsiString(L"Ur");
    }
    s.WriteInt32(2);
    s.WriteBool(true);
    s.WriteBool(true);
    s.WriteFloat(7.0f);
    s.WriteFloat(1.5f);
    s.WriteFloat(0.5f);
    s.WriteBool(true);
    if (version >= 5) s.WriteBool(true);
    if (version >= 6) s.WriteUnicodeString(L"Farm");
    if (version >= 3) {
        s.WriteInt32(9);
        s.WriteFloat(1.0f);
        s.WriteFloat(2.0f);
        s.WriteInt32(0);
        s.WriteFloat(0.0f);
        s.WriteFloat(0.0f);
        s.WriteInt32(5);
    }
    s.WriteInt32(1);
    s.WriteAnsiString(L"Rifle");
    s.WriteInt32(1);
    CBuildCompletion(L"Rifle", 3.0f).Write(s);
    s.WriteInt32(2);
    s.WriteAnsiString(L"Farm");
    s.WriteAnsiString(L"Unknown");
    // The qualified call writes the base class part alone; an unqualified one would dispatch to
    // the city's own Serialize and nest a whole city section here.
    base.CPoiObject::Serialize(s);
    s.SetPosition(0);
    return s;
}

}  // namespace

TEST_F(CityTest, SaveSectionReadsEveryVersion) {
    AddBuilding("Farm", 5);
    CCity* base = AddCity();
    for (int version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        CByteStream s = OldCitySection(version, *base);
        CCity city;
        city.Deserialize(s);
        // No overrun means the reader asked for no field that this version lacks.
        ASSERT_FALSE(s.HasOverrun());
        EXPECT_EQ(city.GetName(), L"Ur");
        EXPECT_FLOAT_EQ(city.GetPopulation(), 7.0f);
        EXPECT_EQ(city.IsProducingWealth(), version >= 5);
        EXPECT_EQ(city.GetBuildingToRemove(), version >= 6 ? L"Farm" : L"");
        int ground = 0;
        SMapPoint point;
        city.GetGroundRallyPoint(ground, point);
        EXPECT_EQ(ground, version >= 3 ? 9 : 0);
        // Rifle is not in this test's unit set, yet the queue keeps it by name. Buildings are
        // resolved instead, so of the two written only Farm survives.
        EXPECT_EQ(city.GetBuildQueueItem(0), L"Rifle");
        EXPECT_EQ(city.GetBuildings().size(), 1u) << "an unknown building is dropped";
    }
    // Round trip of the current form.
    base->SetProduceWealth(true);
    base->AddBuildOrder(L"Farm");
    CByteStream s;
    base->Serialize(s);
    s.SetPosition(0);
    CCity copy;
    copy.Deserialize(s);
    EXPECT_FALSE(s.HasOverrun());
    EXPECT_TRUE(copy.IsProducingWealth());
    EXPECT_EQ(copy.GetBuildQueueItem(0), L"Farm");
}

TEST_F(CityTest, ForeignFlatHidesTheOwnersChoicesButNotRefugeesAndBuildings) {
    CBuildingDescription* farm = AddBuilding("Farm", 5);
    AddUnit("Rifle", 25);
    CCity* city = AddCity();
    city->AddBuilding(*farm);
    city->SetRefugees(2.0f);
    city->SetRepeatProduction(true);
    city->SetProduceWealth(true);
    city->AddBuildOrder(L"Rifle");
    city->FindOrAddBuildCompletion(L"Rifle").m_fAccumulatedProduction = 4.0f;
    struct Case {
        int player;
        int detail;
        bool own;
    } cases[] = {{2, enumDetailForeign, false}, {1, enumDetailOwnTurn, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        CCity_ServerToPlayerFlat flat;
        city->FillServerToPlayerFlat(flat, c.player, c.detail);
        // The filled flat does not own the completion records; they stay with the city, which
        // fills the next case from them again.
        EXPECT_FALSE(flat.OwnsRecords());
        CByteStream s;
        flat.Serialize(s);
        s.SetPosition(0);
        CCity_ServerToPlayerFlat read;
        read.Deserialize(s);
        ASSERT_FALSE(s.HasOverrun());
        EXPECT_EQ(read.m_bRepeatProduction, c.own);
        EXPECT_EQ(read.m_bProduceWealth, c.own);
        EXPECT_EQ(read.m_lstBuildOrders.size(), c.own ? 1u : 0u);
        EXPECT_EQ(read.m_lstBuildCompletions.size(), c.own ? 1u : 0u);
        EXPECT_FLOAT_EQ(read.m_fRefugees, 2.0f);
        EXPECT_EQ(read.m_lstBuildingNames, std::vector<CString>{L"Farm"});

        CCity copy;
        copy.ApplyServerToPlayerFlat(read);
        EXPECT_EQ(copy.GetBuildQueueCount(), c.own ? 1 : 0);
        EXPECT_EQ(copy.GetBuildings().size(), 1u);
        EXPECT_FALSE(read.OwnsRecords()) << "mode 1 hands the records over; others free them";
    }
}

TEST_F(CityTest, OwnerFlatOfEveryVersionSetsTheServersCity) {
    CCity* city = AddCity();
    for (int version = 1; version <= 3; ++version) {
        SCOPED_TRACE(version);
        // Both values are set again for each version, so an old record that lacks the field can be
        // seen to clear them.
        city->SetBuildingToRemove(L"Farm");
        city->SetProduceWealth(true);
        CByteStream s;
        s.WriteTag("XH");
        s.WriteInt32(version);
        s.WriteBool(true);
        if (version >= 2) s.WriteBool(true);
        if (version >= 3) s.WriteUnicodeString(L"Mill");
        // Three targets follow, each an id; only the first two carry a point as well.
        for (int i = 0; i < 3; ++i) {
            s.WriteInt32(0);
            if (i < 2) {
                s.WriteFloat(4.0f);
                s.WriteFloat(5.0f);
            }
        }
        s.WriteInt32(1);
        s.WriteAnsiString(L"Rifle");
        CPoiObject_PlayerToServerFlat base;
        // The base part names the city by its id, tying the record to the object it is applied to.
        base.m_iId = city->GetObjectId();
        base.Serialize(s);
        s.SetPosition(0);
        CCity_PlayerToServerFlat flat;
        flat.Deserialize(s);
        ASSERT_FALSE(s.HasOverrun());
        ASSERT_TRUE(city->ApplyRecord(flat));
        EXPECT_EQ(city->GetBuildingToRemove(), version >= 3 ? L"Mill" : L"") << "an old record clears the removal";
        EXPECT_EQ(city->IsProducingWealth(), version >= 2) << "an old record means no wealth";
        EXPECT_EQ(city->GetBuildQueueItem(0), L"Rifle");
    }
}

TEST_F(CityTest, CountsBeyondTheBytesLeftFailTheRecord) {
    for (const char* tag : {"XG", "XH"}) {
        SCOPED_TRACE(tag);
        CByteStream s;
        s.WriteTag(tag);
        s.WriteInt32(tag[1] == 'G' ? 4 : 3);
        if (tag[1] == 'G') {
            s.WriteUnicodeString(L"X");
            s.WriteInt32(0);
            s.WriteBool(false);
            s.WriteBool(false);
            s.WriteFloat(0.0f);
            s.WriteFloat(0.0f);
            s.WriteUnicodeString(L"");
        } else {
            s.WriteBool(false);
            s.WriteBool(false);
            s.WriteUnicodeString(L"");
            for (int i = 0; i < 8; ++i) s.WriteInt32(0);
        }
        // This is 2147483647, the largest signed 32-bit count, with no bytes behind it. Sizing a
        // list from it before comparing it with the bytes left would ask for a huge allocation.
        s.WriteInt32(0x7FFFFFFF);
        s.SetPosition(0);
        EXPECT_EQ(s.ReadObject(nullptr), nullptr);
        EXPECT_TRUE(s.HasOverrun());
    }
}
