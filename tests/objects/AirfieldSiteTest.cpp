/*
 * Checks how airfields queue, build, pay for, save and lose their improvements, and how resource
 * sites yield goods, hold units and read their records. The airfield tests share a fixture that
 * registers improvements in the unit set and places airfields; building time passes through
 * explicit UpdateTic calls. A test changes the player context, unit set or terrain and then looks
 * at the object's answers. For saved forms, bytes are written by hand to a stream, which is
 * rewound and read into a fresh object; for network records, a filled flat takes the same way and
 * is applied to another object.
 */
#include <gtest/gtest.h>

#include "CityTestKit.h"
#include "core/ByteStream.h"
#include "objects/Airfield.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "rules/AirfieldImprovement.h"
#include "rules/TechnologyDesc.h"

using qel::citytest::CityTest;

namespace {

class AirfieldTest : public CityTest {
protected:
    // Registers an improvement that the unit subset "Std" may build from the start. The unit set
    // takes ownership; the returned pointer lets a test adjust costs, rates or view range
    // afterwards.
    CAirfieldImprovement* AddImprovement(const char* name, float cost) {
        auto record = std::make_unique<CAirfieldImprovement>(&unitset);
        record->m_strInternalName = CString(name);
        record->m_fProductionCost = cost;
        // Taken before the move, which leaves record empty.
        CAirfieldImprovement* raw = record.get();
        unitset.AddAirfieldImprovement(std::move(record));
        unitset.GetInitiallyBuildableAirfieldImprovements().push_back({L"Std", CString(name)});
        return raw;
    }
    CAirfield* AddAirfield(int owner = 1) {
        CAirfield* airfield = w.Add<CAirfield>();
        airfield->SetOwner(owner);
        airfield->SetPosition(60.0f, 60.0f);
        // A new airfield needs its hit points here, since one that is badly damaged cannot launch
        // aircraft.
        airfield->RestoreHitPoints();
        return airfield;
    }
    // Turns until the improvement stands (at most 10).
    int TurnsToBuild(CAirfield& airfield, const CString& name) {
        // A turn is 100 tics of 0.01, so turn 1 runs from 1.00 to 1.99. The improvement is looked
        // for after the last tic of a turn, so the result is a whole number of turns, and -1 if it
        // does not stand after ten.
        for (int turn = 1; turn <= 10; ++turn) {
            for (int tic = 0; tic < 100; ++tic) airfield.UpdateTic(turn + tic * 0.01f, 0.01f);
            if (airfield.CountImprovements(name) == 1) return turn;
        }
        return -1;
    }
};

}  // namespace

TEST_F(AirfieldTest, ImprovementBuildsAtOnePointPerTurnSlowedByShortage) {
    CAirfieldImprovement* tower = AddImprovement("Tower", 2.0f);
    tower->m_costs.SetValue(L"Iron", 4.0f);
    CAirfield* full = AddAirfield();
    full->QueueImprovement(L"Tower");
    // A production cost of 2 at one point per turn takes two turns. With the iron supply at 0.5
    // further down, the rate halves and the same tower takes 2 / 0.5 = 4 turns.
    EXPECT_EQ(TurnsToBuild(*full, L"Tower"), 2);
    // A finished improvement leaves the queue and its progress goes back to zero.
    EXPECT_TRUE(full->GetImprovementQueue().empty());
    EXPECT_FLOAT_EQ(full->GetImprovementProgress(L"Tower"), 0.0f);

    SetStocks(1000.0f, 50.0f / 7.0f, 1000.0f, 1000.0f);  // iron supply 0.5
    CAirfield* short_ = AddAirfield();
    short_->QueueImprovement(L"Tower");
    EXPECT_EQ(TurnsToBuild(*short_, L"Tower"), 4);
    bool notAllowed = false;
    EXPECT_FALSE(short_->CanBuildImprovement(L"Tower", true, &notAllowed)) << "one of each";
    EXPECT_FALSE(notAllowed);
}

TEST_F(AirfieldTest, ForbiddenImprovementBlocksTheQueueAndMakesNothing) {
    AddImprovement("Radar", 1.0f);
    // The improvement was registered for "Std", so moving player 1 to another subset forbids it.
    context.players[1].unitsubset = L"Other";
    CAirfield* airfield = AddAirfield();
    airfield->QueueImprovement(L"Radar");
    EXPECT_EQ(TurnsToBuild(*airfield, L"Radar"), -1);
    // The forbidden entry stays queued after ten turns instead of being dropped, and the idle time
    // earns no money.
    EXPECT_EQ(airfield->GetImprovementQueue().size(), 1u);
    EXPECT_FLOAT_EQ(proxy->GetStore(L"Money"), 0.0f);
}

// Forbidden to the owner's unit subset is told apart from waiting for a
// technology: only the first is hidden from the owner's choices.
TEST_F(AirfieldTest, AMissingTechnologyHoldsAnImprovementBackWithoutForbiddingIt) {
    AddImprovement("Hangar", 1.0f);
    // AddImprovement made the hangar buildable from the start; clearing that list leaves the
    // technology as the one way to it.
    unitset.GetInitiallyBuildableAirfieldImprovements().clear();
    auto jets = std::make_unique<CTechnologyDesc>(&unitset);
    jets->m_strName = L"Jets";
    jets->m_EnableAirfieldImprovements.push_back(L"Hangar");
    unitset.AddTechnology(std::move(jets));
    CAirfield* airfield = AddAirfield();
    // Starts as true so that the check below proves the call wrote false.
    bool notAllowed = true;
    EXPECT_FALSE(airfield->CanBuildImprovement(L"Hangar", true, &notAllowed));
    EXPECT_FALSE(notAllowed);
    // On the server the knowledge is looked up for player 1 through these context sets; once Jets
    // is known there, the hangar can be built.
    context.serverWorld = true;
    context.proxies.insert(1);
    context.proxyKnows.insert({1, L"Jets"});
    EXPECT_TRUE(airfield->CanBuildImprovement(L"Hangar", true, &notAllowed));
    context.players[1].unitsubset = L"Navy";
    // The owner's subset and the name in m_AllowUnitsubset are both Navy here, and the expected
    // answer is a refusal marked as not allowed, although Jets is still known.
    unitset.FindAirfieldImprovement(L"Hangar")->m_AllowUnitsubset.m_names = {L"Navy"};
    EXPECT_FALSE(airfield->CanBuildImprovement(L"Hangar", true, &notAllowed));
    EXPECT_TRUE(notAllowed);
}

TEST_F(AirfieldTest, DamagedAirfieldCannotLaunchAndSaysSo) {
    CAirfield* airfield = AddAirfield();
    airfield->SetName(L"North");
    EXPECT_TRUE(airfield->CanLaunchAirUnits());
    EXPECT_EQ(airfield->GetDescription(), L"\"North\" Airfield");
    airfield->SetHitPoints(1);
    EXPECT_FALSE(airfield->CanLaunchAirUnits());
    EXPECT_EQ(airfield->GetDescription(), L"\"North\" Airfield (Damaged)");
}

TEST_F(AirfieldTest, DisbandedAirfieldPaysNoUpkeepAndDiesAtTurnEnd) {
    AddImprovement("Hangar", 1.0f)->m_perTurn.SetValue(L"Money", -1.0f);
    proxy->AddResource(L"Money", 10.0f);
    CAirfield* kept = AddAirfield();
    kept->AddImprovement(L"Hangar");
    // The upkeep is its rate in the nation's sum, paid there once: its own
    // tics charge nothing more.
    for (int tic = 0; tic < 100; ++tic) kept->UpdateTic(1.0f + tic * 0.01f, 0.01f);
    EXPECT_FLOAT_EQ(proxy->GetStore(L"Money"), 10.0f);
    EXPECT_FLOAT_EQ(kept->GetRateOfGood(L"Money", 1.0f), -1.0f);
    // The signs differ: an upkeep of 1 is -1 as the rate of the good Money but +1 from
    // GetMoneyRate.
    EXPECT_FLOAT_EQ(kept->GetMoneyRate(1.0f), 1.0f);

    CAirfield* airfield = AddAirfield();
    airfield->AddImprovement(L"Hangar");
    // The mark arrives in the player's record, the way an owner's order does. The lambda is called
    // on the spot to fill a temporary record.
    airfield->ApplyRecord([] {
        CAirfield_PlayerToServerFlat flat;
        flat.m_bDisband = true;
        return flat;
    }());
    for (int tic = 0; tic < 100; ++tic) airfield->UpdateTic(2.0f + tic * 0.01f, 0.01f);
    // A marked airfield counts no upkeep from now on, although it has not been removed by this
    // test yet; DisbandIfMarked does that below.
    EXPECT_FLOAT_EQ(airfield->GetMoneyRate(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(airfield->GetRateOfGood(L"Money", 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(proxy->GetStore(L"Money"), 10.0f);
    airfield->DisbandIfMarked();
    EXPECT_TRUE(airfield->IsRemoved());
    EXPECT_EQ(airfield->GetDeathCause(), CAirfield::kDisbandCause);
}

TEST_F(AirfieldTest, SaveSectionOldFormsKeepNameAndMarkOnly) {
    AddImprovement("Tower", 2.0f);
    CAirfield* airfield = AddAirfield();
    airfield->SetName(L"Base");
    airfield->QueueImprovement(L"Tower");
    airfield->AddImprovement(L"Tower");
    // "Gone" is not registered in the unit set, so it must not appear in the copy made through the
    // record at the end.
    airfield->AddImprovement(L"Gone");
    struct Case {
        int firstByte;
        bool lists;
    } cases[] = {{100, false}, {131, false}, {132, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstByte);
        CByteStream s;
        s.WriteTag("Y9");
        if (c.firstByte < 131) {
            s.WriteAnsiString(L"dBase");  // the 8-bit name starts with the byte 'd' (100)
        } else {
            s.WriteByte(static_cast<uint8_t>(c.firstByte));
            s.WriteUnicodeString(L"Base");
        }
        s.WriteBool(true);
        if (c.lists) {
            // Two lists follow, each with its count first. "Unknown" is not in the unit set, so
            // the second list of two names shrinks to one when read.
            s.WriteInt32(1);
            s.WriteUnicodeString(L"Tower");
            s.WriteInt32(2);
            s.WriteUnicodeString(L"Tower");
            s.WriteUnicodeString(L"Unknown");
            s.WriteInt32(0);
        }
        // The qualified call writes the base class part alone, after the hand-written head.
        airfield->CPoiObject::Serialize(s);
        s.SetPosition(0);
        CAirfield copy;
        copy.Deserialize(s);
        ASSERT_FALSE(s.HasOverrun());
        // In the oldest form the byte looked at to choose the form belongs to the name, so its "d"
        // must not be lost.
        EXPECT_EQ(copy.GetName(), c.firstByte < 131 ? L"dBase" : L"Base");
        EXPECT_TRUE(copy.IsDisbanding());
        EXPECT_EQ(copy.GetImprovementQueue().size(), c.lists ? 1u : 0u);
        EXPECT_EQ(copy.GetImprovements().size(), c.lists ? 1u : 0u) << "unknown names are skipped";
    }
    // The current form round-trips, and the owner's record reaches the server.
    CByteStream s;
    CAirfield_ServerToPlayerFlat flat;
    airfield->FillServerToPlayerFlat(flat, 2, enumDetailForeign);
    flat.Serialize(s);
    s.SetPosition(0);
    auto read = s.ReadObject(nullptr);
    ASSERT_NE(read, nullptr);
    CAirfield copy;
    ASSERT_TRUE(copy.ApplyRecord(*static_cast<CBaseObject_Flat*>(read.get())));
    EXPECT_EQ(copy.GetImprovements().size(), 1u);
    EXPECT_EQ(copy.GetImprovementQueue(), std::vector<CString>{L"Tower"});
}

// The sight pass skips a viewer farther away than its reach: a city's and an
// airfield's reach must cover what their buildings let them see, and no more.
TEST_F(AirfieldTest, CityAndAirfieldReachCoversTheirFarthestView) {
    CBuildingDescription* tower = AddBuilding("Tower", 1);
    tower->m_fViewDefault = 90.0f;
    AddImprovement("Mast", 1.0f)->m_fViewDefault = 70.0f;
    CCity* city = AddCity();
    CAirfield* airfield = AddAirfield();
    auto* unit = w.Add<qel::objtest::TestObject>(enumPoiUnit, 2, 180.0f, 100.0f);
    city->AddBuilding(*tower);
    airfield->AddImprovement(L"Mast");
    EXPECT_EQ(city->GetRangeAgainst(*unit), 90.0f);
    // This is the range itself, not a test of distance: the unit is about 126 away from the
    // airfield (120 across, 40 down) and the answer is still 70.
    EXPECT_EQ(airfield->GetRangeAgainst(*unit), 70.0f);
    EXPECT_GE(city->GetSightReach(), 90.0f);
    EXPECT_GE(airfield->GetSightReach(), 70.0f);
    // The upper bound matters too: a huge reach would pass the checks above but make the sight
    // pass skip nobody.
    EXPECT_LT(city->GetSightReach(), 1000.0f);
    EXPECT_LT(airfield->GetSightReach(), 1000.0f);

    // 80 units off, the tower's range shows the unit to the city's owner.
    const std::vector<IWorldPoi*> viewers = {city};
    unit->UpdateWhoSees(1.5f, CWorldDesc::GroupViewers(*w.world, viewers));
    EXPECT_TRUE(unit->IsSeenBy(1));
}

TEST_F(AirfieldTest, DestroyingContentsKillsAircraftAndFreesGroundUnits) {
    CAirfield* airfield = AddAirfield();
    auto* plane = w.Add<qel::objtest::TestObject>(enumPoiUnit, 1, 60.0f, 60.0f);
    auto* tank = w.Add<qel::objtest::TestObject>(enumPoiUnit, 1, 60.0f, 60.0f);
    plane->m_cMove = 'a';
    tank->m_cMove = 'g';
    plane->SetContainer(airfield->GetObjectId(), false);
    tank->SetContainer(airfield->GetObjectId(), false);
    airfield->DestroyContents(CAirfield::kDisbandCause);
    EXPECT_TRUE(plane->IsRemoved());
    EXPECT_FALSE(tank->IsRemoved());
    // Container id 0 means that the tank is in nothing, so it outlives the airfield's contents.
    EXPECT_EQ(tank->GetContainerId(), 0);
}

// Resource sites

TEST_F(CityTest, GoldSiteYieldsMoneyAndNoGold) {
    CResourceSource* site = w.Add<CResourceSource>();
    site->SetResourceName(L"Gold");
    site->SetResourceAmount(3);
    // Three units of gold count as 3 money per turn and as no gold, so the yield is not counted
    // twice.
    EXPECT_FLOAT_EQ(site->GetProductionRate(L"Money", 1.0f), 3.0f);
    EXPECT_FLOAT_EQ(site->GetProductionRate(L"Gold", 1.0f), 0.0f);
    EXPECT_EQ(site->GetGoldAmount(), 3);
    site->SetName(L"Klondike");
    EXPECT_EQ(site->GetDescription(), L"Klondike (3 Gold)");
}

TEST_F(CityTest, SiteHoldsLandUnitsOnLandAndSeaUnitsInOpenWater) {
    w.world->GetTerrainMap()->Fill(1);  // all water
    CResourceSource* sea = w.Add<CResourceSource>();
    sea->SetResourceName(L"Food");
    sea->SetPosition(100.0f, 100.0f);
    EXPECT_FALSE(sea->IsCoastal());
    qel::objtest::TestObject ship(enumPoiUnit, 1);
    ship.m_cMove = 's';
    qel::objtest::TestObject tank(enumPoiUnit, 1);
    tank.m_cMove = 'g';
    EXPECT_TRUE(sea->CanContain(ship));
    EXPECT_FALSE(sea->CanContain(tank));
    w.world->GetTerrainMap()->SetCell(26, 25, 10);  // land next to it
    // The same site answered false before the cell changed, so the answer must follow the terrain.
    // One land cell beside it turns the site from a place for ships into one for land units.
    EXPECT_TRUE(sea->IsCoastal());
    EXPECT_FALSE(sea->CanContain(ship));
    EXPECT_TRUE(sea->CanContain(tank));
}

TEST_F(CityTest, SiteRecordsReadOldAndCurrentForms) {
    CResourceSource site;
    for (bool old : {true, false}) {
        SCOPED_TRACE(old);
        CByteStream s;
        s.WriteTag("Y7");
        if (old) {
            // The old form has no marker: its first byte is the W of the name. The current form
            // starts with 131 instead.
            s.WriteAnsiString(L"Well");
            s.WriteAnsiString(L"Oil");
        } else {
            s.WriteByte(131);
            s.WriteUnicodeString(L"Well");
            s.WriteUnicodeString(L"Oil");
        }
        s.WriteBool(true);
        // The amount that the description and GetOilAmount are expected to show.
        s.WriteInt32(5);
        s.WriteInt32(0);
        s.WriteInt32(0);
        site.CPoiObject::Serialize(s);
        s.SetPosition(0);
        CResourceSource copy;
        copy.Deserialize(s);
        ASSERT_FALSE(s.HasOverrun());
        EXPECT_EQ(copy.GetDescription(), L"Well (5 Oil)");
        EXPECT_EQ(copy.GetOilAmount(), 5);
    }
    site.SetResourceName(L"Iron");
    site.SetResourceAmount(4);
    CResourceSource_ServerToPlayerFlat flat;
    site.FillServerToPlayerFlat(flat, 2, enumDetailForeign);
    CByteStream s;
    flat.Serialize(s);
    s.SetPosition(0);
    auto read = s.ReadObject(nullptr);
    ASSERT_NE(read, nullptr);
    CResourceSource copy;
    ASSERT_TRUE(copy.ApplyRecord(*static_cast<CBaseObject_Flat*>(read.get())));
    EXPECT_EQ(copy.GetIronAmount(), 4);
}
