// Win32 stand-in: clocks and sleeping, over the POSIX monotonic clock.
#pragma once
#include "platform/win32/Types.h"

// Nanoseconds: the frequency is always 1,000,000,000 and both calls succeed.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// Monotonic milliseconds (wraps after 49.7 days like the original).
DWORD timeGetTime();
// Suspends the thread for the given milliseconds (0 yields).
void Sleep(DWORD milliseconds);
// Not a Win32 call: suspends the thread for a time given in seconds, to the
// nanosecond the system allows; nothing for 0 or less.
void Win32SleepSeconds(double seconds);
// Double-click interval in milliseconds: 500.
UINT GetDoubleClickTime();
