// SDL's audio driver for a scope, chosen as a player's machine would have
// one (SDL_AUDIODRIVER): "dummy" pulls the mix in real time and plays
// nothing, "disk" pulls it in real time and writes every frame it is handed
// to a file. What was set before comes back at the end.
#pragma once
#include <algorithm>  // Required for: std::max
#include <cmath>      // Required for: std::cos
#include <cstring>    // Required for: memcpy
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/EnvironmentValue.h"

namespace testsupport {

class ScopedAudioDriver {
public:
    explicit ScopedAudioDriver(const char* driver, const std::string& file = std::string())
        : m_driver("SDL_AUDIODRIVER", driver), m_file("SDL_DISKAUDIOFILE", file.empty() ? nullptr : file.c_str())
    {
    }

private:
    EnvironmentValue m_driver;
    EnvironmentValue m_file;
};

// What the disk driver wrote: interleaved stereo floats, frame n being the
// n-th frame the device was handed.
inline std::vector<float> ReadDiskAudio(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// How clearly a tone stands out of the left channel of interleaved stereo
// at 44.1 kHz: the largest ratio, over stretches of `window` frames every
// `hop` frames from frame `first` on, of the Goertzel filter's power at
// `hertz` to its power at `other`, a frequency beside it.
inline double ToneClarity(const std::vector<float>& stereo, size_t first, double hertz, double other, size_t window,
                          size_t hop)
{
    const double rate = 44100.0;
    const size_t frames = stereo.size() / 2;
    auto power = [&](double f, size_t from) {
        const double w = 2.0 * 3.14159265358979323846 * f / rate;
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = from; i < from + window; ++i) {
            const double s = stereo[2 * i] + 2.0 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    };
    double best = 0.0;
    for (size_t from = first; hop > 0 && from + window <= frames; from += hop)
        best = std::max(best, power(hertz, from) / std::max(power(other, from), 1e-12));
    return best;
}

}  // namespace testsupport
