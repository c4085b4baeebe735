// CFmodRecorder: a fake of the sound library for tests. Installed with
// SetFmodApiForTesting, it writes every call as one line of text ("Init 44100
// 32 0", "PlaySoundEx -1 S1 paused") and answers from settings a test can
// change: whether the library loads, whether samples load, the channel
// handles it gives out and which channels still play.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fmod/FmodApi.h"  // Required for: IFmodApi, the library it fakes

class CFmodRecorder : public IFmodApi {
public:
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

    // Takes the recorded calls and starts a new record.
    std::vector<std::string> TakeCalls();
    // The name the fake gives a sample or stream pointer ("S1", "T1").
    std::string NameOf(const void* object) const;
    // Marks a channel as finished: IsPlaying reports false from now on.
    void Finish(int channel);

    bool loadLibraryResult = true;
    bool sampleLoadResult = true;
    int sampleLoadError = FMOD_ERR_FILE_BAD;  // what GetError gives after a failed load
    std::set<std::string> refusedDecodes;     // samples (by name) whose wait fails as too long
    bool streamOpenResult = true;
    int nextChannel = 0x1000;  // next handle given out; each play adds 0x1001
    int failPlays = 0;         // this many next plays get -1

    std::vector<std::string> calls;
    std::set<int> playing;
    std::set<int> paused;
    std::map<const void*, std::string> names;
    std::map<std::string, int> memoryLoads;  // name -> length of each memory load
    // Queries a test answers (not recorded): a sample's length and rate by
    // name, a channel's position.
    std::map<std::string, unsigned int> sampleLengths;
    std::map<std::string, int> sampleRates;  // 44100 when not set
    std::map<int, unsigned int> positions;
    std::map<int, long long> endClocks;  // FSOUND_GetEndClock by channel (-1 when not set)
    long long clock = 0;                 // FSOUND_GetMixClock
    int output = FSOUND_OUTPUT_ALSA;     // FSOUND_GetOutput

private:
    void Record(const std::string& line);
    int NextHandle();
    int m_samples = 0;
    int m_streams = 0;
    int m_error = FMOD_ERR_NONE;
};
