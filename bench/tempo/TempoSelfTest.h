// The tempo benchmark's check of its own analysis: a recording made here
// of the song of Ninja with a gap at its part change and erase sounds
// placed at known offsets from its half-beats (one with a drop sound just
// before it), each sound's wall time as a mixer of a 1024-frame period
// would have heard it, and the recording's growth as a writer of that
// period makes it, once held up while an erase was played. The analysis
// must find every start to the frame and leave that erase out.
#pragma once
#include <string>

namespace tempo {

// Prints the analysis and a verdict; 0 when everything was found as placed.
int SelfTest(const std::string& dataDir);

}  // namespace tempo
