// CMixerLock: the one lock of the sound library stand-in's mixer. The feeder
// thread runs at a real-time priority where the system grants one; a caller
// at the game's priority that holds the lock while the feeder wants it lends
// it the feeder's priority (priority inheritance), so that a busy machine
// cannot keep the holder, and with it the feeder, from running.
// Used as std::mutex is, with std::condition_variable_any.
#pragma once
#include <pthread.h>  // Required for: pthread_mutex_t, the priority-inheritance protocol

class CMixerLock {
public:
    CMixerLock();
    ~CMixerLock();
    CMixerLock(const CMixerLock&) = delete;
    CMixerLock& operator=(const CMixerLock&) = delete;

    void lock();
    void unlock();
    bool try_lock();

private:
    pthread_mutex_t m_mutex;
};
