// CChannelTable: the sound library stand-in's channels and their mixing.
// A channel plays one sample (a decoded sound, looping or not) or one stream
// (decoded while it plays); each is mixed here, in software, onto the output
// timeline, so that a sound starts, pauses and ends on the very frame of the
// call that asked for it.
//
// Handles carry the channel's index in their low 12 bits and a generation
// above it; a handle whose channel has since been reused is stale and reaches
// nothing. A paused channel counts as playing; a finished one does not.
//
// Mixing follows the output stage of the library this stands in for: a
// stereo source goes to the left and right channels as it is, a mono one to
// both at -4.5 dB, scaled by the volume (0-255); a source at another rate is
// resampled by linear interpolation.
//
// Every call is made with the mixer's lock held.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CSoundDecoder;
struct DecodedSound;
struct FSOUND_SAMPLE;
struct FSOUND_STREAM;

// One start or end of a sound as it was mixed: the output frame of its first
// mixed sample, or the frame after its last; for tests.
struct MixEvent {
    bool start = true;
    int handle = -1;
    FSOUND_SAMPLE* sample = nullptr;
    FSOUND_STREAM* stream = nullptr;
    int64_t frame = 0;
    uint32_t offset = 0;  // a start's first frame in the source
};

class CChannelTable {
public:
    CChannelTable();
    ~CChannelTable();
    CChannelTable(const CChannelTable&) = delete;
    CChannelTable& operator=(const CChannelTable&) = delete;

    // Makes `count` idle channels (at most 4096) mixing at `rate`.
    void Reset(int count, int rate);
    void Clear();

    // Starts the sound on a free channel: its handle, or -1 when every
    // channel is taken (or a stream's source gives nothing).
    int StartSample(FSOUND_SAMPLE* sample, std::shared_ptr<DecodedSound> sound, bool paused);
    int StartStream(FSOUND_STREAM* stream, std::unique_ptr<CSoundDecoder> decoder);
    // False for a stale or invalid handle.
    bool SetVolume(int handle, int volume);
    bool SetLoopMode(int handle, unsigned int loopMode);
    // FSOUND_ALL: every channel. `changed` (may be null) tells whether a
    // channel's state changed.
    bool SetPaused(int handle, bool paused, bool* changed = nullptr);
    bool GetPaused(int handle);
    bool IsPlaying(int handle);
    // The position in the source, in its frames (within the current pass of
    // a looping sample); 0 for a stale handle.
    uint32_t GetPosition(int handle);
    // Moves a sample's channel to a frame of its source; false for a stream
    // or a stale handle.
    bool SetPosition(int handle, uint32_t frame);
    // Ends every channel of the sample or the stream.
    void StopSample(FSOUND_SAMPLE* sample);
    void StopStream(FSOUND_STREAM* stream);

    // True when some channel plays and every one that does is paused: the
    // mix is silence until a call changes that.
    bool AllHeld() const;
    // Adds the next `frames` frames of every playing channel to `out`
    // (interleaved stereo); `first` is the output frame of out[0].
    void Mix(float* out, int frames, int64_t first);
    // Decodes ahead what the playing streams will need soon.
    void ServiceStreams();

    // With recording on, every start and end mixed is kept for TakeEvents.
    void RecordEvents(bool on);
    std::vector<MixEvent> TakeEvents();

    static const int INDEX_BITS = 12;
    static const int STREAM_BLOCK_FRAMES = 8192;  // frames a stream decodes at a time
    static const int STREAM_AHEAD_BLOCKS = 4;     // blocks a stream keeps decoded ahead

private:
    struct Channel;
    Channel* Resolve(int handle);
    int Acquire();
    int HandleOf(int index) const;
    void Release(Channel& channel);
    void MixChannel(int index, float* out, int frames, int64_t first);
    bool TopUp(Channel& channel, size_t frames);
    void Note(int index, bool start, int64_t frame, uint32_t offset);

    std::vector<std::unique_ptr<Channel>> m_channels;
    int m_rate = 44100;
    bool m_recording = false;
    std::vector<MixEvent> m_events;
};
