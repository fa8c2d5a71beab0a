// The memory of game events and of their observers' blocks. A turn makes
// them by the ten thousand on the passes' threads, and they live until their
// blocks are trimmed. Each thread carves its pieces back to back from large
// chunks, faulted in whole, and keeps the pieces given back for the next ones
// of their size; a thread that gives back far more than it takes hands them
// on in batches to the others. Chunks are never returned to the system: the
// pieces are reused as the turns go.
#pragma once

#include <cstddef>
#include <new>

namespace qel {

// The largest piece carved from the chunks; larger requests go to the
// ordinary heap.
constexpr size_t kLargestEventPiece = 512;

// A piece of at least size bytes, aligned to 16; throws std::bad_alloc like
// operator new when no memory is left.
void* AllocateEventMemory(size_t size);
// Gives back a piece of AllocateEventMemory with the size it was asked for;
// any thread may give back any piece.
void FreeEventMemory(void* piece, size_t size) noexcept;

// Whether events and blocks take their memory here: in builds checked for
// memory faults they take it from the ordinary heap, so that the checker
// sees each one's lifetime and any that is never freed.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kEventsUseEventMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kEventsUseEventMemory = false;
#else
inline constexpr bool kEventsUseEventMemory = true;
#endif
#else
inline constexpr bool kEventsUseEventMemory = true;
#endif

// The class operators new and delete of the kinds kept here.
inline void* NewEventObject(size_t size) {
    if constexpr (kEventsUseEventMemory) return AllocateEventMemory(size);
    return ::operator new(size);
}
inline void DeleteEventObject(void* object, size_t size) noexcept {
    if constexpr (kEventsUseEventMemory)
        FreeEventMemory(object, size);
    else
        ::operator delete(object);
}

// The allocator of the lists that hold events, made and grown with them.
template <class T>
struct CEventAllocator {
    using value_type = T;
    CEventAllocator() = default;
    template <class U>
    CEventAllocator(const CEventAllocator<U>&) noexcept {}
    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(NewEventObject(count * sizeof(T)));
    }
    void deallocate(T* items, size_t count) noexcept { DeleteEventObject(items, count * sizeof(T)); }
    template <class U>
    bool operator==(const CEventAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace qel
