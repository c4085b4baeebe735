#include "platform/fmod/DeviceOutput.h"

#include <AL/alext.h>  // Required for: the pause, float, direct-channel and limiter extensions

#include <fcntl.h>   // Required for: open
#include <unistd.h>  // Required for: dup, dup2, close, read, write, unlink

#include <algorithm>  // Required for: std::min, std::max
#include <cstdio>     // Required for: fflush
#include <cstdlib>    // Required for: setenv, getenv, mkstemp
#include <string>
#include <vector>

#include "platform/fmod/Fmod.h"
#include "platform/fmod/MixObserver.h"
#include "platform/win32/Files.h"

namespace {

const ALenum FORMAT_STEREO_FLOAT32 = 0x10011;  // AL_EXT_FLOAT32
// The margin the device's queue keeps over a period and a half (OpenAL
// Soft's mixer looks twice a period whether one is due, so a period may be
// taken that much earlier than the one before): the feeder's pace (a
// millisecond), the wake-up of two threads, and the stalls a quiet virtual
// machine gives even a real-time thread, about once a minute for up to
// 12 ms (a stall longer than what the queue holds is an underrun, after
// which the lead grows for a while).
const int MARGIN_MS = 12;
// The period asked of the device, in frames: its mixing updates a second,
// and, for the OpenAL Soft that heeds no refresh rate, its configuration.
const int PERIOD_WANTED = 256;
const int REFRESH_WANTED = 44100 / PERIOD_WANTED;
const double LONGEST_LEAD = 0.2;        // seconds a stalled machine lets the lead grow to
const double FED_BEFORE_SHRINK = 5.0;   // seconds fed before the lead comes down again
const double BETWEEN_CUTS = 0.5;        // seconds
const int64_t CUT_FRAMES = 256;         // the most one cut takes out
const int64_t FADE_FRAMES = 64;         // the crossfade over a cut
const double LOOK_EVERY = 0.25;         // seconds between looks at the device's pace
const double FIRST_LOOK = 0.1;          // the first look, after the start

// Pauses or resumes a device's mixing; false when the device cannot (an
// OpenAL without the extension).
bool SetDevicePaused(ALCdevice* device, bool paused)
{
    if (device == nullptr || alcIsExtensionPresent(device, "ALC_SOFT_pause_device") != ALC_TRUE)
        return false;
    void* entry = alcGetProcAddress(device, paused ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT");
    if (entry == nullptr)
        return false;
    alcGetError(device);
    reinterpret_cast<LPALCDEVICEPAUSESOFT>(entry)(device);
    return alcGetError(device) == ALC_NO_ERROR;
}

// The system's default device. Without a sound card the audio library
// underneath reports every backend it probes on stderr (eight lines from
// ALSA); the game's messages go to its own log, so the probe runs with
// stderr pointed at /dev/null and the engine logs the outcome once.
ALCdevice* OpenSystemDevice()
{
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool silenced = saved >= 0 && quiet >= 0 && dup2(quiet, STDERR_FILENO) >= 0;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (silenced) {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
    }
    if (saved >= 0)
        close(saved);
    if (quiet >= 0)
        close(quiet);
    return device;
}

// A regular file's text; empty when there is none.
std::string ReadText(const std::string& path)
{
    std::string text;
    const int fd = OpenRegularHostFile(path);
    if (fd < 0)
        return text;
    char block[4096];
    for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;)
        text.append(block, static_cast<size_t>(got));
    close(fd);
    return text;
}

// Whether an OpenAL Soft configuration sets the period ("period_size = N").
bool SetsPeriod(const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        size_t i = text.find_first_not_of(" \t", at);
        if (i != std::string::npos && i < end && text.compare(i, 11, "period_size") == 0) {
            i = text.find_first_not_of(" \t", i + 11);
            if (i != std::string::npos && i < end && text[i] == '=')
                return true;
        }
        at = end + 1;
    }
    return false;
}

// The configuration files OpenAL Soft reads, in its order; the last is the
// one the player names with ALSOFT_CONF.
std::vector<std::string> ConfigurationFiles()
{
    std::vector<std::string> files = {"/etc/openal/alsoft.conf"};
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/etc/xdg";
    for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find(':', at), list.size());
        if (end > at)
            files.push_back(list.substr(at, end - at) + "/alsoft.conf");
        at = end + 1;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        files.push_back(std::string(home) + "/.alsoftrc");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && *configHome != '\0')
        files.push_back(std::string(configHome) + "/alsoft.conf");
    else if (home != nullptr && *home != '\0')
        files.push_back(std::string(home) + "/.config/alsoft.conf");
    const char* named = std::getenv("ALSOFT_CONF");
    if (named != nullptr && *named != '\0')
        files.push_back(named);
    return files;
}

// OpenAL Soft takes its period from its configuration alone (the refresh
// rate a context asks for is not heeded by the version this runs on), and
// its default of 1024 frames would put more than 20 ms between every call
// and its sound. Unless a configuration of the player's sets the period,
// the device is opened with one of the stand-in's own: the player's named
// file (if any) with the period asked for added. The name of the file made
// for that is returned (empty when none was), and ALSOFT_CONF names it
// until RestoreConfiguration.
std::string AskForPeriod(std::string& named, bool& wasNamed)
{
    const char* before = std::getenv("ALSOFT_CONF");
    wasNamed = before != nullptr;
    named = wasNamed ? before : "";
    std::string own = wasNamed && *before != '\0' ? ReadText(before) : std::string();
    for (const std::string& file : ConfigurationFiles())
        if (SetsPeriod(file == named ? own : ReadText(file)))
            return std::string();
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/plindor-alsoft-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return std::string();
    own += "\n[general]\nperiod_size = " + std::to_string(PERIOD_WANTED) + "\n";
    const bool written = write(fd, own.data(), own.size()) == static_cast<ssize_t>(own.size());
    close(fd);
    if (!written) {
        unlink(name.data());
        return std::string();
    }
    setenv("ALSOFT_CONF", name.data(), 1);
    return name.data();
}

void RestoreConfiguration(const std::string& made, const std::string& named, bool wasNamed)
{
    if (made.empty())
        return;
    if (wasNamed)
        setenv("ALSOFT_CONF", named.c_str(), 1);
    else
        unsetenv("ALSOFT_CONF");
    unlink(made.c_str());
}

}  // namespace

std::unique_ptr<CDeviceOutput> CDeviceOutput::Open()
{
    // The program writes only to its own log; OpenAL Soft would report a
    // missing sound card on stderr unless told otherwise.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    std::string named;
    bool wasNamed = false;
    const std::string made = AskForPeriod(named, wasNamed);
    ALCdevice* device = OpenSystemDevice();
    RestoreConfiguration(made, named, wasNamed);
    if (device == nullptr)
        return nullptr;
    return std::unique_ptr<CDeviceOutput>(new CDeviceOutput(device));
}

CDeviceOutput::~CDeviceOutput()
{
    Stop();
    if (m_device != nullptr)
        alcCloseDevice(m_device);
}

int CDeviceOutput::OutputType() const
{
    return FSOUND_OUTPUT_ALSA;
}

bool CDeviceOutput::Start(int rate, IMixObserver* observer)
{
    Stop();
    m_rate = rate > 0 ? rate : 44100;
    m_observer = observer;
    const ALCint attributes[] = {ALC_FREQUENCY,     m_rate, ALC_REFRESH,   REFRESH_WANTED, ALC_MONO_SOURCES,
                                 0,                 ALC_STEREO_SOURCES,      1,            ALC_HRTF_SOFT,
                                 ALC_FALSE,         ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,    0};
    m_context = alcCreateContext(m_device, attributes);
    if (m_context == nullptr)
        return false;
    alcMakeContextCurrent(m_context);
    alGetError();
    alGenSources(1, &m_source);
    if (alGetError() != AL_NO_ERROR) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        m_context = nullptr;
        return false;
    }
    // The mix is made here: the source only carries it to the speakers.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    if (alIsExtensionPresent("AL_SOFT_direct_channels"))
        alSourcei(m_source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    m_format = alIsExtensionPresent("AL_EXT_FLOAT32") ? FORMAT_STEREO_FLOAT32 : AL_FORMAT_STEREO16;
    ALCint refresh = 0;
    alcGetIntegerv(m_device, ALC_REFRESH, 1, &refresh);
    m_period = refresh > 0 ? std::max<int64_t>(m_rate / refresh, 64) : 1024;
    m_baseLead = m_period + m_period / 2 + static_cast<int64_t>(m_rate) * MARGIN_MS / 1000;
    m_lead = m_baseLead;
    m_submitted = 0;
    m_taken = 0;
    m_queuedSizes.clear();
    m_staged.clear();
    m_playing = false;
    m_settled = false;
    m_leastDepth = INT64_MAX;
    m_heldFrom = -1;
    if (m_observer != nullptr)
        m_observer->OnLead(m_lead);
    return true;
}

void CDeviceOutput::Stop()
{
    Hold(false);
    if (m_context != nullptr) {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        if (!m_freeBuffers.empty())
            alDeleteBuffers(static_cast<ALsizei>(m_freeBuffers.size()), m_freeBuffers.data());
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    // Buffers still queued went with the source's context.
    m_freeBuffers.clear();
    m_queuedSizes.clear();
    m_context = nullptr;
    m_source = 0;
    m_staged.clear();
    m_playing = false;
    m_observer = nullptr;
}

void CDeviceOutput::Take(const float* frames, int64_t count)
{
    if (m_context != nullptr && count > 0)
        m_staged.insert(m_staged.end(), frames, frames + count * 2);
}

void CDeviceOutput::Reclaim()
{
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !m_queuedSizes.empty()) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        m_taken += m_queuedSizes.front();
        m_queuedSizes.pop_front();
        m_freeBuffers.push_back(buffer);
    }
}

int64_t CDeviceOutput::Consumed()
{
    ALint offset = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    return m_taken + offset;
}

bool CDeviceOutput::Restart(double seconds)
{
    // The device has nothing to play. Started, it took everything before
    // more came (the program stalled): what it should have played meanwhile
    // is dropped, so that every sound keeps its moment, and it starts again
    // with a longer lead. The first start, or one with too little at hand,
    // begins with silence up to the lead.
    const int64_t queued = m_submitted - m_taken;
    const int64_t staged = static_cast<int64_t>(m_staged.size() / 2);
    if (m_playing) {
        if (m_observer != nullptr)
            m_observer->OnDeviceRestart();
        const int64_t margin = m_lead - m_period;
        const int64_t grown = std::min<int64_t>(margin / 2, static_cast<int64_t>(m_rate * LONGEST_LEAD) - m_lead);
        if (grown > 0) {
            m_lead += grown;
            if (m_observer != nullptr)
                m_observer->OnLead(m_lead);
        }
    }
    if (m_playing && queued + staged > m_lead) {
        const int64_t drop = std::min(queued + staged - m_lead, staged);
        m_staged.erase(m_staged.begin(), m_staged.begin() + static_cast<std::ptrdiff_t>(drop * 2));
    } else if (queued + staged < m_lead) {
        m_staged.insert(m_staged.begin(), static_cast<size_t>((m_lead - queued - staged) * 2), 0.0f);
    }
    m_fedSince = seconds;
    return true;
}

bool CDeviceOutput::CutDue(double seconds) const
{
    return m_playing && m_lead > m_baseLead && seconds - m_fedSince >= FED_BEFORE_SHRINK &&
           seconds - m_lastCut >= BETWEEN_CUTS;
}

void CDeviceOutput::Cut(int64_t frames)
{
    // The first FADE_FRAMES staged frames turn into the ones `frames` later,
    // which the rest then follow: the mix goes on without a step.
    for (int64_t i = 0; i < FADE_FRAMES; ++i) {
        const float to = (static_cast<float>(i) + 0.5f) / static_cast<float>(FADE_FRAMES);
        for (int c = 0; c < 2; ++c) {
            float& at = m_staged[static_cast<size_t>(i * 2 + c)];
            at = at * (1.0f - to) + m_staged[static_cast<size_t>((i + frames) * 2 + c)] * to;
        }
    }
    m_staged.erase(m_staged.begin() + FADE_FRAMES * 2, m_staged.begin() + (FADE_FRAMES + frames) * 2);
}

void CDeviceOutput::Submit()
{
    if (m_staged.empty())
        return;
    ALuint buffer = 0;
    if (!m_freeBuffers.empty()) {
        buffer = m_freeBuffers.back();
        m_freeBuffers.pop_back();
    } else {
        alGetError();
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            return;
    }
    const int64_t frames = static_cast<int64_t>(m_staged.size() / 2);
    if (m_format == FORMAT_STEREO_FLOAT32) {
        alBufferData(buffer, m_format, m_staged.data(), static_cast<ALsizei>(m_staged.size() * sizeof(float)), m_rate);
    } else {
        std::vector<short> pcm(m_staged.size());
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<short>(std::min(std::max(m_staged[i] * 32768.0f, -32768.0f), 32767.0f));
        alBufferData(buffer, m_format, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(short)), m_rate);
    }
    alSourceQueueBuffers(m_source, 1, &buffer);
    m_queuedSizes.push_back(frames);
    m_submitted += frames;
    m_staged.clear();
}

int64_t CDeviceOutput::Follow(double seconds)
{
    if (!m_playing)
        return 0;
    const int64_t depth = m_submitted + static_cast<int64_t>(m_staged.size() / 2) - Consumed();
    m_leastDepth = std::min(m_leastDepth, depth);
    if (seconds - m_lastLook < (m_settled ? LOOK_EVERY : FIRST_LOOK))
        return 0;
    // Just after the device has taken a period, what it has left is the
    // margin: the least it held since the last look tells whether the
    // timeline is that far ahead of it.
    const int64_t excess = m_leastDepth - (m_lead - m_period);
    int64_t shift = 0;  // frames the timeline moves on (negative: it waits)
    if (!m_settled) {
        // Where the device's periods fall is known only once it runs: the
        // timeline moves to them at once.
        shift = -excess;
        m_settled = true;
    } else if (excess > 96) {
        shift = -2;
    } else if (excess > 48) {
        shift = -1;
    } else if (excess < -48) {
        shift = 2;
    } else if (excess < -24) {
        shift = 1;
    }
    // A card whose clock runs slower than the machine's lets the queue grow,
    // a faster one drains it: a frame or two a look keeps the timeline on
    // the card's pace (up to about 180 parts per million).
    m_leastDepth = INT64_MAX;
    m_lastLook = seconds;
    return shift;
}

int64_t CDeviceOutput::Service(double seconds)
{
    if (m_context == nullptr)
        return 0;
    Reclaim();
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    const bool stopped = state != AL_PLAYING && !m_devicePaused;
    if (stopped)
        Restart(seconds);
    bool gather = false;
    if (!stopped && CutDue(seconds)) {
        const int64_t cut = std::min(m_lead - m_baseLead, CUT_FRAMES);
        if (static_cast<int64_t>(m_staged.size() / 2) >= cut + FADE_FRAMES) {
            Cut(cut);
            m_lead -= cut;
            m_lastCut = seconds;
            m_leastDepth = INT64_MAX;
            if (m_observer != nullptr)
                m_observer->OnLead(m_lead);
        } else if (m_submitted - Consumed() > m_period + FADE_FRAMES) {
            // The frames for the cut are held back a moment, while the
            // device has more than its next period queued.
            gather = true;
        }
    }
    if (!gather)
        Submit();
    if (stopped && !m_queuedSizes.empty()) {
        alSourcePlay(m_source);
        if (!m_playing)
            m_fedSince = seconds;
        m_playing = true;
        m_settled = false;
        m_lastLook = seconds;
        m_leastDepth = INT64_MAX;
    }
    return Follow(seconds);
}

bool CDeviceOutput::Drained()
{
    // The device still plays what was mixed before every sound was held;
    // it pauses once that has been heard.
    if (!m_playing)
        return true;
    if (m_heldFrom < 0)
        m_heldFrom = m_submitted;
    return Consumed() >= m_heldFrom;
}

void CDeviceOutput::Hold(bool held)
{
    if (held) {
        if (!m_devicePaused && m_device != nullptr)
            m_devicePaused = SetDevicePaused(m_device, true);
        return;
    }
    m_heldFrom = -1;
    if (m_devicePaused) {
        SetDevicePaused(m_device, false);
        // It ran out of what it had before it paused: starting again is a
        // new start, not a stall.
        m_playing = false;
    }
    m_devicePaused = false;
}
