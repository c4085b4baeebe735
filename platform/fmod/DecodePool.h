// CDecodePool: the threads that decode the sound library stand-in's samples
// after their loads have returned. A job runs once, on a pool thread or on
// the thread that comes to need it first (which then need not wait for the
// pool); a pool of no threads leaves every job to whoever needs it.
//
// CDecodeJob is what the pool runs. Its owner cancels it when the job's
// result is no longer wanted; a cancelled job that has not started never
// runs, a running one stops at its next block.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDecodeJob {
public:
    virtual ~CDecodeJob() = default;

    // Runs the job on the calling thread unless it has been taken already;
    // then (or else) waits until it is over.
    void RunOrWait();
    // True once the job is over (run, or cancelled before it ran).
    bool Done() const { return m_state.load() == DONE; }
    void Cancel() { m_cancelled.store(true); }
    bool Cancelled() const { return m_cancelled.load(); }

protected:
    // The work; it looks at Cancelled() between blocks.
    virtual void Work() = 0;

private:
    friend class CDecodePool;
    enum State { QUEUED, RUNNING, DONE };
    // Runs the job when nobody has taken it yet; false when somebody has.
    bool TryRun();

    std::atomic<int> m_state{QUEUED};
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_over;
};

class CDecodePool {
public:
    explicit CDecodePool(int threads) : m_wanted(threads > 0 ? threads : 0) {}
    // Joins the threads once they are through with the job in hand (its
    // owner cancels it first when it must not finish).
    ~CDecodePool();
    CDecodePool(const CDecodePool&) = delete;
    CDecodePool& operator=(const CDecodePool&) = delete;

    // Queues the job; the pool holds it only weakly, so a job its owner has
    // let go of is dropped unrun. Threads start with the first job; where the
    // system gives none, the job waits for whoever needs it.
    void Submit(const std::shared_ptr<CDecodeJob>& job);

    // Threads the pool is to have when work comes: at most a few, one core
    // left to the game.
    static int DefaultThreads();

private:
    void ThreadMain();

    const int m_wanted;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<std::weak_ptr<CDecodeJob>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};
