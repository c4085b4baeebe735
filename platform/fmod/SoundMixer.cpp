#include "platform/fmod/SoundMixer.h"

#include "platform/fmod/SoundDecoder.h"
#include "platform/win32/Headless.h"

bool SoundOutputHasNoDevice()
{
    return static_cast<CSoundMixer&>(GetDefaultFmodApi()).HasNoDevice();
}

IFmodApi& GetDefaultFmodApi()
{
    static CSoundMixer mixer;
    return mixer;
}

CSoundMixer::~CSoundMixer()
{
    m_output.StopThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseMixerLocked();
    m_output.CloseLocked();
}

// ---- the library and the mixer ------------------------------------------

bool CSoundMixer::OpenOutputLocked()
{
    return m_output.GetKind() != CMixerOutput::OUTPUT_NONE || m_output.OpenLocked(m_manual, Win32RunsHeadless());
}

bool CSoundMixer::LoadSoundLibrary()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!OpenOutputLocked())
        return false;
    ++m_libraryLoads;
    m_implicitOutput = false;
    return true;
}

void CSoundMixer::FreeSoundLibrary()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_libraryLoads == 0 || --m_libraryLoads > 0)
            return;
    }
    m_output.StopThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseMixerLocked();
    m_output.CloseLocked();
}

signed char CSoundMixer::Init(int mixRate, int maxChannels, unsigned int /*flags*/)
{
    m_output.StopThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseMixerLocked();
    if (m_output.GetKind() == CMixerOutput::OUTPUT_NONE) {
        if (!OpenOutputLocked())
            return 0;
        m_implicitOutput = true;
    }
    const int rate = mixRate > 0 ? mixRate : 44100;
    m_channels.Reset(maxChannels, rate);
    if (!m_output.StartLocked(rate, this))
        return 0;
    m_running = true;
    return 1;
}

void CSoundMixer::Close()
{
    m_output.StopThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseMixerLocked();
    if (m_implicitOutput && m_libraryLoads == 0)
        m_output.CloseLocked();
}

void CSoundMixer::CloseMixerLocked()
{
    if (!m_running)
        return;
    m_output.StopLocked();
    m_channels.Clear();
    m_samples.Clear();
    m_streams.Clear();
    m_running = false;
}

void CSoundMixer::CatchUpLocked()
{
    if (m_running)
        m_output.CatchUpLocked();
}

bool CSoundMixer::AllHeldLocked()
{
    return m_channels.AllHeld();
}

void CSoundMixer::MixLocked(float* out, int frames, int64_t first)
{
    m_channels.Mix(out, frames, first);
}

void CSoundMixer::ServiceLocked()
{
    m_channels.ServiceStreams();
}

// ---- channels -----------------------------------------------------------

int CSoundMixer::PlaySound(int channel, FSOUND_SAMPLE* sample, bool /*exCall*/, FSOUND_DSPUNIT* dsp, bool startPaused)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (channel != FSOUND_FREE || dsp != nullptr || !m_running || !m_samples.Owns(sample))
        return -1;
    bool alive = true;
    int error = FMOD_ERR_NONE;
    std::shared_ptr<DecodedSound> sound = m_samples.Finish(sample, lock, alive, error);
    if (!sound || !m_running)
        return -1;
    // After the wait: the sound starts at the moment it was ready.
    CatchUpLocked();
    const int handle = m_channels.StartSample(sample, std::move(sound), startPaused);
    if (handle >= 0)
        m_output.NoteChangeLocked();
    return handle;
}

signed char CSoundMixer::SetVolume(int channel, int volume)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CatchUpLocked();
    return m_channels.SetVolume(channel, volume) ? 1 : 0;
}

signed char CSoundMixer::SetLoopMode(int channel, unsigned int loopMode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CatchUpLocked();
    return m_channels.SetLoopMode(channel, loopMode) ? 1 : 0;
}

signed char CSoundMixer::SetPaused(int channel, bool paused)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CatchUpLocked();
    bool changed = false;
    const bool known = m_channels.SetPaused(channel, paused, &changed);
    if (changed)
        m_output.NoteChangeLocked();
    return known ? 1 : 0;
}

signed char CSoundMixer::GetPaused(int channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CatchUpLocked();
    return m_channels.GetPaused(channel) ? 1 : 0;
}

signed char CSoundMixer::IsPlaying(int channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CatchUpLocked();
    return m_channels.IsPlaying(channel) ? 1 : 0;
}

unsigned int CSoundMixer::GetCurrentPosition(int channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CatchUpLocked();
    return m_channels.GetPosition(channel);
}

signed char CSoundMixer::SetCurrentPosition(int channel, unsigned int offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CatchUpLocked();
    return m_channels.SetPosition(channel, offset) ? 1 : 0;
}

// ---- samples ------------------------------------------------------------

FSOUND_SAMPLE* CSoundMixer::SampleLoad(int index, const char* nameOrData, unsigned int mode, int offset, int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = FMOD_ERR_FILE_BAD;
    if (index != FSOUND_FREE || !m_running)
        return nullptr;
    return m_samples.Load(nameOrData, mode, offset, length, m_error);
}

void CSoundMixer::SampleFree(FSOUND_SAMPLE* sample)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_samples.Owns(sample))
        return;
    CatchUpLocked();
    m_channels.StopSample(sample);
    m_output.NoteChangeLocked();
    m_samples.Free(sample);
}

signed char CSoundMixer::SampleWaitDecoded(FSOUND_SAMPLE* sample)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_error = FMOD_ERR_FILE_BAD;
    if (!m_running || !m_samples.Owns(sample))
        return 0;
    bool alive = true;
    int error = FMOD_ERR_FILE_BAD;
    const bool ready = m_samples.Finish(sample, lock, alive, error) != nullptr;
    m_error = alive ? error : FMOD_ERR_FILE_BAD;
    return ready ? 1 : 0;
}

unsigned int CSoundMixer::SampleGetLength(FSOUND_SAMPLE* sample)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_running || !m_samples.Owns(sample))
        return 0;
    bool alive = true;
    int error = FMOD_ERR_NONE;
    std::shared_ptr<DecodedSound> sound = m_samples.Finish(sample, lock, alive, error);
    return sound ? static_cast<unsigned int>(sound->Frames()) : 0;
}

signed char CSoundMixer::SampleGetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan,
                                           int* priority)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<DecodedSound> sound = m_running ? m_samples.SoundOf(sample) : nullptr;
    if (!sound)
        return 0;
    if (frequency != nullptr)
        *frequency = sound->rate;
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
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

// ---- streams ------------------------------------------------------------

FSOUND_STREAM* CSoundMixer::StreamOpen(const char* nameOrData, unsigned int mode, int offset, int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running)
        return nullptr;
    return m_streams.Open(nameOrData, mode, offset, length);
}

int CSoundMixer::StreamPlay(int channel, FSOUND_STREAM* stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel != FSOUND_FREE || !m_running || !m_streams.Owns(stream))
        return -1;
    std::unique_ptr<CSoundDecoder> decoder = m_streams.DecoderFor(stream);
    if (!decoder)
        return -1;
    CatchUpLocked();
    const int handle = m_channels.StartStream(stream, std::move(decoder));
    if (handle >= 0)
        m_output.NoteChangeLocked();
    return handle;
}

signed char CSoundMixer::StreamStop(FSOUND_STREAM* stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_streams.Owns(stream))
        return 0;
    CatchUpLocked();
    m_channels.StopStream(stream);
    m_output.NoteChangeLocked();
    return 1;
}

signed char CSoundMixer::StreamClose(FSOUND_STREAM* stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_streams.Owns(stream))
        return 0;
    CatchUpLocked();
    m_channels.StopStream(stream);
    m_output.NoteChangeLocked();
    m_streams.Close(stream);
    return 1;
}

// ---- outputs and test seams -----------------------------------------------

void CSoundMixer::SetManualLoopback(bool manual)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manual = manual;
}

bool CSoundMixer::IsLoopback()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const CMixerOutput::Kind kind = m_output.GetKind();
    return kind == CMixerOutput::OUTPUT_CLOCK || kind == CMixerOutput::OUTPUT_MANUAL;
}

bool CSoundMixer::HasNoDevice()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output.HasNoDevice();
}

int CSoundMixer::RenderManual(float* out, int frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running ? m_output.RenderManualLocked(out, frames) : 0;
}

void CSoundMixer::SetDeferredDecoding(bool deferred)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.SetDeferredDecoding(deferred);
}

void CSoundMixer::SetDecodeWaitHook(void (*hook)())
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.SetDecodeWaitHook(hook);
    m_streams.SetDecodeWaitHook(hook);
}

long long CSoundMixer::MixerPasses()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output.Passes();
}

bool CSoundMixer::FeederAsleep()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output.Asleep();
}

int CSoundMixer::DeviceRestarts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output.Restarts();
}

void CSoundMixer::SetOutputClock(double (*seconds)())
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_output.SetTestClock(seconds);
}

void CSoundMixer::RecordMixEvents(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels.RecordEvents(on);
}

std::vector<MixEvent> CSoundMixer::TakeMixEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels.TakeEvents();
}

size_t CSoundMixer::DecodedSoundsHeld()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples.SoundsHeld();
}
