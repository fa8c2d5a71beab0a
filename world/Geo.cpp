/*
 * Links touching regions and searches the world's cells for land and coasts. Random cells are
 * drawn by rejection from the column and row marks, so MarkCell has to run first; the two walks
 * share RandomWalk, while FindNearestCoast uses a breadth-first search and no random numbers. The
 * searches change the caller's x and y only when they succeed.
 */
#include "world/Geo.h"

#include <deque>
#include <utility>

#include "platform/Random.h"
#include "world/WorldDescBase.h"

void CGeo::AddNeighbour(CGeo& other) {
    (other.GetType() == enumGeoUnknown ? m_iUnknownNeighbourCount : m_iKnownNeighbourCount)++;
    (GetType() == enumGeoUnknown ? other.m_iUnknownNeighbourCount : other.m_iKnownNeighbourCount)++;
    // Only this side's list decides whether the pair is new, which relies on both ids being
    // entered together. The counters above rise on repeated contacts too.
    if (!m_Neighbours.Contains(other.m_iId)) {
        m_Neighbours.AddSorted(other.m_iId);
        if (!other.m_Neighbours.Contains(m_iId)) other.m_Neighbours.AddSorted(m_iId);
    }
}

CGeoLand::CGeoLand(CWorldDescBase* world, int id, int cellsX, int cellsY)
    : CGeo(world, id), m_ColumnMarks(cellsX > 0 ? cellsX : 0, 0), m_RowMarks(cellsY > 0 ? cellsY : 0, 0) {}

void CGeoLand::MarkCell(int x, int y) {
    // Column and row are checked separately, so a cell outside the range in one direction still
    // marks the other.
    if (x >= 0 && x < static_cast<int>(m_ColumnMarks.size())) m_ColumnMarks[x] = 1;
    if (y >= 0 && y < static_cast<int>(m_RowMarks.size())) m_RowMarks[y] = 1;
}

bool CGeoLand::GetRandomCell(int& x, int& y) const {
    const int cellsX = static_cast<int>(m_ColumnMarks.size());
    const int cellsY = static_cast<int>(m_RowMarks.size());
    // An empty mark list would make the modulo below divide by zero.
    if (cellsX == 0 || cellsY == 0 || !m_pWorld) return false;
    int draws = 0;
    while (draws < kMaxWalkSteps) {
        int cx = 0;
        do {
            cx = qel::Rand() % cellsX;
        } while (!m_ColumnMarks[cx] && ++draws < kMaxWalkSteps);
        int cy = 0;
        do {
            cy = qel::Rand() % cellsY;
        } while (!m_RowMarks[cy] && ++draws < kMaxWalkSteps);
        // When the bound ended a loop above, cx or cy may be unmarked, so the pair must not be
        // used.
        if (draws >= kMaxWalkSteps) break;
        ++draws;
        // The marks only narrow the choice: land on (1, 1) and (5, 5) also lets (1, 5) be drawn.
        // This test rejects such a cell if another region is nearer.
        if (m_pWorld->FindNearestLandGeoId(cx, cy, 0, 0) == m_iId) {
            x = cx;
            y = cy;
            return true;
        }
    }
    return false;
}

namespace {

// Steps at random while stay(cell) holds; a step off a non-wrapping edge
// restarts at the first cell. Answers the last cell that held and the first
// that did not, or false when the bound ran out.
template <class Stay>
bool RandomWalk(const CWorldDescBase& world, int& x, int& y, int& lastX, int& lastY, Stay stay) {
    const int startX = x;
    const int startY = y;
    int cx = x;
    int cy = y;
    lastX = cx;
    lastY = cy;
    for (int step = 0; step < CGeoLand::kMaxWalkSteps; ++step) {
        // Tested before the first step, so a start cell that already fails is returned at once,
        // with the last cell equal to the start.
        if (!stay(cx, cy)) {
            x = cx;
            y = cy;
            return true;
        }
        lastX = cx;
        lastY = cy;
        int nx = cx;
        int ny = cy;
        switch (qel::Rand() % 4) {
            case 0: ++nx; break;
            case 1: --nx; break;
            case 2: ++ny; break;
            default: --ny; break;
        }
        if (!world.WrapCell(nx, ny)) {
            // The start cell has already passed the test, so the walk can go on from it; the
            // restart still uses up a step of the bound.
            nx = startX;
            ny = startY;
        }
        cx = nx;
        cy = ny;
    }
    return false;
}

}  // namespace

bool CGeoLand::WalkToCoast(int& x, int& y) const {
    if (!m_pWorld) return false;
    const CWorldDescBase& world = *m_pWorld;
    if (!world.IsLandCell(x, y)) return true;
    int endX = x;
    int endY = y;
    int lastX = x;
    int lastY = y;
    // The walk works on copies, so a failure leaves x and y alone. The last cell that held is the
    // coast; WalkToLand takes the first that did not.
    if (!RandomWalk(world, endX, endY, lastX, lastY, [&](int cx, int cy) { return world.IsLandCell(cx, cy); }))
        return false;
    x = lastX;
    y = lastY;
    return true;
}

bool CGeoLand::FindNearestCoast(int& x, int& y) const {
    if (!m_pWorld) return false;
    const CWorldDescBase& world = *m_pWorld;
    const int w = world.GetCellsX();
    const int h = world.GetCellsY();
    // The range tests come first because the cell is used as an index into seen below.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h || !world.IsLandCell(x, y)) return false;
    static const int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
    std::deque<std::pair<int, int>> queue{{x, y}};
    seen[static_cast<size_t>(y) * w + x] = 1;
    // Cells leave the queue in order of their distance in steps, so the first one with a water
    // neighbour is a nearest one. Among equals, the one queued first wins.
    while (!queue.empty()) {
        // A copy, because pop_front destroys the element.
        const auto [cx, cy] = queue.front();
        queue.pop_front();
        for (const auto& step : kSteps) {
            int nx = cx + step[0];
            int ny = cy + step[1];
            if (!world.WrapCell(nx, ny)) continue;
            if (!world.IsLandCell(nx, ny)) {
                x = cx;
                y = cy;
                return true;
            }
            uint8_t& mark = seen[static_cast<size_t>(ny) * w + nx];
            if (mark) continue;
            // Marked when queued rather than when taken out, so no cell enters the queue twice and
            // the search ends after at most w * h cells.
            mark = 1;
            queue.emplace_back(nx, ny);
        }
    }
    return false;
}

bool CGeoWater::WalkToLand(int& x, int& y) const {
    if (!m_pWorld) return false;
    const CWorldDescBase& world = *m_pWorld;
    int endX = x;
    int endY = y;
    int lastX = x;
    int lastY = y;
    if (!RandomWalk(world, endX, endY, lastX, lastY, [&](int cx, int cy) { return !world.IsLandCell(cx, cy); }))
        return false;
    x = endX;
    y = endY;
    return true;
}
