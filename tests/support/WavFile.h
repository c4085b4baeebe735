// 16-bit PCM WAV files made from samples, for the sound tests and the sound
// benchmark, and the reading of a recorded one.
#pragma once

#include <algorithm>
#include <cmath>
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

// How a WAV file stores its samples.
enum class WavFormat { U8, S16, S24, S32, F32 };

// The bytes of a WAV file of `channels` channels in the format, holding the
// interleaved samples (full scale 1, clipped to it for the integer formats).
// More than two channels or more than 16 bits take the extensible header.
inline std::vector<unsigned char> WavBytesOf(int rate, int channels, WavFormat format, const std::vector<double>& samples)
{
    const int bits = format == WavFormat::U8 ? 8 : format == WavFormat::S16 ? 16 : format == WavFormat::S24 ? 24 : 32;
    const bool extensible = channels > 2 || bits > 16;
    std::vector<unsigned char> bytes;
    auto put = [&bytes](uint64_t v, int count) {
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bits / 8);
    const uint32_t dataSize = static_cast<uint32_t>(samples.size()) * static_cast<uint32_t>(bits / 8);
    const uint32_t fmtSize = extensible ? 40 : 16;
    const uint16_t tag = format == WavFormat::F32 ? 3 : 1;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put(4 + 8 + fmtSize + 8 + dataSize, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(fmtSize, 4);
    put(extensible ? 0xFFFE : tag, 2);
    put(static_cast<uint64_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint64_t>(rate) * blockAlign, 4);
    put(blockAlign, 2);
    put(static_cast<uint64_t>(bits), 2);
    if (extensible) {
        put(22, 2);                                              // extension size
        put(static_cast<uint64_t>(bits), 2);                     // valid bits
        put(channels >= 32 ? 0 : (1u << channels) - 1, 4);       // the first speakers, in order
        put(tag, 2);                                             // the format's GUID
        const unsigned char guid[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                      0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        bytes.insert(bytes.end(), guid, guid + sizeof(guid));
    }
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put(dataSize, 4);
    for (double value : samples) {
        const double v = std::max(-1.0, std::min(1.0, value));
        switch (format) {
        case WavFormat::U8:
            put(static_cast<uint64_t>(std::min(255.0, std::floor(v * 128.0 + 128.5))), 1);
            break;
        case WavFormat::S16:
            put(static_cast<uint64_t>(static_cast<int64_t>(std::min(32767.0, std::floor(v * 32768.0 + 0.5)))), 2);
            break;
        case WavFormat::S24:
            put(static_cast<uint64_t>(static_cast<int64_t>(std::min(8388607.0, std::floor(v * 8388608.0 + 0.5)))), 3);
            break;
        case WavFormat::S32:
            put(static_cast<uint64_t>(static_cast<int64_t>(std::min(2147483647.0, std::floor(v * 2147483648.0 + 0.5)))),
                4);
            break;
        case WavFormat::F32: {
            const float f = static_cast<float>(value);  // a float keeps what lies beyond full scale
            uint32_t word = 0;
            std::memcpy(&word, &f, 4);
            put(word, 4);
            break;
        }
        }
    }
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
