// The tempo benchmark's check of its own analysis: a recording made here
// of the song of Ninja with a gap at its part change and erase sounds
// placed at known offsets from its half-beats (one with a drop sound just
// before it), each sound's wall time as a mixer of a 1024-frame period
// would have heard it, and the recording's growth as a writer of that
// period makes it, once held up while an erase was played. The analysis
// must find every start to the frame and leave that erase out. Beside it,
// the judge of what was heard through the play the bench fills from a
// session and its record (bench/tempo/Hearing.h), on recordings of a song
// part with one hole, click, stall or late pause each; and the mixer's
// observer's room.
#pragma once
#include <string>

namespace tempo {

// Prints the analysis and a verdict; 0 when everything was found as placed.
int SelfTest(const std::string& dataDir);

}  // namespace tempo
