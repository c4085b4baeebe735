// Where a looping song part is in a recording of it: the part's own sound,
// decoded from its file as the game decodes it (libsndfile), is set against
// a stretch of the recording at every frame of the part, and the frame of
// the part that the stretch's first frame holds is where the two match best.
//
// The match is the normalised correlation of the channels' sum, taken as
// its change from frame to frame: 1 where the stretch is the part alone at
// any volume, less where other sounds play over it (the game's move and
// drop sounds), near 0 where it is not the part. The change weighs the
// part's onsets over its loud low notes, which repeat from bar to bar far
// more alike than the rest does. The best match away from the found frame
// (beyond PHASE_GUARD_FRAMES either side) is given beside it: a part that
// repeats itself exactly (a bar copied) matches as well there, and its
// phase cannot be told.
//
// Engine-free: the part is read straight from its file, and the
// correlation at every frame of the part is worked out through Fourier
// transforms in the test's own process (half a second a stretch in a debug
// build).
#pragma once
#include <sndfile.h>  // Required for: sf_open, sf_readf_float, sf_close

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/HeardSound.h"

namespace heard {

// Frames either side of the best match that the rival match leaves out: a
// correlation's peak is as wide as the sound's lowest notes make it.
const long long PHASE_GUARD_FRAMES = 441;

// The file's frames as float stereo (a mono file's channel in both); false
// with the reason when it cannot be read or is not at RATE.
inline bool DecodeFile(const std::string& path, Sound& out, std::string& error);

struct Phase {
    bool found = false;
    long long frame = 0;  // the part's frame at the stretch's first frame
    double match = 0.0;   // the normalised correlation there
    double rival = 0.0;   // the best one beyond PHASE_GUARD_FRAMES of it
};

class CPartPhase {
public:
    // The part as it loops: its last frame is followed by its first.
    // Stretches of up to `longest` frames can be placed.
    CPartPhase(const Sound& part, long long longest);

    long long Length() const { return m_length; }
    // The part's phase at frame `from` of the recording, over `frames`
    // frames from there (at most the `longest` given); not found when the
    // stretch lies outside the recording or is silent. With `latest`, only
    // the part's frames up to it are looked at (the best and its rival).
    Phase Find(const Sound& recording, long long from, long long frames, long long latest = -1) const;

private:
    long long m_length = 0;
    long long m_longest = 0;
    size_t m_size = 0;             // of the transforms
    std::vector<double> m_twiddles;
    std::vector<double> m_part;    // the looped part's transform, interleaved complex values
    std::vector<double> m_energy;  // running sum of its squares, from frame 0
};

// `frames` brought onto the circle of `length`, in [-length / 2, length / 2).
inline double Wrapped(double frames, double length);

// ---- How it is done

namespace phase_detail {

// The twiddles of a transform of `size` (a power of two): cos and sin of
// -2 pi k / size for k below size / 2, interleaved.
inline std::vector<double> Twiddles(size_t size)
{
    std::vector<double> out(size);
    for (size_t k = 0; k < size / 2; ++k) {
        const double angle = -2.0 * M_PI * static_cast<double>(k) / static_cast<double>(size);
        out[2 * k] = std::cos(angle);
        out[2 * k + 1] = std::sin(angle);
    }
    return out;
}

// In place on interleaved complex values, radix 2; `inverse` without the
// 1 / size. Plain arithmetic on doubles: a debug build's complex product is
// a library call.
inline void Transform(std::vector<double>& a, const std::vector<double>& twiddles, bool inverse)
{
    const size_t n = a.size() / 2;
    double* v = a.data();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(v[2 * i], v[2 * j]);
            std::swap(v[2 * i + 1], v[2 * j + 1]);
        }
    }
    const double sign = inverse ? -1.0 : 1.0;
    const double* w = twiddles.data();
    for (size_t half = 1; half < n; half <<= 1) {
        const size_t stride = n / (2 * half);
        for (size_t start = 0; start < n; start += 2 * half) {
            double* low = v + 2 * start;
            double* high = low + 2 * half;
            for (size_t k = 0; k < half; ++k) {
                const double wr = w[2 * k * stride], wi = sign * w[2 * k * stride + 1];
                const double hr = high[2 * k], hi = high[2 * k + 1];
                const double tr = hr * wr - hi * wi, ti = hr * wi + hi * wr;
                high[2 * k] = low[2 * k] - tr;
                high[2 * k + 1] = low[2 * k + 1] - ti;
                low[2 * k] += tr;
                low[2 * k + 1] += ti;
            }
        }
    }
}

// The channels' sum at a frame.
inline double Sum(const Sound& sound, long long frame)
{
    const size_t i = static_cast<size_t>(2 * frame);
    return static_cast<double>(sound.samples[i]) + static_cast<double>(sound.samples[i + 1]);
}

}  // namespace phase_detail

inline bool DecodeFile(const std::string& path, Sound& out, std::string& error)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.samplerate != RATE || info.channels < 1 || info.channels > 2) {
        error = path + " is not mono or stereo at " + std::to_string(RATE) + " Hz";
        sf_close(file);
        return false;
    }
    std::vector<float> read(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(file, read.data(), info.frames);
    sf_close(file);
    if (got != info.frames) {
        error = "cannot read the frames of " + path;
        return false;
    }
    out.samples.resize(static_cast<size_t>(2 * info.frames));
    for (sf_count_t f = 0; f < info.frames; ++f)
        for (int c = 0; c < 2; ++c)
            out.samples[static_cast<size_t>(2 * f + c)] =
                read[static_cast<size_t>(f * info.channels + std::min(c, info.channels - 1))];
    return true;
}

inline CPartPhase::CPartPhase(const Sound& part, long long longest) : m_length(part.Frames()), m_longest(longest)
{
    m_size = 1;
    while (m_size < static_cast<size_t>(m_length + m_longest))
        m_size <<= 1;
    m_twiddles = phase_detail::Twiddles(m_size);
    // The part followed by its own first frames, as far as a stretch
    // reaches: each lag's products stay inside the transform.
    m_part.assign(2 * m_size, 0.0);
    m_energy.assign(static_cast<size_t>(m_length + m_longest + 1), 0.0);
    for (long long f = 0; f < m_length + m_longest; ++f) {
        const double v = m_length > 0 ? phase_detail::Sum(part, f % m_length) -
                                            phase_detail::Sum(part, (f + m_length - 1) % m_length)
                                      : 0.0;
        m_part[static_cast<size_t>(2 * f)] = v;
        m_energy[static_cast<size_t>(f + 1)] = m_energy[static_cast<size_t>(f)] + v * v;
    }
    phase_detail::Transform(m_part, m_twiddles, false);
}

inline Phase CPartPhase::Find(const Sound& recording, long long from, long long frames, long long latest) const
{
    Phase phase;
    if (m_length <= 0 || frames <= 0 || frames > m_longest || from < 0 || from + frames > recording.Frames())
        return phase;
    std::vector<double> stretch(2 * m_size, 0.0);
    double energy = 0.0;
    for (long long f = 0; f < frames; ++f) {
        const long long at = from + f;
        // A hole in the recording (exact silence: a stream that ran dry)
        // counts for nothing, where its edges' jumps would outweigh the
        // part's own changes.
        const bool heard = at > 0 && !recording.Silent(at) && !recording.Silent(at - 1);
        const double v = heard ? phase_detail::Sum(recording, at) - phase_detail::Sum(recording, at - 1) : 0.0;
        stretch[static_cast<size_t>(2 * f)] = v;
        energy += v * v;
    }
    if (energy <= 0.0)
        return phase;
    phase_detail::Transform(stretch, m_twiddles, false);
    // The correlation at every lag: the part's transform times the
    // stretch's conjugate, back.
    for (size_t k = 0; k < m_size; ++k) {
        const double pr = m_part[2 * k], pi = m_part[2 * k + 1];
        const double sr = stretch[2 * k], si = -stretch[2 * k + 1];
        stretch[2 * k] = pr * sr - pi * si;
        stretch[2 * k + 1] = pr * si + pi * sr;
    }
    phase_detail::Transform(stretch, m_twiddles, true);
    const long long looked = latest >= 0 ? std::min(latest + 1, m_length) : m_length;
    std::vector<double> match(static_cast<size_t>(looked), 0.0);
    for (long long p = 0; p < looked; ++p) {
        const double partEnergy = m_energy[static_cast<size_t>(p + frames)] - m_energy[static_cast<size_t>(p)];
        if (partEnergy > 0.0)
            match[static_cast<size_t>(p)] =
                stretch[static_cast<size_t>(2 * p)] / static_cast<double>(m_size) / std::sqrt(energy * partEnergy);
    }
    const long long best = std::max_element(match.begin(), match.end()) - match.begin();
    phase.found = true;
    phase.frame = best;
    phase.match = match[static_cast<size_t>(best)];
    for (long long p = 0; p < looked; ++p) {
        const double apart = std::fabs(Wrapped(static_cast<double>(p - best), static_cast<double>(m_length)));
        if (apart > static_cast<double>(PHASE_GUARD_FRAMES))
            phase.rival = std::max(phase.rival, match[static_cast<size_t>(p)]);
    }
    return phase;
}

inline double Wrapped(double frames, double length)
{
    double r = std::fmod(frames, length);
    if (r < -length / 2)
        r += length;
    if (r >= length / 2)
        r -= length;
    return r;
}

}  // namespace heard
