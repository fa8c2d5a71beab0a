/*
 * Passes word of presented frames from the thread that draws to threads that wait or ask. The
 * count, the last time and the last interval are atomics that can be read without a lock; the
 * mutex and condition variable serve only the sleepers in WaitForFrameAfter.
 */
#include "platform/FrameSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qel {

namespace {

std::atomic<uint64_t> g_nFrames{0};
std::atomic<double> g_dLastFrame{-1.0};
std::atomic<double> g_dLastInterval{-1.0};

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Where the threads that wait for a frame sleep.
std::mutex& FrameMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& FrameArrived() {
    static std::condition_variable c;
    return c;
}

}  // namespace

void NoteFramePresented() {
    const double now = SteadySeconds();
    const double last = g_dLastFrame.exchange(now, std::memory_order_relaxed);
    // Frames at 10.000 and 10.016 seconds store 0.016; the first frame has no predecessor and
    // stores -1.
    g_dLastInterval.store(last < 0.0 ? -1.0 : now - last, std::memory_order_relaxed);
    {
        // Under the waiters' lock: one that has just read the old count is
        // already asleep when the notice comes.
        std::lock_guard<std::mutex> lock(FrameMutex());
        // Raised last and with release order: a thread that sees the new count through
        // FramesPresented also sees this frame's time and interval.
        g_nFrames.fetch_add(1, std::memory_order_release);
    }
    FrameArrived().notify_all();
}

bool WaitForFrameAfter(uint64_t frames, double until) {
    using namespace std::chrono;
    const auto deadline =
        steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(until)));
    std::unique_lock<std::mutex> lock(FrameMutex());
    // The count is tested before sleeping and after each wake-up, so a frame that has already come
    // returns true at once, even past the deadline.
    return FrameArrived().wait_until(lock, deadline, [frames] { return FramesPresented() > frames; });
}

uint64_t FramesPresented() { return g_nFrames.load(std::memory_order_acquire); }

double LastFrameSeconds() { return g_dLastFrame.load(std::memory_order_relaxed); }

double LastFrameInterval() { return g_dLastInterval.load(std::memory_order_relaxed); }

}  // namespace qel
