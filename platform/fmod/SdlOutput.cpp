#include "platform/fmod/SdlOutput.h"

#include <SDL.h>    // Required for: SDL_InitSubSystem, SDL_OpenAudioDevice, the hints
#include <dlfcn.h>  // Required for: dlopen, dlsym (ALSA's error handler)
#include <sched.h>  // Required for: sched_getscheduler, sched_setscheduler

#include <algorithm>  // Required for: std::min, std::max
#include <cstdlib>    // Required for: setenv
#include <cstring>    // Required for: strcmp

#include "platform/fmod/Fmod.h"

namespace {

// What a PulseAudio server (or PipeWire's) is asked to hold of the mix
// ahead of its sink, in milliseconds: SDL asks for one pull (2.9 ms), which
// a busy machine runs dry. The server keeps three quarters of it queued and
// asks for more a quarter at a time; SDL writes whole pulls only, so what
// is left of each ask (up to a pull) waits for the next. With the pull at
// 128 frames the queue never falls below about 13 ms (35 ms and pulls of
// 256 frames kept 12), and a move sound is heard about 24 ms after its key,
// under 29 ms in ten minutes on a busy machine (up to 31 ms there). A sink
// that wakes late takes the time it lost from the queue at once. libpulse
// takes the player's own PULSE_LATENCY_MSEC where it is set.
const char* const SERVER_LATENCY_MS = "32";

// ALSA writes each device it cannot open to stderr (a machine without a
// sound card has none); the stand-in tells only that it plays silently.
void QuietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/, const char* /*format*/,
               ...)
{
}

// SDL loads ALSA's library while its audio starts, and opens the device
// after: the library's error handler is set in between, where loaded.
void SilenceAlsa()
{
    void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler")))
        set(QuietAlsa);
    dlclose(library);
}

// SDL asks a desktop's RealtimeKit to run its audio thread at a real-time
// priority, and where there is none the thread runs as any other. Where the
// system gives the process the right itself (root, or a real-time limit for
// the user), the thread takes it: once, at its first pull, a call that
// never waits. Refused, the thread stays as it was. Its children, if any,
// start without it.
void TakeRealTimePriority()
{
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (policy == SCHED_FIFO || policy == SCHED_RR)
        return;
    sched_param param = {};
    param.sched_priority = std::min(CSdlOutput::THREAD_PRIORITY, sched_get_priority_max(SCHED_RR));
    sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param);
}

}  // namespace

CSdlOutput::~CSdlOutput()
{
    CSdlOutput::Stop();
}

bool CSdlOutput::Open(int rate, const char* driver)
{
    if (driver != nullptr)
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const bool ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (driver != nullptr)
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!ready)
        return false;
    SilenceAlsa();
    const char* current = SDL_GetCurrentAudioDriver();
    const bool silent = current != nullptr && std::strcmp(current, "dummy") == 0;
    const bool selfPaced = silent || (current != nullptr && std::strcmp(current, "disk") == 0);
    SDL_AudioSpec wanted = {};
    wanted.freq = rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = static_cast<Uint16>(selfPaced ? SILENT_PULL_FRAMES : PULL_FRAMES);
    wanted.callback = &CSdlOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec given = {};
    // No change allowed: SDL converts to what the device takes and calls
    // back for exactly the frames asked at the mixing rate.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &given, 0);
    if (m_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_silent = silent;
    m_pullFrames = wanted.samples;
    return true;
}

bool CSdlOutput::Start(int rate, IMixPull* pull)
{
    Stop();
    if (pull == nullptr)
        return false;
    m_pull = pull;
    m_prioritySet = false;
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Plindor");
    // The callback is the music's clock: its thread runs at a real-time
    // priority where the system grants one, so a busy machine does not keep
    // it from the device.
    SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
    setenv("PULSE_LATENCY_MSEC", SERVER_LATENCY_MS, 0);
    if (!Open(rate, nullptr) && !Open(rate, "dummy")) {
        m_pull = nullptr;
        return false;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void CSdlOutput::Stop()
{
    if (m_device != 0) {
        // Waits for a callback in progress; none runs after.
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    m_pull = nullptr;
    m_silent = false;
    m_pullFrames = 0;
}

int CSdlOutput::OutputType() const
{
    return m_silent ? FSOUND_OUTPUT_NOSOUND : FSOUND_OUTPUT_ALSA;
}

void CSdlOutput::Callback(void* user, Uint8* stream, int length)
{
    CSdlOutput& self = *static_cast<CSdlOutput*>(user);
    float* out = reinterpret_cast<float*>(stream);
    const int frames = length / static_cast<int>(2 * sizeof(float));
    if (!self.m_prioritySet) {
        self.m_prioritySet = true;
        TakeRealTimePriority();
    }
    self.m_pull->Pull(out, frames);
    for (int i = 0; i < frames * 2; ++i)
        out[i] = std::min(1.0f, std::max(-1.0f, out[i]));
}
