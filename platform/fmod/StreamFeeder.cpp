#include "platform/fmod/StreamFeeder.h"

#include <algorithm>  // Required for: std::remove_if
#include <chrono>
#include <system_error>

#include "platform/fmod/StreamSource.h"

namespace {

// How often the queues are looked at: far less than they hold.
const auto FEED_PERIOD = std::chrono::milliseconds(5);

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

void CStreamFeeder::Add(const std::shared_ptr<CStreamSource>& source, bool threaded)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sources.push_back(source);
        if (threaded && !m_thread.joinable()) {
            try {
                m_thread = std::thread(&CStreamFeeder::ThreadMain, this);
            } catch (const std::system_error&) {
                // No thread: the stream plays what its start queued.
            }
        }
    }
    m_wake.notify_all();
}

void CStreamFeeder::FillAll()
{
    std::vector<std::shared_ptr<CStreamSource>> sources;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sources.erase(std::remove_if(m_sources.begin(), m_sources.end(),
                                       [](const std::shared_ptr<CStreamSource>& source) {
                                           return source->Detached() || source->QueuedToEnd();
                                       }),
                        m_sources.end());
        sources = m_sources;
    }
    for (const std::shared_ptr<CStreamSource>& source : sources)
        source->Fill(source->Queue().Capacity());
    // The last reference to a finished source may be this one: it goes here,
    // on this thread.
}

void CStreamFeeder::ThreadMain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        FillAll();
        lock.lock();
        m_wake.wait_for(lock, FEED_PERIOD, [this] { return m_stop; });
    }
}
