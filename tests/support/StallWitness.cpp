/*
 * Runs one witness thread on each processor the process may use and gathers the wakes that came
 * late. Start launches them through Watch and waits until each has reported whether it got its
 * processor and real-time priority; that outcome fixes m_realTime. Each Watch loop records its
 * late wakes under m_mutex. Stalls hands out a sorted copy, and only when every witness got
 * real-time priority. StalledFrames turns a stall into frames of a recording.
 */
#include "tests/support/StallWitness.h"

#include <pthread.h>  // Required for: pthread_setaffinity_np, pthread_setschedparam
#include <sched.h>    // Required for: sched_getaffinity, CPU_SET, SCHED_FIFO
#include <time.h>     // Required for: clock_nanosleep

#include <algorithm>

#include "tests/support/PulseServer.h"

namespace testsupport {

heard::Span StalledFrames(const MachineStall& stall, const heard::Clock& clock)
{
    heard::Span span;
    // The span reaches from 20 ms before the stall to 100 ms after it. For example, a stall from
    // 1.00 to 1.15 s covers the frames of 0.98 to 1.25 s; the +1 takes in the frame the cast
    // truncated.
    span.from = static_cast<long long>(clock.FrameOf(stall.from - STALL_BEFORE_SECONDS));
    span.to = static_cast<long long>(clock.FrameOf(stall.to + STALL_AFTER_SECONDS)) + 1;
    return span;
}

bool CStallWitness::Start()
{
    // Joining earlier witnesses first lets Start be called again; m_stop is cleared only after
    // that.
    Stop();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    // These counters must be reset before any Watch runs, since each witness increments them.
    m_stop = false;
    m_started = 0;
    m_refused = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stalls.clear();
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            m_threads.emplace_back(&CStallWitness::Watch, this, cpu);
    if (m_threads.empty())
        return false;
    // Each witness says whether it got its processor and its priority
    // before it watches.
    const int count = static_cast<int>(m_threads.size());
    // When every witness has counted itself, m_refused is final.
    while (m_started.load() < count)
        std::this_thread::yield();
    m_realTime = m_refused.load() == 0;
    return true;
}

void CStallWitness::Stop()
{
    m_stop = true;
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
}

std::vector<MachineStall> CStallWitness::Stalls() const
{
    if (!m_realTime)
        return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<MachineStall> stalls = m_stalls;
    std::sort(stalls.begin(), stalls.end(),
              [](const MachineStall& a, const MachineStall& b) { return a.from < b.from; });
    return stalls;
}

void CStallWitness::Watch(int cpu)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_param param = {};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    const bool pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    const bool realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    if (!pinned || !realTime)
        ++m_refused;
    ++m_started;
    const timespec period = {0, static_cast<long>(PERIOD_SECONDS * 1e9)};
    while (!m_stop) {
        const double slept = SteadySeconds();
        clock_nanosleep(CLOCK_MONOTONIC, 0, &period, nullptr);
        const double woke = SteadySeconds();
        // A wake at least five periods late (10 ms against 2 ms) is noted with its processor.
        if (woke - slept >= STALL_SECONDS) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stalls.push_back({cpu, slept, woke});
        }
    }
}

}  // namespace testsupport
