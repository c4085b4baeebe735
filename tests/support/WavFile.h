// 16-bit PCM WAV files made from samples, for the sound tests and the sound
// benchmark.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// The bytes of a WAV file holding the interleaved samples (frames of
// `channels` samples each) at `rate` frames a second.
inline std::vector<unsigned char> WavBytes(int rate, int channels, const std::vector<int16_t>& samples)
{
    std::vector<unsigned char> bytes;
    auto put32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto put16 = [&bytes](uint16_t v) {
        bytes.push_back(static_cast<unsigned char>(v));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    };
    const uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
    const uint32_t dataSize = static_cast<uint32_t>(samples.size()) * 2;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(36 + dataSize);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);  // PCM
    put16(static_cast<uint16_t>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate) * blockAlign);
    put16(static_cast<uint16_t>(blockAlign));
    put16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(dataSize);
    for (int16_t sample : samples)
        put16(static_cast<uint16_t>(sample));
    return bytes;
}

// Writes those bytes to a file; false when it cannot be written.
inline bool WriteWavFile(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples)
{
    const std::vector<unsigned char> bytes = WavBytes(rate, channels, samples);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace testsupport
