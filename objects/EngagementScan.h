// The tic's engagement scan over many mobiles at once: each mobile's search
// only reads, so the searches are spread over the worker threads, and what
// they found is written to the mobiles in list order on the calling thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

class CPoiObject;
class CWorldDesc;

namespace qel {

// Whether the searches go to the worker threads: only when a scan alone
// takes long enough to pay for waking them, or always (tests).
enum class EScanSharing { WhenWorthIt, Always };

// For a step that runs every tic over items that are independent: waking the
// worker threads costs about a tenth of a millisecond, so the step is shared
// only while it takes longer than the given time alone. Every 16th run goes
// alone to measure that. Either way each item is done once.
class CShareWhenWorthIt {
public:
    explicit CShareWhenWorthIt(std::chrono::microseconds worth) : m_Worth(worth) {}
    // work(begin, end) over [0, count), shared or on this thread alone.
    void Run(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work);

private:
    static constexpr int kRunsBetweenMeasures = 16;
    std::chrono::microseconds m_Worth;
    int m_iRunsSinceMeasure = kRunsBetweenMeasures;
    bool m_bWorthSharing = false;
};

// UpdateCombatAndBlockingFlags of every object of the list whose owner is
// above 0, with the same result as calling it on each in list order. Nothing
// may move, appear or change owner meanwhile (the world's nearby index may
// stand).
void UpdateCombatAndBlockingFlags(CWorldDesc& world, const std::vector<CPoiObject*>& objects, float time,
                                  EScanSharing sharing = EScanSharing::WhenWorthIt);

}  // namespace qel
