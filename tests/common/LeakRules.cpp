// OpenSSL, loaded by the web requests of a play-by-email game, keeps its
// global tables for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto\n"; }
