// IOutputBackend: where the sound library stand-in's mix goes. The mixer's
// timeline (CMixerTimeline) is the same for every output; an output only
// takes the frames as they are mixed and says how it is driven:
// - the system's audio device (CDeviceOutput): the timeline runs on the
//   clock, a lead ahead of what the device takes, and follows the device;
// - a silent clock (CClockOutput): the timeline runs on the clock and the
//   mix is thrown away, so that sounds still end in real time;
// - by hand (CManualOutput): the timeline moves only as the caller renders.
#pragma once
#include <cstdint>

class IMixObserver;

// What a hand-driven output pulls from the timeline.
class IMixPull {
public:
    virtual ~IMixPull() = default;
    // Mixes the next `frames` frames into `out` (interleaved stereo); the
    // frames mixed, 0 when the mixer does not run.
    virtual int Pull(float* out, int frames) = 0;
};

class IOutputBackend {
public:
    virtual ~IOutputBackend() = default;

    // Readies the output for a mix at `rate`; false when it refuses.
    virtual bool Start(int rate, IMixObserver* observer) = 0;
    virtual void Stop() = 0;
    // The FSOUND_OUTPUT_* value the library reports for it.
    virtual int OutputType() const = 0;

    // True when a caller drives the timeline by hand: no clock, no feeder.
    virtual bool HandDriven() const { return false; }
    // A hand-driven output is handed what to pull from while the mixer runs
    // (null when it stops).
    virtual void Attach(IMixPull* /*pull*/) {}

    // The frames the timeline starts ahead of the moment of its start.
    virtual int64_t StartLead() const { return 0; }
    // Takes frames just mixed (interleaved stereo).
    virtual void Take(const float* /*frames*/, int64_t /*count*/) {}
    // After each pass of the feeder, with the lock held, at the clock's
    // `seconds`: hands the frames on. The frames the timeline is to move on
    // by to keep the device's pace (negative: to wait).
    virtual int64_t Service(double /*seconds*/) { return 0; }
    // True once the output knows its own pace: a device, once it has taken
    // its first periods and the timeline has been set against them. No call
    // may act on the timeline before (FSOUND_Init waits for it), so that
    // every sound has the same lead.
    virtual bool Settled() { return true; }
    // True once the output has played everything taken so far.
    virtual bool Drained() { return true; }
    // Every sound is held and drained: the output may stop mixing until the
    // next sound (false: it runs again).
    virtual void Hold(bool /*held*/) {}
};
