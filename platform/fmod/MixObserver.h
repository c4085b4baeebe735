// IMixObserver: what a caller of the sound library stand-in may be told of
// its mixing, as it happens: where each sound was heard on the output's
// timeline, the pulls that mixed something, streams that ran dry, and the
// calls that had to wait for a decoding. The mixer is given one when it is
// made (tests and benchmarks do); it tells nothing otherwise.
//
// The mixing calls come with the mixer's lock held, on whichever thread
// pulls the mix (a device's audio thread, the output's silent clock, or
// whoever renders a hand-driven output), and the end of a sound that a call
// ends at once (a stop, a channel taken) on the caller's: an observer keeps
// them short, allocates nothing, takes no lock and never calls the library.
#pragma once
#include <cstdint>

struct FSOUND_SAMPLE;
struct FSOUND_STREAM;

// One start or end of a sound as it was mixed: the timeline frame of its
// first mixed frame, or the frame after its last.
struct MixEvent {
    bool start = true;
    int handle = -1;
    FSOUND_SAMPLE* sample = nullptr;
    FSOUND_STREAM* stream = nullptr;
    int64_t frame = 0;
    uint32_t offset = 0;  // a start's first frame in the source (its own rate)
};

class IMixObserver {
public:
    virtual ~IMixObserver() = default;
    virtual void OnMixEvent(const MixEvent& /*event*/) {}
    // Every pull of the output, and each one that mixed the channels (while
    // every sound is held, or none plays, a pull mixes nothing).
    virtual void OnPull() {}
    virtual void OnMixPass() {}
    // A stream's queue ran empty before its end: the mix went on without it.
    virtual void OnStreamStarved() {}
    // Without the lock: a call had to decode, wait for a decoding or open a
    // decoder before it could go on.
    virtual void OnCallWaited() {}
};
