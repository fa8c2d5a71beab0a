// The tic's engagement scan over many mobiles at once: each mobile's search
// only reads, so the searches are spread over the worker threads, and what
// they found is written to the mobiles in list order on the calling thread.
#pragma once

#include <cstdint>
#include <vector>

class CPoiObject;
class CWorldDesc;
struct SEngagementFindings;

namespace qel {

// Whether the searches go to the worker threads: only when a scan alone
// takes long enough to pay for waking them, or always (tests).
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

// What the scans of this thread did with the lists each mobile keeps from tic
// to tic (for tests).
struct SEngagementScanCounts {
    uint64_t listsFell = 0;     // scans whose kept lists all fell
    uint64_t keptSearches = 0;  // searches answered from a list made in an earlier scan
};
SEngagementScanCounts GetEngagementScanCounts();

}  // namespace qel
