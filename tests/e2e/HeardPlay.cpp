/*
 * Plays the game against a test Pulse server while the server records the game's sound and a
 * reference, then hands both recordings to heard::Judge. The server, its environment, the
 * recordings and a stall witness must all be running before the game starts. The play taps Left
 * and Right in turn and can pause once with Escape. Any failure on the way returns at once with
 * out.error set and no judgement. Told turns the judgement into a report for a failing case.
 */
#include "HeardPlay.h"

#include "Listening.h"
#include "tests/support/PulseServer.h"
#include "tests/support/StallWitness.h"

namespace e2e {

namespace {

// The reference plays on a while the game is stopped and the recordings end.
const double REFERENCE_EXTRA_SECONDS = 40.0;

}  // namespace

HeardPlay PlayAndHear(Case& c, const HeardPlayOptions& options)
{
    HeardPlay out;
    testsupport::CPulseServer server;
    if (!server.Start(out.error))
        return out;
    if (!c.Ready()) {
        out.error = c.Error();
        return out;
    }
    std::vector<std::string> environment = server.GameEnvironment();
    // The caller's options.environment entries come after the server's.
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    c.AddEnvironment(environment);

    // The reference runs 40 seconds past the play, so a 30-second play gives a 70-second
    // reference.
    CListening listening(c.Dir(), "play", options.seconds + REFERENCE_EXTRA_SECONDS);
    if (!listening.Start(server, out.error))
        return out;
    if (!listening.WaitForRecordings(10.0)) {
        out.error = "the recordings did not start on the server";
        return out;
    }
    testsupport::CStallWitness witness;
    if (!witness.Start()) {
        out.error = "no witness of the machine's stalls started";
        return out;
    }
    Rect window;
    if (!c.StartGame(options.arguments) || !c.GameWindow(window, 20.0 * PATIENCE)) {
        out.error = "the game showed no window: " + c.GameOutput();
        return out;
    }
    c.ParkMouse();

    out.start = testsupport::SteadySeconds();
    double nextKey = out.start + options.keyEvery;
    bool left = true;
    // Each 20 ms pass sends at most one key. The order is pause, then resume after pauseSeconds,
    // then arrows, which only come outside the pause. nextKey is not moved on by the pause, so the
    // first arrow follows the resume at once. A negative pauseAt means no pause.
    for (double now = out.start; now - out.start < options.seconds; now = testsupport::SteadySeconds()) {
        if (options.pauseAt >= 0.0 && out.pauseKey < 0.0 && now - out.start >= options.pauseAt) {
            out.pauseKey = testsupport::SteadySeconds();
            c.Key("Escape");
        } else if (out.pauseKey >= 0.0 && out.resumeKey < 0.0 && now - out.pauseKey >= options.pauseSeconds) {
            c.Key("Escape");
            out.resumeKey = testsupport::SteadySeconds();
        } else if (now >= nextKey && (out.pauseKey < 0.0 || out.resumeKey >= 0.0)) {
            c.Key(left ? "Left" : "Right");
            left = !left;
            nextKey = now + options.keyEvery;
        }
        Sleep(0.02);
    }
    // Taken before the checks and the teardown, so the judged play ends where the keys stopped.
    const double playEnd = testsupport::SteadySeconds();
    if (!c.GameRunning()) {
        out.error = "the game ended during the play: " + c.GameOutput();
        return out;
    }
    if (!listening.Running()) {
        out.error = "a recording or the reference ended before the play did: something else ended its program";
        return out;
    }
    listening.Stop();
    witness.Stop();
    c.StopGame();
    server.Stop();
    out.log = c.LogText();

    const Recording game = listening.Game(), reference = listening.Reference();
    out.game = game.sound;
    out.reference = reference.sound;
    heard::PlayHeard play;
    play.game = &out.game;
    play.gameClock = game.clock;
    play.reference = &out.reference;
    play.referenceClock = reference.clock;
    play.playEnd = playEnd;
    // Only a finished pause is passed on: if play ended before the resume, no pause interval is
    // judged.
    if (out.pauseKey >= 0.0 && out.resumeKey >= 0.0)
        play.pauses.push_back({out.pauseKey, out.resumeKey});
    play.stallsWatched = witness.RealTime();
    play.stalls = witness.Stalls();
    // If this returns early, out still holds the sounds and the log for the caller to inspect.
    if (!play.gameClock.known || !play.referenceClock.known) {
        out.error = "a recording has no clock: nothing arrived";
        return out;
    }
    out.judgement = heard::Judge(play);
    return out;
}

std::string Told(const HeardPlay& play)
{
    std::string text = play.judgement.Summary();
    // Line times are given relative to play.start, and each line is indented under the summary.
    for (const std::string& line : play.judgement.Lines(play.start))
        text += "\n  " + line;
    return text;
}

}  // namespace e2e
