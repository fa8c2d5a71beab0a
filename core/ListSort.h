// CListSort: a list kept in order by a precedence test, for lists that grow
// one element at a time. Equal elements keep their insertion order.
#pragma once

#include <cstddef>
#include <functional>
#include <list>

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
