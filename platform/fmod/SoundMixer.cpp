#include "platform/fmod/SoundMixer.h"

#include <algorithm>  // Required for: std::fill, std::min
#include <climits>    // Required for: UINT_MAX
#include <vector>

#include "platform/fmod/MixObserver.h"
#include "platform/fmod/SdlOutput.h"
#include "platform/fmod/SoundDecoder.h"
#include "platform/fmod/SoundMemory.h"
#include "platform/fmod/StreamSource.h"

namespace {

// A stream's queue holds two seconds, which the stream feeder tops up a
// half at a time, so that a feeder held up by a busy machine for over a
// second still finds the stream fed; its play fills an eighth of one before
// it is heard, and the feeder the rest.
int QueueFrames(int rate)
{
    return 2 * rate;
}
int FirstFill(int rate)
{
    return rate / 8;
}

std::shared_ptr<CSoundMemory> MakeMemory(uint64_t bytes)
{
    return std::make_shared<CSoundMemory>(bytes > 0 ? bytes : FSOUND_SOUND_MEMORY_BYTES);
}

}  // namespace

IFmodApi& GetDefaultFmodApi()
{
    static CSoundMixer mixer;
    return mixer;
}

struct CSoundMixer::Discards {
    EndedSounds ended;
    std::shared_ptr<void> samples;
    std::vector<StreamPtr> streams;
    std::vector<std::shared_ptr<CStreamSource>> plays;

    // Without the lock. Nothing reads a stream's bytes once its plays are
    // detached, so the streams go after them.
    void Release()
    {
        for (const std::shared_ptr<CStreamSource>& play : plays)
            play->Detach();
        plays.clear();
        streams.clear();
        ended = EndedSounds();
        samples.reset();
    }
};

CSoundMixer::CSoundMixer(const MixerOptions& options)
    : m_options(options),
      m_memory(MakeMemory(options.soundMemory)),
      m_pool(options.decodeThreads < 0 ? CDecodePool::DefaultThreads() : options.decodeThreads),
      m_channels(options.observer),
      m_samples(m_memory, m_pool)
{
}

CSoundMixer::~CSoundMixer()
{
    // Nothing that can fail runs here: the output stops pulling, and the
    // parts go with the members (the stream feeder's thread first, then
    // the tables; the decode pool after the samples that cancel its jobs).
    if (m_output != nullptr)
        m_output->Stop();
}

// ---- the library and the mixer ------------------------------------------

bool CSoundMixer::LoadSoundLibrary()
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    ++m_libraryLoads;
    return true;
}

void CSoundMixer::FreeSoundLibrary()
{
    {
        std::lock_guard<CPriorityLock> lock(m_mutex);
        if (m_libraryLoads == 0 || --m_libraryLoads > 0)
            return;
    }
    Close();
}

signed char CSoundMixer::Init(int mixRate, int maxChannels, unsigned int /*flags*/)
{
    Close();
    const int rate = mixRate > 0 ? mixRate : 44100;
    std::unique_ptr<IOutputBackend> own;
    IOutputBackend* output = m_options.output;
    if (output == nullptr) {
        own.reset(new CSdlOutput);
        output = own.get();
    }
    Discards discards;
    {
        std::lock_guard<CPriorityLock> lock(m_mutex);
        m_rate = rate;
        m_channels.Reset(maxChannels, rate, discards.ended);
        m_memory->ResetPeak();
        m_timeline.Start(rate, output->RealTime());
        m_output = output;
        m_running = true;
    }
    discards.Release();
    m_ownOutput = std::move(own);
    // The first pull may come before the output's start returns.
    if (output->Start(rate, this))
        return 1;
    // No device and no thread to pull on: the library does not run.
    {
        std::lock_guard<CPriorityLock> lock(m_mutex);
        CloseMixerLocked(discards);
        output->TakeNotices(m_notices);
    }
    discards.Release();
    m_ownOutput.reset();
    return 0;
}

void CSoundMixer::Close()
{
    IOutputBackend* output = nullptr;
    {
        std::lock_guard<CPriorityLock> lock(m_mutex);
        if (!m_running)
            return;
        output = m_output;
    }
    // Without the lock, which a pull in progress may be waiting for; no
    // pull runs once it returns.
    output->Stop();
    Discards discards;
    {
        std::lock_guard<CPriorityLock> lock(m_mutex);
        CloseMixerLocked(discards);
        output->TakeNotices(m_notices);
    }
    discards.Release();
    m_ownOutput.reset();
}

void CSoundMixer::CloseMixerLocked(Discards& discards)
{
    for (FSOUND_STREAM* stream : m_streams.List())
        EndStreamLocked(stream, true, discards);
    m_channels.Reset(0, m_rate, discards.ended);
    discards.samples = m_samples.Clear();
    m_output = nullptr;
    m_running = false;
}

void CSoundMixer::Pull(float* out, int frames)
{
    // A hand-driven output renders as fast as its owner asks, where a device
    // pulls in real time: its pulls wait for the stream feeder, for the pull
    // and the ramp a stream that runs low fades out over.
    if (m_options.output != nullptr && !m_options.output->RealTime())
        m_streamFeeder.WaitQueued(static_cast<size_t>(frames + 2 * m_channels.RampFrames()));
    std::lock_guard<CPriorityLock> lock(m_mutex);
    if (!m_running) {
        std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
        return;
    }
    m_timeline.BeginPull();
    const bool mixed =
        m_channels.Mix(out, frames, m_timeline.Mixed(), m_timeline.FinishedPulls(), m_timeline.ChangePulls());
    m_timeline.EndPull(frames);
    if (m_options.observer != nullptr) {
        m_options.observer->OnPull();
        if (mixed)
            m_options.observer->OnMixPass();
    }
}

// ---- channels -----------------------------------------------------------

int CSoundMixer::PlaySound(int channel, FSOUND_SAMPLE* sample, bool /*exCall*/, FSOUND_DSPUNIT* dsp, bool startPaused)
{
    std::shared_ptr<CDecodeJob> job;
    Discards discards;
    int handle = -1;
    {
        std::unique_lock<CPriorityLock> lock(m_mutex);
        if (channel != FSOUND_FREE || dsp != nullptr || !m_running || !m_samples.Owns(sample))
            return -1;
        int error = FMOD_ERR_NONE;
        std::shared_ptr<const SoundData> sound = DecodeOrWaitUnlocked(lock, sample, error, job);
        if (!sound)
            return -1;
        // After the wait: the sound starts at the moment it was ready.
        handle = m_channels.StartSample(sample, std::move(sound), startPaused, m_timeline.Moment(), discards.ended);
    }
    discards.Release();
    return handle;
}

signed char CSoundMixer::StopSound(int channel)
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_running && m_channels.Stop(channel, m_timeline.Mixed()) ? 1 : 0;
}

signed char CSoundMixer::SetVolume(int channel, int volume)
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_running && m_channels.SetVolume(channel, volume) ? 1 : 0;
}

signed char CSoundMixer::SetLoopMode(int channel, unsigned int loopMode)
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_running && m_channels.SetLoopMode(channel, loopMode) ? 1 : 0;
}

signed char CSoundMixer::SetPaused(int channel, bool paused)
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_running && m_channels.SetPaused(channel, paused, m_timeline.FinishedPulls()) ? 1 : 0;
}

signed char CSoundMixer::GetPaused(int channel)
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_running && m_channels.GetPaused(channel) ? 1 : 0;
}

signed char CSoundMixer::IsPlaying(int channel)
{
    // The engine asks after every channel at every step: what the channels
    // that have ended held is let go of here.
    Discards discards;
    bool playing = false;
    {
        std::lock_guard<CPriorityLock> lock(m_mutex);
        if (!m_running)
            return 0;
        playing = m_channels.IsPlaying(channel);
        m_channels.TakeEnded(discards.ended);
    }
    discards.Release();
    return playing ? 1 : 0;
}

unsigned int CSoundMixer::GetCurrentPosition(int channel)
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_running ? m_channels.GetPosition(channel) : 0;
}

long long CSoundMixer::GetMixClock()
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_running ? m_timeline.Moment() : -1;
}

long long CSoundMixer::GetEndClock(int channel)
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_running ? m_channels.GetEndClock(channel, m_timeline.Mixed()) : -1;
}

signed char CSoundMixer::SetStartClock(int channel, long long clock)
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_running && m_channels.SetStartClock(channel, clock) ? 1 : 0;
}

int CSoundMixer::GetOutput()
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_running && m_output != nullptr ? m_output->OutputType() : -1;
}

void CSoundMixer::TakeNotices(std::vector<std::string>& notices)
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    if (m_output != nullptr)
        m_output->TakeNotices(m_notices);
    for (std::string& text : m_notices)
        notices.push_back(std::move(text));
    m_notices.clear();
}

signed char CSoundMixer::GetMemoryStats(unsigned int* current, unsigned int* most)
{
    const auto clamp = [](uint64_t bytes) { return static_cast<unsigned int>(bytes < UINT_MAX ? bytes : UINT_MAX); };
    if (current != nullptr)
        *current = clamp(m_memory->Held());
    if (most != nullptr)
        *most = clamp(m_memory->Peak());
    return 1;
}

// ---- samples ------------------------------------------------------------

std::shared_ptr<const SoundData> CSoundMixer::DecodeOrWaitUnlocked(std::unique_lock<CPriorityLock>& lock, FSOUND_SAMPLE* sample,
                                                           int& error, std::shared_ptr<CDecodeJob>& job)
{
    std::shared_ptr<CDecodeJob> pending;
    std::shared_ptr<const SoundData> sound = m_samples.Ready(sample, error, pending, job);
    while (pending) {
        lock.unlock();
        if (m_options.observer != nullptr)
            m_options.observer->OnCallWaited();
        pending->RunOrWait();
        lock.lock();
        std::shared_ptr<CDecodeJob> waited = std::move(pending);
        if (!m_running || !m_samples.Owns(sample)) {
            error = FMOD_ERR_FILE_BAD;
            job = std::move(waited);  // let go of by the caller, after the lock
            return nullptr;
        }
        sound = m_samples.Ready(sample, error, pending, job);
        if (!job)
            job = std::move(waited);
    }
    return sound;
}

FSOUND_SAMPLE* CSoundMixer::SampleLoad(int index, const char* nameOrData, unsigned int mode, int offset, int length)
{
    int error = FMOD_ERR_FILE_BAD;
    SampleSource source;
    std::unique_ptr<PreparedSound> prepared;
    std::unique_lock<CPriorityLock> lock(m_mutex);
    m_error = FMOD_ERR_FILE_BAD;
    if (index != FSOUND_FREE || !m_running)
        return nullptr;
    const int rate = m_rate;
    lock.unlock();
    // Finding and opening the source happen without the lock; two thousand
    // loads of one source open it once.
    const bool known = CSampleBank::Identify(nameOrData, mode, offset, length, source, error);
    lock.lock();
    if (!known || !m_running) {
        m_error = error;
        return nullptr;
    }
    if (FSOUND_SAMPLE* shared = m_samples.Share(source)) {
        m_error = FMOD_ERR_NONE;
        return shared;
    }
    lock.unlock();
    prepared = CSampleBank::Prepare(source, rate, error);
    lock.lock();
    if (!prepared || !m_running || rate != m_rate) {
        m_error = prepared ? FMOD_ERR_FILE_BAD : error;
        return nullptr;
    }
    FSOUND_SAMPLE* added = m_samples.Add(std::move(prepared), error);
    m_error = error;
    return added;
}

void CSoundMixer::SampleFree(FSOUND_SAMPLE* sample)
{
    std::shared_ptr<void> held;
    std::lock_guard<CPriorityLock> lock(m_mutex);
    if (!m_samples.Owns(sample))
        return;
    m_channels.StopSample(sample, m_timeline.Mixed());
    held = m_samples.Free(sample);
}

signed char CSoundMixer::SampleWaitDecoded(FSOUND_SAMPLE* sample)
{
    std::shared_ptr<CDecodeJob> job;
    std::unique_lock<CPriorityLock> lock(m_mutex);
    m_error = FMOD_ERR_FILE_BAD;
    if (!m_running || !m_samples.Owns(sample))
        return 0;
    int error = FMOD_ERR_FILE_BAD;
    const bool ready = DecodeOrWaitUnlocked(lock, sample, error, job) != nullptr;
    m_error = error;
    return ready ? 1 : 0;
}

unsigned int CSoundMixer::SampleGetLength(FSOUND_SAMPLE* sample)
{
    std::shared_ptr<CDecodeJob> job;
    std::unique_lock<CPriorityLock> lock(m_mutex);
    if (!m_running || !m_samples.Owns(sample))
        return 0;
    int error = FMOD_ERR_NONE;
    std::shared_ptr<const SoundData> sound = DecodeOrWaitUnlocked(lock, sample, error, job);
    return sound ? static_cast<unsigned int>(std::min<int64_t>(sound->sourceFrames, UINT_MAX)) : 0;
}

signed char CSoundMixer::SampleGetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan,
                                           int* priority)
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    int rate = 0;
    int64_t frames = 0;
    if (!m_running || !m_samples.Describe(sample, rate, frames))
        return 0;
    if (frequency != nullptr)
        *frequency = rate;
    if (volume != nullptr)
        *volume = 255;
    if (pan != nullptr)
        *pan = 128;
    if (priority != nullptr)
        *priority = 128;
    return 1;
}

int CSoundMixer::GetError()
{
    std::lock_guard<CPriorityLock> lock(m_mutex);
    return m_error;
}

// ---- streams ------------------------------------------------------------

FSOUND_STREAM* CSoundMixer::StreamOpen(const char* nameOrData, unsigned int mode, int offset, int length)
{
    {
        std::lock_guard<CPriorityLock> lock(m_mutex);
        if (!m_running)
            return nullptr;
    }
    // The source is found and its decoder opened without the lock.
    if (m_options.observer != nullptr)
        m_options.observer->OnCallWaited();
    StreamPtr stream = CStreamBank::Prepare(nameOrData, mode, offset, length);
    if (!stream)
        return nullptr;
    std::lock_guard<CPriorityLock> lock(m_mutex);
    if (!m_running)
        return nullptr;
    return m_streams.Add(std::move(stream));
}

int CSoundMixer::StreamPlay(int channel, FSOUND_STREAM* stream)
{
    std::unique_ptr<CSoundDecoder> decoder;
    StreamOrigin origin;
    int rate = 0;
    {
        std::lock_guard<CPriorityLock> lock(m_mutex);
        if (channel != FSOUND_FREE || !m_running || !m_streams.Owns(stream))
            return -1;
        decoder = m_streams.TakeFirstDecoder(stream);
        origin = m_streams.OriginOf(stream);
        rate = m_rate;
    }
    // Opening the decoder and queueing the stream's start happen without
    // the lock; the channel is then started with it.
    if (!decoder) {
        if (m_options.observer != nullptr)
            m_options.observer->OnCallWaited();
        decoder = CStreamBank::OpenDecoder(origin);
    }
    if (!decoder)
        return -1;
    auto source = std::make_shared<CStreamSource>(std::move(decoder), rate, static_cast<size_t>(QueueFrames(rate)));
    source->Fill(static_cast<size_t>(FirstFill(rate)));
    // A source that gives nothing does not play.
    if (source->QueuedToEnd() && source->Queue().Available() == 0)
        return -1;
    Discards discards;
    int handle = -1;
    {
        std::lock_guard<CPriorityLock> lock(m_mutex);
        if (!m_running || !m_streams.Owns(stream) || rate != m_rate)
            return -1;
        handle = m_channels.StartStream(stream, source, m_timeline.Moment(), discards.ended);
        if (handle >= 0)
            m_streams.NotePlay(stream, source);
    }
    discards.Release();
    if (handle >= 0)
        m_streamFeeder.Add(source);
    return handle;
}

signed char CSoundMixer::StreamStop(FSOUND_STREAM* stream)
{
    return EndStream(stream, false) ? 1 : 0;
}

signed char CSoundMixer::StreamClose(FSOUND_STREAM* stream)
{
    return EndStream(stream, true) ? 1 : 0;
}

void CSoundMixer::EndStreamLocked(FSOUND_STREAM* stream, bool close, Discards& discards)
{
    m_channels.StopStream(stream, m_timeline.Mixed());
    for (std::shared_ptr<CStreamSource>& play : m_streams.TakePlays(stream))
        discards.plays.push_back(std::move(play));
    if (close)
        discards.streams.push_back(m_streams.Remove(stream));
}

bool CSoundMixer::EndStream(FSOUND_STREAM* stream, bool close)
{
    Discards discards;
    {
        std::lock_guard<CPriorityLock> lock(m_mutex);
        if (!m_streams.Owns(stream))
            return false;
        EndStreamLocked(stream, close, discards);
    }
    discards.Release();
    return true;
}
