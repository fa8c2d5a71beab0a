// CLongAndLongList: an ordered list of (int32 key, int32 value) pairs; the
// first pair with a key or value is the one found.
#pragma once

#include <cstdint>
#include <list>

struct CLongAndLong {
    int32_t m_iKey = 0;
    int32_t m_iValue = 0;
};

class CLongAndLongList : public std::list<CLongAndLong> {
public:
    int GetCount() const { return static_cast<int>(size()); }
    // The value of the first pair with key, 0 when none.
    int32_t GetValue(int32_t key) const;
    // The key of the first pair with value, 0 when none.
    int32_t GetKey(int32_t value) const;
    // Number of pairs holding value.
    int CountValue(int32_t value) const;
    // Updates the first pair with key or appends a new pair.
    void SetValue(int32_t key, int32_t value);
};
