// The one window scene of a screen benchmark program: built on first use and
// never freed, so no GL context is torn down while the display shuts down.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/Clock.h"

namespace qel::bench {

// The scene, or null (the benchmark skipped) when it found no display.
template <class Scene>
Scene* SceneOrSkip(benchmark::State& state) {
    static Scene* scene = new Scene;
    if (scene->ok) return scene;
    state.SkipWithError("no display");
    return nullptr;
}

// CPU time of the whole process per iteration, in ms: the benchmark's own
// CPU column counts only its thread, not the software renderer's threads.
class CProcessCpu {
public:
    CProcessCpu() : m_start(Now()) {}
    void Report(benchmark::State& state) const {
        if (state.iterations() > 0)
            state.counters["process_cpu_ms"] = (Now() - m_start) * 1000.0 / static_cast<double>(state.iterations());
    }

private:
    static double Now() { return qel::GetProcessCpuSeconds(); }
    double m_start;
};

}  // namespace qel::bench
