// CMixerTimeline: the sound library stand-in's one timeline of frames at the
// mixing rate, whatever the output. Every call into the library first brings
// the timeline up to the call's moment ("catches up"), then acts on that
// frame: a sound played, paused or stopped by a call is started, paused or
// stopped on the frame that matches the moment of the call, and whether a
// sound still plays is told for that moment. What is heard lags the timeline
// by one constant latency, the same for every sound.
//
// A clocked output (device, silent clock) has a feeder thread that catches
// up every millisecond and hands the mix on; it asks the system for
// real-time scheduling and runs as well as it can where that is refused.
// While every sound is held paused it sleeps, the output stops mixing, and
// the timeline stands still until a call wakes it. A hand-driven output
// moves the timeline only as its owner renders.
//
// Calls are made with the mixer's lock held (the ones that take the lock
// themselves say so).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/fmod/MixerLock.h"
#include <thread>
#include <vector>

#include "platform/fmod/OutputBackend.h"

class IMixerClock;
class IMixObserver;

// What the timeline asks of the mixer, with the lock held.
class IMixerFeed {
public:
    virtual ~IMixerFeed() = default;
    // True when the mix is silence until a call changes something.
    virtual bool AllHeldLocked() = 0;
    // Adds the next frames of the mix to `out` (interleaved stereo, zeroed);
    // `first` is the timeline frame of out[0].
    virtual void MixLocked(float* out, int frames, int64_t first) = 0;
    // Without the lock, before each piece a hand-driven output renders: the
    // work the feeder thread would have done meanwhile (a stream's queue).
    virtual void PrepareHandMix() = 0;
};

class CMixerTimeline : private IMixPull {
public:
    // The clock may be null (the steady clock), and so may the observer.
    CMixerTimeline(CMixerLock& mutex, IMixerClock* clock, IMixObserver* observer)
        : m_mutex(mutex), m_clock(clock), m_observer(observer)
    {
    }
    ~CMixerTimeline() override;
    CMixerTimeline(const CMixerTimeline&) = delete;
    CMixerTimeline& operator=(const CMixerTimeline&) = delete;

    // Starts the timeline at frame 0 on the output; false when the output
    // refuses. A feeder thread that cannot be had throws std::system_error
    // saying so: the library cannot run without it.
    bool StartLocked(int rate, IOutputBackend* output, IMixerFeed* feed);
    // Ends the timeline: the thread is joined (this takes the lock itself,
    // so call it without), then the output stops.
    void StopThread();
    void StopLocked();
    bool Running() const { return m_feed != nullptr; }

    // Brings the timeline up to the moment of the call; its frame.
    int64_t CatchUpLocked();
    // The frame calls act on, as of the last catch-up.
    int64_t FrameLocked() const { return m_mixed; }
    // A call changed what may be heard: the output runs again (before the
    // call's sound starts) and the feeder looks again.
    void NoteChangeLocked();

private:
    int Pull(float* out, int frames) override;
    void ThreadMain();
    double Now() const;
    void Anchor(double now, int64_t frame);
    int64_t Due(double now) const;
    void MixInto(float* out, int64_t frames);

    CMixerLock& m_mutex;
    IMixerClock* m_clock;
    IMixObserver* m_observer;
    IOutputBackend* m_output = nullptr;
    IMixerFeed* m_feed = nullptr;
    int m_rate = 44100;

    // The timeline: frames mixed so far, and the moment of its frame 0.
    int64_t m_mixed = 0;
    double m_origin = 0.0;

    std::thread m_thread;
    std::condition_variable_any m_wake;
    bool m_stop = false;
    bool m_changed = true;  // a call has changed the channels since the last pass
    bool m_asleep = false;
    std::vector<float> m_scratch;
};
