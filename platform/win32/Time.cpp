/*
 * Implements the Win32 timing calls over CLOCK_MONOTONIC. The performance counter reports raw
 * nanoseconds against a fixed frequency of 1e9, and timeGetTime divides the same reading down to
 * milliseconds. Every sleep goes through one nanosleep loop that resumes after signal
 * interruptions.
 */
#include "platform/win32/Time.h"

#include <cerrno>  // Required for: EINTR
#include <ctime>   // Required for: clock_gettime, nanosleep

namespace {

int64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Sleeps the whole time even when a signal interrupts it.
void SleepNanoseconds(long long nanoseconds)
{
    timespec request;
    request.tv_sec = (time_t)(nanoseconds / 1000000000LL);
    // For example, 1500 ms is 1,500,000,000 ns, which gives tv_sec 1 and tv_nsec 500,000,000; this
    // keeps tv_nsec below one billion, as nanosleep requires.
    request.tv_nsec = (long)(nanoseconds % 1000000000LL);
    timespec rest;
    while (nanosleep(&request, &rest) == -1 && errno == EINTR)
        request = rest;
}

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    count->QuadPart = MonotonicNanoseconds();
    return TRUE;
}

DWORD timeGetTime()
{
    return (DWORD)(MonotonicNanoseconds() / 1000000LL);
}

void Sleep(DWORD milliseconds)
{
    SleepNanoseconds((long long)milliseconds * 1000000LL);
}

void Win32SleepSeconds(double seconds)
{
    if (seconds > 0.0)
        SleepNanoseconds((long long)(seconds * 1e9));
}

UINT GetDoubleClickTime()
{
    return 500;
}
