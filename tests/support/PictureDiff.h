// Two pictures of one size compared pixel by pixel: how many pixels differ
// by more than a per-channel tolerance and where, a picture that shows
// where, and recorded pictures read from PNG files. Pictures are ARGB
// words, rows top to bottom, as the device hands them back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb/stb_image.h>  // Required for: stbi_load (from libstb)

namespace testsupport {

struct Picture {
    std::vector<uint32_t> pixels;
    unsigned width = 0;
    unsigned height = 0;
    bool Empty() const { return pixels.empty(); }
};

struct PictureDifference {
    size_t differing = 0;  // pixels with a channel further apart than the tolerance
    int worst = 0;         // the largest difference of one channel anywhere
    // The box around the differing pixels, right and bottom exclusive.
    unsigned x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The largest difference of the red, green and blue channels of two pixels
// (the window has no alpha).
inline int ChannelDistance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

// Pictures of different sizes differ in every pixel.
inline PictureDifference ComparePictures(const Picture& a, const Picture& b, int tolerance)
{
    PictureDifference d;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        d.differing = std::max(a.pixels.size(), b.pixels.size());
        d.worst = 255;
        d.x2 = std::max(a.width, b.width);
        d.y2 = std::max(a.height, b.height);
        return d;
    }
    d.x1 = a.width;
    d.y1 = a.height;
    for (unsigned y = 0; y < a.height; ++y) {
        for (unsigned x = 0; x < a.width; ++x) {
            const size_t i = size_t(y) * a.width + x;
            const int distance = ChannelDistance(a.pixels[i], b.pixels[i]);
            d.worst = std::max(d.worst, distance);
            if (distance <= tolerance)
                continue;
            ++d.differing;
            d.x1 = std::min(d.x1, x);
            d.y1 = std::min(d.y1, y);
            d.x2 = std::max(d.x2, x + 1);
            d.y2 = std::max(d.y2, y + 1);
        }
    }
    if (d.differing == 0)
        d.x1 = d.y1 = 0;
    return d;
}

// The expected picture dimmed to a quarter, with the pixels that differ by
// more than the tolerance in full red: where to look.
inline Picture DifferencePicture(const Picture& expected, const Picture& actual, int tolerance)
{
    Picture out = expected.Empty() ? actual : expected;
    const bool comparable = expected.width == actual.width && expected.height == actual.height &&
                            expected.pixels.size() == actual.pixels.size();
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint32_t p = out.pixels[i];
        out.pixels[i] = 0xFF000000u | ((p >> 2) & 0x3F3F3Fu);
        if (!comparable || ChannelDistance(expected.pixels[i], actual.pixels[i]) > tolerance)
            out.pixels[i] = 0xFFFF0000u;
    }
    return out;
}

// A PNG file as an opaque picture; empty when it cannot be read.
inline Picture LoadPicture(const std::string& path)
{
    Picture picture;
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* rgba = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (rgba == nullptr)
        return picture;
    picture.width = static_cast<unsigned>(width);
    picture.height = static_cast<unsigned>(height);
    picture.pixels.resize(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const unsigned char* p = rgba + i * 4;
        picture.pixels[i] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    stbi_image_free(rgba);
    return picture;
}

}  // namespace testsupport
