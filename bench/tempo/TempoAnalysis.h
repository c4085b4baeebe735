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
// the line's start) are set against the recording by the wave writer's own
// clock, read off the recording's growth as the session saw it: the writer
// mixes one period at a time at real time, each written one period after its
// place in the file, so a sound played just before a period is written is
// heard at once and one played just after it a period later. A sound played
// while the writer was behind real time (the machine was busy) went into a
// period already past: it is found, but left out of the figures.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "bench/tempo/Recording.h"
#include "bench/tempo/Session.h"

namespace tempo {

// A step this late against the 0.02 s grid from the reset counts as held up.
const double STEP_BEHIND_MS = 5.0;

// The song and sounds of a level file.
struct LevelMusic {
    double bpm = 0.0;
    double repeat = 0.0;                 // beats a sweep
    std::vector<std::string> parts;      // song part files in order, as the level names them
    std::vector<std::string> erases;     // the Remove10, 16, 20 and 24 sounds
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
    long long frame = 0;     // where the part's first frame falls (before it when it started into its sound)
    long long offset = 0;    // the frame of its sound it started from
    int part = 0;            // index into LevelMusic::parts
    double correlation = 0.0;
    int passes = 0;          // whole passes heard before the next part started
    long long gap = 0;       // frames between the end of those passes and the next start (< 0: overlap)
    double songTime = 0.0;   // seconds of the song as composed at this start
};

struct FoundVoice {
    size_t play = 0;          // index into Session::plays
    long long frame = -1;     // -1: not found
    double correlation = 0.0; // over the whole voice, everything else taken away
    double gain = 0.0;        // fitted, against the volume the game set
    bool erase = false;
    double stepOffset = 0.0;  // ms: the onset against its step placed on the recording
    bool writerBehind = false;  // played while the writer was more than a period behind real time
};

struct EraseFigure {
    double time = 0.0;       // s since the song's first start
    int halfBeat = -1;       // the half-beat the line marked, counted from its start; -1 not known
    double raw = 0.0;        // ms against the nearest half-beat heard
    double lateness = 0.0;   // ms from that half-beat to the first step at or after it
    double beyond = 0.0;     // raw - lateness: against that step
    std::string sound;
    double correlation = 0.0;
    bool writerBehind = false;
};

struct Analysis {
    std::string failure;     // why nothing could be measured; empty when measured
    double bpm = 0.0, repeat = 0.0;
    double halfBeat = 0.0;       // frames
    double stepLatenessMax = 0.0;  // ms: what the step grid alone allows
    double seconds = 0.0;        // analysed, from the song's first start
    long long end = 0;           // frame where the analysis ends
    double songAgainstLine = 0.0;  // ms: the song's first start against the line's start
    std::vector<PartStart> partStarts;
    std::vector<FoundVoice> voices;
    std::vector<EraseFigure> erases;
    int erasePlays = 0;
    double unexplained = 0.0;      // dB: what the song and the voices leave of the recording
    double worstBlock = 0.0;       // dB, of the worst half second
    double worstBlockTime = 0.0;   // s since the song's first start
    bool nearestOnly = false;      // some erase was set against the nearest half-beat: the line's was not known
    bool writerKnown = false;      // wall times placed by the writer's clock
    int writerWrites = 0;
    double writerBehindMost = 0.0; // ms
    int writerLateWrites = 0;      // writes more than a period behind real time
    int stepCount = 0;
    double stepBehindMost = 0.0;   // ms: the latest step against the 0.02 s grid from the reset
    int stepsBehind = 0;           // steps more than STEP_BEHIND_MS behind it
    double longestPause = 0.0;     // ms between two steps
    std::vector<std::string> notes;  // part lengths that are no whole number of beats, and the like
};

// Measures the recording. Fills `failure` when no song was found in it.
void Analyse(const Session& session, const Stereo& recording, const WavLayout& layout, const std::string& dataDir,
             Analysis& out);
// Prints the figures (and, with detail, every erase and part start, and the
// sounds that did not fit exactly); bench/tempo/TempoReport.cpp.
void PrintAnalysis(const Session& session, const Analysis& analysis, bool detail);

}  // namespace tempo
