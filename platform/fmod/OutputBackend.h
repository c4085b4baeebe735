// IOutputBackend: where the sound library stand-in's mix goes. An output
// pulls the mix: it asks the mixer for the next frames when it needs them,
// and the frames it has been handed are the mixer's one timeline
// (CMixerTimeline). Two outputs:
// - the system's audio device through SDL (CSdlOutput), whose callback
//   pulls in real time; while there is no device, or it does not answer, a
//   silent clock pulls at the same pace, so sounds still end in real time;
// - by hand (CManualOutput): the owner renders, and the timeline moves only
//   as it does. Tests, benchmarks and the sound fuzz target make one and
//   hand it to the mixer they make.
#pragma once
#include <string>
#include <vector>

// What an output pulls the mix from: the mixer.
class IMixPull {
public:
    virtual ~IMixPull() = default;
    // Writes the next `frames` frames of the mix to `out` (interleaved
    // stereo floats of full scale 1). Called on the output's own thread for
    // a device; it allocates nothing, logs nothing and waits only for the
    // mixer's lock, which callers hold for a few steps at a time.
    virtual void Pull(float* out, int frames) = 0;
};

class IOutputBackend {
public:
    virtual ~IOutputBackend() = default;

    // Starts pulling from `pull` at `rate`; false when the output cannot be
    // had (no device and no thread to pull on). Called without the mixer's
    // lock, as the first pull may come before it returns.
    virtual bool Start(int rate, IMixPull* pull) = 0;
    // Ends the pulls: none runs once this returns. Called without the
    // mixer's lock, which a pull in progress may be waiting for.
    virtual void Stop() = 0;
    // The FSOUND_OUTPUT_* value the library reports for it.
    virtual int OutputType() const = 0;
    // True when the output pulls on its own clock, so that the moment of a
    // call runs on between two pulls; false when it pulls only as its owner
    // renders.
    virtual bool RealTime() const = 0;
    // Appends what the output has had to say since the last call, a line of
    // the log each (its device lost, back, none): the library's own word,
    // which the library's caller writes where it writes its own.
    virtual void TakeNotices(std::vector<std::string>& /*notices*/) {}
};
