// CListSort: a list kept in order by a precedence test, for lists that grow
// one element at a time (equal elements keep their insertion order), or put
// in order at once by Sort (equal elements may change places).
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <utility>
#include <vector>

template <typename T>
class CListSort {
public:
    // precedes(a, b): a may stand before b. Without one, AddSorted appends.
    using Precedes = std::function<bool(const T& a, const T& b)>;

    CListSort() = default;
    explicit CListSort(Precedes precedes) : m_Precedes(std::move(precedes)) {}

    // At the head when the head may not precede the element, else right after
    // the last element (searched from the tail) that may precede it.
    void AddSorted(const T& element) {
        if (!m_Precedes) {
            m_List.push_back(element);
            return;
        }
        if (m_List.empty() || !m_Precedes(m_List.front(), element)) {
            m_List.push_front(element);
            return;
        }
        auto it = m_List.end();
        while (it != m_List.begin()) {
            auto prev = std::prev(it);
            if (m_Precedes(*prev, element)) break;
            it = prev;
        }
        m_List.insert(it, element);
    }
    void AddTail(const T& element) { m_List.push_back(element); }

    // Orders the whole list by precedes (the held test when none is given).
    // A list already in order is left alone; otherwise gapped passes from
    // both ends bring far elements near their places and adjacent passes
    // finish the order.
    void Sort(const Precedes& given = Precedes()) {
        const Precedes& precedes = given ? given : m_Precedes;
        if (!precedes || m_List.size() < 2) return;
        std::vector<T> items(m_List.begin(), m_List.end());
        const size_t n = items.size();
        size_t disorder = 0;
        for (size_t i = 0; i + 1 < n; ++i)
            if (!precedes(items[i], items[i + 1])) ++disorder;
        if (disorder == 0) return;
        size_t gap = n < 4 * disorder ? 3 : n < 8 * disorder ? 10 : 30;
        while (gap < n / 5) gap += gap / 2 + 4;
        for (; gap > 1; gap = gap * 2 / 3) {
            if (gap >= n) continue;
            for (size_t lo = 0, hi = n - 1 - gap; lo <= hi; ++lo, --hi) {
                if (!precedes(items[lo], items[lo + gap])) std::swap(items[lo], items[lo + gap]);
                if (hi != lo && !precedes(items[hi], items[hi + gap])) std::swap(items[hi], items[hi + gap]);
                if (hi == 0) break;
            }
        }
        // At most n adjacent passes: a test that is false for equal elements
        // must not keep swapping them for ever.
        bool swapped = true;
        for (size_t pass = 0; swapped && pass < n; ++pass) {
            swapped = false;
            for (size_t i = 0; i + 1 < n; ++i)
                if (!precedes(items[i], items[i + 1])) {
                    std::swap(items[i], items[i + 1]);
                    swapped = true;
                }
        }
        m_List.assign(items.begin(), items.end());
    }
    void RemoveAll() { m_List.clear(); }
    bool IsEmpty() const { return m_List.empty(); }
    size_t GetCount() const { return m_List.size(); }
    const T& GetHead() const { return m_List.front(); }
    typename std::list<T>::const_iterator begin() const { return m_List.begin(); }
    typename std::list<T>::const_iterator end() const { return m_List.end(); }

private:
    Precedes m_Precedes;
    std::list<T> m_List;
};
