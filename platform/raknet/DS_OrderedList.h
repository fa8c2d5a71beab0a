// RakNet's ordered list: a sorted array searched by binary search, keyed by a
// comparison function that returns <0, 0 or >0.
#pragma once

#include <vector>

namespace DataStructures {

template <class key_type, class data_type>
int defaultOrderedListComparison(const key_type& a, const data_type& b) {
    if (a < b) return -1;
    if (a == b) return 0;
    return 1;
}

template <class key_type, class data_type,
          int (*default_comparison_function)(const key_type&, const data_type&) =
              defaultOrderedListComparison<key_type, data_type>>
class OrderedList {
public:
    // Index of the key, or where it would be inserted with objectExists false.
    unsigned GetIndexFromKey(const key_type& key, bool* objectExists) const {
        unsigned lo = 0, hi = unsigned(m_items.size());
        while (lo < hi) {
            const unsigned mid = lo + (hi - lo) / 2;
            const int c = default_comparison_function(key, m_items[mid]);
            if (c == 0) {
                *objectExists = true;
                return mid;
            }
            if (c < 0) hi = mid; else lo = mid + 1;
        }
        *objectExists = false;
        return lo;
    }
    bool HasData(const key_type& key) const {
        bool exists;
        GetIndexFromKey(key, &exists);
        return exists;
    }
    // Inserts in order; returns the index, or (unsigned)-1 when the key is there already.
    unsigned Insert(const key_type& key, const data_type& data) {
        bool exists;
        const unsigned index = GetIndexFromKey(key, &exists);
        if (exists) return unsigned(-1);
        m_items.insert(m_items.begin() + index, data);
        return index;
    }
    // Removes the key's item; returns its former index, or (unsigned)-1.
    unsigned Remove(const key_type& key) {
        bool exists;
        const unsigned index = GetIndexFromKey(key, &exists);
        if (!exists) return unsigned(-1);
        m_items.erase(m_items.begin() + index);
        return index;
    }
    void RemoveAtIndex(unsigned index) { m_items.erase(m_items.begin() + index); }
    data_type& operator[](unsigned index) { return m_items[index]; }
    const data_type& operator[](unsigned index) const { return m_items[index]; }
    unsigned Size() const { return unsigned(m_items.size()); }
    void Clear() { m_items.clear(); }

private:
    std::vector<data_type> m_items;  // sorted by the comparison
};

}  // namespace DataStructures
