#include "world/PoiNearbyIndex.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Bucket of a coordinate along an axis of count buckets; outside points go to the edge ones.
int BucketOf(float v, int count) {
    const float at = std::floor(v / CPoiNearbyIndex::kBucketSize);
    if (!(at > 0.0f)) return 0;
    if (at >= static_cast<float>(count - 1)) return count - 1;
    return static_cast<int>(at);
}

// Room for the rounding of the world's distance at the edge of a query.
constexpr float kMargin = 1.0f;

std::atomic<uint64_t> g_uNextSerial{1};

}  // namespace

CPoiNearbyIndex::CPoiNearbyIndex(const CWorldDesc& world) : m_uSerial(g_uNextSerial++) {
    const CWorldBuildDesc* settings = world.GetSettings();
    if (!settings || settings->m_iWorldWidth <= 0 || settings->m_iWorldHeight <= 0) return;
    m_iMaskPlayers = std::clamp(settings->m_iPlayerCount + 1, 0, 32);
    m_bWrapX = settings->m_bWrapX;
    m_bWrapY = settings->m_bWrapY;
    m_fWidth = static_cast<float>(settings->m_iWorldWidth);
    m_fHeight = static_cast<float>(settings->m_iWorldHeight);
    m_iColumns = std::max(1, static_cast<int>(std::ceil(m_fWidth / kBucketSize)));
    m_iRows = std::max(1, static_cast<int>(std::ceil(m_fHeight / kBucketSize)));
    const size_t buckets = static_cast<size_t>(m_iColumns) * static_cast<size_t>(m_iRows);
    // The list is made anew on each call: once here.
    const std::vector<IWorldPoi*> objects = world.GetAllObjects();
    m_Entries.reserve(objects.size());
    std::vector<int> bucketOf;
    bucketOf.reserve(objects.size());
    m_BucketStart.assign(buckets + 1, 0);
    for (IWorldPoi* poi : objects) {
        float x = 0.0f;
        float y = 0.0f;
        poi->GetPosition(x, y);
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        // Off the map on a wrapping axis the world's distance is no longer a
        // distance round the seam, so squares cannot bound it.
        if (m_bWrapX && (x < 0.0f || x > m_fWidth)) return;
        if (m_bWrapY && (y < 0.0f || y > m_fHeight)) return;
        uint32_t seenBy = 0;
        for (int p = 0; p < m_iMaskPlayers; ++p)
            if (poi->IsSeenBy(p)) seenBy |= 1u << p;
        m_Entries.push_back({poi, x, y, seenBy, poi->GetOwner()});
        const int bucket = BucketOf(y, m_iRows) * m_iColumns + BucketOf(x, m_iColumns);
        bucketOf.push_back(bucket);
        ++m_BucketStart[static_cast<size_t>(bucket) + 1];
    }
    // One array for all squares, each square's entries ascending.
    for (size_t b = 0; b < buckets; ++b) m_BucketStart[b + 1] += m_BucketStart[b];
    m_Filed.resize(m_Entries.size());
    std::vector<int> next(m_BucketStart.begin(), m_BucketStart.end() - 1);
    for (size_t i = 0; i < bucketOf.size(); ++i) {
        const SEntry& entry = m_Entries[i];
        m_Filed[static_cast<size_t>(next[static_cast<size_t>(bucketOf[i])]++)] = {entry.x, entry.y, entry.owner,
                                                                                  static_cast<int>(i)};
    }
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
