/*
 * Turns a raw recording of float stereo frames into what a listener heard. ReadRaw fills a Sound,
 * and FitClock maps its frames to wall time from the times its blocks arrived. The scans find
 * where the sound starts and ends, its runs of exact silence and its clicks. The silence scans
 * step frame by frame with Sound::Silent and skip a whole run at once. Clicks weighs each frame's
 * jump, through JumpAt, against the largest jump near it.
 */
#include "tests/support/HeardSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace heard {

namespace {

// The drift is fitted through the soonest arrival of each stretch of this
// long, over a recording of at least so many stretches and seconds.
const double DRIFT_STRETCH_SECONDS = 5.0;
const size_t DRIFT_STRETCHES = 6;
const double DRIFT_LEAST_SECONDS = 60.0;

// The larger of the two channels' change from the frame before. The frame must be at least 1 and
// leave its right channel inside the samples; Clicks' bounds keep every call there.
float JumpAt(const Sound& sound, long long frame)
{
    const size_t i = static_cast<size_t>(2 * frame);
    return std::max(std::fabs(sound.samples[i] - sound.samples[i - 2]),
                    std::fabs(sound.samples[i + 1] - sound.samples[i - 1]));
}

}  // namespace

bool MeetsAny(const std::vector<Span>& spans, long long from, long long to)
{
    for (const Span& span : spans)
        if (span.Meets(from, to))
            return true;
    return false;
}

bool ReadRaw(const std::string& path, Sound& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    const long long bytes = static_cast<long long>(in.tellg());
    in.seekg(0);
    // Whole frames only: a trailing part of a frame is dropped, so 20 bytes give 2 frames, 4
    // floats.
    out.samples.assign(static_cast<size_t>(bytes / FRAME_BYTES * 2), 0.0f);
    in.read(reinterpret_cast<char*>(out.samples.data()), static_cast<std::streamsize>(out.samples.size() * 4));
    if (!in) {
        error = "cannot read the frames of " + path;
        return false;
    }
    return true;
}

Clock FitClock(const std::vector<Arrival>& arrivals)
{
    Clock clock;
    clock.arrivals = static_cast<int>(arrivals.size());
    if (arrivals.empty())
        return clock;
    clock.known = true;
    auto frames = [](const Arrival& arrival) { return static_cast<double>(arrival.bytes / FRAME_BYTES); };
    // The soonest arrival of each stretch, against the nominal rate.
    std::vector<double> x, y;
    // Each pass opens a stretch at arrival i and takes every arrival whose frame lies within 5 s
    // of audio after that one's. The stretch keeps its smallest time minus frames / RATE, the wall
    // time frame 0 would have at the nominal rate. For example, an arrival at 10.0 s with 44100
    // frames gives 9.0.
    for (size_t i = 0; i < arrivals.size();) {
        const double until = frames(arrivals[i]) + DRIFT_STRETCH_SECONDS * RATE;
        double soonest = arrivals[i].time - frames(arrivals[i]) / RATE, at = frames(arrivals[i]);
        for (; i < arrivals.size() && frames(arrivals[i]) < until; ++i) {
            const double ahead = arrivals[i].time - frames(arrivals[i]) / RATE;
            if (ahead < soonest) {
                soonest = ahead;
                at = frames(arrivals[i]);
            }
        }
        x.push_back(at);
        y.push_back(soonest);
    }
    // Drift is fitted only over at least 6 stretches spanning 60 s of frames; otherwise it stays
    // 0. The least-squares slope of y on x is in seconds a frame.
    if (x.size() >= DRIFT_STRETCHES && x.back() - x.front() >= DRIFT_LEAST_SECONDS * RATE) {
        double mx = 0.0, my = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            mx += x[i];
            my += y[i];
        }
        mx /= static_cast<double>(x.size());
        my /= static_cast<double>(x.size());
        double sxy = 0.0, sxx = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            sxy += (x[i] - mx) * (y[i] - my);
            sxx += (x[i] - mx) * (x[i] - mx);
        }
        clock.drift = sxx > 0.0 ? sxy / sxx : 0.0;
    }
    // The line down to the soonest arrival of all.
    for (size_t i = 0; i < arrivals.size(); ++i) {
        // Each arrival sets a line through it with the fitted slope. The smallest start puts every
        // arrival at or after its frame's wall time, so lagMost, starting at 0, never goes below
        // it.
        const double start = arrivals[i].time - frames(arrivals[i]) * (1.0 / RATE + clock.drift);
        clock.start = i == 0 ? start : std::min(clock.start, start);
    }
    for (const Arrival& arrival : arrivals)
        clock.lagMost = std::max(clock.lagMost, arrival.time - clock.WallOf(frames(arrival)));
    return clock;
}

Span SoundSpan(const Sound& sound)
{
    Span span;
    const long long frames = sound.Frames();
    long long first = 0;
    // When every frame is silent, first reaches Frames() and last stops there, giving an empty
    // span at the end.
    while (first < frames && sound.Silent(first))
        ++first;
    long long last = frames;
    while (last > first && sound.Silent(last - 1))
        --last;
    span.from = first;
    span.to = last;
    return span;
}

std::vector<Run> SilenceRuns(const Sound& sound, long long least, Span within, const std::vector<Span>& excluded)
{
    std::vector<Run> runs;
    // Clamped to the recording, so a run meeting `to` counts only its frames inside `within`.
    const long long from = std::max(within.from, 0LL), to = std::min(within.to, sound.Frames());
    for (long long f = from; f < to;) {
        if (!sound.Silent(f)) {
            ++f;
            continue;
        }
        long long end = f;
        while (end < to && sound.Silent(end))
            ++end;
        if (end - f >= least && !MeetsAny(excluded, f, end))
            runs.push_back({f, end - f});
        f = end;
    }
    return runs;
}

Run LongestSilenceMeeting(const Sound& sound, Span span)
{
    Run longest;
    const long long frames = sound.Frames();
    long long f = std::max(span.from, 0LL);
    // Back to the start of a run the span begins inside.
    while (f > 0 && f < frames && sound.Silent(f) && sound.Silent(f - 1))
        --f;
    const long long to = std::min(span.to, frames);
    while (f < to) {
        if (!sound.Silent(f)) {
            ++f;
            continue;
        }
        long long end = f;
        // Unlike SilenceRuns, a run goes on past span.to to the sound's end, so a run that starts
        // inside is measured whole.
        while (end < frames && sound.Silent(end))
            ++end;
        if (end - f > longest.frames)
            longest = {f, end - f};
        f = end;
    }
    return longest;
}

std::vector<Click> Clicks(const Sound& sound, Span within, const std::vector<Span>& excluded)
{
    std::vector<Click> clicks;
    const long long frames = sound.Frames();
    // A jump is between a frame and the one before, both inside: the first
    // frame's step up from the silence before is the sound's own start.
    const long long from = std::max(within.from + 1, CLICK_WINDOW + 1);
    const long long to = std::min(within.to, frames - CLICK_WINDOW - 1);
    for (long long f = from; f < to; ++f) {
        const float jump = JumpAt(sound, f);
        // Cheap rejections first: most frames are the music's own.
        if (jump < CLICK_FLOOR || jump < CLICK_FACTOR * JumpAt(sound, f - CLICK_GAP - 1) ||
            jump < CLICK_FACTOR * JumpAt(sound, f + CLICK_GAP + 1))
            continue;
        float usual = 0.0f;
        // Stops early once the surroundings are already large enough to reject the jump.
        for (long long g = f - CLICK_WINDOW; g <= f + CLICK_WINDOW && jump >= CLICK_FACTOR * usual; ++g)
            if (g < f - CLICK_GAP || g > f + CLICK_GAP)
                usual = std::max(usual, JumpAt(sound, g));
        if (jump < CLICK_FACTOR * usual || MeetsAny(excluded, f, f + 1))
            continue;
        // A jump within CLICK_WINDOW of the kept click replaces it only if larger. With jumps at
        // 1000, 1300 and 1600, each larger than the last, 1300 replaces 1000 and 1600 then
        // replaces 1300, so one click can absorb a chain.
        if (!clicks.empty() && f - clicks.back().frame <= CLICK_WINDOW) {
            if (jump > clicks.back().jump)
                clicks.back() = {f, jump, usual};
            continue;
        }
        clicks.push_back({f, jump, usual});
    }
    return clicks;
}

std::vector<Run> OwnSilence(const Sound& sound, long long least)
{
    Span whole;
    whole.to = sound.Frames();
    // Span's defaults make `whole` start at frame 0, and no span is excluded.
    return SilenceRuns(sound, least, whole);
}

}  // namespace heard
