// Territory: cities, airfields and resource sites spread influence over the
// 8 x 8-unit cells around them; each cell goes to the nation with a clear
// lead. The result is kept as this and the previous turn's territory maps,
// the turn's national borders, and each person's knowledge of them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "core/GridLimits.h"
#include "core/ParallelFor.h"
#include "core/Stopwatch.h"
#include "server/WorldDescServer.h"
#include "world/Geo.h"
#include "world/Player.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldBuildDesc.h"

namespace {
constexpr int kTerritorySlots = 11;  // nations 0..10 at most

constexpr int kReach = 30;
constexpr int kCellUnits = 8;

bool IsInfluenceSource(int kind) {
    return kind == enumPoiCity || kind == enumPoiAirfield || kind == enumPoiResourceSource;
}

// The territory cells' extent and wraps.
class CInfluenceGrid {
public:
    CInfluenceGrid(int width, int height, bool wrapX, bool wrapY)
        : m_iWidth(width), m_iHeight(height), m_bWrapX(wrapX), m_bWrapY(wrapY) {}
    int Width() const { return m_iWidth; }
    int Height() const { return m_iHeight; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }
    // Wraps a coordinate on a wrapping axis; false when it falls off the grid.
    bool Bring(int& x, int& y) const { return BringColumn(x) && BringRow(y); }
    bool BringColumn(int& x) const { return BringAxis(x, Width(), m_bWrapX); }
    bool BringRow(int& y) const { return BringAxis(y, Height(), m_bWrapY); }

private:
    static bool BringAxis(int& v, int size, bool wrap) {
        if (wrap && size > 0) v = ((v % size) + size) % size;
        return v >= 0 && v < size;
    }

    int m_iWidth;
    int m_iHeight;
    bool m_bWrapX;
    bool m_bWrapY;
};

// Region id and type at a cell's centre; -1 outside the map.
using SRegion = CWorldDescServer::CTerritoryCellRegion;

using SBorderPoint = CTurnBasedNationalBorders_MapPoint;

// What ClearPoints, AddPoint of each point and Pack leave: each place once,
// where it first comes, flagged as confirmed; found by sorting, not hashing.
void SetPointsOnce(CTurnBasedNationalBorders_Player& to, const std::vector<SBorderPoint>& points) {
    std::vector<uint64_t> keyed(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const uint32_t place = (static_cast<uint32_t>(static_cast<uint16_t>(points[i].m_iX)) << 16) |
                               static_cast<uint16_t>(points[i].m_iY);
        keyed[i] = static_cast<uint64_t>(place) << 32 | i;
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<char> first(points.size(), 0);
    for (size_t k = 0; k < keyed.size(); ++k)
        if (k == 0 || keyed[k] >> 32 != keyed[k - 1] >> 32) first[static_cast<uint32_t>(keyed[k])] = 1;
    std::vector<SBorderPoint> once;
    once.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        if (first[i]) once.push_back({1, points[i].m_iX, points[i].m_iY});
    to.ClearPoints();
    if (!once.empty()) to.SetArray(std::move(once));
}
}  // namespace

void CWorldDescServer::CalculateTerritory() {
    CStopwatch watch;
    watch.Start();
    const CWorldBuildDesc* settings = GetSettings();
    if (!settings) return;
    const int width = settings->m_iWorldWidth / kCellUnits;
    const int height = settings->m_iWorldHeight / kCellUnits;
    const int n = std::min(GetPlayerCount(), kTerritorySlots - 1);
    if (width <= 0 || height <= 0) return;
    if (!qel::IsGridSizeAllowed(width, height)) return;  // a world too large for a grid
    const CInfluenceGrid grid(width, height, settings->m_bWrapX, settings->m_bWrapY);

    auto regionAt = [this](float x, float y) {
        SRegion r;
        int id = -1;
        if (const CGeo* geo = GetGeoAt(x, y, id)) {
            r.id = id;
            r.type = geo->GetType();
        }
        return r;
    };
    auto regionOfCell = [&](int x, int y) {
        if (!grid.Inside(x, y)) return SRegion{};
        return regionAt(static_cast<float>(x * kCellUnits + 4), static_cast<float>(y * kCellUnits + 4));
    };
    // Each nation's values lie in a plane of their own, the cells column by
    // column: the order the smoothing and the reinforcement visit them in.
    const size_t planeSize = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto planeIndex = [height](int x, int y) { return static_cast<size_t>(x) * height + y; };
    std::vector<float>& planes = m_TerritoryPlanes;
    // Cleared band by band below, side by side.
    planes.resize(planeSize * static_cast<size_t>(n + 1));
    auto value = [&](int slot, int x, int y) -> float& {
        return planes[static_cast<size_t>(slot) * planeSize + planeIndex(x, y)];
    };
    // Cell regions are asked many times; keep them for the call.
    std::vector<SRegion>& cellRegions = m_TerritoryCellRegions;
    cellRegions.resize(planeSize);
    qel::ParallelFor(static_cast<size_t>(width), 8, [&](size_t firstColumn, size_t endColumn) {
        for (int x = static_cast<int>(firstColumn); x < static_cast<int>(endColumn); ++x)
            for (int y = 0; y < height; ++y) cellRegions[planeIndex(x, y)] = regionOfCell(x, y);
    });
    // A cell whose four neighbours lie in its own region joins a source's
    // region only through its own: one test instead of five. Neighbours off
    // the grid (no wrap here) count as no region.
    auto cellRegionId = [&](int x, int y) { return grid.Inside(x, y) ? cellRegions[planeIndex(x, y)].id : -1; };
    std::vector<uint8_t>& mixedRegions = m_TerritoryMixedRegions;
    mixedRegions.resize(planeSize);

    struct SSource {
        int cx, cy, owner;
        SRegion region;  // at the source itself
        // The grid column and row at each offset from the source (-1: off the grid).
        int columns[2 * kReach + 1];
        int rows[2 * kReach + 1];
    };
    std::vector<SSource> sources;
    for (IWorldPoi* poi : GetAllObjects()) {
        if (!IsInfluenceSource(poi->GetKind()) || poi->IsRemoved()) continue;
        float px = 0.0f, py = 0.0f;
        poi->GetPosition(px, py);
        const int owner = std::clamp(poi->GetOwner(), 0, n);
        const int cx = static_cast<int>(px * 0.125f);
        const int cy = static_cast<int>(py * 0.125f);
        SSource& src = sources.emplace_back(SSource{cx, cy, owner, regionAt(px, py), {}, {}});
        for (int d = -kReach; d <= kReach; ++d) {
            int x = cx + d;
            int y = cy + d;
            src.columns[d + kReach] = grid.BringColumn(x) ? x : -1;
            src.rows[d + kReach] = grid.BringRow(y) ? y : -1;
        }
    }
    // A source's near and far parts at each offset, worked out once: the same
    // sums as at each cell, without a square root and three divisions a cell.
    // The parts depend on dx * dx + dy * dy alone, so a column's are its
    // row's; each is non-zero over one span.
    struct SParts {
        float sum[2 * kReach + 1][2 * kReach + 1];       // near + far
        float seaSum[2 * kReach + 1][2 * kReach + 1];    // near * 0.65 + far, across other waters
        int first[2 * kReach + 1];                       // offsets whose near + far > 0
        int end[2 * kReach + 1];
    };
    static const SParts parts = [] {
        SParts p{};
        for (int dy = -kReach; dy <= kReach; ++dy) {
            int first = kReach + 1, end = -kReach;
            for (int dx = -kReach; dx <= kReach; ++dx) {
                const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy)) / 1.5f;
                const float nearPart = std::max(0.0f, (1.0f - d / 7.0f) * 0.5f);
                const float farPart = std::max(0.0f, (1.0f - d / 20.0f) * 0.05f);
                p.sum[dy + kReach][dx + kReach] = nearPart + farPart;
                const float seaNear = nearPart * 0.65f;  // rounded apart, as it always was
                p.seaSum[dy + kReach][dx + kReach] = seaNear + farPart;
                if (nearPart + farPart > 0.0f) {
                    first = std::min(first, dx);
                    end = dx + 1;
                }
            }
            p.first[dy + kReach] = std::min(first, end);
            p.end[dy + kReach] = end;
        }
        return p;
    }();
    // Each nation's influence goes to its own plane. Bands of columns are
    // spread side by side; each band takes every source in turn, so a cell
    // adds up its parts in the same order as one loop would.
    qel::ParallelFor(static_cast<size_t>(width), 4, [&](size_t firstColumn, size_t endColumn) {
        const int columnBegin = static_cast<int>(firstColumn);
        const int columnEnd = static_cast<int>(endColumn);
        for (size_t slot = 0; slot <= static_cast<size_t>(n); ++slot)
            std::fill(planes.begin() + static_cast<std::ptrdiff_t>(slot * planeSize + planeIndex(columnBegin, 0)),
                      planes.begin() + static_cast<std::ptrdiff_t>(slot * planeSize + planeIndex(columnEnd, 0)), 0.0f);
        for (int x = columnBegin; x < columnEnd; ++x)
            for (int y = 0; y < height; ++y) {
                const int id = cellRegions[planeIndex(x, y)].id;
                mixedRegions[planeIndex(x, y)] = cellRegionId(x, y - 1) != id || cellRegionId(x, y + 1) != id ||
                                                 cellRegionId(x + 1, y) != id || cellRegionId(x - 1, y) != id;
            }
        for (const SSource& src : sources) {
            const SRegion s = src.region;
            const float f = src.owner != 0 ? 1.0f : 0.5f;
            float* plane = planes.data() + static_cast<size_t>(src.owner) * planeSize;
            for (int dx = -kReach; dx <= kReach; ++dx) {
                const int x = src.columns[dx + kReach];
                if (x < columnBegin || x >= columnEnd) continue;
                const float* sums = parts.sum[dx + kReach] + kReach;
                const float* seaSums = parts.seaSum[dx + kReach] + kReach;
                const SRegion* columnRegions = cellRegions.data() + planeIndex(x, 0);
                const uint8_t* columnMixed = mixedRegions.data() + planeIndex(x, 0);
                float* column = plane + planeIndex(x, 0);
                for (int dy = parts.first[dx + kReach]; dy < parts.end[dx + kReach]; ++dy) {
                    const int y = src.rows[dy + kReach];
                    if (y < 0) continue;
                    float sum = sums[dy];
                    if (sum <= 0.0f) continue;
                    const SRegion e = columnRegions[y];
                    float t = 0.4f;
                    if (s.type == enumGeoLand) {
                        const bool joined = s.id == e.id ||
                                            (columnMixed[y] && (s.id == cellRegionId(x, y - 1) || s.id == cellRegionId(x, y + 1) ||
                                                                s.id == cellRegionId(x + 1, y) || s.id == cellRegionId(x - 1, y)));
                        t = joined ? 1.7f : (e.type == enumGeoWater ? 1.1f : 0.4f);
                    } else if (s.type == enumGeoWater) {
                        if (s.id == e.id) {
                            t = 1.7f;
                        } else {
                            sum = seaSums[dy];
                            t = 0.3f;
                        }
                    }
                    if (sum > 0.0f) column[y] += t * f * sum;
                }
            }
        }
    });

    // Exploration: a person holds nothing where he has never been. Each
    // person's sight map is merged and read on its own, beside the smoothing
    // (which reads no sight map), the longer tasks handed out first.
    std::vector<CWorldDescPlayerProxy*> explorers;
    for (const auto& proxy : m_PlayerProxies) {
        const int player = proxy->GetOwnPlayer();
        const CPlayer* entry = proxy->GetPlayer();
        if (entry && entry->IsHuman() && player >= 1 && player <= n) explorers.push_back(proxy.get());
    }
    std::vector<std::vector<uint8_t>> unexplored(explorers.size());
    auto findUnexplored = [&](size_t i) {
        const CBoolMap& explored = explorers[i]->GetSightMap();
        std::vector<uint8_t>& cells = unexplored[i];
        cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 1);
        for (int y = 0; y < height; ++y) {
            // A cell counts by its centre; the row's runs are walked once.
            const CBoolMap::Row& runs = explored.GetRow(y * kCellUnits + 4);
            auto run = runs.begin();
            for (int x = 0; x < width; ++x) {
                const int column = x * kCellUnits + 4;
                while (run != runs.end() && run->m_iEnd < column) ++run;
                if (run == runs.end()) break;
                if (run->m_iStart <= column) cells[planeIndex(x, y)] = 0;
            }
        }
    };

    // Smoothing, in place: later cells see earlier cells' new values. A
    // nation's values depend only on its own, so each nation's plane is
    // smoothed on its own, laid out in the order the cells are visited.
    static const int kNeighbours[4][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};
    qel::ParallelFor(explorers.size() + static_cast<size_t>(n + 1), 1, [&](size_t firstTask, size_t endTask) {
        for (size_t task = firstTask; task < endTask; ++task) {
            if (task < explorers.size()) {
                findUnexplored(task);
                continue;
            }
            const size_t slot = task - explorers.size();
            float* plane = planes.data() + slot * planeSize;
            // The neighbours in kNeighbours' order: above, below, right, left.
            auto smoothEdgeCell = [&](float* column, int x, int y) {
                float sum = 0.0f;
                int m = 0;
                if (y > 0) {
                    sum += column[y - 1];
                    ++m;
                }
                if (y + 1 < height) {
                    sum += column[y + 1];
                    ++m;
                }
                if (x + 1 < width) {
                    sum += column[y + height];
                    ++m;
                }
                if (x > 0) {
                    sum += column[y - height];
                    ++m;
                }
                if (m > 0) column[y] += sum * (4.0f / static_cast<float>(m)) * 0.09f;
            };
            // Inside, all four neighbours count: the factor is 4 / 4.
            auto smoothInnerCell = [height](float* column, int y) {
                float sum = 0.0f;
                sum += column[y - 1];
                sum += column[y + 1];
                sum += column[y + height];
                sum += column[y - height];
                column[y] += sum * 0.09f;
            };
            auto smoothCell = [&](int x, int y) {
                float* column = plane + planeIndex(x, 0);
                if (x == 0 || x + 1 == width || y == 0 || y + 1 == height) {
                    smoothEdgeCell(column, x, y);
                    return;
                }
                smoothInnerCell(column, y);
            };
            // A cell's sum waits for the cell above it. Columns go in groups,
            // each a row behind the one on its left: a cell still finds the
            // new values above and to its left and the old ones below and to
            // its right, and the group's sums run side by side.
            constexpr int kSkew = 8;
            for (int pass = 0; pass < 2; ++pass) {
                for (int first = 0; first < width; first += kSkew) {
                    const int columns = std::min(kSkew, width - first);
                    const bool inner = first > 0 && first + kSkew < width;
                    for (int step = 0; step < height + columns - 1; ++step) {
                        if (inner && step >= kSkew && step + 1 < height) {
                            // Every cell of the step inside.
                            float* column = plane + planeIndex(first, 0);
                            for (int j = 0; j < kSkew; ++j, column += height) smoothInnerCell(column, step - j);
                            continue;
                        }
                        for (int j = 0; j < columns; ++j) {
                            const int y = step - j;
                            if (y >= 0 && y < height) smoothCell(first + j, y);
                        }
                    }
                }
            }
        }
    });
    // From here to the reinforcement each cell's values depend on that cell
    // alone: bands of columns go side by side.
    std::vector<int8_t> soleNation(planeSize, -1);
    qel::ParallelFor(static_cast<size_t>(width), 8, [&](size_t firstColumn, size_t endColumn) {
        const int columnBegin = static_cast<int>(firstColumn);
        const int columnEnd = static_cast<int>(endColumn);

        // Own ground: the 3 x 3 cells around a source are its owner's alone
        // (a cell two owners claim keeps neither, in any order).
        for (const SSource& src : sources) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    int x = src.cx + dx;
                    int y = src.cy + dy;
                    if (!grid.Bring(x, y) || x < columnBegin || x >= columnEnd) continue;
                    for (int slot = 0; slot <= n; ++slot)
                        if (slot != src.owner) value(slot, x, y) = 0.0f;
                }
            }
        }

        // A column at a time, each step over the column's cells for one nation.
        const int rows = height;
        const int nations = n;
        std::vector<float> topStore(static_cast<size_t>(rows));
        std::vector<float> secondStore(static_cast<size_t>(rows));
        // Nations and counts are kept as floats, so that each step is one kind of sum.
        std::vector<float> bestStore(static_cast<size_t>(rows));
        std::vector<float> holdersStore(static_cast<size_t>(rows));
        std::vector<float> loneStore(static_cast<size_t>(rows));
        float* __restrict top = topStore.data();
        float* __restrict second = secondStore.data();
        float* __restrict best = bestStore.data();
        float* __restrict holders = holdersStore.data();
        float* __restrict lone = loneStore.data();
        for (int x = columnBegin; x < columnEnd; ++x) {
            float* column[kTerritorySlots];
            for (int slot = 0; slot <= nations; ++slot) column[slot] = &value(slot, x, 0);
            // Lead: only the margin over the runner-up counts. The leader is
            // the first of the largest.
            for (int y = 0; y < rows; ++y) {
                top[y] = column[0][y];
                best[y] = 0.0f;
                second[y] = 0.0f;
            }
            for (int slot = 1; slot <= nations; ++slot) {
                const float* __restrict c = column[slot];
                const float nation = static_cast<float>(slot);
                for (int y = 0; y < rows; ++y) {
                    const bool above = c[y] > top[y];
                    top[y] = above ? c[y] : top[y];
                    best[y] = above ? nation : best[y];
                }
            }
            for (int slot = 0; slot <= nations; ++slot) {
                const float* __restrict c = column[slot];
                const float nation = static_cast<float>(slot);
                for (int y = 0; y < rows; ++y) second[y] = ((nation != best[y]) & (second[y] < c[y])) ? c[y] : second[y];
            }
            for (int slot = 0; slot <= nations; ++slot) {
                float* __restrict c = column[slot];
                for (int y = 0; y < rows; ++y) c[y] = (!(top[y] <= 0.0f) & (second[y] > 0.0f)) ? c[y] - second[y] : c[y];
            }
            // The nation that alone holds each cell, for the reinforcement.
            for (int y = 0; y < rows; ++y) {
                holders[y] = 0.0f;
                lone[y] = -1.0f;
            }
            for (int slot = 0; slot <= nations; ++slot) {
                const float* __restrict c = column[slot];
                const float nation = static_cast<float>(slot);
                for (int y = 0; y < rows; ++y) {
                    const bool held = c[y] != 0.0f;
                    holders[y] += held ? 1.0f : 0.0f;
                    lone[y] = held ? nation : lone[y];
                }
            }
            for (int y = 0; y < rows; ++y) {
                const int a = static_cast<int>(lone[y]);
                if (holders[y] == 1.0f && a >= 1 && column[a][y] > 0.0f) soleNation[planeIndex(x, y)] = static_cast<int8_t>(a);
            }
        }
    });

    // From here each nation's plane is its own: one task per nation
    // reinforces it, clears what its people never explored and finds its
    // border. Reinforcement of cells surrounded by the same nation: a cell
    // held by one nation alone takes from that nation's values round it and
    // adds to its own, so no cell changes which nations hold it; the cells go
    // in their order.
    auto slotOf = [&](int x, int y, int r) { return grid.Inside(x, y) ? value(r, x, y) : 1.0f; };
    // A cell is visited once per nation, so no point comes twice: the points
    // go straight to each nation's packed array. The nations are listed
    // later in the order a scan of cells, nation by nation within a cell,
    // would first find them.
    std::vector<std::vector<SBorderPoint>> edges(static_cast<size_t>(n + 1));
    std::vector<size_t> firstCell(static_cast<size_t>(n + 1), 0);
    qel::ParallelFor(static_cast<size_t>(n), 1, [&](size_t first, size_t end) {
        for (int a = static_cast<int>(first) + 1; a <= static_cast<int>(end); ++a) {
            float* plane = planes.data() + static_cast<size_t>(a) * planeSize;
            for (int s : {5, 3}) {
                const int around[8][2] = {{0, -s}, {0, s}, {s, 0}, {-s, 0}, {s, -s}, {-s, -s}, {s, s}, {-s, s}};
                for (int x = 0; x < width; ++x) {
                    for (int y = 0; y < height; ++y) {
                        if (soleNation[planeIndex(x, y)] != a) continue;
                        int m = 0;
                        int p = 0;
                        float sum = 0.0f;
                        for (const auto& off : around) {
                            if (!grid.Inside(x + off[0], y + off[1])) continue;
                            ++m;
                            const float around = plane[planeIndex(x + off[0], y + off[1])];
                            if (around > 0.0f) {
                                ++p;
                                sum += around;
                            }
                        }
                        if (m > 0 && p > 0 && static_cast<float>(p) / static_cast<float>(m) >= 0.75f)
                            plane[planeIndex(x, y)] += sum * (8.0f / static_cast<float>(p)) * 0.05f;
                    }
                }
            }
            for (size_t i = 0; i < explorers.size(); ++i) {
                if (explorers[i]->GetOwnPlayer() != a) continue;
                for (size_t cell = 0; cell < planeSize; ++cell)
                    if (unexplored[i][cell]) plane[cell] = 0.0f;
            }
            std::vector<SBorderPoint>& points = edges[static_cast<size_t>(a)];
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (value(a, x, y) <= 0.1f) continue;
                    bool edge = false;
                    for (const auto& nb : kNeighbours) edge = edge || slotOf(x + nb[0], y + nb[1], a) <= 0.1f;
                    if (!edge) continue;
                    if (points.empty()) firstCell[static_cast<size_t>(a)] = static_cast<size_t>(y) * width + x;
                    points.push_back({1, static_cast<int16_t>(x * kCellUnits + 3), static_cast<int16_t>(y * kCellUnits + 3)});
                }
            }
        }
    });

    // Territory maps: the previous one moves on only when the current one is
    // exactly one turn old.
    const int turn = GetCurrentTurn();
    m_PreviousTerritory.m_Owner.SetWrap(settings->m_bWrapX, settings->m_bWrapY);
    m_PreviousTerritory.m_Strength.SetWrap(settings->m_bWrapX, settings->m_bWrapY);
    if (m_PreviousTerritory.m_Owner.GetWidth() != width || m_PreviousTerritory.m_Owner.GetHeight() != height) {
        m_PreviousTerritory.m_Owner.Create(width, height);
        m_PreviousTerritory.m_Strength.Create(width, height);
    }
    if (turn == m_Territory.m_iTurn + 1 && m_Territory.m_Owner.GetWidth() == width &&
        m_Territory.m_Owner.GetHeight() == height) {
        m_PreviousTerritory.m_iTurn = m_Territory.m_iTurn;
        // Same sizes: the cells row by row, as they lie.
        const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
        std::copy_n(m_Territory.m_Owner.GetCells(), cells, m_PreviousTerritory.m_Owner.GetCells());
        std::copy_n(m_Territory.m_Strength.GetCells(), cells, m_PreviousTerritory.m_Strength.GetCells());
    }
    m_Territory.m_iTurn = turn;
    m_Territory.m_Owner.Create(width, height);
    m_Territory.m_Strength.Create(width, height);
    m_Territory.m_Owner.SetWrap(settings->m_bWrapX, settings->m_bWrapY);
    m_Territory.m_Strength.SetWrap(settings->m_bWrapX, settings->m_bWrapY);
    m_Territory.m_Owner.Fill(0);
    m_Territory.m_Strength.Fill(0);

    // National borders of the turn.
    qel::ScopedLock bordersLock(GetBordersMutex());
    CTurnBasedNationalBorders* borders = GetOrCreateNationalBordersOfTurn(turn);
    if (borders) {
        borders->RemoveAllPlayers();
        borders->SetTurn(turn);
        std::vector<int> firstFound;
        for (int r = 1; r <= n; ++r)
            if (!edges[static_cast<size_t>(r)].empty()) firstFound.push_back(r);
        std::stable_sort(firstFound.begin(), firstFound.end(), [&](int a, int b) {
            return firstCell[static_cast<size_t>(a)] < firstCell[static_cast<size_t>(b)];
        });
        for (int r : firstFound)
            if (CTurnBasedNationalBorders_Player* player = borders->GetPlayer(r))
                player->SetArray(std::move(edges[static_cast<size_t>(r)]));
    }

    // What each person knows of the borders.
    auto seenByViewer = [](const CWorldDescPlayerProxy& viewer, int px, int py) {
        const CBitGrid& seen = viewer.GetOwnerRangeCells();
        return seen.GetCell(px / 4, py / 4);
    };
    // Each person's knowledge is his proxy's own: the people run side by side.
    std::vector<CWorldDescPlayerProxy*> people;
    for (const auto& proxy : m_PlayerProxies)
        if (const CPlayer* entry = proxy->GetPlayer(); entry && entry->IsHuman()) people.push_back(proxy.get());
    auto learnBorders = [&](CWorldDescPlayerProxy* proxy) {
        const int h = proxy->GetOwnPlayer();
        std::vector<const CWorldDescPlayerProxy*> viewers;
        for (const auto& other : m_PlayerProxies)
            if (other->GetOwnPlayer() == h || IsSightSharedWith(other->GetOwnPlayer(), h)) viewers.push_back(other.get());
        auto isViewer = [&](int nation) {
            return std::any_of(viewers.begin(), viewers.end(), [&](auto* v) { return v->GetOwnPlayer() == nation; });
        };
        CTurnBasedNationalBorders& known = *proxy->m_pBorders;
        auto copyPoints = [](CTurnBasedNationalBorders_Player& to, const std::vector<SBorderPoint>& points) {
            SetPointsOnce(to, points);
        };
        // The borders of the viewers themselves are known in full first. The
        // turn's lists hold each cell once, all confirmed: taken as they are
        // where no place can overflow its 16 bits.
        const bool placesFit = width * kCellUnits + 3 <= INT16_MAX && height * kCellUnits + 3 <= INT16_MAX;
        for (int i = 0; i < borders->GetPlayerCount(); ++i) {
            const CTurnBasedNationalBorders_Player& list = borders->GetPlayerAt(i);
            if (!isViewer(list.GetPlayer())) continue;
            CTurnBasedNationalBorders_Player& to = *known.GetPlayer(list.GetPlayer());
            if (!placesFit) {
                copyPoints(to, list.GetArray());
                continue;
            }
            to.ClearPoints();
            if (!list.GetArray().empty()) to.SetArray(list.GetArray());
        }
        // Points the viewers know of their own borders, bucketed by 50 units.
        std::unordered_map<int64_t, std::vector<std::pair<int, int>>> near;
        auto key = [](int bx, int by) { return (static_cast<int64_t>(bx) << 32) ^ static_cast<uint32_t>(by); };
        for (const CWorldDescPlayerProxy* viewer : viewers)
            if (const CTurnBasedNationalBorders_Player* own = known.FindPlayer(viewer->GetOwnPlayer()))
                for (const auto& pt : own->GetArray()) near[key(pt.m_iX / 50, pt.m_iY / 50)].push_back({pt.m_iX, pt.m_iY});
        auto nearViewerBorder = [&](int px, int py) {
            for (int by = py / 50 - 1; by <= py / 50 + 1; ++by)
                for (int bx = px / 50 - 1; bx <= px / 50 + 1; ++bx) {
                    auto it = near.find(key(bx, by));
                    if (it == near.end()) continue;
                    for (const auto& [qx, qy] : it->second)
                        if (GetDistance(static_cast<float>(px), static_cast<float>(py), static_cast<float>(qx),
                                        static_cast<float>(qy)) <= 50.0f)
                            return true;
                }
            return false;
        };
        auto seenByAny = [&](int px, int py) {
            return std::any_of(viewers.begin(), viewers.end(), [&](auto* v) { return seenByViewer(*v, px, py); });
        };
        for (int i = 0; i < borders->GetPlayerCount(); ++i) {
            const CTurnBasedNationalBorders_Player& list = borders->GetPlayerAt(i);
            const int nation = list.GetPlayer();
            if (isViewer(nation)) continue;
            CTurnBasedNationalBorders_Player& mine = *known.GetPlayer(nation);
            std::vector<CTurnBasedNationalBorders_MapPoint> kept;
            for (const auto& pt : mine.GetArray()) {
                const int cx = pt.m_iX / kCellUnits;
                const int cy = pt.m_iY / kCellUnits;
                const bool ownCell = h >= 0 && h <= n && grid.Inside(cx, cy) && value(h, cx, cy) > 0.1f;
                if (!seenByAny(pt.m_iX, pt.m_iY) && !ownCell) kept.push_back(pt);
            }
            for (const auto& pt : list.GetArray())
                if (seenByAny(pt.m_iX, pt.m_iY) || nearViewerBorder(pt.m_iX, pt.m_iY)) kept.push_back(pt);
            copyPoints(mine, kept);
        }
        known.SetTurn(borders->GetTurn());
    };
    // The maps read the planes alone, and the people the planes and the
    // borders: both go side by side, each cell's holder and strength found
    // by bands of columns, laid out as the planes are (0: nobody).
    std::vector<uint8_t> holders(planeSize, 0);
    std::vector<uint8_t> strengths(planeSize, 0);
    constexpr int kBandColumns = 8;
    const size_t bands = static_cast<size_t>((width + kBandColumns - 1) / kBandColumns);
    const size_t learners = borders ? people.size() : 0;
    qel::ParallelFor(learners + bands, 1, [&](size_t firstTask, size_t endTask) {
        for (size_t task = firstTask; task < endTask; ++task) {
            if (task < learners) {
                learnBorders(people[task]);
                continue;
            }
            const int columnBegin = static_cast<int>(task - learners) * kBandColumns;
            const int columnEnd = std::min(columnBegin + kBandColumns, width);
            for (int x = columnBegin; x < columnEnd; ++x) {
                for (int y = 0; y < height; ++y) {
                    for (int r = 1; r <= n; ++r) {
                        const float v = value(r, x, y);
                        if (v <= 0.1f) continue;
                        holders[planeIndex(x, y)] = static_cast<uint8_t>(r);
                        strengths[planeIndex(x, y)] = static_cast<uint8_t>(std::clamp(static_cast<int>(v * 10.0f), 1, 127));
                        break;
                    }
                }
            }
        }
    });
    // The maps lie row by row.
    uint8_t* owners = m_Territory.m_Owner.GetCells();
    uint8_t* strength = m_Territory.m_Strength.GetCells();
    const bool sized = owners && strength && m_Territory.m_Owner.GetWidth() == width &&
                       m_Territory.m_Owner.GetHeight() == height && m_Territory.m_Strength.GetWidth() == width &&
                       m_Territory.m_Strength.GetHeight() == height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t holder = holders[planeIndex(x, y)];
            if (holder == 0) continue;
            if (sized) {
                owners[static_cast<size_t>(y) * width + x] = holder;
                strength[static_cast<size_t>(y) * width + x] = strengths[planeIndex(x, y)];
            } else {
                m_Territory.m_Owner.SetCell(x, y, holder);
                m_Territory.m_Strength.SetCell(x, y, strengths[planeIndex(x, y)]);
            }
        }
    watch.Stop();
}
