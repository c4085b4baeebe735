// CPriorityLock: a lock that lends its holder the priority of the threads
// that wait for it (priority inheritance). The sound output's threads run at
// a real-time priority where the system grants one; a caller at the game's
// priority that holds such a lock while the output's thread wants it runs at
// the output's priority until it lets go, so that a busy machine cannot keep
// the holder, and with it the device, from running. The mixer's one lock and
// the output's gate (COutputLink) are such locks. Used as std::mutex is.
#pragma once
#include <pthread.h>  // Required for: pthread_mutex_t, the priority-inheritance protocol

class CPriorityLock {
public:
    CPriorityLock();
    ~CPriorityLock();
    CPriorityLock(const CPriorityLock&) = delete;
    CPriorityLock& operator=(const CPriorityLock&) = delete;

    void lock();
    void unlock();

private:
    pthread_mutex_t m_mutex;
};
