#include "platform/fmod/DeviceKeeper.h"

#include <SDL.h>    // Required for: SDL_AudioInit, SDL_OpenAudioDevice, SDL_GetAudioDeviceStatus
#include <dlfcn.h>  // Required for: dlopen, dlsym (ALSA's error handler)

#include <algorithm>  // Required for: std::min, std::max
#include <chrono>
#include <cstdlib>  // Required for: atexit
#include <cstring>  // Required for: strcmp
#include <new>      // Required for: std::bad_alloc
#include <system_error>
#include <thread>

#include "platform/fmod/OutputLink.h"
#include "platform/fmod/SteadyClock.h"
#include "platform/fmod/ThreadPriority.h"

namespace {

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

// Said once for an output: at the first try that finds no device, or when
// SDL's only device is its silent one.
const char* const NO_DEVICE_LINE = "Sound: no audio device; playing on the silent output";

// SDL's audio, started by the first open and stopped when the last device
// is closed; only the keeper's thread (or, without it, the outputs' callers)
// touches it.
bool g_audioStarted = false;
int g_devicesOpen = 0;
uint64_t g_lastNumber = 0;

void StopAudioIfUnused()
{
    if (g_audioStarted && g_devicesOpen == 0) {
        SDL_AudioQuit();
        g_audioStarted = false;
    }
}

// SDL's audio thread: hands the buffer to the output's link and clips what
// the mix made beyond full scale (at its first pull the thread also takes a
// real-time priority where it may).
void SDLCALL DeviceCallback(void* user, Uint8* stream, int length)
{
    SdlDevice& device = *static_cast<SdlDevice*>(user);
    float* out = reinterpret_cast<float*>(stream);
    const int frames = length / static_cast<int>(2 * sizeof(float));
    if (!device.priorityTaken) {
        device.priorityTaken = true;
        TakeRealTimePriority(SOUND_CLOCK_PRIORITY);
    }
    const bool playing = SDL_GetAudioDeviceStatus(device.id) == SDL_AUDIO_PLAYING;
    device.link->DevicePull(device.number, playing, SteadySeconds(), out, frames);
    for (int i = 0; i < frames * 2; ++i)
        out[i] = std::min(1.0f, std::max(-1.0f, out[i]));
}

// Starts SDL's audio where it is not and opens the default output for the
// link, which adopts it; null when none opens.
std::unique_ptr<SdlDevice> OpenDevice(const std::shared_ptr<COutputLink>& link)
{
    if (!g_audioStarted) {
        if (SDL_AudioInit(nullptr) != 0)
            return nullptr;
        g_audioStarted = true;
        SilenceAlsa();
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool silent = driver != nullptr && std::strcmp(driver, "dummy") == 0;
    const bool selfPaced = silent || (driver != nullptr && std::strcmp(driver, "disk") == 0);
    std::unique_ptr<SdlDevice> device;
    try {
        device = std::make_unique<SdlDevice>();
    } catch (const std::bad_alloc&) {
        StopAudioIfUnused();
        return nullptr;
    }
    device->link = link;
    device->number = ++g_lastNumber;
    SDL_AudioSpec wanted = {};
    wanted.freq = link->Rate();
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples =
        static_cast<Uint16>(selfPaced ? CDeviceKeeper::SELF_PACED_PULL_FRAMES : CDeviceKeeper::PULL_FRAMES);
    wanted.callback = &DeviceCallback;
    wanted.userdata = device.get();
    SDL_AudioSpec given = {};
    // No change allowed: SDL converts to what the device takes and calls
    // back for exactly the frames asked at the mixing rate.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &given, 0);
    if (device->id == 0) {
        StopAudioIfUnused();
        return nullptr;
    }
    ++g_devicesOpen;
    link->Adopt(device->number, silent, selfPaced);
    if (silent)
        link->Notice(NO_DEVICE_LINE);
    // SDL calls back only from here on.
    SDL_PauseAudioDevice(device->id, 0);
    return device;
}

// Waits for the device's thread (and so for its server); SDL calls back no
// more once it returns, and the record goes after.
void CloseDevice(std::unique_ptr<SdlDevice> device)
{
    if (!device)
        return;
    SDL_CloseAudioDevice(device->id);
    --g_devicesOpen;
    StopAudioIfUnused();
}

}  // namespace

struct CDeviceKeeper::Kept {
    std::shared_ptr<COutputLink> link;
    std::unique_ptr<SdlDevice> device;
    double nextTry = 0.0;
    bool tried = false;  // the first try is over
    bool gone = false;   // its output detached, and its device is closed (the keeper's thread alone knows)
};

CDeviceKeeper& CDeviceKeeper::Instance()
{
    // Never destroyed: its thread may still be in a call of SDL's at exit.
    static CDeviceKeeper* keeper = new CDeviceKeeper;
    return *keeper;
}

bool CDeviceKeeper::Keep(const std::shared_ptr<COutputLink>& link)
{
    auto kept = std::make_shared<Kept>();
    kept->link = link;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) {
            try {
                std::thread(&CDeviceKeeper::ThreadMain, this).detach();
            } catch (const std::system_error&) {
                return false;
            }
            m_running = true;
            std::atexit(&CDeviceKeeper::WaitAtExit);
        }
        m_kept.Add(std::move(kept));
        m_woken = true;
    }
    m_wake.notify_all();
    return true;
}

void CDeviceKeeper::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_all();
}

void CDeviceKeeper::WaitAtExit()
{
    // Closing what detached outputs had is under way, or about to be: a
    // server that answers lets it end well within the wait.
    CDeviceKeeper& keeper = Instance();
    std::unique_lock<std::mutex> lock(keeper.m_mutex);
    keeper.m_idle.wait_for(lock, std::chrono::duration<double>(EXIT_WAIT_SECONDS), [&keeper] {
        if (keeper.m_busy || keeper.m_woken)
            return false;
        for (const std::shared_ptr<Kept>& kept : keeper.m_kept.Items())
            if (kept->link->Detached())
                return false;
        return true;
    });
}

std::unique_ptr<SdlDevice> CDeviceKeeper::OpenAtOnce(const std::shared_ptr<COutputLink>& link)
{
    return OpenDevice(link);
}

void CDeviceKeeper::CloseAtOnce(std::unique_ptr<SdlDevice> device)
{
    CloseDevice(std::move(device));
}

void CDeviceKeeper::ThreadMain()
{
    NameThisThread("SoundKeeper");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_busy = true;
        m_woken = false;
        const std::vector<std::shared_ptr<Kept>>& kept = m_kept.Begin();
        lock.unlock();
        double next = SteadySeconds() + WATCH_SECONDS;
        for (const std::shared_ptr<Kept>& k : kept) {
            if (k->device) {
                // Lost, or let go of by a detached output: closed, and for an
                // output still there tried again in a while.
                const bool playing = SDL_GetAudioDeviceStatus(k->device->id) == SDL_AUDIO_PLAYING;
                if (playing && k->link->Owns(k->device->number))
                    continue;
                k->link->DeviceLost(k->device->number);
                CloseDevice(std::move(k->device));
                k->nextTry = SteadySeconds() + RETRY_SECONDS;
            }
            if (k->link->Detached()) {
                k->gone = true;
                continue;
            }
            if (SteadySeconds() >= k->nextTry) {
                k->device = OpenDevice(k->link);
                if (!k->device) {
                    if (!k->tried) {
                        k->link->NoDevice();
                        k->link->Notice(NO_DEVICE_LINE);
                    }
                    k->nextTry = SteadySeconds() + RETRY_SECONDS;
                }
                k->tried = true;
                // A device opened for an output that detached meanwhile
                // goes at the next look.
            }
            if (!k->device)
                next = std::min(next, k->nextTry);
        }
        m_kept.End();
        lock.lock();
        m_kept.Drop([](const std::shared_ptr<Kept>& k) { return k->gone; });
        m_busy = false;
        m_idle.notify_all();
        m_wake.wait_until(lock, SteadyTimeAt(std::max(next, SteadySeconds())), [this] { return m_woken; });
    }
}
