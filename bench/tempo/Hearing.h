// What the tempo benchmark's listener heard through the sound server, as the
// one judge of it says (tests/support/SoundJudge.h): the bench's record of a
// run's server side (heard.txt beside the session: the recordings' arrivals,
// the server's own latency, the machine's stalls), the play the judge is
// handed, filled from the session and that record, and the judgement
// printed with the figures a reader wants of each recording. The game's
// pauses are silence by intent: the silence the judge found for each is
// taken out of the recording, and out of the session, before the music is
// measured for its tempo.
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
    // no real-time priority. A record written before it said that they ran
    // at the highest (its witnesses may have run at the lowest, below the
    // game's audio thread) is read as not watched, its stalls kept to be
    // shown.
    bool stallsWatched = false;
    bool witnessPriorityUnsaid = false;
    std::vector<testsupport::MachineStall> stalls;
};
bool WriteHeard(const std::string& path, const HeardRecord& record);
bool ReadHeard(const std::string& path, HeardRecord& record, std::string& error);

// A click is at a moment when it comes this soon after a call that changed
// what is heard (pause, unpause, loop mode, volume, stop), or just before:
// a figure for the reader, not an excuse.
const double MOMENT_BEFORE_SECONDS = 0.02;
const double MOMENT_AFTER_SECONDS = 0.3;
// Less silence than this share of a pause's wall time is not the pause's
// own, and is left in the music.
const double PAUSE_FOUND_SHARE = 0.5;

// Where the play ended as the session knows it: when the bench stopped
// playing (closed the game), else its game over, else its last step; -1
// when the session has none of them.
double PlayEnd(const Session& session);

// The play as the judge takes it: the recordings on the clocks their
// arrivals give, the music due to the play's end, each pause from its key
// to its resume (to the play's end for one the run ended in), the
// machine's stalls as the record has them. `reference` may be null (not
// recorded); the sounds are the caller's and must outlive the play.
heard::PlayHeard PlayOf(const Session& session, const HeardRecord& record, const heard::Sound& game,
                        const heard::Sound* reference);

// The silence the judge found for each of the session's pauses, where it
// is the pause's own (resumed, and silent for PAUSE_FOUND_SHARE of its
// wall time or more); frames 0 where it is not, which is left in.
std::vector<heard::Run> PauseSilences(const Session& session, const heard::Judgement& judgement);

// The game's pauses taken out of its recording (the silence given for each)
// and out of the session (the paused steps dropped, the times after moved
// back by the silence's length), so the music is continuous for the tempo
// analysis.
void SplicePauses(Session& session, heard::Sound& recording, const std::vector<heard::Run>& pauses);

// The game's clicks within a moment of a call that changed what is heard.
int ClicksAtCalls(const Session& session, const heard::Judgement& judgement);
// The longest of the game's holes, judged or excused.
double LongestHoleMs(const heard::Judgement& judgement);

// The server's latency, each recording's figures, the judge's holes and
// clicks (at most PRINTED_LINES of each), the machine's stalls and the
// pauses, times after the line's start; `spliced` as PauseSilences gave it.
const size_t PRINTED_LINES = 20;
void PrintHearing(const Session& session, const HeardRecord& record, const heard::PlayHeard& play,
                  const heard::Judgement& judgement, const std::vector<heard::Run>& spliced);

}  // namespace tempo
