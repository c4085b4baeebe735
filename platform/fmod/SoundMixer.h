// CSoundMixer: the sound library stand-in proper, made of four parts that
// each keep their own state:
// - CMixerOutput: the output (the system's device, a clock, or a hand-driven
//   timeline for tests), the feeder thread and the timeline every call acts on;
// - CChannelTable: the channels and their mixing;
// - CSampleBank: the samples, decoded whole and shared by source;
// - CStreamBank: the streams, decoded while they play.
// The mixer holds the one lock they share: the program's thread and the
// feeder never touch them at the same time. Every call first brings the
// timeline up to its own moment, so what it does takes effect on the frame
// that matches the moment of the call.
#pragma once
#include <mutex>
#include <vector>

#include "platform/fmod/ChannelTable.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/MixerOutput.h"
#include "platform/fmod/SampleBank.h"
#include "platform/fmod/StreamBank.h"

class CSoundMixer : public IFmodApi, private IMixerFeed {
public:
    CSoundMixer() = default;
    ~CSoundMixer() override;
    CSoundMixer(const CSoundMixer&) = delete;
    CSoundMixer& operator=(const CSoundMixer&) = delete;

    bool LoadSoundLibrary() override;
    void FreeSoundLibrary() override;
    signed char Init(int mixRate, int maxChannels, unsigned int flags) override;
    void Close() override;
    FSOUND_SAMPLE* SampleLoad(int index, const char* nameOrData, unsigned int mode, int offset,
                              int length) override;
    void SampleFree(FSOUND_SAMPLE* sample) override;
    signed char SampleWaitDecoded(FSOUND_SAMPLE* sample) override;
    unsigned int SampleGetLength(FSOUND_SAMPLE* sample) override;
    signed char SampleGetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan,
                                  int* priority) override;
    int GetError() override;
    int PlaySound(int channel, FSOUND_SAMPLE* sample, bool exCall, FSOUND_DSPUNIT* dsp,
                  bool startPaused) override;
    signed char SetVolume(int channel, int volume) override;
    signed char SetLoopMode(int channel, unsigned int loopMode) override;
    signed char SetPaused(int channel, bool paused) override;
    signed char GetPaused(int channel) override;
    signed char IsPlaying(int channel) override;
    unsigned int GetCurrentPosition(int channel) override;
    signed char SetCurrentPosition(int channel, unsigned int offset) override;
    FSOUND_STREAM* StreamOpen(const char* nameOrData, unsigned int mode, int offset, int length) override;
    int StreamPlay(int channel, FSOUND_STREAM* stream) override;
    signed char StreamStop(FSOUND_STREAM* stream) override;
    signed char StreamClose(FSOUND_STREAM* stream) override;

    // Takes effect when the output is next opened.
    void SetManualLoopback(bool manual);
    bool IsLoopback();
    // True while the output is the clock because the system's audio device
    // could not be opened (not because it was asked for).
    bool HasNoDevice();
    // Mixes the next frames of the hand-driven timeline; 0 when there is none.
    int RenderManual(float* out, int frames);

    // The test seams of FmodTesting.h.
    void SetDeferredDecoding(bool deferred);
    void SetDecodeWaitHook(void (*hook)());
    long long MixerPasses();
    bool FeederAsleep();
    int DeviceRestarts();
    void SetOutputClock(double (*seconds)());
    void RecordMixEvents(bool on);
    std::vector<MixEvent> TakeMixEvents();
    size_t DecodedSoundsHeld();

private:
    bool AllHeldLocked() override;
    void MixLocked(float* out, int frames, int64_t first) override;
    void ServiceLocked() override;

    bool OpenOutputLocked();
    void CloseMixerLocked();
    // The timeline up to now, when the mixer runs.
    void CatchUpLocked();

    std::mutex m_mutex;
    CMixerOutput m_output{m_mutex};
    CChannelTable m_channels;
    CSampleBank m_samples;
    CStreamBank m_streams;
    bool m_running = false;         // between Init and Close
    bool m_manual = false;          // the next output is hand-driven
    bool m_implicitOutput = false;  // opened by Init without a library load
    int m_libraryLoads = 0;
    int m_error = FMOD_ERR_NONE;    // FSOUND_GetError
};
