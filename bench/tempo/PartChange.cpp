#include "bench/tempo/PartChange.h"

#include <algorithm>
#include <cmath>

namespace tempo {

namespace {

// A frame of the voice this loud tells heard from missing; its first frames
// quieter than this are passed over.
const float AUDIBLE = 1e-3f;
// Heard: what is left off by less than this share of the voice's own level.
const float HEARD_SHARE = 0.25f;
// Frames that must go on being heard, so that a frame the rest happens to
// match is not taken for the start.
const int HEARD_RUN = 16;
// Heard sample for sample: correlated this well (what the mix's rounding and
// the effects taken away leave is far less).
const double PLACED_CORRELATION = 0.999;
// The start is looked for by heads this far apart.
const long long START_STRIDE = 512;

bool Silent(const Stereo& sound, long long frame)
{
    return std::fabs(sound.samples[static_cast<size_t>(frame * 2)]) <= SILENT &&
           std::fabs(sound.samples[static_cast<size_t>(frame * 2 + 1)]) <= SILENT;
}

}  // namespace

long long PlaceOf(const Stereo& music, const Stereo& voice, long long first, long long near, long long reach,
                  long long head)
{
    if (first < 0 || first >= voice.Frames())
        return NOT_PLACED;
    const Stereo stretch = Slice(voice, first, std::min(first + head, voice.Frames()));
    const Match match = FindVoice(music, stretch, near + first - reach, near + first + reach, head);
    return match.frame >= 0 && match.correlation >= PLACED_CORRELATION ? match.frame - first : NOT_PLACED;
}

long long StartOf(const Stereo& music, const Stereo& voice, long long near, long long reach, long long head,
                  long long skipReach)
{
    for (long long first = 0; first < skipReach; first += START_STRIDE) {
        const long long placed = PlaceOf(music, voice, first, near, reach, head);
        if (placed != NOT_PLACED)
            return placed;
    }
    return NOT_PLACED;
}

long long SilenceAround(const Stereo& music, long long near, long long nearEnd)
{
    long long longest = 0;
    for (long long frame = 0; frame < music.Frames();) {
        if (!Silent(music, frame)) {
            ++frame;
            continue;
        }
        const long long from = frame;
        while (frame < music.Frames() && Silent(music, frame))
            ++frame;
        if (from <= nearEnd && frame > near)
            longest = std::max(longest, frame - from);
    }
    return longest;
}

long long SkippedFrames(const Stereo& rest, const Stereo& voice, long long at, double scale, long long reach)
{
    const float gain = static_cast<float>(scale);
    long long sounding = -1;  // the voice's first frame that is not silent
    long long heardFrom = -1;
    int run = 0;
    const long long last = std::min(voice.Frames(), reach);
    for (long long j = 0; j < last; ++j) {
        const long long f = at + j;
        if (f < 0 || f >= rest.Frames())
            continue;
        const float left = gain * voice.samples[static_cast<size_t>(j * 2)];
        const float right = gain * voice.samples[static_cast<size_t>(j * 2 + 1)];
        const float level = std::max(std::fabs(left), std::fabs(right));
        if (sounding < 0 && (left != 0.0f || right != 0.0f))
            sounding = j;
        if (level < AUDIBLE)
            continue;
        const float off = std::max(std::fabs(rest.samples[static_cast<size_t>(f * 2)] - left),
                                   std::fabs(rest.samples[static_cast<size_t>(f * 2 + 1)] - right));
        if (off > HEARD_SHARE * level) {
            run = 0;
            heardFrom = -1;
            continue;
        }
        if (run == 0)
            heardFrom = j;
        if (++run >= HEARD_RUN)
            return heardFrom - sounding;
    }
    return -1;
}

}  // namespace tempo
