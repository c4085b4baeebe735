// The frame clock and callback timers against a hand-driven clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CallbackTimer.h"
#include "engine/SystemTimer.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"

namespace {

using testsupport::FakeClock;
using testsupport::LogCapture;

// Every test reaches the same timer through GetSystemTimer, so SetUp and TearDown both empty its
// listener list and clear its pause flag; otherwise a timer started or a pause left by one test
// would carry into the next.
class SystemTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeClock::Reset(100000);
        GetSystemTimer().SetClock(FakeClock::Readings());
        GetSystemTimer().m_listeners.clear();
        GetSystemTimer().m_paused = false;
    }
    void TearDown() override
    {
        GetSystemTimer().m_listeners.clear();
        GetSystemTimer().m_paused = false;
        GetSystemTimer().SetClock(nullptr);
    }
    CSystemTimer& Timer() { return GetSystemTimer(); }
};

TEST_F(SystemTimerTest, ConstructionLogsTheClockInUseAndMeasuresFromIt)
{
    struct Case {
        bool counter;
        const char* line;
    };
    // Each case builds a fresh timer with the fake clock reporting a counter or not, and expects
    // the second log line to name the clock chosen.
    for (const Case& c : {Case{true, "Using High Performance Counter\n"}, Case{false, "Using timeGetTime()\n"}}) {
        SCOPED_TRACE(c.line);
        FakeClock::SetHasCounter(c.counter);
        LogCapture log;
        CSystemTimer timer(FakeClock::Readings());
        log.Stop();
        ASSERT_EQ(log.Messages().size(), 2u);
        EXPECT_EQ(log.Messages()[0], "System Timer init:  ");
        EXPECT_EQ(log.Messages()[1], c.line);
        EXPECT_EQ(timer.m_counterAvailable, c.counter);
        EXPECT_FALSE(timer.IsPaused());

        // The fresh timer measures from its own construction: 1.25 s advanced reads back as
        // exactly 1.25.
        FakeClock::Advance(1.25);
        EXPECT_DOUBLE_EQ(timer.GetTime(), 1.25);
    }
}

TEST_F(SystemTimerTest, FirstUpdateAfterResetMeasuresTheWholeTimeSinceTheReset)
{
    // The 3 s before the reset must not reach the first delta. After Reset the last time is 0, so
    // the update 0.25 s later gives 0.25 rather than 3.25, and the next gives 0.02 with the last
    // time at 0.27.
    FakeClock::Advance(3.0);
    Timer().Reset();
    EXPECT_DOUBLE_EQ(Timer().GetLastTime(), 0.0);
    FakeClock::Advance(0.25);
    Timer().Update();
    EXPECT_FLOAT_EQ(Timer().GetFrameDelta(), 0.25f);
    FakeClock::Advance(0.02);
    Timer().Update();
    EXPECT_FLOAT_EQ(Timer().GetFrameDelta(), 0.02f);
    EXPECT_DOUBLE_EQ(Timer().GetLastTime(), 0.27);
}

// Trace: an update, 0.1 s, pause, 5 s, resume, 0.05 s, update. A delta of 0.05 shows that the
// resume restarts the measure, dropping both the paused 5 s and the 0.1 s before the pause.
TEST_F(SystemTimerTest, PausedTimeIsNotMeasuredAndPauseResumeAreIdempotent)
{
    Timer().Update();
    FakeClock::Advance(0.1);
    Timer().Pause();
    Timer().Pause();
    FakeClock::Advance(5.0);
    Timer().Resume();
    Timer().Resume();  // a second resume must not move the last time again
    FakeClock::Advance(0.05);
    Timer().Update();
    EXPECT_FLOAT_EQ(Timer().GetFrameDelta(), 0.05f);

    // Resume without a pause changes nothing.
    double last = Timer().GetLastTime();
    FakeClock::Advance(1.0);
    Timer().Resume();
    EXPECT_DOUBLE_EQ(Timer().GetLastTime(), last);
    EXPECT_FALSE(Timer().IsPaused());
}

TEST_F(SystemTimerTest, DoubleClickTimeIsHalfASecond)
{
    EXPECT_DOUBLE_EQ(CSystemTimer::GetDoubleClickSeconds(), 0.5);
}

// Record takes the update number from the test's loop counter, so each test can check on which
// frame a timer fired.
struct Calls {
    std::vector<int> ticks;  // update number of each call
    std::vector<float> intervals;
    std::vector<float> elapsed;
    int update = 0;
    static void Record(float interval, float elapsed, void* user)
    {
        Calls* c = static_cast<Calls*>(user);
        c->ticks.push_back(c->update);
        c->intervals.push_back(interval);
        c->elapsed.push_back(elapsed);
    }
};

// With 0.2 s frames the elapsed time runs 0.2, 0.4, 0.6, so the timer fires on frame 3 and again
// 0.6 s later on frame 6, by then 1.2 s in all.
TEST_F(SystemTimerTest, HalfSecondTimerOnFifthSecondFramesFiresAtTheThirdAndSixthFrame)
{
    Calls calls;
    CCallbackTimer timer;
    timer.Start(0.5f, Calls::Record, &calls);
    Timer().Update();  // the frame that includes the start: measured from the reset, 0 here
    for (calls.update = 1; calls.update <= 7; ++calls.update) {
        FakeClock::Advance(0.2);
        Timer().Update();
        if (calls.update == 3) {
            // Right after the firing on frame 3 the remaining time is the whole 0.5, not 0.4: the
            // 0.1 s overshoot is not carried over.
            EXPECT_FLOAT_EQ(timer.GetRemaining(), 0.5f);
        }
    }
    ASSERT_EQ(calls.ticks, (std::vector<int>{3, 6}));
    EXPECT_FLOAT_EQ(calls.intervals[0], 0.5f);
    EXPECT_NEAR(calls.elapsed[0], 0.6f, 1e-5);
    EXPECT_NEAR(calls.elapsed[1], 1.2f, 1e-5);
}

// A single tick worth four intervals calls back once and leaves a full interval remaining, so
// missed intervals are never made up.
TEST_F(SystemTimerTest, OvershootIsDroppedWithOneCallPerTick)
{
    Calls calls;
    CCallbackTimer timer;
    timer.Start(0.5f, Calls::Record, &calls);
    timer.Tick(2.0f);  // four intervals' worth
    EXPECT_EQ(calls.ticks.size(), 1u);
    EXPECT_FLOAT_EQ(timer.GetRemaining(), 0.5f);
}

// A zero interval is stored as -1, and the timer then fires on every update, as frames 1, 2 and 3
// show.
TEST_F(SystemTimerTest, ZeroIntervalBeforeAnyIntervalFiresEveryTick)
{
    Calls calls;
    CCallbackTimer timer;
    timer.Start(0.0f, Calls::Record, &calls);
    EXPECT_FLOAT_EQ(timer.GetInterval(), -1.0f);
    for (calls.update = 1; calls.update <= 3; ++calls.update) {
        FakeClock::Advance(0.01);
        Timer().Update();
    }
    EXPECT_EQ(calls.ticks, (std::vector<int>{1, 2, 3}));
    EXPECT_FLOAT_EQ(calls.intervals[0], -1.0f);
}

// Starting twice must not list the timer twice. After a stop, a start with zero and nulls keeps
// the earlier interval, callback and user, and one 0.5 s update then fires it once.
TEST_F(SystemTimerTest, RestartKeepsIntervalCallbackAndUserAndListsOnce)
{
    Calls calls;
    CCallbackTimer timer;
    timer.Start(0.5f, Calls::Record, &calls);
    timer.Start(0.5f, Calls::Record, &calls);
    EXPECT_EQ(Timer().m_listeners.size(), 1u);

    // Stopped but still listed: a new start clears the flag and it stays listed once.
    timer.Stop();
    timer.Start(0.0f, nullptr, nullptr);
    EXPECT_FALSE(timer.IsStopped());
    EXPECT_FLOAT_EQ(timer.GetInterval(), 0.5f);
    EXPECT_EQ(timer.m_callback, &Calls::Record);
    EXPECT_EQ(timer.m_user, &calls);
    EXPECT_EQ(Timer().m_listeners.size(), 1u);
    FakeClock::Advance(0.5);
    Timer().Update();
    EXPECT_EQ(calls.ticks.size(), 1u);
}

struct StopInCallback {
    CCallbackTimer* self = nullptr;
    int calls = 0;
    static void Fire(float, float, void* user)
    {
        StopInCallback* s = static_cast<StopInCallback*>(user);
        ++s->calls;
        s->self->Stop();
    }
};

// The first timer stops itself on update 1. The second, listed after it, still fires on updates 1,
// 2 and 3, so leaving the list during an update skips no other listener.
TEST_F(SystemTimerTest, StopInsideItsOwnCallbackLetsTheUpdateFinish)
{
    StopInCallback stopper;
    CCallbackTimer first;
    stopper.self = &first;
    Calls later;
    CCallbackTimer second;
    first.Start(0.1f, StopInCallback::Fire, &stopper);
    second.Start(0.1f, Calls::Record, &later);

    for (later.update = 1; later.update <= 3; ++later.update) {
        FakeClock::Advance(0.1);
        Timer().Update();
    }
    EXPECT_EQ(stopper.calls, 1);
    EXPECT_EQ(later.ticks, (std::vector<int>{1, 2, 3}));  // the same update still reached it
    EXPECT_FALSE(Timer().HasListener(&first));
    EXPECT_FLOAT_EQ(first.GetElapsed(), 0.1f);  // not ticked after its stop
}

// Listeners keep their start order. Destroying b takes it out of the list, and removing a listener
// that is absent changes nothing.
TEST_F(SystemTimerTest, ListenersKeepOrderAndLeaveOnDestruction)
{
    CCallbackTimer a, c;
    {
        CCallbackTimer b;
        a.Start(1.0f, nullptr, nullptr);
        b.Start(1.0f, nullptr, nullptr);
        c.Start(1.0f, nullptr, nullptr);
        EXPECT_EQ(Timer().m_listeners, (std::vector<CCallbackTimer*>{&a, &b, &c}));
    }
    EXPECT_EQ(Timer().m_listeners, (std::vector<CCallbackTimer*>{&a, &c}));
    Timer().RemoveListener(&a);
    Timer().RemoveListener(&a);  // absent: nothing
    EXPECT_EQ(Timer().m_listeners, (std::vector<CCallbackTimer*>{&c}));
}

// With no sections the report writes nothing. With durations of 0.02 and 0.04 it reports slowest
// 0.04 s (1/0.04 = 25 fps), fastest 0.02 s (50 fps) and average 0.03 s (33.33 fps).
TEST_F(SystemTimerTest, ProfileReportWritesOnlyWhenSectionsExist)
{
    LogCapture log;
    Timer().DumpProfile();
    EXPECT_TRUE(log.Messages().empty());

    ProfileSection section;
    section.name = "Frame";
    section.totalCalls = 2;
    section.durations[0] = 0.02;
    section.durations[1] = 0.04;
    Timer().m_profileSections.push_back(section);
    Timer().DumpProfile();
    // The section is cleared at once so that later tests find the shared timer with no profile
    // data.
    Timer().m_profileSections.clear();
    log.Stop();

    ASSERT_EQ(log.Messages().size(), 3u);
    EXPECT_EQ(log.Messages()[0], "Profile data:\n");
    EXPECT_EQ(log.Messages()[1], "Section name: <b>Frame</b>  Total calls: 2\n");
    EXPECT_EQ(log.Messages()[2],
              "------ Timing over the last 2 calls:  Slowest: 0.04000s (25.00fps),  Fastest: 0.02000s "
              "(50.00fps),  Average: 0.03000s (33.33fps)\n");
}

}  // namespace
