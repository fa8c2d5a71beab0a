// Mesa and fontconfig keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libGLX_mesa\nleak:swrast_dri\nleak:libfontconfig\n"; }
