// The sound library's calls as one interface, so that the stand-in's mixer,
// a mixer a test makes and a test's recording fake can sit behind the
// FSOUND_* functions in turn.
#pragma once
#include <string>
#include <vector>

#include "platform/fmod/Fmod.h"

class IFmodApi {
public:
    virtual ~IFmodApi() = default;

    virtual bool LoadSoundLibrary() = 0;
    virtual void FreeSoundLibrary() = 0;
    virtual signed char Init(int mixRate, int maxChannels, unsigned int flags) = 0;
    virtual void Close() = 0;
    virtual FSOUND_SAMPLE* SampleLoad(int index, const char* nameOrData, unsigned int mode, int offset,
                                      int length) = 0;
    virtual void SampleFree(FSOUND_SAMPLE* sample) = 0;
    virtual signed char SampleWaitDecoded(FSOUND_SAMPLE* sample) = 0;
    virtual unsigned int SampleGetLength(FSOUND_SAMPLE* sample) = 0;
    virtual signed char SampleGetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan,
                                          int* priority) = 0;
    virtual int GetError() = 0;
    virtual int PlaySound(int channel, FSOUND_SAMPLE* sample, bool exCall, FSOUND_DSPUNIT* dsp,
                          bool startPaused) = 0;
    virtual signed char StopSound(int channel) = 0;
    virtual signed char SetVolume(int channel, int volume) = 0;
    virtual signed char SetLoopMode(int channel, unsigned int loopMode) = 0;
    virtual signed char SetPaused(int channel, bool paused) = 0;
    virtual signed char GetPaused(int channel) = 0;
    virtual signed char IsPlaying(int channel) = 0;
    virtual unsigned int GetCurrentPosition(int channel) = 0;
    virtual long long GetMixClock() = 0;
    virtual long long GetEndClock(int channel) = 0;
    virtual signed char SetStartClock(int channel, long long clock) = 0;
    virtual int GetOutput() = 0;
    virtual signed char GetMemoryStats(unsigned int* current, unsigned int* most) = 0;
    virtual FSOUND_STREAM* StreamOpen(const char* nameOrData, unsigned int mode, int offset, int length) = 0;
    virtual int StreamPlay(int channel, FSOUND_STREAM* stream) = 0;
    virtual signed char StreamStop(FSOUND_STREAM* stream) = 0;
    virtual signed char StreamClose(FSOUND_STREAM* stream) = 0;
    // Appends the library's own lines for the log since the last call; a
    // cheap look when there are none.
    virtual void TakeNotices(std::vector<std::string>& /*notices*/) {}
};

// The stand-in's mixer, which serves the calls unless another is installed.
IFmodApi& GetDefaultFmodApi();
// Installs another implementation behind the FSOUND_* calls (null puts the
// library's own mixer back); returns the one installed before. Tests and
// benchmarks install a mixer of their own making, or a fake.
IFmodApi* SetFmodApiForTesting(IFmodApi* api);
