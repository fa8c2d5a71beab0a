// A set of positive ids walked in ascending order, kept in one array: ids
// mostly come in ascending (appended), and one taken out leaves a gap (its
// slot negated) until gaps are half the array, so that neither costs a
// shift of the array nor a node of a tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

class CAscendingIds {
public:
    void Insert(int id) {
        if (id <= 0) return;
        if (m_Slots.empty() || id > Abs(m_Slots.back())) {
            m_Slots.push_back(id);
            ++m_uCount;
            return;
        }
        const auto at = Find(id);
        if (at != m_Slots.end() && Abs(*at) == id) {
            if (*at < 0) {
                *at = id;
                ++m_uCount;
                --m_uGaps;
            }
            return;
        }
        m_Slots.insert(at, id);
        ++m_uCount;
    }
    void Erase(int id) {
        if (id <= 0) return;
        const auto at = Find(id);
        if (at == m_Slots.end() || *at != id) return;
        *at = -id;
        --m_uCount;
        if (++m_uGaps > m_Slots.size() / 2) Compact();
    }
    void Clear() {
        m_Slots.clear();
        m_uCount = 0;
        m_uGaps = 0;
    }
    size_t Size() const { return m_uCount; }
    // Calls f(id) for each id in ascending order.
    template <class F>
    void ForEach(F&& f) const {
        for (int slot : m_Slots)
            if (slot > 0) f(slot);
    }

private:
    static int Abs(int slot) { return slot < 0 ? -slot : slot; }
    std::vector<int>::iterator Find(int id) {
        return std::lower_bound(m_Slots.begin(), m_Slots.end(), id,
                                [](int slot, int value) { return Abs(slot) < value; });
    }
    void Compact() {
        m_Slots.erase(std::remove_if(m_Slots.begin(), m_Slots.end(), [](int slot) { return slot < 0; }),
                      m_Slots.end());
        m_uGaps = 0;
    }

    std::vector<int> m_Slots;  // ascending by absolute value; negative: taken out
    size_t m_uCount = 0;       // ids held
    size_t m_uGaps = 0;        // negative slots
};
