// CStreamFeeder: the thread that keeps every playing stream's queue full,
// so that the mix reads only frames decoded ahead. It runs at a real-time
// priority below the sound's clocks where the system grants one. It never takes the
// mixer's lock; a stream let go of (stopped, closed, or played to its end)
// is dropped from its list on its next pass, and its decoder is closed on
// this thread. With no stream to feed it sleeps until one comes.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CStreamSource;

class CStreamFeeder {
public:
    CStreamFeeder() = default;
    ~CStreamFeeder();
    CStreamFeeder(const CStreamFeeder&) = delete;
    CStreamFeeder& operator=(const CStreamFeeder&) = delete;

    // Feeds the source from now on. The thread starts with the first source;
    // where the system gives none, the source plays what its play queued.
    void Add(const std::shared_ptr<CStreamSource>& source);
    // Until every stream queues at least `frames` more frames, or has been
    // queued to its end or let go of (a hand-driven output waits so before
    // each of its pulls, as a device's pulls come only in real time). False
    // after a few seconds without it, or without a thread to feed them.
    bool WaitQueued(size_t frames);

private:
    void ThreadMain();
    // One pass over the sources, without the feeder's lock.
    void FeedAll();
    bool AllQueued(size_t frames);

    std::mutex m_mutex;
    std::condition_variable m_wake;  // the thread: a source came, or a wait wants a pass
    std::condition_variable m_fed;   // the waits: a pass is over
    std::vector<std::shared_ptr<CStreamSource>> m_sources;
    std::thread m_thread;
    bool m_started = false;  // the thread was asked for
    bool m_stop = false;
    bool m_hurry = false;    // a wait wants a pass now
};
