// FLAC files of silence, written here frame by frame: a long sound at a
// high rate in a small file (every subframe a constant), as a FLAC encoder
// writes a song part of nothing. For the sound library's and the level
// loader's tests and the hostile-level benchmark.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

namespace flac {

class BitWriter {
public:
    void Put(uint64_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = static_cast<uint8_t>((m_byte << 1) | ((value >> i) & 1));
            if (++m_bits == 8) {
                bytes.push_back(m_byte);
                m_byte = 0;
                m_bits = 0;
            }
        }
    }
    void Align()
    {
        while (m_bits != 0)
            Put(0, 1);
    }
    std::string bytes;

private:
    uint8_t m_byte = 0;
    int m_bits = 0;
};

inline uint8_t Crc8(const std::string& bytes, size_t from, size_t to)
{
    uint8_t crc = 0;
    for (size_t i = from; i < to; ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

inline uint16_t Crc16(const std::string& bytes, size_t from, size_t to)
{
    uint16_t crc = 0;
    for (size_t i = from; i < to; ++i) {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) << 8);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// The frame number as FLAC codes it: UTF-8's scheme, up to 31 bits.
inline void PutNumber(BitWriter& out, uint32_t n)
{
    if (n < 0x80) {
        out.Put(n, 8);
        return;
    }
    int continuation = n < 0x800 ? 1 : n < 0x10000 ? 2 : n < 0x200000 ? 3 : n < 0x4000000 ? 4 : 5;
    const uint32_t lead = (0xFF00u >> (continuation + 1)) & 0xFFu;
    out.Put(lead | (n >> (6 * continuation)), 8);
    for (int i = continuation - 1; i >= 0; --i)
        out.Put(0x80 | ((n >> (6 * i)) & 0x3F), 8);
}

}  // namespace flac

// The bytes of a FLAC file of `frames` frames of silence at `rate`, with
// `channels` channels (1 to 8) of 16 bits; its header states the length
// unless `statedLength` is false (a length of 0: unknown, as an encoder that
// writes a stream leaves it).
inline std::string SilentFlac(int rate, int channels, uint64_t frames, bool statedLength = true)
{
    const int block = 4096;
    flac::BitWriter out;
    out.bytes = "fLaC";
    out.Put(1, 1);  // the last metadata block
    out.Put(0, 7);  // STREAMINFO
    out.Put(34, 24);
    out.Put(block, 16);
    out.Put(block, 16);
    out.Put(0, 24);  // frame sizes unknown
    out.Put(0, 24);
    out.Put(static_cast<uint64_t>(rate), 20);
    out.Put(static_cast<uint64_t>(channels - 1), 3);
    out.Put(15, 5);  // 16 bits
    out.Put(statedLength ? frames : 0, 36);
    for (int i = 0; i < 16; ++i)
        out.Put(0, 8);  // no MD5 signature
    uint32_t number = 0;
    for (uint64_t done = 0; done < frames; done += block, ++number) {
        const uint64_t size = frames - done < static_cast<uint64_t>(block) ? frames - done : block;
        const size_t start = out.bytes.size();
        out.Put(0x3FFE, 14);  // sync
        out.Put(0, 1);
        out.Put(0, 1);                        // fixed block size
        out.Put(size == static_cast<uint64_t>(block) ? 12 : 7, 4);  // 4096, or stated after the number
        out.Put(0, 4);                        // the rate of STREAMINFO
        out.Put(static_cast<uint64_t>(channels - 1), 4);  // independent channels
        out.Put(0, 3);                        // the sample size of STREAMINFO
        out.Put(0, 1);
        flac::PutNumber(out, number);
        if (size != static_cast<uint64_t>(block))
            out.Put(size - 1, 16);
        out.Put(flac::Crc8(out.bytes, start, out.bytes.size()), 8);
        for (int c = 0; c < channels; ++c) {
            out.Put(0, 1);
            out.Put(0, 6);  // CONSTANT
            out.Put(0, 1);
            out.Put(0, 16);  // of value 0
        }
        out.Align();
        out.Put(flac::Crc16(out.bytes, start, out.bytes.size()), 16);
    }
    return out.bytes;
}

}  // namespace testsupport
