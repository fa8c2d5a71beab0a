/*
 * Builds a complete two-player scenario in memory and writes it either to a byte stream or to a
 * file. Both entry points go the same way: MakeTutorialSettings describes the world and its
 * players, BuildTutorialWorld fills a world object with terrain, cities and one unit, and
 * CMapFileWriter writes the two together. The settings are created before the world and so outlive
 * it, which matters because the world is constructed on a plain pointer to them. Nothing is
 * written unless the world could be built.
 */
#include "editors/map/TutorialScenario.h"

#include <cmath>
#include <memory>

#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "editors/map/MapFileWriter.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

// World positions such as those of the cities are in these units, four to a cell; the terrain loop
// divides by the same 4.
constexpr int kTutorialWorldUnits = 400;  // 100 x 100 cells
constexpr uint8_t kTutorialWater = 1;
constexpr uint8_t kTutorialLowLand = 12;
constexpr uint8_t kTutorialHills = 30;

// The owner is a player number as given out in MakeTutorialSettings, 1 or 2, with 0 for an unowned
// town.
struct STutorialCity {
    const wchar_t* name;
    float x, y;
    int owner;
    float population;
};

// Two shores facing each other over a strait, two cities each and one
// unowned town in the middle to take.
const STutorialCity kTutorialCities[] = {
    {L"Harrowgate", 90.0f, 120.0f, 1, 4.0f},  {L"Mirefold", 120.0f, 280.0f, 1, 2.0f},
    {L"Quellmoor", 310.0f, 120.0f, 2, 4.0f},  {L"Tansby", 285.0f, 290.0f, 2, 2.0f},
    {L"Wendle Ford", 200.0f, 200.0f, 0, 1.0f},
};
// Player 1's infantry stands on open land beside Harrowgate, in sight.
constexpr float kTutorialInfantryX = 135.0f, kTutorialInfantryY = 150.0f;

// Fills all 100 x 100 cells, so no earlier terrain shows through. The grids must exist already, as
// the terrain map is dereferenced without a check.
void ShapeTutorialLand(CWorldDescServer& world) {
    CByteMap& terrain = *world.GetTerrainMap();
    const int cells = kTutorialWorldUnits / 4;
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            // A round island cut by a winding strait, joined by a ford in the middle.
            const float dx = static_cast<float>(x) - cells / 2.0f, dy = static_cast<float>(y) - cells / 2.0f;
            // Land needs a radius under 46 cells, and hills one under 20 and more than 12 cells
            // from the strait's middle line. Cell (65, 50) has radius 15 and distance about 19:
            // hills. Cell (49, 30) is only about 0.14 from the line: water. Cell (46, 50) is as
            // close to it, but its dy is 0, so the ford makes it low land.
            const float radius = std::sqrt(dx * dx + dy * dy);
            const float strait = std::fabs(dx - 6.0f * std::sin(static_cast<float>(y) / 9.0f));
            uint8_t value = kTutorialWater;
            if (radius < cells * 0.46f && (strait > 3.0f || std::fabs(dy) < 4.0f))
                value = radius < cells * 0.2f && strait > 12.0f ? kTutorialHills : kTutorialLowLand;
            terrain.SetCell(x, y, value);
        }
    }
}

// Makes fresh settings at each call, owned by the caller.
std::unique_ptr<CWorldBuildDesc> MakeTutorialSettings() {
    auto settings = std::make_unique<CWorldBuildDesc>();
    settings->SetWorldSize(kTutorialWorldUnits, kTutorialWorldUnits);
    settings->m_iMapKind = 2;
    settings->m_strMapTitle = L"Tutorial";
    settings->m_strDescription = L"Learn to move, build and take a town on a small island.";
    settings->m_strUnitsetFileName = kTutorialUnitset;
    static const wchar_t* const kFlags[] = {L"Canada.bmp", L"Brazil.bmp"};
    // Player numbers start at 1 and the flag table at 0, hence p - 1. The city owners and the
    // infantry's owner rely on these numbers.
    for (int p = 1; p <= 2; ++p) {
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = p;
        player->m_iKind = p == 1 ? enumLocalPlayer : enumNoviceAI;
        player->m_strName = p == 1 ? L"Player 1" : L"Player 2";
        player->m_strFlagFile = kFlags[p - 1];
        settings->AddPlayer(std::move(player));
    }
    // Kept apart from the player list, so it has to be changed together with the loop above.
    settings->m_iPlayerCount = 2;
    return settings;
}

// The island, its cities and player 1's infantry; false when the rules set
// has no such unit type.
bool BuildTutorialWorld(const CUnitset& rules, CWorldDescServer& world) {
    // Looked up before anything is created, so a rules set without the type leaves the world
    // untouched.
    const CUnitTemplate* infantry = rules.FindUnitTemplate(kTutorialInfantry);
    if (!infantry) return false;
    world.CreateGrids();
    ShapeTutorialLand(world);
    // Comes after the terrain is written and before objects are placed, so that what is derived
    // from the terrain matches the finished island.
    world.RefreshDerivedMaps(true, true);
    for (const STutorialCity& c : kTutorialCities) {
        auto city = std::make_unique<CCity>();
        city->SetName(c.name);
        city->SetOwner(c.owner);
        city->SetPosition(c.x, c.y);
        city->SetPopulation(c.population);
        world.AttachObject(std::move(city), 0);
    }
    auto unit = std::make_unique<CUnit>();
    unit->SetTemplate(infantry);
    unit->SetHitPointsToMax();
    unit->SetOwner(1);
    unit->SetName(L"1st Rifles");
    unit->SetPosition(kTutorialInfantryX, kTutorialInfantryY);
    // The unit is moved into the world in the next step, which leaves the unique_ptr empty; this
    // plain pointer is the way to reach it afterwards.
    CUnit* placed = unit.get();
    // A result of 0 counts as failure, and then placed must not be used.
    if (world.AttachObject(std::move(unit), 0) == 0) return false;
    placed->SetMovement(world.GetCurrentTime(), kTutorialInfantryX, kTutorialInfantryY, 0.0f, 0.0f);
    return true;
}

}  // namespace

// On false the stream has not been touched, because writing starts only after the world is
// complete.
bool WriteTutorialScenario(const CUnitset& rules, CByteStream& out) {
    const auto settings = MakeTutorialSettings();
    CWorldDescServer world(settings.get());
    world.SizeMaps(kTutorialWorldUnits, kTutorialWorldUnits);
    if (!BuildTutorialWorld(rules, world)) return false;
    CMapFileWriter(world, *settings).WriteScenario(out);
    return true;
}

// Builds its own settings and world and shares nothing with WriteTutorialScenario but the helpers.
bool SaveTutorialScenario(const CUnitset& rules, const CString& path, CString& error) {
    const auto settings = MakeTutorialSettings();
    CWorldDescServer world(settings.get());
    world.SizeMaps(kTutorialWorldUnits, kTutorialWorldUnits);
    if (!BuildTutorialWorld(rules, world)) {
        error = CString(L"The rules set has no unit type \"") + kTutorialInfantry + L"\".";
        return false;
    }
    const EMapFileSave result = CMapFileWriter(world, *settings).SaveScenario(path);
    // The text is set on success as well, so callers must judge by the return value and not by
    // whether error is empty.
    error = CMapFileWriter::GetResultText(result, path);
    return result == EMapFileSave::Saved;
}
