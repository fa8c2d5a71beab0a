// CReadAhead: asks the memory for the objects a loop is about to visit, kAhead
// places on: the fields the loop reads, at byte offsets that one object of the
// list gives for its whole kind. Objects of other kinds are asked at the same
// offsets, a harmless hint. Meant to be copied into each piece of a parallel
// loop, so that the loop reads the offsets at hand.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

// Asks for the lines at base + offsets[0], ... offsets[count - 1] in that
// order, count at most kMost: a jump into the unrolled asks in place of a
// loop, as the passes ask for each of thousands of objects a few lines at
// a time.
template <int kMost>
inline void AskLines(const char* base, const std::ptrdiff_t* offsets, int count) {
    static_assert(kMost <= 12, "one case per line");
    const std::ptrdiff_t* const end = offsets + count;
    switch (count) {
        case 12: __builtin_prefetch(base + end[-12]); [[fallthrough]];
        case 11: __builtin_prefetch(base + end[-11]); [[fallthrough]];
        case 10: __builtin_prefetch(base + end[-10]); [[fallthrough]];
        case 9: __builtin_prefetch(base + end[-9]); [[fallthrough]];
        case 8: __builtin_prefetch(base + end[-8]); [[fallthrough]];
        case 7: __builtin_prefetch(base + end[-7]); [[fallthrough]];
        case 6: __builtin_prefetch(base + end[-6]); [[fallthrough]];
        case 5: __builtin_prefetch(base + end[-5]); [[fallthrough]];
        case 4: __builtin_prefetch(base + end[-4]); [[fallthrough]];
        case 3: __builtin_prefetch(base + end[-3]); [[fallthrough]];
        case 2: __builtin_prefetch(base + end[-2]); [[fallthrough]];
        case 1: __builtin_prefetch(base + end[-1]); [[fallthrough]];
        default: break;
    }
}

template <class T, int kMaxReads>
class CReadAhead {
public:
    static constexpr size_t kAhead = 6;

    explicit CReadAhead(T* const* objects) : m_pObjects(objects) {}

    // Where the offsets go, and how many were given.
    std::ptrdiff_t* Offsets() { return m_Offsets; }
    void SetCount(int count) { m_iCount = count; }
    int GetCount() const { return m_iCount; }

    // Before visiting place i of a run that ends before end.
    void Ask(size_t i, size_t end) const {
        if (i + kAhead >= end) return;
        AskObject(m_pObjects[i + kAhead]);
    }
    // The fields of one object, at the list's offsets.
    void AskObject(const T* object) const {
        AskLines<kMaxReads>(reinterpret_cast<const char*>(object), m_Offsets, m_iCount);
    }

private:
    T* const* m_pObjects;
    std::ptrdiff_t m_Offsets[kMaxReads] = {};
    int m_iCount = 0;
};

// Gathers the byte offsets of an object's fields from its base, one per line
// of memory, for a read-ahead's list: a field on a line already listed, or
// beyond the room given, adds nothing.
class CLineOffsets {
public:
    CLineOffsets(const void* base, std::ptrdiff_t* offsets, int room)
        : m_pBase(static_cast<const char*>(base)), m_pOffsets(offsets), m_iRoom(room) {}

    void Add(const void* field) {
        const std::ptrdiff_t offset = static_cast<const char*>(field) - m_pBase;
        for (int k = 0; k < m_iCount; ++k)
            if (m_pOffsets[k] / 64 == offset / 64) return;
        if (m_iCount < m_iRoom) m_pOffsets[m_iCount++] = offset;
    }
    template <class... Fields>
    void AddAll(const Fields&... fields) {
        (Add(&fields), ...);
    }
    int GetCount() const { return m_iCount; }

private:
    const char* m_pBase;
    std::ptrdiff_t* m_pOffsets;
    int m_iRoom;
    int m_iCount = 0;
};

}  // namespace qel
