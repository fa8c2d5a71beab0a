// make_demomap: writes the shipped demo map. A world of the random world
// builder (land, heights, cities, sites, mountains) on 1600 x 1200 units is
// saved with the map editor's writer (version 10); the players' start
// cities become the map's start locations and the players' units are left
// out. Run from the repository: make_demomap [output] (default
// data/MapsAndScenarios/DemoMap.map).
#include <cstdio>
#include <memory>
#include <string>

#include "app/CommonStateServices.h"
#include "editors/map/MapFileWriter.h"
#include "objects/City.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "server/WorldDescServer.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldBuilder.h"

namespace {

constexpr int kStartLocations = 6;
constexpr int kWidth = 1600, kHeight = 1200;
constexpr unsigned kSeed = 1936;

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
    // A map holds no units: the players' units stay behind.
    for (IWorldPoi* poi : world.GetAllObjects())
        if (poi->GetKind() == enumPoiUnit || poi->GetKind() == enumPoiUnitGroup) world.RemoveObject(poi->GetObjectId());
    CMapFileWriter writer(world, settings);
    writer.SetTitle(L"DemoMap");
    const CString path(qel::Utf8ToWide(output));
    if (const EMapFileSave result = writer.SaveMap(path); result != EMapFileSave::Saved) {
        std::fprintf(stderr, "make_demomap: %s\n", qel::WideToUtf8(CMapFileWriter::GetResultText(result, path)).c_str());
        return 1;
    }
    std::printf("%s: %d start locations\n", output.c_str(), starts);
    services.Uninstall();
    return 0;
}
