// COpenALMixer: the sound library stand-in proper. Every channel is one
// OpenAL source; samples are decoded whole into OpenAL buffers, streams are
// decoded while they play into a short queue of buffers that a feeder keeps
// full. The output is the system's audio device or, when none opens (or the
// program runs headless), an OpenAL Soft loopback device that a clock thread
// renders at real time; tests can take that clock over and render by hand.
//
// All state sits behind one mutex: the program's thread and the feeder
// thread never touch OpenAL at the same time.
//
// While every sound is held paused (the window is minimised, the game is
// paused) the mixer is still: the feeder sleeps until a sound is played,
// paused, stopped or freed, the loopback clock renders nothing, and the
// system's device is paused (ALC_SOFT_pause_device) until something plays.
#pragma once
#include <AL/al.h>   // Required for: ALuint
#include <AL/alc.h>  // Required for: ALCdevice, ALCcontext

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/fmod/FmodApi.h"

class CSoundDecoder;

class COpenALMixer : public IFmodApi {
public:
    COpenALMixer() = default;
    ~COpenALMixer() override;
    COpenALMixer(const COpenALMixer&) = delete;
    COpenALMixer& operator=(const COpenALMixer&) = delete;

    bool LoadSoundLibrary() override;
    void FreeSoundLibrary() override;
    signed char Init(int mixRate, int maxChannels, unsigned int flags) override;
    void Close() override;
    FSOUND_SAMPLE* SampleLoad(int index, const char* nameOrData, unsigned int mode, int offset,
                              int length) override;
    void SampleFree(FSOUND_SAMPLE* sample) override;
    signed char SampleWaitDecoded(FSOUND_SAMPLE* sample) override;
    int GetError() override;
    int PlaySound(int channel, FSOUND_SAMPLE* sample, bool exCall, FSOUND_DSPUNIT* dsp,
                  bool startPaused) override;
    signed char SetVolume(int channel, int volume) override;
    signed char SetLoopMode(int channel, unsigned int loopMode) override;
    signed char SetPaused(int channel, bool paused) override;
    signed char GetPaused(int channel) override;
    signed char IsPlaying(int channel) override;
    FSOUND_STREAM* StreamOpen(const char* nameOrData, unsigned int mode, int offset, int length) override;
    int StreamPlay(int channel, FSOUND_STREAM* stream) override;
    signed char StreamStop(FSOUND_STREAM* stream) override;
    signed char StreamClose(FSOUND_STREAM* stream) override;

    // Takes effect when the output is next opened.
    void SetManualLoopback(bool manual);
    bool IsLoopback();
    // True while the output is the loopback device because the system's
    // audio device could not be opened (not because it was asked for).
    bool HasNoDevice();
    // Renders frames of the manual loopback device; 0 when there is none.
    int RenderManual(float* out, int frames);

    // The test seams of FmodTesting.h.
    void SetDeferredDecoding(bool deferred);
    void SetDecodeWaitHook(void (*hook)());
    long long MixerPasses();
    bool FeederAsleep();

    static const int STREAM_BUFFERS = 4;
    static const int STREAM_BUFFER_FRAMES = 8192;

private:
    struct Channel {
        ALuint source = 0;
        unsigned generation = 0;
        bool active = false;        // started and not yet seen finished
        bool paused = false;
        bool pendingStart = false;  // started paused, never played yet
        FSOUND_SAMPLE* sample = nullptr;
        FSOUND_STREAM* stream = nullptr;
        std::unique_ptr<CSoundDecoder> decoder;
        bool eof = false;
        ALuint buffers[STREAM_BUFFERS] = {};
        bool hasBuffers = false;
    };

    bool OpenOutputLocked();
    void CloseOutputLocked();
    void CloseMixerLocked();
    void StartThreadLocked();
    void StopThread();
    void ThreadMain();

    Channel* Resolve(int handle);
    bool IsLive(Channel& channel);
    void Release(Channel& channel);
    int AcquireChannel();
    int HandleOf(int index) const;
    bool FillStreamBuffer(Channel& channel, ALuint buffer);
    // Waits, with the lock let go so that the feeder and the clock go on,
    // until the sample's decoding is over, then gives it its buffer (once).
    // False when the sample has no sound to play; the sample may have been
    // freed meanwhile only when `alive` comes back false.
    bool FinishSample(std::unique_lock<std::mutex>& lock, FSOUND_SAMPLE* sample, bool& alive);
    void ServiceStreams();
    void ApplyPause(Channel& channel, bool paused);
    void RenderChunked(float* out, int frames);
    // True when some channel is live and every live one is paused: mixing
    // changes nothing until a call changes that.
    bool AllHeldLocked();
    // A call that may change what is heard: the device runs again at once
    // (before the call's sound starts) and the feeder looks again.
    void NoteChangeLocked();
    void PauseDeviceLocked();
    void ResumeDeviceLocked();
    // Tells a test's hook that the calling thread decodes or waits for a
    // decoding before it can go on.
    void NoteDecodeWaitLocked();

    std::mutex m_mutex;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    bool m_loopback = false;
    bool m_noDevice = false;       // the system's device was tried and failed
    bool m_manual = false;         // requested for the next output
    bool m_manualActive = false;   // the open output is hand-driven
    bool m_implicitOutput = false; // opened by Init without a library load
    int m_libraryLoads = 0;
    int m_rate = 44100;
    std::vector<Channel> m_channels;
    std::set<FSOUND_SAMPLE*> m_samples;
    std::set<FSOUND_STREAM*> m_streams;
    std::vector<short> m_pcm;
    std::vector<float> m_discard;
    int m_error = FMOD_ERR_NONE;  // FSOUND_GetError

    std::thread m_thread;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_changed = true;         // a call has changed the channels since the last pass
    bool m_devicePaused = false;   // alcDevicePauseSOFT is in effect
    bool m_feederAsleep = false;
    long long m_passes = 0;        // passes over the channels: feeds and renders

    bool m_deferredDecoding = false;
    void (*m_decodeWaitHook)() = nullptr;
};
