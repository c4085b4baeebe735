// What a listener hears where the song goes from one part to the next, read
// off the music as recorded (the effect sounds found taken away): the run of
// digital silence there, and the frames of the new part's sound that were
// never heard. The wave writer writes the mix's exact float sums and the
// parts are found sample for sample, so silence is silence to the last bit
// (the mix's own rounding leaves far less than SILENT) and a part taken away
// where it was heard leaves nothing of itself.
#pragma once
#include "bench/tempo/Recording.h"

namespace tempo {

// A sample at most this loud is digital silence: well below the quietest
// step of 16 bits at the volumes levels give their songs (2e-5 at 200 of
// 255), well above what rounding leaves once a voice is taken away.
const float SILENT = 1e-6f;

const long long NOT_PLACED = -1000000000LL;

// Where the voice's frame 0 falls when its `head` frames from `first` are
// heard best within `reach` frames of `near` (the place of its frame 0);
// NOT_PLACED when they are not heard there sample for sample.
long long PlaceOf(const Stereo& music, const Stereo& voice, long long first, long long near, long long reach,
                  long long head);
// The same for the voice's start: its first `head` frames, or, when they are
// not heard, its first frames that are, looked for up to `skipReach` frames
// into it.
long long StartOf(const Stereo& music, const Stereo& voice, long long near, long long reach, long long head,
                  long long skipReach);

// The longest run of silent frames of `music` that reaches into the frames
// from `near` to `nearEnd` (inclusive); 0 when none does.
long long SilenceAround(const Stereo& music, long long near, long long nearEnd);

// `rest`: the music with everything but one voice taken away, the voice
// placed with its frame 0 at `at` and played at `scale`. The frames of its
// sound, from its first one that is not silent, before the first that was
// heard (and went on being heard); -1 when it was not heard in its first
// `reach` frames.
long long SkippedFrames(const Stereo& rest, const Stereo& voice, long long at, double scale, long long reach);

}  // namespace tempo
