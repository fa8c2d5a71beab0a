// Leak checking for window tests. Mesa and fontconfig keep caches for the
// life of the process. Mesa's drivers are kept loaded past their last use so
// that leak reports can still name them.
//
// The leak check at exit stops every thread with a tracer. Mesa's renderer
// threads must be gone by then: test sessions close the window at exit (which
// joins them), and the process then waits until it is down to its own thread,
// so the tracer never meets a renderer thread that is still winding down.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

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
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadCount() > 1 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Registered before main, so it runs after the sessions' window closing (and
// after the window layer's state is gone: it touches none of it) and before
// the leak check, which the sanitizer registered first of all.
const bool g_setUp = [] {
    for (const char* lib : {"libGLX_mesa.so.0", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    std::atexit(WaitForOtherThreads);
    return true;
}();

}  // namespace
