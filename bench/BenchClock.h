// Clocks shared by the game benchmark and the floor program: CPU time of the
// whole process (every thread, the rasteriser's included) and wall time,
// with the median and 90th percentile of a list of samples.
#pragma once
#include <sys/resource.h>  // Required for: getrusage
#include <sys/time.h>      // Required for: timeval

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// User plus system CPU seconds of the whole process.
inline double ProcessCpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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
