// A game played as a listener hears it: the real game in direct play, its
// sound through a private PulseAudio server (tests/support/PulseServer.h)
// to the `rec` sink, recorded from its monitor, beside the reference (a
// plain paplay of a sine, asked for 20 ms) on the `ref` sink, recorded the
// same way, with the machine's stalls watched (tests/support/StallWitness.h).
// A move key goes now and then, the other way each time, and the game is
// paused and resumed once. The recordings go on while the game still plays,
// so that their end is not the game's going; then both are judged
// (tests/support/SoundJudge.h). The caller sees to the tools it needs
// (MissingTools, testsupport::MissingPulseTools).
#pragma once
#include <string>
#include <vector>

#include "Session.h"
#include "tests/support/SoundJudge.h"

namespace e2e {

struct HeardPlayOptions {
    std::string arguments = "1024F -Base\\Robot.xml";
    double seconds = 60.0;
    double pauseAt = 25.0;  // seconds into the play; negative: no pause
    double pauseSeconds = 2.0;
    double keyEvery = 0.7;
    std::vector<std::string> environment;  // the game's, beside the server's
};

struct HeardPlay {
    // Empty when the play ran and both recordings were read.
    std::string error;
    double start = 0.0;  // wall time the play began
    double pauseKey = -1.0, resumeKey = -1.0;
    heard::Sound game, reference;
    heard::Judgement judgement;
    std::string log;  // the game's
};

HeardPlay PlayAndHear(Case& c, const HeardPlayOptions& options);

// The judgement's summary and each of its lines, for a failure's message
// or the case's output.
std::string Told(const HeardPlay& play);

}  // namespace e2e
