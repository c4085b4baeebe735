// The recording of a game's sound and the voices it is the sum of. The wave
// writer writes the exact float sum of what the mixer plays, so a voice
// rendered as the mixer renders it is found in the recording by correlation,
// to the frame, and subtracting it leaves the rest untouched. The mixer's
// rendering, as the sound stand-in sets it up: the file decoded by the
// stand-in's own decoder (a float source scaled by its peak), resampled
// linearly to the output rate, a mono voice panned to the centre (-4.5 dB on
// each side), the whole scaled by volume / 255.
#pragma once
#include <string>
#include <vector>

namespace tempo {

const int RATE = 44100;

// Interleaved stereo frames.
struct Stereo {
    std::vector<float> samples;
    long long Frames() const { return static_cast<long long>(samples.size() / 2); }
};

// Where a WAV file keeps its frames.
struct WavLayout {
    long long dataOffset = 0;  // bytes before the first frame
    int frameBytes = 0;
};

// Reads a WAV file of 16-bit or 32-bit float samples (plain or extensible
// format), one or two channels, at RATE. A header whose sizes were never
// filled in (the writer did not close) reads to the end of the file. False
// with the reason when it cannot be read.
bool ReadWav(const std::string& path, Stereo& out, std::string& error, WavLayout* layout = nullptr);
// As 32-bit float; false when it cannot be written.
bool WriteWav(const std::string& path, const Stereo& sound);

// A sound file as the mixer plays it at full volume. False with the reason
// when the decoder cannot read it.
bool RenderVoice(const std::string& hostPath, Stereo& out, std::string& error);

struct Match {
    long long frame = -1;     // where the voice starts in the recording; -1 when nothing was searched
    double correlation = 0.0; // normalised, of the voice's head with the recording there
};

// The start, from `from` to `to` (inclusive, clamped to the recording),
// where the voice's first `head` frames correlate best with the recording;
// with `earliest`, the first peak in the window that comes near the best
// (of several copies of one sound in the window, the one heard first). The
// work is the window's width times the head.
Match FindVoice(const Stereo& recording, const Stereo& voice, long long from, long long to, long long head,
                bool earliest = false);

// Over the voice placed with its frame 0 at `at` (its frames from `first`,
// `frames` of them, -1: to its end, as far as the recording goes): the gain
// that fits it best, and the normalised correlation into *correlation.
double FitGain(const Stereo& recording, const Stereo& voice, long long at, double* correlation, long long frames = -1,
               long long first = 0);

// recording += scale x voice placed with its frame 0 at `at`, of the voice
// only `frames` frames from `first` (-1: to its end); what falls outside the
// recording is dropped.
void AddVoice(Stereo& recording, const Stereo& voice, long long at, double scale, long long frames = -1,
              long long first = 0);

// The frames from `from` to `to` (exclusive) of a sound, silence where it
// has none.
Stereo Slice(const Stereo& sound, long long from, long long to);

// The frames at the start (or the end) of a sound that are exactly silent.
long long LeadingSilence(const Stereo& sound);
long long TrailingSilence(const Stereo& sound);

// Sum of squares of the frames from `from` to `to` (exclusive).
double Energy(const Stereo& sound, long long from, long long to);

}  // namespace tempo
