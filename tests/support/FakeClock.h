// A hand-driven clock for CSystemTimer: one count per millisecond, so that
// every expected time is exact. The timer reads a clock through plain
// functions, so there is one fake time for the whole program.
#pragma once

#include <cstdint>

#include "engine/SystemTimer.h"

namespace testsupport {

class FakeClock {
public:
    // The clock to hand to the timer.
    static const TimerClock* Readings()
    {
        static const TimerClock readings = {Frequency, Counter, Milliseconds};
        return &readings;
    }
    // Now is `milliseconds`, with a high-resolution counter.
    static void Reset(int64_t milliseconds)
    {
        s_counts = milliseconds;
        s_hasCounter = true;
    }
    static void Advance(double seconds) { s_counts += static_cast<int64_t>(seconds * 1000.0 + 0.5); }
    // Without the counter the timer falls back to the millisecond timer.
    static void SetHasCounter(bool hasCounter) { s_hasCounter = hasCounter; }

private:
    static BOOL Frequency(LARGE_INTEGER* frequency)
    {
        if (!s_hasCounter)
            return FALSE;
        frequency->QuadPart = 1000;
        return TRUE;
    }
    static BOOL Counter(LARGE_INTEGER* count)
    {
        count->QuadPart = s_counts;
        return TRUE;
    }
    static DWORD Milliseconds() { return static_cast<DWORD>(s_counts); }

    static inline int64_t s_counts = 0;
    static inline bool s_hasCounter = true;
};

}  // namespace testsupport
