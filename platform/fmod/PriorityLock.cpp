/*
 * Wraps a pthread mutex that lends its holder waiters' priority, falling back to a default mutex
 * when inheritance is refused; lock and unlock pass straight through.
 */
#include "platform/fmod/PriorityLock.h"

CPriorityLock::CPriorityLock()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Where the protocol is not supported the lock is a plain one.
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    if (pthread_mutex_init(&m_mutex, &attributes) != 0) {
        // The attributes are remade without the protocol, so the second init asks only for a
        // default mutex.
        pthread_mutexattr_destroy(&attributes);
        pthread_mutexattr_init(&attributes);
        pthread_mutex_init(&m_mutex, &attributes);
    }
    pthread_mutexattr_destroy(&attributes);
}

CPriorityLock::~CPriorityLock()
{
    pthread_mutex_destroy(&m_mutex);
}

void CPriorityLock::lock()
{
    pthread_mutex_lock(&m_mutex);
}

void CPriorityLock::unlock()
{
    pthread_mutex_unlock(&m_mutex);
}
