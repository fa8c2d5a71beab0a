// Asks for a line ready to be written. The parallel steps read the objects on
// the workers, so a serial step that writes into object after object finds
// each line shared with other cores and would wait for it, one at a time;
// asked for some objects ahead, the hand-overs overlap.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace qel {

#if defined(__x86_64__) || defined(__i386__)
inline bool CpuHasPrefetchW() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001, &a, &b, &c, &d) && (c >> 8 & 1) != 0;
}
inline const bool kHasPrefetchW = CpuHasPrefetchW();
#endif

inline void PrefetchForWrite(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    if (kHasPrefetchW) {
        asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
        return;
    }
#endif
    __builtin_prefetch(p, 1);
}

}  // namespace qel
