// Leak checking for window tests. Mesa and fontconfig keep caches for the
// life of the process. Mesa's drivers are kept loaded past their last use so
// that leak reports can still name them.
//
// The leak check at exit stops every thread with a tracer. Mesa's renderer
// threads must be gone by then: test sessions close the window at exit (which
// joins them), and the process then waits until it is down to its own thread,
// so the tracer never meets a renderer thread that is still winding down.
//
// Without the leak checker none of this is needed, and a test that opens no
// window never loads Mesa at all.
#if defined(__SANITIZE_ADDRESS__)
#define QEL_LEAK_RULES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_LEAK_RULES 1
#endif
#endif

#ifdef QEL_LEAK_RULES
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa\nleak:libEGL_mesa\nleak:swrast_dri\nleak:libfontconfig\n";
}

namespace {

bool IsMesaLibrary(const char* path) {
    for (const char* name : {"libGLX_mesa", "libEGL_mesa", "swrast_dri"})
        if (std::strstr(path, name)) return true;
    return false;
}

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
    std::atexit(WaitForOtherThreads);
    return true;
}();

}  // namespace

// Mesa's libraries are pinned when their loader lets go of them, not loaded
// up front: loading them costs a test that never opens a window most of its
// start. Every dlclose of the process comes here first.
extern "C" int dlclose(void* handle) noexcept {
    using Close = int (*)(void*);
    static const auto realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && IsMesaLibrary(map->l_name))
        dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return realClose(handle);
}
#endif
#undef QEL_LEAK_RULES
