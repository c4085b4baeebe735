#include "bench/tempo/TempoSelfTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/MainLoop.h"
#include "bench/tempo/Hearing.h"
#include "bench/tempo/LineModel.h"
#include "bench/tempo/Recording.h"
#include "bench/tempo/Session.h"
#include "bench/tempo/TempoAnalysis.h"

namespace tempo {

namespace {

const long long RECORDER_BLOCK = 441;  // frames a recorder's block brings (10 ms)
const double SONG_AFTER_LINE = 0.03;  // s: the song heard after the line's start, so that every lead is > 0
const double QUEUED_AHEAD = 5.0;      // s: how long before its start a part is queued

// The steps the float line enters a column in, as worked out by hand from
// the float sums (125 steps of 2.56 px come to just under 320 px; 25 steps
// of 3.2 px just under 80, 100 of them just over 320), against what exact
// arithmetic gives (the half-beat / 0.02 s, rounded up).
struct LineCase {
    double bpm;
    int boundary;
    int step;
    int exact;
};
const LineCase LINE_CASES[] = {
    {96.0, 1, 16, 16},     // Ninja: 15.625 steps a column
    {96.0, 8, 126, 125},   // column 8
    {96.0, 16, 251, 250},  // the wrap into column 0
    {96.0, 17, 266, 266},
    {120.0, 1, 13, 13},    // Robot: 12.5 steps a column
    {120.0, 2, 26, 25},
    {120.0, 8, 100, 100},
};

// False (and says so) when the line model misses a step worked out by hand.
bool LineModelHolds()
{
    bool holds = true;
    for (const LineCase& c : LINE_CASES) {
        const std::vector<int> columns = ColumnsAfterSteps(LineModelFor(c.bpm, 8.0), 400);
        const int step = StepEntering(columns, c.boundary);
        if (step != c.step) {
            std::printf("self-test: at %g bpm the line enters boundary %d in step %d, not %d (exact arithmetic: %d)\n",
                        c.bpm, c.boundary, step, c.step, c.exact);
            holds = false;
        }
    }
    return holds;
}

// The listener's side on recordings made here: music (a song part) with
// holes of 1, 3 and 600 frames cut into it, a single-frame spike, a pause
// that ramps down to silence and up again, and a quiet stretch of the part's
// own that ramps; beside it a reference sine with a hole of its own. Every
// hole of 2 frames or more found to the frame, the pause left out, the
// spike and the hard edges of the long hole heard as clicks and the ramps
// not; the pause spliced out of the recording and the session.
bool HearingHolds(const Stereo& part)
{
    std::vector<std::string> misses;
    auto expect = [&](bool held, const std::string& what) {
        if (!held)
            misses.push_back(what);
    };
    const long long lead = RATE;  // silence before the music
    heard::Sound game;
    game.samples.assign(static_cast<size_t>(2 * lead), 0.0f);
    game.samples.insert(game.samples.end(), part.samples.begin(), part.samples.end());
    game.samples.insert(game.samples.end(), static_cast<size_t>(2 * RATE), 0.0f);
    auto at = [&](long long frame, int channel) -> float& {
        return game.samples[static_cast<size_t>(2 * frame + channel)];
    };
    // The frame after which the music is loud for a while: a place to cut.
    auto loudAfter = [&](long long from) {
        long long f = from;
        while (std::fabs(at(f, 0)) < 0.05f || std::fabs(at(f, 1)) < 0.05f)
            ++f;
        return f;
    };
    const long long one = loudAfter(lead + RATE / 2), three = loudAfter(lead + RATE), spike = loudAfter(lead + 2 * RATE);
    const long long longHole = loudAfter(lead + 3 * RATE);
    const long long pauseFrom = lead + 4 * RATE, pauseFrames = 2 * RATE, ramp = RATE / 200;
    at(one, 0) = at(one, 1) = 0.0f;
    for (long long f = three; f < three + 3; ++f)
        at(f, 0) = at(f, 1) = 0.0f;
    at(spike, 0) += 0.6f;
    for (long long f = longHole; f < longHole + 600; ++f)
        at(f, 0) = at(f, 1) = 0.0f;
    // The pause: a ramp down over 5 ms, silence, the music on from there
    // with a ramp up (inserted, as the mixer holds the channel).
    for (long long k = 0; k < ramp; ++k)
        for (int c = 0; c < 2; ++c)
            at(pauseFrom - ramp + k, c) *= static_cast<float>(ramp - k) / static_cast<float>(ramp);
    std::vector<float> held(static_cast<size_t>(2 * pauseFrames), 0.0f);
    game.samples.insert(game.samples.begin() + 2 * pauseFrom, held.begin(), held.end());
    for (long long k = 0; k < ramp; ++k)
        for (int c = 0; c < 2; ++c)
            at(pauseFrom + pauseFrames + k, c) *= static_cast<float>(k + 1) / static_cast<float>(ramp);
    const std::vector<float> unpaused = [&] {
        std::vector<float> out = game.samples;
        out.erase(out.begin() + 2 * pauseFrom, out.begin() + 2 * (pauseFrom + pauseFrames));
        return out;
    }();

    Session session;
    session.reset = 10.0;
    const heard::Clock gameClock = heard::FitClock({{session.reset + 0.5, 0}});
    for (int k = 0; k < 800; ++k)
        session.steps.push_back({session.reset + 0.02 * (k + 1), -1});
    SessionPause pause;
    pause.time = gameClock.WallOf(static_cast<double>(pauseFrom - 400));
    pause.resumeTime = pause.time + static_cast<double>(pauseFrames) / RATE;
    pause.step = StepAt(session, pause.time);
    pause.resumeStep = StepAt(session, pause.resumeTime);
    session.pauses.push_back(pause);
    session.calls.push_back({pause.time + 0.001, 'P', 1, "x"});
    session.calls.push_back({pause.resumeTime + 0.001, 'P', 0, "x"});
    SessionPlay play;
    play.call = play.time = pause.resumeTime + 1.0;
    play.step = StepAt(session, play.call);
    session.plays.push_back(play);
    session.keys.push_back(pause.resumeTime + 1.0);

    // The reference: a sine heard from 0.2 s before the game's clock starts,
    // with a hole of 100 frames.
    heard::Sound reference;
    const long long referenceFrames = game.Frames() + RATE;
    for (long long f = 0; f < referenceFrames; ++f) {
        const float v = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 441.0 * f / RATE + 0.3));
        reference.samples.push_back(v);
        reference.samples.push_back(v);
    }
    const long long referenceHole = 3 * RATE + 17;
    std::fill(reference.samples.begin() + 2 * referenceHole, reference.samples.begin() + 2 * (referenceHole + 100), 0.0f);
    const heard::Clock referenceClock = heard::FitClock({{session.reset + 0.3, 0}});

    // The machine stalled over the long hole, and once long before the music.
    testsupport::MachineStall stall;
    stall.cpu = 3;
    stall.from = gameClock.WallOf(static_cast<double>(longHole)) - 0.005;
    stall.to = gameClock.WallOf(static_cast<double>(longHole + 600)) + 0.002;
    testsupport::MachineStall early = stall;
    early.from = session.reset - 5.0;
    early.to = early.from + 0.03;

    const Hearing h = Hear(session, game, gameClock, reference, referenceClock, {early, stall});
    expect(h.game.known && h.reference.known, "both recordings heard");
    const long long longAfter = longHole;  // before the pause: unmoved
    const std::vector<std::pair<long long, long long>> holes = {{three, 3}, {longAfter, 600}};
    expect(h.game.holes.size() == holes.size(), "the holes of 2 frames or more, and only those");
    for (size_t i = 0; i < holes.size() && i < h.game.holes.size(); ++i)
        expect(h.game.holes[i].frame == holes[i].first && h.game.holes[i].frames == holes[i].second,
               "hole " + std::to_string(i + 1) + " to the frame");
    expect(h.pauses.size() == 1 && h.pauses[0].frame == pauseFrom && h.pauses[0].frames == pauseFrames,
           "the pause's silence, to the frame");
    bool spikeHeard = false, edgeHeard = false, rampHeard = false;
    for (const heard::Click& click : h.game.clicks) {
        spikeHeard = spikeHeard || click.frame == spike || click.frame == spike + 1;
        edgeHeard = edgeHeard || click.frame == longHole || click.frame == longHole + 600;
        rampHeard = rampHeard || std::llabs(click.frame - pauseFrom) < 2 * ramp ||
                    std::llabs(click.frame - pauseFrom - pauseFrames) < 2 * ramp;
    }
    expect(spikeHeard, "the spike heard as a click");
    expect(edgeHeard, "the long hole's hard edges heard as a click");
    expect(!rampHeard, "no click at the pause's ramps");
    expect(h.game.clicks.size() <= 4, "no click but the spike's and the hole's edges");
    expect(h.reference.holes.size() == 1 && h.reference.holes[0].frame == referenceHole &&
               h.reference.holes[0].frames == 100,
           "the reference's hole");
    expect(h.gameHolesWithReference == 0, "no game hole where the reference dropped out");
    // The 3-frame hole lies within a second of the reference's hole, the
    // long hole and its edges on the machine's stall.
    expect(h.stalls.size() == 1 && h.stalled.size() == 1, "only the stall that meets the music");
    expect(h.gameHolesStalled == 1 && h.gameClicksStalled >= 1, "the long hole and its edges on the stall");
    const Hearing unwatched = Hear(session, game, gameClock, reference, referenceClock);
    expect(unwatched.gameHolesAlone == 1 && h.gameHolesAlone == 0 &&
               h.gameClicksAlone == unwatched.gameClicksAlone - h.gameClicksStalled,
           "the long hole and its edges judged only where the machine ran");

    Session spliced = session;
    heard::Sound cut = game;
    SplicePauses(spliced, cut, h.pauses);
    expect(cut.samples == unpaused, "the pause spliced out of the recording");
    const int pausedSteps = pause.resumeStep - pause.step;
    expect(spliced.steps.size() == session.steps.size() - static_cast<size_t>(pausedSteps), "the paused steps dropped");
    const double moved = static_cast<double>(pauseFrames) / RATE;
    expect(std::fabs(spliced.plays[0].call - (play.call - moved)) < 1e-9 &&
               spliced.plays[0].step == StepAt(spliced, spliced.plays[0].call),
           "a play after the pause moved back by its silence");
    expect(std::fabs(spliced.keys[0] - (session.keys[0] - moved)) < 1e-9, "a key after the pause moved back");
    expect(std::fabs(spliced.steps[static_cast<size_t>(pause.step) + 1].time -
                     (session.steps[static_cast<size_t>(pause.resumeStep) + 1].time - moved)) < 1e-9,
           "the step after the resume follows the pause's");

    // A sink running 170 parts per million ahead of the wall clock, recorded
    // for ten minutes in blocks that arrive up to 5 ms late: every frame
    // placed within a millisecond.
    std::mt19937 random(11);
    const double ahead = 170e-6;
    auto truth = [&](double frame) { return 5.0 + frame / RATE * (1.0 - ahead); };
    std::vector<heard::Arrival> drifting;
    for (long long k = 1; k * RECORDER_BLOCK <= 600LL * RATE; ++k)
        drifting.push_back({truth(static_cast<double>(k * RECORDER_BLOCK)) +
                                std::uniform_real_distribution<double>(0.0002, 0.005)(random),
                            k * RECORDER_BLOCK * heard::FRAME_BYTES});
    const heard::Clock fitted = heard::FitClock(drifting);
    double placedWorst = 0.0;
    for (double frame = 0.0; frame <= 600.0 * RATE; frame += 10.0 * RATE)
        placedWorst = std::max(placedWorst, std::fabs(fitted.WallOf(frame) - truth(frame)));
    expect(placedWorst < 0.001, "every frame of a drifting sink's recording placed within 1 ms (" +
                                    std::to_string(placedWorst * 1000.0) + " ms)");

    for (const std::string& miss : misses)
        std::printf("self-test: NOT heard as placed: %s\n", miss.c_str());
    std::printf("self-test: a recording with holes of 1, 3 and 600 frames, a spike, a ramped pause, a reference "
                "with a hole, a sink's clock ahead of the wall clock: %s\n",
                misses.empty() ? "all heard as placed" : "NOT heard as placed");
    return misses.empty();
}

}  // namespace

int SelfTest(const std::string& dataDir)
{
    const bool lineHolds = LineModelHolds();
    Session session;
    session.level = "Ninja";
    session.levelFile = "Base\\Ninja.xml";
    session.initStart = session.initEnd = 100.0;
    session.reset = 101.0;
    LevelMusic music;
    std::string error;
    if (!ReadLevelMusic(dataDir, session.levelFile, music, error)) {
        std::printf("self-test: %s\n", error.c_str());
        return 1;
    }
    const LineModel line = LineModelFor(music.bpm, music.repeat);
    session.cellWidth = line.cellWidth;
    session.lineSpeed = line.speed;
    Stereo parts[4], erase10, erase16, drop;
    const struct {
        std::string file;
        Stereo* voice;
    } files[] = {{music.parts[0], &parts[0]}, {music.parts[1], &parts[1]}, {music.parts[2], &parts[2]},
                 {music.parts[3], &parts[3]}, {music.erases[0], &erase10}, {music.erases[1], &erase16},
                 {music.effects[2], &drop}};
    for (const auto& file : files) {
        std::string name = file.file;
        std::replace(name.begin(), name.end(), '\\', '/');
        if (!RenderVoice(dataDir + "/" + name, *file.voice, error)) {
            std::printf("self-test: %s\n", error.c_str());
            return 1;
        }
    }

    // The song: part 1 once, a gap, part 2 twice, part 3 right after it but
    // with its first 20 ms lost (a drop sound sounding over the hole), part 4
    // right after that.
    const long long songStart = static_cast<long long>((session.reset - session.initEnd + SONG_AFTER_LINE) * RATE) + 333;
    const long long gap = 1234;
    const long long lost = RATE / 50;
    const long long starts[4] = {songStart, songStart + parts[0].Frames() + gap,
                                 songStart + parts[0].Frames() + gap + 2 * parts[1].Frames(),
                                 songStart + parts[0].Frames() + gap + 2 * parts[1].Frames() + parts[2].Frames()};
    const int passes[4] = {1, 2, 1, 1};
    const double seconds = static_cast<double>(starts[3] + parts[3].Frames()) / RATE - (session.reset - session.initEnd);
    const std::vector<int> columns = ColumnsAfterSteps(line, static_cast<int>(seconds / 0.02) + 1);
    for (size_t n = 0; n + 1 < columns.size(); ++n) {
        SessionStep step;
        step.time = session.reset + static_cast<double>(n + 1) * MODULE_STEP_SECONDS;
        step.columns = columns[n];
        session.steps.push_back(step);
    }
    Stereo recording;
    recording.samples.assign(static_cast<size_t>(starts[3] + parts[3].Frames()) * 2, 0.0f);

    // Erase sounds, each called in the step the line enters its half-beat's
    // column in, heard at a known offset from that half-beat of the music;
    // the step lateness is what the float line gives that column (at 96 bpm
    // a column is 15.625 steps: the half-beats 16, 24, 48 and 56, in columns
    // 0 and 8, a whole step late where exact arithmetic has none).
    const struct {
        int halfBeat;
        double offsetMs;
        double latenessMs;
    } erasesPlaced[] = {{3, 0.0, 2.5},    {10, 7.5, 15.0},   {16, 20.0, 20.0}, {17, -3.0, 7.5},
                        {24, 15.25, 20.0}, {35, 31.0, 2.5},  {42, 2.0, 15.0},  {48, 5.0, 20.0},
                        {49, 190.0, 7.5},  {56, -8.0, 20.0}};  // 190 ms: past a quarter beat
    const int stalled = 42;  // the erase called while the recorder was held up
    auto callOf = [&](int boundary) {
        return session.reset + StepEntering(columns, boundary) * MODULE_STEP_SECONDS + 0.0001;
    };

    // The recorder: a block arriving a little after its last frame was
    // heard, those due while it was held up all at once afterwards; the
    // frame 0 heard at initEnd.
    std::mt19937 random(7);
    const double stallFrom = callOf(stalled) - 0.03, stallLength = 0.15;
    std::vector<heard::Arrival> arrivals;
    for (long long k = 0; (k + 1) * RECORDER_BLOCK <= recording.Frames(); ++k) {
        const double due = session.initEnd + static_cast<double>((k + 1) * RECORDER_BLOCK) / RATE;
        double time = due + std::uniform_real_distribution<double>(0.0, 0.005)(random);
        if (k == 3)
            time = due;  // one came at once: the clock is exact
        if (due >= stallFrom && due < stallFrom + stallLength)
            time = stallFrom + stallLength;
        if (!arrivals.empty())
            time = std::max(time, arrivals.back().time);
        arrivals.push_back({time, (k + 1) * RECORDER_BLOCK * heard::FRAME_BYTES});
    }
    const heard::Clock clock = heard::FitClock(arrivals);
    auto heardAt = [&](long long frame) { return session.initEnd + static_cast<double>(frame) / RATE; };

    // A sound with its frame 0 at `frame` (heard from frame `first`), called
    // at `call`; one that starts at once sounds from its call.
    auto place = [&](const std::string& name, const Stereo& voice, long long frame, int volume, int loops, double call,
                     long long first = 0) {
        for (int pass = 0; pass < loops; ++pass)
            AddVoice(recording, voice, frame + pass * voice.Frames(), volume / 255.0, -1, pass == 0 ? first : 0);
        SessionPlay play;
        play.time = play.call = call;
        play.volume = volume;
        play.name = name;
        play.step = StepAt(session, call);
        session.plays.push_back(play);
        return session.plays.size() - 1;
    };
    place(music.parts[0], parts[0], starts[0], 200, passes[0], session.reset);
    for (int i = 1; i < 4; ++i) {
        // Queued on the mixer's clock well ahead: it sounds from its frame,
        // a little before the recording's clock gives that frame's place.
        const double sounds = session.initEnd + static_cast<double>(starts[i]) / RATE + 0.01;
        SessionPlay& play = session.plays[place(music.parts[static_cast<size_t>(i)], parts[i], starts[i], 200,
                                                passes[i], sounds - QUEUED_AHEAD, i == 2 ? lost : 0)];
        play.time = sounds;
        play.clock = static_cast<long long>(sounds * RATE);
        play.ahead = static_cast<long long>(QUEUED_AHEAD * RATE);
    }
    place(music.effects[2], drop, starts[2] - 100, 210, 1,
          session.initEnd + static_cast<double>(starts[2] - 100) / RATE - 0.005);

    const double halfBeat = RATE * 30.0 / music.bpm;
    std::vector<double> offsets;
    const int partHalfBeats = static_cast<int>(std::llround(parts[0].Frames() / halfBeat));
    for (const auto& e : erasesPlaced) {
        const long long anchor = e.halfBeat < partHalfBeats ? starts[0] : starts[1];
        const double beatAt = anchor + (e.halfBeat % partHalfBeats) * halfBeat;
        const long long frame = std::llround(beatAt + e.offsetMs / 1000.0 * RATE);
        const double call = callOf(e.halfBeat);
        if (e.halfBeat == 17)
            place(music.effects[2], drop, frame - 2000, 210, 1, call - 2000.0 / RATE);  // a drop under the erase's start
        place(e.halfBeat % 2 == 0 ? music.erases[1] : music.erases[0], e.halfBeat % 2 == 0 ? erase16 : erase10, frame,
              230, 1, call);
        offsets.push_back((frame - beatAt) / RATE * 1000.0);  // to the frame
    }
    std::sort(session.plays.begin(), session.plays.end(),
              [](const SessionPlay& a, const SessionPlay& b) { return a.time < b.time; });
    session.quit = session.initEnd + static_cast<double>(starts[3] + parts[3].Frames() / 2) / RATE;

    Analysis analysis;
    Analyse(session, recording, clock, dataDir, analysis);
    PrintAnalysis(session, analysis, true);
    std::vector<std::string> misses;
    auto expect = [&](bool held, const std::string& what) {
        if (!held)
            misses.push_back(what);
    };
    expect(lineHolds, "the line model's steps");
    expect(analysis.failure.empty(), "a measured recording");
    expect(analysis.partStarts.size() == 4, "four part starts");
    expect(analysis.erases.size() == std::size(erasesPlaced), "every erase");
    expect(analysis.lineMismatches == 0 && analysis.lineSteps == static_cast<int>(session.steps.size()),
           "the line where the model puts it");
    if (analysis.partStarts.size() == 4) {
        // Silence and skipped frames at each change: the gap, the lost start
        // under a drop sound, a change without a hole.
        const long long silence[4] = {0, gap, lost, 0};
        const long long skipped[4] = {0, 0, lost, 0};
        for (size_t i = 0; i < 4; ++i) {
            const PartStart& start = analysis.partStarts[i];
            expect(start.frame == starts[i], "part start " + std::to_string(i + 1) + " to the frame");
            expect(start.skipped == skipped[i], "the frames skipped at part start " + std::to_string(i + 1));
            expect(i == 0 || start.silence == silence[i], "the silence at part start " + std::to_string(i + 1));
            expect(start.left <= CHANGE_LEFT_MOST, "the music explained at part start " + std::to_string(i + 1));
        }
        expect(analysis.partStarts[0].gap == gap, "the gap in the timeline");
    }
    if (analysis.erases.size() == std::size(erasesPlaced)) {
        for (size_t i = 0; i < analysis.erases.size(); ++i) {
            const EraseFigure& e = analysis.erases[i];
            const std::string which = "the erase at half-beat " + std::to_string(erasesPlaced[i].halfBeat);
            expect(std::fabs(e.raw - offsets[i]) < 1e-6, which + ": its offset");
            expect(std::fabs(e.lateness - erasesPlaced[i].latenessMs) < 0.01, which + ": its step lateness");
            expect(e.column == erasesPlaced[i].halfBeat % LINE_COLUMNS, which + ": its column");
        }
    }
    for (const FoundVoice& voice : analysis.voices) {
        const SessionPlay& play = session.plays[voice.play];
        expect(voice.frame >= 0, "every effect sound");
        expect(voice.frame < 0 || std::fabs(voice.lead - (heardAt(voice.frame) - play.call) * 1000.0) < 1e-6,
               "the lead of " + play.name + " called at " + std::to_string(play.call - session.reset) + " s");
    }
    expect(clock.known && std::fabs(clock.start - session.initEnd) < 1e-9, "the recording's clock from its arrivals");
    for (const std::string& miss : misses)
        std::printf("self-test: NOT as placed: %s\n", miss.c_str());
    std::printf("self-test: four part starts (a gap of %lld frames, a start with its first %lld frames lost under a "
                "drop sound, a change without a hole), %zu erases at known offsets in columns 0, 1, 3, 8 and 10 (one "
                "called while the recorder was held up), every lead from its call to its sound heard: %s\n",
                gap, lost, std::size(erasesPlaced), misses.empty() ? "all found as placed" : "NOT found as placed");
    const bool heardHolds = HearingHolds(parts[0]);
    return misses.empty() && heardHolds ? 0 : 1;
}

}  // namespace tempo
