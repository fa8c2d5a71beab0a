// CSpreadCount: a count that many threads change at once. Each thread changes
// a slot of its own, on a line of its own, so that the threads do not pass one
// line between them at every change; reading sums the slots.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qel {

class CSpreadCount {
public:
    void Add(int64_t delta) { m_Slots[OwnSlot()].m_iValue.fetch_add(delta, std::memory_order_relaxed); }
    // The sum of every change so far (a change under way may be missed).
    int64_t Get() const {
        int64_t sum = 0;
        for (const SSlot& slot : m_Slots) sum += slot.m_iValue.load(std::memory_order_relaxed);
        return sum;
    }

private:
    static constexpr size_t kSlots = 16;
    struct alignas(64) SSlot {
        std::atomic<int64_t> m_iValue{0};
    };
    // The threads take the slots in turn as they first count.
    static size_t OwnSlot() {
        static std::atomic<size_t> next{0};
        thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
        return slot;
    }

    SSlot m_Slots[kSlots];
};

}  // namespace qel
