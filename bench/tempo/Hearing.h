// What the tempo benchmark's listener heard through the sound server: the
// game's recording and the reference's (a plain paplay of a sine beside it,
// measured the same way, so a noisy machine is judged against itself), the
// runs of exact silence inside the sound and the clicks, the server's own
// latency, and the game's pauses, which are silence by intent and are taken
// out of the recording before its music is measured.
#pragma once
#include <string>
#include <vector>

#include "bench/tempo/Session.h"
#include "tests/support/HeardSound.h"
#include "tests/support/SoundJudge.h"
#include "tests/support/StallWitness.h"

namespace tempo {

// What the bench's server side kept of a run (heard.txt beside the session).
struct HeardRecord {
    std::vector<heard::Arrival> game, reference;
    std::vector<double> latencyMs;  // the server's own, one per probe click
    std::string latencyError;
    // What the machine itself held up while the game played
    // (tests/support/StallWitness.h); not watched where its witnesses got
    // no real-time priority.
    bool stallsWatched = false;
    std::vector<testsupport::MachineStall> stalls;
};
bool WriteHeard(const std::string& path, const HeardRecord& record);
bool ReadHeard(const std::string& path, HeardRecord& record, std::string& error);

// A click is at a moment when it comes this soon after a call that changed
// what is heard (pause, unpause, loop mode, volume, stop), or just before.
const double MOMENT_BEFORE_SECONDS = 0.02;
const double MOMENT_AFTER_SECONDS = 0.3;
const long long HOLE_FRAMES = 2;  // exact silence this long or longer is a hole

struct HeardSide {
    bool known = false;       // a clock and some sound
    heard::Clock clock;
    heard::Span span;         // from the first sound to the last
    std::vector<heard::Run> holes;
    std::vector<heard::Click> clicks;
    std::vector<bool> atMoment;  // per click
};

struct Hearing {
    HeardSide game, reference;
    std::vector<heard::Run> pauses;  // the game's silence for each of its pauses (frames 0: not found)
    // The reference's holes and clicks as spans of the game's recording.
    std::vector<heard::Span> referenceOut;
    int gameHolesWithReference = 0;  // game holes that meet one of the reference's
    // The machine's stalls as spans of the game's recording, those that meet
    // the music; the game's holes and clicks that meet one.
    std::vector<testsupport::MachineStall> stalls;
    std::vector<heard::Span> stalled;
    int gameHolesStalled = 0;
    int gameClicksStalled = 0;
    // The game's holes and clicks more than heard::REFERENCE_STRETCH_SECONDS
    // from any of the reference's and clear of the machine's stalls: where a
    // plain client held, and the machine ran, the game did not.
    int gameHolesAlone = 0;
    int gameClicksAlone = 0;
    std::vector<heard::Run> ownSilence;  // runs the level's song parts hold themselves (of HOLE_FRAMES or more)
    std::string ownSilenceNote;
};

// Measures both recordings; `ownSilence` from the level's parts.
Hearing Hear(const Session& session, const heard::Sound& game, const heard::Clock& gameClock,
             const heard::Sound& reference, const heard::Clock& referenceClock,
             const std::vector<testsupport::MachineStall>& stalls = {});

// The game's pauses taken out of its recording (the silence found for each)
// and out of the session (the paused steps dropped, the times after moved
// back by the silence's length), so the music is continuous for the tempo
// analysis.
void SplicePauses(Session& session, heard::Sound& recording, const std::vector<heard::Run>& pauses);

void PrintHearing(const Session& session, const Hearing& hearing, const HeardRecord& record);
// One line: no silence run of HOLE_FRAMES or more and no click inside the
// game's music, and whether the reference itself dropped out.
bool Verdict(const Hearing& hearing, std::string& line);

}  // namespace tempo
