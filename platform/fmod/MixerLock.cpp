/*
 * Wraps one pthread mutex set for priority inheritance; if it cannot be made that way, it is made
 * again with default attributes. The lock calls map straight onto the pthread calls.
 */
#include "platform/fmod/MixerLock.h"

CMixerLock::CMixerLock()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Where the protocol is not supported the lock is a plain one.
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    if (pthread_mutex_init(&m_mutex, &attributes) != 0) {
        pthread_mutexattr_destroy(&attributes);
        // Re-initialising the attributes drops the protocol, so the second mutex is a plain one.
        pthread_mutexattr_init(&attributes);
        pthread_mutex_init(&m_mutex, &attributes);
    }
    pthread_mutexattr_destroy(&attributes);
}

CMixerLock::~CMixerLock()
{
    pthread_mutex_destroy(&m_mutex);
}

void CMixerLock::lock()
{
    pthread_mutex_lock(&m_mutex);
}

void CMixerLock::unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

bool CMixerLock::try_lock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}
