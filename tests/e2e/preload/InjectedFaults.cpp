// Faults the end-to-end suite puts into the real game, preloaded into its
// process (LD_PRELOAD), each switched on by an environment variable the
// case sets:
//
// - PLINDOR_E2E_THREAD_ERROR=<errno>: every thread that the game's own code
//   starts (a std::thread made in the program, not in a library it loads)
//   fails to start with that error, as the system refuses one it has no
//   memory for (EAGAIN). Once one has failed, the file named by
//   PLINDOR_E2E_THREAD_NOTE is written, so a case knows the fault was met.
// - PLINDOR_E2E_NO_AUDIO=1: no audio device opens (SDL_OpenAudioDevice
//   fails as it does when SDL cannot start the device's thread), whichever
//   driver is asked for, SDL's silent dummy driver too.
// - PLINDOR_E2E_BUSY_AUDIO=<ms>,<seconds>: the audio device's callback,
//   after its own work, keeps its thread busy for <ms> milliseconds once
//   every <seconds> seconds (the first spell that long after the device's
//   first call), as a slow mix or a long hold of the mixer's lock would.
//   Each spell's start and end (seconds of CLOCK_MONOTONIC) are appended,
//   one spell a line, to the file named by PLINDOR_E2E_BUSY_NOTE.
// - PLINDOR_E2E_BOXES=<file>: every system message box is written to the
//   file (its title, a line break, its text, a line of its own "----")
//   instead of being shown, and answered with its Return-key button. The
//   suite's X server has no fonts for the boxes SDL draws, so the boxes
//   could not be read off the screen in any case.
// - PLINDOR_E2E_CRASH_NOTE=<file>: a process that a signal ends (a crash,
//   an abort, a library's own SIGQUIT) first appends to the file, in a line, the signal's number and
//   where it came from: "the program" when the innermost frame outside the
//   C and C++ runtimes lies in the game's own code, else the library's
//   file. The runtimes are passed over, as they crash and abort on behalf
//   of their callers (a copy over a bad pointer, a failed check).
#include <SDL.h>       // Required for: SDL_MessageBoxData
#include <dlfcn.h>     // Required for: dlsym, dladdr
#include <execinfo.h>  // Required for: backtrace
#include <fcntl.h>     // Required for: open
#include <link.h>      // Required for: dl_iterate_phdr
#include <signal.h>    // Required for: sigaction, raise
#include <unistd.h>    // Required for: write, close

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace {

// True when the address lies in the program itself rather than in a
// shared library: the first object dl_iterate_phdr lists is the program.
bool InProgram(const void* address)
{
    struct Search {
        uintptr_t address;
        bool found;
    } search = {reinterpret_cast<uintptr_t>(address), false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            Search* s = static_cast<Search*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && s->address >= start && s->address < start + segment.p_memsz)
                    s->found = true;
            }
            return 1;  // the program only
        },
        &search);
    return search.found;
}

void NoteThreadFault()
{
    const char* note = std::getenv("PLINDOR_E2E_THREAD_NOTE");
    if (note == nullptr)
        return;
    if (FILE* file = std::fopen(note, "w")) {
        std::fputs("a thread of the game was refused\n", file);
        std::fclose(file);
    }
}

using StartThread = void (*)(void* self, void* state, void (*depend)());

double MonotonicSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The game's callback and its data, for the device open now: the game keeps
// one device open at a time.
std::atomic<SDL_AudioCallback> g_gameCallback{nullptr};
std::atomic<void*> g_gameData{nullptr};
double g_busySeconds = 0.0, g_everySeconds = 0.0;
double g_nextSpell = -1.0;  // the callback's thread alone reads and writes it

void BusyCallback(void*, Uint8* stream, int bytes)
{
    g_gameCallback.load()(g_gameData.load(), stream, bytes);
    const double now = MonotonicSeconds();
    if (g_nextSpell < 0.0)
        g_nextSpell = now + g_everySeconds;
    if (now < g_nextSpell)
        return;
    g_nextSpell = now + g_everySeconds;
    const double until = now + g_busySeconds;
    while (MonotonicSeconds() < until) {
    }
    if (const char* note = std::getenv("PLINDOR_E2E_BUSY_NOTE"))
        if (FILE* file = std::fopen(note, "a")) {
            std::fprintf(file, "%.6f %.6f\n", now, MonotonicSeconds());
            std::fclose(file);
        }
}

// The crash note's file, set once before any signal can come (a pointer,
// which is set before any constructor runs, and not the string itself,
// which this library's own initialisation might empty after it was set).
const std::string* g_crashNote = nullptr;

// The C and C++ runtimes and the loader: a crash or an abort inside them
// is their caller's.
bool InRuntime(const char* file)
{
    for (const char* name : {"/libc.so", "/libstdc++.so", "/libgcc_s.so", "/libm.so", "/ld-linux", "/libpthread"})
        if (std::strstr(file, name) != nullptr)
            return true;
    return false;
}

void WriteText(int fd, const char* text)
{
    const size_t length = std::strlen(text);
    for (size_t done = 0; done < length;) {
        const ssize_t wrote = write(fd, text + done, length - done);
        if (wrote <= 0)
            return;
        done += static_cast<size_t>(wrote);
    }
}

void NoteCrash(int signal, siginfo_t*, void*)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    Dl_info self = {};
    dladdr(reinterpret_cast<void*>(&NoteCrash), &self);
    const char* where = "nowhere known";
    for (int i = 0; i < count; ++i) {
        Dl_info info = {};
        if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr || info.dli_fbase == self.dli_fbase ||
            InRuntime(info.dli_fname))
            continue;
        where = InProgram(frames[i]) ? "the program" : info.dli_fname;
        break;
    }
    const int fd = open(g_crashNote->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%d ", signal);
        WriteText(fd, number);
        WriteText(fd, where);
        WriteText(fd, "\n");
        close(fd);
    }
    // The handler was reset as it was entered: the signal ends the process
    // as it would have.
    raise(signal);
}

__attribute__((constructor)) void InstallCrashNote()
{
    const char* note = std::getenv("PLINDOR_E2E_CRASH_NOTE");
    if (note == nullptr)
        return;
    g_crashNote = new std::string(note);
    // backtrace loads the unwinder at its first call: not in the handler.
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction action = {};
    action.sa_sigaction = &NoteCrash;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // SIGQUIT: libpulse raises it when its allocation fails.
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGQUIT})
        sigaction(signal, &action, nullptr);
}

}  // namespace

// std::thread::_M_start_thread(std::unique_ptr<std::thread::_State>, void (*)()),
// through which every std::thread of the program starts. The state is passed
// by reference to the caller's unique_ptr, which the caller destroys.
extern "C" void StartThreadOrFail(void* self, void* state, void (*depend)()) __asm__(
    "_ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE");

extern "C" void StartThreadOrFail(void* self, void* state, void (*depend)())
{
    const char* error = std::getenv("PLINDOR_E2E_THREAD_ERROR");
    if (error != nullptr && InProgram(__builtin_return_address(0))) {
        NoteThreadFault();
        throw std::system_error(std::atoi(error), std::generic_category());
    }
    static const StartThread real = reinterpret_cast<StartThread>(dlsym(
        RTLD_NEXT, "_ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE"));
    real(self, state, depend);
}

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* desired,
                                                  SDL_AudioSpec* obtained, int allowedChanges)
{
    if (std::getenv("PLINDOR_E2E_NO_AUDIO") != nullptr) {
        SDL_SetError("Couldn't create audio thread");
        return 0;
    }
    using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
    const char* busy = std::getenv("PLINDOR_E2E_BUSY_AUDIO");
    double ms = 0.0, every = 0.0;
    if (busy != nullptr && desired != nullptr && desired->callback != nullptr && capture == 0 &&
        std::sscanf(busy, "%lf,%lf", &ms, &every) == 2 && ms > 0.0 && every > 0.0) {
        g_busySeconds = ms / 1000.0;
        g_everySeconds = every;
        g_gameCallback = desired->callback;
        g_gameData = desired->userdata;
        SDL_AudioSpec wrapped = *desired;
        wrapped.callback = BusyCallback;
        wrapped.userdata = nullptr;
        return real(device, capture, &wrapped, obtained, allowedChanges);
    }
    return real(device, capture, desired, obtained, allowedChanges);
}

extern "C" int SDL_ShowMessageBox(const SDL_MessageBoxData* box, int* button)
{
    const char* boxes = std::getenv("PLINDOR_E2E_BOXES");
    if (boxes == nullptr) {
        using Show = int (*)(const SDL_MessageBoxData*, int*);
        static const Show real = reinterpret_cast<Show>(dlsym(RTLD_NEXT, "SDL_ShowMessageBox"));
        return real(box, button);
    }
    if (FILE* file = std::fopen(boxes, "a")) {
        std::fprintf(file, "%s\n%s\n----\n", box->title != nullptr ? box->title : "",
                     box->message != nullptr ? box->message : "");
        std::fclose(file);
    }
    for (int i = 0; i < box->numbuttons; ++i) {
        if (box->buttons[i].flags & SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) {
            *button = box->buttons[i].buttonid;
            return 0;
        }
    }
    *button = box->numbuttons > 0 ? box->buttons[0].buttonid : -1;
    return 0;
}
