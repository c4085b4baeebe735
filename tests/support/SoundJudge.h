// The one judge of what a listener heard through a sound server: the game's
// recording beside a plain client's (the reference) on a sink of its own,
// both placed on the wall clock (heard::FitClock), and what the machine
// itself held up (testsupport::CStallWitness). The end-to-end sound cases
// and the tempo benchmark judge by it alone.
//
// The game's music runs from its first sound to the end of the play: a run
// of exact silence of HOLE_FRAMES or more inside it is a hole, and a click
// a click, unless excused, and each excuse is bounded:
// - a pause: its silence from its key to at most PAUSE_TAIL_SECONDS after
//   the resume's key; silence past that is the resume's, late;
// - the reference: where the plain client itself dropped out or clicked, a
//   busy machine was holding clients up, each at its own moment within a
//   burst, so what lies within REFERENCE_STRETCH_SECONDS of that is not
//   judged;
// - a stall of the machine (a processor that ran nothing, not even the
//   witness at the highest real-time priority): a hole that meets one and
//   lasts no longer than the stall and what the server holds of a client
//   (SERVER_HOLD_SECONDS), and a click that meets one. A longer hole is the
//   game's own. Where the witnesses got no real-time priority, no stall
//   excuses anything.
// The share of the music excused by the reference and by stalls is
// measured; above MOST_EXCUSED_SHARE the machine was too busy for the run to
// say anything of the game, and the verdict says so.
#pragma once
#include <string>
#include <vector>

#include "tests/support/HeardSound.h"
#include "tests/support/StallWitness.h"

namespace heard {

const long long HOLE_FRAMES = 2;
// Through a busy machine every hole of the game's that a plain client
// shared began within 60 ms of the client's own.
const double REFERENCE_STRETCH_SECONDS = 0.1;
// What the server holds of the game's sound ahead of its sink (what the
// game asks of it) and a pull of the game's device.
const double SERVER_HOLD_SECONDS = 0.032 + 128.0 / RATE;
// From a resume key to the sound heard again: the game's step that reads
// the key (a frame, 1/60 s), the pulls a change waits for (512 frames and
// the pull under way, 14.5 ms), the first frames of the ramp, what the
// server holds, and 20 ms for the key's way through the X server and the
// recording's block.
const double PAUSE_TAIL_SECONDS = 1.0 / 60 + 0.0145 + SERVER_HOLD_SECONDS + 0.02;
const double MOST_EXCUSED_SHARE = 0.10;

// Wall times of a pause's key and of its resume's.
struct Pause {
    double key = 0.0;
    double resume = 0.0;
};

struct PlayHeard {
    const Sound* game = nullptr;
    Clock gameClock;
    const Sound* reference = nullptr;  // null: no reference beside it
    Clock referenceClock;
    double playEnd = 0.0;  // wall time: the game's music must last to here
    std::vector<Pause> pauses;
    bool stallsWatched = false;  // the witnesses had the highest real-time priority
    std::vector<testsupport::MachineStall> stalls;
};

enum class Verdict {
    PASS,      // no hole and no click that is the game's
    FAIL,      // the game dropped out or clicked where nothing excuses it, or was not heard
    TOO_BUSY,  // too much of the music was excused to judge
};

// A hole or a click of the game's, and whether it was judged.
struct Heard {
    long long frame = 0;   // on the game's recording
    long long frames = 0;  // a hole's length (0 for a click)
    double wall = 0.0;     // when it was heard
    float jump = 0.0f, usual = 0.0f;  // a click's
    bool judged = true;
    std::string why;  // what excused it, or why it is the game's
};

struct Judgement {
    Verdict verdict = Verdict::FAIL;
    bool heard = false;  // the game's music was heard at all
    Span music;          // on the game's recording
    std::vector<Run> pauses;  // the silence found for each pause (frames 0: none)
    std::vector<Heard> holes, clicks;
    int judgedHoles = 0, judgedClicks = 0;
    bool referenceHeard = false;
    int referenceHoles = 0, referenceClicks = 0;
    long long referenceLongest = 0;  // frames
    int stallsMet = 0;  // stalls that meet the music
    bool stallsWatched = false;
    double excusedShare = 0.0;  // of the music, by the reference and by stalls

    const char* VerdictName() const;
    // One line: the verdict, what it rests on and the share excused.
    std::string Summary() const;
    // A line for each hole and click, judged or excused and why; times from
    // `since` (a wall time).
    std::vector<std::string> Lines(double since) const;
};

Judgement Judge(const PlayHeard& play);

}  // namespace heard
