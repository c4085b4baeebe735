#include "platform/fmod/MixerOutput.h"

#include <AL/alext.h>  // Required for: the pause, float, direct-channel and limiter extensions

#include <fcntl.h>   // Required for: open
#include <unistd.h>  // Required for: dup, dup2, close

#include <algorithm>  // Required for: std::min, std::max
#include <cstdio>     // Required for: fflush
#include <cstdlib>    // Required for: setenv
#include <system_error>

namespace {

const auto FEED_PERIOD = std::chrono::milliseconds(4);  // the feeder's pace
const int MIX_CHUNK = 1024;                              // frames mixed at a time
const ALenum FORMAT_STEREO_FLOAT32 = 0x10011;            // AL_EXT_FLOAT32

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

}  // namespace

CMixerOutput::~CMixerOutput()
{
    StopThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    StopLocked();
    CloseLocked();
}

bool CMixerOutput::OpenLocked(bool manual, bool headless)
{
    // The program writes only to its own log; OpenAL Soft would report a
    // missing sound card on stderr unless told otherwise.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    m_noDevice = false;
    if (manual) {
        m_kind = OUTPUT_MANUAL;
        return true;
    }
    if (!headless) {
        m_device = OpenSystemDevice();
        if (m_device != nullptr) {
            m_kind = OUTPUT_DEVICE;
            return true;
        }
        m_noDevice = true;
    }
    m_kind = OUTPUT_CLOCK;
    return true;
}

void CMixerOutput::CloseLocked()
{
    StopLocked();
    if (m_device != nullptr)
        alcCloseDevice(m_device);
    m_device = nullptr;
    m_kind = OUTPUT_NONE;
    m_noDevice = false;
}

bool CMixerOutput::StartLocked(int rate, IMixerFeed* feed)
{
    StopLocked();
    if (m_kind == OUTPUT_NONE || feed == nullptr)
        return false;
    m_rate = rate > 0 ? rate : 44100;
    m_mixed = 0;
    m_changed = true;
    m_asleep = false;
    m_heldFrom = -1;
    if (m_kind == OUTPUT_DEVICE) {
        const ALCint attributes[] = {ALC_FREQUENCY, m_rate, ALC_MONO_SOURCES, 0, ALC_STEREO_SOURCES, 1,
                                     ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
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
        // The device takes the queue a period at a time; the timeline stays
        // a period and a margin ahead of it.
        ALCint refresh = 0;
        alcGetIntegerv(m_device, ALC_REFRESH, 1, &refresh);
        const int64_t period = refresh > 0 ? std::max<int64_t>(m_rate / refresh, 64) : 1024;
        const int64_t feedFrames = m_rate * FEED_PERIOD.count() / 1000;
        m_period = period;
        m_margin = 4 * feedFrames + 512;
        m_lead = period + m_margin;
        m_submitted = 0;
        m_taken = 0;
        m_queuedSizes.clear();
        m_staged.clear();
        m_playing = false;
        m_restarts = 0;
        m_leastDepth = INT64_MAX;
        m_lastCorrection = Now();
    }
    const Clock::time_point now = Now();
    AnchorLocked(now, m_kind == OUTPUT_DEVICE ? m_lead : 0);
    m_feed = feed;
    if (m_kind != OUTPUT_MANUAL) {
        m_stop = false;
        try {
            m_thread = std::thread(&CMixerOutput::ThreadMain, this);
        } catch (const std::system_error& failure) {
            StopLocked();
            throw std::system_error(failure.code(), "The sound library's mixing thread could not start");
        }
    }
    return true;
}

void CMixerOutput::StopThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
}

void CMixerOutput::StopLocked()
{
    m_feed = nullptr;
    ResumeDeviceLocked();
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
}

// ---- the timeline -------------------------------------------------------

CMixerOutput::Clock::time_point CMixerOutput::Now() const
{
    if (m_testClock == nullptr)
        return Clock::now();
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_testClock())));
}

void CMixerOutput::AnchorLocked(Clock::time_point now, int64_t frame)
{
    // The moment of frame 0 such that `now` is `frame`.
    m_origin = now - std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(static_cast<double>(frame) / m_rate));
}

int64_t CMixerOutput::DueLocked(Clock::time_point now) const
{
    if (m_kind == OUTPUT_MANUAL || m_asleep)
        return m_mixed;
    const double seconds = std::chrono::duration<double>(now - m_origin).count();
    return std::max<int64_t>(static_cast<int64_t>(seconds * m_rate), m_mixed);
}

void CMixerOutput::MixInto(std::vector<float>& out, int64_t frames)
{
    while (frames > 0) {
        const int step = static_cast<int>(std::min<int64_t>(frames, MIX_CHUNK));
        m_scratch.assign(static_cast<size_t>(step) * 2, 0.0f);
        m_feed->MixLocked(m_scratch.data(), step, m_mixed);
        m_mixed += step;
        frames -= step;
        if (m_kind == OUTPUT_DEVICE)
            out.insert(out.end(), m_scratch.begin(), m_scratch.end());
    }
}

int64_t CMixerOutput::CatchUpLocked()
{
    if (m_feed == nullptr || m_kind == OUTPUT_MANUAL)
        return m_mixed;
    const Clock::time_point now = Now();
    int64_t frames = DueLocked(now) - m_mixed;
    if (frames <= 0)
        return m_mixed;
    // After a stall of the whole program the timeline catches up on what it
    // missed, so that every sound ends when it would have (the device drops
    // what it can no longer play in time); a stall past a minute is
    // forgotten instead.
    if (frames > 60 * static_cast<int64_t>(m_rate)) {
        AnchorLocked(now, m_mixed);
        return m_mixed;
    }
    ++m_passes;
    MixInto(m_staged, frames);
    return m_mixed;
}

void CMixerOutput::NoteChangeLocked()
{
    ResumeDeviceLocked();
    m_changed = true;
    m_heldFrom = -1;
    m_wake.notify_all();
}

int CMixerOutput::RenderManualLocked(float* out, int frames)
{
    if (m_kind != OUTPUT_MANUAL || m_feed == nullptr || out == nullptr || frames <= 0)
        return 0;
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    // Held sounds mix to silence once their pause has been rendered.
    if (!m_changed && m_feed->AllHeldLocked()) {
        m_mixed += frames;
        return frames;
    }
    m_changed = false;
    ++m_passes;
    m_feed->ServiceLocked();
    int done = 0;
    while (done < frames) {
        const int step = std::min(MIX_CHUNK, frames - done);
        m_feed->MixLocked(out + static_cast<size_t>(done) * 2, step, m_mixed);
        m_mixed += step;
        done += step;
    }
    return frames;
}

// ---- the feeder ---------------------------------------------------------

void CMixerOutput::ThreadMain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop && m_feed != nullptr) {
        m_wake.wait_for(lock, FEED_PERIOD, [this] { return m_stop; });
        if (m_stop || m_feed == nullptr)
            break;
        const bool held = !m_changed && m_feed->AllHeldLocked();
        m_changed = false;
        m_feed->ServiceLocked();
        CatchUpLocked();
        if (m_kind == OUTPUT_DEVICE) {
            SubmitLocked();
            FollowDeviceLocked(Now());
        }
        if (!held || !DeviceDrainedLocked())
            continue;
        // Nothing can sound until a call changes the channels: the timeline
        // stands still, the device stops mixing and the feeder sleeps until
        // then.
        PauseDeviceLocked();
        m_asleep = true;
        m_wake.wait(lock, [this] { return m_stop || m_changed; });
        m_asleep = false;
        // The held time was silence: the timeline goes on from where it stood.
        AnchorLocked(Now(), m_mixed);
    }
}

bool CMixerOutput::DeviceDrainedLocked()
{
    // The device still plays what was mixed before every sound was held;
    // the feeder sleeps (and the device pauses) once that has been heard.
    if (m_kind != OUTPUT_DEVICE || !m_playing)
        return true;
    if (m_heldFrom < 0)
        m_heldFrom = m_submitted;
    ALint offset = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    return m_taken + offset >= m_heldFrom;
}

void CMixerOutput::SubmitLocked()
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
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    const bool stopped = state != AL_PLAYING && !m_devicePaused;
    if (stopped) {
        // The device has nothing to play. Started, it took everything before
        // more came (the program stalled): what it should have played
        // meanwhile is dropped, so that every sound keeps its moment, and
        // the device starts again a lead ahead, half as long again as before
        // (up to a fifth of a second), so that a machine this busy stalls
        // it less. The first start, or one with too little at hand, begins
        // with silence up to the lead.
        const int64_t queued = m_submitted - m_taken;
        const int64_t staged = static_cast<int64_t>(m_staged.size() / 2);
        if (m_playing) {
            ++m_restarts;
            const int64_t grown = std::min<int64_t>(m_margin / 2, m_rate / 5 - m_margin);
            if (grown > 0) {
                m_margin += grown;
                m_lead += grown;
            }
        }
        if (m_playing && queued + staged > m_lead) {
            const int64_t drop = std::min(queued + staged - m_lead, staged);
            m_staged.erase(m_staged.begin(), m_staged.begin() + static_cast<long>(drop * 2));
        } else if (queued + staged < m_lead) {
            m_staged.insert(m_staged.begin(), static_cast<size_t>((m_lead - queued - staged) * 2), 0.0f);
        }
        m_leastDepth = INT64_MAX;
    }
    if (!m_staged.empty()) {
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
            alBufferData(buffer, m_format, m_staged.data(), static_cast<ALsizei>(m_staged.size() * sizeof(float)),
                         m_rate);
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
    if (stopped && !m_queuedSizes.empty()) {
        alSourcePlay(m_source);
        m_playing = true;
    }
}

void CMixerOutput::FollowDeviceLocked(Clock::time_point now)
{
    if (!m_playing)
        return;
    ALint offset = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    const int64_t depth = m_submitted - (m_taken + offset);
    m_leastDepth = std::min(m_leastDepth, depth);
    if (now - m_lastCorrection < std::chrono::milliseconds(250))
        return;
    // The least the queue held tells whether the device takes frames at the
    // machine's pace. A card whose clock runs slower lets it grow, a faster
    // one drains it; outside a wide band the timeline follows the card a
    // frame at a time (up to about 180 parts per million), so that sounds
    // keep their places against the music the card plays.
    const int64_t excess = m_leastDepth - m_margin;
    int64_t shift = 0;  // frames the timeline moves back (positive) or on
    if (excess > m_margin + 2 * m_period)
        shift = 2;
    else if (excess > m_margin + m_period)
        shift = 1;
    else if (excess < -m_margin / 2)
        shift = -2;
    else if (excess < -m_margin / 4)
        shift = -1;
    if (shift != 0)
        m_origin += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(shift) / m_rate));
    m_leastDepth = INT64_MAX;
    m_lastCorrection = now;
}

void CMixerOutput::PauseDeviceLocked()
{
    if (!m_devicePaused && m_kind == OUTPUT_DEVICE)
        m_devicePaused = SetDevicePaused(m_device, true);
}

void CMixerOutput::ResumeDeviceLocked()
{
    if (m_devicePaused)
        SetDevicePaused(m_device, false);
    m_devicePaused = false;
}
