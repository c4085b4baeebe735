// CSoundTap: the sound library's calls passed on to the mixer unchanged, with
// the wall time (bench::WallSeconds) of what the tempo benchmark needs to
// know: when the mixer was made, and when each sample started to sound. A
// sample sounds from the play call itself, or from the unpausing of one that
// was started paused (how the game sets a volume, a loop mode and a frame of
// the mixer's clock to start at before anything is heard); one set to start
// at a frame of the clock sounds from that frame, so at the unpausing's wall
// time plus (that frame - the mixer's clock then) / rate.
//
// It also notes, with the wall time, each call that changes what is heard of
// a playing sound: pausing and unpausing, a loop mode, a volume, a stop.
//
// CMixWatch: what the mixer's observer is told that the benchmark reports:
// the frame each sound was first mixed at, the passes that mixed, streams
// starved, calls that waited for a decoding. The mixing calls come with the
// mixer's lock held (platform/fmod/MixObserver.h), on whichever thread pulls
// the mix (the device's callback, the output's silent clock) and, for a
// sound a call ends at once, on the caller's; a call that waited tells it
// on its own thread without the lock. So they allocate nothing and take no
// lock: the events go into room made before the mixer starts, a slot
// claimed by an atomic count, and those beyond it are only counted; the
// other figures are atomic counts.
#pragma once
#include <atomic>
#include <cstddef>
#include <map>
#include <vector>

#include "platform/fmod/FmodApi.h"
#include "platform/fmod/MixObserver.h"

struct TapPlay {
    double time = 0.0;  // when its frame 0 sounds, or would have (started into its sound)
    double call = 0.0;  // the call that made it heard
    FSOUND_SAMPLE* sample = nullptr;
    int volume = -1;  // 0-255; -1: the channel's own (full)
    long long clock = -1;  // the mixer's clock frame it was set to start at; -1: none
    long long ahead = 0;   // that frame less the mixer's clock at the call
    int channel = -1;
};

// A call that changed what is heard of a channel: 'P' paused (value 1) or
// unpaused, 'L' loop mode, 'V' volume, 'S' stopped.
struct TapCall {
    double time = 0.0;
    char kind = '?';
    int value = 0;
    FSOUND_SAMPLE* sample = nullptr;  // the channel's, as last played on it
};

class CMixWatch : public IMixObserver {
public:
    // Room for `capacity` events, made here, before the mixer is.
    explicit CMixWatch(size_t capacity);

    void OnMixEvent(const MixEvent& event) override;
    void OnMixPass() override;
    void OnStreamStarved() override;
    void OnCallWaited() override;

    // Read once the mixer is gone (its output let go, so that nothing mixes
    // any more and every event written is seen): the events in the order
    // they came, up to the room; those that found none.
    std::vector<MixEvent> Events() const;
    long long Dropped() const;
    int Starved() const;
    long long Passes() const;
    int Waited() const;

private:
    std::vector<MixEvent> m_events;  // sized once, never grown
    std::atomic<size_t> m_claimed{0};  // slots claimed, those beyond the room included
    std::atomic<int> m_starved{0};
    std::atomic<long long> m_passes{0};
    std::atomic<int> m_waited{0};
    static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<long long>::is_always_lock_free &&
                      std::atomic<int>::is_always_lock_free,
                  "the mixing thread's counts take no lock");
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
    std::vector<TapCall> calls;

private:
    void Note(char kind, int channel, int value);

    IFmodApi& m_real;
    int m_rate = 44100;
    // Channels started paused and not yet heard, with the volume set meanwhile.
    std::map<int, TapPlay> m_waiting;
    std::map<int, FSOUND_SAMPLE*> m_channelSample;
};
