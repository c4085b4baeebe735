// CSoundTap: the sound library's calls passed on to the mixer unchanged, with
// the wall time (bench::WallSeconds) of what the tempo benchmark needs to
// know: when the mixer was made, and when each sample started to sound (the
// play call itself, or the unpausing of a sound that was started paused,
// which is how the game sets a volume and a place to start from before
// anything is heard).
#pragma once
#include <map>
#include <vector>

#include "platform/fmod/FmodApi.h"

struct TapPlay {
    double time = 0.0;
    FSOUND_SAMPLE* sample = nullptr;
    int volume = -1;  // 0-255; -1: the channel's own (full)
    long long offset = 0;  // the frame of the sound it started from
};

class CSoundTap : public IFmodApi {
public:
    explicit CSoundTap(IFmodApi& real) : m_real(real) {}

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
    signed char StopSound(int channel) override;
    long long GetMixClock() override;
    long long GetEndClock(int channel) override;
    signed char SetStartClock(int channel, long long clock) override;
    int GetOutput() override;
    signed char GetMemoryStats(unsigned int* current, unsigned int* most) override;
    FSOUND_STREAM* StreamOpen(const char* nameOrData, unsigned int mode, int offset, int length) override;
    int StreamPlay(int channel, FSOUND_STREAM* stream) override;
    signed char StreamStop(FSOUND_STREAM* stream) override;
    signed char StreamClose(FSOUND_STREAM* stream) override;

    // Around the first FSOUND_Init that made a mixer; -1 before.
    double initStart = -1.0;
    double initEnd = -1.0;
    std::vector<TapPlay> plays;

private:
    IFmodApi& m_real;
    // Channels started paused and not yet heard, with the volume set meanwhile.
    std::map<int, TapPlay> m_waiting;
};
