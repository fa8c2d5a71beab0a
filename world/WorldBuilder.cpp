// The random world builder: names, land seeds and shapes, raising the land,
// land types and the order of a whole build.
#include "world/WorldBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/FileHelpers.h"
#include "core/Log.h"
#include "core/Stopwatch.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "world/Geo.h"
#include "world/TerrainBrushes.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// These counters belong to the process, not to one builder, so numbering runs on across builds and
// builders. They are atomic, so two threads naming at once can't draw the same number.
std::atomic<long> g_NextOil{1};
std::atomic<long> g_NextFood{1};
std::atomic<long> g_NextIron{1};
std::atomic<long> g_NextGold{1};
std::atomic<long> g_NextCity{1};

// fetch_add returns the value before the increment, so a counter at 1 yields "Oilfield 1" and is
// left at 2.
CString Numbered(const wchar_t* format, std::atomic<long>& counter) {
    CString text;
    text.Format(format, counter.fetch_add(1));
    return text;
}

int Rand() { return qel::Rand(); }

}  // namespace

CWorldBuilder::CWorldBuilder() = default;
CWorldBuilder::~CWorldBuilder() = default;

// Copies the map size and wrap flags out of the settings, so call it again if those change. A null
// world leaves both sizes at 0, which makes Build return at once.
void CWorldBuilder::SetWorld(CWorldDesc* world) {
    m_pWorld = world;
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    m_iCellsX = settings ? settings->m_iCellsX : 0;
    m_iCellsY = settings ? settings->m_iCellsY : 0;
    m_bWrapX = settings && settings->m_bWrapX;
    m_bWrapY = settings && settings->m_bWrapY;
}

// Names

void CWorldBuilder::LoadCityNames() {
    LoadCityNamesFromText(ReadUnicodeTextFile(qel::JoinPath(qel::GetDataFolder(), L"CityNames.txt")));
}

void CWorldBuilder::LoadCityNamesFromText(CString text) {
    text.Replace(L"\r\n", L"\n");
    int start = 0;
    // A piece counts only when a line feed closes it: "Rome\n\nOslo" yields Rome alone, as the
    // empty line is skipped and Oslo has no line end.
    for (int end = text.Find(L'\n'); end >= 0; end = text.Find(L'\n', start)) {
        CString name = text.Mid(start, end - start);
        name.Trim(L' ');
        if (!name.IsEmpty()) m_CityNames.push_back(name);
        start = end + 1;
    }
}

// Erasing the drawn entry keeps it from being handed out twice. Once the list is empty, names fall
// back to the shared city counter.
CString CWorldBuilder::TakeCityName() {
    if (m_CityNames.empty()) return Numbered(L"City %ld", g_NextCity);
    // Only the first 100 entries are candidates. With 250 names the index is 0 to 99, and each
    // erase moves the next later name into reach, so names early in the list tend to be used
    // first.
    const int i = Rand() % std::min<int>(static_cast<int>(m_CityNames.size()), 100);
    CString name = m_CityNames[static_cast<size_t>(i)];
    m_CityNames.erase(m_CityNames.begin() + i);
    return name;
}

CString CWorldBuilder::MakeOilfieldName() { return Numbered(L"Oilfield %ld", g_NextOil); }
CString CWorldBuilder::MakeFoodSiteName() { return Numbered(L"Food %ld", g_NextFood); }
CString CWorldBuilder::MakeIronMineName() { return Numbered(L"Iron mine %ld", g_NextIron); }
CString CWorldBuilder::MakeGoldMineName() { return Numbered(L"Gold mine %ld", g_NextGold); }

// Fort numbers belong to the builder and restart at 1 in SetUp, unlike the process-wide counters
// of the other names.
CString CWorldBuilder::MakeFortName() {
    CString text;
    text.Format(L"Fort %ld", static_cast<long>(m_iNextFortNumber++));
    return text;
}

// Each counter is loaded on its own, so a name made on another thread meanwhile may show in one
// value and not in another.
CBuilderNameCounters CWorldBuilder::GetNameCounters() {
    return {g_NextOil.load(), g_NextFood.load(), g_NextIron.load(), g_NextGold.load(), g_NextCity.load()};
}

void CWorldBuilder::SetNameCounters(const CBuilderNameCounters& counters) {
    g_NextOil = counters.m_lOil;
    g_NextFood = counters.m_lFood;
    g_NextIron = counters.m_lIron;
    g_NextGold = counters.m_lGold;
    g_NextCity = counters.m_lCity;
}

// Seeds

bool CWorldBuilder::IsNearLandSeed(int x, int y, int d) const {
    // Looks at committed seeds only. The shape being built is still pending and therefore does not
    // push its own seeds away. A seed exactly d cells off does not count as near.
    for (const auto& seed : m_LandSeeds)
        if (m_pWorld->GetCellDistance(x, y, seed->m_iX, seed->m_iY) < static_cast<float>(d)) return true;
    return false;
}

// The counterpart for the shape under construction, which keeps its own seeds from crowding each
// other.
bool CWorldBuilder::IsNearPendingSeed(int x, int y, int d) const {
    for (const auto& seed : m_PendingSeeds)
        if (m_pWorld->GetCellDistance(x, y, seed->m_iX, seed->m_iY) < static_cast<float>(d)) return true;
    return false;
}

// Tries 100 random cells and takes the first one clear of committed seeds. On failure x and y keep
// the caller's values.
bool CWorldBuilder::FindFreeCell(int d, int& x, int& y) {
    for (int i = 0; i < 100; ++i) {
        // The lower bound of 1 keeps the modulo from dividing by zero on a builder without a map
        // size.
        const int cx = Rand() % std::max(1, m_iCellsX);
        const int cy = Rand() % std::max(1, m_iCellsY);
        if (!IsNearLandSeed(cx, cy, d)) {
            x = cx;
            y = cy;
            return true;
        }
    }
    return false;
}

// Looks for a cell in a ring around the centre: no nearer than about three quarters of r, no
// further than the square of half-width r, and clear of committed seeds by d. The outputs are
// written only on success.
bool CWorldBuilder::FindSeedNear(int x, int y, int r, int d, int& outX, int& outY) {
    // Redraws of a cell too near the centre are not counted; they are bounded
    // all the same.
    int uncounted = 0;
    for (int i = 0; i < 100; ++i) {
        int cx = x + Rand() % (2 * r + 1) - r;
        int cy = y + Rand() % (2 * r + 1) - r;
        float offset = std::hypot(static_cast<float>(cx - x), static_cast<float>(cy - y));
        // A draw too near the centre is mirrored through it and stretched by 4/3. With r = 16 the
        // limit is 12: an offset of 10 becomes -13 and is kept, while 6 becomes -8 and is drawn
        // again.
        if (offset < 0.75f * static_cast<float>(r)) {
            cx = x + static_cast<int>(static_cast<float>(x - cx) * 4.0f / 3.0f);
            cy = y + static_cast<int>(static_cast<float>(y - cy) * 4.0f / 3.0f);
            offset = std::hypot(static_cast<float>(cx - x), static_cast<float>(cy - y));
            // The --i cancels the loop's increment, so the redraw costs no try. After 9999 such
            // redraws the test stops holding and a near cell goes on to the checks below, which
            // guarantees an end.
            if (offset < static_cast<float>(3 * r / 4) && ++uncounted < 10000) {
                --i;
                continue;
            }
        }
        // The remainder of a negative number is negative in C++, so the size is added before the
        // second modulo: on 200 cells, -3 becomes 197.
        if (m_bWrapX) cx = ((cx % m_iCellsX) + m_iCellsX) % m_iCellsX;
        if (m_bWrapY) cy = ((cy % m_iCellsY) + m_iCellsY) % m_iCellsY;
        // Cells up to 8 outside an unwrapped edge are allowed, so chains can run along or over the
        // border. RaiseLand later skips those seeds.
        if (cx < -8 || cx >= m_iCellsX + 8 || cy < -8 || cy >= m_iCellsY + 8) continue;
        if (IsNearLandSeed(cx, cy, d)) continue;
        outX = cx;
        outY = cy;
        return true;
    }
    return false;
}

void CWorldBuilder::AddPending(int x, int y, int radius) {
    auto seed = std::make_unique<CLandSeed>();
    seed->m_iX = x;
    seed->m_iY = y;
    seed->m_iRadius = radius;
    m_PendingSeeds.push_back(std::move(seed));
}

// Moves the pending seeds over as one land group. From here on they repel later shapes through
// IsNearLandSeed. An empty list uses up no group number.
void CWorldBuilder::CommitPendingSeeds() {
    if (m_PendingSeeds.empty()) return;
    for (auto& seed : m_PendingSeeds) {
        seed->m_iLandGroup = m_iNextLandGroup;
        m_LandSeeds.push_back(std::move(seed));
    }
    // The moved-from pointers are null and IsNearPendingSeed would dereference them, so the list
    // must be emptied here.
    m_PendingSeeds.clear();
    ++m_iNextLandGroup;
}

// Shapes

void CWorldBuilder::AddSmallIsland() {
    int x = 0, y = 0;
    if (FindFreeCell(25, x, y)) AddPending(x, y, 6);
}

void CWorldBuilder::AddTwinIsland(int x, int y) {
    // The pair (-1000, -1000) asks for a random free place; other coordinates are taken as given,
    // without a check. If no place is found, the shape adds nothing. The other shapes that take a
    // position use the same convention.
    if (x == -1000 && y == -1000 && !FindFreeCell(30, x, y)) return;
    AddPending(x, y);
    // The second seed gets up to 500 searches of 100 tries each. If all fail, the island stays
    // with its single seed.
    for (int failed = 0; failed < kMaxFailedSeedSearches; ++failed) {
        int sx = 0, sy = 0;
        if (FindSeedNear(x, y, 16, 30, sx, sy)) {
            AddPending(sx, sy);
            return;
        }
    }
}

// Puts up to five more seeds around the first one. Each round searches from the same centre, so
// the island stays compact instead of wandering like a chain.
void CWorldBuilder::AddLargeIsland(int x, int y) {
    if (x == -1000 && y == -1000 && !FindFreeCell(30, x, y)) return;
    AddPending(x, y);
    for (int round = 0; round < 5; ++round) {
        int s = 14;
        for (int failed = 0; failed < kMaxFailedSeedSearches;) {
            int sx = 0, sy = 0;
            if (!FindSeedNear(x, y, 16, 30, sx, sy)) {
                ++failed;
                continue;
            }
            if (!IsNearPendingSeed(sx, sy, s)) {
                AddPending(sx, sy);
                break;
            }
            // Each crowded find relaxes the spacing by one, from 14 down to 7. A find still
            // crowded at 7 ends the round without a seed.
            if (s < 8) break;
            --s;
        }
    }
}

// Walks outward: each step searches around the cell the previous step found, not around the start.
// A step that runs out of searches leaves the base in place, and the next step tries again from
// there.
void CWorldBuilder::ChainSteps(int firstX, int firstY, int steps, int sStart, int sMinimum, bool checkSpacing) {
    int bx = firstX;
    int by = firstY;
    for (int step = 0; step < steps; ++step) {
        int s = sStart;
        for (int failed = 0; failed < kMaxFailedSeedSearches;) {
            int sx = 0, sy = 0;
            if (!FindSeedNear(bx, by, 16, 30, sx, sy)) {
                ++failed;
                continue;
            }
            if (!checkSpacing || !IsNearPendingSeed(sx, sy, s)) {
                AddPending(sx, sy);
                bx = sx;
                by = sy;
                break;
            }
            // With a start of 16 and a minimum of 11, six crowded finds in one step are judged at
            // 16, 15, 14, 13, 12 and 11 before the step settles.
            if (s > sMinimum) {
                --s;
                continue;
            }
            // The base moves on even though no seed was added, so a chain can cross ground that is
            // already seeded and grow beyond it.
            bx = sx;
            by = sy;
            break;
        }
    }
}

void CWorldBuilder::AddIslandChain(int x, int y) {
    if (x == -1000 && y == -1000 && !FindFreeCell(30, x, y)) return;
    AddPending(x, y);
    // All five chains start at the first cell and take two steps each, giving at most 11 seeds in
    // a star-like shape.
    for (int round = 0; round < 5; ++round) ChainSteps(x, y, 2, 16, 11, true);
}

void CWorldBuilder::AddLandArm(int x, int y, bool checkSpacing) {
    if (x == -1000 && y == -1000 && !FindFreeCell(30, x, y)) return;
    AddPending(x, y);
    // Eleven chains of three steps give at most 34 seeds. Without checkSpacing each found cell
    // becomes a seed, however crowded.
    for (int round = 0; round < 11; ++round) ChainSteps(x, y, 3, 16, 11, checkSpacing);
}

// Runs several short walks from one centre. The centre itself gets no seed, and a crowded cell is
// skipped as a seed but still serves as the next base. Three steps and six attempts give at most
// 18 seeds.
void CWorldBuilder::AddCluster(int cx, int cy, int chainLength, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        int px = cx;
        int py = cy;
        for (int i = 0; i < chainLength; ++i) {
            int sx = 0, sy = 0;
            if (!FindSeedNear(px, py, 18, 30, sx, sy)) break;
            if (!IsNearPendingSeed(sx, sy, 8)) AddPending(sx, sy);
            px = sx;
            py = sy;
        }
    }
}

void CWorldBuilder::AddSmallContinent(int x, int y) {
    if (x == -1000 && y == -1000 && !FindFreeCell(50, x, y)) return;
    static constexpr int kOffsets[][2] = {{0, 0}, {30, 30}, {30, -30}, {-30, 30}, {-30, -30}};
    // The clusters overlap into one mass because all their seeds stay pending until the caller
    // commits, so the 30-cell spacing of FindSeedNear does not act between them.
    for (const auto& offset : kOffsets) AddCluster(x + offset[0], y + offset[1], 3, 6);
    int sx = x - 30, sy = y - 30;
    // The sixth cluster makes the outline irregular. If no free cell turns up within the ring, it
    // thickens the (-30, -30) corner instead.
    if (!FindSeedNear(x, y, 75, 50, sx, sy)) {
        sx = x - 30;
        sy = y - 30;
    }
    AddCluster(sx, sy, 3, 6);
}

void CWorldBuilder::AddLargeContinent(int x, int y) {
    if (x == -1000 && y == -1000 && !FindFreeCell(75, x, y)) return;
    // A centre with six points around it, at most 45 cells away, followed by one more cluster at a
    // random spot or, failing that, on the last point.
    static constexpr int kOffsets[][2] = {{0, 0}, {-45, 0}, {45, 0}, {-15, -40}, {15, -40}, {-15, 40}, {15, 40}};
    for (const auto& offset : kOffsets) AddCluster(x + offset[0], y + offset[1], 4, 6);
    int sx = x + 15, sy = y + 40;
    if (!FindSeedNear(x, y, 65, 35, sx, sy)) {
        sx = x + 15;
        sy = y + 40;
    }
    AddCluster(sx, sy, 4, 6);
}

// Lays a coarse grid over the map and seeds land arms at random, densest in the middle, with a
// bias for each side. It only adds pending seeds; the caller commits them together as one land
// group.
void CWorldBuilder::AddPangea() {
    // Each side's bias runs from -0.20 to 0.49. If all four come out negative, the top is lifted
    // to between 0.30 and 0.49, so at least one side gains land.
    float right = static_cast<float>(Rand() % 70 - 20) / 100.0f;
    float left = static_cast<float>(Rand() % 70 - 20) / 100.0f;
    float top = static_cast<float>(Rand() % 70 - 20) / 100.0f;
    float bottom = static_cast<float>(Rand() % 70 - 20) / 100.0f;
    if (right < 0 && left < 0 && top < 0 && bottom < 0) top += 0.5f;
    const float w = static_cast<float>(m_iCellsX);
    const float h = static_cast<float>(m_iCellsY);
    const float corner = std::hypot(w / 2.0f, h / 2.0f);
    for (int gy = 35; gy < m_iCellsY + 20; gy += 70) {
        for (int gx = 35; gx < m_iCellsX + 20; gx += 70) {
            // The shift is -40 to -21, so the first column (gx = 35) lands between -5 and 14. This
            // is why the grid runs 20 cells past the map and why positions are tested with inside.
            const int x = gx + Rand() % 20 - 40;
            const int y = gy + Rand() % 20 - 40;
            const float relative = std::hypot(static_cast<float>(x) - w / 2.0f, static_cast<float>(y) - h / 2.0f) / corner;
            float chance = relative <= 0.35f ? 1.0f : (relative <= 0.6f ? 0.7f : 0.35f);
            // The two tests add up: the outermost fifth gets the full bias, the next fifth 0.6 of
            // it. With left = 0.49, a far cell at 0.1 of the width goes from 0.35 to 0.84.
            if (x < 0.2f * w) chance += 0.4f * left;
            if (x < 0.4f * w) chance += 0.6f * left;
            if (x > 0.6f * w) chance += 0.6f * right;
            if (x > 0.8f * w) chance += 0.4f * right;
            if (y < 0.2f * h) chance += 0.4f * top;
            if (y < 0.4f * h) chance += 0.6f * top;
            if (y > 0.6f * h) chance += 0.6f * bottom;
            if (y > 0.8f * h) chance += 0.4f * bottom;
            if (static_cast<float>(Rand() % 100) > chance * 100.0f) continue;
            auto inside = [&](int px, int py) { return px > 0 && py > 0 && px < m_iCellsX && py < m_iCellsY; };
            if (inside(x, y)) AddLandArm(x, y, true);
            if (chance > 0.5f && Rand() % 8 == 0) {
                for (int dx : {-30, 30})
                    for (int dy : {-30, 30})
                        if (inside(x + dx, y + dy)) AddTwinIsland(x + dx, y + dy);
            }
        }
    }
}

void CWorldBuilder::RaiseLand() {
    for (const auto& seed : m_LandSeeds) {
        // FindSeedNear may return cells just off the map. They have done their work as chain bases
        // and spacing marks and raise no land themselves.
        if (seed->m_iX < 0 || seed->m_iY < 0 || seed->m_iX >= m_iCellsX || seed->m_iY >= m_iCellsY) continue;
        ScatterTerrainCircle(*m_pWorld, seed->m_iX, seed->m_iY, seed->m_iRadius, 1, -1, 40, 30);
    }
    // After this the near-seed tests find nothing, so shapes must be added before this call.
    m_LandSeeds.clear();
    m_PendingSeeds.clear();
}

// Land types

void CWorldBuilder::PaintLandType(int type, int cx, int cy, int radius) {
    CByteMap* types = m_pWorld->GetLandTypeMap();
    for (int x = cx - radius; x <= cx + radius; ++x) {
        for (int y = cy - radius; y <= cy + radius; ++y) {
            int wx = x;
            int wy = y;
            // Off-map cells are skipped and cells past a wrapped edge land on the other side, so
            // callers may pass centres outside the map.
            if (!m_pWorld->WrapCell(wx, wy)) continue;
            if (m_pWorld->GetCellDistance(cx, cy, wx, wy) <= static_cast<float>(radius))
                types->SetCell(wx, wy, static_cast<uint8_t>(type));
        }
    }
}

// Sets single cells along fixed rows, denser as rainfall falls: every 3rd cell below 0.2, every
// 5th below 0.6, otherwise every 15th. On 200 rows the bands lie at 10 and 190, and below 0.4 also
// at 30 and 170. SpreadLandTypes later widens the dots.
void CWorldBuilder::PaintDesertBands(float c) {
    if (c >= 0.8f) return;
    const int step = c < 0.2f ? 3 : (c < 0.6f ? 5 : 15);
    auto band = [&](int row, int every) {
        for (int x = 0; x < m_iCellsX; x += every) PaintLandType(4, x, row, 0);
    };
    band(m_iCellsY * 5 / 100, step);
    band(m_iCellsY * 95 / 100, step);
    if (c < 0.4f) {
        band(m_iCellsY * 15 / 100, 12);
        band(m_iCellsY * 85 / 100, 12);
    }
}

void CWorldBuilder::SpreadLandTypes(int count) {
    CByteMap* types = m_pWorld->GetLandTypeMap();
    // Types are read from the original and written to a copy, so a stamp can't be picked up and
    // carried further within the same call. Where stamps overlap, the later one wins.
    CByteMap copy;
    copy.Create(types->GetWidth(), types->GetHeight());
    copy.CopyFrom(*types);
    for (int i = 0; i < count; ++i) {
        // On an unwrapped axis the centre keeps two cells from the edge: 100 cells give 2 to 97.
        // On a map too small for that margin the result can fall outside, which the check below
        // catches.
        const int x = m_bWrapX ? Rand() % m_iCellsX : Rand() % std::max(1, m_iCellsX - 4) + 2;
        const int y = m_bWrapY ? Rand() % m_iCellsY : Rand() % std::max(1, m_iCellsY - 4) + 2;
        if (x >= m_iCellsX || y >= m_iCellsY) continue;
        const uint8_t type = types->GetCell(x, y);
        // Type 5 is the fill CreateLandTypes starts from. It never spreads, so it can only lose
        // ground to the painted types.
        if (type == 5) continue;
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                // Leaving out the four corners of the 5 by 5 block makes a rounded stamp of 21
                // cells.
                if ((dx == -2 || dx == 2) && (dy == -2 || dy == 2)) continue;
                int wx = x + dx;
                int wy = y + dy;
                if (m_pWorld->WrapCell(wx, wy)) copy.SetCell(wx, wy, type);
            }
        }
    }
    types->CopyFrom(copy);
}

// Layers the types in order: fill, random walks, bands, edge rows, then spreading. Later layers
// overwrite earlier ones, so the order decides which type shows.
void CWorldBuilder::CreateLandTypes() {
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    const float c = settings.m_fRainfall;
    const int area = settings.m_iWorldWidth * settings.m_iWorldHeight / 60000;
    const float a = static_cast<float>(area);
    m_pWorld->FillMaps(5);
    auto walks = [&](int count, float stepBase, int type) {
        for (int w = 0; w < count; ++w) {
            int x = Rand() % std::max(1, m_iCellsX);
            int y = Rand() % std::max(1, m_iCellsY);
            // A walk has 0 to 14 steps plus the base, and the same number bounds the stride, so
            // long walks also range wider. A walk of 0 steps paints nothing.
            const int steps = static_cast<int>(static_cast<float>(Rand() % 15) + stepBase);
            const int b = std::max(1, steps);
            for (int s = 0; s < steps; ++s) {
                x += Rand() % (2 * b) - b;
                y += Rand() % (2 * b) - b;
                PaintLandType(type, x, y, 5);
            }
        }
    };
    // With rainfall 0.5 and an 800 by 600 world, area is 8: 6.4 gives 6 walks of type 6 with 5 to
    // 19 steps, then 1 and 2 walks of type 11.
    walks(static_cast<int>(2.0f * c * 0.8f * a), 10.0f * c, 6);
    walks(static_cast<int>(c * 0.3f * a), 10.0f * c, 11);
    walks(static_cast<int>((1.0f - c) * a * 0.5f + (c < 0.4f ? a * (0.5f - c) : 0.0f)), (1.0f - c) * 5.0f, 11);
    PaintDesertBands(c);
    // Both row ends of the map get type 3 over whatever was painted there: on 200 rows, 0 to 7 and
    // 194 to 199. It comes before the spreading, so this edge is roughened too.
    for (int x = 0; x < m_iCellsX; ++x) {
        for (int y = 0; y <= m_iCellsY * 3 / 100 + 1 && y < m_iCellsY; ++y) m_pWorld->GetLandTypeMap()->SetCell(x, y, 3);
        for (int y = m_iCellsY * 97 / 100; y < m_iCellsY; ++y) m_pWorld->GetLandTypeMap()->SetCell(x, y, 3);
    }
    // One and a half draws per cell, so many cells are covered by several stamps.
    SpreadLandTypes(m_iCellsX * m_iCellsY * 3 / 2);
}

void CWorldBuilder::FinishTerrain() {
    CByteMap* terrain = m_pWorld->GetTerrainMap();
    for (int x = 0; x < m_iCellsX; ++x)
        for (int y = 0; y < m_iCellsY; ++y)
            if (terrain->GetCell(x, y) == 0) terrain->SetCell(x, y, 1);
    m_pWorld->RefreshDerivedMaps(true, true);
    m_pWorld->RebuildGeography();
    bool changed = false;
    for (int x = 0; x < m_iCellsX; ++x) {
        for (int y = 0; y < m_iCellsY; ++y) {
            const CGeo* geo = m_pWorld->GetGeoAtCell(x, y);
            // Geography is not rebuilt inside the loop, so each cell is judged by its region's
            // original size. In a three-cell lake all three cells are therefore changed, not just
            // the first.
            if (!geo || geo->m_iCellCount >= 5) continue;
            if (geo->GetType() == enumGeoWater) {
                terrain->SetCell(x, y, 9);
            } else if (geo->GetType() == enumGeoLand) {
                terrain->SetCell(x, y, 7);
            } else {
                continue;
            }
            m_pWorld->RefreshDerivedMapsInRect(x, x, y, y);
            changed = true;
        }
    }
    // The regions changed above still carry their old type and extent until this second rebuild.
    if (changed) m_pWorld->RebuildGeography();
}

// The whole build

void CWorldBuilder::SetUp() {
    // Only per-build state is reset. City names, the land group number and the process-wide name
    // counters run on.
    m_iNextFortNumber = 1;
    m_LandSeeds.clear();
    m_PendingSeeds.clear();
    m_Roads.clear();
    m_Locations.clear();
    // Players count from 1, so the arrays have 11 entries and index 0 stays unused.
    std::fill(std::begin(m_StartX), std::end(m_StartX), -1);
    std::fill(std::begin(m_StartY), std::end(m_StartY), -1);
    m_iSeededIslands = 0;
    m_iFoodCounter = 0;
}

void CWorldBuilder::GetStartCell(int player, int& x, int& y) const {
    x = y = -1;
    if (player < 1 || player > 10) return;
    x = m_StartX[player];
    y = m_StartY[player];
}

// Converts the cell to world units, 4 per cell, to match the stored locations. With no locations
// it returns 1e30, so the first candidate beats any start value.
float CWorldBuilder::DistanceToLocations(int cx, int cy) const {
    float nearest = 1e30f;
    for (const CLocation& location : m_Locations)
        nearest = std::min(nearest, m_pWorld->GetSettings()->GetDistance(cx * 4.0f, cy * 4.0f, location.m_fX, location.m_fY));
    return nearest;
}

void CWorldBuilder::SeedStartIslands(float spacing) {
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    const int players = std::min(settings.m_iPlayerCount, 10);
    // With up to three players on an unwrapped map, the middle ninth is avoided. After 999
    // refusals at one spacing it is allowed after all, so the search ends.
    const bool avoidMiddle = players <= 3 && !m_bWrapX && !m_bWrapY;
    auto inMiddle = [&](int x, int y) {
        return x > m_iCellsX / 3 && x < m_iCellsX * 2 / 3 && y > m_iCellsY / 3 && y < m_iCellsY * 2 / 3;
    };
    for (int player = 1; player <= players; ++player) {
        bool have = false;
        int bestX = 0, bestY = 0;
        float bestDistance = -1.0f;
        // A map too small for the spacing would leave later players without
        // an island: the spacing shrinks until the player's island has room.
        for (int d = static_cast<int>(spacing); !have && d >= kMinStartSpacing; d = d * 3 / 4) {
            for (int accepted = 0, refused = 0; accepted < 2;) {
                int x = 0, y = 0;
                if (!FindFreeCell(d, x, y)) {
                    // A failed search uses up one of the two candidates; otherwise a full map
                    // would loop forever.
                    ++accepted;
                    continue;
                }
                if (avoidMiddle && inMiddle(x, y) && ++refused < 1000) continue;
                ++accepted;
                const float nearest = DistanceToLocations(x, y);
                // Of two candidates, the one further from the map centre and the earlier start
                // points wins.
                if (nearest > bestDistance) {
                    bestDistance = nearest;
                    bestX = x;
                    bestY = y;
                    have = true;
                }
            }
        }
        // A player without room keeps the start cell (-1, -1) from SetUp and is not counted as
        // seeded.
        if (!have) continue;
        m_Locations.emplace_back(bestX * 4.0f, bestY * 4.0f);
        m_StartX[player] = bestX;
        m_StartY[player] = bestY;
        if (m_iLandForm == 3 || m_iLandForm == 4)
            AddTwinIsland(bestX, bestY);
        else
            AddLargeIsland(bestX, bestY);
        // Committing before the next player makes FindFreeCell keep that player's island clear of
        // this one.
        CommitPendingSeeds();
        ++m_iSeededIslands;
    }
}

// Turns map area and land factor into a number of each shape, fixes the number of cities wanted,
// then adds the shapes from the largest to the smallest.
void CWorldBuilder::AddShapes(float c) {
    const float n = static_cast<float>(m_iCellsX) * static_cast<float>(m_iCellsY);
    // Start islands already placed are taken off the large islands. A count that drops below zero
    // simply runs no loop.
    const int g = m_iSeededIslands;
    auto r = [] { return static_cast<float>(Rand() % 2); };
    int counts[7] = {};  // large continents .. small islands
    switch (m_iLandForm) {
        case 0:
            // On 200 by 200 cells with c = 0.85 and four start islands, this is 4.08 + 1 - 4 plus
            // 0 or 1, so 1 or 2 large islands.
            counts[4] = static_cast<int>(r() + c * 0.00012f * n + 1 - g);
            counts[5] = static_cast<int>(r() + c * 0.00009f * n + 1);
            counts[6] = static_cast<int>(r() + c * 0.00004f * n);
            break;
        case 1:
            counts[3] = static_cast<int>(r() + c * 0.00006f * n + 1);
            counts[4] = static_cast<int>(r() + c * 0.00006f * n + 1 - g);
            counts[5] = static_cast<int>(r() + c * 0.00003f * n + 1);
            counts[6] = static_cast<int>(r() + c * 0.00002f * n);
            break;
        case 2:
            counts[2] = static_cast<int>(r() + c * 0.00005f * n + 1);
            counts[3] = static_cast<int>(r() + c * 0.00003f * n);
            counts[4] = static_cast<int>(r() + c * 0.00003f * n + 1 - g);
            counts[5] = static_cast<int>(r() + c * 0.00002f * n + 1);
            counts[6] = static_cast<int>(r() + c * 0.00002f * n);
            break;
        case 3:
        case 4:
            // Form 4 puts its continents in slot 0 (large), form 3 in slot 1 (small). Adding 0.5
            // rounds to nearest: 0.748 becomes 1.
            counts[m_iLandForm == 4 ? 0 : 1] = static_cast<int>(c * 0.000022f * n + 0.5f);
            counts[2] = static_cast<int>(r() + c * 0.00001f * n - static_cast<float>(g / 3));
            counts[3] = static_cast<int>(r() + c * 0.000005f * n);
            counts[4] = static_cast<int>(r() + c * 0.00002f * n + 1 - g);
            counts[5] = static_cast<int>(r() + c * 0.000025f * n + 1);
            counts[6] = static_cast<int>(r() + c * 0.00002f * n);
            break;
        default: break;
    }
    // For 200 by 200 cells and c = 0.85 this gives 8.5 + 3 plus 0 to 3, so 11 to 14 cities before
    // the density correction.
    m_iTargetCities = static_cast<int>(static_cast<float>(Rand() % 4) +
                                       static_cast<float>(m_iCellsX * m_iCellsY / 2000) * c * 0.5f + 3.0f);
    // The drawn densities are written into the world's own settings, so whatever reads them
    // afterwards sees the values this build used.
    CWorldBuildDesc& settings = const_cast<CWorldBuildDesc&>(*m_pWorld->GetSettings());
    if (settings.m_iDensityMode == 1) {
        settings.m_iCityDensity = (Rand() % 7) * 10 - 30;
        settings.m_iGoldDensity = (Rand() % 5) * 10 - 20;
        settings.m_iFoodDensity = (Rand() % 5) * 10 - 20;
        settings.m_iIronDensity = (Rand() % 5) * 10 - 20;
        settings.m_iOilDensity = (Rand() % 5) * 10 - 20;
    }
    // A density of 30 turns 11 cities into 14, one of -30 into 7.
    m_iTargetCities = static_cast<int>(static_cast<float>(m_iTargetCities) *
                                       (1.0f + static_cast<float>(settings.m_iCityDensity) / 100.0f));
    qel::GetHostServices().ReportProgress(10);
    if (m_iLandForm == 6) {
        AddPangea();
        CommitPendingSeeds();
        return;
    }
    // The commit sits in the loop's increment, so each shape becomes its own land group and repels
    // the next one. A shape that found no place leaves nothing pending and the commit does
    // nothing.
    for (int i = 0; i < counts[0]; ++i, CommitPendingSeeds()) AddLargeContinent(-1000, -1000);
    for (int i = 0; i < counts[1]; ++i, CommitPendingSeeds()) AddSmallContinent(-1000, -1000);
    for (int i = 0; i < counts[2]; ++i, CommitPendingSeeds()) AddLandArm(-1000, -1000, true);
    for (int i = 0; i < counts[3]; ++i, CommitPendingSeeds()) AddIslandChain(-1000, -1000);
    for (int i = 0; i < counts[4]; ++i, CommitPendingSeeds()) AddLargeIsland(-1000, -1000);
    for (int i = 0; i < counts[5]; ++i, CommitPendingSeeds()) AddTwinIsland(-1000, -1000);
    for (int i = 0; i < counts[6]; ++i, CommitPendingSeeds()) AddSmallIsland();
}

// Runs the stages in order: reseed, reset, seeds, land, land types, then objects and roads. Does
// nothing without a world, on a world that is not the server's, or with an empty map.
void CWorldBuilder::Build(bool placeObjects, bool seedStartIslands, bool addMilitia) {
    if (!m_pWorld || !m_pWorld->IsServerWorld() || m_iCellsX <= 0 || m_iCellsY <= 0) return;
    CWorldBuildDesc& settings = const_cast<CWorldBuildDesc&>(*m_pWorld->GetSettings());
    CStopwatch total, stage1a, stage1a2, stage1a3, stage1a4, stage1a5, mountains, stage1b, roads;
    total.Start();
    const int seed = Rand();
    CString line;
    line.Format(L"CWorldBuilder::Build, iSeedValue = %d", seed);
    DebugLog(line);
    // The logged number restarts the generator before the first draw of the build, so the log
    // tells which random sequence was used.
    qel::SRand(static_cast<unsigned>(seed));

    LoadCityNames();
    qel::IHostServices& host = qel::GetHostServices();
    host.ReportProgress(0);
    SetUp();
    if (m_pWorld->GetTerrainMap()->GetWidth() != m_iCellsX || m_pWorld->GetTerrainMap()->GetHeight() != m_iCellsY)
        m_pWorld->SizeMaps(settings.m_iWorldWidth, settings.m_iWorldHeight);
    m_pWorld->ClearMaps();
    // The searches read a snapshot of the objects that grows with the build.
    std::vector<CWorldDesc::SPlacedObject> snapshot;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) snapshot.push_back(CWorldDesc::DescribePlaced(*poi));
    // The world holds a pointer to a local vector. The guard is declared after the vector, so it
    // is destroyed first and clears the pointer on every way out, exceptions included.
    struct SSnapshotGuard {
        CWorldDesc* world;
        ~SSnapshotGuard() { world->SetPlacementSnapshot(nullptr); }
    } guard{m_pWorld};
    m_pWorld->SetPlacementSnapshot(&snapshot);

    const int players = std::clamp(settings.m_iPlayerCount, 0, 10);
    // The longer side is shared among the players, but never below 30 cells: 400 by 200 cells with
    // four players gives 100.
    const float spacing = players > 0 ? std::max(30.0f, static_cast<float>(std::max(m_iCellsX, m_iCellsY) / players))
                                      : 30.0f;
    // A density of -1 draws 30, 40, 50, 60 or 70. A value of 50 gives a land factor of 0.85.
    m_iLandDensity = settings.m_iLandDensity == -1 ? (Rand() % 5 + 3) * 10 : settings.m_iLandDensity;
    const float landFactor = static_cast<float>(m_iLandDensity) * 1.7f / 100.0f;
    // Form 5 means a random choice among 0 to 4, so form 6, the pangea, comes only from an
    // explicit setting.
    m_iLandForm = settings.m_iLandForm == 5 ? Rand() % 5 : settings.m_iLandForm;
    // The map centre is the first location, so even the first player's start is pushed away from
    // it. It must follow SetUp, which clears the list.
    m_Locations.emplace_back(settings.m_iWorldWidth / 2.0f, settings.m_iWorldHeight / 2.0f);
    if (!settings.m_bRandomCityLocations && seedStartIslands && m_iLandForm != 6) SeedStartIslands(spacing);
    AddShapes(landFactor);

    host.ReportProgress(50);
    RaiseLand();
    CreateLandTypes();
    host.ReportProgress(70);
    stage1a.Start();
    FinishTerrain();
    stage1a.Stop();

    // placeObjects governs only cities, forts and sites. Mountains, swamp clearing and roads run
    // either way.
    if (placeObjects) {
        stage1a4.Start();
        if (!settings.m_bRandomCityLocations && seedStartIslands) PlaceStartCities(spacing);
        host.ReportProgress(75);
        PlaceNeutralCities();
        if (settings.m_bRandomCityLocations) GiveRandomCityLocations();
        stage1a4.Stop();
    }
    host.ReportProgress(80);
    host.ReportProgress(90);
    mountains.Start();
    AddMountains();
    mountains.Stop();
    stage1b.Start();
    if (placeObjects) PlaceFortsAndSites();
    ClearSwamps();
    stage1b.Stop();
    roads.Start();
    BuildRoads();
    roads.Stop();
    if (addMilitia) AddMilitiaToNeutralCities();
    total.Stop();
    line.Format(L"WorldBuilder::Build - (%d x %d), Total: %0.2f, 1a:%0.2f, 1a2:%0.2f, 1a3:%0.2f, 1a4:%0.2f, "
                L"1a5:%0.2f, CreateMountains:%0.2f, 1b:%0.2f, BuildRoads:%0.2f",
                settings.m_iWorldWidth, settings.m_iWorldHeight, total.GetSeconds(), stage1a.GetSeconds(),
                stage1a2.GetSeconds(), stage1a3.GetSeconds(), stage1a4.GetSeconds(), stage1a5.GetSeconds(),
                mountains.GetSeconds(), stage1b.GetSeconds(), roads.GetSeconds());
    DebugLog(line);
    host.ReportProgress(99);
}
