#include "platform/fmod/StreamFeeder.h"

#include <algorithm>  // Required for: std::remove, std::min
#include <chrono>
#include <new>  // Required for: std::bad_alloc
#include <system_error>

#include "platform/fmod/StreamSource.h"
#include "platform/fmod/ThreadPriority.h"

namespace {

// How often the queues are looked at while streams play: well within the
// quarter of a queue (half a second) after which one is topped up, and
// seldom enough to cost an idle menu nothing worth telling.
const auto FEED_PERIOD = std::chrono::milliseconds(50);
const auto LONGEST_WAIT = std::chrono::seconds(5);

}  // namespace

CStreamFeeder::~CStreamFeeder()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CStreamFeeder::Add(const std::shared_ptr<CStreamSource>& source)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sources.push_back(source);
        if (!m_started) {
            m_started = true;
            try {
                m_thread = std::thread(&CStreamFeeder::ThreadMain, this);
            } catch (const std::system_error&) {
                // No thread: the stream plays what its start queued.
            }
        }
    }
    m_wake.notify_all();
}

void CStreamFeeder::FeedAll()
{
    std::vector<std::shared_ptr<CStreamSource>> sources;
    std::vector<std::shared_ptr<CStreamSource>> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A source is let go of here once it is detached, or queued to its
        // end and no channel reads it any more, so that its decoder is
        // closed on this thread, never under the mixer's lock.
        for (std::shared_ptr<CStreamSource>& source : m_sources) {
            const bool done = source->Detached() || (source->QueuedToEnd() && source.use_count() == 1);
            if (done)
                gone.push_back(std::move(source));
        }
        m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), nullptr), m_sources.end());
        sources = m_sources;
    }
    for (const std::shared_ptr<CStreamSource>& source : sources)
        if (source->WantsFeeding())
            source->Fill(source->Queue().Capacity());
}

bool CStreamFeeder::AllQueued(size_t frames)
{
    for (const std::shared_ptr<CStreamSource>& source : m_sources) {
        const CFrameRing& queue = source->Queue();
        if (!source->Detached() && !source->QueuedToEnd() && queue.Available() < std::min(frames, queue.Capacity()))
            return false;
    }
    return true;
}

bool CStreamFeeder::WaitQueued(size_t frames)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (AllQueued(frames))
        return true;
    if (!m_thread.joinable())
        return false;
    m_hurry = true;
    m_wake.notify_all();
    return m_fed.wait_for(lock, LONGEST_WAIT, [&] { return m_stop || AllQueued(frames); }) && !m_stop;
}

void CStreamFeeder::ThreadMain()
{
    // What it decodes is what the mix reads next: a busy machine's ordinary
    // threads do not keep it from the queues, where the system allows.
    TakeRealTimePriority(SOUND_FEEDER_PRIORITY);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        m_hurry = false;
        lock.unlock();
        try {
            FeedAll();
        } catch (const std::bad_alloc&) {
            // No memory to fill with: the queues play what they hold, and
            // the next pass tries again.
        }
        lock.lock();
        m_fed.notify_all();
        if (m_sources.empty())
            m_wake.wait(lock, [this] { return m_stop || m_hurry || !m_sources.empty(); });
        else
            m_wake.wait_for(lock, FEED_PERIOD, [this] { return m_stop || m_hurry; });
    }
}
