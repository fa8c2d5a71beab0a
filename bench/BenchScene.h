// The one window scene of a screen benchmark program: built on first use and
// never freed, so no GL context is torn down while the display shuts down.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace qel::bench {

// The scene, or null (the benchmark skipped) when it found no display.
template <class Scene>
Scene* SceneOrSkip(benchmark::State& state) {
    static Scene* scene = new Scene;
    if (scene->ok) return scene;
    state.SkipWithError("no display");
    return nullptr;
}

// A program folder of its own under the temporary folder, its "Data" the
// source tree's data folder; the user's folder too when asked.
inline void UseProgramFolder(const std::string& name, bool alsoUserData = false) {
    namespace fs = std::filesystem;
    const fs::path program = fs::temp_directory_path() / name;
    fs::create_directories(program);
    std::error_code ec;
    fs::remove(program / "Data", ec);
    fs::create_directory_symlink(fs::path(QEL_SOURCE_DIR) / "data", program / "Data", ec);
    const CString folder(qel::Utf8ToWide(program.string()));
    qel::SetProgramFolder(folder);
    if (alsoUserData) qel::SetUserDataFolder(folder);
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
