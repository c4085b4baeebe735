// The suite's own screenshot reader, on dumps made here: both pixel sizes
// xwd writes, both byte orders, and dumps it must refuse.
#include <gtest/gtest.h>

#include <vector>

#include "Screenshot.h"

namespace e2e {
namespace {

// Writes the value most significant byte first, so 0x12345678 becomes 12 34 56 78. The header
// always goes out this way; lsbFirst changes only the order of each pixel's bytes.
void Put32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

// A 2 x 2 dump of the pixels red, green / blue, white, with two colormap
// records and a window name in the header, as xwd writes them.
std::vector<unsigned char> Dump(int bitsPerPixel, bool lsbFirst)
{
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const int bytes = bitsPerPixel / 8;
    // Two pixels plus two padding bytes per row: 10 bytes at 32 bits and 8 at 24. A reader that
    // stepped rows by width times pixel size would land in the padding.
    const uint32_t pitch = static_cast<uint32_t>(2 * bytes + 2);  // padded rows
    const char name[] = "root";
    std::vector<unsigned char> out;
    // The first field is the header's size, 105: the 25 fields of 4 bytes plus "root" with its
    // terminating null.
    const uint32_t header[25] = {100 + sizeof name, 7, 2, 24, 2, 2, 0, lsbFirst ? 0u : 1u, 32, 0, 32,
                                 static_cast<uint32_t>(bitsPerPixel), pitch, 4, 0xFF0000, 0x00FF00, 0x0000FF, 8,
                                 256, 2, 2, 2, 0, 0, 0};
    for (uint32_t v : header)
        Put32(out, v);
    out.insert(out.end(), name, name + sizeof name);
    // Twenty-four bytes, two records of 12, which the reader must skip to reach the first pixel.
    out.insert(out.end(), 2 * 12, 0xEE);  // colormap records, not pixels
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const uint32_t v = colours[y * 2 + x];
            for (int k = 0; k < bytes; ++k) {
                // LSB first writes byte k from bit 8k up. MSB first starts at the top byte, so red
                // is 00 FF 00 00 at 32 bits and FF 00 00 at 24 bits.
                const int shift = lsbFirst ? 8 * k : 8 * (bytes - 1 - k);
                out.push_back(static_cast<unsigned char>(shift < 32 ? v >> shift : 0));
            }
        }
        // These two bytes match the +2 in pitch.
        out.push_back(0xAB);
        out.push_back(0xAB);
    }
    return out;
}

TEST(Screenshot, ReadsBothPixelSizesInBothByteOrders)
{
    for (int bits : {24, 32}) {
        for (bool lsb : {true, false}) {
            SCOPED_TRACE(std::to_string(bits) + (lsb ? " LSB first" : " MSB first"));
            Image image;
            std::string error;
            ASSERT_TRUE(ReadXwd(Dump(bits, lsb), image, error)) << error;
            ASSERT_EQ(image.width, 2);
            ASSERT_EQ(image.height, 2);
            EXPECT_EQ(image.At(0, 0), 0xFF0000u);
            EXPECT_EQ(image.At(1, 0), 0x00FF00u);
            EXPECT_EQ(image.At(0, 1), 0x0000FFu);
            EXPECT_EQ(image.At(1, 1), 0xFFFFFFu);
        }
    }
}

TEST(Screenshot, RefusesDumpsItCannotRead)
{
    std::vector<unsigned char> truncated = Dump(32, true);
    // Dropping 3 bytes removes the last row's padding and one byte of its last pixel.
    truncated.resize(truncated.size() - 3);
    std::vector<unsigned char> sixteenBits = Dump(32, true);
    // Byte 47 is the low byte of header field 11, the bits per pixel, which becomes 16.
    sixteenBits[11 * 4 + 3] = 16;
    std::vector<unsigned char> version6 = Dump(32, true);
    // Byte 7 is the low byte of header field 1, written as 7 and changed here to 6.
    version6[1 * 4 + 3] = 6;
    // The 50 zero bytes are shorter than the 100-byte header. Every one of these dumps must fail
    // with a reason.
    for (const auto& bytes : {truncated, sixteenBits, version6, std::vector<unsigned char>(50, 0)}) {
        Image image;
        std::string error;
        EXPECT_FALSE(ReadXwd(bytes, image, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Screenshot, RegionChecksCountOnlyInsideTheImage)
{
    Image image;
    image.width = 4;
    image.height = 2;
    image.pixels = {0xE0A040, 0xE0A040, 0x000000, 0xFFFFFF, 0xD8A848, 0x101010, 0x000000, 0xFFFFFF};
    // 0xD8A848 differs from 0xE0A040 by 8 in each byte, and the test expects it counted at
    // tolerance 10 beside the two exact matches.
    EXPECT_EQ(CountNear(image, {0, 0, 4, 2}, 0xE0A040, 10), 3);
    // Columns -5 to 0 and rows -5 to 94 leave only column 0, rows 0 and 1: 0xE0A040 and 0xD8A848.
    EXPECT_EQ(CountNear(image, {-5, -5, 6, 100}, 0xE0A040, 10), 2);  // clipped to column 0
    // Only columns 2 and 3 lie inside the image; they hold black and white in both rows, and the
    // two whites pass 200.
    EXPECT_EQ(CountBrighter(image, {2, 0, 10, 10}, 200), 2);
    // Column 3 is white in both rows, so the mean is 255 with no spread.
    const LumaStats s = Stats(image, {3, 0, 1, 2});
    EXPECT_EQ(s.mean, 255.0);
    EXPECT_EQ(s.deviation, 0.0);
}

}  // namespace
}  // namespace e2e
