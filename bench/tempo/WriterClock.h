// The wave writer's clock, read off the recording's growth as the tempo
// benchmark's session saw it. The writer mixes one period at a time, each
// once real time since its start has passed the period's end (it looks
// twice a period), taking from the device's queue then what falls in that
// period, so the earliest wall time at which frame f was seen mixed gives
// start = min(time - frames / RATE). What the file shows is not all that was
// mixed: the C library's buffer in front of it holds back the tail of the
// last write (all of it when a period is smaller than the buffer), so the
// frames mixed by the time the file is seen to grow are those up to the end
// of the period the file ends in.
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
    std::vector<double> seconds;  // ...the sound mixed by then...
    std::vector<double> lags;     // ...and how far behind real time that was (s)

    // How far behind the writer may have been at the time: as far as the
    // first write seen after it says, or, when none was seen for a while
    // before it, as far as nothing written since the last one seen would
    // put it. 0 when not known.
    double BehindAt(double time) const;
    // Whether a sound played at the time may have gone into a period whose
    // place in the file was already past.
    bool WasBehind(double time) const { return known && BehindAt(time) > slack; }
    // The wall time the writer mixed the period holding the frame, taking it
    // from the device's queue: the period's end on the writer's clock, and as
    // far behind that as the first write seen to hold the frame was behind
    // its own. -1 when no write seen holds it.
    double TakenAt(long long frame) const;
};

// Not known when the session saw no write of this recording.
WriterClock ReadWriterClock(const Session& session, const WavLayout& layout);

}  // namespace tempo
