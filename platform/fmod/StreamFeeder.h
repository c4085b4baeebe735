// CStreamFeeder: the thread that keeps every playing stream's queue full,
// so that the mixer reads only frames decoded ahead. It never takes the
// mixer's lock; a stream let go of (stopped, closed, or played to its end)
// is dropped from its list on its next pass.
#pragma once
#include <condition_variable>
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

    // Feeds the source from now on. The thread starts with the first
    // (unless `threaded` is false: then FillAll feeds them); where the system
    // gives none, the source plays what its play queued.
    void Add(const std::shared_ptr<CStreamSource>& source, bool threaded);
    // Fills every queue now, on the calling thread (a hand-driven output's
    // render does, in place of the thread).
    void FillAll();

private:
    void ThreadMain();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<CStreamSource>> m_sources;
    std::thread m_thread;
    bool m_stop = false;
};
