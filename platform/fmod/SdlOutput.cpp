#include "platform/fmod/SdlOutput.h"

#include <SDL.h>  // Required for: SDL_SetHint

#include <cstdlib>  // Required for: setenv

#include "platform/fmod/DeviceKeeper.h"
#include "platform/fmod/Fmod.h"
#include "platform/fmod/OutputLink.h"
#include "platform/fmod/SilentClock.h"
#include "platform/fmod/SteadyClock.h"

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

// Set once, before the keeper's thread reads them: SDL's hints and the
// environment are not to be changed while another thread reads them.
void SetDeviceSettingsOnce()
{
    static bool set = false;
    if (set)
        return;
    set = true;
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Plindor");
    // The callback is the music's clock: its thread runs at a real-time
    // priority where the system grants one, so a busy machine does not keep
    // it from the device.
    SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
    setenv("PULSE_LATENCY_MSEC", SERVER_LATENCY_MS, 0);
}

}  // namespace

CSdlOutput::CSdlOutput() = default;

CSdlOutput::~CSdlOutput()
{
    CSdlOutput::Stop();
}

bool CSdlOutput::Start(int rate, IMixPull* pull)
{
    Stop();
    if (pull == nullptr)
        return false;
    SetDeviceSettingsOnce();
    m_link = std::make_shared<COutputLink>(rate, pull, SteadySeconds());
    if (CDeviceKeeper::Instance().Keep(m_link)) {
        if (CSilentClock::Instance().Run(m_link)) {
            m_kept = true;
            return true;
        }
        // The keeper opens a device, but nothing would keep time without
        // it: no output, and the keeper closes what it opened.
        m_link->Notice("Sound: no thread for the silent output; nothing plays");
        m_link->Detach();
        CDeviceKeeper::Instance().Wake();
        return false;
    }
    // No keeper: the device is opened here, and the silent clock follows it
    // where it can.
    m_device = CDeviceKeeper::OpenAtOnce(m_link);
    if (!m_device) {
        m_link->Notice("Sound: no audio device, and no thread for the silent output; nothing plays");
        m_link->Detach();
        return false;
    }
    CSilentClock::Instance().Run(m_link);
    return true;
}

void CSdlOutput::Stop()
{
    if (!m_link)
        return;
    // No pull runs once the link is detached; the device goes on the
    // keeper's thread, or here (waiting on its server) without one.
    m_link->Detach();
    if (m_kept)
        CDeviceKeeper::Instance().Wake();
    else
        CDeviceKeeper::CloseAtOnce(std::move(m_device));
    m_kept = false;
}

int CSdlOutput::OutputType() const
{
    return m_link && m_link->OnDevice() && !m_link->OnSilentDriver() ? FSOUND_OUTPUT_ALSA : FSOUND_OUTPUT_NOSOUND;
}

void CSdlOutput::TakeNotices(std::vector<std::string>& notices)
{
    if (m_link)
        m_link->TakeNotices(notices);
}
