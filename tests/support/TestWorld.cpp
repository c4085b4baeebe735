// Linked into every test program: the program sets up the headless world it
// runs in, so that it passes alone, filtered or shuffled, with or without
// CTest. A variable already set by the caller wins.
#include <cstdlib>  // Required for: setenv

namespace {

struct HeadlessWorld {
    HeadlessWorld()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);  // Mesa GL without a display
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("PLINDOR_HEADLESS", "1", 0);         // message boxes and dialogs recorded
    }
};

const HeadlessWorld g_headlessWorld;

}  // namespace

// Sanitizer settings of the test programs (read by the runtimes before main).
extern "C" const char* __asan_default_options()
{
    return "abort_on_error=1:detect_leaks=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Leaks of third-party libraries that are not ours to mend, each with its
// reason, are listed in tests/lsan.supp.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" PLINDOR_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0";
}
