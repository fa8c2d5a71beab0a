// CBucketQueue: the open list of the path search. Keys are sorted only to the
// width of a bucket; inside a bucket the newest entry comes out first.
// Buckets and entries are recycled and freed only with the queue.
#pragma once

class CMapNode;

class CBucketQueue {
public:
    explicit CBucketQueue(float width = 1.0f) : m_fWidth(width) {}
    ~CBucketQueue();
    CBucketQueue(const CBucketQueue&) = delete;
    CBucketQueue& operator=(const CBucketQueue&) = delete;

    void SetBucketWidth(float width) { m_fWidth = width; }
    float GetBucketWidth() const { return m_fWidth; }

    // Files the node under the key in the first bucket whose closed range holds it.
    void Push(float key, CMapNode* node);
    // The newest entry of the lowest bucket, or null when the queue is empty.
    CMapNode* PopFirst();
    // Unlinks every entry of the node from each bucket whose range holds the key.
    void Remove(float key, CMapNode* node);
    bool IsEmpty() const { return m_pFirst == nullptr; }
    // Moves everything to the free lists.
    void Clear();

private:
    struct SEntry {
        float key;
        CMapNode* node;
        SEntry* next;
    };
    struct SBucket {
        float low;
        float high;
        SEntry* entries;
        SBucket* next;
    };

    SBucket* NewBucket(float low, float high);
    void FreeBucket(SBucket* bucket);

    float m_fWidth;                     // key range of one bucket
    SBucket* m_pFirst = nullptr;        // buckets, ascending by low bound
    SBucket* m_pFreeBuckets = nullptr;  // recycled buckets
    SEntry* m_pFreeEntries = nullptr;   // recycled entries
};
