/*
 * Runs each decode job once: the first thread to move it from queued to running does the work, and
 * later callers wait for DONE. The pool holds jobs weakly, starts threads lazily up to the wanted
 * count, and runs each job outside its lock.
 */
#include "platform/fmod/DecodePool.h"

#include <algorithm>  // Required for: std::min, std::max
#include <system_error>

bool CDecodeJob::TryRun()
{
    int queued = QUEUED;
    // A job that is cancelled still reaches DONE, so anyone waiting on it wakes.
    if (!m_state.compare_exchange_strong(queued, RUNNING))
        return false;
    if (!Cancelled())
        Work();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // DONE is set under the mutex so that a waiter between its check and its wait cannot miss
        // the notify.
        m_state.store(DONE);
    }
    m_over.notify_all();
    return true;
}

void CDecodeJob::RunOrWait()
{
    if (TryRun())
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_over.wait(lock, [this] { return m_state.load() == DONE; });
}

CDecodePool::~CDecodePool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

int CDecodePool::DefaultThreads()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // 8 cores give 4, 2 give 1, and an unknown count (0) gives 1.
    return std::min(std::max(cores - 1, 1), 4);
}

void CDecodePool::Submit(const std::shared_ptr<CDecodeJob>& job)
{
    if (!job || m_wanted == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(job);
        if (static_cast<int>(m_threads.size()) < m_wanted) {
            try {
                m_threads.emplace_back(&CDecodePool::ThreadMain, this);
            } catch (const std::system_error&) {
                // No thread to be had: the job runs when it is first needed.
            }
        }
    }
    m_work.notify_one();
}

void CDecodePool::ThreadMain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        std::shared_ptr<CDecodeJob> job = m_queue.front().lock();
        m_queue.pop_front();
        if (!job)
            continue;
        lock.unlock();
        job->TryRun();
        // The pool's reference is let go of before the lock is taken again to wait.
        job.reset();
        lock.lock();
    }
}
