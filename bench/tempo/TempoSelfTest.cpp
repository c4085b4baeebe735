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
#include "bench/tempo/SoundTap.h"
#include "bench/tempo/TempoAnalysis.h"
#include "tests/support/SoundJudge.h"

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

// A recording as the bench keeps one: the game's and the reference's
// sound, the session, the server side's record.
struct Recorded {
    heard::Sound game, reference;
    Session session;
    HeardRecord record;
};

// Where the base recording holds its music, on the game's recording.
struct Placed {
    long long one = 0;            // a single frame of exact silence where the music crosses zero: no hole
    long long three = 0;          // a place for a hole where the reference held
    long long nearReference = 0;  // a place 50 ms after the reference's hole
    long long spike = 0;
    long long longHole = 0;       // a place for a hard-edged hole of 600 frames
    long long pauseFrom = 0, pauseFrames = 0;
    long long musicEnd = 0;       // the frame after the music's last
};

void Silence(heard::Sound& sound, long long from, long long frames)
{
    std::fill(sound.samples.begin() + 2 * from, sound.samples.begin() + 2 * std::min(from + frames, sound.Frames()), 0.0f);
}

testsupport::MachineStall StallOver(const Recorded& r, long long from, long long to)
{
    const heard::Clock clock = heard::FitClock(r.record.game);
    testsupport::MachineStall stall;
    stall.cpu = 3;
    stall.from = clock.WallOf(static_cast<double>(from)) - 0.005;
    stall.to = clock.WallOf(static_cast<double>(to)) + 0.002;
    return stall;
}

// What the judge must say of the bench's play, filled from the session and
// the record, with one thing done to the base recording.
struct JudgedCase {
    const char* what;
    void (*make)(Recorded& r, const Placed& at);
    heard::Verdict verdict;
    int judgedHoles;   // -1: not checked
    int judgedClicks;  // -1: not checked
    long long holeFrame, holeFrames;  // a hole found to the frame, judged or not; frames 0: none checked
};

const JudgedCase JUDGED_CASES[] = {
    {"the music whole, with a single silent frame and a ramped pause", [](Recorded&, const Placed&) {},
     heard::Verdict::PASS, 0, 0, 0, 0},
    {"a hole of 3 frames where the reference held",
     [](Recorded& r, const Placed& at) { Silence(r.game, at.three, 3); }, heard::Verdict::FAIL, 1, -1, 0, 3},
    {"a hole of 3 frames 50 ms after the reference's own",
     [](Recorded& r, const Placed& at) { Silence(r.game, at.nearReference, 3); }, heard::Verdict::PASS, 0, 0, 0, 3},
    {"a hard-edged hole of 600 frames on a stall of the machine",
     [](Recorded& r, const Placed& at) {
         Silence(r.game, at.longHole, 600);
         r.record.stalls.push_back(StallOver(r, at.longHole, at.longHole + 600));
     },
     heard::Verdict::PASS, 0, 0, 0, 600},
    {"the same where the witnesses got no real-time priority",
     [](Recorded& r, const Placed& at) {
         Silence(r.game, at.longHole, 600);
         r.record.stalls.push_back(StallOver(r, at.longHole, at.longHole + 600));
         r.record.stallsWatched = false;
     },
     heard::Verdict::FAIL, 1, -1, 0, 600},
    {"a spike where the reference held",
     [](Recorded& r, const Placed& at) {
         r.game.samples[static_cast<size_t>(2 * at.spike)] += 0.6f;
         r.game.samples[static_cast<size_t>(2 * at.spike + 1)] += 0.6f;
     },
     heard::Verdict::FAIL, 0, 1, 0, 0},
    {"the music stopping for good a second before the play's end",
     [](Recorded& r, const Placed& at) { Silence(r.game, at.musicEnd - RATE, r.game.Frames()); }, heard::Verdict::FAIL, 1, -1, 0,
     0},
    {"the pause's silence going on 0.3 s past its resume",
     [](Recorded& r, const Placed& at) { Silence(r.game, at.pauseFrom + at.pauseFrames, 3 * RATE / 10); },
     heard::Verdict::FAIL, 1, -1, 0, 0},
    {"the run ending in a pause",
     [](Recorded& r, const Placed& at) {
         Silence(r.game, at.pauseFrom, r.game.Frames());
         r.session.pauses[0].resumeStep = -1;
         r.session.pauses[0].resumeTime = -1.0;
     },
     heard::Verdict::PASS, 0, 0, 0, 0},
};

// The listener's side on recordings made here, judged by the one judge
// through the play the bench fills: music (a song part) with a single
// silent frame in it, a pause that ramps down to silence and up again, 2 s
// of silence recorded past the play's end; beside it a reference sine
// with a hole of its own. Each case does one thing to it (a table above);
// the base's pause is then spliced out of the recording and the session.
bool JudgedAsPlaced(const Stereo& part)
{
    std::vector<std::string> misses;
    auto expect = [&](bool held, const std::string& what) {
        if (!held)
            misses.push_back(what);
    };
    Recorded base;
    Placed at;
    const long long lead = RATE;  // silence before the music
    heard::Sound& game = base.game;
    game.samples.assign(static_cast<size_t>(2 * lead), 0.0f);
    game.samples.insert(game.samples.end(), part.samples.begin(), part.samples.end());
    auto sample = [&](long long frame, int channel) -> float& {
        return game.samples[static_cast<size_t>(2 * frame + channel)];
    };
    // The frame after which the music is loud for a while: a place to cut.
    auto loudAfter = [&](long long from) {
        long long f = from;
        while (std::fabs(sample(f, 0)) < 0.05f || std::fabs(sample(f, 1)) < 0.05f)
            ++f;
        return f;
    };
    // Where the music crosses zero: a silent frame there is music's own.
    auto crossingAfter = [&](long long from) {
        long long f = from;
        while (std::fabs(sample(f, 0)) > 0.002f || std::fabs(sample(f, 1)) > 0.002f)
            ++f;
        return f;
    };
    at.one = crossingAfter(lead + RATE / 2);
    at.three = loudAfter(lead + RATE);
    const long long referenceAt = lead + 2 * RATE;  // where the reference's hole is heard, on the game's recording
    at.nearReference = loudAfter(referenceAt + RATE / 20);
    at.spike = loudAfter(lead + 5 * RATE / 2);
    at.longHole = loudAfter(lead + 3 * RATE);
    at.pauseFrom = lead + 4 * RATE;
    at.pauseFrames = 2 * RATE;
    const long long ramp = RATE / 200;
    sample(at.one, 0) = sample(at.one, 1) = 0.0f;
    // The pause: a ramp down over 5 ms, silence, the music on from there
    // with a ramp up (inserted, as the mixer holds the channel).
    for (long long k = 0; k < ramp; ++k)
        for (int c = 0; c < 2; ++c)
            sample(at.pauseFrom - ramp + k, c) *= static_cast<float>(ramp - k) / static_cast<float>(ramp);
    std::vector<float> held(static_cast<size_t>(2 * at.pauseFrames), 0.0f);
    game.samples.insert(game.samples.begin() + 2 * at.pauseFrom, held.begin(), held.end());
    for (long long k = 0; k < ramp; ++k)
        for (int c = 0; c < 2; ++c)
            sample(at.pauseFrom + at.pauseFrames + k, c) *= static_cast<float>(k + 1) / static_cast<float>(ramp);
    at.musicEnd = game.Frames() - RATE / 20;  // the play ends 50 ms before the part does
    const std::vector<float> unpaused = [&] {
        std::vector<float> out = game.samples;
        out.erase(out.begin() + 2 * at.pauseFrom, out.begin() + 2 * (at.pauseFrom + at.pauseFrames));
        return out;
    }();
    game.samples.insert(game.samples.end(), static_cast<size_t>(4 * RATE), 0.0f);  // recorded past the play

    Session& session = base.session;
    session.reset = 10.0;
    base.record.game = {{session.reset + 0.5, 0}};
    base.record.reference = {{session.reset + 0.3, 0}};
    base.record.stallsWatched = true;
    const heard::Clock gameClock = heard::FitClock(base.record.game);
    session.quit = gameClock.WallOf(static_cast<double>(at.musicEnd));
    for (int k = 0; session.reset + 0.02 * (k + 1) < session.quit; ++k)
        session.steps.push_back({session.reset + 0.02 * (k + 1), -1});
    SessionPause pause;
    pause.time = gameClock.WallOf(static_cast<double>(at.pauseFrom - 400));
    pause.resumeTime = pause.time + static_cast<double>(at.pauseFrames) / RATE;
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
    // with a hole of 100 frames; and the machine stalled once long before
    // the music.
    const heard::Clock referenceClock = heard::FitClock(base.record.reference);
    const long long referenceFrames = game.Frames() + RATE;
    for (long long f = 0; f < referenceFrames; ++f) {
        const float v = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 441.0 * f / RATE + 0.3));
        base.reference.samples.push_back(v);
        base.reference.samples.push_back(v);
    }
    const long long referenceHole =
        static_cast<long long>(referenceClock.FrameOf(gameClock.WallOf(static_cast<double>(referenceAt))));
    Silence(base.reference, referenceHole, 100);
    testsupport::MachineStall early;
    early.from = session.reset - 5.0;
    early.to = early.from + 0.03;
    base.record.stalls.push_back(early);

    for (const JudgedCase& c : JUDGED_CASES) {
        Recorded r = base;
        c.make(r, at);
        const heard::Judgement j = heard::Judge(PlayOf(r.session, r.record, r.game, &r.reference));
        std::string told = j.Summary();
        for (const std::string& line : j.Lines(r.session.reset))
            told += "\n    " + line;
        const std::string name = std::string(c.what) + ": ";
        expect(j.verdict == c.verdict, name + "the verdict (" + told + ")");
        expect(c.judgedHoles < 0 || j.judgedHoles == c.judgedHoles, name + "the game's own holes (" + told + ")");
        expect(c.judgedClicks < 0 || j.judgedClicks == c.judgedClicks, name + "the game's own clicks (" + told + ")");
        bool found = c.holeFrames == 0;
        for (const heard::Heard& hole : j.holes)
            found = found || hole.frames == c.holeFrames;
        expect(found, name + "the hole to the frame (" + told + ")");
        expect(j.referenceHoles == 1 && j.referenceLongest == 100, name + "the reference's hole");
        if (&c == &JUDGED_CASES[0]) {
            expect(j.stallsMet == 0, name + "no stall met the music: the one before it not counted");
            // The pause's silence to the frame, spliced out; one that has
            // less silence than half its time is left in.
            const std::vector<heard::Run> pauses = PauseSilences(r.session, j);
            expect(pauses.size() == 1 && pauses[0].frame == at.pauseFrom && pauses[0].frames == at.pauseFrames,
                   "the pause's silence, to the frame");
            Session spliced = r.session;
            heard::Sound cut = r.game;
            SplicePauses(spliced, cut, pauses);
            cut.samples.resize(unpaused.size());
            expect(cut.samples == unpaused, "the pause spliced out of the recording");
            const int pausedSteps = pause.resumeStep - pause.step;
            expect(spliced.steps.size() == session.steps.size() - static_cast<size_t>(pausedSteps),
                   "the paused steps dropped");
            const double moved = static_cast<double>(at.pauseFrames) / RATE;
            expect(std::fabs(spliced.plays[0].call - (play.call - moved)) < 1e-9 &&
                       spliced.plays[0].step == StepAt(spliced, spliced.plays[0].call),
                   "a play after the pause moved back by its silence");
            expect(std::fabs(spliced.keys[0] - (session.keys[0] - moved)) < 1e-9, "a key after the pause moved back");
            expect(std::fabs(spliced.steps[static_cast<size_t>(pause.step) + 1].time -
                             (session.steps[static_cast<size_t>(pause.resumeStep) + 1].time - moved)) < 1e-9,
                   "the step after the resume follows the pause's");
            Session twice = r.session;
            SessionPause loud = pause;
            loud.time = gameClock.WallOf(static_cast<double>(at.one)) - 0.1;  // its only silence the one frame
            loud.resumeTime = loud.time + 0.5;
            twice.pauses.insert(twice.pauses.begin(), loud);
            const std::vector<heard::Run> found =
                PauseSilences(twice, heard::Judge(PlayOf(twice, r.record, r.game, &r.reference)));
            expect(found.size() == 2 && found[0].frames == 0 && found[1].frames == at.pauseFrames,
                   "a pause over music left in the music");
        }
        if (&c == &JUDGED_CASES[std::size(JUDGED_CASES) - 1])
            expect(PauseSilences(r.session, j)[0].frames == 0, "a pause the run ended in left in the music");
    }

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
        std::printf("self-test: NOT judged as placed: %s\n", miss.c_str());
    std::printf("self-test: the judge through the bench's play, %zu recordings (holes where the reference held and "
                "beside its own, on a stall watched and not, a spike, music that stops for good, a pause's silence "
                "late, a run ending in a pause), a pause spliced out, a sink's clock ahead of the wall clock: %s\n",
                std::size(JUDGED_CASES), misses.empty() ? "all judged as placed" : "NOT judged as placed");
    return misses.empty();
}

// The observer's room: the events that find none are counted, not written.
bool WatchKeepsItsRoom()
{
    CMixWatch watch(2);
    MixEvent event;
    for (int64_t frame = 1; frame <= 3; ++frame) {
        event.frame = frame;
        watch.OnMixEvent(event);
    }
    const std::vector<MixEvent> kept = watch.Events();
    const bool holds = kept.size() == 2 && kept[0].frame == 1 && kept[1].frame == 2 && watch.Dropped() == 1;
    if (!holds)
        std::printf("self-test: the mixer's observer, with room for 2 events of 3, kept %zu and dropped %lld\n",
                    kept.size(), watch.Dropped());
    return holds;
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
    const bool heardHolds = JudgedAsPlaced(parts[0]);
    const bool roomHolds = WatchKeepsItsRoom();
    return misses.empty() && heardHolds && roomHolds ? 0 : 1;
}

}  // namespace tempo
