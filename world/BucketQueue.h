// CBucketQueue: the open list of the path search. Keys are sorted only to the
// width of a bucket; inside a bucket the newest entry comes out first.
// Buckets and entries are recycled and freed only with the queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class CMapNode;

class CBucketQueue {
public:
    explicit CBucketQueue(float width = 1.0f);
    ~CBucketQueue();
    CBucketQueue(const CBucketQueue&) = delete;
    CBucketQueue& operator=(const CBucketQueue&) = delete;

    void SetBucketWidth(float width);
    float GetBucketWidth() const { return m_fWidth; }

    struct SEntry;
    // Files the node under the key in the first bucket whose closed range
    // holds it; the entry stays valid till it is popped, removed or cleared.
    SEntry* Push(float key, CMapNode* node);
    // The newest entry of the lowest bucket, or null when the queue is empty.
    CMapNode* PopFirst();
    // Unlinks every entry of the node from each bucket whose range holds the key.
    void Remove(float key, CMapNode* node);
    // Remove for a node whose only entry is the one given, without looking
    // through its bucket: true when the entry went (its bucket held the key).
    bool RemoveEntry(SEntry* entry, float key);
    // Whether the entry is in the queue for the node (entries are recycled).
    static bool Holds(const SEntry* entry, const CMapNode* node) { return entry->bucket && entry->node == node; }
    bool IsEmpty() const { return m_pFirst == nullptr; }
    // No key in the queue lies below this (infinity when empty).
    float LowestBound() const { return m_pFirst ? m_pFirst->low : std::numeric_limits<float>::infinity(); }
    // Moves everything to the free lists.
    void Clear();

private:
    struct SBucket;

public:
    struct SEntry {
        float key;
        CMapNode* node;
        SEntry* next;
        SEntry* prev;     // within its bucket
        SBucket* bucket;
    };

private:
    struct SBucket {
        float low;
        float high;
        SEntry* entries;
        SBucket* next;
        SBucket* prev;
        int32_t number;  // its slot in the table: low is number x width
    };

    SBucket* NewBucket(float low, float high);
    void FreeBucket(SBucket* bucket);
    // Takes the bucket out of the list (and the table) and frees it.
    void DropBucket(SBucket* bucket);
    // Links the bucket into the list after the given one (first when null).
    void LinkAfter(SBucket* after, SBucket* bucket);
    // The first bucket in the list whose closed range holds the key, or null.
    SBucket* FindHolder(float key) const;
    // The bucket number a key falls near, when the table may answer for it.
    bool NumberNear(float key, int32_t& number) const;
    SBucket* Slot(int32_t number) const {
        const int64_t at = static_cast<int64_t>(number) - m_iTableBase;
        return at >= 0 && at < static_cast<int64_t>(m_Table.size()) ? m_Table[static_cast<std::size_t>(at)] : nullptr;
    }
    // Makes room in the table for the number; false when it would grow too wide.
    bool TableRoom(int32_t number);
    // Gives up the table for this queue's buckets: the list is walked instead.
    void DropTable();

    float m_fWidth;                     // key range of one bucket
    float m_fPerWidth;                  // its inverse, for finding a key's bucket number near enough
    SBucket* m_pFirst = nullptr;        // buckets, ascending by low bound
    SBucket* m_pFreeBuckets = nullptr;  // recycled buckets
    SEntry* m_pFreeEntries = nullptr;   // recycled entries
    // The buckets by number, while every bucket's range is the one its number
    // gives (number x width to (number + 1) x width, as floats): then those
    // that may hold a key lie within two numbers of it, in list order. A
    // bucket of another range turns the table off till the queue is cleared.
    std::vector<SBucket*> m_Table;
    int64_t m_iTableBase = 0;           // the number of the table's first slot
    bool m_bTable = true;
};
