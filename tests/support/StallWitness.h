// What the machine itself held up: a virtual machine's host may leave one
// of its processors unrun for tens of milliseconds, and even more than a
// tenth of a second (seen here: a sound server's sink thread woke 128 ms
// late on an idle processor while every other one ran on). A thread asleep
// on that processor wakes late whatever its priority, and a sound client
// with a 30 ms queue, or the server's own sink, drops out; a client beside
// it on another processor holds. A witness that wakes on one processor sees
// only that one, so CStallWitness keeps one thread on each processor the
// process may use, at the highest real-time priority the system grants
// (above every other thread of the machine: the game's, a sound server's),
// each waking every PERIOD_SECONDS and noting each wake that came
// STALL_SECONDS or more after it went to sleep. A thread of the game's,
// however busy, cannot hold such a witness up: only the machine can.
//
// A hole in a recording that meets such a stall may be the machine's, for
// no longer than the stall and what the server holds of a client
// (heard::Judge bounds the excuse so). Without a real-time priority the
// witnesses' own waits include the ordinary threads they queue behind, the
// game's among them, so what they note is no evidence of the machine's:
// Stalls() is then empty.
//
// Times are seconds of the steady clock (testsupport::SteadySeconds).
#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/HeardSound.h"

namespace testsupport {

struct MachineStall {
    int cpu = 0;
    double from = 0.0;  // the witness went to sleep
    double to = 0.0;    // it woke
    double Seconds() const { return to - from; }
};

// A stall takes a client's sound away from when it begins until its thread
// has written again and the sink has taken that: the frames of a recording
// (placed on the wall clock by `clock`) it may have emptied.
const double STALL_BEFORE_SECONDS = 0.02;
const double STALL_AFTER_SECONDS = 0.1;
heard::Span StalledFrames(const MachineStall& stall, const heard::Clock& clock);

class CStallWitness {
public:
    static constexpr double PERIOD_SECONDS = 0.002;
    // Shorter than any queue a client keeps: a stall below it takes no
    // client's sound away.
    static constexpr double STALL_SECONDS = 0.010;

    CStallWitness() = default;
    ~CStallWitness() { Stop(); }
    CStallWitness(const CStallWitness&) = delete;
    CStallWitness& operator=(const CStallWitness&) = delete;

    // One witness on each processor of the process's affinity. False when
    // no thread could be started.
    bool Start();
    void Stop();
    // Every witness took the real-time priority (known once Start returned).
    bool RealTime() const { return m_realTime; }
    // The stalls seen so far, by the time they began; empty without the
    // real-time priority.
    std::vector<MachineStall> Stalls() const;

private:
    void Watch(int cpu);

    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_started{0};
    std::atomic<int> m_refused{0};
    bool m_realTime = false;
    mutable std::mutex m_mutex;
    std::vector<MachineStall> m_stalls;
};

}  // namespace testsupport
