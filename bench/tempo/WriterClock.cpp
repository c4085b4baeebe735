#include "bench/tempo/WriterClock.h"

#include <algorithm>
#include <cmath>

namespace tempo {

namespace {

const double FILE_BUFFER_BYTES = 4096.0;  // the C library's buffer in front of the recording
const double SLACK_MARGIN_SECONDS = 0.005;

}  // namespace

double WriterClock::BehindAt(double time) const
{
    const auto next = std::lower_bound(times.begin(), times.end(), time);
    double behind = next != times.end() ? lags[static_cast<size_t>(next - times.begin())] : 0.0;
    if (next != times.begin()) {
        const size_t last = static_cast<size_t>(next - times.begin()) - 1;
        behind = std::max(behind, time - seconds[last] - start);
    }
    return std::max(behind, 0.0);
}

double WriterClock::TakenAt(long long frame) const
{
    if (!known || period <= 0.0 || frame < 0)
        return -1.0;
    const double end = (std::floor(static_cast<double>(frame) / period) + 1.0) * period / RATE;
    const auto holding = std::lower_bound(seconds.begin(), seconds.end(), end - 0.5 / RATE);
    if (holding == seconds.end())
        return -1.0;
    return start + end + lags[static_cast<size_t>(holding - seconds.begin())];
}

WriterClock ReadWriterClock(const Session& session, const WavLayout& layout)
{
    WriterClock clock;
    clock.period = static_cast<double>(session.period);
    // Keeping time, the writer is at most a period and a half behind (it
    // looks again half a period after it found nothing due), and the
    // file's own buffer holds back up to its size.
    if (layout.frameBytes > 0)
        clock.slack = (2.0 * clock.period + FILE_BUFFER_BYTES / layout.frameBytes) / RATE + SLACK_MARGIN_SECONDS;
    // Only what the writer of this mixer wrote: from the last time the file
    // was new (empty, or smaller than before).
    size_t from = 0;
    for (size_t i = 1; i < session.written.size(); ++i)
        if (session.written[i].bytes < session.written[i - 1].bytes)
            from = i;
    const long long period = session.period;
    for (size_t i = from; i < session.written.size(); ++i) {
        const SessionWrite& write = session.written[i];
        if (layout.frameBytes <= 0 || period <= 0 || write.bytes <= layout.dataOffset)
            continue;
        // The file ends inside a period unless the buffer held nothing back.
        const long long data = write.bytes - layout.dataOffset;
        long long frames = data / layout.frameBytes;
        if (data % (period * layout.frameBytes) != 0)
            frames = (frames / period + 1) * period;
        const double written = static_cast<double>(frames) / RATE;
        const double start = write.time - written;
        clock.start = clock.known ? std::min(clock.start, start) : start;
        clock.known = true;
        clock.times.push_back(write.time);
        clock.seconds.push_back(written);
    }
    for (size_t i = 0; i < clock.times.size(); ++i)
        clock.lags.push_back(clock.times[i] - clock.seconds[i] - clock.start);
    return clock;
}

}  // namespace tempo
