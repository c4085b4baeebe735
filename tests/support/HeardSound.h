// What a listener heard, read off a recording of a sound server's monitor
// (tests/support/PulseServer.h): where each recorded frame falls on the
// wall clock, the runs of exact silence inside the sound, and the clicks.
//
// A hole in the sound through a server is exact silence: when a client's
// stream runs dry the server mixes nothing for it, so the monitor of a sink
// that has nothing else holds frames whose both channels are exactly 0.
// Music itself crosses zero on one frame at a time, so a run of 2 frames or
// more is a hole (unless the source holds one itself, which callers check).
//
// A click is a jump from one frame to the next far beyond the sound's own
// around it: the largest jump within CLICK_WINDOW frames either side (the
// CLICK_GAP frames next to it left out, so that a click does not hide
// itself), CLICK_FACTOR times over, and at least CLICK_FLOOR. A tone that
// breaks off, or starts, at full height makes one; a ramp over a few
// milliseconds does not.
#pragma once
#include <string>
#include <vector>

namespace heard {

const int RATE = 44100;
const int FRAME_BYTES = 8;  // float stereo

const long long CLICK_WINDOW = 441;  // 10 ms
const long long CLICK_GAP = 16;
const float CLICK_FACTOR = 4.0f;
const float CLICK_FLOOR = 0.02f;

// Interleaved stereo frames.
struct Sound {
    std::vector<float> samples;
    long long Frames() const { return static_cast<long long>(samples.size() / 2); }
    bool Silent(long long frame) const
    {
        return samples[static_cast<size_t>(2 * frame)] == 0.0f && samples[static_cast<size_t>(2 * frame + 1)] == 0.0f;
    }
};

// Raw float32 little-endian stereo, as parec writes it. False with the
// reason when the file cannot be read.
bool ReadRaw(const std::string& path, Sound& out, std::string& error);

// A block of the recording arriving: the wall time, and the bytes of the
// recording with it.
struct Arrival {
    double time = 0.0;
    long long bytes = 0;
};

// The wall clock of a recording: frame f was heard at start + f x (1 / RATE
// + drift). Every frame arrives after it was heard, so the clock is the
// earliest that the arrivals allow (those that came soonest after their
// frames). A sink's clock is not the wall clock: a null sink that counts its
// time in whole microseconds per block it renders runs ahead of it by a
// hundred or two parts per million, a tenth of a second in ten minutes; over
// a long recording the drift is fitted through the soonest arrival of each
// stretch of it.
struct Clock {
    bool known = false;
    double start = 0.0;
    double drift = 0.0;        // s a frame, beyond 1 / RATE
    double lagMost = 0.0;      // s: the latest arrival against the clock
    int arrivals = 0;
    double WallOf(double frame) const { return start + frame * (1.0 / RATE + drift); }
    double FrameOf(double wall) const { return (wall - start) / (1.0 / RATE + drift); }
};
Clock FitClock(const std::vector<Arrival>& arrivals);

// Frames from `from` to `to` (exclusive).
struct Span {
    long long from = 0, to = 0;
    bool Holds(long long frame) const { return frame >= from && frame < to; }
    bool Meets(long long a, long long b) const { return a < to && b > from; }
};

// Whether any of `spans` meets the frames from `from` to `to`.
bool MeetsAny(const std::vector<Span>& spans, long long from, long long to);

// From the first frame that is not silent to the one after the last; an
// empty span when the whole is silent.
Span SoundSpan(const Sound& sound);

struct Run {
    long long frame = 0;   // its first frame
    long long frames = 0;
};

// The runs of exact silence of `least` frames or more inside `within`
// (their frames inside it), leaving out those that meet an excluded span.
std::vector<Run> SilenceRuns(const Sound& sound, long long least, Span within, const std::vector<Span>& excluded = {});

// The longest run of exact silence that meets the span; frames 0 when none does.
Run LongestSilenceMeeting(const Sound& sound, Span span);

struct Click {
    long long frame = 0;  // the frame after the jump
    float jump = 0.0f;    // the larger of the channels' jumps
    float usual = 0.0f;   // the largest jump around it
};

// The clicks inside `within` (a jump from its first frame's place, where
// the sound starts, is its own), leaving out those inside an excluded span;
// several jumps within CLICK_WINDOW count as one (the largest).
std::vector<Click> Clicks(const Sound& sound, Span within, const std::vector<Span>& excluded = {});

// A sound's own silence: its runs of `least` frames or more (the lead-in
// and the tail included, as they join the sound before and after).
std::vector<Run> OwnSilence(const Sound& sound, long long least);

}  // namespace heard
