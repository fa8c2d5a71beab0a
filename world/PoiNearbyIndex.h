// CPoiNearbyIndex: where the world's objects stand at one moment, filed in
// square buckets, so the many "what is near this point" questions of a
// simulation step look at a few buckets instead of every object. It answers
// exactly as a scan of the world's objects with the world's distance would,
// in the same object order, as long as nothing moves, appears, goes or
// changes owner after it was built (the world drops it when an object is
// listed, leaves or changes owner); the turn loop builds it round the steps
// that only look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CWorldDesc;
class IWorldPoi;

class CPoiNearbyIndex {
public:
    static constexpr float kBucketSize = 25.0f;

    // Files every object of the world's object list by its position now, and
    // notes which players see it.
    explicit CPoiNearbyIndex(const CWorldDesc& world);

    // Entries (positions in the world's object list) of the objects whose
    // distance from (x, y) is at most range, ascending. False when the index
    // cannot answer for this point (the caller scans the objects itself).
    bool Collect(float x, float y, float range, std::vector<int>& entries) const;
    // The same, less the objects of the given owner: what an owner's own
    // engagement scan would only skip.
    bool CollectOthers(float x, float y, float range, int owner, std::vector<int>& entries) const;

    // Every object, false when the index could not be built.
    bool IsUsable() const { return m_bUsable; }
    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    IWorldPoi* GetObject(int entry) const { return m_Entries[static_cast<size_t>(entry)].poi; }
    // The object's IsSeenBy(player) when the index was built.
    bool IsSeenBy(int entry, int player) const;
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
    // an axis of the given size; sorted, each once.
    void AxisBuckets(float v, float range, float size, bool wraps, int count, std::vector<int>& out) const;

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
