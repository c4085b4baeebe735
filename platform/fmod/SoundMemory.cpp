/*
 * Reserve and Release keep one running total of held bytes under a fixed limit using
 * compare-and-swap loops, so threads need no lock, and Reserve also raises the recorded peak.
 */
#include "platform/fmod/SoundMemory.h"

bool CSoundMemory::Reserve(uint64_t bytes)
{
    uint64_t held = m_held.load();
    do {
        // Subtracting from the limit keeps held + bytes from wrapping: with a limit of 100 and 90
        // held, 20 more fails since 90 > 80.
        if (bytes > m_limit || held > m_limit - bytes)
            return false;
    } while (!m_held.compare_exchange_weak(held, held + bytes));
    const uint64_t now = held + bytes;
    uint64_t peak = m_peak.load();
    while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
    }
    return true;
}

void CSoundMemory::Release(uint64_t bytes)
{
    uint64_t held = m_held.load();
    while (!m_held.compare_exchange_weak(held, held >= bytes ? held - bytes : 0)) {
    }
}
