// Clocks shared by the game benchmark and the floor program: CPU time of the
// whole process (every thread, the rasteriser's included) and wall time,
// with the median and 90th percentile of a list of samples.
#pragma once
#include <time.h>  // Required for: clock_gettime, CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// CPU seconds of the whole process, all threads, user and system: the
// total that getrusage(RUSAGE_SELF) reports, read from the clock that keeps
// it to the nanosecond (getrusage may round to scheduler ticks).
inline double ProcessCpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds of the calling thread alone.
inline double ThreadCpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double Mean(const std::vector<double>& samples)
{
    double sum = 0.0;
    for (double s : samples)
        sum += s;
    return samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
}

inline double WallSeconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The sample at the given fraction of the sorted list (0.5: median).
inline double Percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

}  // namespace bench
