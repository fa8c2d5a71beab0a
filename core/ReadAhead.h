// CReadAhead: asks the memory for the objects a loop is about to visit, kAhead
// places on: the fields the loop reads, at byte offsets that one object of the
// list gives for its whole kind. Objects of other kinds are asked at the same
// offsets, a harmless hint. Meant to be copied into each piece of a parallel
// loop, so that the loop reads the offsets at hand.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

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
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_pObjects[i + kAhead]);
        for (int k = 0; k < m_iCount; ++k)
            __builtin_prefetch(reinterpret_cast<const void*>(base + static_cast<uintptr_t>(m_Offsets[k])));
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
