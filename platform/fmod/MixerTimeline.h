// CMixerTimeline: the sound library stand-in's one timeline of frames at the
// mixing rate: the frames the output has pulled. Frame 0 is the first frame
// of the first pull after FSOUND_Init.
//
// A call acts on the frame of its moment: on a real-time output, the frames
// pulled so far plus the time since the last pull (at most a few pulls of
// the last one's size ahead, so that a device that stalls does not send
// every call made meanwhile far ahead of what it will play next); on a
// hand-driven output, the next frame to be pulled. Moments never go back.
//
// Pulls are counted, so that a change can take effect two whole pulls after it
// was asked (CChannelTable), and on a real-time output at least
// CHANGE_FRAMES of them: a device of short pulls gives a caller the time
// one of 256 frames does.
//
// Every call is made with the mixer's lock held.
#pragma once
#include <cstdint>

class CMixerTimeline {
public:
    // Starts at frame 0, before the first pull.
    void Start(int rate, bool realTime);

    // The frame a call made now acts on.
    int64_t Moment();
    // The next frame a pull mixes: every frame before it has been handed on.
    int64_t Mixed() const { return m_mixed; }
    // Pulls finished since the start.
    uint64_t FinishedPulls() const { return m_pulls; }
    // The whole pulls that make CHANGE_FRAMES on a real-time output, what a
    // pause or resume waits for at least; 0 on an output driven by hand, or
    // before the first pull.
    uint64_t ChangePulls() const;
    static const int CHANGE_FRAMES = 512;

    // The pull that mixes [Mixed(), Mixed() + frames) has begun / is done.
    void BeginPull();
    void EndPull(int frames);

private:
    int m_rate = 44100;
    bool m_realTime = false;
    int64_t m_reach = 0;  // frames a moment may run past the last pull's end
    int m_lastFrames = 0;  // of the last pull
    int64_t m_mixed = 0;
    uint64_t m_pulls = 0;
    double m_pulledAt = 0.0;  // when the last pull began
    bool m_pulled = false;    // a pull has come since the start
    int64_t m_lastMoment = 0;
};
