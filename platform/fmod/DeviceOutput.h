// CDeviceOutput: the system's audio device, through OpenAL Soft. The mix is
// queued on one stereo source as it is made. The device takes the queue a
// period at a time, so the timeline runs a lead ahead of what it has taken:
// one period and a small margin for the feeder's pace, which the output
// keeps by following the device (a card's clock is not the machine's).
//
// When the machine stalls the feeder and the device runs dry, what it
// should have played meanwhile is dropped (every sound keeps its moment) and
// it starts again with a margin half as long again (up to a fifth of a
// second in all), so that a machine this busy stalls it less; once it has
// been fed for some seconds the margin comes back down, a few milliseconds
// at a time, each cut out of the mix with a short crossfade.
//
// Every call is made with the mixer's lock held.
#pragma once
#include <AL/al.h>   // Required for: ALuint, ALenum
#include <AL/alc.h>  // Required for: ALCdevice, ALCcontext

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/fmod/OutputBackend.h"

class CDeviceOutput : public IOutputBackend {
public:
    // The system's default device; null when none can be opened (no sound
    // card), which the audio library underneath reports on nobody's stderr.
    static std::unique_ptr<CDeviceOutput> Open();
    ~CDeviceOutput() override;
    CDeviceOutput(const CDeviceOutput&) = delete;
    CDeviceOutput& operator=(const CDeviceOutput&) = delete;

    bool Start(int rate, IMixObserver* observer) override;
    void Stop() override;
    int OutputType() const override;
    int64_t StartLead() const override { return m_lead; }
    void Take(const float* frames, int64_t count) override;
    int64_t Service(double seconds) override;
    bool Settled() override { return m_playing && m_settled; }
    bool Drained() override;
    void Hold(bool held) override;

private:
    explicit CDeviceOutput(ALCdevice* device) : m_device(device) {}
    void Reclaim();
    bool Restart(double seconds);
    void Submit();
    bool CutDue(double seconds) const;
    void Cut(int64_t frames);
    int64_t Follow(double seconds);
    int64_t Consumed();

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    ALuint m_source = 0;
    ALenum m_format = 0;  // float or 16-bit stereo
    int m_rate = 44100;
    IMixObserver* m_observer = nullptr;

    std::vector<float> m_staged;  // mixed, not yet queued
    std::vector<ALuint> m_freeBuffers;
    std::deque<int64_t> m_queuedSizes;  // frames of each buffer the source holds
    int64_t m_submitted = 0;  // frames queued on the source since it started
    int64_t m_taken = 0;      // frames of buffers the device has finished with

    int64_t m_period = 1024;  // frames the device takes at a time
    int64_t m_baseLead = 0;   // a period and the margin: the lead on a quiet machine
    int64_t m_lead = 0;       // the lead now (longer after a stall)
    int64_t m_leastDepth = INT64_MAX;  // the least the device had left since the last look
    double m_lastLook = 0.0;
    bool m_settled = false;   // the first look at the device's pace is behind
    double m_fedSince = 0.0;  // since the last restart
    double m_lastCut = 0.0;
    int64_t m_heldFrom = -1;  // frames queued when every sound was held
    bool m_devicePaused = false;
    bool m_playing = false;   // the source has been started
};
