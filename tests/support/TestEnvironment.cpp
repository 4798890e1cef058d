// The environment every test program runs in, set up by the program itself: sanitizer options
// for it and for the programs it starts, the offscreen platform, a runtime folder, and the paths
// of the build.
#include <cstdlib>

extern "C" {

// Read by the sanitizer runtimes before main(); the runtimes fix these reserved names.
// NOLINTBEGIN(bugprone-reserved-identifier)
const char* __asan_default_options() {
    return "detect_leaks=1";
}
const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
const char* __lsan_default_options() {
    return "print_suppressions=0:suppressions=" QUILLON_LSAN_SUPPRESSIONS;
}

// NOLINTEND(bugprone-reserved-identifier)

} // extern "C"

namespace {

// Child processes (the program under test) see the same options through the environment. The
// runtime folder is the build tree's, so that neither Qt nor the program makes one in /tmp.
const bool kEnvironmentReady = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_RUNTIME_DIR", QUILLON_TEST_RUNTIME_PATH, 0);
    setenv("ASAN_OPTIONS", "detect_leaks=1", 0);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 0);
    setenv("LSAN_OPTIONS", "print_suppressions=0:suppressions=" QUILLON_LSAN_SUPPRESSIONS, 0);
    setenv("QUILLON_BINARY", QUILLON_BINARY_PATH, 0);
    setenv("QUILLON_SOURCE_DIR", QUILLON_SOURCE_PATH, 0);
    // These would name the roots that vouch for servers in place of the system's (a test that
    // wants them sets them).
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    return true;
}();

} // namespace
