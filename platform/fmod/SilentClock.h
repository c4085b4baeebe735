// CSilentClock: the process's one thread that keeps time for the system's
// audio outputs (COutputLink) while no device does: it pulls an output's mix
// in real time, SILENT_PULL_FRAMES at a time, while the output has no device
// or its device does not answer, and otherwise looks at the output every
// WATCH_SECONDS to see whether its device still pulls. It turns what the
// outputs' callbacks noted into the log's lines. Like a device's callback,
// it takes no memory while it goes round (the outputs' room is made as they
// come, and the lines are the link's own texts). It runs at the clocks'
// real-time priority where the system grants one, and it never waits on a
// sound server: opening and closing devices is the device keeper's.
//
// Made on the first Run and never destroyed: it outlives every output, whose
// link it lets go of once the output has detached.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/fmod/RoundList.h"

class COutputLink;

class CSilentClock {
public:
    static constexpr double WATCH_SECONDS = 0.02;
    // A wake this late is the machine's, not a device's silence.
    static constexpr double LATE_SECONDS = 0.025;

    static CSilentClock& Instance();

    // Keeps time for the link from now on, until it detaches. False when the
    // clock's thread cannot be had.
    bool Run(const std::shared_ptr<COutputLink>& link);

private:
    CSilentClock() = default;
    struct Kept;
    void ThreadMain();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    CRoundList<Kept> m_kept;
    bool m_running = false;  // the thread started
    bool m_added = false;    // an output came since the thread last looked
};
