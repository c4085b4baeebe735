/*
 * Measures seconds for the frame loop with either a high-resolution counter or a millisecond
 * clock, whichever the TimerClock supports; QueryCounter makes that choice in the constructor and
 * in SetClock. Reset sets the start point that GetTime measures from. Update takes the frame delta
 * from the last GetTime reading, drops stopped CCallbackTimer listeners and ticks the rest.
 * GetSystemTimer builds a function-local singleton and publishes it through g_systemTimer, which
 * the destructor clears.
 */
#include "engine/SystemTimer.h"

#include <algorithm>
#include <cstdio>  // Required for: snprintf

#include "engine/CallbackTimer.h"
#include "engine/Log.h"
#include "platform/win32/Time.h"

namespace {

// Used whenever a null clock is passed to the constructor or SetClock.
const TimerClock PLATFORM_CLOCK = {QueryPerformanceFrequency, QueryPerformanceCounter, timeGetTime};

// The singleton while it lives; read by FindSystemTimer.
CSystemTimer* g_systemTimer = nullptr;

}  // namespace

CSystemTimer::CSystemTimer(const TimerClock* clock) : m_clock(clock ? *clock : PLATFORM_CLOCK)
{
    WriteLogEntry(LOG_ERROR, 2, "System Timer init:  ");
    // Must come before Reset, which reads m_counterAvailable to pick which clock to sample.
    QueryCounter();
    if (m_counterAvailable)
        WriteLogEntry(LOG_ERROR, 2, "Using High Performance Counter\n");
    else
        WriteLogEntry(LOG_ERROR, 2, "Using timeGetTime()\n");
    Reset();
}

CSystemTimer::~CSystemTimer()
{
    if (g_systemTimer == this)
        g_systemTimer = nullptr;
}

void CSystemTimer::QueryCounter()
{
    LARGE_INTEGER frequency;
    frequency.QuadPart = 0;
    // The counter is used only when both function pointers exist and the query returns a positive
    // frequency, so GetTime never divides by a zero frequency.
    m_counterAvailable = m_clock.queryFrequency && m_clock.queryCounter &&
                         m_clock.queryFrequency(&frequency) && frequency.QuadPart > 0;
    m_counterFrequency = m_counterAvailable ? frequency.QuadPart : 0;
}

void CSystemTimer::SetClock(const TimerClock* clock)
{
    m_clock = clock ? *clock : PLATFORM_CLOCK;
    QueryCounter();
    Reset();
}

double CSystemTimer::GetTime() const
{
    if (m_counterAvailable) {
        LARGE_INTEGER now;
        now.QuadPart = 0;
        m_clock.queryCounter(&now);
        // With a frequency of 10,000,000 and 25,000,000 counts since the start, the result is 2.5
        // seconds.
        return (double)(now.QuadPart - m_startCount) / (double)m_counterFrequency;
    }
    DWORD ms = m_clock.readMilliseconds ? m_clock.readMilliseconds() : 0;
    // A reading of 3500 ms with a start time of 1.0 s gives 2.5 seconds.
    return ms / 1000.0 - m_startTime;
}

void CSystemTimer::Update()
{
    // The paused flag is not consulted here: Resume moves the last time to
    // the moment of resuming, so the paused span is never measured.
    double now = GetTime();
    m_frameDelta = (float)(now - m_lastTime);
    m_lastTime = now;

    // Stopped timers are removed before ticking, so they get no tick in this frame.
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [](const CCallbackTimer* t) { return t->m_stopped; }),
                      m_listeners.end());

    // By position, re-reading the size: callbacks may start or stop timers.
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->Tick(m_frameDelta);
}

void CSystemTimer::Reset()
{
    if (m_counterAvailable) {
        LARGE_INTEGER now;
        now.QuadPart = 0;
        m_clock.queryCounter(&now);
        m_startCount = now.QuadPart;
    } else {
        DWORD ms = m_clock.readMilliseconds ? m_clock.readMilliseconds() : 0;
        m_startTime = ms / 1000.0;
    }
    // A zero last time makes the next Update measure its delta from the new start point.
    m_lastTime = 0.0;
}

void CSystemTimer::Pause()
{
    m_paused = true;
}

void CSystemTimer::Resume()
{
    // Without this check, a Resume with no prior Pause would discard the time since the last
    // Update.
    if (!m_paused)
        return;
    m_lastTime = GetTime();
    m_paused = false;
}

double CSystemTimer::GetDoubleClickSeconds()
{
    return GetDoubleClickTime() / 1000.0;
}

void CSystemTimer::AddListener(CCallbackTimer* timer)
{
    if (!timer || HasListener(timer))
        return;
    m_listeners.push_back(timer);
}

void CSystemTimer::RemoveListener(CCallbackTimer* timer)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), timer);
    if (it != m_listeners.end())
        m_listeners.erase(it);
}

bool CSystemTimer::HasListener(const CCallbackTimer* timer) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), timer) != m_listeners.end();
}

void CSystemTimer::DumpProfile()
{
    if (m_profileSections.empty())
        return;
    WriteLogEntry(LOG_PROGRESS, 1, "Profile data:\n");
    char line[260];
    for (const ProfileSection& section : m_profileSections) {
        // The name is cut to 63 characters so the formatted line fits the 260-byte buffer.
        snprintf(line, sizeof line, "Section name: <b>%s</b>  Total calls: %i\n",
                 section.name.substr(0, 63).c_str(), section.totalCalls);
        WriteLogEntry(LOG_PROGRESS, 1, "%s", line);

        int count = 0;
        double sum = 0.0;
        double slowest = 0.0;
        // Only positive durations are counted.
        double fastest = 10.0;
        for (double d : section.durations) {
            if (d <= 0.0)
                continue;
            ++count;
            sum += d;
            slowest = std::max(slowest, d);
            fastest = std::min(fastest, d);
        }
        double average = count > 0 ? sum / count : 0.0;
        snprintf(line, sizeof line,
                 "------ Timing over the last %i calls:  Slowest: %5.5fs (%5.2ffps),  Fastest: "
                 "%5.5fs (%5.2ffps),  Average: %5.5fs (%5.2ffps)\n",
                 count, slowest, 1.0 / slowest, fastest, 1.0 / fastest, average, 1.0 / average);
        WriteLogEntry(LOG_PROGRESS, 1, "%s", line);
    }
}

CSystemTimer& GetSystemTimer()
{
    static CSystemTimer timer;
    // The initializer runs only on the first call, so g_systemTimer is set once, after the timer
    // is built.
    static bool registered = (g_systemTimer = &timer, true);
    (void)registered;
    return timer;
}

CSystemTimer* FindSystemTimer()
{
    // Null before the first GetSystemTimer call and after the singleton's destructor has run.
    return g_systemTimer;
}
