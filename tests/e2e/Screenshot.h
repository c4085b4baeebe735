// Screenshots of the end-to-end suite: the X window dump that xwd writes,
// read into plain RGB pixels, and the checks made on regions of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Pixels as 0x00RRGGBB, rows top down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
    bool Empty() const { return pixels.empty(); }
};

inline int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }
inline int Luma(uint32_t p) { return (Red(p) * 299 + Green(p) * 587 + Blue(p) * 114) / 1000; }

// Reads a ZPixmap window dump of 24 or 32 bits per pixel in either byte
// order; false (with the reason) for anything else.
bool ReadXwd(const std::vector<unsigned char>& bytes, Image& image, std::string& error);
bool ReadXwdFile(const std::string& path, Image& image, std::string& error);
bool WritePng(const std::string& path, const Image& image);

// The part of the rectangle that lies on the image.
Rect Clip(const Image& image, Rect r);
// Pixels of the rectangle whose channels each lie within tolerance of colour.
int CountNear(const Image& image, Rect r, uint32_t colour, int tolerance);
// Pixels of the rectangle brighter than the luma given.
int CountBrighter(const Image& image, Rect r, int luma);
// Mean luma, its standard deviation and the brightest luma of the rectangle.
struct LumaStats {
    double mean = 0.0;
    double deviation = 0.0;
    int max = 0;
};
LumaStats Stats(const Image& image, Rect r);
// True when every pixel of the two images' rectangle is the same.
bool SameRegion(const Image& a, const Image& b, Rect r);

}  // namespace e2e
