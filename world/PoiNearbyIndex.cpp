#include "world/PoiNearbyIndex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Bucket of a coordinate along an axis of count buckets; outside points go to the edge ones.
int BucketOf(float v, int count) {
    // Below 1 (NaN too) the floor is at most 0; from 1 up the cast is the floor.
    const float at = v / CPoiNearbyIndex::kBucketSize;
    if (!(at >= 1.0f)) return 0;
    if (at >= static_cast<float>(count - 1)) return count - 1;
    return static_cast<int>(at);
}

// Room for the rounding of the world's distance at the edge of a query.
constexpr float kMargin = 1.0f;

// How far ahead of the build's loop the objects are asked for.
constexpr size_t kAhead = 8;

std::atomic<uint64_t> g_uNextSerial{1};

}  // namespace

CPoiNearbyIndex::CPoiNearbyIndex(const CWorldDesc& world) { Rebuild(world); }

void CPoiNearbyIndex::Rebuild(const CWorldDesc& world) {
    m_uSerial = g_uNextSerial++;
    m_bUsable = false;
    m_iMaskPlayers = 0;
    m_iColumns = 0;
    m_iRows = 0;
    const CWorldBuildDesc* settings = world.GetSettings();
    if (!settings || settings->m_iWorldWidth <= 0 || settings->m_iWorldHeight <= 0) {
        m_Entries.clear();
        m_BucketStart.clear();
        m_Filed.clear();
        return;
    }
    m_iMaskPlayers = std::clamp(settings->m_iPlayerCount + 1, 0, 32);
    m_bWrapX = settings->m_bWrapX;
    m_bWrapY = settings->m_bWrapY;
    m_fWidth = static_cast<float>(settings->m_iWorldWidth);
    m_fHeight = static_cast<float>(settings->m_iWorldHeight);
    m_iColumns = std::max(1, static_cast<int>(std::ceil(m_fWidth / kBucketSize)));
    m_iRows = std::max(1, static_cast<int>(std::ceil(m_fHeight / kBucketSize)));
    const size_t buckets = static_cast<size_t>(m_iColumns) * static_cast<size_t>(m_iRows);
    // The list of objects is kept from build to build while the world lists
    // the same ones: making it anew reads every object's handle, lines that
    // nothing else of the tic reads, each a wait on the memory.
    const std::vector<IWorldPoi*>& objects = world.KeepAllObjects(m_Objects);
    const size_t count = objects.size();
    // Written in place, in the room of the last build (each entry is written
    // before it is read): the build runs every tic over every object.
    m_Entries.resize(count);
    // Each object's square, kept from build to build for its room.
    thread_local std::vector<int> bucketOf;
    bucketOf.resize(count);
    m_BucketStart.assign(buckets + 1, 0);
    // The objects lie scattered over the heap: the lines the loop reads of
    // each (the table of virtual functions, the position, the owner, the
    // sight bits, as the first object gives them for all) are asked for a
    // few objects ahead, so that the loop does not wait on each in turn.
    std::ptrdiff_t given[IWorldPoi::kIndexReadsMax] = {};
    const int readCount = count > 0 ? objects[0]->GetIndexReads(given) : 0;
    if (readCount == 0) given[1] = 64;
    // Held apart from what the call saw, so that the loop keeps them at hand
    // across its calls; places not given repeat the first line.
    std::array<std::ptrdiff_t, IWorldPoi::kIndexReadsMax> reads{};
    for (int k = 0; k < IWorldPoi::kIndexReadsMax; ++k) reads[k] = k < std::max(readCount, 2) ? given[k] : given[0];
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const auto* ahead = reinterpret_cast<const char*>(objects[i + kAhead]);
            for (const std::ptrdiff_t read : reads) __builtin_prefetch(ahead + read);
        }
        IWorldPoi* poi = objects[i];
        float x = 0.0f;
        float y = 0.0f;
        int owner = 0;
        uint32_t seenBy = 0;
        poi->ReadIndexFacts(m_iMaskPlayers, x, y, owner, seenBy);
        // Off the map on a wrapping axis the world's distance is no longer a
        // distance round the seam, so squares cannot bound it.
        if (!std::isfinite(x) || !std::isfinite(y) || (m_bWrapX && (x < 0.0f || x > m_fWidth)) ||
            (m_bWrapY && (y < 0.0f || y > m_fHeight))) {
            m_Entries.resize(i);
            m_Filed.clear();
            return;
        }
        m_Entries[i] = {poi, x, y, seenBy, owner};
        const int bucket = BucketOf(y, m_iRows) * m_iColumns + BucketOf(x, m_iColumns);
        bucketOf[i] = bucket;
        ++m_BucketStart[static_cast<size_t>(bucket) + 1];
    }
    // One array for all squares, each square's entries ascending: square b
    // fills from its start on, which leaves each start at the next one's, so
    // the starts move up one place after.
    for (size_t b = 0; b < buckets; ++b) m_BucketStart[b + 1] += m_BucketStart[b];
    m_Filed.resize(count);  // every slot is written below
    int* const start = m_BucketStart.data();
    for (size_t i = 0; i < count; ++i) {
        const SEntry& entry = m_Entries[i];
        m_Filed[static_cast<size_t>(start[bucketOf[i]]++)] = {entry.x, entry.y, entry.owner, static_cast<int>(i)};
    }
    std::copy_backward(m_BucketStart.begin(), m_BucketStart.end() - 1, m_BucketStart.end());
    m_BucketStart[0] = 0;
    m_bUsable = true;
}

int CPoiNearbyIndex::AxisSpans(float v, float range, float size, bool wraps, int count, SSpan spans[2]) {
    const float lo = v - range - kMargin;
    const float hi = v + range + kMargin;
    auto span = [count](float a, float b) { return SSpan{BucketOf(a, count), BucketOf(b, count)}; };
    if (wraps && hi - lo >= size) {
        spans[0] = span(0.0f, size);
        return 1;
    }
    if (wraps && (lo < 0.0f || hi > size)) {
        // Both ends of the axis: the run from its start and the run to its end,
        // one run where they meet.
        spans[0] = lo < 0.0f ? span(0.0f, hi) : span(0.0f, hi - size);
        spans[1] = lo < 0.0f ? span(lo + size, size) : span(lo, size);
        if (spans[1].first <= spans[0].last + 1) {
            spans[0].last = std::max(spans[0].last, spans[1].last);
            return 1;
        }
        return 2;
    }
    spans[0] = span(lo, hi);
    return 1;
}

bool CPoiNearbyIndex::IsSeenBy(int entry, int player) const {
    const SEntry& e = m_Entries[static_cast<size_t>(entry)];
    if (player < 0 || player >= m_iMaskPlayers) return e.poi->IsSeenBy(player);
    return (e.seenBy >> player & 1u) != 0;
}

void CPoiNearbyIndex::SortEntries(std::vector<int>& entries) {
    // Each square's entries ascend and a query meets a few squares: the few
    // runs are put in order by insertion.
    if (entries.size() > 32) {
        std::sort(entries.begin(), entries.end());
        return;
    }
    for (size_t i = 1; i < entries.size(); ++i) {
        const int value = entries[i];
        size_t j = i;
        for (; j > 0 && entries[j - 1] > value; --j) entries[j] = entries[j - 1];
        entries[j] = value;
    }
}

template <class Keep>
bool CPoiNearbyIndex::CollectIf(float x, float y, float range, Keep keep, std::vector<int>& entries) const {
    entries.clear();
    auto add = [&entries](int, int entry, int, float, float) { entries.push_back(entry); };
    if (!ForEachWithin(x, y, range, keep, add)) return false;
    SortEntries(entries);
    return true;
}

bool CPoiNearbyIndex::Collect(float x, float y, float range, std::vector<int>& entries) const {
    return CollectIf(x, y, range, [](int) { return true; }, entries);
}

bool CPoiNearbyIndex::CollectOthers(float x, float y, float range, int owner, std::vector<int>& entries) const {
    return CollectIf(x, y, range, [owner](int other) { return other != owner; }, entries);
}
