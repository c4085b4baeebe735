#include "platform/fmod/MixerTimeline.h"

#include <pthread.h>  // Required for: pthread_setschedparam
#include <sched.h>    // Required for: SCHED_RR, sched_get_priority_min

#include <algorithm>  // Required for: std::min, std::max
#include <chrono>
#include <new>  // Required for: std::bad_alloc
#include <system_error>

#include "platform/fmod/MixObserver.h"
#include "platform/fmod/MixerClock.h"

namespace {

const auto FEED_PERIOD = std::chrono::milliseconds(1);  // the feeder's pace
const int MIX_CHUNK = 1024;                              // frames mixed at a time
const int64_t FORGOTTEN_STALL_SECONDS = 60;

// The feeder asks for a low real-time priority, so that a busy machine does
// not keep it from the device; without the right to one it runs as it is.
void RaiseFeederPriority()
{
    sched_param parameters = {};
    parameters.sched_priority = std::min(sched_get_priority_min(SCHED_RR) + 9, sched_get_priority_max(SCHED_RR));
    pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);
}

}  // namespace

CMixerTimeline::~CMixerTimeline()
{
    StopThread();
    std::lock_guard<CMixerLock> lock(m_mutex);
    StopLocked();
}

double CMixerTimeline::Now() const
{
    if (m_clock != nullptr)
        return m_clock->Seconds();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CMixerTimeline::Anchor(double now, int64_t frame)
{
    // The moment of frame 0 such that `now` is `frame`.
    m_origin = now - static_cast<double>(frame) / m_rate;
}

int64_t CMixerTimeline::Due(double now) const
{
    if (m_output->HandDriven() || m_asleep)
        return m_mixed;
    return std::max<int64_t>(static_cast<int64_t>((now - m_origin) * m_rate), m_mixed);
}

bool CMixerTimeline::StartLocked(int rate, IOutputBackend* output, IMixerFeed* feed)
{
    StopLocked();
    if (output == nullptr || feed == nullptr)
        return false;
    m_rate = rate > 0 ? rate : 44100;
    if (!output->Start(m_rate, m_observer))
        return false;
    m_output = output;
    m_mixed = 0;
    m_changed = true;
    m_asleep = false;
    Anchor(Now(), output->StartLead());
    m_feed = feed;
    if (output->HandDriven()) {
        output->Attach(this);
        return true;
    }
    m_stop = false;
    try {
        m_thread = std::thread(&CMixerTimeline::ThreadMain, this);
    } catch (const std::system_error& failure) {
        StopLocked();
        throw std::system_error(failure.code(), "The sound library's mixing thread could not start");
    }
    return true;
}

void CMixerTimeline::StopThread()
{
    {
        std::lock_guard<CMixerLock> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    std::lock_guard<CMixerLock> lock(m_mutex);
    m_stop = false;
}

void CMixerTimeline::StopLocked()
{
    m_feed = nullptr;
    if (m_output != nullptr) {
        m_output->Attach(nullptr);
        m_output->Stop();
    }
    m_output = nullptr;
}

void CMixerTimeline::MixInto(float* out, int64_t frames)
{
    while (frames > 0) {
        const int step = static_cast<int>(std::min<int64_t>(frames, MIX_CHUNK));
        float* into = out;
        if (into == nullptr) {
            m_scratch.assign(static_cast<size_t>(step) * 2, 0.0f);
            into = m_scratch.data();
        }
        m_feed->MixLocked(into, step, m_mixed);
        m_output->Take(into, step);
        m_mixed += step;
        frames -= step;
        if (out != nullptr)
            out += static_cast<size_t>(step) * 2;
    }
}

int64_t CMixerTimeline::CatchUpLocked()
{
    if (m_feed == nullptr || m_output->HandDriven())
        return m_mixed;
    const double now = Now();
    const int64_t frames = Due(now) - m_mixed;
    if (frames <= 0)
        return m_mixed;
    // After a stall of the whole program the timeline catches up on what it
    // missed, so that every sound ends when it would have (the device drops
    // what it can no longer play in time); a stall past a minute is
    // forgotten instead.
    if (frames > FORGOTTEN_STALL_SECONDS * m_rate) {
        Anchor(now, m_mixed);
        return m_mixed;
    }
    if (m_observer != nullptr)
        m_observer->OnMixPass();
    MixInto(nullptr, frames);
    return m_mixed;
}

void CMixerTimeline::NoteChangeLocked()
{
    if (m_output != nullptr)
        m_output->Hold(false);
    m_changed = true;
    m_wake.notify_all();
}

int CMixerTimeline::Pull(float* out, int frames)
{
    if (out == nullptr || frames <= 0)
        return 0;
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    bool counted = false;
    int done = 0;
    while (done < frames) {
        IMixerFeed* feed = nullptr;
        {
            std::lock_guard<CMixerLock> lock(m_mutex);
            feed = m_feed;
        }
        if (feed == nullptr)
            return done;
        feed->PrepareHandMix();
        std::lock_guard<CMixerLock> lock(m_mutex);
        if (m_feed == nullptr)
            return done;
        const int step = std::min(MIX_CHUNK, frames - done);
        // Held sounds mix to silence once their pause has been rendered.
        if (!m_changed && m_feed->AllHeldLocked()) {
            m_mixed += step;
        } else {
            m_changed = false;
            if (m_observer != nullptr && !counted)
                m_observer->OnMixPass();
            counted = true;
            MixInto(out + static_cast<size_t>(done) * 2, step);
        }
        done += step;
    }
    return frames;
}

void CMixerTimeline::ThreadMain()
{
    RaiseFeederPriority();
    std::unique_lock<CMixerLock> lock(m_mutex);
    while (!m_stop && m_feed != nullptr) {
        m_wake.wait_for(lock, FEED_PERIOD, [this] { return m_stop; });
        if (m_stop || m_feed == nullptr)
            break;
        const bool held = !m_changed && m_feed->AllHeldLocked();
        m_changed = false;
        int64_t shift = 0;
        try {
            CatchUpLocked();
            shift = m_output->Service(Now());
        } catch (const std::bad_alloc&) {
            // No memory for this pass: the device plays what it holds and
            // the next pass catches up.
            continue;
        }

        if (shift != 0)
            m_origin -= static_cast<double>(shift) / m_rate;
        if (!held || !m_output->Drained())
            continue;
        // Nothing can sound until a call changes the channels: the timeline
        // stands still, the output stops mixing and the feeder sleeps until
        // then.
        m_output->Hold(true);
        m_asleep = true;
        if (m_observer != nullptr)
            m_observer->OnFeederSleep();
        m_wake.wait(lock, [this] { return m_stop || m_changed; });
        m_asleep = false;
        // The held time was silence: the timeline goes on from where it stood.
        Anchor(Now(), m_mixed);
    }
}
