/*
 * Tests loading maps and scenarios by writing the files first. WorldFileWriter builds a small
 * world in memory and writes it in the layout of a chosen version; PrepareServer gives the state a
 * new server world, and LoadMap or LoadScenario reads the file into it. The last two tests go
 * through NewGame instead, which also places players and grants technologies. After loading, the
 * checks read the server world, so it must be prepared again before each direct load.
 */
#include <gtest/gtest.h>

#include <map>

#include "CommonStateTestKit.h"
#include "core/BCString.h"
#include "core/BitGrid.h"
#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "objects/City.h"
#include "objects/GameEventsSight.h"
#include "objects/ResourceSource.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"

using namespace qel::test;

namespace {

// The first number of a file, different for maps and scenarios; Write picks one by its scenario
// argument.
constexpr int32_t kMapMagic = 0x37B8AEFA;
constexpr int32_t kScenarioMagic = 0x11779F2C;

// Writes a map or scenario of 100 x 100 cells: all land of height 10 but one
// water cell (50, 50); the objects given; at the version's layout.
struct WorldFileWriter {
    // The world is 400 units wide with 4 units to a cell, which gives the 100 cells; position 202
    // therefore lies in cell 50. The maps must be sized before they are filled. Both players are
    // AI players, numbered 1 and 2, as number 0 stands for no owner in these tests.
    WorldFileWriter() {
        settings.SetWorldSize(400, 400);
        settings.m_strUnitsetFileName = CommonStateKit::kDefaultUnitset;
        for (int p = 1; p <= 2; ++p) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = p;
            player->m_iKind = enumNoviceAI;
            settings.AddPlayer(std::move(player));
        }
        settings.m_iPlayerCount = 2;
        world = std::make_unique<CWorldDescServer>(&settings);
        world->SizeMaps(400, 400);
        world->GetTerrainMap()->Fill(10);
        world->SetTerrain(50, 50, 3);
    }

    // The returned reference stays valid when more objects are added: the vector holds pointers,
    // so its growth moves those and not the cities. The coastal test relies on this by keeping two
    // cities at once.
    CCity& AddCity(float x, float y, int owner) {
        auto city = std::make_unique<CCity>();
        city->SetOwner(owner);
        city->SetPosition(x, y);
        CCity& added = *city;
        objects.push_back(std::move(city));
        return added;
    }
    void AddSite(float x, float y) {
        auto site = std::make_unique<CResourceSource>();
        site->SetPosition(x, y);
        site->SetResourceName(L"Oil");
        objects.push_back(std::move(site));
    }

    // The order of the writes is the file layout, so a block moved or left out shifts everything
    // behind it. Blocks that came with a later version are skipped for an older one. A map of
    // version 6, for example, gets the version text, the checksum, the editor view flag and one of
    // the two zero counts, but neither the colouring map nor the bit grid.
    CByteStream Write(bool scenario, int version) {
        CByteStream s;
        s.WriteInt32(scenario ? kScenarioMagic : kMapMagic);
        s.WriteInt32(version);
        if (version >= 3) s.WriteAnsiString(L"1.0.1");
        if (version >= 2) s.WriteStringA(CBCString::GetFixedChecksumText(std::string()));
        if (scenario) {
            CHeaderInformationForScenario header;
            header.m_strTitle = L"Test";
            header.Write(s);
        } else {
            CHeaderInformationForMap header;
            header.m_strTitle = L"Test";
            header.Write(s);
        }
        settings.Serialize(s);
        // From version 5 the flag is written even when there is no view, since the reader needs it
        // to know whether four floats follow.
        if (version >= 5) s.WriteBool(editorView);
        if (version >= 5 && editorView)
            for (float value : {1.5f, 2.5f, 3.0f, 0.5f}) s.WriteFloat(value);
        world->GetTerrainMap()->SerializeRle(s);
        world->GetLandTypeMap()->SerializeRle2(s);
        world->GetTerrainCodeMap()->SerializeRle2(s);
        if (version >= 9) world->GetMapColoringMap()->SerializeRle2(s);
        // The bit grid entered the two kinds of file at different versions: a map of version 10
        // has it, a scenario of version 10 does not.
        if (version >= (scenario ? 11 : 10)) world->GetImpassableMaskRef().Serialize(s);
        // The qualified name calls the base class's Serialize, whatever the server class may have
        // of its own.
        world->CWorldDescBase::Serialize(s);
        if (scenario && version >= 12) s.WriteInt32(0);
        if (version >= 4) s.WriteInt32(0);
        if (version >= 7) s.WriteInt32(0);
        s.WriteInt32(static_cast<int32_t>(objects.size()));
        for (const auto& object : objects) object->Serialize(s);
        if (scenario) {
            world->GetRelations().Serialize(s);
            s.WriteInt32(static_cast<int32_t>(technologies.size()));
            for (const auto& [player, name] : technologies) {
                s.WriteInt32(player);
                // Technology names are ANSI text up to version 7 and Unicode from version 8.
                if (version <= 7)
                    s.WriteAnsiString(name);
                else
                    s.WriteUnicodeString(name);
            }
            s.WriteInt32(0);
            if (version >= 10) s.WriteInt32(0);
        }
        return s;
    }

    // Declared before world, which is built with a pointer to it, so that it is destroyed after
    // world.
    CWorldBuildDesc settings;
    bool editorView = false;  // the map editor's view written with the file
    std::unique_ptr<CWorldDescServer> world;
    std::vector<std::unique_ptr<CBaseObject>> objects;
    std::vector<std::pair<int, CString>> technologies;  // a scenario's, per player
};

// A state holding a settings record and a server world without its thread.
void PrepareServer(CommonStateKit& kit) {
    // The settings must be in place before the world is created from them. Clearing first drops
    // the previous load, whose objects would otherwise spoil the counts.
    kit.state.Clear();
    kit.state.SetWorldBuildDesc(kit.Settings({enumNoviceAI, enumNoviceAI}, 400));
    kit.state.CreateServerWorld(false);
}

}  // namespace

// The newest accepted versions are 10 for maps and 12 for scenarios, and the next number of each
// must be refused. Reading only the header has to give the same verdict as the full load.
TEST(CommonStateMapsTest, VersionRulesOfMapsAndScenarios) {
    CommonStateKit kit;
    WorldFileWriter writer;
    writer.AddCity(100.0f, 100.0f, 0);
    // Marks one cell so that the grid can be recognised after loading. The version 6 map is
    // written from the same world but without the grid, so there the cell must read 0.
    writer.world->GetImpassableMaskRef().SetCell(7, 9, 1);
    struct Case {
        bool scenario;
        int version;
        bool loads;
    };
    for (const Case& c : {Case{false, 10, true}, Case{false, 11, false}, Case{true, 11, true}, Case{true, 12, true},
                          Case{true, 13, false}, Case{false, 6, true}}) {
        SCOPED_TRACE(std::to_string(c.scenario) + " v" + std::to_string(c.version));
        const CString path = kit.Folder("MapsAndScenarios") + (c.scenario ? L"T.scenario" : L"T.map");
        ASSERT_TRUE(writer.Write(c.scenario, c.version).SaveToFile(path));
        PrepareServer(kit);
        const bool loaded = c.scenario ? kit.state.LoadScenario(path, L"", L"", nullptr)
                                       : kit.state.LoadMap(path, nullptr);
        EXPECT_EQ(loaded, c.loads);
        CHeaderInformationForMap mapHeader;
        CHeaderInformationForScenario scenarioHeader;
        EXPECT_EQ(c.scenario ? kit.state.ReadScenarioHeader(path, &scenarioHeader, nullptr)
                             : kit.state.ReadMapHeader(path, &mapHeader, nullptr),
                  c.loads);
        if (!loaded) continue;
        EXPECT_EQ(CountKind(*kit.state.GetServerWorld(), enumPoiCity), 1);
        // The bit grid comes with maps from version 10 and scenarios from 11.
        EXPECT_EQ(kit.state.GetServerWorld()->GetImpassableMaskRef().GetCell(7, 9),
                  c.version >= (c.scenario ? 11 : 10));
        if (c.scenario) {
            EXPECT_NE(kit.state.GetUnitset(), nullptr);
        }
        EXPECT_TRUE(c.scenario ? scenarioHeader.m_bValid : mapHeader.m_bValid);
    }
}

TEST(CommonStateMapsTest, TheEditorsViewGoesToTheEditorScreen) {
    CommonStateKit kit;
    WorldFileWriter writer;
    // The four values are the floats from WorldFileWriter::Write, printed with six decimals.
    const std::string view = "EditorView 1.500000 2.500000 3.000000 0.500000";
    for (bool scenario : {false, true}) {
        const CString path = kit.Folder("MapsAndScenarios") + (scenario ? L"V.scenario" : L"V.map");
        for (bool saved : {false, true}) {
            writer.editorView = saved;
            ASSERT_TRUE(writer.Write(scenario, scenario ? 12 : 10).SaveToFile(path));
            PrepareServer(kit);
            // The recorder keeps its calls across loads. Without this, the view from the map saved
            // with one would still be there when the scenario without one is checked.
            kit.ui.calls.clear();
            ASSERT_TRUE(scenario ? kit.state.LoadScenario(path, L"", L"", nullptr) : kit.state.LoadMap(path, nullptr));
            EXPECT_EQ(kit.ui.Has(view), saved) << scenario;
        }
    }
}

TEST(CommonStateMapsTest, CityOnWaterMakesLandAndResourcesOffDropsSites) {
    CommonStateKit kit;
    WorldFileWriter writer;
    // 202 / 4 = 50.5, so the city stands on the writer's only water cell. Loading must raise that
    // cell from terrain 3 to 8.
    writer.AddCity(202.0f, 202.0f, 0);  // cell (50, 50), water
    writer.AddSite(300.0f, 300.0f);
    const CString path = kit.Folder("MapsAndScenarios") + L"W.map";
    ASSERT_TRUE(writer.Write(false, 10).SaveToFile(path));

    PrepareServer(kit);
    ASSERT_TRUE(kit.state.LoadMap(path, nullptr));
    EXPECT_EQ(kit.state.GetServerWorld()->GetTerrainAtCell(50, 50), 8);
    EXPECT_EQ(CountKind(*kit.state.GetServerWorld(), enumPoiResourceSource), 1);

    PrepareServer(kit);
    // The first load passed no record and kept the site. This one passes a record with resources
    // off, which drops the site but must leave the city.
    CWorldBuildDesc record;
    record.m_bResources = false;
    ASSERT_TRUE(kit.state.LoadMap(path, &record));
    EXPECT_EQ(CountKind(*kit.state.GetServerWorld(), enumPoiResourceSource), 0);
    EXPECT_EQ(CountKind(*kit.state.GetServerWorld(), enumPoiCity), 1);
}

// The flag takes the regions read with the file: a city beside the one-cell
// lake is inland, one beside a sea of 3,000 cells is coastal.
TEST(CommonStateMapsTest, CoastalFlagsAreWorkedOutFromTheLoadedRegions) {
    CommonStateKit kit;
    WorldFileWriter writer;
    // Turns columns 0 to 29 over the full height into water, 30 x 100 = 3,000 cells in one region.
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 100; ++y) writer.world->SetTerrain(x, y, 3);
    CCity& byLake = writer.AddCity(206.0f, 202.0f, 0);  // cell (51, 50)
    // 130 / 4 gives column 32, so two land columns, 30 and 31, lie between this city and the sea,
    // and it still has to count as coastal.
    CCity& bySea = writer.AddCity(130.0f, 202.0f, 0);   // cell (32, 50)
    // Both flags are saved the wrong way round, so a load that simply kept them would fail for
    // both cities.
    byLake.SetCoastal(true);  // what the file says counts for nothing
    bySea.SetCoastal(false);
    for (bool scenario : {false, true}) {
        SCOPED_TRACE(scenario ? "scenario" : "map");
        const CString path = kit.Folder("MapsAndScenarios") + (scenario ? L"C.scenario" : L"C.map");
        ASSERT_TRUE(writer.Write(scenario, scenario ? 12 : 10).SaveToFile(path));
        PrepareServer(kit);
        ASSERT_TRUE(scenario ? kit.state.LoadScenario(path, L"", L"", nullptr) : kit.state.LoadMap(path, nullptr));
        std::map<int, bool> coastal;  // by cell x
        for (IWorldPoi* poi : kit.state.GetServerWorld()->GetAllObjects())
            if (auto* city = dynamic_cast<CCity*>(poi->AsPoiObject()))
            {
                float x = 0.0f, y = 0.0f;
                city->GetPosition(x, y);
                // The cast comes first, so this is whole-number division: 130 gives 32 and 206
                // gives 51, the keys expected below.
                coastal[static_cast<int>(x) / 4] = city->IsCityCoastal();
            }
        EXPECT_EQ(coastal, (std::map<int, bool>{{32, true}, {51, false}}));
    }
}

TEST(CommonStateMapsTest, TruncatedFilesFailCleanly) {
    CommonStateKit kit;
    WorldFileWriter writer;
    writer.AddCity(100.0f, 100.0f, 0);
    const CByteStream full = writer.Write(true, 12);
    const CString path = kit.Folder("MapsAndScenarios") + L"Cut.scenario";
    // The cuts fall at different depths: 0 leaves nothing, 3 ends inside the first number, and 9
    // ends just after the version number, inside the text that follows. The last one leaves one
    // byte of the closing four-byte count, so a loss at the very end has to be noticed as well.
    for (int length : {0, 3, 9, 200, full.GetLength() / 2, full.GetLength() - 3}) {
        SCOPED_TRACE(length);
        CByteStream cut;
        cut.WriteRaw(full.GetData(), length);
        ASSERT_TRUE(cut.SaveToFile(path));
        PrepareServer(kit);
        EXPECT_FALSE(kit.state.LoadScenario(path, L"", L"", nullptr));
    }
}

namespace {

// Compares addresses, not contents, so a match means that the observer shares the very same event
// object and not an equal copy.
bool Holds(const CPoiObserver& observer, const CGameEvent* wanted) {
    for (const auto& block : observer.GetBlocks())
        for (const CGameEventRef& event : block->m_lstEvents)
            if (event.Get() == wanted) return true;
    return false;
}

// Events are grouped in blocks, so the total is the sum over the blocks and does not depend on how
// they were grouped.
int EventCount(const CPoiObserver& observer) {
    int n = 0;
    for (const auto& block : observer.GetBlocks()) n += static_cast<int>(block->m_lstEvents.size());
    return n;
}

}  // namespace

// A map game: two start cities, each with a neutral city in its sight whose
// server record (saved with the map) holds a server-only first state and a
// visible event. The players get their cities and units; each one's view of
// his neighbour holds the record's shareable events and ends as it is now.
TEST(CommonStateMapsTest, MapGamePlacesPlayersAndSharesWhatTheServerRecordedOfUnownedNeighbours) {
    CommonStateKit kit;
    WorldFileWriter writer;
    for (float corner : {100.0f, 300.0f}) {
        // The start cities are saved without an owner; the new game has to hand one to each
        // player, which the count of owned cities checks later.
        writer.AddCity(corner, corner, 0).SetStartLocation(true);
        // 12 units are 3 cells, close enough for the player who gets the start city to see this
        // one.
        CCity& neutral = writer.AddCity(corner + 12.0f, corner, 0);
        // Observer 0 is the server's own record. It gets two events, one for the server alone and
        // one that players may share, so that the test can tell which of them is passed on.
        CPoiObserver* record = neutral.GetOrAddObserver(0);
        CGameEventRef first = MakeGameEvent<CGameEventInitialState>();
        first->m_bApplied = true;
        record->AddEvent(first);
        auto seen = MakeGameEvent<CGameEventVisible>();
        auto* visible = static_cast<CGameEventVisible*>(seen.Get());
        visible->m_fX = corner + 12.0f;
        visible->m_fY = corner;
        visible->m_fPopulation = neutral.GetPopulation();
        seen->m_bApplied = true;
        record->AddEvent(seen);
    }
    ASSERT_TRUE(writer.Write(false, 10).SaveToFile(kit.Folder("MapsAndScenarios") + L"Start.map"));

    auto settings = kit.Settings({enumLocalPlayer, enumNoviceAI}, 400);
    // Kind 1 goes with a map file; the scenario test at the end uses 2.
    settings->m_iMapKind = 1;
    settings->m_strMapFileName = L"Start.map";
    ASSERT_TRUE(kit.NewGame(std::move(settings)));
    CWorldDescServer& server = *kit.state.GetServerWorld();
    // The AI is stopped before anything is counted, so that its orders cannot change the world
    // during the checks. The lock is declared after the kit and is therefore released before the
    // kit is torn down.
    kit.state.StopAIThread();
    std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());

    // Indexed by player number, so slot 0 stays unused; unowned objects are filtered out by owner
    // > 0.
    int startCities[3] = {};
    int units[3] = {};
    std::vector<CPoiObject*> neutrals;
    for (IWorldPoi* poi : server.GetAllObjects()) {
        const int owner = poi->GetOwner();
        if (poi->GetKind() == enumPoiCity && owner > 0) ++startCities[owner];
        if (poi->GetKind() == enumPoiUnit && owner > 0) ++units[owner];
        if (poi->GetKind() == enumPoiCity && owner == 0) neutrals.push_back(poi->AsPoiObject());
    }
    for (int p : {1, 2}) {
        EXPECT_EQ(startCities[p], 1) << p;
        EXPECT_GT(units[p], 0) << p;
    }
    ASSERT_EQ(neutrals.size(), 2u);

    int shared = 0;
    for (CPoiObject* city : neutrals) {
        const CPoiObserver* record = city->GetObserver(0);
        ASSERT_NE(record, nullptr);
        const CGameEvent* serverOnly = nullptr;
        std::vector<const CGameEvent*> shareable;
        for (const auto& block : record->GetBlocks())
            for (const CGameEventRef& event : block->m_lstEvents) {
                // Sorts the loaded record into what must stay with the server and what must be
                // passed on. Both kinds have to be present, or the checks below would prove
                // nothing.
                if (event->IsServerOnly())
                    serverOnly = event.Get();
                else
                    shareable.push_back(event.Get());
            }
        ASSERT_NE(serverOnly, nullptr);
        ASSERT_FALSE(shareable.empty());
        for (int p : {1, 2}) {
            const CPoiObserver* view = city->GetObserver(p);
            // A player who cannot see this city has nothing to compare. The final count of 2 makes
            // sure that this skip does not let the test pass without checking any view.
            if (!view || !view->IsVisible()) continue;
            ++shared;
            EXPECT_FALSE(Holds(*view, serverOnly)) << p;
            for (const CGameEvent* event : shareable) EXPECT_TRUE(Holds(*view, event)) << p;
            // Shared once: its own sight, the record's events, then how it stands now.
            EXPECT_EQ(EventCount(*view), 2 + static_cast<int>(shareable.size())) << p;
            // The story ends where the city is now.
            CPoiObjectState now;
            city->FillState(now);
            EXPECT_EQ(view->GetState().m_lstCarried, now.m_lstCarried) << p;
            EXPECT_EQ(view->GetState().m_nOwner, 0) << p;
        }
    }
    EXPECT_EQ(shared, 2) << "each player sees the neighbour of his own start city";
}

TEST(CommonStateMapsTest, ANewGameGrantsTheScenariosTechnologiesAndTheFreeResearch) {
    CommonStateKit kit;
    // Returns how many of the unit set's technologies the player has and refills missing with the
    // names of the others, dropping what an earlier call left there.
    auto known = [&kit](int player, std::vector<CString>& missing) {
        int n = 0;
        missing.clear();
        for (const auto& technology : kit.state.GetUnitset()->GetTechnologies()) {
            if (kit.state.GetServerWorld()->PlayerHasTechnology(player, technology->GetName())) ++n;
            else missing.push_back(technology->GetName());
        }
        return n;
    };
    std::vector<CString> missing;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumNoviceAI, enumNoviceAI}, 400)));
    ASSERT_NE(kit.state.GetUnitset(), nullptr);
    const int atStart = known(1, missing);
    // The test needs at least one technology that player 1 lacks in a plain game; otherwise a
    // grant could not be told from the normal start.
    ASSERT_FALSE(missing.empty());
    // A copy and not a reference, because the next call of known clears the vector.
    const CString granted = missing.front();

    // The record's free research: every technology below its cost limit.
    auto rich = kit.Settings({enumNoviceAI, enumNoviceAI}, 400);
    // A limit meant to lie above the technologies' costs, so player 1 must end up with more of
    // them than in the plain game.
    rich->m_iFreeResearchCost = 1000000;
    ASSERT_TRUE(kit.NewGame(std::move(rich)));
    EXPECT_GT(known(1, missing), atStart);

    // A scenario's technologies go to the players it names, and to no other.
    WorldFileWriter writer;
    // Here the cities already belong to players 1 and 2 in the file, unlike the start cities of
    // the map game.
    writer.AddCity(100.0f, 100.0f, 1);
    writer.AddCity(300.0f, 300.0f, 2);
    writer.technologies = {{1, granted}};
    ASSERT_TRUE(writer.Write(true, 12).SaveToFile(kit.Folder("MapsAndScenarios") + L"S.scenario"));
    auto scenario = kit.Settings({enumNoviceAI, enumNoviceAI}, 400);
    scenario->m_iMapKind = 2;
    scenario->m_strMapFileName = L"S.scenario";
    ASSERT_TRUE(kit.NewGame(std::move(scenario)));
    // Player 1 lacked this technology in the plain game, so having it now comes from the scenario.
    // Player 2 is not named in the file and must still be without it.
    EXPECT_TRUE(kit.state.GetServerWorld()->PlayerHasTechnology(1, granted));
    EXPECT_FALSE(kit.state.GetServerWorld()->PlayerHasTechnology(2, granted));
}
