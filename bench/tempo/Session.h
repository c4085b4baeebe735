// Session: what the game did during one recorded run of the tempo benchmark,
// written beside the recording as text and read back by the analysis. All
// times are wall seconds of one clock (bench::WallSeconds).
#pragma once
#include <string>
#include <vector>

namespace tempo {

// A sample that started to sound.
struct SessionPlay {
    // When its first frame sounds (or, started into its sound, would have):
    // the call, or for a sound set to start at a frame of the mixer's clock,
    // the call plus (that frame - the mixer's clock at the call) / rate.
    double time = 0.0;
    double call = 0.0;  // the play call (the unpausing of one started paused)
    int step = -1;     // the step it was called in (index into Session::steps), -1 before the first
    int volume = -1;   // 0-255, -1 full
    long long clock = -1;  // the mixer's clock frame it was set to start at; -1: at the call
    long long ahead = 0;   // frames from the mixer's clock at the call to that frame (< 0: already past)
    long long mixed = -1;  // the mixer's clock frame it was first mixed at, as the mixer's observer was told
    std::string name;  // the file as the game's sound device resolved it ("Base\Music\x.ogg")
};

struct SessionStep {
    double time = 0.0;
    // Column boundaries the line had crossed since its start when the step
    // began (the wrap counts as one): the index of the half-beat it last
    // marked. -1: not known.
    int columns = -1;
};

// A pause of the game (Escape) and its resume: the steps the bench pressed
// the key in, and when. The steps after the pause's up to the resume's ran
// with the game paused.
struct SessionPause {
    int step = -1;
    double time = 0.0;
    int resumeStep = -1;
    double resumeTime = -1.0;
};

// A call of the sound library that changes what is heard of a playing
// sound: 'P' paused (value 1) or unpaused (0), 'L' loop mode set (value the
// mode), 'V' volume set, 'S' stopped; on the channel of the named file.
struct SessionCall {
    double time = 0.0;
    char kind = '?';
    int value = 0;
    std::string name;
};

struct Session {
    std::string level;      // "Ninja"
    std::string levelFile;  // "Base\Ninja.xml"
    int busy = 0;           // processes keeping the cores busy during the run
    double loadBefore = -1.0, loadAfter = -1.0;  // the machine's load average over a minute
    // The line's arithmetic as the game had it (LineModel); 0: not noted.
    int cellWidth = 0;
    float lineSpeed = 0.0f;
    double initStart = -1.0;  // around the mixer's creation
    double initEnd = -1.0;
    double reset = -1.0;      // the main loop's clock reset: where the line starts
    std::vector<SessionStep> steps;  // every step, at its start
    std::vector<SessionPlay> plays;
    std::vector<SessionPause> pauses;
    std::vector<double> keys;        // a move key pressed (left or right)
    std::vector<SessionCall> calls;
    // What the mixer's observer was told: streams whose queue ran empty,
    // the passes that mixed, the calls that had to wait for a decoding; and
    // the events it had no room for (their sounds' first mixed frames are
    // not known).
    int starved = 0;
    long long mixPasses = 0;
    int callsWaited = 0;
    long long eventsDropped = 0;
    double gameOver = -1.0;
    double quit = -1.0;       // when the bench closed the game
};

// The step that was running at the time: the last one begun by then, -1
// before the first.
int StepAt(const Session& session, double time);

// False when the file cannot be written.
bool WriteSession(const std::string& path, const Session& session);
// False with the reason when the file cannot be read or lacks the writer's
// start. Files of the bench before the play lines lost their start frame
// (no "session" line) are read too.
bool ReadSession(const std::string& path, Session& session, std::string& error);

}  // namespace tempo
