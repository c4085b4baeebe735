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
    timespec request;
    request.tv_sec = milliseconds / 1000;
    request.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    timespec rest;
    // Sleep the whole time even when a signal interrupts it.
    while (nanosleep(&request, &rest) == -1 && errno == EINTR)
        request = rest;
}

UINT GetDoubleClickTime()
{
    return 500;
}
