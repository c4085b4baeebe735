// The wave writer's clock, read off the recording's growth as the tempo
// benchmark's session saw it. The writer mixes one period at a time, each
// once real time since its start has passed the period's end, so the
// earliest wall time at which frame f was seen written gives start =
// min(time - frames / RATE). A period is written one period after its place
// in the file: a sound played just before a period is written is heard at
// once.
#pragma once
#include <vector>

#include "bench/tempo/Recording.h"
#include "bench/tempo/Session.h"

namespace tempo {

struct WriterClock {
    bool known = false;
    double start = 0.0;
    double period = 0.0;          // frames
    double slack = 0.0;           // s: how far behind the writer may seem while keeping time
    std::vector<double> times;    // each write seen...
    std::vector<double> seconds;  // ...the sound written by then...
    std::vector<double> lags;     // ...and how far behind real time that was (s)

    // How far behind the writer may have been at the time: as far as the
    // first write seen after it says, or, when none was seen for a while
    // before it, as far as nothing written since the last one seen would
    // put it. 0 when not known.
    double BehindAt(double time) const;
    // Whether a sound played at the time may have gone into a period whose
    // place in the file was already past.
    bool WasBehind(double time) const { return known && BehindAt(time) > slack; }
};

// Not known when the session saw no write of this recording.
WriterClock ReadWriterClock(const Session& session, const WavLayout& layout);

}  // namespace tempo
