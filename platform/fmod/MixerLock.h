// CMixerLock: the one lock of the sound library stand-in's mixer, shared by
// the calls and the audio device's pulls. SDL runs its audio thread at a
// real-time priority where the system grants one; a caller at the game's
// priority that holds the lock while a pull wants it lends it the audio
// thread's priority (priority inheritance), so that a busy machine cannot
// keep the holder, and with it the device, from running.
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
