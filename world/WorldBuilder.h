// CWorldBuilder: makes a random world inside an authoritative world from the
// game settings: land grown from seeds, heights, land types from the
// rainfall, then start cities, neutral cities, mountains, forts, resource
// sites and roads; it also gives players their free starting units and
// garrisons neutral cities. Every draw comes from the calling thread's
// qel::Rand, reseeded at the start of Build.
//
// Coordinates are cells (world units / 4) unless said.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "world/Location.h"

class CUnitTemplate;
class CUnitset;
class CWorldDesc;
class IWorldPoi;

// A point land is grown around.
struct CLandSeed {
    int m_iX = 0;
    int m_iY = 0;
    int m_iLandGroup = -1;  // -1 until committed
    int m_iRadius = 12;     // 6 for a small island
};

// A road the builder decided on, between two map objects.
struct CRoad {
    IWorldPoi* m_pFrom = nullptr;
    IWorldPoi* m_pTo = nullptr;
    float m_fLength = 0.0f;  // world units
};

// The process-wide counters that number generated names.
struct CBuilderNameCounters {
    long m_lOil = 1;
    long m_lFood = 1;
    long m_lIron = 1;
    long m_lGold = 1;
    long m_lCity = 1;
};

class CWorldBuilder {
public:
    // Failed FindSeedNear searches after which a shape step gives up.
    static constexpr int kMaxFailedSeedSearches = 500;
    // The start spacing (cells) is lowered no further than this on a small map.
    static constexpr int kMinStartSpacing = 6;

    CWorldBuilder();
    ~CWorldBuilder();
    CWorldBuilder(const CWorldBuilder&) = delete;
    CWorldBuilder& operator=(const CWorldBuilder&) = delete;

    void SetWorld(CWorldDesc* world);
    // The rules set of the free units and the militia (not owned).
    void SetUnitset(const CUnitset* unitset) { m_pUnitset = unitset; }
    // Only on a world that answers as the authoritative one.
    void Build(bool placeObjects, bool seedStartIslands, bool addMilitia);

    // Names
    // "CityNames.txt" of the data folder; a missing file leaves no names.
    void LoadCityNames();
    // Each line-ended, trimmed, non-empty piece; text after the last line end is dropped.
    void LoadCityNamesFromText(CString text);
    const std::vector<CString>& GetCityNames() const { return m_CityNames; }
    CString TakeCityName();
    static CString MakeOilfieldName();
    static CString MakeFoodSiteName();
    static CString MakeIronMineName();
    static CString MakeGoldMineName();
    CString MakeFortName();
    static CBuilderNameCounters GetNameCounters();
    static void SetNameCounters(const CBuilderNameCounters& counters);

    // Seeds and shapes
    bool FindFreeCell(int d, int& x, int& y);
    bool FindSeedNear(int x, int y, int r, int d, int& outX, int& outY);
    bool IsNearLandSeed(int x, int y, int d) const;
    bool IsNearPendingSeed(int x, int y, int d) const;
    void CommitPendingSeeds();
    void AddSmallIsland();
    void AddTwinIsland(int x, int y);
    void AddLargeIsland(int x, int y);
    void AddIslandChain(int x, int y);
    void AddLandArm(int x, int y, bool checkSpacing);
    void AddSmallContinent(int x, int y);
    void AddLargeContinent(int x, int y);
    void AddPangea();
    const std::vector<std::unique_ptr<CLandSeed>>& GetLandSeeds() const { return m_LandSeeds; }
    const std::vector<std::unique_ptr<CLandSeed>>& GetPendingSeeds() const { return m_PendingSeeds; }
    // Raises the land of every committed seed inside the map, then drops all seeds.
    void RaiseLand();

    // Land types
    void CreateLandTypes();
    void PaintLandType(int type, int cx, int cy, int radius);
    void PaintDesertBands(float rainfall);
    void SpreadLandTypes(int count);
    // Terrain 0 becomes 1, geography is rebuilt, regions under 5 cells flip.
    void FinishTerrain();

    // Objects
    void AddMountainChain(float x, float y);
    void BuildRoads();
    void LayRoad(int x1, int y1, int x2, int y2);
    void AddRoad(IWorldPoi* from, IWorldPoi* to, float length);
    float GetRoadNetworkDistance(IWorldPoi* from, IWorldPoi* to) const;
    float GetRoadNetworkDistanceWithout(IWorldPoi* from, IWorldPoi* to, const CRoad* without) const;
    const std::vector<std::unique_ptr<CRoad>>& GetRoads() const { return m_Roads; }
    void GiveFreeStartingUnits();
    void AddMilitiaToNeutralCities();

    // Working values of the last Build (for tests and the log).
    int GetUsedLandForm() const { return m_iLandForm; }
    int GetUsedLandDensity() const { return m_iLandDensity; }
    // The number of cities wanted (start cities count two per player).
    int GetTargetCityCount() const { return m_iTargetCities; }
    // Start cell of player 1..10; (-1, -1) when the player has none.
    void GetStartCell(int player, int& x, int& y) const;
    // Players of the settings that own no city of the world though they
    // should have started with one.
    int CountPlayersWithoutCity() const;

private:
    void SetUp();
    void SeedStartIslands(float spacing);
    void AddShapes(float landFactor);
    void PlaceStartCities(float spacing);
    void PlaceNeutralCities();
    void GiveRandomCityLocations();
    void AddMountains();
    void PlaceFortsAndSites();
    void ClearSwamps();
    // A chain step from base: a found cell not within s of a pending seed is
    // added; s falls while above minimum. False when the step gave up.
    void ChainSteps(int firstX, int firstY, int steps, int sStart, int sMinimum, bool checkSpacing);
    void AddCluster(int cx, int cy, int chainLength, int attempts);
    void AddPending(int x, int y, int radius = 12);
    // Names, marks visible when the settings say so, and attaches; the attached poi or null.
    IWorldPoi* AttachNew(std::unique_ptr<class CBaseObject> object, const CString& name);
    int StartingCitiesOf(int player) const;
    bool IsOnLargeSea(IWorldPoi& city) const;
    bool IsLandCellSafe(int x, int y) const;
    // Smallest settings distance from the cell's corner point to the locations.
    float DistanceToLocations(int cx, int cy) const;
    // A new unit of the template with the city's owner, put into the city;
    // false when no unit could be made.
    bool PutUnitIntoCity(const CUnitTemplate& unitTemplate, IWorldPoi& city, bool named);

    CWorldDesc* m_pWorld = nullptr;
    const CUnitset* m_pUnitset = nullptr;
    std::vector<CString> m_CityNames;
    int m_iNextFortNumber = 1;
    std::vector<std::unique_ptr<CRoad>> m_Roads;
    int m_iCellsX = 0;
    int m_iCellsY = 0;
    bool m_bWrapX = false;
    bool m_bWrapY = false;
    int m_iNextLandGroup = 0;
    std::vector<std::unique_ptr<CLandSeed>> m_LandSeeds;
    std::vector<std::unique_ptr<CLandSeed>> m_PendingSeeds;

    // Per build
    std::vector<CLocation> m_Locations;   // map centre and start points (world units)
    int m_StartX[11] = {};
    int m_StartY[11] = {};
    int m_iTargetCities = 0;              // L
    int m_iLandForm = 0;
    int m_iLandDensity = 0;
    int m_iSeededIslands = 0;             // G
    int m_iFoodCounter = 0;
};
