/*
 * Fills a world, writes it with CMapFileWriter and checks what reaches the disk. The first test
 * turns the world into text, saves it twice from the same random seed, loads the file into a newly
 * prepared world and compares the two texts. The second makes a save fail for size and then for a
 * refused write, and compares the bytes of the file that was there before. Both work on the one
 * server world held by the kit's state, so a world reference taken before PrepareEditedWorld is
 * not used after it.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "common/CommonStateTestKit.h"
#include "core/BCString.h"
#include "core/BitGrid.h"
#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/FixedTimeId.h"
#include "core/HeaderInformationForMap.h"
#include "editors/map/MapFileWriter.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/Fortification.h"
#include "objects/PoiPD.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "platform/Random.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/RoadChunk.h"
#include "world/ScenarioPopupText.h"

using namespace qel::test;

namespace {

// The file's UID carries the clock; pinned, two saves of one world are equal.
struct PinnedTimeId {
    // As an object on the test's stack, the pin is undone by the destructor even when a failed
    // ASSERT leaves the test early.
    PinnedTimeId() { qel::SetFixedTimeId(L"20260101-120000.0.1"); }
    ~PinnedTimeId() { qel::SetFixedTimeId(CString()); }
};

// Order matters: the state is cleared first, and the settings must be in place before the world is
// built from them. The size is in world units; 400 of them come back as a width of 100 in the
// header check below.
void PrepareEditedWorld(CommonStateKit& kit, bool scenario) {
    kit.state.Clear();
    kit.state.SetWorldBuildDesc(kit.Settings({enumNoviceAI, enumNoviceAI}, 400));
    kit.state.CreateServerWorld(false);
    // FillWorld and Describe find this unitset through g_pCommonState. The reload is prepared with
    // scenario false, so this helper picks none for it.
    if (scenario) kit.state.SetUnitset(kit.state.SelectUnitset(CommonStateKit::kDefaultUnitset, CString(), false));
}

// Hands the object to the world and returns a reference that stays usable while the world keeps
// the object. Position and owner are set first, so AttachObject already sees them.
template <class T>
T& Attach(CWorldDescServer& world, std::unique_ptr<T> object, float x, float y, int owner) {
    object->SetPosition(x, y);
    object->SetOwner(owner);
    // Taken before the move, which leaves the unique_ptr null.
    T& attached = *object;
    world.AttachObject(std::move(object), 0);
    return attached;
}

// Everything of a world a file keeps, as text, so two worlds compare at once
// and a difference shows where it is.
std::string Describe(CWorldDescServer& world) {
    // Floats go out with the stream's default six significant digits, so smaller differences do
    // not show. Lists are written in the order the world holds them, which means a reload that
    // changes the order fails the comparison too.
    std::ostringstream out;
    const CWorldBuildDesc& settings = *world.GetSettings();
    out << "size " << settings.m_iWorldWidth << "x" << settings.m_iWorldHeight << "\n";
    // The cast to int prints a cell as a number; a byte-sized value would go out as a character.
    auto bytes = [&](const char* name, const CByteMap& map) {
        out << name;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x) out << ' ' << int(map.GetCell(x, y));
        out << "\n";
    };
    bytes("terrain", *world.GetTerrainMap());
    bytes("class", *world.GetLandTypeMap());
    bytes("colouring", *world.GetMapColoringMap());
    out << "impassable";
    // Only set cells are listed: one at column 40, row 41 reads "40,41".
    const CBitGrid& grid = world.GetImpassableMaskRef();
    for (int y = 0; y < grid.GetHeight(); ++y)
        for (int x = 0; x < grid.GetWidth(); ++x)
            if (grid.GetCell(x, y)) out << ' ' << x << ',' << y;
    out << "\n";
    for (const auto& p : world.GetMapLinePoints())
        out << "line " << p->m_iX << ',' << p->m_iY << ' ' << int(p->m_byRed) << ' ' << int(p->m_byGreen) << ' '
            << int(p->m_byBlue) << "\n";
    for (const auto& label : world.GetMapLabels())
        out << "label " << Narrow(label->m_strText) << ' ' << label->m_Location.m_fX << ',' << label->m_Location.m_fY
            << ' ' << label->m_iSize << ' ' << label->m_fAlpha << "\n";
    // Ids start at 1 and may have gaps, for which GetRoadChunk gives null. Links are printed as
    // ids, so chunks must come back under their old numbers: with ids 1 and 2, the first chunk of
    // FillWorld's road ends in ">2".
    for (int id = 1; id < world.GetNextRoadChunkId(); ++id)
        if (CRoadChunk* chunk = world.GetRoadChunk(id)) {
            out << "road " << id << ' ' << chunk->m_Location.m_fX << ',' << chunk->m_Location.m_fY;
            for (int link : chunk->m_Links) out << " >" << link;
            out << "\n";
        }
    // Object and container ids are part of the text, so a reload must restore the same ids, not
    // just similar objects. The casts below add a detail for the kinds that have one and print
    // nothing for the rest.
    for (IWorldPoi* poi : world.GetAllObjects()) {
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        out << "object " << poi->GetObjectId() << " kind " << poi->GetKind() << " owner " << poi->GetOwner() << " at "
            << x << ',' << y;
        if (CPoiObject* object = poi->AsPoiObject())
            out << " '" << Narrow(object->GetName()) << "' in " << object->GetContainerId();
        if (auto* site = dynamic_cast<CResourceSource*>(poi)) out << ' ' << Narrow(site->GetResourceName());
        if (auto* city = dynamic_cast<CCity*>(poi)) out << (city->IsStartLocation() ? " start" : "");
        if (auto* point = dynamic_cast<CReinforcementsPoint*>(poi)) out << " point " << point->m_iNumber;
        out << "\n";
    }
    for (const auto& r : world.GetReinforcementUnits())
        out << "reinforcement " << r->m_iLocationId << ' ' << r->m_iPlayer << ' ' << Narrow(r->m_strUnitType) << ' '
            << r->m_iArrivalTurn << "\n";
    // Technologies are found by asking for each one in the unitset. Player 2 is asked as well, so
    // one that moved from player 1 to player 2 would show.
    if (const CUnitset* unitset = g_pCommonState->GetUnitset())
        for (int player = 1; player <= 2; ++player)
            for (const auto& technology : unitset->GetTechnologies())
                if (world.HasPlayerTech(player, technology->GetName()))
                    out << "tech " << player << ' ' << Narrow(technology->GetName()) << "\n";
    for (const auto& text : world.GetPopupTexts()) out << "popup " << Narrow(text->m_strTitle) << "\n";
    return out.str();
}

// A world with a piece of everything the editor makes: painted terrain and
// classes, an impassable patch, colouring, border points, labels, a road,
// mountains, cities (one a start location), an airfield, a fortification and
// sites; a scenario adds units in a city, a reinforcement point and its
// reinforcement, a technology and a popup text.
void FillWorld(CWorldDescServer& world, bool scenario) {
    CByteMap& terrain = *world.GetTerrainMap();
    CByteMap& classes = *world.GetLandTypeMap();
    for (int y = 0; y < terrain.GetHeight(); ++y)
        for (int x = 0; x < terrain.GetWidth(); ++x) {
            // Columns and rows 11 to 89 get terrain 8 to 17, the border 1 to 7. Cell 50,50 gets 8
            // + 400 % 10 = 8 and class 3 + 5 % 4 = 4; cell 0,0 gets terrain 1 and class 5. The
            // changing pattern makes a shifted or swapped axis visible.
            const bool land = x > 10 && x < 90 && y > 10 && y < 90;
            terrain.SetCell(x, y, static_cast<uint8_t>(land ? 8 + (x * 7 + y) % 10 : 1 + (x + y) % 7));
            classes.SetCell(x, y, static_cast<uint8_t>(land ? 3 + (x / 10) % 4 : 5));
        }
    world.GetImpassableMaskRef().SetCell(40, 41, 1);
    world.GetImpassableMaskRef().SetCell(41, 41, 1);
    world.GetMapColoringMap()->SetCell(30, 30, 23);
    world.GetMapColoringMap()->SetCell(31, 30, 9);
    world.CreateMapLinePoint(120.0f, 130.0f, 1.0f, 0.5f, 0.0f);
    world.CreateMapLinePoint(124.0f, 130.0f, 0.0f, 0.0f, 1.0f);
    auto label = std::make_unique<CMapLabel>();
    label->m_strText = L"Isles";
    label->m_Location.SetFromInts(1, 200, 150);
    label->m_iSize = 3;
    label->m_fAlpha = 0.7f;
    world.AddMapLabel(std::move(label));
    // AddLink works in one direction, so the pair is joined from both ends.
    const int a = world.AddRoadChunk(100.0f, 100.0f);
    const int b = world.AddRoadChunk(106.0f, 100.0f);
    world.GetRoadChunk(a)->AddLink(b);
    world.GetRoadChunk(b)->AddLink(a);
    world.PlaceMountainNear(300.0f, 300.0f);
    world.PlaceMountainNear(250.0f, 320.0f);
    CCity& start = Attach(world, std::make_unique<CCity>(), 100.0f, 200.0f, 0);
    start.SetStartLocation(true);
    start.SetName(L"Harbour");
    // Kept by reference because the scenario part puts its units into this city by object id.
    // Owner 1 is also the owner of those units.
    CCity& other = Attach(world, std::make_unique<CCity>(), 200.0f, 100.0f, scenario ? 1 : 0);
    Attach(world, std::make_unique<CAirfield>(), 150.0f, 250.0f, scenario ? 2 : 0);
    Attach(world, std::make_unique<CFortification>(), 260.0f, 150.0f, 0);
    // The first letter picks the position, Gold at x 280 and Food at x 20, so another good added
    // here needs its own case.
    for (const wchar_t* good : {L"Gold", L"Food"}) {
        auto site = std::make_unique<CResourceSource>();
        site->SetResourceName(good);
        Attach(world, std::move(site), good[0] == L'G' ? 280.0f : 20.0f, 200.0f, 0);
    }
    // Comes after terrain, mountains and objects are in place, so the derived maps are worked out
    // from the finished world.
    world.RefreshDerivedMaps(true, true);
    if (!scenario) return;

    const CUnitset* unitset = g_pCommonState->GetUnitset();
    // ASSERT macros need a function that returns void. A failure ends FillWorld only; the caller
    // goes on, with the test already marked as failed.
    ASSERT_NE(unitset, nullptr);
    ASSERT_FALSE(unitset->GetUnitTemplates().empty());
    const CString type = unitset->GetUnitTemplates().front()->GetInternalName();
    for (int i = 0; i < 2; ++i) {
        auto unit = std::make_unique<CUnit>();
        unit->SetTemplateByName(type);
        // Attached at the city's own position first, then moved into it.
        CUnit& placed = Attach(world, std::move(unit), 200.0f, 100.0f, 1);
        placed.SetContainer(other.GetObjectId(), true);
    }
    auto point = std::make_unique<CReinforcementsPoint>();
    point->m_iNumber = 1;
    CReinforcementsPoint& placedPoint = Attach(world, std::move(point), 320.0f, 320.0f, 0);
    auto arrival = std::make_unique<CReinforcementUnit>();
    // The arrival names its point by object id, read from the attached point, so the point has to
    // go in first.
    arrival->m_iLocationId = placedPoint.GetObjectId();
    arrival->m_iPlayer = 1;
    arrival->m_strUnitName = L"First";
    arrival->m_strUnitType = type;
    arrival->m_iArrivalTurn = 4;
    world.AddReinforcementUnit(std::move(arrival));
    ASSERT_FALSE(unitset->GetTechnologies().empty());
    world.AddPlayerTech(1, unitset->GetTechnologies().back()->GetName());
    auto popup = std::make_unique<CScenarioPopupText>();
    popup->m_strTitle = L"Welcome";
    world.AddPopupText(std::move(popup));
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so callers assert a successful save first.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A map and a scenario come back through the game's loaders as they were
// saved, and a second save of the same world writes the same bytes.
TEST(MapFileWriterTest, MapsAndScenariosReloadAsSavedAndSaveTheSameTwice) {
    CommonStateKit kit;
    PinnedTimeId pinned;
    for (bool scenario : {false, true}) {
        SCOPED_TRACE(scenario ? "scenario" : "map");
        PrepareEditedWorld(kit, scenario);
        CWorldDescServer& world = *kit.state.GetServerWorld();
        FillWorld(world, scenario);
        // Kept as a string because the world itself is replaced before the reload.
        const std::string saved = Describe(world);
        const std::string name = scenario ? "Isles.scen" : "Isles.map";
        const CString path = kit.Folder("MapsAndScenarios") + CString(qel::Utf8ToWide(name));
        CMapFileWriter writer(world, *world.GetSettings());
        // The header's filler is drawn from the seeded sequence.
        qel::SRand(7);
        ASSERT_EQ(scenario ? writer.SaveScenario(path) : writer.SaveMap(path), EMapFileSave::Saved);
        const std::string first = ReadBytes(kit.Path("MapsAndScenarios", name));
        // Starts the sequence over. Without this, the second save would draw the numbers after
        // those the first one used, and its filler would differ.
        qel::SRand(7);
        ASSERT_EQ(scenario ? writer.SaveScenario(path) : writer.SaveMap(path), EMapFileSave::Saved);
        const std::string second = ReadBytes(kit.Path("MapsAndScenarios", name));
        // Counts the equal leading bytes. If the second file only has extra bytes at its end, this
        // count still equals the first size, and the size check catches it.
        size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
        EXPECT_EQ(at, first.size()) << "the second save differs at byte " << at;
        EXPECT_EQ(second.size(), first.size());

        // Clears the saved world, so what Describe sees next has to come from the loader.
        PrepareEditedWorld(kit, false);
        ASSERT_TRUE(scenario ? kit.state.LoadScenario(path, CString(), CString(), nullptr)
                             : kit.state.LoadMap(path, nullptr));
        EXPECT_EQ(Describe(*kit.state.GetServerWorld()), saved);

        // The header tells the file lists its title, size and start locations.
        if (!scenario) {
            CHeaderInformationForMap header;
            ASSERT_TRUE(kit.state.ReadMapHeader(path, &header, nullptr));
            EXPECT_EQ(Narrow(header.m_strTitle), "Isles");
            // FillWorld makes two cities but marks only one as a start location.
            EXPECT_EQ(header.m_iPlayers, 1);
            EXPECT_EQ(header.m_iWidth, 100);
            EXPECT_GT(header.m_iPreviewWidth, 0);
        }
    }
}

// A file the loaders would read cut short is not written; a write the disk
// refuses keeps the old file. Both say so.
TEST(MapFileWriterTest, RefusedAndFailedSavesKeepTheOldFile) {
    CommonStateKit kit;
    PrepareEditedWorld(kit, false);
    CWorldDescServer& world = *kit.state.GetServerWorld();
    const CString path = kit.Folder("MapsAndScenarios") + L"Old.map";
    CMapFileWriter writer(world, *world.GetSettings());
    ASSERT_EQ(writer.SaveMap(path), EMapFileSave::Saved);
    // Both failing saves below aim at this same path and must leave exactly these bytes.
    const std::string old = ReadBytes(kit.Path("MapsAndScenarios", "Old.map"));

    // Larger than the loaders read: a big world whose cells do not compress.
    auto big = kit.Settings({enumNoviceAI}, CWorldDesc::kMaxWorldUnits);
    // Taken before std::move gives the settings away, since the writer below needs them.
    CWorldBuildDesc& bigSettings = *big;
    kit.state.SetWorldBuildDesc(std::move(big));
    kit.state.CreateServerWorld(false);
    CWorldDescServer& bigWorld = *kit.state.GetServerWorld();
    qel::SRand(5);
    // Random values from 1 to 24 leave little repetition to compress: a draw of 47 gives 24, and
    // 48 gives 1. The fixed seed makes each run use the same cells.
    for (CByteMap* map : {bigWorld.GetTerrainMap(), bigWorld.GetLandTypeMap(), bigWorld.GetMapColoringMap()})
        for (int y = 0; y < map->GetHeight(); ++y)
            for (int x = 0; x < map->GetWidth(); ++x) map->SetCell(x, y, static_cast<uint8_t>(qel::Rand() % 24 + 1));
    CMapFileWriter bigWriter(bigWorld, bigSettings);
    EXPECT_EQ(bigWriter.SaveMap(path), EMapFileSave::TooLarge);
    EXPECT_EQ(ReadBytes(kit.Path("MapsAndScenarios", "Old.map")), old);
    EXPECT_NE(CMapFileWriter::GetResultText(EMapFileSave::TooLarge, path).Find(L"Old.map"), -1);

    // The disk refuses the write (a file-size limit that root obeys too).
    PrepareEditedWorld(kit, false);
    CWorldDescServer& small = *kit.state.GetServerWorld();
    // Edits the world so that a save that did get through can show up as changed bytes.
    small.GetTerrainMap()->SetCell(3, 3, 12);
    CMapFileWriter smallWriter(small, *small.GetSettings());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write returns an error that the writer can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // Only the soft limit drops, to 64 bytes. The hard limit stays, so the process may raise the
    // soft one again without special rights.
    tight.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const EMapFileSave result = smallWriter.SaveMap(path);
    // Limit and signal handler are put back before any check, because the limit holds for every
    // file the process writes, including test output sent to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, EMapFileSave::WriteFailed);
    EXPECT_EQ(ReadBytes(kit.Path("MapsAndScenarios", "Old.map")), old);
    EXPECT_NE(CMapFileWriter::GetResultText(result, path).Find(L"old file is kept"), -1);
    // Looks through the whole folder, so a temporary file left by any of the three saves would be
    // found.
    for (const auto& entry : std::filesystem::directory_iterator(kit.Path("MapsAndScenarios", "")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}
