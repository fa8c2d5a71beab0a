// The random world builder's objects: start and neutral cities, mountains,
// forts, resource sites, swamp clearing, free starting units and militia.
#include <algorithm>
#include <cmath>

#include "platform/HostServices.h"
#include "platform/Random.h"
#include "rules/NameLists.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "world/Geo.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldBuilder.h"
#include "world/WorldBuilderObjects.h"
#include "world/WorldDesc.h"

namespace {

// All draws here come from one sequence, so adding, dropping or reordering a call changes what
// every later draw gives.
int BuilderRand() { return qel::Rand(); }
// A cell is 4 world units wide. The cast cuts toward zero: 11.9 gives cell 2, and -3 gives cell 0,
// not -1.
int BuilderCellOf(float v) { return static_cast<int>(v / 4.0f); }

// Passes the neutral-city loop makes at most per wanted city.
constexpr int kNeutralPassesPerCity = 200;
// Redraws of a refused resource candidate before that candidate is given up.
constexpr int kMaxCandidateRedraws = 10;
// Draws of the Pangea start search per player.
constexpr int kMaxPangeaDraws = 2000;
// Cells around a start cell searched for land when none rose within 2.
constexpr int kStartLandSearch = 8;

// A cast across to the second interface; null for an object that lacks it, so callers test the
// result.
IBuiltObject* Built(IWorldPoi* poi) { return dynamic_cast<IBuiltObject*>(poi); }

// Null without a factory. Callers cast the result to IWorldPoi, and a null stays null through that
// cast, so their one test covers a missing object and a wrong type alike.
std::unique_ptr<CBaseObject> Create(EObjectClass objectClass) {
    IWorldFactory* factory = GetWorldFactory();
    return factory ? factory->CreateObject(objectClass) : nullptr;
}

CGeoLand* LandGeoAt(CWorldDesc& world, int cx, int cy) {
    CGeo* geo = world.GetGeoAtCell(cx, cy);
    return geo && geo->GetType() == enumGeoLand ? static_cast<CGeoLand*>(geo) : nullptr;
}

}  // namespace

// Takes the object over, and on a null return it is gone. Callers set position and owner first;
// the name and visibility are set here, before the world receives the object. The returned pointer
// is only borrowed from the world.
IWorldPoi* CWorldBuilder::AttachNew(std::unique_ptr<CBaseObject> object, const CString& name) {
    auto* poi = dynamic_cast<IWorldPoi*>(object.get());
    if (!poi) return nullptr;
    if (IBuiltObject* built = Built(poi)) {
        built->SetName(name);
        const int mode = m_pWorld->GetSettings()->m_iVisibilityMode;
        if (mode == 1 || mode == 2) built->MakeVisibleToAll();
    }
    // AttachObject deletes an object it refuses, so poi must not be used after a 0.
    if (m_pWorld->AttachObject(std::move(object), 0) == 0) return nullptr;
    // Recorded after attaching, so a refused object never enters the snapshot.
    if (m_pWorld->m_pPlacementSnapshot) m_pWorld->m_pPlacementSnapshot->push_back(CWorldDesc::DescribePlaced(*poi));
    return poi;
}

// A player's own number wins; -1, or a player without a record, falls back to the world's setting.
// With a setting of 3, a record of -1 gives 3, while 0 stays 0.
int CWorldBuilder::StartingCitiesOf(int player) const {
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    const CPlayer* record = settings.FindPlayer(player);
    if (!record || record->m_iStartingCities == -1) return settings.m_iStartingCities;
    return record->m_iStartingCities;
}

// Looks at the waters beside the city's cell; one large one is enough. GiveFreeStartingUnits
// chooses its city and unit list by this.
bool CWorldBuilder::IsOnLargeSea(IWorldPoi& city) const {
    float x = 0.0f, y = 0.0f;
    city.GetPosition(x, y);
    CIntList waters;
    m_pWorld->CollectWaterGeoIdsNear(BuilderCellOf(x), BuilderCellOf(y), 1, 1, waters);
    for (int id : waters) {
        const CGeo* geo = m_pWorld->GetGeo(id);
        if (geo && geo->IsLarge()) return true;
    }
    return false;
}

// WrapCell must come first: it rewrites x and y, which are copies here, to the cell IsLandCell
// then reads, and it rejects cells off the map.
bool CWorldBuilder::IsLandCellSafe(int x, int y) const { return m_pWorld->WrapCell(x, y) && m_pWorld->IsLandCell(x, y); }

// Land form 6 puts every player on the largest land, as far apart as a few draws allow, and
// returns early. The other forms place each player on land near the prepared start cell and may
// add a food site. It runs before PlaceNeutralCities, which reads the start marks, and before
// PlaceFortsAndSites, which reads the food count.
void CWorldBuilder::PlaceStartCities(float spacing) {
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    const int players = std::clamp(settings.m_iPlayerCount, 0, 10);
    const bool startLocations = settings.m_iMapKind == 1;
    m_iFoodCounter = 0;
    // On a map of kind 1 the city gets owner 0, and only the one passed with mark becomes a start
    // location, so a player's extra cities stay ordinary neutral ones.
    auto makeCity = [&](std::unique_ptr<CBaseObject> object, int owner, float population, bool mark) {
        auto* city = dynamic_cast<IWorldPoi*>(object.get());
        if (!city) return;
        city->SetOwner(startLocations ? 0 : owner);
        if (IBuiltObject* built = Built(city)) {
            built->SetPopulation(population);
            if (startLocations && mark) built->SetStartLocation(true);
        }
        AttachNew(std::move(object), TakeCityName());
    };
    if (m_iLandForm == 6) {
        const CGeo* largest = nullptr;
        for (const auto& geo : m_pWorld->GetGeoList())
            if (geo->GetType() == enumGeoLand && (!largest || geo->m_iCellCount > largest->m_iCellCount))
                largest = geo.get();
        if (!largest) return;
        // The centre counts as a taken location, so the first player's candidates already have
        // something to be measured against.
        m_Locations.emplace_back(settings.m_iWorldWidth / 2.0f, settings.m_iWorldHeight / 2.0f);
        for (int player = 1; player <= players; ++player) {
            bool have = false;
            CLocation best;
            float bestDistance = -1.0f;
            // Up to four cells on the largest land are accepted, and the one farthest from its
            // nearest taken location wins: of 40, 90, 60 and 75, the second. A miss costs a draw
            // but no acceptance, and the cap on draws ends the search where free cells are rare.
            for (int accepted = 0, draws = 0; accepted < 4 && draws < kMaxPangeaDraws; ++draws) {
                int x = 0, y = 0;
                if (!FindFreeCell(static_cast<int>(spacing), x, y)) continue;
                const CGeo* geo = m_pWorld->GetGeoAtCell(x, y);
                if (geo != largest) continue;
                ++accepted;
                const float nearest = DistanceToLocations(x, y);
                if (nearest > bestDistance) {
                    bestDistance = nearest;
                    best = CLocation(x * 4.0f, y * 4.0f);
                    have = true;
                }
            }
            if (!have) continue;
            // Added before the next player's turn, so later cities keep away from this one too.
            m_Locations.push_back(best);
            std::unique_ptr<CBaseObject> object = Create(EObjectClass::City);
            if (auto* city = dynamic_cast<IWorldPoi*>(object.get())) city->SetPosition(best.m_fX, best.m_fY);
            makeCity(std::move(object), player, 15.0f, true);
        }
        return;
    }
    // Without a coast on a large sea (no sea of a small map is large) a start
    // city stands on whatever coast its land has.
    auto createStartCity = [](const CGeoLand& geo) {
        std::unique_ptr<CBaseObject> city = geo.CreateCity(true);
        return city ? std::move(city) : geo.CreateCity(false);
    };
    for (int player = 1; player <= players; ++player) {
        // A negative start cell marks a player without one; no city is made for that player here.
        if (m_StartX[player] < 0) continue;
        int geoId = m_pWorld->FindNearestLandGeoId(m_StartX[player], m_StartY[player], 2, 2);
        if (geoId == 0) geoId = m_pWorld->FindNearestLandGeoId(m_StartX[player], m_StartY[player], kStartLandSearch,
                                                               kStartLandSearch);
        CGeoLand* geo = m_pWorld->GetGeoLand(geoId);
        if (!geo) continue;  // no land rose near the start cell
        // PlaceNeutralCities refuses lands with this mark. Where two players share a land, the
        // later number replaces the earlier.
        geo->m_iStartPlayer = player;
        makeCity(createStartCity(*geo), player, 10.0f, true);
        // Counts from 1 because the marked city is already made: 3 asked for gives two more, and 0
        // or 1 gives none.
        for (int i = 1; i < StartingCitiesOf(player); ++i) makeCity(createStartCity(*geo), player, 10.0f, false);
        if (!settings.m_bResources) continue;
        int x = 0, y = 0;
        if (!geo->GetRandomCell(x, y)) continue;
        // The wanted gap to cities and sites starts at 80 and shrinks by 5 with each redraw. After
        // 16 redraws it is 0, which any distance meets, so the loop ends even on a crowded land.
        for (float u = 80.0f; m_pWorld->DistanceToNearestCityOrSite(x * 4.0f, y * 4.0f) < u; u -= 5.0f) {
            if (!geo->GetRandomCell(x, y)) break;
        }
        std::unique_ptr<CBaseObject> object = Create(EObjectClass::ResourceSource);
        auto* site = dynamic_cast<IWorldPoi*>(object.get());
        if (!site) continue;
        // Gives 5 to 8.
        const int amount = BuilderRand() % 4 + 5;
        site->SetPosition(x * 4.0f, y * 4.0f);
        if (IBuiltObject* built = Built(site)) built->SetResource(L"Food", amount);
        // Only a site the world accepted counts toward the food target.
        if (AttachNew(std::move(object), MakeFoodSiteName())) m_iFoodCounter += amount;
    }
}

// Marks each owner of a standing city, then counts the unmarked players. Slot 0 is unused, so a
// player's number is the index. With random locations, a player who asks for no cities is not
// counted as lacking one.
int CWorldBuilder::CountPlayersWithoutCity() const {
    const int players = std::clamp(m_pWorld->GetSettings()->m_iPlayerCount, 0, 10);
    std::vector<bool> owns(static_cast<size_t>(players) + 1, false);
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        const int owner = poi->GetOwner();
        if (poi->GetKind() == enumPoiCity && !poi->IsRemoved() && owner >= 1 && owner <= players)
            owns[static_cast<size_t>(owner)] = true;
    }
    const bool randomLocations = m_pWorld->GetSettings()->m_bRandomCityLocations;
    int homeless = 0;
    for (int player = 1; player <= players; ++player)
        homeless += !owns[static_cast<size_t>(player)] && (!randomLocations || StartingCitiesOf(player) > 0);
    return homeless;
}

// Each pass tries one point. On land the city goes to that cell; on a large sea it goes to a shore
// nearby. Lands of start players and small lands are refused. The pass limit ends the loop when
// the map has no room for the target.
void CWorldBuilder::PlaceNeutralCities() {
    const int players = std::clamp(m_pWorld->GetSettings()->m_iPlayerCount, 0, 10);
    // The count starts with the start cities (two a player). With random city
    // locations there are none: the players' cities come from the cities
    // made here, so at least as many as they ask for are wanted.
    int k = 2 * players;
    int target = m_iTargetCities;
    if (m_pWorld->GetSettings()->m_bRandomCityLocations) {
        k = 0;
        int wanted = 0;
        for (int player = 1; player <= players; ++player) wanted += StartingCitiesOf(player);
        target = std::max(target, wanted);
    }
    int j = BuilderRand() % 16;
    bool failed = false;
    int failures = 0;
    int coastal = 0;
    // Twenty cities still wanted allow 200 * 20 + 1000 = 5000 passes.
    const int maxPasses = kNeutralPassesPerCity * std::max(1, target - k) + 1000;
    for (int pass = 0; k < target && pass < maxPasses; ++pass) {
        // After a refused land, j stands still for four passes, so the same sector is tried again;
        // then the walk goes on.
        if (failures > 3) {
            failed = false;
            failures = 0;
        }
        const CLocation point = BuilderRand() % 2 == 0 ? m_pWorld->RandomCellInSector(j) : m_pWorld->FindOpenSpot();
        if (failed) {
            ++failures;
        } else {
            ++j;
            if (BuilderRand() % 5 == 0) ++j;
        }
        // The share of cities made from sea points, softened by the 3s, steers the mix. At k = 0
        // it is 1, and 60% of sea points are skipped. With four players k starts at 8, giving 3/11
        // = 0.27, and half of the land points are skipped. Between 0.3 and 0.45 both pass.
        const float r = static_cast<float>(coastal + 3) / static_cast<float>(k + 3);
        const int c = BuilderRand() % 100;
        const int cx = BuilderCellOf(point.m_fX);
        const int cy = BuilderCellOf(point.m_fY);
        const bool land = IsLandCellSafe(cx, cy);
        if (!land && r > 0.45f && c < 60) continue;
        if (land && r < 0.3f && c < 50) continue;
        if (land) {
            CGeoLand* geo = LandGeoAt(*m_pWorld, cx, cy);
            if (!geo || geo->m_iStartPlayer != 0 || geo->m_iCellCount <= 45) {
                failed = true;
                continue;
            }
            // The city draws its population, the name its pick: each in its
            // own statement, so every compiler draws them in one order.
            std::unique_ptr<CBaseObject> city = geo->CreateCityAt(cx, cy, 60.0f);
            if (city && AttachNew(std::move(city), TakeCityName())) ++k;
            continue;
        }
        // A point off the map also arrives here, since it is not land. Small waters are passed
        // over without holding the sector.
        CGeo* water = m_pWorld->GetGeoAtCell(cx, cy);
        if (!water || water->GetType() != enumGeoWater || !water->IsLarge()) continue;
        std::unique_ptr<CBaseObject> object = static_cast<CGeoWater*>(water)->CreateCityNear(cx, cy);
        auto* city = dynamic_cast<IWorldPoi*>(object.get());
        if (!city) continue;
        const CString name = TakeCityName();
        float x = 0.0f, y = 0.0f;
        city->GetPosition(x, y);
        // The city stands where the shore search put it, not at the drawn point, so its land is
        // looked up from its own position.
        const CGeoLand* geo = LandGeoAt(*m_pWorld, BuilderCellOf(x), BuilderCellOf(y));
        if (!geo || geo->m_iStartPlayer != 0 || geo->m_iCellCount < 45) {
            failed = true;  // the discarded city goes with its object
            continue;
        }
        if (AttachNew(std::move(object), name)) {
            ++k;
            ++coastal;
        }
    }
}

// Hands existing cities to players and sets them to the start population of 10. A picked city
// leaves the list, so none is given twice; when cities run short, the lower player numbers are
// served first.
void CWorldBuilder::GiveRandomCityLocations() {
    std::vector<IWorldPoi*> cities;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects())
        if (poi->GetKind() == enumPoiCity) cities.push_back(poi);
    const int players = std::clamp(m_pWorld->GetSettings()->m_iPlayerCount, 0, 10);
    for (int player = 1; player <= players; ++player) {
        for (int i = 0; i < StartingCitiesOf(player) && !cities.empty(); ++i) {
            const size_t pick = static_cast<size_t>(BuilderRand()) % cities.size();
            IWorldPoi* city = cities[pick];
            city->SetOwner(player);
            if (IBuiltObject* built = Built(city)) built->SetPopulation(10.0f);
            cities.erase(cities.begin() + static_cast<std::ptrdiff_t>(pick));
        }
    }
}

// Walks 10 to 17 steps in one fixed direction, drawn as 0.0 to 6.2 radians, nearly a full circle.
// Each step sets a mountain at the point and six around it, and half the time three more to one
// side, which makes the ridge uneven.
void CWorldBuilder::AddMountainChain(float x, float y) {
    const float a = static_cast<float>(BuilderRand() % 63) / 10.0f;
    const int steps = BuilderRand() % 8 + 10;
    for (int step = 0; step < steps; ++step) {
        m_pWorld->PlaceMountainNear(x, y);
        const int cx = BuilderCellOf(x);
        const int cy = BuilderCellOf(y);
        // Offsets are in cells from the step's cell: cx = 10 and dx = 9 give x = 76.
        auto place = [&](int dx, int dy) {
            m_pWorld->PlaceMountainNear(static_cast<float>((cx + dx) * 4), static_cast<float>((cy + dy) * 4));
        };
        place(9, 0);
        place(-9, 0);
        place(4, -5);
        place(-4, -5);
        place(4, 5);
        place(-4, 5);
        if (BuilderRand() % 2 == 0) {
            place(12, -5);
            place(8, -10);
            place(0, -10);
        }
        // A step is 16 units along the direction plus a shift of -8 to 8 on each axis, so the line
        // wavers without turning.
        x += std::sin(a) * 16.0f + static_cast<float>((BuilderRand() % 5 - 2) * 4);
        y += std::cos(a) * 16.0f + static_cast<float>((BuilderRand() % 5 - 2) * 4);
    }
}

// Chains grow with the setting and the map's area: 0.5 on 200 by 150 cells gives 0.5 * 0.3 * 30000
// / 1000 = 4.5, so 4 chains.
void CWorldBuilder::AddMountains() {
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    float x = settings.m_fMountains;
    // The part above 0.75 counts twice: 0.9 becomes 1.05.
    if (x > 0.75f) x += x - 0.75f;
    const int chains = static_cast<int>(x * 0.3f * static_cast<float>(m_iCellsY) * static_cast<float>(m_iCellsX) / 1000.0f);
    for (int i = 0; i < chains; ++i) {
        // The lower bound of 1 keeps the remainder defined for a world of size 0.
        const float y = static_cast<float>(BuilderRand() % std::max(1, settings.m_iWorldHeight));
        const float px = static_cast<float>(BuilderRand() % std::max(1, settings.m_iWorldWidth));
        AddMountainChain(px, y);
    }
    // Done once after the last chain. The terrain codes are left as they are; mountains and then
    // cities are registered in the grid again before the node classes are refreshed.
    m_pWorld->RefreshDerivedMaps(false, true);
    m_pWorld->RefreshNodeClasses();
}

// Sets resource targets from the total city population, so the cities must already stand. Forts
// come first and do not depend on the resource setting; sites are then added until each resource
// reaches its target or runs out of spots.
void CWorldBuilder::PlaceFortsAndSites() {
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    float population = 0.0f;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects())
        if (poi->GetKind() == enumPoiCity)
            if (IBuiltObject* built = Built(poi)) population += built->GetPopulation();
    auto density = [](int percent) { return 1.0f + static_cast<float>(percent) / 100.0f; };
    // Dividing by the city density offsets the population that a denser setting brings: 240 at 20
    // percent counts as 200, plus a draw of 0 to 9.
    const int base = static_cast<int>(static_cast<float>(BuilderRand() % 10) + population / density(settings.m_iCityDensity));
    const float b = static_cast<float>(base);
    int targets[4];  // iron, food, gold, oil
    // With a base of 200 and density 0, gold aims at about 30 plus 0 to 3. The draws run gold,
    // iron, food, oil, unlike the array's order.
    targets[2] = static_cast<int>(static_cast<float>(BuilderRand() % 4) + density(settings.m_iGoldDensity) * b * kGoldPlacementFactor);
    targets[0] = static_cast<int>(static_cast<float>(BuilderRand() % 4) + density(settings.m_iIronDensity) * b * kIronPlacementFactor);
    targets[1] = static_cast<int>(static_cast<float>(BuilderRand() % 4) + density(settings.m_iFoodDensity) * b * kFoodPlacementFactor);
    targets[3] = static_cast<int>(static_cast<float>(BuilderRand() % 4) + density(settings.m_iOilDensity) * b * kOilPlacementFactor);

    // A negative land density means no forts and takes no draw. A world of 2000 by 1000 at density
    // 50 gives 2 * 50 * 0.2 = 20, scaled by 0.7 to 1.0.
    const int forts = settings.m_iLandDensity < 0
                          ? 0
                          : static_cast<int>(static_cast<float>(settings.m_iWorldWidth) * static_cast<float>(settings.m_iWorldHeight) /
                                             1000000.0f * static_cast<float>(settings.m_iLandDensity) * 0.2f *
                                             static_cast<float>(BuilderRand() % 4 + 7) * 0.1f);
    for (int i = 0; i < forts; ++i) {
        const CLocation spot = m_pWorld->FindOpenLandSpot();
        std::unique_ptr<CBaseObject> object = Create(EObjectClass::Fortification);
        auto* fort = dynamic_cast<IWorldPoi*>(object.get());
        if (!fort) break;
        fort->SetPosition(spot.m_fX, spot.m_fY);
        AttachNew(std::move(object), MakeFortName());
    }
    if (!settings.m_bResources) return;

    // Food starts with what the start cities' sites already supply.
    int counters[4] = {0, m_iFoodCounter, 0, 0};
    bool givenUp[4] = {};
    // Coastal means both land and water lie within the search range. Sites are kept off such
    // cells.
    auto coastalCell = [&](const CLocation& p) {
        const int cx = BuilderCellOf(p.m_fX);
        const int cy = BuilderCellOf(p.m_fY);
        return m_pWorld->FindNearestLandGeoId(cx, cy, 2, 2) != 0 && m_pWorld->FindNearestWaterGeoId(cx, cy, 2, 2) != 0;
    };
    static const wchar_t* const kNames[4] = {L"Iron", L"Food", L"Gold", L"Oil"};
    // Takes the first kind still short, so iron is filled before food, then gold, then oil. Each
    // round raises a counter or gives a kind up, which is what ends the loop.
    for (;;) {
        int kind = -1;
        for (int i = 0; i < 4 && kind < 0; ++i)
            if (!givenUp[i] && counters[i] < targets[i]) kind = i;
        if (kind < 0) break;
        const int draw = BuilderRand() % 6;
        // Gold sites hold 5 to 10, the others 3 to 8.
        const int amount = draw + (kind == 2 ? 5 : 3);
        counters[kind] += amount;
        bool have = false;
        CLocation best;
        float bestDistance = -1.0f;
        // Of up to three acceptable spots, the one farthest from the nearest site of its own kind
        // wins, which spreads each resource over the map.
        for (int candidate = 0; candidate < 3; ++candidate) {
            CLocation point;
            bool ok = false;
            for (int redraw = 0; redraw < kMaxCandidateRedraws && !ok; ++redraw) {
                if (kind == 0 || kind == 2) {
                    point = m_pWorld->FindSpotNearMountains();
                    ok = !coastalCell(point);
                } else if (kind == 3) {
                    point = m_pWorld->FindOpenSpot();
                    ok = !coastalCell(point);
                } else {
                    // Food goes on land until half its target is met; after that about a third of
                    // the tries go to sea. The draw is taken only in that second half.
                    if (counters[1] < targets[1] / 2 || BuilderRand() % 3 < 2) {
                        point = m_pWorld->FindCitySiteSpot();
                        if (m_pWorld->DistanceToNearestStaticObject(point.m_fX, point.m_fY) < 8.0f ||
                            m_pWorld->DistanceToNearestFoodOnLand(point.m_fX, point.m_fY) < 20.0f)
                            point = CLocation();
                    }
                    // Cell (0, 0) stands for no spot: either the sea was chosen or the land spot
                    // lay too close to something, so open water is tried.
                    if (BuilderCellOf(point.m_fX) == 0 && BuilderCellOf(point.m_fY) == 0) point = m_pWorld->FindOpenWaterSpot();
                    const int row = BuilderCellOf(point.m_fY);
                    // Keeps food out of the top and bottom tenths: with 200 rows, only rows 20 to
                    // 180 pass.
                    ok = row >= m_iCellsY / 10 && row <= m_iCellsY * 9 / 10 && !coastalCell(point);
                }
                ok = ok && (point.m_fX != 0.0f || point.m_fY != 0.0f);
            }
            if (!ok) continue;
            float distance = 0.0f;
            switch (kind) {
                case 0: distance = m_pWorld->DistanceToNearestIron(point.m_fX, point.m_fY); break;
                case 1: distance = m_pWorld->DistanceToNearestFood(point.m_fX, point.m_fY); break;
                case 2: distance = m_pWorld->DistanceToNearestGold(point.m_fX, point.m_fY); break;
                default: distance = m_pWorld->DistanceToNearestOil(point.m_fX, point.m_fY); break;
            }
            if (distance > bestDistance) {
                bestDistance = distance;
                best = point;
                have = true;
            }
        }
        if (!have) {
            givenUp[kind] = true;  // no acceptable spot is left for this resource
            continue;
        }
        std::unique_ptr<CBaseObject> object = Create(EObjectClass::ResourceSource);
        auto* site = dynamic_cast<IWorldPoi*>(object.get());
        // Without a site object no later round could succeed either, so the whole loop stops.
        if (!site) break;
        site->SetPosition(best.m_fX, best.m_fY);
        if (IBuiltObject* built = Built(site)) built->SetResource(kNames[kind], amount);
        const CString name = kind == 0   ? MakeIronMineName()
                             : kind == 1 ? MakeFoodSiteName()
                             : kind == 2 ? MakeGoldMineName()
                                         : MakeOilfieldName();
        AttachNew(std::move(object), name);
    }
}

// Turns land type 11 into 5, the value SizeMaps fills the map with, around cities, resource sites
// and mountains. It has to follow their placement, as it works from the objects in the world.
void CWorldBuilder::ClearSwamps() {
    CByteMap* types = m_pWorld->GetLandTypeMap();
    // rx and ry only bound the scan; the distance, strictly below radius, decides. Wrapping works
    // on copies, so the loop counters stay intact, and cells off an unwrapped map are skipped.
    auto clear = [&](int ox, int oy, int rx, int ry, float radius) {
        for (int x = ox - rx; x <= ox + rx; ++x) {
            for (int y = oy - ry; y <= oy + ry; ++y) {
                int wx = x;
                int wy = y;
                if (!m_pWorld->WrapCell(wx, wy) || m_pWorld->GetCellDistance(ox, oy, wx, wy) >= radius) continue;
                if (types->GetCell(wx, wy) == 11) types->SetCell(wx, wy, 5);
            }
        }
    };
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        float x = 0.0f, y = 0.0f;
        poi->GetPosition(x, y);
        if (poi->GetKind() == enumPoiCity || poi->GetKind() == enumPoiResourceSource)
            clear(BuilderCellOf(x), BuilderCellOf(y), 6, 5, 6.5f);
        else if (poi->GetKind() == enumPoiMountain)
            clear(BuilderCellOf(x), BuilderCellOf(y), 6, 4, 6.0f);
    }
}

// Makes a unit at the city's position with the city's owner. False means only that no unit object
// could be made, on which callers stop; a unit the world refuses still returns true.
bool CWorldBuilder::PutUnitIntoCity(const CUnitTemplate& unitTemplate, IWorldPoi& city, bool named) {
    std::unique_ptr<CBaseObject> object = Create(EObjectClass::Unit);
    auto* unit = dynamic_cast<IWorldPoi*>(object.get());
    if (!unit) return false;
    float x = 0.0f, y = 0.0f;
    city.GetPosition(x, y);
    unit->SetPosition(x, y);
    unit->SetOwner(city.GetOwner());
    if (IBuiltObject* built = Built(unit)) {
        built->SetUnitTemplate(unitTemplate);
        if (named) built->SetName(GenerateUnitName(*m_pWorld, city.GetOwner(), unitTemplate.GetUnitCategory()));
    }
    // The unit enters the city only once the world holds it. After a 0 it is already deleted and
    // must not be touched.
    if (m_pWorld->AttachObject(std::move(object), 0) != 0) unit->EnterContainer(city.GetId());
    return true;
}

// All of a player's free units go into one city: one on a large sea if there is any, otherwise the
// first found. Player 0 gets none.
void CWorldBuilder::GiveFreeStartingUnits() {
    if (!m_pWorld || !m_pUnitset) return;
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    // A copy taken before units are added; those are no cities, so it stays good for every player.
    const std::vector<IWorldPoi*> objects = m_pWorld->GetAllObjects();
    for (const auto& player : settings.m_Players) {
        IWorldPoi* first = nullptr;
        IWorldPoi* coastal = nullptr;
        for (IWorldPoi* poi : objects) {
            if (poi->GetKind() != enumPoiCity || poi->GetOwner() != player->m_iNumber || player->m_iNumber == 0) continue;
            if (!first) first = poi;
            // No break here, so the last city on a large sea is the one used.
            if (IsOnLargeSea(*poi)) coastal = poi;
        }
        IWorldPoi* city = coastal ? coastal : first;
        if (!city) continue;
        const bool sea = coastal != nullptr;
        const auto& list = sea ? m_pUnitset->GetFreeUnits() : m_pUnitset->GetFreeLandlockedUnits();
        for (const CUnitsubsetValue& entry : list) {
            if (entry.m_strUnitsubset != player->GetUnitsubset()) continue;
            const CUnitTemplate* unitTemplate = m_pUnitset->FindUnitTemplate(entry.m_strName);
            // Names without a template are skipped, and so are ships when the city has no large
            // sea.
            if (!unitTemplate || (!sea && unitTemplate->IsWaterUnit())) continue;
            if (!PutUnitIntoCity(*unitTemplate, *city, true)) return;
        }
    }
}

// Every city of owner 0 gets one unnamed unit of each militia template. Cities must have their
// final owners first, or a player's city would receive militia too.
void CWorldBuilder::AddMilitiaToNeutralCities() {
    if (!m_pWorld || !m_pUnitset) return;
    std::vector<const CUnitTemplate*> militia;
    for (const CString& name : m_pUnitset->GetMilitia())
        if (const CUnitTemplate* unitTemplate = m_pUnitset->FindUnitTemplate(name)) militia.push_back(unitTemplate);
    // GetAllObjects returns a copy, so attaching units inside the loop does not disturb it.
    for (IWorldPoi* city : m_pWorld->GetAllObjects()) {
        if (city->GetKind() != enumPoiCity || city->GetOwner() != 0) continue;
        for (const CUnitTemplate* unitTemplate : militia) {
            if (!PutUnitIntoCity(*unitTemplate, *city, false)) return;
        }
    }
}
