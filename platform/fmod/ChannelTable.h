// CChannelTable: the sound library stand-in's channels and their mixing.
// A channel plays a voice that reads from a source: a sample's decoded
// frames (looping or not), or a stream's queue, which the stream feeder
// keeps filled; both are at the mixing rate already, so mixing is adding
// frames onto the output's timeline.
//
// Calls change what a channel is asked to do; the mix carries it out:
// - A sound played starts on the frame of its call's moment, or on the
//   frame of the clock it was given (SetStartClock). One whose frame the mix
//   has passed already when it is placed starts from its first frame at the
//   next pull, ramped in, never part-way into its sound.
// - Pausing and resuming a channel that runs (sounds, or waits for its
//   start) take effect two whole pulls after the call (or as many more as
//   the timeline says, CMixerTimeline::ChangePulls), together with every
//   other pause or resume asked meanwhile, so that a pause undone before
//   then costs nothing (the engine switches a loop off inside a pause) and a
//   device's channels pause and resume on one frame. A channel waiting for
//   its start keeps the time it still has to wait, exactly as a sounding one
//   keeps its place, so a part set to follow another follows it through a
//   pause.
// - Pauses, resumes, stops and volume changes ramp over RAMP_SECONDS, a few
//   milliseconds, whatever their size, so no edge clicks; a sound's own
//   start and end are never ramped. A stopped channel is free at once; its
//   sound fades out on its own, and a play that finds no other channel free
//   takes that channel while the fade goes on aside, to its end.
// - A stream whose queue runs low before its end (the stream feeder fell
//   behind) fades out over what is left and waits, and fades back in once a
//   quarter of its queue is there again.
//
// Handles carry the channel's index in their low 12 bits and a generation
// above it; a handle whose channel has since been reused is stale and reaches
// nothing. A paused channel counts as playing; a finished one does not. A
// channel remembers where its last sound ended until it is reused.
//
// Mixing follows the output stage of the library this stands in for: a
// stereo source goes to the left and right channels as it is, a mono one to
// both at -4.5 dB, scaled by the volume (0-255).
//
// Every call is made with the mixer's lock held. Mix runs on the output's
// thread and lets go of nothing: what ended channels held is handed back by
// TakeEnded, to be let go of without the lock.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CStreamSource;
class IMixObserver;
struct FSOUND_SAMPLE;
struct FSOUND_STREAM;
struct SoundData;

// What channels held, handed back to be let go of once the lock is.
struct EndedSounds {
    std::vector<std::shared_ptr<const SoundData>> sounds;
    std::vector<std::shared_ptr<CStreamSource>> streams;
};

class CChannelTable {
public:
    explicit CChannelTable(IMixObserver* observer);
    ~CChannelTable();
    CChannelTable(const CChannelTable&) = delete;
    CChannelTable& operator=(const CChannelTable&) = delete;

    // Makes `count` idle channels (at most 4096) mixing at `rate`; what the
    // old ones held goes to `ended`.
    void Reset(int count, int rate, EndedSounds& ended);

    // Starts the sound on a free channel from the frame `moment`: its
    // handle, or -1 when every channel is taken or the source holds
    // nothing. What the reused channel held goes to `ended`.
    int StartSample(FSOUND_SAMPLE* sample, std::shared_ptr<const SoundData> sound, bool paused, int64_t moment,
                    EndedSounds& ended);
    int StartStream(FSOUND_STREAM* stream, std::shared_ptr<CStreamSource> source, int64_t moment, EndedSounds& ended);
    // False for a stale or invalid handle.
    bool SetVolume(int handle, int volume);
    bool SetLoopMode(int handle, unsigned int loopMode);
    // FSOUND_ALL: every channel; `pulls` is the timeline's count of pulls.
    bool SetPaused(int handle, bool paused, uint64_t pulls);
    bool GetPaused(int handle);
    bool IsPlaying(int handle);
    // The position in the source, in its own frames (within the current pass
    // of a looping sample); 0 for a stale handle.
    uint32_t GetPosition(int handle);
    // The frame after the last of the channel's current pass, or of its last
    // sound once it has ended; -1 when that is not fixed (paused, a pause or
    // resume not yet taken in, a stream) or the handle is stale. `mixed` is
    // the next frame the mix makes.
    int64_t GetEndClock(int handle, int64_t mixed);
    // The frame a channel started paused, and not unpaused since, sounds
    // from once it is; false for any other.
    bool SetStartClock(int handle, int64_t clock);
    // Ends the channel's sound (it fades out from the next frame mixed);
    // false for a stale handle.
    bool Stop(int handle, int64_t mixed);
    // Ends every channel of the sample or the stream.
    void StopSample(FSOUND_SAMPLE* sample, int64_t mixed);
    void StopStream(FSOUND_STREAM* stream, int64_t mixed);
    // Hands what ended channels held to `ended`.
    void TakeEnded(EndedSounds& ended);

    // Writes the next `frames` frames of every channel to `out` (interleaved
    // stereo); `first` is the timeline frame of out[0], `pull` the count of
    // pulls before this one, and `changePulls` the whole pulls a pause or
    // resume waits for beyond the two it always does. False when nothing
    // sounded (out is zero).
    bool Mix(float* out, int frames, int64_t first, uint64_t pull, uint64_t changePulls = 0);

    // Frames of a ramp at the mixing rate.
    int64_t RampFrames() const { return m_rampFrames; }

    static const int INDEX_BITS = 12;
    static constexpr double RAMP_SECONDS = 0.003;

private:
    struct Voice;
    Voice* Resolve(int handle);
    Voice* ResolvePlaying(int handle);
    Voice* Acquire(EndedSounds& ended);
    void SetAside(size_t index);
    void End(Voice& voice, int64_t frame);
    void StopVoice(Voice& voice, int64_t mixed);
    void TakeHeld(Voice& voice, EndedSounds& ended);
    void ApplyChanges(int64_t first, uint64_t pull, uint64_t changePulls);
    bool Idle(const Voice& voice, int64_t first) const;
    bool Begin(Voice& voice, int frames, int64_t first, int& from);
    int64_t AddRun(Voice& voice, float* out, const int16_t* pcm, int64_t count);
    void MixVoice(Voice& voice, float* out, int frames, int64_t first);
    void MixSample(Voice& voice, float* out, int frames, int64_t first);
    void MixStream(Voice& voice, float* out, int frames, int64_t first);
    void Note(const Voice& voice, bool start, int64_t frame);
    uint32_t SourceFrames(const Voice& voice, int64_t mixFrames) const;

    IMixObserver* m_observer;
    std::vector<std::unique_ptr<Voice>> m_voices;
    // Sounds fading out aside from the channel a play took from them, and
    // the voices made ready for that, as many as there are channels: the
    // mix moves none of them, TakeEnded hands the faded ones back.
    std::vector<std::unique_ptr<Voice>> m_aside;
    std::vector<std::unique_ptr<Voice>> m_spare;
    int m_rate = 44100;
    int64_t m_rampFrames = 133;  // frames of a ramp, whatever its size
    int64_t m_fadeFrames = 132;  // the frames a fade to silence plays (its last is silent)
    size_t m_next = 0;  // where the search for a free channel starts
};
