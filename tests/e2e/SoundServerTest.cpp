// What a player hears through a desktop's sound server: the real game plays
// a level in direct play with its sound going to a private PulseAudio server
// (tests/support/PulseServer.h), recorded from a null sink's monitor, beside
// a reference (a plain paplay of a sine, asked for 20 ms) on a sink of its
// own. Keys are pressed now and then so that move sounds play, and the game
// is paused and resumed once. The music must never drop out to silence nor
// click: no run of exact silence of 2 frames or more inside the recorded
// music (the pause's own silence left out), and no click, wherever the
// reference held; where the reference itself dropped out or clicked, the
// machine was holding up plain clients too (a busy machine does it in
// bursts, to each client at its own moment within them), so the stretch of
// heard::REFERENCE_STRETCH_SECONDS either side is reported and not judged.
// So is what meets a stall of the machine itself (a processor that ran
// nothing for 10 ms or more, tests/support/StallWitness.h): no client holds
// through a stall of its own thread longer than its queue, and the
// reference, on another processor, may not have been asleep on that one.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Session.h"
#include "tests/support/HeardSound.h"
#include "tests/support/PulseServer.h"
#include "tests/support/StallWitness.h"

using namespace e2e;

namespace {

const double PLAY_SECONDS = 60.0;
const double PAUSE_AT_SECONDS = 25.0;
const double PAUSE_SECONDS = 2.0;
const double KEY_EVERY_SECONDS = 0.7;
const double PAUSE_TAIL_SECONDS = 0.5;  // how long after the resume key the pause's silence may end
const double REFERENCE_EXTRA_SECONDS = 40.0;

std::string Describe(const heard::Clock& clock, double since, const heard::Run& run)
{
    char text[160];
    std::snprintf(text, sizeof text, "%.1f ms of silence at %.3f s of the recording (%.3f s into the play)",
                  static_cast<double>(run.frames) / heard::RATE * 1000.0,
                  static_cast<double>(run.frame) / heard::RATE, clock.WallOf(static_cast<double>(run.frame)) - since);
    return text;
}

}  // namespace

// The witness the case judges by sees a processor that runs nothing else:
// a thread above the witnesses' priority, kept on one processor, spins there
// for 40 ms, and the witness of that processor notes a stall of nearly that
// length, beginning when the spinning did.
TEST(SoundServer, TheMachinesWitnessSeesAProcessorThatRanNothingElse)
{
    testsupport::CStallWitness witness;
    ASSERT_TRUE(witness.Start());
    if (!witness.RealTime())
        GTEST_SKIP() << "the system grants no real-time priority";
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed))
        ++cpu;
    const double hold = 0.04;
    double began = 0.0;
    bool held = false;
    std::thread spinner([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_param param = {};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
        held = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0 &&
               pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        began = testsupport::SteadySeconds();
        while (held && testsupport::SteadySeconds() - began < hold) {
        }
    });
    spinner.join();
    ASSERT_TRUE(held);
    // The witness notes it once it runs again.
    auto noted = [&] {
        for (const testsupport::MachineStall& stall : witness.Stalls())
            if (stall.cpu == cpu && stall.Seconds() >= hold - 2 * testsupport::CStallWitness::PERIOD_SECONDS &&
                stall.from <= began + testsupport::CStallWitness::PERIOD_SECONDS)
                return true;
        return false;
    };
    const double end = testsupport::SteadySeconds() + 10.0;
    while (!noted() && testsupport::SteadySeconds() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    witness.Stop();
    EXPECT_TRUE(noted()) << "no stall of processor " << cpu << " noted while a thread held it for " << hold * 1000
                       << " ms";
}

TEST(SoundServer, TheMusicNeverDropsOutNorClicksThroughADesktopSoundServer)
{
    const std::string missing = MissingTools() + " " + testsupport::MissingPulseTools();
    if (missing.find_first_not_of(' ') != std::string::npos) {
        if (std::getenv("CI") != nullptr)
            FAIL() << "missing: " << missing << " (build.sh installs them)";
        GTEST_SKIP() << "missing: " << missing;
    }
    testsupport::CPulseServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    Case c("SoundServer");
    ASSERT_TRUE(c.Ready()) << c.Error();
    std::vector<std::string> environment = server.ClientEnvironment();
    environment.push_back("PULSE_SINK=rec");
    environment.push_back("SDL_AUDIODRIVER=pulseaudio");
    c.AddEnvironment(environment);

    const std::string gamePath = c.Dir() + "/game.raw", referencePath = c.Dir() + "/reference.raw";
    const std::string sine = c.Dir() + "/reference.wav";
    ASSERT_TRUE(testsupport::WriteSineWav(sine, PLAY_SECONDS + REFERENCE_EXTRA_SECONDS));
    testsupport::CPulseRecorder gameRecorder, referenceRecorder;
    ASSERT_TRUE(gameRecorder.Start(server, "rec.monitor", gamePath));
    ASSERT_TRUE(referenceRecorder.Start(server, "ref.monitor", referencePath));
    ASSERT_TRUE(gameRecorder.WaitForSound(10.0) && referenceRecorder.WaitForSound(10.0));
    testsupport::CPulsePlayer reference;
    ASSERT_TRUE(reference.PlayFile(server, "ref", sine, 20));

    testsupport::CStallWitness witness;
    ASSERT_TRUE(witness.Start());
    ASSERT_TRUE(c.StartGame("1024F -Base\\Robot.xml"));
    Rect window;
    ASSERT_TRUE(c.GameWindow(window, 20.0 * PATIENCE)) << c.GameOutput();
    c.ParkMouse();

    // Play: a move key now and then, the other way each time, and one
    // pause. The recording goes on while the game still plays, so that its
    // end is not the game's going.
    const double start = testsupport::SteadySeconds();
    double pauseKey = -1.0, resumeKey = -1.0, nextKey = start + KEY_EVERY_SECONDS;
    bool left = true;
    for (double now = start; now - start < PLAY_SECONDS; now = testsupport::SteadySeconds()) {
        if (pauseKey < 0.0 && now - start >= PAUSE_AT_SECONDS) {
            pauseKey = testsupport::SteadySeconds();
            c.Key("Escape");
        } else if (pauseKey >= 0.0 && resumeKey < 0.0 && now - pauseKey >= PAUSE_SECONDS) {
            c.Key("Escape");
            resumeKey = testsupport::SteadySeconds();
        } else if (now >= nextKey && (pauseKey < 0.0 || resumeKey >= 0.0)) {
            c.Key(left ? "Left" : "Right");
            left = !left;
            nextKey = now + KEY_EVERY_SECONDS;
        }
        Sleep(0.02);
    }
    ASSERT_TRUE(c.GameRunning()) << "the game ended during the play: " << c.GameOutput();
    ASSERT_TRUE(gameRecorder.Recording() && referenceRecorder.Recording() && reference.Playing())
        << "a recording or the reference ended before the play did: something else ended its program";
    gameRecorder.Stop();
    referenceRecorder.Stop();
    reference.Stop();
    witness.Stop();
    c.StopGame();
    server.Stop();

    heard::Sound game, ref;
    ASSERT_TRUE(heard::ReadRaw(gamePath, game, error)) << error;
    ASSERT_TRUE(heard::ReadRaw(referencePath, ref, error)) << error;
    const heard::Clock gameClock = heard::FitClock(gameRecorder.Arrivals());
    const heard::Clock refClock = heard::FitClock(referenceRecorder.Arrivals());
    ASSERT_TRUE(gameClock.known && refClock.known);
    const heard::Span music = heard::SoundSpan(game), referenceSpan = heard::SoundSpan(ref);
    ASSERT_GT(music.to - music.from, static_cast<long long>(PLAY_SECONDS / 2 * heard::RATE))
        << "the game's music was not heard through the server";
    ASSERT_GT(referenceSpan.to - referenceSpan.from, static_cast<long long>(PLAY_SECONDS * heard::RATE))
        << "the reference was not heard through the server";

    // The pause's own silence, left out.
    heard::Span pauseWindow;
    pauseWindow.from = static_cast<long long>(gameClock.FrameOf(pauseKey));
    pauseWindow.to = static_cast<long long>(gameClock.FrameOf(resumeKey + PAUSE_TAIL_SECONDS));
    const heard::Run pause = heard::LongestSilenceMeeting(game, pauseWindow);
    EXPECT_GE(static_cast<double>(pause.frames) / heard::RATE, PAUSE_SECONDS / 2)
        << "the game's sound did not stop while it was paused";
    std::vector<heard::Span> expected;
    if (pause.frames > 0)
        expected.push_back({pause.frame, pause.frame + pause.frames});

    // Where the reference dropped out or clicked, on the game's recording.
    std::vector<heard::Span> unjudged;
    const long long stretch = static_cast<long long>(heard::REFERENCE_STRETCH_SECONDS * heard::RATE);
    auto onGame = [&](long long from, long long to) {
        heard::Span span;
        span.from = static_cast<long long>(gameClock.FrameOf(refClock.WallOf(static_cast<double>(from - stretch))));
        span.to = static_cast<long long>(gameClock.FrameOf(refClock.WallOf(static_cast<double>(to + stretch)))) + 1;
        return span;
    };
    for (const heard::Run& run : heard::SilenceRuns(ref, 2, referenceSpan)) {
        std::printf("the reference itself dropped out: %s; not judged there\n",
                    Describe(refClock, start, run).c_str());
        unjudged.push_back(onGame(run.frame, run.frame + run.frames));
    }
    for (const heard::Click& click : heard::Clicks(ref, referenceSpan)) {
        std::printf("the reference itself clicked at %.3f s into the play; not judged there\n",
                    refClock.WallOf(static_cast<double>(click.frame)) - start);
        unjudged.push_back(onGame(click.frame, click.frame + 1));
    }
    const std::vector<testsupport::MachineStall> stalls = witness.Stalls();
    if (!witness.RealTime())
        std::printf("the machine's stalls are not watched: the system grants its witnesses no real-time priority\n");
    std::vector<heard::Span> stalled;
    for (const testsupport::MachineStall& stall : stalls) {
        const heard::Span span = testsupport::StalledFrames(stall, gameClock);
        if (!span.Meets(music.from, music.to))
            continue;
        std::printf("the machine itself stalled: processor %d ran nothing for %.1f ms at %.3f s into the play; not "
                    "judged there\n",
                    stall.cpu, stall.Seconds() * 1000.0, stall.from - start);
        stalled.push_back(span);
        unjudged.push_back(span);
    }
    long long unjudgedFrames = 0;
    for (long long f = music.from; f < music.to; f += heard::RATE / 100) {
        bool out = false;
        for (const heard::Span& span : unjudged)
            out = out || span.Holds(f);
        unjudgedFrames += out ? heard::RATE / 100 : 0;
    }
    std::printf("%.1f s of the %.1f s of music not judged: the reference itself dropped out or clicked, or the machine "
                "stalled, near them\n",
                static_cast<double>(unjudgedFrames) / heard::RATE, static_cast<double>(music.to - music.from) / heard::RATE);
    auto judged = [&](long long from, long long to) { return !heard::MeetsAny(unjudged, from, to); };
    auto where = [&](long long from, long long to) {
        return heard::MeetsAny(stalled, from, to) ? "where the machine stalled" : "where the reference did too";
    };

    std::vector<std::string> holes, clicks;
    for (const heard::Run& run : heard::SilenceRuns(game, 2, music, expected)) {
        const std::string text = Describe(gameClock, start, run);
        if (judged(run.frame, run.frame + run.frames))
            holes.push_back(text);
        else
            std::printf("the game dropped out %s: %s\n", where(run.frame, run.frame + run.frames), text.c_str());
    }
    for (const heard::Click& click : heard::Clicks(game, music)) {
        char text[160];
        std::snprintf(text, sizeof text, "a jump of %.3f against %.3f around it at %.3f s into the play", click.jump,
                      click.usual, gameClock.WallOf(static_cast<double>(click.frame)) - start);
        if (judged(click.frame, click.frame + 1))
            clicks.push_back(text);
        else
            std::printf("the game clicked %s: %s\n", where(click.frame, click.frame + 1), text);
    }
    std::string holeList, clickList;
    for (const std::string& h : holes)
        holeList += "\n  " + h;
    for (const std::string& k : clicks)
        clickList += "\n  " + k;
    EXPECT_TRUE(holes.empty()) << holes.size() << " runs of exact silence inside the game's music:" << holeList;
    EXPECT_TRUE(clicks.empty()) << clicks.size() << " clicks inside the game's music:" << clickList;
}
