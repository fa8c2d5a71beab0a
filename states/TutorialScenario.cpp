/*
 * Builds a small two-player scenario in memory and writes it to a byte stream.
 * WriteTutorialScenario fills the settings and players, shapes the terrain and makes the cities
 * from a fixed table, and only then writes the header, settings, maps, cities and empty lists. The
 * order of the writes is the format, so a reader must take the parts in the same order.
 * SaveTutorialScenario puts the finished stream in a file.
 */
#include "states/TutorialScenario.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/BCString.h"
#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForScenario.h"
#include "objects/City.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr int32_t kScenarioMagic = 0x11779F2C;
constexpr int kScenarioVersion = 12;
constexpr int kWorldUnits = 400;  // 100 x 100 cells
constexpr uint8_t kWater = 1;
constexpr uint8_t kLowLand = 12;
constexpr uint8_t kHills = 30;

// Positions are in world units, four to a cell, so 200, 200 is cell 50, 50. The owner is a player
// number, 0 for none.
struct STutorialCity {
    const wchar_t* name;
    float x, y;
    int owner;
    float population;
};

// Two shores facing each other over a strait, two cities each and one
// unowned town in the middle to take.
const STutorialCity kCities[] = {
    {L"Harrowgate", 90.0f, 120.0f, 1, 4.0f},  {L"Mirefold", 120.0f, 280.0f, 1, 2.0f},
    {L"Quellmoor", 310.0f, 120.0f, 2, 4.0f},  {L"Tansby", 285.0f, 290.0f, 2, 2.0f},
    {L"Wendle Ford", 200.0f, 200.0f, 0, 1.0f},
};

// The terrain map must already be sized to 100 by 100 cells, since each of them is written here.
void ShapeLand(CWorldDescServer& world) {
    CByteMap& terrain = *world.GetTerrainMap();
    const int cells = kWorldUnits / 4;
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            // A round island cut by a winding strait, joined by a ford in the middle.
            const float dx = static_cast<float>(x) - cells / 2.0f, dy = static_cast<float>(y) - cells / 2.0f;
            const float radius = std::sqrt(dx * dx + dy * dy);
            // Distance along x from the channel's centre line, which swings up to 6 cells to
            // either side of the middle.
            const float strait = std::fabs(dx - 6.0f * std::sin(static_cast<float>(y) / 9.0f));
            uint8_t value = kWater;
            // Rows 47 to 53 skip the strait test, which makes the ford. Hills need a radius under
            // 20 and more than 12 cells to the channel line. At cell 50, 50 the line lies near dx
            // -4, so strait is about 4 and the cell is low land.
            if (radius < cells * 0.46f && (strait > 3.0f || std::fabs(dy) < 4.0f))
                value = radius < cells * 0.2f && strait > 12.0f ? kHills : kLowLand;
            terrain.SetCell(x, y, value);
        }
    }
}

}  // namespace

void WriteTutorialScenario(CByteStream& s) {
    CWorldBuildDesc settings;
    settings.SetWorldSize(kWorldUnits, kWorldUnits);
    settings.m_iMapKind = 2;
    settings.m_strMapTitle = L"Tutorial";
    settings.m_strUnitsetFileName = L"Official 1900-2030.Pellwick.unitset";
    static const wchar_t* const kFlags[] = {L"Canada.bmp", L"Brazil.bmp"};
    for (int p = 1; p <= 2; ++p) {
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = p;
        player->m_iKind = p == 1 ? enumLocalPlayer : enumNoviceAI;
        player->m_strName = p == 1 ? L"Player 1" : L"Player 2";
        player->m_strFlagFile = kFlags[p - 1];
        // Ownership moves to the settings, so player is empty afterwards.
        settings.AddPlayer(std::move(player));
    }
    // Must agree with the players added above and with the header's own count below.
    settings.m_iPlayerCount = 2;

    CWorldDescServer world(&settings);
    world.SizeMaps(kWorldUnits, kWorldUnits);
    ShapeLand(world);
    std::vector<std::unique_ptr<CCity>> cities;
    for (const STutorialCity& c : kCities) {
        auto city = std::make_unique<CCity>();
        city->SetName(c.name);
        city->SetOwner(c.owner);
        city->SetPosition(c.x, c.y);
        city->SetPopulation(c.population);
        cities.push_back(std::move(city));
    }

    s.WriteInt32(kScenarioMagic);
    s.WriteInt32(kScenarioVersion);
    s.WriteAnsiString(L"1.0.1");
    s.WriteStringA(CBCString::GetFixedChecksumText(std::string()));
    CHeaderInformationForScenario header;
    header.m_strTitle = L"Tutorial";
    header.m_iPlayers = 2;
    header.m_strDescription = L"Learn to move, build and take a town on a small island.";
    header.m_strUnitsetFileName = settings.m_strUnitsetFileName;
    header.Write(s);
    settings.Serialize(s);
    s.WriteBool(false);  // no editor view
    world.GetTerrainMap()->SerializeRle(s);
    world.GetLandTypeMap()->SerializeRle2(s);
    world.GetTerrainCodeMap()->SerializeRle2(s);
    world.GetMapColoringMap()->SerializeRle2(s);
    world.GetImpassableMaskRef().Serialize(s);
    // The qualified name calls the base class's version directly, even if CWorldDescServer
    // overrides it.
    world.CWorldDescBase::Serialize(s);
    s.WriteInt32(0);  // popup texts
    s.WriteInt32(0);  // map lines
    s.WriteInt32(0);  // labels
    // The count goes first, 5 here, then the cities in table order.
    s.WriteInt32(static_cast<int32_t>(cities.size()));
    for (const auto& city : cities) city->Serialize(s);
    world.GetRelations().Serialize(s);
    s.WriteInt32(0);  // technologies
    s.WriteInt32(0);  // discovered areas
    s.WriteInt32(0);  // reinforcements
}

// The whole scenario is built in memory before the file is written; the result is SaveToFile's
// alone.
bool SaveTutorialScenario(const CString& path) {
    CByteStream stream;
    WriteTutorialScenario(stream);
    return stream.SaveToFile(path);
}
