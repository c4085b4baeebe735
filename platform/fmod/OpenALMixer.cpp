#include "platform/fmod/OpenALMixer.h"

#include <AL/alext.h>  // Required for: the loopback, HRTF and limiter extensions

#include <algorithm>  // Required for: std::min, std::max
#include <chrono>
#include <fcntl.h>   // Required for: open
#include <unistd.h>  // Required for: dup, dup2, close

#include <cstdio>   // Required for: fflush
#include <cstdlib>  // Required for: getenv, setenv
#include <cstring>  // Required for: strcmp
#include <future>   // Required for: a sample decoding on its own thread

#include "platform/fmod/SoundDecoder.h"
#include "platform/win32/Files.h"

// A sample's decoding after its load: the decoder (on its own copy
// of a memory source) and the samples it has produced.
struct SampleDecodeJob {
    std::vector<unsigned char> bytes;
    CSoundDecoder decoder;
    std::vector<short> pcm;
    sf_count_t maxFrames = 0;  // FSOUND_SAMPLE_MAX_SECONDS at the source's rate
    bool tooLong = false;      // the source went on past maxFrames
};

// The library's objects. A sample is one OpenAL buffer, filled once the
// rest of its decoding, which runs on a thread of its own after the load
// has returned, is finished; a stream remembers where its bytes come from
// and is decoded anew by every play.
struct FSOUND_SAMPLE {
    ALuint buffer = 0;
    bool refused = false;  // its decoding passed the longest sample there is
    std::shared_ptr<SampleDecodeJob> job;
    std::shared_future<void> decoding;
};

struct FSOUND_STREAM {
    std::string hostPath;                // file source, or empty
    const unsigned char* data = nullptr; // memory source (the caller's block)
    size_t size = 0;
    // The decoder the open made, kept for the first play: a float source's
    // peak search, which reads it whole, then falls in the open.
    std::unique_ptr<CSoundDecoder> firstDecoder;
};

namespace {

const int INDEX_BITS = 12;
const int INDEX_MASK = (1 << INDEX_BITS) - 1;
const unsigned MAX_GENERATION = 0x7FFFF;  // keeps handles positive
const int RENDER_CHUNK = 512;             // frames mixed between two feeds
const sf_count_t SAMPLE_PROBE_FRAMES = 256;  // frames a sample's load reads to see that it holds sound
const sf_count_t MAX_RESERVED_FRAMES = sf_count_t(1) << 23;  // about three minutes at 44.1 kHz

LPALCLOOPBACKOPENDEVICESOFT LoopbackOpen()
{
    return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}

LPALCISRENDERFORMATSUPPORTEDSOFT RenderFormatSupported()
{
    return reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
}

LPALCRENDERSAMPLESSOFT RenderSamples()
{
    return reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
}

// Pauses or resumes a device's mixing; false when the device cannot
// (a loopback device, or an OpenAL without the extension).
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

bool RunsHeadless()
{
    const char* value = std::getenv("PLINDOR_HEADLESS");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

ALenum FormatFor(int channels)
{
    return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// Opens the decoder on a file name (Win32-style, resolved as the file system
// stand-in does) or on a memory block.
bool OpenDecoder(CSoundDecoder& decoder, const char* nameOrData, unsigned int mode, int offset, int length,
                 bool scaled)
{
    if (nameOrData == nullptr || offset < 0)
        return false;
    if ((mode & FSOUND_LOADMEMORY) != 0) {
        if (length <= 0)
            return false;
        return decoder.OpenMemory(reinterpret_cast<const unsigned char*>(nameOrData) + offset,
                                  static_cast<size_t>(length), scaled);
    }
    std::string hostPath;
    if (offset != 0 || !ResolveHostPath(nameOrData, hostPath))
        return false;
    return decoder.OpenFile(hostPath, scaled);
}

// Appends one block of a sample's sound; false when none came, or when the
// sound goes on past the longest sample (then tooLong is set and what was
// decoded is let go).
bool DecodeSampleBlock(SampleDecodeJob& job)
{
    const int channels = job.decoder.Channels();
    const sf_count_t have = static_cast<sf_count_t>(job.pcm.size()) / channels;
    if (have > job.maxFrames) {
        job.tooLong = true;
        std::vector<short>().swap(job.pcm);
        return false;
    }
    // One frame past the limit is read to see whether the sound goes on.
    const sf_count_t chunk = std::min<sf_count_t>(16384, job.maxFrames + 1 - have);
    // The stated length is a hint: a damaged header may claim billions of
    // frames, so at most a few minutes are reserved ahead and a longer
    // sound grows as it decodes.
    if (job.pcm.empty() && job.decoder.Frames() > 0)
        job.pcm.reserve(static_cast<size_t>(std::min<sf_count_t>(job.decoder.Frames(), MAX_RESERVED_FRAMES) * channels));
    const size_t used = job.pcm.size();
    job.pcm.resize(used + static_cast<size_t>(chunk * channels));
    const sf_count_t got = job.decoder.Read(job.pcm.data() + used, chunk);
    job.pcm.resize(used + static_cast<size_t>(std::max<sf_count_t>(got, 0) * channels));
    return got > 0;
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

// A scaled decoder at the start of a stream's source; null when it cannot
// be opened.
std::unique_ptr<CSoundDecoder> OpenStreamDecoder(const FSOUND_STREAM& stream)
{
    std::unique_ptr<CSoundDecoder> decoder(new CSoundDecoder);
    const bool opened = stream.data != nullptr ? decoder->OpenMemory(stream.data, stream.size)
                                               : decoder->OpenFile(stream.hostPath);
    if (!opened)
        decoder.reset();
    return decoder;
}

}  // namespace

bool SoundOutputHasNoDevice()
{
    return static_cast<COpenALMixer&>(GetDefaultFmodApi()).HasNoDevice();
}

IFmodApi& GetDefaultFmodApi()
{
    static COpenALMixer mixer;
    return mixer;
}

COpenALMixer::~COpenALMixer()
{
    StopThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseMixerLocked();
    CloseOutputLocked();
}

// ---- output -------------------------------------------------------------

bool COpenALMixer::OpenOutputLocked()
{
    // The program writes only to its own log; OpenAL Soft would report a
    // missing sound card on stderr unless told otherwise.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    m_manualActive = m_manual;
    m_noDevice = false;
    if (!m_manual && !RunsHeadless()) {
        m_device = OpenSystemDevice();
        if (m_device != nullptr) {
            m_loopback = false;
            return true;
        }
        m_noDevice = true;
    }
    LPALCLOOPBACKOPENDEVICESOFT open = LoopbackOpen();
    m_device = open != nullptr ? open(nullptr) : nullptr;
    m_loopback = m_device != nullptr;
    return m_device != nullptr;
}

void COpenALMixer::CloseOutputLocked()
{
    ResumeDeviceLocked();
    if (m_device != nullptr)
        alcCloseDevice(m_device);
    m_device = nullptr;
    m_loopback = false;
    m_noDevice = false;
    m_manualActive = false;
    m_implicitOutput = false;
}

bool COpenALMixer::LoadSoundLibrary()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_device == nullptr && !OpenOutputLocked())
        return false;
    ++m_libraryLoads;
    m_implicitOutput = false;
    return true;
}

void COpenALMixer::FreeSoundLibrary()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_libraryLoads == 0 || --m_libraryLoads > 0)
            return;
    }
    StopThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseMixerLocked();
    CloseOutputLocked();
}

// ---- mixer --------------------------------------------------------------

signed char COpenALMixer::Init(int mixRate, int maxChannels, unsigned int /*flags*/)
{
    StopThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseMixerLocked();
    if (m_device == nullptr) {
        if (!OpenOutputLocked())
            return 0;
        m_implicitOutput = true;
    }
    m_rate = mixRate > 0 ? mixRate : 44100;
    int count = std::min(std::max(maxChannels, 0), INDEX_MASK + 1);

    std::vector<ALCint> attributes = {ALC_FREQUENCY, m_rate, ALC_MONO_SOURCES, count, ALC_STEREO_SOURCES, count,
                                      ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE};
    if (m_loopback) {
        LPALCISRENDERFORMATSUPPORTEDSOFT supported = RenderFormatSupported();
        if (supported == nullptr || !supported(m_device, m_rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT))
            return 0;
        attributes.insert(attributes.end(),
                          {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT});
    }
    attributes.push_back(0);
    m_context = alcCreateContext(m_device, attributes.data());
    if (m_context == nullptr)
        return 0;
    alcMakeContextCurrent(m_context);

    m_channels.resize(static_cast<size_t>(count));
    size_t made = 0;
    for (Channel& channel : m_channels) {
        alGetError();
        alGenSources(1, &channel.source);
        if (alGetError() != AL_NO_ERROR)
            break;
        // Sounds are not placed in space: every source sits on the listener.
        alSourcei(channel.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(channel.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        ++made;
    }
    m_channels.resize(made);
    NoteChangeLocked();
    if (!m_manualActive)
        StartThreadLocked();
    return 1;
}

void COpenALMixer::Close()
{
    StopThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseMixerLocked();
    if (m_implicitOutput && m_libraryLoads == 0)
        CloseOutputLocked();
}

void COpenALMixer::CloseMixerLocked()
{
    if (m_context == nullptr)
        return;
    for (Channel& channel : m_channels) {
        Release(channel);
        alDeleteSources(1, &channel.source);
        if (channel.hasBuffers)
            alDeleteBuffers(STREAM_BUFFERS, channel.buffers);
    }
    m_channels.clear();
    for (FSOUND_SAMPLE* sample : m_samples) {
        if (sample->decoding.valid())
            sample->decoding.wait();
        if (sample->buffer != 0)
            alDeleteBuffers(1, &sample->buffer);
        delete sample;
    }
    m_samples.clear();
    for (FSOUND_STREAM* stream : m_streams)
        delete stream;
    m_streams.clear();
    NoteChangeLocked();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    m_context = nullptr;
}

// ---- feeder and clock ---------------------------------------------------

void COpenALMixer::StartThreadLocked()
{
    m_stop = false;
    m_thread = std::thread(&COpenALMixer::ThreadMain, this);
}

void COpenALMixer::StopThread()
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

void COpenALMixer::ThreadMain()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    Clock::time_point start = Clock::now();
    long long rendered = 0;
    while (!m_stop) {
        if (!m_changed && AllHeldLocked()) {
            // Nothing can sound until a call changes the channels: the
            // device stops mixing and the feeder sleeps until then.
            PauseDeviceLocked();
            m_feederAsleep = true;
            m_wake.wait(lock, [this] { return m_stop || m_changed; });
            m_feederAsleep = false;
            // The held time was silence: the loopback clock starts again
            // from now instead of catching up on it.
            start = Clock::now();
            rendered = 0;
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_stop; });
        if (m_stop || m_context == nullptr)
            break;
        m_changed = false;
        ++m_passes;
        if (!m_loopback) {
            ServiceStreams();
            continue;
        }
        // The loopback device has no sound card to pace it: render what real
        // time asks for, and drop a backlog longer than a quarter second.
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        long long due = static_cast<long long>(elapsed * m_rate) - rendered;
        if (due > m_rate / 4) {
            rendered += due - m_rate / 4;
            due = m_rate / 4;
        }
        if (due <= 0)
            continue;
        m_discard.resize(static_cast<size_t>(due) * 2);
        RenderChunked(m_discard.data(), static_cast<int>(due));
        rendered += due;
    }
}

void COpenALMixer::RenderChunked(float* out, int frames)
{
    LPALCRENDERSAMPLESSOFT render = RenderSamples();
    if (render == nullptr)
        return;
    int done = 0;
    while (done < frames) {
        ServiceStreams();
        int step = std::min(RENDER_CHUNK, frames - done);
        render(m_device, out + static_cast<size_t>(done) * 2, step);
        done += step;
    }
    ServiceStreams();
}

void COpenALMixer::SetManualLoopback(bool manual)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manual = manual;
}

bool COpenALMixer::HasNoDevice()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_device != nullptr && m_loopback && m_noDevice;
}

bool COpenALMixer::IsLoopback()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_device != nullptr && m_loopback;
}

int COpenALMixer::RenderManual(float* out, int frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_manualActive || !m_loopback || m_context == nullptr || out == nullptr || frames <= 0)
        return 0;
    // Held sounds mix to silence once their pause has been rendered.
    if (!m_changed && AllHeldLocked()) {
        std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
        return frames;
    }
    m_changed = false;
    ++m_passes;
    RenderChunked(out, frames);
    return frames;
}

bool COpenALMixer::AllHeldLocked()
{
    bool held = false;
    for (Channel& channel : m_channels) {
        if (!IsLive(channel))
            continue;
        if (!channel.paused)
            return false;
        held = true;
    }
    return held;
}

void COpenALMixer::NoteChangeLocked()
{
    ResumeDeviceLocked();
    m_changed = true;
    m_wake.notify_all();
}

void COpenALMixer::PauseDeviceLocked()
{
    if (!m_devicePaused && !m_loopback)
        m_devicePaused = SetDevicePaused(m_device, true);
}

void COpenALMixer::ResumeDeviceLocked()
{
    if (m_devicePaused)
        SetDevicePaused(m_device, false);
    m_devicePaused = false;
}

void COpenALMixer::SetDeferredDecoding(bool deferred)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deferredDecoding = deferred;
}

void COpenALMixer::SetDecodeWaitHook(void (*hook)())
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_decodeWaitHook = hook;
}

long long COpenALMixer::MixerPasses()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_passes;
}

bool COpenALMixer::FeederAsleep()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_feederAsleep;
}

void COpenALMixer::NoteDecodeWaitLocked()
{
    if (m_decodeWaitHook != nullptr)
        m_decodeWaitHook();
}

// ---- channels -----------------------------------------------------------

int COpenALMixer::HandleOf(int index) const
{
    return static_cast<int>((m_channels[static_cast<size_t>(index)].generation << INDEX_BITS) |
                            static_cast<unsigned>(index));
}

COpenALMixer::Channel* COpenALMixer::Resolve(int handle)
{
    if (handle < 0)
        return nullptr;
    size_t index = static_cast<size_t>(handle & INDEX_MASK);
    unsigned generation = static_cast<unsigned>(handle) >> INDEX_BITS;
    if (index >= m_channels.size())
        return nullptr;
    Channel& channel = m_channels[index];
    if (channel.generation != generation || !IsLive(channel))
        return nullptr;
    return &channel;
}

bool COpenALMixer::IsLive(Channel& channel)
{
    if (!channel.active)
        return false;
    if (channel.pendingStart)
        return true;
    ALint state = AL_STOPPED;
    alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED)
        return true;
    // A stream that ran dry before its end is restarted by the feeder.
    if (channel.stream != nullptr && !channel.eof)
        return true;
    Release(channel);
    return false;
}

void COpenALMixer::Release(Channel& channel)
{
    if (channel.active || channel.sample != nullptr || channel.stream != nullptr) {
        alSourceStop(channel.source);
        alSourcei(channel.source, AL_BUFFER, 0);  // also unqueues a stream's buffers
    }
    channel.active = false;
    channel.paused = false;
    channel.pendingStart = false;
    channel.sample = nullptr;
    channel.stream = nullptr;
    channel.decoder.reset();
    channel.eof = false;
}

int COpenALMixer::AcquireChannel()
{
    for (size_t i = 0; i < m_channels.size(); ++i) {
        Channel& channel = m_channels[i];
        if (IsLive(channel))
            continue;
        Release(channel);
        channel.generation = channel.generation % MAX_GENERATION + 1;
        channel.active = true;
        alSourcef(channel.source, AL_GAIN, 1.0f);
        alSourcei(channel.source, AL_LOOPING, AL_FALSE);
        return static_cast<int>(i);
    }
    return -1;
}

int COpenALMixer::PlaySound(int channel, FSOUND_SAMPLE* sample, bool /*exCall*/, FSOUND_DSPUNIT* dsp,
                            bool startPaused)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (channel != FSOUND_FREE || dsp != nullptr || m_context == nullptr || m_samples.count(sample) == 0)
        return -1;
    bool alive = true;
    if (!FinishSample(lock, sample, alive))
        return -1;
    int index = AcquireChannel();
    if (index < 0)
        return -1;
    Channel& slot = m_channels[static_cast<size_t>(index)];
    NoteChangeLocked();
    slot.sample = sample;
    alSourcei(slot.source, AL_BUFFER, static_cast<ALint>(sample->buffer));
    if (startPaused) {
        slot.paused = true;
        slot.pendingStart = true;
    } else {
        alSourcePlay(slot.source);
    }
    return HandleOf(index);
}

signed char COpenALMixer::SetVolume(int channel, int volume)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Channel* slot = Resolve(channel);
    if (slot == nullptr)
        return 0;
    alSourcef(slot->source, AL_GAIN, static_cast<float>(std::min(std::max(volume, 0), 255)) / 255.0f);
    return 1;
}

signed char COpenALMixer::SetLoopMode(int channel, unsigned int loopMode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Channel* slot = Resolve(channel);
    if (slot == nullptr)
        return 0;
    // Streams play through once; only sample channels loop.
    if (slot->sample != nullptr)
        alSourcei(slot->source, AL_LOOPING, (loopMode & FSOUND_LOOP_NORMAL) != 0 ? AL_TRUE : AL_FALSE);
    return 1;
}

void COpenALMixer::ApplyPause(Channel& channel, bool paused)
{
    if (paused == channel.paused)
        return;
    NoteChangeLocked();
    channel.paused = paused;
    if (paused) {
        alSourcePause(channel.source);
    } else {
        channel.pendingStart = false;
        alSourcePlay(channel.source);  // resumes a paused source, starts a fresh one
    }
}

signed char COpenALMixer::SetPaused(int channel, bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel == FSOUND_ALL) {
        for (Channel& slot : m_channels)
            if (IsLive(slot))
                ApplyPause(slot, paused);
        return 1;
    }
    Channel* slot = Resolve(channel);
    if (slot == nullptr)
        return 0;
    ApplyPause(*slot, paused);
    return 1;
}

signed char COpenALMixer::GetPaused(int channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Channel* slot = Resolve(channel);
    return slot != nullptr && slot->paused ? 1 : 0;
}

signed char COpenALMixer::IsPlaying(int channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Resolve(channel) != nullptr ? 1 : 0;
}

// ---- samples ------------------------------------------------------------

FSOUND_SAMPLE* COpenALMixer::SampleLoad(int index, const char* nameOrData, unsigned int mode, int offset,
                                        int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index != FSOUND_FREE || m_context == nullptr)
        return nullptr;
    auto job = std::make_shared<SampleDecodeJob>();
    const bool inMemory = (mode & FSOUND_LOADMEMORY) != 0 && nameOrData != nullptr && offset >= 0 && length > 0;
    if (inMemory) {
        // The caller may free its block once the load returns.
        const unsigned char* from = reinterpret_cast<const unsigned char*>(nameOrData) + offset;
        job->bytes.assign(from, from + length);
    }
    auto open = [&](bool scaled) {
        return inMemory ? job->decoder.OpenMemory(job->bytes.data(), job->bytes.size(), scaled)
                        : OpenDecoder(job->decoder, nameOrData, mode, offset, length, scaled);
    };
    // Finding a float source's peak for its scaling decodes the whole
    // source, so that runs on the thread with the rest. Here one short block,
    // read unscaled and thrown away, proves that the source holds sound (a
    // source without sound still fails the load); then the decoder starts
    // over, as the peak search leaves it anyway.
    m_error = FMOD_ERR_FILE_BAD;
    if (!open(false))
        return nullptr;
    // A header that states a longer sound than the library holds is refused
    // before anything is decoded; an unknown length is found out by the
    // decoding, which stops at the limit.
    job->maxFrames = static_cast<sf_count_t>(job->decoder.Rate()) * FSOUND_SAMPLE_MAX_SECONDS;
    if (job->decoder.Frames() > job->maxFrames) {
        m_error = FMOD_ERR_MEMORY;
        return nullptr;
    }
    std::vector<short> probe(static_cast<size_t>(SAMPLE_PROBE_FRAMES * job->decoder.Channels()));
    if (job->decoder.Read(probe.data(), SAMPLE_PROBE_FRAMES) <= 0)
        return nullptr;
    bool scaleLater = job->decoder.Rewind();
    if (!scaleLater) {
        // A source that cannot go back is opened again and scaled here.
        if (!open(true) || !DecodeSampleBlock(*job))
            return nullptr;
    }
    FSOUND_SAMPLE* sample = new FSOUND_SAMPLE;
    sample->job = job;
    const std::launch policy = m_deferredDecoding ? std::launch::deferred : std::launch::async;
    sample->decoding = std::async(policy, [job, scaleLater] {
        if (scaleLater)
            job->decoder.ScaleFloatReads();
        while (DecodeSampleBlock(*job)) {
        }
    });
    m_samples.insert(sample);
    m_error = FMOD_ERR_NONE;
    return sample;
}

bool COpenALMixer::FinishSample(std::unique_lock<std::mutex>& lock, FSOUND_SAMPLE* sample, bool& alive)
{
    alive = true;
    if (sample->job && sample->decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        NoteDecodeWaitLocked();
        std::shared_future<void> decoding = sample->decoding;
        lock.unlock();
        decoding.wait();
        lock.lock();
        alive = m_samples.count(sample) != 0 && m_context != nullptr;
        if (!alive)
            return false;
    }
    if (!sample->job)
        return sample->buffer != 0;
    std::shared_ptr<SampleDecodeJob> job = std::move(sample->job);
    if (job->tooLong) {
        sample->refused = true;
        return false;
    }
    const std::vector<short>& pcm = job->pcm;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return false;
    alBufferData(buffer, FormatFor(job->decoder.Channels()), pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(short)), job->decoder.Rate());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return false;
    }
    sample->buffer = buffer;
    return true;
}

signed char COpenALMixer::SampleWaitDecoded(FSOUND_SAMPLE* sample)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_error = FMOD_ERR_FILE_BAD;
    if (m_context == nullptr || m_samples.count(sample) == 0)
        return 0;
    bool alive = true;
    const bool ready = FinishSample(lock, sample, alive);
    if (ready)
        m_error = FMOD_ERR_NONE;
    else if (alive && sample->refused)
        m_error = FMOD_ERR_MEMORY;
    return ready ? 1 : 0;
}

int COpenALMixer::GetError()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void COpenALMixer::SampleFree(FSOUND_SAMPLE* sample)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_samples.erase(sample) == 0)
        return;
    // OpenAL refuses to delete a buffer that a source still holds.
    for (Channel& channel : m_channels)
        if (channel.sample == sample)
            Release(channel);
    NoteChangeLocked();
    if (sample->decoding.valid())
        sample->decoding.wait();
    if (sample->buffer != 0)
        alDeleteBuffers(1, &sample->buffer);
    delete sample;
}

// ---- streams ------------------------------------------------------------

FSOUND_STREAM* COpenALMixer::StreamOpen(const char* nameOrData, unsigned int mode, int offset, int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_context == nullptr || nameOrData == nullptr || offset < 0)
        return nullptr;
    FSOUND_STREAM stream;
    if ((mode & FSOUND_LOADMEMORY) != 0) {
        if (length <= 0)
            return nullptr;
        stream.data = reinterpret_cast<const unsigned char*>(nameOrData) + offset;
        stream.size = static_cast<size_t>(length);
    } else if (offset != 0 || !ResolveHostPath(nameOrData, stream.hostPath)) {
        return nullptr;
    }
    // The first play's decoder is opened here: a caller that times its play
    // (music started right after a clock's reset) opens the stream before.
    NoteDecodeWaitLocked();
    std::unique_ptr<CSoundDecoder> decoder = OpenStreamDecoder(stream);
    if (!decoder)
        return nullptr;
    FSOUND_STREAM* made = new FSOUND_STREAM(std::move(stream));
    made->firstDecoder = std::move(decoder);
    m_streams.insert(made);
    return made;
}

bool COpenALMixer::FillStreamBuffer(Channel& channel, ALuint buffer)
{
    CSoundDecoder& decoder = *channel.decoder;
    m_pcm.resize(static_cast<size_t>(STREAM_BUFFER_FRAMES * decoder.Channels()));
    sf_count_t got = decoder.Read(m_pcm.data(), STREAM_BUFFER_FRAMES);
    if (got <= 0) {
        channel.eof = true;
        return false;
    }
    alBufferData(buffer, FormatFor(decoder.Channels()), m_pcm.data(),
                 static_cast<ALsizei>(got * decoder.Channels() * static_cast<sf_count_t>(sizeof(short))),
                 decoder.Rate());
    return true;
}

int COpenALMixer::StreamPlay(int channel, FSOUND_STREAM* stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel != FSOUND_FREE || m_context == nullptr || m_streams.count(stream) == 0)
        return -1;
    if (!stream->firstDecoder)
        NoteDecodeWaitLocked();
    std::unique_ptr<CSoundDecoder> decoder =
        stream->firstDecoder ? std::move(stream->firstDecoder) : OpenStreamDecoder(*stream);
    if (!decoder)
        return -1;
    int index = AcquireChannel();
    if (index < 0)
        return -1;
    Channel& slot = m_channels[static_cast<size_t>(index)];
    NoteChangeLocked();
    slot.stream = stream;
    slot.decoder = std::move(decoder);
    if (!slot.hasBuffers) {
        alGenBuffers(STREAM_BUFFERS, slot.buffers);
        slot.hasBuffers = true;
    }
    int queued = 0;
    for (ALuint buffer : slot.buffers) {
        if (!FillStreamBuffer(slot, buffer))
            break;
        alSourceQueueBuffers(slot.source, 1, &buffer);
        ++queued;
    }
    if (queued == 0) {
        Release(slot);
        return -1;
    }
    alSourcePlay(slot.source);
    return HandleOf(index);
}

void COpenALMixer::ServiceStreams()
{
    for (Channel& channel : m_channels) {
        if (!channel.active || channel.stream == nullptr)
            continue;
        ALint processed = 0;
        alGetSourcei(channel.source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(channel.source, 1, &buffer);
            if (!channel.eof && FillStreamBuffer(channel, buffer))
                alSourceQueueBuffers(channel.source, 1, &buffer);
        }
        if (channel.paused || channel.pendingStart)
            continue;
        ALint state = AL_STOPPED;
        ALint queued = 0;
        alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
        alGetSourcei(channel.source, AL_BUFFERS_QUEUED, &queued);
        if (state == AL_STOPPED && queued > 0)
            alSourcePlay(channel.source);  // it ran dry before its end
        else if (state == AL_STOPPED && channel.eof)
            Release(channel);
    }
}

signed char COpenALMixer::StreamStop(FSOUND_STREAM* stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_streams.count(stream) == 0)
        return 0;
    for (Channel& channel : m_channels)
        if (channel.stream == stream)
            Release(channel);
    NoteChangeLocked();
    return 1;
}

signed char COpenALMixer::StreamClose(FSOUND_STREAM* stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_streams.erase(stream) == 0)
        return 0;
    for (Channel& channel : m_channels)
        if (channel.stream == stream)
            Release(channel);
    NoteChangeLocked();
    delete stream;
    return 1;
}
