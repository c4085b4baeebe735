// A desktop's sound server at its worst, with the real game in direct play
// of Robot: its sound goes to a private PulseAudio server
// (tests/support/PulseServer.h) and is recorded from the `rec` sink's
// monitor, beside the reference, a plain paplay of a sine on the `ref` sink
// recorded the same way, which shows what the server did to a plain client
// at the same moments. The server is killed and started again mid-game,
// stopped for ten seconds mid-game, stopped before the game starts, and
// stopped through game over and OK; the game is driven by its keys and
// buttons and judged by its screen, its sound, its log and its end.
//
// The song's clock through a lost server. Robot's first part (12 s) loops
// for as long as the player earns no advance (no key is pressed), so the
// part's phase (its frame heard at a moment) tells the song's clock. The
// recorded music is the part's own frames: the game mixes at the sink's
// rate into a float sink, so nothing resamples them, and a stretch of the
// recording set against the part decoded from its file matches it at one
// frame (tests/support/SongPhase.h; the match is 1.000 where only the part
// plays). Each recording's frames are placed on the wall clock by its
// arrivals (heard::FitClock), so a stretch gives the wall time at which the
// part's frame 0 was heard: the song's origin, modulo the part's length.
// While the song's clock runs in real time the origin stays where it is, and
// whatever time the clock loses or gains moves it by as much: a clock that
// stood still through a silence of S seconds moves it S later, one that ran
// 1.42 times fast 0.42 S earlier. One stretch is placed just before the
// kill on the old server's recording and one after the music is back on
// the new server's, and the origin may move by 1 % of the silence and by
// what else moves it:
// - the frames the lost stream held: the game had pulled them, the server
//   died before playing them, and they are never heard, so the music after
//   the return is that much ahead. The server says how much its stream holds
//   (its buffer and its sink's latency, pactl; about 24 ms and 0 to 7 ms
//   here), sampled while the game plays before the kill;
// - the two recordings' clocks and the stream's fill between samples, within
//   CLOCK_FIT_SECONDS (parec's blocks are 10 ms, and the arrival soonest
//   after its frames is within a few ms of them).
// The part repeats itself from bar to bar, so a phase counts only where its
// match stands clear of the best match at any other frame, and a clock error
// of a whole part's length (12 s, four times the silence) would not be seen.
// A case of its own sets this measurement against recordings made here
// from the part with a gap whose clock ran on, stood still or ran fast, and
// shows that it tells them apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Listening.h"
#include "Play.h"
#include "Session.h"
#include "tests/support/HeardSound.h"
#include "tests/support/PulseServer.h"
#include "tests/support/SongPhase.h"

using namespace e2e;

namespace {

const char* const ROBOT = "1024F -Base\\Robot.xml";
const char* const FIRST_PART = "/data/Base/Music/robot_song_part1.ogg";
const char* const LOST_LINE = "Sound: the audio device was lost; playing on the silent output until it is back";
const char* const NO_ANSWER_LINE =
    "Sound: the audio device does not answer; playing on the silent output until it does";
const char* const BACK_LINE = "Sound: the audio device is back";
const char* const LOG_FOOTER = "Plindor engine runtime log - end of session";

const double REFERENCE_SECONDS = 90.0;
// Music is heard from a frame on which this much sound follows without a
// hole (a run of exact silence of 2 frames or more): a stream's first pulls
// played before its sink waits are not yet the music back.
const double MUSIC_SECONDS = 0.25;
const double HEARING_PATIENCE_SECONDS = 10.0;  // times PATIENCE, for anything to be heard at all

// The server killed this long after the board shows, and started again
// this long after that.
const double KILL_AFTER_SECONDS = 8.0;
const double RESTART_AFTER_SECONDS = 1.0;
// The game's music heard again within this of the server's return. A new
// server's null sink may hold every new stream up to 2 s; where the
// reference, started as soon as the server answered, was held longer, the
// game has the output's retry (about once a second) beyond it.
const double BACK_WITHIN_SECONDS = 3.0;
const double RETRY_SECONDS = 1.0;
// The song's clock in the silence.
const double CLOCK_SHARE = 0.01;
const double CLOCK_FIT_SECONDS = 0.015;
const long long STRETCH_FRAMES = 65536;  // 1.5 s
const double EDGE_SECONDS = 0.1;  // what lies this near a recording's end (the server dying) or a hole, left out
const double NULL_SINK_CATCH_UP_SECONDS = 0.25;  // a stop in a stream's first second: see its case
const double STEADY_SECONDS = 0.5;              // the new stream's first pulls and its wait, left out
const double MATCH_LEAST = 0.9;
const double SHORT_MATCH_LEAST = 0.3;  // a quarter of a second at the song's start, placed within a window
const double MATCH_CLEAR = 0.03;                // over the best match elsewhere in the part

// The game's device has answered (it has played half a second) once this
// much of its music was heard: a server stopped before then holds the
// song's start, as one whose sink is slow to wake does.
const double ANSWERED_SECONDS = 1.0;
// The server stopped this long mid-game; the music back within this of its
// continuing (or of the reference's return, the retry beside).
const double STOP_SECONDS = 10.0;
const double BACK_AFTER_CONTINUE_SECONDS = 3.0;

// The first frame with a stopped server, and the program's end after OK:
// within 3 s, or this little later than with the server well in the same
// run, where that was slow already.
const double FIRST_FRAME_SECONDS = 3.0;
const double FIRST_FRAME_BESIDE_WELL_SECONDS = 1.0;
const double END_SECONDS = 3.0;
const double END_BESIDE_WELL_SECONDS = 1.0;

// The music the recording received after the wall time `since`: its first
// frame, among those that arrived after `since`, from which `seconds` of
// sound follow without a hole, and in *arrived when the block holding that
// frame arrived (the frame had been heard by then). Arrivals, not the
// recording's clock: a sink that continues after a stop renders the time it
// missed at once, and places on its clock frames it played only after the
// continuing. -1 when the recording holds no such music.
long long MusicArrivedAfter(const Recording& h, double since, double* arrived, double seconds = MUSIC_SECONDS)
{
    long long f = -1;
    for (size_t i = 0; i < h.arrivals.size() && f < 0; ++i)
        if (h.arrivals[i].time > since)
            f = i == 0 ? 0 : h.arrivals[i - 1].bytes / heard::FRAME_BYTES;
    if (f < 0)
        return -1;
    const long long need = static_cast<long long>(seconds * heard::RATE);
    long long from = -1;
    for (long long run = 0; f < h.sound.Frames() && from < 0; ++f) {
        const bool hole = h.sound.Silent(f) && (f + 1 >= h.sound.Frames() || h.sound.Silent(f + 1) ||
                                                (f > 0 && h.sound.Silent(f - 1)));
        run = hole ? 0 : run + 1;
        if (run >= need)
            from = f - need + 1;
    }
    if (from < 0)
        return -1;
    for (const heard::Arrival& arrival : h.arrivals)
        if (arrival.bytes / heard::FRAME_BYTES > from) {
            *arrived = arrival.time;
            break;
        }
    return from;
}

// Waits until the recording has received `seconds` of music after `since`;
// when its first frame arrived in *at, and that frame in *frame when given.
// `recording` reads the recording as it is now.
bool WaitForMusic(const std::function<Recording()>& recording, double since, double* at,
                  double seconds = MUSIC_SECONDS, long long* frame = nullptr)
{
    const double end = Now() + HEARING_PATIENCE_SECONDS * PATIENCE;
    for (;;) {
        const long long from = MusicArrivedAfter(recording(), since, at, seconds);
        if (from >= 0) {
            if (frame != nullptr)
                *frame = from;
            return true;
        }
        if (Now() > end)
            return false;
        Sleep(0.05);
    }
}

// The sound output's lines of the log, for the case's output.
std::string SoundLines(const std::string& log)
{
    std::string lines;
    for (size_t at = log.find("Sound: "); at != std::string::npos; at = log.find("Sound: ", at + 1))
        lines += "  " + log.substr(at, log.find('\n', at) - at) + "\n";
    return lines;
}

// The song's origin at one stretch of a recording: the wall time at which
// the part's frame 0 was heard, modulo the part.
struct Origin {
    bool found = false;
    double wall = 0.0;   // the stretch's first frame, on the wall clock
    heard::Phase phase;
    double origin = 0.0;
};

// A phase placed clear of the part's other frames, matching at least `least`.
bool PhaseClear(const heard::Phase& phase, double least)
{
    return phase.found && phase.match >= least && phase.match - phase.rival >= MATCH_CLEAR;
}

Origin OriginAt(const heard::CPartPhase& part, const Recording& h, long long from)
{
    Origin o;
    o.phase = part.Find(h.sound, from, STRETCH_FRAMES);
    o.found = PhaseClear(o.phase, MATCH_LEAST);
    o.wall = h.clock.WallOf(static_cast<double>(from));
    o.origin = o.wall - static_cast<double>(o.phase.frame) / heard::RATE;
    return o;
}

// The recording with its clock fitted to the arrivals whose time `side`
// holds true of alone.
Recording SideOfTheStop(const Recording& h, const std::function<bool(double)>& side)
{
    Recording out;
    out.sound = h.sound;
    for (const heard::Arrival& arrival : h.arrivals)
        if (side(arrival.time))
            out.arrivals.push_back(arrival);
    out.clock = heard::FitClock(out.arrivals);
    return out;
}

// The song's clock across a lost server: the origin before the kill (on the
// old server's recording of the game) against the origin once the music is
// back (on the new server's, heard from the wall time `back`), the frames
// the lost stream held (`held` seconds) allowed for.
struct SongClock {
    std::string error;  // empty when both origins were found
    Origin before, after;
    double silence = 0.0;  // from the last sound on the old server to the music on the new one
    double moved = 0.0;    // how far the origin moved, in [-part / 2, part / 2)
    double expected = 0.0;
    double tolerance = 0.0;
    bool Holds() const { return error.empty() && std::fabs(moved - expected) <= tolerance; }
    std::string Told() const
    {
        char text[400];
        std::snprintf(text, sizeof text,
                      "before: phase %.3f s (match %.4f, %.4f elsewhere); after: phase %.3f s (match %.4f, %.4f "
                      "elsewhere); silence %.3f s; the song's origin moved %+.1f ms, %+.1f ms expected (the lost "
                      "stream's frames), within %.1f ms",
                      static_cast<double>(before.phase.frame) / heard::RATE, before.phase.match, before.phase.rival,
                      static_cast<double>(after.phase.frame) / heard::RATE, after.phase.match, after.phase.rival,
                      silence, moved * 1000.0, expected * 1000.0, tolerance * 1000.0);
        return error.empty() ? std::string(text) : error + " (" + text + ")";
    }
};

// The origin just before the server went, on its recording of the game;
// *lastHeard is the wall time of its last sound.
Origin OriginBeforeLoss(const heard::CPartPhase& part, const Recording& before, double* lastHeard, std::string& error)
{
    const heard::Span sound = heard::SoundSpan(before.sound);
    const long long from =
        sound.to - static_cast<long long>(EDGE_SECONDS * heard::RATE) - STRETCH_FRAMES;
    if (!before.clock.known || from < sound.from) {
        error = "too little of the game's music before the server went";
        return Origin();
    }
    *lastHeard = before.clock.WallOf(static_cast<double>(sound.to));
    return OriginAt(part, before, from);
}

// The origin once the music is back on the new server's recording, from
// its frame `steady` on, where music without a hole begins that lasts
// STEADY_SECONDS and a stretch: the new stream's first pulls and its wait
// for its sink left out.
Origin OriginAfterReturn(const heard::CPartPhase& part, const Recording& after, long long steady, std::string& error)
{
    const long long from = steady + static_cast<long long>(STEADY_SECONDS * heard::RATE);
    if (!after.clock.known || from + STRETCH_FRAMES > after.sound.Frames()) {
        error = "too little of the game's music after the server's return";
        return Origin();
    }
    return OriginAt(part, after, from);
}

SongClock CompareOrigins(const heard::CPartPhase& part, const Origin& before, double lastHeard, const Origin& after,
                         double back, double held)
{
    SongClock clock;
    clock.before = before;
    clock.after = after;
    clock.silence = back - lastHeard;
    clock.moved = heard::Wrapped(after.origin - before.origin, static_cast<double>(part.Length()) / heard::RATE);
    clock.expected = -held;
    clock.tolerance = CLOCK_SHARE * clock.silence + CLOCK_FIT_SECONDS;
    if (!before.found || !after.found)
        clock.error = "the first part's phase was not found clear of its other bars";
    return clock;
}

SongClock MeasureSongClock(const heard::CPartPhase& part, const Recording& before, const Recording& after, double back,
                           long long steady, double held)
{
    SongClock clock;
    double lastHeard = 0.0;
    const Origin first = OriginBeforeLoss(part, before, &lastHeard, clock.error);
    if (!clock.error.empty())
        return clock;
    const Origin second = OriginAfterReturn(part, after, steady, clock.error);
    if (!clock.error.empty())
        return clock;
    return CompareOrigins(part, first, lastHeard, second, back, held);
}

// The part as the game decodes it, looped.
std::unique_ptr<heard::CPartPhase> FirstPart(std::string& error)
{
    heard::Sound part;
    if (!heard::DecodeFile(std::string(PLINDOR_SOURCE_DIR) + FIRST_PART, part, error))
        return nullptr;
    return std::make_unique<heard::CPartPhase>(part, STRETCH_FRAMES);
}

// The falling piece on the board: the two columns side by side whose
// topmost squares inside the board's rows begin at one height, the highest
// such pair, and the screen row where they begin. None while the piece waits
// above the board. A square is told from the well by the median luma across
// the middle of its column (the well's is about 25, a black square's 40 to
// 90, a white one's about 200), over most of a square's height, so that the
// well's grid lines, one pixel high, count for nothing. The timer line and
// the trail it leaves behind it are cyan (green half again the red and
// more), the squares grey: the line's pixels count as the well's, as the
// trail, some thirty pixels wide, lifts a column's median above a square's
// and, beside a piece at the board's top, once passed for the piece's other
// column.
struct PieceSeen {
    bool seen = false;
    int column = -1;
    int top = 0;
};

const int SQUARE_LUMA = 34;

// The screen row where the topmost square of a board column begins; -1
// when the column holds none.
int ColumnTop(const Image& image, const View& view, int column)
{
    const Board board = BoardFor(view.width);
    const int top = CellRect(board, 0, 9).y;
    const int bottom = CellRect(board, 0, 0).y + board.cell;
    const Rect strip = Clip(image, view.Back({board.originX + column * board.cell + board.cell / 6, top,
                                              board.cell * 2 / 3, bottom - top}));
    std::vector<int> square(static_cast<size_t>(strip.h) + 1, 0);  // running count of square-like rows
    std::vector<int> row(static_cast<size_t>(std::max(strip.w, 1)));
    for (int y = 0; y < strip.h; ++y) {
        for (int x = 0; x < strip.w; ++x) {
            const uint32_t p = image.At(strip.x + x, strip.y + y);
            row[static_cast<size_t>(x)] = 2 * Green(p) > 3 * Red(p) ? 0 : Luma(p);
        }
        std::nth_element(row.begin(), row.begin() + static_cast<long>(row.size() / 2), row.end());
        square[static_cast<size_t>(y) + 1] =
            square[static_cast<size_t>(y)] + (strip.w > 0 && row[row.size() / 2] >= SQUARE_LUMA ? 1 : 0);
    }
    const int run = static_cast<int>(board.cell * view.scale * 3 / 4);
    for (int y = 0; y + run <= strip.h; ++y)
        if (square[static_cast<size_t>(y + run)] - square[static_cast<size_t>(y)] >= run * 4 / 5)
            return strip.y + y;
    return -1;
}

PieceSeen FallingPiece(const Image& image, const View& view)
{
    PieceSeen piece;
    int tops[16];
    for (int column = 0; column < 16; ++column)
        tops[column] = ColumnTop(image, view, column);
    for (int column = 0; column + 1 < 16; ++column) {
        const int a = tops[column], b = tops[column + 1];
        if (a < 0 || b < 0 || std::abs(a - b) > 4 || (piece.seen && std::min(a, b) >= piece.top))
            continue;
        piece.seen = true;
        piece.column = column;
        piece.top = std::min(a, b);
    }
    return piece;
}

// Clicks the button of a form at the origin; the time just before the
// press, after the pointer has come to the button.
double PressButton(Case& c, const View& view, const FormLook& form, const std::string& name)
{
    int x = 0, y = 0;
    ButtonCentre(view, form, name, 0, 0, x, y);
    return c.Click(x, y);
}

class SoundServerFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools(MissingTools() + " " + testsupport::MissingPulseTools()))
            return;
        std::string error;
        ASSERT_TRUE(m_server.Start(error)) << error;
    }

    // The case's world, the game's sound to the server's `rec` sink.
    std::unique_ptr<Case> MakeCase(const std::string& name)
    {
        auto c = std::make_unique<Case>(name);
        c->AddEnvironment(m_server.GameEnvironment());
        return c;
    }

    // Starts the game in direct play of Robot and waits for its board:
    // false with the failure reported when it does not show. *started and
    // *drawn (when given) are the wall times of the start and of the first
    // screenshot that showed the board.
    bool StartRobot(Case& c, View& view, double* started = nullptr, double* drawn = nullptr)
    {
        const double start = Now();
        EXPECT_TRUE(c.StartGame(ROBOT));
        Rect window;
        if (!c.GameWindow(window, 20.0 * PATIENCE)) {
            ADD_FAILURE() << "no game window: " << c.GameOutput();
            return false;
        }
        view = WindowView(window, 1024);
        Park(c, view);
        // The time a screenshot is back, that of the first to show the board
        // (kept as board.png).
        for (const double end = Now() + 30.0 * PATIENCE; Now() < end; Sleep(0.01)) {
            const Image shot = c.Shot();
            const double at = Now();
            if (shot.Empty() || !BoardDrawn(shot, view))
                continue;
            WritePng(c.Dir() + "/board.png", shot);
            if (started != nullptr)
                *started = start;
            if (drawn != nullptr)
                *drawn = at;
            return true;
        }
        ADD_FAILURE() << "no board: " << c.GameOutput();
        return false;
    }

    testsupport::CPulseServer m_server;
};

}  // namespace

// The song's clock finder itself, on recordings made here: the first part
// at the game's volume with a drop sound over it, heard for 5 s; a silence
// of 3 s, in which the old stream's last 24 ms are lost; then the part
// again from where a clock that ran on puts it, or one that ran 0.5 % fast,
// stood still, ran 1.42 times fast (as a lost device SDL called back every
// 2 ms did) or 2 % fast. The cases' own measurement passes the first two
// and fails the others.
TEST(SoundServerFaultsClock, TheFinderTellsAClockThatRanOnFromOneThatStoodStillOrRanFast)
{
    std::string error;
    heard::Sound partSound;
    ASSERT_TRUE(heard::DecodeFile(std::string(PLINDOR_SOURCE_DIR) + FIRST_PART, partSound, error)) << error;
    const heard::CPartPhase part(partSound, STRETCH_FRAMES);
    const long long length = part.Length();
    const double held = 0.024;
    const double silence = 3.0;
    const long long startPhase = 200000;
    const double start = 1000.0;  // the wall time of the first recording's first frame
    const double songGain = 88.0 / 255.0, dropGain = 46.0 / 255.0;
    // Frames of the part from a phase after `lead` seconds of silence, with
    // a drop (a thud: a decaying low tone and its click) 1 s before the
    // end, and arrivals in 10 ms blocks a few ms after their frames.
    auto record = [&](long long phase, double lead, double seconds, double wall) {
        Recording h;
        const long long leadFrames = static_cast<long long>(lead * heard::RATE);
        const long long frames = static_cast<long long>(seconds * heard::RATE);
        h.sound.samples.assign(static_cast<size_t>(2 * frames), 0.0f);
        for (long long f = leadFrames; f < frames; ++f)
            for (int ch = 0; ch < 2; ++ch)
                h.sound.samples[static_cast<size_t>(2 * f + ch)] = static_cast<float>(
                    songGain * partSound.samples[static_cast<size_t>(2 * ((phase + f - leadFrames) % length) + ch)]);
        const long long drop = frames - heard::RATE;
        for (long long f = 0; f < heard::RATE * 3 / 10; ++f) {
            const double t = static_cast<double>(f) / heard::RATE;
            const double click = 0.3 * std::sin(2.0 * M_PI * 1800.0 * t) * std::exp(-t * 60.0);
            const double v = dropGain * std::exp(-t * 15.0) * (std::sin(2.0 * M_PI * 90.0 * t) + click);
            for (int ch = 0; ch < 2; ++ch)
                h.sound.samples[static_cast<size_t>(2 * (drop + f) + ch)] += static_cast<float>(v);
        }
        std::vector<heard::Arrival> arrivals;
        for (long long f = 441; f <= frames; f += 441) {
            const double late = 0.002 + 0.003 * static_cast<double>((f / 441) % 3);
            arrivals.push_back({wall + static_cast<double>(f) / heard::RATE + late, f * heard::FRAME_BYTES});
        }
        h.clock = heard::FitClock(arrivals);
        return h;
    };
    const double beforeSeconds = 5.0;
    const Recording before = record(startPhase, 0.0, beforeSeconds, start);
    double lastHeard = 0.0;
    const Origin first = OriginBeforeLoss(part, before, &lastHeard, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(first.found) << "match " << first.phase.match << ", " << first.phase.rival << " elsewhere";
    const double afterLead = 0.3;  // the new recording starts before the music is back
    const double back = lastHeard + silence;
    struct Variant {
        const char* clock;
        double rate;  // the song's clock in the silence, against real time
        bool holds;
    };
    const Variant variants[] = {{"ran on", 1.0, true},       {"ran 0.5 % fast", 1.005, true},
                                {"stood still", 0.0, false}, {"ran 1.42 times fast", 1.42, false},
                                {"ran 2 % fast", 1.02, false}};
    for (const Variant& v : variants) {
        // The lost stream's frames were pulled and never heard: the part
        // is that much further on when it is heard again.
        const double advanced = beforeSeconds + v.rate * silence + held;
        const long long phase = (startPhase + static_cast<long long>(advanced * heard::RATE)) % length;
        const Recording after = record(phase, afterLead, afterLead + STEADY_SECONDS + 2.5, back - afterLead);
        const Origin second = OriginAfterReturn(part, after, static_cast<long long>(afterLead * heard::RATE), error);
        ASSERT_TRUE(error.empty()) << error;
        const SongClock clock = CompareOrigins(part, first, lastHeard, second, back, held);
        EXPECT_TRUE(clock.error.empty()) << v.clock << ": " << clock.Told();
        EXPECT_EQ(clock.Holds(), v.holds) << "a song's clock that " << v.clock << ": " << clock.Told();
        std::printf("a song's clock that %s: %s\n", v.clock, clock.Told().c_str());
    }
}

// Killed 8 s into the game and started again a second later on the same
// folder and socket: the game's music is heard again within 3 s of the
// server's return, on the song's own time (the first part's phase moved
// only by the frames the lost stream held), and the log says once that the
// device was lost and once that it is back. The game then quits as ever.
TEST_F(SoundServerFaults, AKilledServerStartedAgainHasTheMusicBackOnTheSongsOwnTime)
{
    std::unique_ptr<Case> c = MakeCase("SoundServerKilled");
    ASSERT_TRUE(c->Ready()) << c->Error();
    std::string error;
    CListening before(c->Dir(), "before", REFERENCE_SECONDS);
    ASSERT_TRUE(before.Start(m_server, error)) << error;
    View view;
    double drawn = 0.0;
    ASSERT_TRUE(StartRobot(*c, view, nullptr, &drawn));
    // What the game's stream holds, as the server says, over the seconds
    // before the kill (a new stream's first second holds more, while its
    // sink wakes).
    std::vector<double> holds;
    while (Now() - drawn < KILL_AFTER_SECONDS) {
        const double latency = testsupport::StreamLatency(m_server, "Plindor");
        if (latency >= 0.0 && Now() - drawn >= KILL_AFTER_SECONDS / 2)
            holds.push_back(latency);
        Sleep(0.25);
    }
    ASSERT_FALSE(holds.empty()) << "the server listed no stream of the game's";
    std::sort(holds.begin(), holds.end());
    const double held = holds[holds.size() / 2];

    m_server.Kill();
    const double killed = Now();
    before.Stop();
    Sleep(RESTART_AFTER_SECONDS);
    ASSERT_TRUE(m_server.StartAgain(error)) << error;
    const double returned = Now();
    CListening after(c->Dir(), "after", REFERENCE_SECONDS);
    ASSERT_TRUE(after.Start(m_server, error)) << error;
    double back = 0.0, referenceBack = 0.0;
    ASSERT_TRUE(WaitForMusic([&] { return after.Reference(); }, returned, &referenceBack))
        << "the reference was not heard on the new server";
    EXPECT_TRUE(WaitForMusic([&] { return after.Game(); }, returned, &back))
        << "the game's music was not heard on the new server: " << c->LogText();
    // Enough of it to place the part's phase past the new stream's start.
    double steadyAt = 0.0;
    long long steady = -1;
    EXPECT_TRUE(WaitForMusic([&] { return after.Game(); }, returned, &steadyAt,
                             STEADY_SECONDS + static_cast<double>(STRETCH_FRAMES) / heard::RATE + EDGE_SECONDS,
                             &steady))
        << "the game's music on the new server did not go on for the phase to be placed";
    EXPECT_TRUE(WaitForLogLine(*c, BACK_LINE, HEARING_PATIENCE_SECONDS)) << c->LogText();
    after.Stop();
    ASSERT_TRUE(c->GameRunning()) << c->GameOutput();
    QuitGame(*c, view, "quit");
    ExpectExit(*c, 0, 20.0);

    std::printf("killed %.3f s after the board showed; the server back %.3f s later; the game's music heard %.3f s "
                "after that, the reference's %.3f s; the game's stream held %.1f ms; the log:\n%s",
                killed - drawn, returned - killed, back - returned, referenceBack - returned, held * 1000.0,
                SoundLines(c->LogText()).c_str());
    if (back > 0.0) {
        EXPECT_LE(back - returned, std::max(BACK_WITHIN_SECONDS, referenceBack - returned + RETRY_SECONDS))
            << "the music came back " << back - returned << " s after the server, the reference "
            << referenceBack - returned << " s after it";
    }
    const std::string log = c->LogText();
    EXPECT_EQ(Occurrences(log, LOST_LINE), 1u) << log;
    EXPECT_EQ(Occurrences(log, BACK_LINE), 1u) << log;

    std::unique_ptr<heard::CPartPhase> part = FirstPart(error);
    ASSERT_TRUE(part != nullptr) << error;
    ASSERT_GE(steady, 0);
    const SongClock clock = MeasureSongClock(*part, before.Game(), after.Game(), back, steady, held);
    std::printf("the song's clock: %s\n", clock.Told().c_str());
    EXPECT_TRUE(clock.Holds()) << clock.Told();
}

// Stopped 10 s mid-game, as a server hung on a device: the picture goes
// on (the falling piece moves down) and so do the keys (Left moves it), the
// reference shows that the server answered nothing meanwhile, and after it
// continues the game's music is heard again within 3 s (or of the
// reference's, the retry beside). The log says once that the device did not
// answer and once that it is back.
TEST_F(SoundServerFaults, AStoppedServerLeavesThePictureAndTheKeysGoingAndTheMusicComesBack)
{
    std::unique_ptr<Case> c = MakeCase("SoundServerStopped");
    ASSERT_TRUE(c->Ready()) << c->Error();
    std::string error;
    CListening listening(c->Dir(), "play", REFERENCE_SECONDS);
    ASSERT_TRUE(listening.Start(m_server, error)) << error;
    View view;
    double started = 0.0;
    ASSERT_TRUE(StartRobot(*c, view, &started));
    double heardAt = 0.0;
    ASSERT_TRUE(WaitForMusic([&] { return listening.Game(); }, started, &heardAt, ANSWERED_SECONDS))
        << "the game's music was not heard: " << c->LogText();

    ASSERT_TRUE(m_server.Freeze());
    const double frozen = Now();
    // A piece in the board's top two rows, then lower in the same columns,
    // then one column over after a key, all while the server is stopped. So
    // high, the piece has more than a square to fall before it meets the
    // few squares landed so far.
    const double deadline = frozen + STOP_SECONDS - 0.5;
    auto left = [&] { return std::max(0.0, deadline - Now()) / PATIENCE; };
    const int cell = static_cast<int>(BoardFor(1024).cell * view.scale);
    const int high = view.Back(CellRect(BoardFor(1024), 0, 8)).y;
    PieceSeen first, lower, moved;
    const bool inBoard = Await(*c, "stopped-piece", left(), [&](const Image& i) {
        first = FallingPiece(i, view);
        return first.seen && first.top < high;
    });
    EXPECT_TRUE(inBoard) << "no falling piece in the board's top rows while the server was stopped";
    if (inBoard) {
        EXPECT_TRUE(Await(*c, "stopped-piece-lower", left(), [&](const Image& i) {
            lower = FallingPiece(i, view);
            return lower.seen && lower.column == first.column && lower.top >= first.top + cell / 2;
        })) << "the piece did not fall while the server was stopped";
        const bool toLeft = lower.column > 0;
        const int towards = toLeft ? -1 : 1;
        c->Key(toLeft ? "Left" : "Right");
        EXPECT_TRUE(Await(*c, "stopped-piece-moved", left(), [&](const Image& i) {
            moved = FallingPiece(i, view);
            return moved.seen && moved.column == lower.column + towards && moved.top >= lower.top;
        })) << "the key did not move the piece while the server was stopped";
    }
    const double checked = Now();
    while (Now() - frozen < STOP_SECONDS)
        Sleep(0.05);
    ASSERT_TRUE(m_server.Continue());
    const double continued = Now();
    EXPECT_FALSE(listening.ReferenceArrivedBetween(frozen + 0.1, continued - 0.1))
        << "the reference was recorded while the server was stopped: it was not";

    double back = 0.0, referenceBack = 0.0;
    EXPECT_TRUE(WaitForMusic([&] { return listening.Reference(); }, continued, &referenceBack))
        << "the reference was not heard after the server continued";
    EXPECT_TRUE(WaitForMusic([&] { return listening.Game(); }, continued, &back))
        << "the game's music was not heard after the server continued: " << c->LogText();
    EXPECT_TRUE(WaitForLogLine(*c, BACK_LINE, HEARING_PATIENCE_SECONDS)) << c->LogText();
    listening.Stop();
    ASSERT_TRUE(c->GameRunning()) << c->GameOutput();
    QuitGame(*c, view, "quit");
    ExpectExit(*c, 0, 20.0);

    std::printf("stopped %.1f s; the picture's checks took %.3f s of it; the game's music heard %.3f s after the "
                "server continued, the reference's %.3f s; the log:\n%s",
                continued - frozen, checked - frozen, back - continued, referenceBack - continued,
                SoundLines(c->LogText()).c_str());
    if (back > 0.0) {
        EXPECT_LE(back - continued,
                  std::max(BACK_AFTER_CONTINUE_SECONDS, referenceBack - continued + RETRY_SECONDS));
    }
    const std::string log = c->LogText();
    EXPECT_EQ(Occurrences(log, NO_ANSWER_LINE), 1u) << log;
    EXPECT_EQ(Occurrences(log, BACK_LINE), 1u) << log;
    EXPECT_EQ(Occurrences(log, LOST_LINE), 0u) << log;
}

// Stopped before the game starts: the game's board shows as soon as it
// does with the server well (the same game started just before on the same
// server, in the same run), and within 3 s; once the server continues, the
// game's music is heard.
TEST_F(SoundServerFaults, AServerStoppedBeforeTheStartDelaysNeitherTheFirstFrameNorTheMusicAfter)
{
    std::unique_ptr<Case> c = MakeCase("SoundServerStoppedAtStart");
    ASSERT_TRUE(c->Ready()) << c->Error();
    std::string error;
    CListening listening(c->Dir(), "play", REFERENCE_SECONDS);
    ASSERT_TRUE(listening.Start(m_server, error)) << error;
    View view;
    double started = 0.0, drawn = 0.0;
    ASSERT_TRUE(StartRobot(*c, view, &started, &drawn));
    const double well = drawn - started;
    double heardAt = 0.0;
    EXPECT_TRUE(WaitForMusic([&] { return listening.Game(); }, started, &heardAt))
        << "the game's music was not heard with the server well: " << c->LogText();
    c->StopGame();

    ASSERT_TRUE(m_server.Freeze());
    const double frozen = Now();
    ASSERT_TRUE(StartRobot(*c, view, &started, &drawn));
    const double stopped = drawn - started;
    ASSERT_TRUE(c->GameRunning()) << c->GameOutput();
    const double firstLimit = std::max(FIRST_FRAME_SECONDS, well + FIRST_FRAME_BESIDE_WELL_SECONDS);
    EXPECT_LE(stopped, firstLimit) << "the board showed " << stopped << " s after the start with the server "
                                   << "stopped, " << well << " s with it well";
    EXPECT_FALSE(listening.ReferenceArrivedBetween(frozen + 0.1, Now() - 0.1))
        << "the reference was recorded while the server was stopped: it was not";
    ASSERT_TRUE(m_server.Continue());
    const double continued = Now();
    double back = 0.0, referenceBack = 0.0;
    EXPECT_TRUE(WaitForMusic([&] { return listening.Reference(); }, continued, &referenceBack))
        << "the reference was not heard after the server continued";
    EXPECT_TRUE(WaitForMusic([&] { return listening.Game(); }, continued, &back))
        << "the game's music was not heard after the server continued: " << c->LogText();
    listening.Stop();
    ASSERT_TRUE(c->GameRunning()) << c->GameOutput();
    QuitGame(*c, view, "quit");
    ExpectExit(*c, 0, 20.0);
    std::printf("the board showed %.3f s after the start with the server well, %.3f s with it stopped; the game's "
                "music heard %.3f s after the server continued, the reference's %.3f s; the log:\n%s",
                well, stopped, back - continued, referenceBack - continued, SoundLines(c->LogText()).c_str());
    if (back > 0.0) {
        EXPECT_LE(back - continued,
                  std::max(BACK_AFTER_CONTINUE_SECONDS, referenceBack - continued + RETRY_SECONDS));
    }
}

// Stopped through game over and OK in direct play: the pieces dropped to
// the top, Continue, the name entry's OK, and the program ends while the
// server is still stopped, within 3 s of OK and as soon as the same game
// ends after its last click with the server well (quit from its pause form
// just before, in the same run), with 0 and its log whole (its footer last,
// the device's silence said in it).
TEST_F(SoundServerFaults, AServerStoppedThroughGameOverLetsTheProgramEndAtOnceAfterOK)
{
    std::unique_ptr<Case> c = MakeCase("SoundServerStoppedAtTheEnd");
    ASSERT_TRUE(c->Ready()) << c->Error();
    std::string error;
    CListening listening(c->Dir(), "play", REFERENCE_SECONDS);
    ASSERT_TRUE(listening.Start(m_server, error)) << error;
    View view;
    double started = 0.0;
    ASSERT_TRUE(StartRobot(*c, view, &started));
    double heardAt = 0.0;
    EXPECT_TRUE(WaitForMusic([&] { return listening.Game(); }, started, &heardAt, ANSWERED_SECONDS))
        << "the game's music was not heard with the server well: " << c->LogText();
    c->Key("Escape");
    ASSERT_TRUE(Await(*c, "well-paused", 10.0, [&](const Image& i) {
        return TitlesShown(i, view, PausedForm(), 0, 0);
    }));
    ClickButton(*c, view, PausedForm(), "Quit");
    ASSERT_TRUE(Await(*c, "well-confirm", 10.0, [&](const Image& i) {
        return TitlesShown(i, view, ConfirmForm(), 0, 0);
    }));
    const double yes = PressButton(*c, view, ConfirmForm(), "Yes");
    ExpectExit(*c, 0, 20.0);
    const double well = Now() - yes;

    ASSERT_TRUE(StartRobot(*c, view, &started));
    EXPECT_TRUE(WaitForMusic([&] { return listening.Game(); }, started, &heardAt, ANSWERED_SECONDS))
        << "the game's music was not heard: " << c->LogText();

    ASSERT_TRUE(m_server.Freeze());
    const double frozen = Now();
    Image shot;
    ASSERT_TRUE(PlayToGameOver(*c, view, &shot)) << "no game-over form";
    // Direct play proposes no name and keeps no table: OK enters none.
    ClickButton(*c, view, GameOverForm(), "Continue", GAME_OVER_X, GAME_OVER_Y);
    ASSERT_TRUE(Await(*c, "name-entry", 10.0, [&](const Image& i) {
        return TitlesShown(i, view, EnterNameForm(), 0, 0);
    })) << "no name entry after Continue";
    const double ok = PressButton(*c, view, EnterNameForm(), "OK");
    ExpectExit(*c, 0, 20.0);
    const double ended = Now();
    EXPECT_TRUE(m_server.Running());
    EXPECT_FALSE(listening.ReferenceArrivedBetween(frozen + 0.1, ended - 0.1))
        << "the reference was recorded while the server was stopped: it was not";
    ASSERT_TRUE(m_server.Continue());
    listening.Stop();
    std::printf("the program ended %.3f s after OK, the server stopped %.1f s before it; %.3f s after its last click "
                "with the server well; the log:\n%s",
                ended - ok, ok - frozen, well, SoundLines(c->LogText()).c_str());
    EXPECT_LE(ended - ok, std::max(END_SECONDS, well + END_BESIDE_WELL_SECONDS))
        << "the program ended " << ended - ok << " s after OK, " << well << " s after its last click with the "
        << "server well";

    // The output said what it did, and the log is whole: the footer it is
    // closed with comes last.
    std::string log = c->LogText();
    EXPECT_EQ(Occurrences(log, NO_ANSWER_LINE), 1u) << log;
    log.erase(log.find_last_not_of(" \r\n") + 1);
    const std::string footer = LOG_FOOTER;
    EXPECT_TRUE(log.size() >= footer.size() && log.compare(log.size() - footer.size(), footer.size(), footer) == 0)
        << "the log does not end with its footer: " << log.substr(log.size() - std::min<size_t>(log.size(), 400));
}

// Stopped as soon as the game's music is first heard (within the device's
// first half second of frames), for 5 s: the song's clock goes on through
// the stop as it does for a stop later in the game (the first part's phase
// after the continue where real time puts it, the lost stream's frames
// allowed for), and the log says once that the device did not answer.
TEST_F(SoundServerFaults, AServerStoppedAsTheMusicBeginsLeavesTheSongsClockRunning)
{
    std::unique_ptr<Case> c = MakeCase("SoundServerStoppedAsTheMusicBegins");
    ASSERT_TRUE(c->Ready()) << c->Error();
    std::string error;
    CListening listening(c->Dir(), "play", REFERENCE_SECONDS);
    ASSERT_TRUE(listening.Start(m_server, error)) << error;
    View view;
    double started = 0.0;
    ASSERT_TRUE(StartRobot(*c, view, &started));
    double heardAt = 0.0;
    ASSERT_TRUE(WaitForMusic([&] { return listening.Game(); }, started, &heardAt));
    ASSERT_TRUE(m_server.Freeze());
    const double frozen = Now();
    const double held = 0.03;  // about what the game's stream holds
    while (Now() - frozen < 5.0)
        Sleep(0.05);
    ASSERT_TRUE(m_server.Continue());
    const double continued = Now();
    double back = 0.0;
    long long steady = -1;
    EXPECT_TRUE(WaitForMusic([&] { return listening.Game(); }, continued, &back,
                             STEADY_SECONDS + static_cast<double>(STRETCH_FRAMES) / heard::RATE + EDGE_SECONDS,
                             &steady));
    listening.Stop();
    const Recording h = listening.Game();
    std::unique_ptr<heard::CPartPhase> part = FirstPart(error);
    ASSERT_TRUE(part != nullptr) << error;
    // One recording on both sides of the stop, but two clocks: what the
    // sink makes of the time it missed, rendered at once when it goes on,
    // need not be the time it missed, and the frames after the stop would
    // sit that much off a clock fitted across it. Each side's clock is
    // fitted to what arrived on that side alone.
    const Recording before = SideOfTheStop(h, [&](double time) { return time < frozen; });
    const Recording after = SideOfTheStop(h, [&](double time) { return time > continued; });
    ASSERT_TRUE(before.clock.known && after.clock.known) << "nothing arrived on one side of the stop";
    // The music before the stop is short, about a quarter of a second from
    // its first sound to the stop's silence: all of it but its first frames,
    // which jump from the silence before, and its last, which fade out as
    // the stream runs dry. So short a stretch of the part matches nearly as
    // well at its other bars, but the song began after the game did: it is
    // placed among the frames of the part that the time since the game's
    // start allows.
    const heard::Span sound = heard::SoundSpan(h.sound);
    const std::vector<heard::Run> silences =
        heard::SilenceRuns(h.sound, heard::RATE / 2, heard::Span{sound.from, sound.to});
    ASSERT_FALSE(silences.empty()) << "the stop was not heard as a silence";
    const long long edge = heard::RATE / 50;
    const long long beforeTo = silences.front().frame - edge;
    const long long beforeFrom = std::max(sound.from + edge, beforeTo - STRETCH_FRAMES);
    ASSERT_GE(beforeTo - beforeFrom, heard::RATE / 8) << "too little of the music before the stop";
    Origin first;
    first.wall = before.clock.WallOf(static_cast<double>(beforeFrom));
    const long long latest = std::max(0LL, static_cast<long long>((first.wall - started) * heard::RATE));
    first.phase = part->Find(h.sound, beforeFrom, beforeTo - beforeFrom, latest);
    // A busy machine leaves holes in a new stream's first pulls, which the
    // match passes over, and its queue running low fades it out and in: the
    // match falls (0.47 to 1 beside a whole suite's cases), and the phase
    // counts where it stands clear of the rest of the window (by 0.11 and
    // more there).
    first.found = PhaseClear(first.phase, SHORT_MATCH_LEAST);
    first.origin = first.wall - static_cast<double>(first.phase.frame) / heard::RATE;
    const Origin second = OriginAfterReturn(*part, after, steady, error);
    ASSERT_TRUE(error.empty()) << error;
    SongClock clock = CompareOrigins(*part, first, frozen, second, back, held);
    // The stream went dry in the server's first second of it, and what the
    // null sink makes of the time it missed, rendered at once when it goes
    // on, shifts the first frames after it by up to a fifth of a second
    // either way, as a client fast or slow to answer it has them written
    // then or after (the game's debug and sanitizer builds: -43 to +172 ms).
    // A clock that stood still through the stop, or through the start's
    // wait for the device, is seconds out.
    clock.tolerance += NULL_SINK_CATCH_UP_SECONDS;
    std::printf("stopped %.3f s after the music was first heard; the song's clock: %s; the log:\n%s",
                frozen - heardAt, clock.Told().c_str(), SoundLines(c->LogText()).c_str());
    EXPECT_TRUE(clock.Holds()) << clock.Told();
    EXPECT_EQ(Occurrences(c->LogText(), NO_ANSWER_LINE), 1u) << c->LogText();
    c->StopGame();
}
