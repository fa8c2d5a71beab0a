// Leak rules of the sanitized build. Mesa and fontconfig keep their caches
// for the life of the process and never free them; the leak check at exit
// must not report them as the program's. Mesa's drivers stay loaded past
// their last use so that a report can still name them, and the process
// waits, briefly, until the renderer's threads are gone: the check's tracer
// stops every thread and must not meet one winding down.
#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <thread>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa\nleak:libEGL_mesa\nleak:swrast_dri\nleak:libfontconfig\n";
}

namespace {

int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

void WaitForOtherThreads() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadCount() > 1 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Registered before main, so it runs after main has closed the window and
// before the leak check, which the sanitizer registered first of all.
const bool g_setUp = [] {
    for (const char* lib : {"libGLX_mesa.so.0", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    std::atexit(WaitForOtherThreads);
    return true;
}();

}  // namespace
