#include "world/BucketQueue.h"

CBucketQueue::~CBucketQueue() {
    Clear();
    while (m_pFreeBuckets) {
        SBucket* next = m_pFreeBuckets->next;
        delete m_pFreeBuckets;
        m_pFreeBuckets = next;
    }
    while (m_pFreeEntries) {
        SEntry* next = m_pFreeEntries->next;
        delete m_pFreeEntries;
        m_pFreeEntries = next;
    }
}

CBucketQueue::SBucket* CBucketQueue::NewBucket(float low, float high) {
    SBucket* bucket = m_pFreeBuckets;
    if (bucket) {
        m_pFreeBuckets = bucket->next;
    } else {
        bucket = new SBucket;
    }
    *bucket = {low, high, nullptr, nullptr};
    return bucket;
}

void CBucketQueue::FreeBucket(SBucket* bucket) {
    while (bucket->entries) {
        SEntry* next = bucket->entries->next;
        bucket->entries->next = m_pFreeEntries;
        m_pFreeEntries = bucket->entries;
        bucket->entries = next;
    }
    bucket->next = m_pFreeBuckets;
    m_pFreeBuckets = bucket;
}

void CBucketQueue::Push(float key, CMapNode* node) {
    // The buckets are ascending by low bound: past the key none can hold it.
    SBucket* bucket = m_pFirst;
    while (bucket && bucket->low <= key && !(key <= bucket->high)) bucket = bucket->next;
    if (bucket && !(key >= bucket->low)) bucket = nullptr;
    if (!bucket) {
        int i = static_cast<int>(key / m_fWidth);
        if (key < 0) --i;
        float low = static_cast<float>(i) * m_fWidth;
        float high = static_cast<float>(i + 1) * m_fWidth;
        if (key < low) {
            low -= m_fWidth;
            high -= m_fWidth;
        }
        bucket = NewBucket(low, high);
        SBucket* after = nullptr;
        for (SBucket* b = m_pFirst; b && b->low <= low; b = b->next) after = b;
        if (after) {
            bucket->next = after->next;
            after->next = bucket;
        } else {
            bucket->next = m_pFirst;
            m_pFirst = bucket;
        }
    }
    SEntry* entry = m_pFreeEntries;
    if (entry) {
        m_pFreeEntries = entry->next;
    } else {
        entry = new SEntry;
    }
    *entry = {key, node, bucket->entries};
    bucket->entries = entry;
}

CMapNode* CBucketQueue::PopFirst() {
    SBucket* bucket = m_pFirst;
    if (!bucket) return nullptr;
    SEntry* entry = bucket->entries;
    CMapNode* node = entry->node;
    bucket->entries = entry->next;
    entry->next = m_pFreeEntries;
    m_pFreeEntries = entry;
    if (!bucket->entries) {
        m_pFirst = bucket->next;
        FreeBucket(bucket);
    }
    return node;
}

void CBucketQueue::Remove(float key, CMapNode* node) {
    SBucket* prev = nullptr;
    SBucket* bucket = m_pFirst;
    // The buckets are ascending by low bound: past the key none can hold it.
    while (bucket && bucket->low <= key) {
        if (key <= bucket->high) {
            SEntry** link = &bucket->entries;
            while (*link) {
                if ((*link)->node == node) {
                    SEntry* gone = *link;
                    *link = gone->next;
                    gone->next = m_pFreeEntries;
                    m_pFreeEntries = gone;
                } else {
                    link = &(*link)->next;
                }
            }
            if (!bucket->entries) {
                if (prev) {
                    prev->next = bucket->next;
                } else {
                    m_pFirst = bucket->next;
                }
                FreeBucket(bucket);
                prev = nullptr;
                bucket = m_pFirst;
                continue;
            }
        }
        prev = bucket;
        bucket = bucket->next;
    }
}

void CBucketQueue::Clear() {
    while (m_pFirst) {
        SBucket* next = m_pFirst->next;
        FreeBucket(m_pFirst);
        m_pFirst = next;
    }
}
