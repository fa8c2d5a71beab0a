/*
 * Sorts nodes by float key into buckets one width wide, held in a doubly linked list that ascends
 * by low bound, so the next node out is at the head of the first bucket. Push and Remove find a
 * key's bucket through a table indexed by bucket number while that is on, and by walking the list
 * otherwise. A bucket leaves the list as soon as its last entry goes, which lets PopFirst take an
 * entry from the first one untested. Once given up, the table stays off until Clear judges the
 * width again.
 */
#include "world/BucketQueue.h"

#include <algorithm>
#include <cmath>

namespace {

// Keys within this many bucket widths of 0 have their bucket number found by
// one multiplication, close enough that the buckets able to hold the key are
// the number found and its two neighbours.
constexpr float kNumberedKeys = 524288.0f;
// The table spans at most this many bucket numbers; a wider queue is walked.
constexpr int64_t kMaxTableSlots = int64_t{1} << 17;
// Slots looked through for the bucket before a new one before the list is walked.
constexpr int kPredecessorLook = 64;

bool TableWidth(float width) { return std::isfinite(width) && width > 1.0e-30f && std::isfinite(1.0f / width); }

}  // namespace

CBucketQueue::CBucketQueue(float width) : m_fWidth(width), m_fPerWidth(1.0f / width), m_bTable(TableWidth(width)) {}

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

void CBucketQueue::SetBucketWidth(float width) {
    if (width == m_fWidth) return;
    m_fWidth = width;
    m_fPerWidth = 1.0f / width;
    // The buckets filed so far have numbers of the old width.
    if (m_pFirst || !TableWidth(width)) DropTable();
}

CBucketQueue::SBucket* CBucketQueue::NewBucket(float low, float high) {
    SBucket* bucket = m_pFreeBuckets;
    if (bucket) {
        m_pFreeBuckets = bucket->next;
    } else {
        bucket = new SBucket;
    }
    *bucket = {low, high, nullptr, nullptr, nullptr, 0};
    return bucket;
}

void CBucketQueue::FreeBucket(SBucket* bucket) {
    while (bucket->entries) {
        SEntry* next = bucket->entries->next;
        // Holds takes a null bucket as the sign that an entry is no longer queued.
        bucket->entries->bucket = nullptr;
        bucket->entries->next = m_pFreeEntries;
        m_pFreeEntries = bucket->entries;
        bucket->entries = next;
    }
    bucket->next = m_pFreeBuckets;
    m_pFreeBuckets = bucket;
}

void CBucketQueue::DropBucket(SBucket* bucket) {
    if (bucket->prev) {
        bucket->prev->next = bucket->next;
    } else {
        m_pFirst = bucket->next;
    }
    if (bucket->next) bucket->next->prev = bucket->prev;
    if (m_bTable) m_Table[static_cast<size_t>(bucket->number - m_iTableBase)] = nullptr;
    FreeBucket(bucket);
}

void CBucketQueue::LinkAfter(SBucket* after, SBucket* bucket) {
    SBucket*& next = after ? after->next : m_pFirst;
    bucket->next = next;
    bucket->prev = after;
    if (next) next->prev = bucket;
    next = bucket;
}

CBucketQueue::SBucket* CBucketQueue::FindHolder(float key) const {
    // The buckets are ascending by low bound: past the key none can hold it.
    SBucket* bucket = m_pFirst;
    while (bucket && bucket->low <= key && !(key <= bucket->high)) bucket = bucket->next;
    // The walk also stops at a bucket that starts above the key, and at once for a NaN key;
    // neither is a holder.
    if (bucket && !(key >= bucket->low)) bucket = nullptr;
    return bucket;
}

bool CBucketQueue::NumberNear(float key, int32_t& number) const {
    const float x = key * m_fPerWidth;
    if (!(x > -kNumberedKeys && x < kNumberedKeys)) return false;
    number = static_cast<int32_t>(x);
    // The cast cuts toward zero, so a negative fraction goes one lower: at width 4, key -5 gives
    // -1.25, cut to -1, then -2, whose range is -8 to -4.
    if (x < static_cast<float>(number)) --number;
    return true;
}

bool CBucketQueue::TableRoom(int32_t number) {
    const int64_t n = number;
    const int64_t size = static_cast<int64_t>(m_Table.size());
    if (!m_pFirst) {
        // An empty queue's table is all empty slots: it is centred afresh.
        if (m_Table.empty()) m_Table.assign(256, nullptr);
        m_iTableBase = n - static_cast<int64_t>(m_Table.size()) / 2;
        return true;
    }
    if (n >= m_iTableBase && n < m_iTableBase + size) return true;
    const int64_t low = std::min(m_iTableBase, n);
    const int64_t high = std::max(m_iTableBase + size, n + 1);
    // At least doubles, with 64 slots to spare past the new span: 256 slots from -128 asked for
    // number 200 need 329 + 64 = 393, so 512 are taken.
    const int64_t grown = std::max(2 * size, high - low + 64);
    if (grown > kMaxTableSlots) return false;
    // Room on the side that ran short.
    const int64_t base = n < m_iTableBase ? high - grown : low;
    std::vector<SBucket*> table(static_cast<size_t>(grown), nullptr);
    // Asked for number -200 instead, the base becomes 128 - 512 = -384 and the old slots land 256
    // further up.
    std::copy(m_Table.begin(), m_Table.end(), table.begin() + (m_iTableBase - base));
    m_Table.swap(table);
    m_iTableBase = base;
    return true;
}

void CBucketQueue::DropTable() {
    if (!m_bTable) return;
    m_bTable = false;
    // The vector keeps its size, and its slots must be null by the time Clear turns the table on
    // again, as buckets dropped meanwhile leave it untouched.
    std::fill(m_Table.begin(), m_Table.end(), nullptr);
}

CBucketQueue::SEntry* CBucketQueue::Push(float key, CMapNode* node) {
    int32_t near = 0;
    if (m_bTable && !NumberNear(key, near)) DropTable();
    SBucket* bucket = nullptr;
    if (m_bTable) {
        // Lowest number first, as in FindHolder: at width 4, key 8 lies in both 4 to 8 and 8 to
        // 12, and goes to the lower one if it exists.
        for (int32_t n = near - 1; n <= near + 1; ++n) {
            SBucket* b = Slot(n);
            if (b && b->low <= key && key <= b->high) {
                bucket = b;
                break;
            }
        }
    } else {
        bucket = FindHolder(key);
    }
    if (!bucket) {
        int i = static_cast<int>(key / m_fWidth);
        // Key -8 at width 4 becomes -3, a bucket from -12 to -8 that holds it by its closed top
        // end.
        if (key < 0) --i;
        float low = static_cast<float>(i) * m_fWidth;
        float high = static_cast<float>(i + 1) * m_fWidth;
        // Rounding in the division can leave low above the key; the range then moves one width
        // down.
        const bool shifted = key < low;
        if (shifted) {
            low -= m_fWidth;
            high -= m_fWidth;
        }
        bucket = NewBucket(low, high);
        // A bucket whose range its number gives goes in the table, and in the
        // list after the nearest lower number; any other turns the table off.
        SBucket* after = nullptr;
        bool placed = false;
        if (m_bTable) {
            const int32_t n = shifted ? i - 1 : i;
            const int64_t slot = static_cast<int64_t>(n) - m_iTableBase;
            const bool inside = slot >= 0 && slot < static_cast<int64_t>(m_Table.size());
            // The bounds must equal the products exactly, since lookups reach a bucket by number
            // alone; a shifted one may differ in its last bits.
            if (low == static_cast<float>(n) * m_fWidth && high == static_cast<float>(n + 1) * m_fWidth &&
                (inside ? !m_Table[static_cast<size_t>(slot)] : TableRoom(n))) {
                bucket->number = n;
                m_Table[static_cast<size_t>(n - m_iTableBase)] = bucket;
                placed = true;
                int look = 0;
                int64_t at = static_cast<int64_t>(n) - 1 - m_iTableBase;
                // Running off the front of the table leaves after null, which rightly makes the
                // bucket first; stopping at the look limit does not prove that.
                for (; at >= 0 && look < kPredecessorLook; --at, ++look)
                    if ((after = m_Table[static_cast<size_t>(at)]) != nullptr) break;
                // Not found close by, yet lower ones remain: the list knows.
                if (!after && at >= 0) placed = false;
            } else {
                DropTable();
            }
        }
        if (!placed)
            for (SBucket* b = m_pFirst; b && b->low <= low; b = b->next) after = b;
        LinkAfter(after, bucket);
    }
    SEntry* entry = m_pFreeEntries;
    if (entry) {
        m_pFreeEntries = entry->next;
    } else {
        entry = new SEntry;
    }
    *entry = {key, node, bucket->entries, nullptr, bucket};
    if (bucket->entries) bucket->entries->prev = entry;
    bucket->entries = entry;
    return entry;
}

CMapNode* CBucketQueue::PopFirst() {
    SBucket* bucket = m_pFirst;
    if (!bucket) return nullptr;
    SEntry* entry = bucket->entries;
    CMapNode* node = entry->node;
    bucket->entries = entry->next;
    if (bucket->entries) bucket->entries->prev = nullptr;
    entry->bucket = nullptr;
    entry->next = m_pFreeEntries;
    m_pFreeEntries = entry;
    if (!bucket->entries) DropBucket(bucket);
    return node;
}

void CBucketQueue::Remove(float key, CMapNode* node) {
    auto unlink = [this, node](SBucket* bucket) {
        // Pointing at the link rather than the entry removes the head and later entries the same
        // way; the scan goes on after a hit because a node may be filed more than once.
        SEntry** link = &bucket->entries;
        while (*link) {
            if ((*link)->node == node) {
                SEntry* gone = *link;
                *link = gone->next;
                if (gone->next) gone->next->prev = gone->prev;
                gone->bucket = nullptr;
                gone->next = m_pFreeEntries;
                m_pFreeEntries = gone;
            } else {
                link = &(*link)->next;
            }
        }
        if (!bucket->entries) DropBucket(bucket);
    };
    int32_t near = 0;
    if (m_bTable && NumberNear(key, near)) {
        for (int32_t n = near - 1; n <= near + 1; ++n)
            if (SBucket* b = Slot(n); b && b->low <= key && key <= b->high) unlink(b);
        return;
    }
    // The buckets are ascending by low bound: past the key none can hold it.
    for (SBucket* bucket = m_pFirst; bucket && bucket->low <= key;) {
        // Read first, because unlink may drop the bucket, and FreeBucket then points its next into
        // the free list.
        SBucket* next = bucket->next;
        if (key <= bucket->high) unlink(bucket);
        bucket = next;
    }
}

// Takes an entry out in constant time through its own links. The entry must still be queued, as
// Holds tells, since its bucket is read without a null test; on false it stays where it is.
bool CBucketQueue::RemoveEntry(SEntry* entry, float key) {
    SBucket* bucket = entry->bucket;
    if (!(bucket->low <= key && key <= bucket->high)) return false;
    if (entry->prev) {
        entry->prev->next = entry->next;
    } else {
        bucket->entries = entry->next;
    }
    if (entry->next) entry->next->prev = entry->prev;
    entry->bucket = nullptr;
    entry->next = m_pFreeEntries;
    m_pFreeEntries = entry;
    if (!bucket->entries) DropBucket(bucket);
    return true;
}

void CBucketQueue::Clear() {
    while (m_pFirst) {
        SBucket* next = m_pFirst->next;
        // Nulling only the slots in use spares a pass over the whole table, and number is valid
        // only while the table is on.
        if (m_bTable) m_Table[static_cast<size_t>(m_pFirst->number - m_iTableBase)] = nullptr;
        FreeBucket(m_pFirst);
        m_pFirst = next;
    }
    m_bTable = TableWidth(m_fWidth);
}
