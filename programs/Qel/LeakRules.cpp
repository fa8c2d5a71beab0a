// Leak rules of the sanitized build. Mesa and fontconfig keep their caches
// for the life of the process and never free them; the leak check at exit
// must not report them as the program's. Mesa's drivers stay loaded past
// their last use so that a report can still name them, and the process
// waits, briefly, until the renderer's threads are gone: the check's tracer
// stops every thread and must not meet one winding down.
//
// Without the address sanitizer there is no leak check and none of this is
// needed: a program or test that opens no window never loads Mesa at all.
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
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadCount() > 1 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Registered before main, so it runs after main (or the test sessions) closed
// the window and before the leak check, which the sanitizer registered first of all.
const bool g_setUp = [] {
    std::atexit(WaitForOtherThreads);
    return true;
}();

}  // namespace

// Mesa's libraries are pinned when their loader lets go of them rather than
// loaded up front, which cost every start a good part of its time. Every
// dlclose of the process comes here first.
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
