// make_demomap: writes the shipped demo map. A world of the random world
// builder (land, heights, cities, sites, mountains) on 1600 x 1200 units is
// saved in the map form the game reads (version 10); the players' start
// cities become the map's start locations and the players' units are left
// out. Run from the repository: make_demomap [output] (default
// data/MapsAndScenarios/DemoMap.map).
#include <cstdio>
#include <memory>
#include <string>

#include "app/CommonStateServices.h"
#include "core/BCString.h"
#include "world/BaseObject.h"
#include "core/BitGrid.h"
#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForMap.h"
#include "objects/City.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "server/WorldDescServer.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldBuilder.h"

namespace {

constexpr int32_t kMapMagic = 0x37B8AEFA;
constexpr int kVersion = 10;
constexpr int kStartLocations = 6;
constexpr int kWidth = 1600, kHeight = 1200;
constexpr unsigned kSeed = 1936;

CByteStream WriteMap(CWorldBuildDesc& settings, CWorldDescServer& world) {
    CByteStream s;
    s.WriteInt32(kMapMagic);
    s.WriteInt32(kVersion);
    s.WriteAnsiString(L"1.0.1");
    s.WriteStringA(CBCString::GetFixedChecksumText(std::string()));
    CHeaderInformationForMap header;
    header.m_strTitle = L"DemoMap";
    header.Write(s);
    settings.Serialize(s);
    s.WriteBool(false);  // no map editor view
    world.GetTerrainMap()->SerializeRle(s);
    world.GetLandTypeMap()->SerializeRle2(s);
    world.GetTerrainCodeMap()->SerializeRle2(s);
    world.GetMapColoringMap()->SerializeRle2(s);
    world.GetImpassableMaskRef().Serialize(s);
    world.CWorldDescBase::Serialize(s);
    s.WriteInt32(0);  // line points
    s.WriteInt32(0);  // labels
    std::vector<CBaseObject*> objects;
    for (IWorldPoi* poi : world.GetAllObjects()) {
        const int kind = poi->GetKind();
        if (kind == enumPoiUnit || kind == enumPoiUnitGroup) continue;
        if (auto* object = dynamic_cast<CBaseObject*>(poi)) objects.push_back(object);
    }
    s.WriteInt32(static_cast<int32_t>(objects.size()));
    for (CBaseObject* object : objects) object->Serialize(s);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string output = argc > 1 ? argv[1] : "data/MapsAndScenarios/DemoMap.map";
    qel::SetDataFolder(L"data");
    CCommonStateServices services;
    services.Install();

    CWorldBuildDesc settings;
    settings.SetWorldSize(kWidth, kHeight);
    settings.m_iLandForm = 4;  // large continents
    settings.m_strDescription = L"Six nations on large continents.";
    for (int p = 1; p <= kStartLocations; ++p) {
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = p;
        player->m_iKind = enumNoviceAI;
        settings.AddPlayer(std::move(player));
    }
    settings.m_iPlayerCount = kStartLocations;

    qel::SRand(kSeed);
    CWorldDescServer world(&settings);
    world.CreateGrids();
    world.CreatePlayerProxies();
    CWorldBuilder builder;
    builder.SetWorld(&world);
    builder.Build(true, true, false);
    if (builder.CountPlayersWithoutCity() > 0) {
        std::fprintf(stderr, "make_demomap: a player found no room for a city\n");
        return 1;
    }
    // Each player's first city becomes a start location, the rest neutral cities.
    int starts = 0;
    bool placed[kStartLocations + 1] = {};
    for (IWorldPoi* poi : world.GetAllObjects()) {
        auto* city = dynamic_cast<CCity*>(poi);
        if (!city || city->GetOwner() < 1 || city->GetOwner() > kStartLocations) continue;
        const int owner = city->GetOwner();
        city->SetOwner(0);
        if (placed[owner]) continue;
        placed[owner] = true;
        city->SetStartLocation(true);
        ++starts;
    }
    if (starts < kStartLocations) {
        std::fprintf(stderr, "make_demomap: %d start locations\n", starts);
        return 1;
    }
    if (!WriteMap(settings, world).SaveToFile(CString(qel::Utf8ToWide(output)))) {
        std::fprintf(stderr, "make_demomap: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %d start locations\n", output.c_str(), starts);
    services.Uninstall();
    return 0;
}
