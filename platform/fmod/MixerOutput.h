// CMixerOutput: where the sound library stand-in's mix goes, and its clock.
//
// The mix is one timeline of frames at the mixing rate. Every call into the
// library first brings the timeline up to the call's moment ("catches up"),
// then acts on that frame: a sound played, paused or stopped by a call is
// started, paused or stopped on the frame that matches the moment of the
// call, and whether a sound still plays is told for that moment. What is
// heard lags the timeline by one constant latency, the same for every sound.
//
// Three outputs:
// - the system's audio device, through OpenAL Soft: the mix is queued on one
//   stereo source as it is made; the timeline runs on the steady clock, a
//   constant lead ahead of what the device has taken (a period of the
//   device and a margin for the feeder's pace), and follows the device's
//   own pace (a card's clock is not the machine's) by small corrections;
// - a clock, when no device opens or the program runs headless: the timeline
//   runs on the steady clock and the mix is thrown away, so sounds still end
//   in real time;
// - by hand, for tests: the timeline moves only by RenderManual.
//
// A feeder thread (device and clock) catches up every few milliseconds and
// keeps the device's queue full. While every sound is held paused it sleeps,
// the device is paused (ALC_SOFT_pause_device), and the timeline stands
// still until a call wakes it.
//
// Calls are made with the mixer's lock held (the ones that take the lock
// themselves say so).
#pragma once
#include <AL/al.h>   // Required for: ALuint
#include <AL/alc.h>  // Required for: ALCdevice, ALCcontext

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// What the output asks of the mixer, with the lock held.
class IMixerFeed {
public:
    virtual ~IMixerFeed() = default;
    // True when the mix is silence until a call changes something.
    virtual bool AllHeldLocked() = 0;
    // Adds the next frames of the mix to `out` (interleaved stereo, zeroed);
    // `first` is the timeline frame of out[0].
    virtual void MixLocked(float* out, int frames, int64_t first) = 0;
    // Work that may wait for a while but must not fall in a call: decoding
    // ahead for the streams.
    virtual void ServiceLocked() = 0;
};

class CMixerOutput {
public:
    enum Kind { OUTPUT_NONE, OUTPUT_DEVICE, OUTPUT_CLOCK, OUTPUT_MANUAL };

    explicit CMixerOutput(std::mutex& mutex) : m_mutex(mutex) {}
    ~CMixerOutput();
    CMixerOutput(const CMixerOutput&) = delete;
    CMixerOutput& operator=(const CMixerOutput&) = delete;

    // Opens the system's device, or (manual, headless, or no device) a
    // loopback output. False only when no output at all can be made.
    bool OpenLocked(bool manual, bool headless);
    void CloseLocked();
    Kind GetKind() const { return m_kind; }
    // True while the output is the clock because the device failed to open.
    bool HasNoDevice() const { return m_kind == OUTPUT_CLOCK && m_noDevice; }

    // Starts the timeline at `rate` with the feed (and, for the device, its
    // OpenAL context and source); false when the device refuses. A feeder
    // thread that cannot be had throws std::system_error saying so: the
    // library cannot run without it.
    bool StartLocked(int rate, IMixerFeed* feed);
    bool Running() const { return m_feed != nullptr; }
    // Ends the timeline: the thread is joined (this takes the lock itself,
    // so call it without), then the device's context goes.
    void StopThread();
    void StopLocked();

    // Brings the timeline up to the moment of the call; its frame.
    int64_t CatchUpLocked();
    // A call changed what may be heard: the device runs again (before the
    // call's sound starts) and the feeder looks again.
    void NoteChangeLocked();
    // Mixes the next frames of the hand-driven timeline; 0 without one.
    int RenderManualLocked(float* out, int frames);

    long long Passes() const { return m_passes; }
    bool Asleep() const { return m_asleep; }
    // Times the device ran dry and started again a longer lead ahead.
    int Restarts() const { return m_restarts; }
    // The moment of a call in seconds, in place of the steady clock (null:
    // the steady clock), for tests.
    void SetTestClock(double (*seconds)()) { m_testClock = seconds; }

private:
    using Clock = std::chrono::steady_clock;

    void ThreadMain();
    Clock::time_point Now() const;
    int64_t DueLocked(Clock::time_point now) const;
    void MixInto(std::vector<float>& out, int64_t frames);
    void AnchorLocked(Clock::time_point now, int64_t frame);
    void SubmitLocked();
    void FollowDeviceLocked(Clock::time_point now);
    bool DeviceDrainedLocked();
    void PauseDeviceLocked();
    void ResumeDeviceLocked();

    std::mutex& m_mutex;
    IMixerFeed* m_feed = nullptr;
    Kind m_kind = OUTPUT_NONE;
    bool m_noDevice = false;
    int m_rate = 44100;

    // The timeline: frames mixed so far, and the moment of its frame 0.
    int64_t m_mixed = 0;
    Clock::time_point m_origin;

    // The device: one source fed with the mix.
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    ALuint m_source = 0;
    ALenum m_format = 0;           // float or 16-bit stereo
    std::vector<float> m_staged;   // mixed, not yet queued
    std::vector<ALuint> m_freeBuffers;
    std::deque<int64_t> m_queuedSizes;  // frames of each buffer the source holds
    int64_t m_submitted = 0;  // frames queued on the source since it started
    int64_t m_taken = 0;      // frames of buffers the device has finished with
    int64_t m_lead = 0;       // frames the timeline runs ahead of the device
    int64_t m_margin = 0;     // the least the device's queue may hold
    int64_t m_leastDepth = 0; // the least it held since the last correction
    Clock::time_point m_lastCorrection;
    int64_t m_period = 1024;  // frames the device takes at a time
    int64_t m_heldFrom = -1;  // timeline frame from which every sound was held
    bool m_devicePaused = false;
    bool m_playing = false;   // the source has been started
    int m_restarts = 0;       // of the source, after it ran dry

    std::thread m_thread;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_changed = true;   // a call has changed the channels since the last pass
    bool m_asleep = false;
    long long m_passes = 0;  // passes that mixed: the feeder's, the calls' and the hand-driven ones
    std::vector<float> m_scratch;
    double (*m_testClock)() = nullptr;
};
