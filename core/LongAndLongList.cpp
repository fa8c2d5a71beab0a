/*
 * Lookups, counts and updates all walk the list from the front, so cost grows with its length.
 */
#include "core/LongAndLongList.h"

#include <algorithm>

int32_t CLongAndLongList::GetValue(int32_t key) const {
    auto it = std::find_if(begin(), end(), [key](const CLongAndLong& p) { return p.m_iKey == key; });
    // A stored 0 gives the same result as a missing key.
    return it == end() ? 0 : it->m_iValue;
}

int32_t CLongAndLongList::GetKey(int32_t value) const {
    auto it = std::find_if(begin(), end(), [value](const CLongAndLong& p) { return p.m_iValue == value; });
    return it == end() ? 0 : it->m_iKey;
}

int CLongAndLongList::CountValue(int32_t value) const {
    return static_cast<int>(
        std::count_if(begin(), end(), [value](const CLongAndLong& p) { return p.m_iValue == value; }));
}

void CLongAndLongList::SetValue(int32_t key, int32_t value) {
    auto it = std::find_if(begin(), end(), [key](const CLongAndLong& p) { return p.m_iKey == key; });
    // Overwriting in place keeps the pair's position, which decides the key GetKey returns when
    // several pairs share a value.
    if (it != end())
        it->m_iValue = value;
    else
        push_back({key, value});
}
