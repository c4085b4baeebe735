// SDL's audio driver for a scope, chosen as a player's machine would have
// one (SDL_AUDIODRIVER): "dummy" pulls the mix in real time and plays
// nothing, "disk" pulls it in real time and writes every frame it is handed
// to a file. What was set before comes back at the end.
#pragma once
#include <cstring>  // Required for: memcpy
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

}  // namespace testsupport
