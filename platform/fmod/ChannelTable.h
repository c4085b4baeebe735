// CChannelTable: the sound library stand-in's channels and their mixing.
// A channel plays a voice that reads from a source: a sample's decoded
// frames (looping or not), or a stream's queue, which the stream feeder
// keeps filled; both are at the mixing rate already, so mixing is adding
// frames onto the output timeline, and a sound starts, pauses and ends on
// the very frame of the call that asked for it, or on the frame of the clock
// it was given to start at.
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
// Every call is made with the mixer's lock held; `now` is the timeline frame
// the call acts on.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CStreamSource;
class IMixObserver;
struct FSOUND_SAMPLE;
struct FSOUND_STREAM;
struct SoundData;

class CChannelTable {
public:
    explicit CChannelTable(IMixObserver* observer);
    ~CChannelTable();
    CChannelTable(const CChannelTable&) = delete;
    CChannelTable& operator=(const CChannelTable&) = delete;

    // Makes `count` idle channels (at most 4096) mixing at `rate`.
    void Reset(int count, int rate);
    void Clear();

    // Starts the sound on a free channel: its handle, or -1 when every
    // channel is taken or the source holds nothing.
    int StartSample(FSOUND_SAMPLE* sample, std::shared_ptr<const SoundData> sound, bool paused, int64_t now);
    int StartStream(FSOUND_STREAM* stream, std::shared_ptr<CStreamSource> source, int64_t now);
    // False for a stale or invalid handle.
    bool SetVolume(int handle, int volume);
    bool SetLoopMode(int handle, unsigned int loopMode);
    // FSOUND_ALL: every channel. `changed` (may be null) tells whether a
    // channel's state changed. A channel paused before it has started keeps
    // the time it still had to wait.
    bool SetPaused(int handle, bool paused, int64_t now, bool* changed = nullptr);
    bool GetPaused(int handle);
    bool IsPlaying(int handle);
    // The position in the source, in its own frames (within the current pass
    // of a looping sample); 0 for a stale handle.
    uint32_t GetPosition(int handle);
    // Moves a sample's channel to a frame of its source; false for a stream
    // or a stale handle.
    bool SetPosition(int handle, uint32_t frame);
    // The frame after the last of the channel's current pass, or of its last
    // sound once it has ended; -1 when that is not fixed (paused, a stream)
    // or the handle is stale.
    int64_t GetEndClock(int handle, int64_t now);
    // The frame a paused channel that has not sounded yet starts at; false
    // for any other.
    bool SetStartClock(int handle, int64_t clock, int64_t now);
    // Ends the channel's sound on frame `now`; false for a stale handle.
    bool Stop(int handle, int64_t now);
    // Ends every channel of the sample or the stream.
    void StopSample(FSOUND_SAMPLE* sample);
    void StopStream(FSOUND_STREAM* stream);

    // True when some channel plays and every one that does is paused: the
    // mix is silence until a call changes that.
    bool AllHeld() const;
    // Adds the next `frames` frames of every playing channel to `out`
    // (interleaved stereo); `first` is the timeline frame of out[0].
    void Mix(float* out, int frames, int64_t first);

    static const int INDEX_BITS = 12;

private:
    struct Voice;
    Voice* Resolve(int handle);
    int Acquire();
    int HandleOf(int index) const;
    void End(int index, int64_t frame, bool mixed);
    void MixSample(int index, float* out, int frames, int64_t first);
    void MixStream(int index, float* out, int frames, int64_t first);
    bool Begin(int index, int frames, int64_t first, int& from);
    void Note(int index, bool start, int64_t frame);
    uint32_t SourceFrames(const Voice& voice, int64_t mixFrames) const;

    IMixObserver* m_observer;
    std::vector<std::unique_ptr<Voice>> m_voices;
    int m_rate = 44100;
    size_t m_next = 0;  // where the search for a free channel starts
};
