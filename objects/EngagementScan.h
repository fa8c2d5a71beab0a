// The tic's engagement scan over many mobiles at once: each mobile's search
// only reads, so the searches are spread over the worker threads, and what
// they found is written to the mobiles in list order on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rules/AttackVs.h"
#include "rules/RulesContext.h"

class CPoiObject;
class CWorldDesc;
struct SEngagementFindings;

namespace qel {

// Whether the searches go to the worker threads: only when the caller's last
// scan made enough searches to pay for waking them, or always (tests).
enum class EScanSharing { WhenWorthIt, Always };

// UpdateCombatAndBlockingFlags of every object of the list whose owner is
// above 0, with the same result as calling it on each in list order. Nothing
// may move, appear or change owner meanwhile (the world's nearby index may
// stand).
void UpdateCombatAndBlockingFlags(CWorldDesc& world, const std::vector<CPoiObject*>& objects, float time,
                                  EScanSharing sharing = EScanSharing::WhenWorthIt);

// Its searches alone: found[i] what objects[i] finds (empty where it searches
// nothing), as each mobile's FindCombatAndBlocking would find it. False, with
// nothing found, when a container lists an object that has left it: a search
// drops such an entry, so that tic's searches go one after another.
// met, when given (tests): met[i] the index entries of the other owners'
// objects within objects[i]'s search radius, ascending, as the lists each
// mobile keeps from tic to tic gave them (empty where it searched otherwise).
bool FindCombatAndBlocking(CWorldDesc& world, const std::vector<CPoiObject*>& objects,
                           std::vector<SEngagementFindings>& found, EScanSharing sharing,
                           std::vector<std::vector<int>>* met = nullptr);

// GetRulesDistanceOfCells(x1, y1, x2, y2) < limit, worked out in integers
// where the installed rules measure on the plain grid: the distance grows
// with dx * dx + dy * dy, so it is below the limit exactly up to some count of
// squared steps, found once per limit. Steps below kExactSteps on each axis
// keep every sum exact in float; elsewhere the rules are asked.
class CUnitReachTest {
public:
    static constexpr long long kExactSteps = 2048;

    // Asks the installed rules how they measure: again whenever they may have changed.
    void Begin();

    // The test, with maxSteps = MaxSteps(limit) worked out beforehand.
    bool operator()(int x1, int y1, int x2, int y2, float limit, long long maxSteps) const {
        if (m_bKnown) {
            long long dx = std::llabs(static_cast<long long>(x2) - x1);
            long long dy = std::llabs(static_cast<long long>(y2) - y1);
            if (!m_bPlain) {
                if (m_Grid.wrapX && m_Grid.cellsX - dx < dx) dx = m_Grid.cellsX - dx;
                if (m_Grid.wrapY && m_Grid.cellsY - dy < dy) dy = m_Grid.cellsY - dy;
            }
            if (dx < kExactSteps && dy < kExactSteps) return dx * dx + dy * dy <= maxSteps;
        }
        return GetRulesDistanceOfCells(x1, y1, x2, y2) < limit;
    }
    bool operator()(int x1, int y1, int x2, int y2, float limit) const {
        return (*this)(x1, y1, x2, y2, limit, MaxSteps(limit));
    }

    // The largest squared steps whose distance is below the limit, -1 none;
    // the last limit's answer is kept (a scan's searches share a few).
    static long long MaxSteps(float limit) {
        thread_local float lastLimit = -1.0f;
        thread_local long long lastSteps = -1;
        if (limit != lastLimit) {
            lastSteps = FindMaxSteps(limit);
            lastLimit = limit;
        }
        return lastSteps;
    }
    static long long FindMaxSteps(float limit);

    // Whether both measure alike.
    bool operator==(const CUnitReachTest& other) const {
        return m_bPlain == other.m_bPlain && m_bKnown == other.m_bKnown && m_Grid.cellsX == other.m_Grid.cellsX &&
               m_Grid.cellsY == other.m_Grid.cellsY && m_Grid.wrapX == other.m_Grid.wrapX &&
               m_Grid.wrapY == other.m_Grid.wrapY;
    }

private:
    bool m_bPlain = false;  // no rules installed: no axis wraps
    bool m_bKnown = false;
    IRulesContext::SCellGrid m_Grid;
};

// What the scans of this thread did with the lists each mobile keeps from tic
// to tic (for tests).
struct SEngagementScanCounts {
    uint64_t listsFell = 0;     // scans whose kept lists all fell
    uint64_t keptSearches = 0;  // searches answered from a list made in an earlier scan
};
SEngagementScanCounts GetEngagementScanCounts();

// The next filling of the scan table's piece of rows that holds `row` throws
// std::bad_alloc, once (tests of a scan that fails on some thread).
void FailTableRowsForTests(size_t row);

}  // namespace qel
