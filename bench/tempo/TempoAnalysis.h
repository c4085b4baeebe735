// The tempo benchmark's analysis of one recorded game: where every song part
// and every effect sound starts in the recording, the song's timeline that
// those part starts give (each part's half-beats counted from where it
// started sounding, continued through the parts as the song is composed),
// and how the erase sounds fall against the half-beats of the music heard.
//
// The session (what the game played, and when by the wall clock) only says
// where to look: each sound is searched in a window around the place the
// wall clock gives it, so the work grows with the number of sounds, not with
// the square of the recording's length. Wall times (the plays, the steps,
// the line's start) are set against the recording by its clock, read off
// the arrival of the recorded frames (heard::FitClock): a frame was heard
// at the clock's start plus its place in the recording.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "bench/tempo/Recording.h"
#include "bench/tempo/Session.h"
#include "tests/support/HeardSound.h"

namespace tempo {

// A step this late against the 0.02 s grid from the reset counts as held up.
const double STEP_BEHIND_MS = 5.0;

// The song and sounds of a level file.
struct LevelMusic {
    double bpm = 0.0;
    double repeat = 0.0;                 // beats a sweep
    std::vector<std::string> parts;      // song part files in order, as the level names them
    std::vector<std::string> erases;     // the Remove10, 16, 20 and 24 sounds
    std::string move;                    // the Move sound
    std::vector<std::string> effects;    // every sound of the level, erases included
    // By lower-case base name (how a played file is told): the file as the
    // level names it, the part it is (-1 none) and whether it is an erase.
    struct Role {
        std::string file;
        int part = -1;
        bool erase = false;
    };
    std::map<std::string, Role> roles;
};

// False with the reason when the level file cannot be read or has no tempo.
bool ReadLevelMusic(const std::string& dataDir, const std::string& levelFile, LevelMusic& music, std::string& error);

struct PartStart {
    long long frame = 0;     // where the part's first frame falls (or would have, when its start was lost)
    long long told = 0;      // frames of its sound the stand-in was set to pass over (a clock's frame already past)
    long long skipped = 0;   // frames of its sound never heard, from its first that is not silent (-1: not heard
                             // within SKIP_REACH_SECONDS)
    long long displaced = 0;  // frames its start sounds after `frame` (the device's timeline moved in its first frames)
    long long heardGap = 0;  // frames from the part before's last heard to this one's frame 0 (< 0: overlap)
    double left = -999.0;    // dB: what the parts, placed there, leave of the music around the change
    long long silence = 0;   // frames: the run of digital silence in the music at the change to it
    long long ownSilence = 0;  // frames of silence the two parts hold there themselves
    bool queued = false;     // set to follow the part before on the mixer's clock
    long long lateOnClock = 0;  // frames the mixer first mixed it after the clock's frame it was set to
    double ahead = 0.0;      // ms from the call to the clock's frame it was set to start at (< 0: already past)
    int part = 0;            // index into LevelMusic::parts
    double correlation = 0.0;
    int passes = 0;          // whole passes heard before the next part started
    long long gap = 0;       // frames between the end of those passes and the next start (< 0: overlap)
    double songTime = 0.0;   // seconds of the song as composed at this start
};

// How far after a part's start its first frames are looked for among those heard.
const double SKIP_REACH_SECONDS = 0.5;
// A part change is measured where the parts, placed there, leave no more
// than this of the music (dB); where they leave more, the recording there
// is not what the mixer's rendering says (an effect sound not found, the
// device's timeline moved within the parts' frames looked at).
const double CHANGE_LEFT_MOST = -60.0;

struct FoundVoice {
    size_t play = 0;          // index into Session::plays
    long long frame = -1;     // -1: not found
    double correlation = 0.0; // over the whole voice, everything else taken away
    double gain = 0.0;        // fitted, against the volume the game set
    bool erase = false;
    // ms from the play call to when the sound's first frame was heard.
    double lead = 0.0;
    double stepOffset = 0.0;  // ms from the start of the step it was played in to that
};

// A looping part switched to play once (paused, set, unpaused) while it
// played: where its later frames put its frame 0 against where its earlier
// ones did. 0: it lost nothing there.
struct LoopChange {
    double time = 0.0;      // s since the song's first start
    int part = -1;
    long long shift = 0;    // frames; > 0: the part sounds later after the change (frames lost to silence)
    bool measured = false;  // both stretches heard sample for sample
};

struct EraseFigure {
    double time = 0.0;       // s since the song's first start
    int halfBeat = -1;       // the half-beat the line marked, counted from its start; -1 not known
    int column = -1;         // the column the line entered (the half-beat's, as a sweep is 8 beats)
    double raw = 0.0;        // ms against the nearest half-beat heard
    double lateness = 0.0;   // ms from that half-beat to the step the line entered its column in (LineModel)
    double beyond = 0.0;     // raw - lateness: against that step
    std::string sound;
    double correlation = 0.0;
};

struct Analysis {
    std::string failure;     // why nothing could be measured; empty when measured
    double bpm = 0.0, repeat = 0.0;
    double halfBeat = 0.0;       // frames
    double stepLatenessMax = 0.0;  // ms: what the step grid and the line's arithmetic make it at most
    double seconds = 0.0;        // analysed, from the song's first start
    long long end = 0;           // frame where the analysis ends
    double songAgainstLine = 0.0;  // ms: the song's first start against the line's start
    std::vector<PartStart> partStarts;
    std::vector<FoundVoice> voices;
    std::vector<EraseFigure> erases;
    std::vector<LoopChange> loopChanges;
    std::vector<double> keyToMove;   // ms: a move key's press to its Move sound heard
    int erasePlays = 0;
    double unexplained = 0.0;      // dB: what the song and the voices leave of the recording
    double worstBlock = 0.0;       // dB, of the worst half second
    double worstBlockTime = 0.0;   // s since the song's first start
    bool nearestOnly = false;      // some erase was set against the nearest half-beat: the line's was not known
    bool clockKnown = false;       // wall times placed by the recording's clock (else by the soonest effect)
    int arrivals = 0;              // blocks of the recording the clock was read off
    double arrivalLagMost = 0.0;   // ms: the latest arrival against the clock
    int stepCount = 0;
    double stepBehindMost = 0.0;   // ms: the latest step against the 0.02 s grid from the reset
    int stepsBehind = 0;           // steps more than STEP_BEHIND_MS behind it
    double longestPause = 0.0;     // ms between two steps
    int lineSteps = 0;             // steps whose line the session noted...
    int lineMismatches = 0;        // ...and of those, where it was not where the line model puts it
    std::vector<std::string> notes;  // part lengths that are no whole number of beats, and the like
};

// One run's tempo figures in a line, to set the runs beside one another.
struct TempoSummary {
    bool measured = false;
    double seconds = 0.0;
    int changes = 0;
    int holes = 0;                 // changes with 1 ms of silence or more, or a frame skipped
    int unmeasured = 0;            // changes where the recording is not the mixer's rendering
    double silenceWorst = 0.0;     // ms
    long long skippedWorst = 0;    // frames; -1: a part not heard at its start
    double shift = 0.0;            // ms: the gaps in the timeline in all
    int loopChanges = 0, loopShifted = 0, loopUnmeasured = 0;
    long long loopShiftWorst = 0;  // frames
    double leadMedian = 0.0, leadMost = 0.0;  // ms, call to heard
    double keyMedian = 0.0, keyWorst = 0.0;   // ms, a move key to its sound heard
    int keys = 0;
    int erases = 0;
    double beyondMedian = 0.0, beyondWorst = 0.0;  // ms, erases against their step
};

// Measures the recording (frames placed on the wall clock by `clock`).
// Fills `failure` when no song was found in it.
void Analyse(const Session& session, const Stereo& recording, const heard::Clock& clock, const std::string& dataDir,
             Analysis& out);
// Prints the figures (and, with detail, every erase and part start, and the
// sounds that did not fit exactly); bench/tempo/TempoReport.cpp.
void PrintAnalysis(const Session& session, const Analysis& analysis, bool detail);
TempoSummary Summarise(const Analysis& analysis);

}  // namespace tempo
