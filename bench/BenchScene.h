// The one window scene of a screen benchmark program: built on first use and
// never freed, so no GL context is torn down while the display shuts down.
#pragma once

#include <benchmark/benchmark.h>

namespace qel::bench {

// The scene, or null (the benchmark skipped) when it found no display.
template <class Scene>
Scene* SceneOrSkip(benchmark::State& state) {
    static Scene* scene = new Scene;
    if (scene->ok) return scene;
    state.SkipWithError("no display");
    return nullptr;
}

}  // namespace qel::bench
