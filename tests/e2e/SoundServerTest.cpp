// What a player hears through a desktop's sound server (tests/e2e/HeardPlay.h):
// the real game plays Robot in direct play through a private PulseAudio
// server beside a plain client, moving now and then and pausing once, and
// the judge (tests/support/SoundJudge.h) finds no drop-out and no click of
// the game's own in the music. The judge's two sides are shown here too: the
// machine's witness sees a processor taken from every thread, and only that;
// and the game with its own audio thread kept busy now and then is heard
// dropping out where the reference held, whatever the witness saw.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "HeardPlay.h"
#include "Play.h"
#include "platform/fmod/ThreadPriority.h"
#include "tests/support/PulseServer.h"
#include "tests/support/StallWitness.h"

using namespace e2e;

namespace {

// A spinning thread on the first processor of the process's, at the
// scheduling policy and priority, for `hold` seconds; the time it began, or
// a negative time when it could not take the priority.
double Spin(int cpu, int policy, int priority, double hold)
{
    double began = -1.0;
    std::thread spinner([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_param param = {};
        param.sched_priority = priority;
        if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0 ||
            pthread_setschedparam(pthread_self(), policy, &param) != 0)
            return;
        began = testsupport::SteadySeconds();
        while (testsupport::SteadySeconds() - began < hold) {
        }
    });
    spinner.join();
    return began;
}

int FirstProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    int cpu = 0;
    while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &allowed))
        ++cpu;
    return cpu;
}

// The cases need the server's tools and the suite's (build.sh installs
// them): without them they are skipped, and fail in CI.
class SoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        HaveTools(MissingTools() + " " + testsupport::MissingPulseTools());
    }
};

}  // namespace

// The witness sees a processor that ran nothing else: a thread at the
// witnesses' own priority (the highest), first-in first-out, kept on one
// processor, spins there for 40 ms, and the witness of that processor notes
// a stall of nearly that length beginning when the spinning did. A thread at
// the priority of the game's audio thread spinning as long is no stall: the
// witness runs over it, as it runs over every thread of the game's.
TEST_F(SoundServer, TheMachinesWitnessSeesAProcessorTakenFromEveryThreadAndOnlyThat)
{
    testsupport::CStallWitness witness;
    ASSERT_TRUE(witness.Start());
    if (!witness.RealTime())
        GTEST_SKIP() << "the system grants no real-time priority";
    const int cpu = FirstProcessor();
    const double hold = 0.04;
    auto noted = [&](double began) {
        for (const testsupport::MachineStall& stall : witness.Stalls())
            if (stall.cpu == cpu && stall.Seconds() >= hold - 2 * testsupport::CStallWitness::PERIOD_SECONDS &&
                stall.from <= began + testsupport::CStallWitness::PERIOD_SECONDS && stall.to >= began)
                return true;
        return false;
    };
    auto waitNoted = [&](double began) {
        const double end = testsupport::SteadySeconds() + 10.0;
        while (!noted(began) && testsupport::SteadySeconds() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return noted(began);
    };

    // The game's: no stall. Then the machine's, which the witness notes once
    // it runs again; by then it has run after the game's spell too.
    const double gameBegan = Spin(cpu, SCHED_RR, SOUND_CLOCK_PRIORITY, hold);
    ASSERT_GE(gameBegan, 0.0);
    const double machineBegan = Spin(cpu, SCHED_FIFO, sched_get_priority_max(SCHED_FIFO), hold);
    ASSERT_GE(machineBegan, 0.0);
    EXPECT_TRUE(waitNoted(machineBegan)) << "no stall of processor " << cpu << " noted while a thread above every "
                                         << "other held it for " << hold * 1000 << " ms";
    witness.Stop();
    EXPECT_FALSE(noted(gameBegan)) << "a thread at the game's audio priority read as a stall of the machine";
}

TEST_F(SoundServer, TheMusicNeverDropsOutNorClicksThroughADesktopSoundServer)
{
    Case c("SoundServer");
    const HeardPlay play = PlayAndHear(c, HeardPlayOptions());
    ASSERT_TRUE(play.error.empty()) << play.error;
    std::printf("%s\n", Told(play).c_str());
    const heard::Judgement& j = play.judgement;
    ASSERT_TRUE(j.heard) << "the game's music was not heard through the server";
    ASSERT_TRUE(j.referenceHeard) << "the reference was not heard through the server";
    ASSERT_EQ(j.pauses.size(), 1u);
    EXPECT_GE(static_cast<double>(j.pauses[0].frames) / heard::RATE, HeardPlayOptions().pauseSeconds / 2)
        << "the game's sound did not stop while it was paused";
    if (j.verdict == heard::Verdict::TOO_BUSY)
        GTEST_SKIP() << Told(play);
    EXPECT_EQ(j.verdict, heard::Verdict::PASS) << Told(play);
}

// The game's own audio thread kept busy 60 ms after its work every 7 s
// (PLINDOR_E2E_BUSY_AUDIO, tests/e2e/preload): the music drops out at the
// spells, the reference beside it holds, and the judge calls the holes the
// game's. The spells are written down, and a judged hole meets one.
TEST_F(SoundServer, TheJudgeHearsTheGamesOwnBusyAudioThreadAsItsDropOut)
{
    Case c("SoundServerBusyAudio");
    HeardPlayOptions options;
    options.seconds = 30.0;
    options.pauseAt = -1.0;
    const std::string note = c.Dir() + "/spells.txt";
    options.environment = {"LD_PRELOAD=" PLINDOR_E2E_FAULTS, "PLINDOR_E2E_BUSY_AUDIO=60,7",
                           "PLINDOR_E2E_BUSY_NOTE=" + note};
    const HeardPlay play = PlayAndHear(c, options);
    ASSERT_TRUE(play.error.empty()) << play.error;
    std::printf("%s\n", Told(play).c_str());
    std::vector<std::pair<double, double>> spells;
    std::ifstream in(note);
    for (double from = 0.0, to = 0.0; in >> from >> to;)
        spells.push_back({from, to});
    ASSERT_GE(spells.size(), 3u) << "the game's audio thread was not kept busy";
    const heard::Judgement& j = play.judgement;
    ASSERT_TRUE(j.heard);
    if (j.verdict == heard::Verdict::TOO_BUSY)
        GTEST_SKIP() << Told(play);
    EXPECT_EQ(j.verdict, heard::Verdict::FAIL) << Told(play);
    int atSpells = 0;
    for (const heard::Heard& hole : j.holes) {
        bool atSpell = false;
        for (const auto& spell : spells)
            atSpell = atSpell || (hole.wall >= spell.first - 0.05 && hole.wall <= spell.second + 0.1);
        atSpells += hole.judged && atSpell ? 1 : 0;
    }
    EXPECT_GE(atSpells, 1) << "no hole the judge called the game's was at a spell of its busy audio thread: "
                           << Told(play);
}
