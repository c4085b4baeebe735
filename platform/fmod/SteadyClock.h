// The sound stand-in's one clock: seconds of the steady clock, read alike by
// every thread of it (the engine's calls, a device's callback, the silent
// clock, the device keeper), and such a time as one to wait until.
#pragma once
#include <chrono>

inline double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline std::chrono::steady_clock::time_point SteadyTimeAt(double seconds)
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}
