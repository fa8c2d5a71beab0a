// The most heap a piece of code holds at once beyond what was held before it,
// read from the address sanitizer's allocator; Available() is false in builds
// without it.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_HEAP_PEAK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QEL_HEAP_PEAK)
#define QEL_HEAP_PEAK 1
#endif

#ifdef QEL_HEAP_PEAK
#include <sanitizer/allocator_interface.h>
#endif

namespace qel::test {

class HeapPeak {
public:
    static bool Available() {
#ifdef QEL_HEAP_PEAK
        return true;
#else
        return false;
#endif
    }

    // Peak bytes held at once by fn beyond what was held when it started.
    template <typename Fn>
    static long long Measure(Fn&& fn) {
#ifdef QEL_HEAP_PEAK
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
        (void)installed;
#endif
        Held().store(0);
        Peak().store(0);
        Counting().store(true);
        fn();
        Counting().store(false);
        return Peak().load();
    }

private:
    static std::atomic<long long>& Held() {
        static std::atomic<long long> held{0};
        return held;
    }
    static std::atomic<long long>& Peak() {
        static std::atomic<long long> peak{0};
        return peak;
    }
    static std::atomic<bool>& Counting() {
        static std::atomic<bool> counting{false};
        return counting;
    }
#ifdef QEL_HEAP_PEAK
    static void OnMalloc(const volatile void*, size_t size) {
        if (!Counting().load(std::memory_order_relaxed)) return;
        const long long now = Held().fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
        long long peak = Peak().load();
        while (now > peak && !Peak().compare_exchange_weak(peak, now)) {}
    }
    static void OnFree(const volatile void* p) {
        if (!Counting().load(std::memory_order_relaxed) || !p) return;
        Held().fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
    }
#endif
};

}  // namespace qel::test
