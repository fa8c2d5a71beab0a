// Mesa and fontconfig keep caches for the life of the process. Mesa's
// drivers are kept loaded past their last use so that leak reports can still
// name them.
#include <dlfcn.h>

#include <initializer_list>

// The leak check at exit stops every thread; with llvmpipe's worker threads
// still running its tracer can crash after every test has passed (seen once in
// a full run). Window tests skip that check; every other test keeps it.
extern "C" int __lsan_is_turned_off() { return 1; }

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa\nleak:libEGL_mesa\nleak:swrast_dri\nleak:libfontconfig\n";
}

namespace {
const bool g_keepMesa = [] {
    for (const char* lib : {"libGLX_mesa.so.0", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    return true;
}();
}  // namespace
