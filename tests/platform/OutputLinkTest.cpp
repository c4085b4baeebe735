// Who pulls the mix for the system's audio output, on a clock the test
// drives: SDL's callback of the output's device and the silent clock hand
// one another the timeline without a frame pulled twice or skipped; time
// goes on in the silence; the log hears of each loss, long silence and
// return once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fmod/OutputBackend.h"
#include "platform/fmod/OutputLink.h"

namespace {

const int RATE = 44100;
const int DEVICE_PULL = 128;

// The mix: each frame pulled holds its place on the timeline.
class CountingMix : public IMixPull {
public:
    void Pull(float* out, int frames) override
    {
        for (int i = 0; i < frames; ++i) {
            out[2 * i] = static_cast<float>(next);
            out[2 * i + 1] = static_cast<float>(next);
            ++next;
        }
    }
    long long next = 0;
};

class OutputLinkTest : public ::testing::Test {
protected:
    OutputLinkTest() : link(RATE, &mix, START) {}

    // The device `number` pulls at its pace from `from` for `seconds`; the
    // frames it was handed, which must run on from where the timeline was.
    long long DeviceRuns(uint64_t number, double from, double seconds)
    {
        long long handed = 0;
        std::vector<float> out(2 * DEVICE_PULL);
        for (double t = from; t < from + seconds; t += static_cast<double>(DEVICE_PULL) / RATE) {
            const long long before = mix.next;
            link.DevicePull(number, true, t, out.data(), DEVICE_PULL);
            if (mix.next == before) {
                EXPECT_EQ(out[0], 0.0f);
                continue;
            }
            EXPECT_EQ(static_cast<long long>(out[0]), before);
            handed += DEVICE_PULL;
            now = t;
        }
        return handed;
    }
    // The silent clock steps every 5 ms from `from` to `to`; the frames it
    // pulled. Told what happened at each step.
    long long ClockRuns(double from, double to, bool onTime = true)
    {
        const long long before = mix.next;
        std::vector<float> scratch(2 * COutputLink::SILENT_PULL_FRAMES);
        for (double t = from; t <= to; t += 0.005) {
            double next = t;
            for (int n = 0; n < 1000 && next <= t; ++n)
                EXPECT_TRUE(link.Step(t, onTime, scratch.data(), next));
            EXPECT_GT(next, t);
            link.Tell(t);
        }
        now = to;
        return mix.next - before;
    }
    std::vector<std::string> Notices()
    {
        std::vector<std::string> notices;
        link.TakeNotices(notices);
        return notices;
    }

    static constexpr double START = 100.0;
    CountingMix mix;
    COutputLink link;
    double now = START;
};

const char* const LOST = "Sound: the audio device was lost; playing on the silent output until it is back";
const char* const NO_ANSWER = "Sound: the audio device does not answer; playing on the silent output until it does";
const char* const BACK = "Sound: the audio device is back";

// Until the device first pulls nothing does, so that what is played while it
// opens is heard whole; and a device that pulls a few times and then waits
// for its server's sink is waited for at the start, as its opening was.
TEST_F(OutputLinkTest, TheStartWaitsForTheDevice)
{
    EXPECT_EQ(ClockRuns(START, START + 0.3), 0);
    link.Adopt(1, false, false);
    EXPECT_EQ(DeviceRuns(1, START + 0.3, 9.0 * DEVICE_PULL / RATE), 9 * DEVICE_PULL);
    EXPECT_TRUE(link.OnDevice());
    EXPECT_EQ(mix.next, 9 * DEVICE_PULL) << "the timeline did not start with the device";
    EXPECT_EQ(ClockRuns(START + 0.33, START + 2.0), 0) << "the clock did not wait for a device that has just opened";
    DeviceRuns(1, START + 2.0, 1.0);
    EXPECT_TRUE(Notices().empty());
}

// A server stopped while its new device has not answered yet: the start
// waits for it a while, then the silent clock goes on from its last pull,
// making up the wait at once, and the log hears that it does not answer.
TEST_F(OutputLinkTest, TheStartWaitsForANewDeviceOnlyAWhile)
{
    link.Adopt(1, false, false);
    DeviceRuns(1, START, 9.0 * DEVICE_PULL / RATE);
    const double quietFrom = now;
    const long long atQuiet = mix.next;
    EXPECT_EQ(ClockRuns(quietFrom + 0.005, quietFrom + COutputLink::START_WAIT_SECONDS - 0.01), 0);
    const long long silent = ClockRuns(quietFrom + COutputLink::START_WAIT_SECONDS, quietFrom + 5.0);
    EXPECT_NEAR(static_cast<double>(atQuiet + silent), static_cast<double>(atQuiet) + 5.0 * RATE,
                COutputLink::SILENT_PULL_FRAMES + DEVICE_PULL)
        << "the song's clock stood still while the new device did not answer";
    EXPECT_FALSE(link.OnDevice());
    EXPECT_EQ(Notices(), std::vector<std::string>{NO_ANSWER});
    DeviceRuns(1, quietFrom + 5.0, 1.0);
    ClockRuns(now, now + 0.1);
    EXPECT_EQ(Notices(), std::vector<std::string>{BACK});
}

// No device answers at first: the silent clock takes the timeline from the
// start on, at real time's pace, once the wait is over; and at once where
// the keeper found none.
TEST_F(OutputLinkTest, WithoutAnAnswerTheSilentClockKeepsTimeFromTheStart)
{
    for (bool noDevice : {false, true}) {
        SCOPED_TRACE(noDevice ? "no device" : "no answer");
        CountingMix counted;
        COutputLink waiting(RATE, &counted, START);
        if (noDevice)
            waiting.NoDevice();
        std::vector<float> scratch(2 * COutputLink::SILENT_PULL_FRAMES);
        const double until = START + (noDevice ? 0.1 : COutputLink::FIRST_ANSWER_SECONDS + 2.0);
        for (double t = START; t <= until; t += 0.005) {
            double next = t;
            while (next <= t)
                ASSERT_TRUE(waiting.Step(t, true, scratch.data(), next));
            waiting.Tell(t);
        }
        const double made = (until - START) * RATE;
        EXPECT_NEAR(static_cast<double>(counted.next), made, COutputLink::SILENT_PULL_FRAMES);
        std::vector<std::string> notices;
        waiting.TakeNotices(notices);
        EXPECT_EQ(notices, noDevice ? std::vector<std::string>{} : std::vector<std::string>{NO_ANSWER});
    }
}

// A lost device: the silent clock goes on from its last pull at real time's
// pace; the device that opens in its place takes the timeline up where the
// clock left it, waits for its sink a while (the clock keeps time meanwhile,
// without a word), and is back once it answers. One line for each.
TEST_F(OutputLinkTest, ALostDeviceIsFollowedInRealTimeAndTheNextTakesTheTimelineUp)
{
    link.Adopt(1, false, false);
    DeviceRuns(1, START, 2.0);
    const double lostAt = now;
    const long long atLoss = mix.next;
    std::vector<float> out(2 * DEVICE_PULL, 1.0f);
    link.DevicePull(1, false, lostAt + 0.003, out.data(), DEVICE_PULL);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(mix.next, atLoss);
    EXPECT_FALSE(link.Owns(1));
    // A lost device pulls nothing more.
    EXPECT_EQ(DeviceRuns(1, lostAt + 0.01, 0.1), 0);
    const long long silent = ClockRuns(lostAt + 0.01, lostAt + 3.0);
    EXPECT_NEAR(static_cast<double>(silent), 3.0 * RATE, COutputLink::SILENT_PULL_FRAMES + DEVICE_PULL);
    EXPECT_EQ(Notices(), std::vector<std::string>{LOST});

    link.Adopt(2, false, false);
    EXPECT_EQ(DeviceRuns(2, lostAt + 3.0, 9.0 * DEVICE_PULL / RATE), 9 * DEVICE_PULL);
    const double waitFrom = now;
    const long long waited = ClockRuns(waitFrom + 0.005, waitFrom + 2.0);
    EXPECT_NEAR(static_cast<double>(waited), 2.0 * RATE, COutputLink::SILENT_PULL_FRAMES + DEVICE_PULL)
        << "time stood still while the new device waited";
    EXPECT_TRUE(Notices().empty());
    DeviceRuns(2, waitFrom + 2.0, 1.0);
    ClockRuns(now, now + 0.1);
    EXPECT_EQ(Notices(), std::vector<std::string>{BACK});
}

// A device that stops answering (a stopped server): the silent clock takes
// over once it has not pulled for a while, from its last pull; the log hears
// of a silence only once it has lasted, and of the return only after it did.
// A machine that held the clock itself up is no device's silence.
TEST_F(OutputLinkTest, ADeviceThatDoesNotAnswerIsFollowedAndOnlyALongSilenceIsTold)
{
    struct Case {
        const char* name;
        double silence;
        std::vector<std::string> told;
    };
    for (const Case& c : {Case{"short", 0.6, {}}, Case{"long", 3.0, {NO_ANSWER, BACK}}}) {
        SCOPED_TRACE(c.name);
        mix.next = 0;
        link.Adopt(static_cast<uint64_t>(c.silence * 10), false, false);
        const uint64_t number = static_cast<uint64_t>(c.silence * 10);
        DeviceRuns(number, now + 0.01, 1.0);
        const double quietFrom = now;
        const long long atQuiet = mix.next;
        EXPECT_EQ(ClockRuns(quietFrom + 0.005, quietFrom + COutputLink::NO_ANSWER_SECONDS - 0.02), 0);
        const long long silent = ClockRuns(quietFrom + COutputLink::NO_ANSWER_SECONDS, quietFrom + c.silence);
        EXPECT_NEAR(static_cast<double>(atQuiet + silent), static_cast<double>(atQuiet) + c.silence * RATE,
                    COutputLink::SILENT_PULL_FRAMES + DEVICE_PULL);
        EXPECT_FALSE(link.OnDevice());
        DeviceRuns(number, quietFrom + c.silence, 1.0);
        EXPECT_TRUE(link.OnDevice());
        ClockRuns(now, now + 0.1);
        EXPECT_EQ(Notices(), c.told);
    }

    // Held up with the device: the clock's late wakes restart the watch.
    const double from = now;
    EXPECT_EQ(ClockRuns(from + 0.5, from + 2.0, false), 0);
    EXPECT_TRUE(link.OnDevice());
}

// A server that was stopped asks, once it goes on, for the time it missed
// all at once: the device that takes the timeline back from the silent
// clock is handed what real time makes from then and what it holds ahead,
// silence beyond, so that the music does not run ahead of the game; then
// the mix again at real time's pace.
TEST_F(OutputLinkTest, ADeviceThatCatchesUpAtOnceIsHandedNoMoreThanRealTimeMakes)
{
    link.Adopt(1, false, false);
    DeviceRuns(1, START, 1.0);
    const double quietFrom = now;
    ClockRuns(quietFrom + 0.005, quietFrom + 10.0);
    const double back = now + 0.005;
    // 0.4 s of pulls in 10 ms.
    const int burst = static_cast<int>(0.4 * RATE / DEVICE_PULL);
    const long long before = mix.next;
    std::vector<float> out(2 * DEVICE_PULL);
    for (int i = 0; i < burst; ++i)
        link.DevicePull(1, true, back + 0.01 * i / burst, out.data(), DEVICE_PULL);
    const long long ahead = static_cast<long long>((0.01 * (1.0 + COutputLink::PACE_DRIFT) + COutputLink::PACE_AHEAD_SECONDS) * RATE);
    EXPECT_LE(mix.next - before, ahead);
    EXPECT_GE(mix.next - before, ahead - DEVICE_PULL);
    EXPECT_TRUE(link.OnDevice());
    // Then at its pace, every pull the mix.
    const long long paced = DeviceRuns(1, back + 0.5, 2.0);
    EXPECT_NEAR(static_cast<double>(paced), 2.0 * RATE, DEVICE_PULL);
}

// Once the output has let go nothing pulls: the clock's step says so, and
// the device's callback gets silence.
TEST_F(OutputLinkTest, NothingPullsOnceTheOutputHasLetGo)
{
    link.Adopt(1, false, false);
    DeviceRuns(1, START, 0.5);
    const long long pulled = mix.next;
    link.Detach();
    EXPECT_TRUE(link.Detached());
    EXPECT_FALSE(link.Owns(1));
    EXPECT_EQ(DeviceRuns(1, now, 0.1), 0);
    std::vector<float> scratch(2 * COutputLink::SILENT_PULL_FRAMES);
    double next = 0.0;
    EXPECT_FALSE(link.Step(now + 5.0, true, scratch.data(), next));
    EXPECT_EQ(mix.next, pulled);
}

}  // namespace
