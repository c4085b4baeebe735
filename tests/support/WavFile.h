// 16-bit PCM WAV files made from samples, for the sound tests and the sound
// benchmark, and the reading of a recorded one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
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

// The first channel of a WAV file of 16-bit integer or 32-bit float samples
// (plain or extensible format), as floats of full scale 1, and its rate;
// false when the file cannot be read as one.
inline bool ReadWavFirstChannel(const std::string& path, std::vector<float>& samples, int& rate)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto get16 = [&bytes](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    auto get32 = [&](size_t at) { return get16(at) | get16(at + 2) << 16; };
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF")
        return false;
    uint32_t channels = 0;
    uint32_t bits = 0;
    bool isFloat = false;
    samples.clear();
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
        const size_t size = std::min<size_t>(get32(at + 4), bytes.size() - at - 8);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16) {
            uint32_t tag = get16(body);
            channels = get16(body + 2);
            rate = static_cast<int>(get32(body + 4));
            bits = get16(body + 14);
            if (tag == 0xFFFE && size >= 26)
                tag = get16(body + 24);  // the sub-format's first two bytes
            isFloat = tag == 3;
        } else if (id == "data" && channels > 0 && (bits == 16 || (bits == 32 && isFloat))) {
            const size_t frame = channels * bits / 8;
            for (size_t i = body; i + frame <= body + size; i += frame) {
                if (bits == 16) {
                    samples.push_back(static_cast<int16_t>(get16(i)) / 32768.0f);
                } else {
                    const uint32_t word = get32(i);
                    float value = 0.0f;
                    std::memcpy(&value, &word, sizeof(value));
                    samples.push_back(value);
                }
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace testsupport
