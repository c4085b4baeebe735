#include "platform/fmod/SilentClock.h"

#include <algorithm>  // Required for: std::max, std::min
#include <system_error>
#include <thread>

#include "platform/fmod/OutputLink.h"
#include "platform/fmod/SteadyClock.h"
#include "platform/fmod/ThreadPriority.h"

namespace {

// Pulls one output may take in a row before the others get theirs: a clock
// that fell far behind catches up in a few rounds.
const int PULLS_A_ROUND = 64;

}  // namespace

struct CSilentClock::Kept {
    std::shared_ptr<COutputLink> link;
    std::vector<float> scratch = std::vector<float>(2 * COutputLink::SILENT_PULL_FRAMES);
    bool gone = false;  // its output let go (the clock's thread alone knows)
};

CSilentClock& CSilentClock::Instance()
{
    // Never destroyed: its thread may still be stepping an output at exit.
    static CSilentClock* clock = new CSilentClock;
    return *clock;
}

bool CSilentClock::Run(const std::shared_ptr<COutputLink>& link)
{
    auto kept = std::make_shared<Kept>();
    kept->link = link;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) {
            try {
                std::thread(&CSilentClock::ThreadMain, this).detach();
            } catch (const std::system_error&) {
                return false;
            }
            m_running = true;
        }
        m_kept.Add(std::move(kept));
        m_added = true;
    }
    m_wake.notify_all();
    return true;
}

void CSilentClock::ThreadMain()
{
    NameThisThread("SoundClock");
    TakeRealTimePriority(SOUND_CLOCK_PRIORITY);
    std::unique_lock<std::mutex> lock(m_mutex);
    double wakeAt = SteadySeconds();
    for (;;) {
        if (m_kept.Items().empty()) {
            m_wake.wait(lock, [this] { return !m_kept.Items().empty(); });
            wakeAt = SteadySeconds();
        }
        m_added = false;
        const std::vector<std::shared_ptr<Kept>>& kept = m_kept.Begin();
        lock.unlock();
        const double woke = SteadySeconds();
        const bool onTime = woke - wakeAt < LATE_SECONDS;
        double next = woke + WATCH_SECONDS;
        for (const std::shared_ptr<Kept>& k : kept) {
            double due = woke;
            bool attached = true;
            for (int n = 0; n < PULLS_A_ROUND && attached && due <= SteadySeconds(); ++n)
                attached = k->link->Step(SteadySeconds(), onTime, k->scratch.data(), due);
            k->link->Tell(SteadySeconds());
            if (attached)
                next = std::min(next, due);
            else
                k->gone = true;
        }
        m_kept.End();
        lock.lock();
        m_kept.Drop([](const std::shared_ptr<Kept>& k) { return k->gone; });
        wakeAt = std::max(next, SteadySeconds());
        m_wake.wait_until(lock, SteadyTimeAt(wakeAt), [this] { return m_added; });
    }
}
