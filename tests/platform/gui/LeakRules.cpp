// SDL keeps its session-bus connection's buffers past SDL_Quit, and Mesa and
// fontconfig keep caches for the life of the process. Full stacks are needed
// to see that an allocation came through them.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\nleak:libGLX_mesa\nleak:swrast_dri\nleak:libfontconfig\n"; }
