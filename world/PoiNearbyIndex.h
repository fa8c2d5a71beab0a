// CPoiNearbyIndex: where the world's objects stand at one moment, filed in
// square buckets, so the many "what is near this point" questions of a
// simulation step look at a few buckets instead of every object. It answers
// exactly as a scan of the world's objects with the world's distance would,
// in the same object order, as long as nothing moves, appears, goes or
// changes owner after it was built (the world drops it when an object is
// listed, leaves or changes owner); the turn loop builds it round the steps
// that only look.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/KeptObjects.h"

class CWorldDesc;
class IWorldPoi;

class CPoiNearbyIndex {
public:
    static constexpr float kBucketSize = 25.0f;

    // Files every object of the world's object list by its position now, and
    // notes which players see it.
    explicit CPoiNearbyIndex(const CWorldDesc& world);
    // Files the world's objects anew as the constructor does, in the room of
    // the arrays built before (the turn loop builds an index every tic).
    void Rebuild(const CWorldDesc& world);

    // Entries (positions in the world's object list) of the objects whose
    // distance from (x, y) is at most range, ascending. False when the index
    // cannot answer for this point (the caller scans the objects itself).
    bool Collect(float x, float y, float range, std::vector<int>& entries) const;
    // The same, less the objects of the given owner: what an owner's own
    // engagement scan would only skip.
    bool CollectOthers(float x, float y, float range, int owner, std::vector<int>& entries) const;

    // The objects filed square by square: slot s holds entry GetFiledEntry(s).
    int GetFiledCount() const { return static_cast<int>(m_Filed.size()); }
    int GetFiledEntry(int slot) const { return m_Filed[static_cast<size_t>(slot)].entry; }
    // visit(slot, entry, owner, x, y) for each object within range of (x, y)
    // whose owner keep(owner) takes: the objects Collect would give, square
    // by square, so not in entry order. False (nothing visited) where Collect
    // would be false.
    template <class Keep, class Visit>
    bool ForEachWithin(float x, float y, float range, Keep keep, Visit visit) const;
    // Puts entries that ForEachWithin visited into entry order.
    static void SortEntries(std::vector<int>& entries);

    // The range test of one query: whether a point lies within range of the
    // query's point by the world's distance, as ForEachWithin decides.
    class CWithin {
    public:
        CWithin(const CPoiNearbyIndex& index, float x, float y, float range);
        bool operator()(float ox, float oy) const;

    private:
        float m_fX;
        float m_fY;
        float m_fRange;
        float m_fWidth;
        float m_fHeight;
        float m_fHalfWidth;
        float m_fHalfHeight;
        double m_dSurelyIn;
        double m_dSurelyOut;
        bool m_bWrapX;
        bool m_bWrapY;
    };
    // Whether a query of this point and range is answered (ForEachWithin
    // returns false otherwise).
    bool CanAnswer(float x, float y, float range) const {
        if (!m_bUsable || !std::isfinite(x) || !std::isfinite(y) || !(range >= 0.0f) || !std::isfinite(range))
            return false;
        return !((m_bWrapX && (x < 0.0f || x > m_fWidth)) || (m_bWrapY && (y < 0.0f || y > m_fHeight)));
    }

    // Every object, false when the index could not be built.
    bool IsUsable() const { return m_bUsable; }
    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    IWorldPoi* GetObject(int entry) const { return m_Entries[static_cast<size_t>(entry)].poi; }
    // The object's IsSeenBy(player) when the index was built.
    bool IsSeenBy(int entry, int player) const;
    // The players whose sight the index noted: 0 .. this - 1.
    int GetMaskPlayers() const { return m_iMaskPlayers; }
    // The players below GetMaskPlayers that saw the object, bit p for player p.
    uint32_t GetSeenMask(int entry) const { return m_Entries[static_cast<size_t>(entry)].seenBy; }
    int GetOwner(int entry) const { return m_Entries[static_cast<size_t>(entry)].owner; }
    // The object's position when the index was built.
    float GetX(int entry) const { return m_Entries[static_cast<size_t>(entry)].x; }
    float GetY(int entry) const { return m_Entries[static_cast<size_t>(entry)].y; }
    // The world's size and wrapping axes, as the index took them.
    float GetWidth() const { return m_fWidth; }
    float GetHeight() const { return m_fHeight; }
    bool WrapsX() const { return m_bWrapX; }
    bool WrapsY() const { return m_bWrapY; }
    // Tells this index from any other built before, even at the same address.
    uint64_t GetSerial() const { return m_uSerial; }

private:
    struct SEntry {
        IWorldPoi* poi;
        float x;
        float y;
        uint32_t seenBy;  // bit p: seen by player p, for p below m_iMaskPlayers
        int owner;
    };
    // keep(owner): whether an object of that owner may be found at all.
    template <class Keep>
    bool CollectIf(float x, float y, float range, Keep keep, std::vector<int>& entries) const;
    // Columns (or rows) whose squares may hold a point within range of v along
    // an axis of the given size: one or two runs, ascending, apart.
    struct SSpan {
        int first;
        int last;
    };
    static int AxisSpans(float v, float range, float size, bool wraps, int count, SSpan spans[2]);

    uint64_t m_uSerial = 0;
    bool m_bUsable = false;
    bool m_bWrapX = false;
    bool m_bWrapY = false;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    int m_iColumns = 0;
    int m_iRows = 0;
    int m_iMaskPlayers = 0;                       // players 0 .. this - 1 are in the masks
    std::vector<SEntry> m_Entries;                // in the world's object order
    SKeptObjects m_Objects;  // the world's objects as last listed
    // What a query tests of an entry, kept square by square so that a query
    // reads one run of memory per square.
    struct SFiled {
        float x;
        float y;
        int owner;
        int entry;
    };
    // Squares row-major; square b holds m_Filed[m_BucketStart[b] .. m_BucketStart[b + 1]),
    // entry indices ascending.
    std::vector<int> m_BucketStart;
    std::vector<SFiled> m_Filed;
};

inline CPoiNearbyIndex::CWithin::CWithin(const CPoiNearbyIndex& index, float x, float y, float range)
    : m_fX(x),
      m_fY(y),
      m_fRange(range),
      m_fWidth(index.m_fWidth),
      m_fHeight(index.m_fHeight),
      m_fHalfWidth(index.m_fWidth / 2.0f),
      m_fHalfHeight(index.m_fHeight / 2.0f),
      m_bWrapX(index.m_bWrapX),
      m_bWrapY(index.m_bWrapY) {
    // Its root is taken only near the edge: a squared distance clear of the
    // squared range by more than the root's rounding is decided without it.
    const double squared = static_cast<double>(range) * static_cast<double>(range);
    m_dSurelyIn = squared * (1.0 - 1.0e-6);
    m_dSurelyOut = squared * (1.0 + 1.0e-6);
}

// The world's distance (CWorldBuildDesc::GetDistance) step for step, so that
// the edge of the range falls where a scan puts it.
inline bool CPoiNearbyIndex::CWithin::operator()(float ox, float oy) const {
    float dx = std::fabs(ox - m_fX);
    float dy = std::fabs(oy - m_fY);
    if (m_bWrapX && dx > m_fHalfWidth) dx = m_fWidth - dx;
    if (m_bWrapY && dy > m_fHalfHeight) dy = m_fHeight - dy;
    const float d2 = dx * dx + dy * dy;
    const double wide = static_cast<double>(d2);
    if (wide > m_dSurelyOut) return false;
    return !(wide >= m_dSurelyIn && !(std::sqrt(d2) <= m_fRange));
}

template <class Keep, class Visit>
bool CPoiNearbyIndex::ForEachWithin(float x, float y, float range, Keep keep, Visit visit) const {
    if (!CanAnswer(x, y, range)) return false;
    SSpan columns[2];
    SSpan rows[2];
    const int columnSpans = AxisSpans(x, range, m_fWidth, m_bWrapX, m_iColumns, columns);
    const int rowSpans = AxisSpans(y, range, m_fHeight, m_bWrapY, m_iRows, rows);
    const CWithin within(*this, x, y, range);
    // A row's squares of a run of columns lie one after another.
    for (int rs = 0; rs < rowSpans; ++rs) {
        for (int row = rows[rs].first; row <= rows[rs].last; ++row) {
            for (int cs = 0; cs < columnSpans; ++cs) {
                const size_t first = static_cast<size_t>(row * m_iColumns + columns[cs].first);
                const size_t last = static_cast<size_t>(row * m_iColumns + columns[cs].last);
                const SFiled* at = m_Filed.data() + m_BucketStart[first];
                const SFiled* end = m_Filed.data() + m_BucketStart[last + 1];
                for (; at != end; ++at) {
                    if (!keep(at->owner) || !within(at->x, at->y)) continue;
                    visit(static_cast<int>(at - m_Filed.data()), at->entry, at->owner, at->x, at->y);
                }
            }
        }
    }
    return true;
}
