// Built only for the thread checker (QEL_TSAN). The world's lock
// (std::recursive_timed_mutex) waits with a time-out through
// pthread_mutex_clocklock, which clang 14's thread sanitizer does not
// intercept: it misses the lock taken and calls the unlock stray. This
// definition waits the same time through pthread_mutex_timedlock, which it
// follows. Every program links it after the platform layer.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#include <pthread.h>
#include <time.h>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* __restrict mutex, clockid_t clock,
                                       const struct timespec* __restrict until) noexcept {
    if (clock == CLOCK_REALTIME) return pthread_mutex_timedlock(mutex, until);
    timespec now{}, deadline{};
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &deadline);
    constexpr long long kNs = 1000000000LL;
    long long left = (static_cast<long long>(until->tv_sec) - now.tv_sec) * kNs + (until->tv_nsec - now.tv_nsec);
    if (left < 0) left = 0;
    left += deadline.tv_nsec;
    deadline.tv_sec += static_cast<time_t>(left / kNs);
    deadline.tv_nsec = static_cast<long>(left % kNs);
    return pthread_mutex_timedlock(mutex, &deadline);
}
#endif
#endif
