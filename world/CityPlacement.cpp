// Where the random world builder puts cities on a land or along a sea.
#include <algorithm>

#include "platform/Random.h"
#include "world/Geo.h"
#include "world/WorldBuilderObjects.h"
#include "world/WorldDesc.h"

namespace {

// Draws a placement makes at most before it gives up without a city.
constexpr int kMaxCityDraws = 2000;

std::unique_ptr<CBaseObject> MakeCity(const wchar_t* name, float x, float y) {
    IWorldFactory* factory = GetWorldFactory();
    std::unique_ptr<CBaseObject> object = factory ? factory->CreateObject(EObjectClass::City) : nullptr;
    auto* city = dynamic_cast<IWorldPoi*>(object.get());
    if (!city) return nullptr;
    city->SetOwner(0);
    city->SetPosition(x, y);
    if (auto* built = dynamic_cast<IBuiltObject*>(city)) {
        built->SetName(name);
        built->SetPopulation(static_cast<float>(qel::Rand() % 11 + 5));
    }
    return object;
}

// Unit distance to the nearest city (the placement snapshot while one is set).
float NearestCity(CWorldDesc& world, float x, float y) {
    if (!world.m_pPlacementSnapshot) return world.GetDistanceToNearestCity(x, y);
    float best = 1000000.0f;
    for (const CWorldDesc::SPlacedObject& o : *world.m_pPlacementSnapshot)
        if (o.kind == enumPoiCity) best = std::min(best, world.GetDistance(x, y, o.x, o.y));
    return best;
}

}  // namespace

std::unique_ptr<CBaseObject> CGeoLand::CreateCity(bool needBigSea) const {
    auto* world = dynamic_cast<CWorldDesc*>(m_pWorld);
    if (!world) return nullptr;
    // The waters this land touches: a search for a large sea that none of
    // them is could never end well.
    bool coast = false;
    bool bigSea = false;
    for (int id : m_Neighbours) {
        const CGeo* water = world->GetGeo(id);
        if (!water || water->GetType() != enumGeoWater) continue;
        coast = true;
        bigSea = bigSea || water->IsLarge();
    }
    if (needBigSea && !bigSea) return nullptr;
    float minimum = 90.0f;
    for (int draw = 0; draw < kMaxCityDraws; ++draw) {
        int cx = 0;
        int cy = 0;
        if (!GetRandomCell(cx, cy)) return nullptr;
        // A walk that meets no coast (a small map can be all land, or hold
        // only a lake out of the walk's reach) leaves the city inland.
        const bool walked = coast && WalkToCoast(cx, cy);
        if (!walked && needBigSea) continue;
        const float x = cx * 4 + 0.1f;
        const float y = cy * 4 + 0.1f;
        if (NearestCity(*world, x, y) < minimum) {
            minimum -= 2.0f;
            continue;
        }
        if (needBigSea) {
            CIntList waters;
            world->CollectWaterGeoIdsNear(cx, cy, 1, 1, waters);
            bool big = false;
            for (int id : waters) {
                const CGeo* water = world->GetGeo(id);
                big = big || (water && water->IsLarge());
            }
            if (!big) continue;
        }
        return MakeCity(L"X1", x, y);
    }
    return nullptr;
}

std::unique_ptr<CBaseObject> CGeoLand::CreateCityAt(int cx, int cy, float minDistance) const {
    auto* world = dynamic_cast<CWorldDesc*>(m_pWorld);
    if (!world) return nullptr;
    const float x = cx * 4 + 2.0f;
    const float y = cy * 4 + 2.0f;
    if (NearestCity(*world, x, y) <= minDistance) return nullptr;
    return MakeCity(L"X2", x, y);
}

std::unique_ptr<CBaseObject> CGeoWater::CreateCityNear(int cx, int cy) const {
    auto* world = dynamic_cast<CWorldDesc*>(m_pWorld);
    if (!world) return nullptr;
    float minimum = 90.0f;
    for (int draw = 0; draw < kMaxCityDraws; ++draw) {
        int x = cx;
        int y = cy;
        if (!WalkToLand(x, y)) return nullptr;
        const float px = x * 4 + 2.0f;
        const float py = y * 4 + 2.0f;
        if (NearestCity(*world, px, py) < minimum) {
            minimum -= 2.0f;
            continue;
        }
        return MakeCity(L"X3", px, py);
    }
    return nullptr;
}
