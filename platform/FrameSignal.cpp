#include "platform/FrameSignal.h"

#include <atomic>
#include <chrono>

namespace qel {

namespace {

std::atomic<uint64_t> g_nFrames{0};
std::atomic<double> g_dLastFrame{-1.0};

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void NoteFramePresented() {
    g_dLastFrame.store(SteadySeconds(), std::memory_order_relaxed);
    g_nFrames.fetch_add(1, std::memory_order_release);
}

uint64_t FramesPresented() { return g_nFrames.load(std::memory_order_acquire); }

double LastFrameSeconds() { return g_dLastFrame.load(std::memory_order_relaxed); }

}  // namespace qel
