// CSoundMixer: the sound library stand-in proper, made of parts that each
// keep their own state:
// - an output (IOutputBackend) that pulls the mix: the system's audio
//   device through SDL (or SDL's silent dummy driver when there is none),
//   or one driven by hand that the mixer's maker hands in;
// - CMixerTimeline: the frames pulled, the one timeline every call acts on;
// - CChannelTable: the channels and their mixing;
// - CSampleBank: the samples, decoded whole at the mixing rate on the decode
//   pool's threads, shared by source, within the sound memory;
// - CStreamBank and CStreamFeeder: the streams, decoded ahead of the mix on
//   a thread of their own while they play.
// The mixer holds the one lock the output's pulls and the calls share.
// Under it only the few steps run that install a prepared result, change a
// channel or mix what is prepared: opening a source, decoding, waiting for a
// decoding, starting and stopping the output and letting go of what was
// played happen without it, so a pull never waits behind them.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fmod/ChannelTable.h"
#include "platform/fmod/DecodePool.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/PriorityLock.h"
#include "platform/fmod/MixerTimeline.h"
#include "platform/fmod/OutputBackend.h"
#include "platform/fmod/SampleBank.h"
#include "platform/fmod/StreamBank.h"
#include "platform/fmod/StreamFeeder.h"

class CSoundMemory;
class IMixObserver;

// What a mixer is made with. Everything may be left as it is: the library's
// own mixer (GetDefaultFmodApi) is made so.
struct MixerOptions {
    // The output; null: the system's audio device through SDL (SDL's dummy
    // driver when none opens). Not owned.
    IOutputBackend* output = nullptr;
    IMixObserver* observer = nullptr;  // null: nobody is told
    // Threads decoding samples; -1: a few (CDecodePool::DefaultThreads), 0:
    // none, each sample decoded by the first call that needs it.
    int decodeThreads = -1;
    uint64_t soundMemory = 0;  // bytes; 0: FSOUND_SOUND_MEMORY_BYTES
};

class CSoundMixer : public IFmodApi, private IMixPull {
public:
    explicit CSoundMixer(const MixerOptions& options = MixerOptions());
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
    signed char StopSound(int channel) override;
    signed char SetVolume(int channel, int volume) override;
    signed char SetLoopMode(int channel, unsigned int loopMode) override;
    signed char SetPaused(int channel, bool paused) override;
    signed char GetPaused(int channel) override;
    signed char IsPlaying(int channel) override;
    unsigned int GetCurrentPosition(int channel) override;
    long long GetMixClock() override;
    long long GetEndClock(int channel) override;
    signed char SetStartClock(int channel, long long clock) override;
    int GetOutput() override;
    signed char GetMemoryStats(unsigned int* current, unsigned int* most) override;
    FSOUND_STREAM* StreamOpen(const char* nameOrData, unsigned int mode, int offset, int length) override;
    int StreamPlay(int channel, FSOUND_STREAM* stream) override;
    signed char StreamStop(FSOUND_STREAM* stream) override;
    signed char StreamClose(FSOUND_STREAM* stream) override;
    void TakeNotices(std::vector<std::string>& notices) override;

private:
    // What the tables and channels held, let go of once the lock is.
    struct Discards;

    void Pull(float* out, int frames) override;

    void CloseMixerLocked(Discards& discards);
    // Stops every channel of the stream and takes its plays (and, with
    // `close`, the stream itself) into `discards`.
    void EndStreamLocked(FSOUND_STREAM* stream, bool close, Discards& discards);
    // The sample's decoded sound: decodes it, or waits for its decoding,
    // with the lock let go meanwhile and taken again; null when it holds
    // nothing (`error` says why) or went meanwhile.
    std::shared_ptr<const SoundData> DecodeOrWaitUnlocked(std::unique_lock<CPriorityLock>& lock, FSOUND_SAMPLE* sample,
                                                  int& error, std::shared_ptr<CDecodeJob>& job);
    // Stops every channel of the stream and, with `close`, frees it; false
    // when it is not the library's.
    bool EndStream(FSOUND_STREAM* stream, bool close);

    CPriorityLock m_mutex;
    MixerOptions m_options;
    std::shared_ptr<CSoundMemory> m_memory;
    CMixerTimeline m_timeline;
    std::unique_ptr<IOutputBackend> m_ownOutput;  // the device the library opened
    IOutputBackend* m_output = nullptr;           // while the mixer runs
    CDecodePool m_pool;
    CChannelTable m_channels;
    CSampleBank m_samples;
    CStreamBank m_streams;
    CStreamFeeder m_streamFeeder;  // goes first: its thread reads the streams' sources
    bool m_running = false;  // between Init and Close
    int m_libraryLoads = 0;
    int m_rate = 44100;
    int m_error = FMOD_ERR_NONE;  // FSOUND_GetError
    // The output's lines, taken from it before it goes; under the lock.
    std::vector<std::string> m_notices;
};
