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
    m_Entries.reserve(world.GetAllObjects().size());
    std::vector<int> bucketOf;
    bucketOf.reserve(world.GetAllObjects().size());
    m_BucketStart.assign(buckets + 1, 0);
    for (IWorldPoi* poi : world.GetAllObjects()) {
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

void CPoiNearbyIndex::AxisBuckets(float v, float range, float size, bool wraps, int count,
                                  std::vector<int>& out) const {
    out.clear();
    const float lo = v - range - kMargin;
    const float hi = v + range + kMargin;
    auto span = [&](float a, float b) {
        for (int i = BucketOf(a, count), last = BucketOf(b, count); i <= last; ++i) out.push_back(i);
    };
    if (wraps && hi - lo >= size) {
        span(0.0f, size);
    } else if (wraps && lo < 0.0f) {
        span(0.0f, hi);
        span(lo + size, size);
    } else if (wraps && hi > size) {
        span(0.0f, hi - size);
        span(lo, size);
    } else {
        span(lo, hi);  // one run, ascending already
        return;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool CPoiNearbyIndex::IsSeenBy(int entry, int player) const {
    const SEntry& e = m_Entries[static_cast<size_t>(entry)];
    if (player < 0 || player >= m_iMaskPlayers) return e.poi->IsSeenBy(player);
    return (e.seenBy >> player & 1u) != 0;
}

template <class Keep>
bool CPoiNearbyIndex::CollectIf(float x, float y, float range, Keep keep, std::vector<int>& entries) const {
    entries.clear();
    if (!m_bUsable || !std::isfinite(x) || !std::isfinite(y) || !(range >= 0.0f) || !std::isfinite(range))
        return false;
    if ((m_bWrapX && (x < 0.0f || x > m_fWidth)) || (m_bWrapY && (y < 0.0f || y > m_fHeight))) return false;
    // Kept from query to query: the many small queries of a tic allocate nothing.
    thread_local std::vector<int> columns;
    thread_local std::vector<int> rows;
    AxisBuckets(x, range, m_fWidth, m_bWrapX, m_iColumns, columns);
    AxisBuckets(y, range, m_fHeight, m_bWrapY, m_iRows, rows);
    // The world's distance (CWorldBuildDesc::GetDistance) step for step, so
    // that the edge of the range falls where a scan puts it. Its root is taken
    // only near the edge: a squared distance clear of the squared range by
    // more than the root's rounding is decided without it.
    const float halfWidth = m_fWidth / 2.0f;
    const float halfHeight = m_fHeight / 2.0f;
    const double squared = static_cast<double>(range) * static_cast<double>(range);
    const double surelyIn = squared * (1.0 - 1.0e-6);
    const double surelyOut = squared * (1.0 + 1.0e-6);
    for (int row : rows) {
        for (int column : columns) {
            const size_t bucket = static_cast<size_t>(row * m_iColumns + column);
            const SFiled* at = m_Filed.data() + m_BucketStart[bucket];
            const SFiled* end = m_Filed.data() + m_BucketStart[bucket + 1];
            for (; at != end; ++at) {
                if (!keep(at->owner)) continue;
                float dx = std::fabs(at->x - x);
                float dy = std::fabs(at->y - y);
                if (m_bWrapX && dx > halfWidth) dx = m_fWidth - dx;
                if (m_bWrapY && dy > halfHeight) dy = m_fHeight - dy;
                const float d2 = dx * dx + dy * dy;
                const double wide = static_cast<double>(d2);
                if (wide > surelyOut) continue;
                if (wide >= surelyIn && !(std::sqrt(d2) <= range)) continue;
                entries.push_back(at->entry);
            }
        }
    }
    // Each square's entries ascend: one square's need no sorting, and the few
    // of several squares are put in order by insertion.
    if (rows.size() * columns.size() > 1) {
        if (entries.size() > 32) {
            std::sort(entries.begin(), entries.end());
        } else {
            for (size_t i = 1; i < entries.size(); ++i) {
                const int value = entries[i];
                size_t j = i;
                for (; j > 0 && entries[j - 1] > value; --j) entries[j] = entries[j - 1];
                entries[j] = value;
            }
        }
    }
    return true;
}

bool CPoiNearbyIndex::Collect(float x, float y, float range, std::vector<int>& entries) const {
    return CollectIf(x, y, range, [](int) { return true; }, entries);
}

bool CPoiNearbyIndex::CollectOthers(float x, float y, float range, int owner, std::vector<int>& entries) const {
    return CollectIf(x, y, range, [owner](int other) { return other != owner; }, entries);
}
