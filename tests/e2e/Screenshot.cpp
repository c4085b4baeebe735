/*
 * Turns an X window dump into an Image of 0x00RRGGBB pixels and measures rectangles of it.
 * ReadXwdFile loads the whole file and hands the bytes to ReadXwd, which parses the big-endian
 * header, checks the format and sizes against the byte count, then rebuilds each pixel from its
 * bytes and the header's channel masks. WritePng saves an Image as 8-bit RGB. The region checks
 * clip their rectangle to the image first, so only pixels on the picture are counted or compared.
 */
#include "Screenshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../support/StbImageWrite.h"

namespace e2e {

namespace {

// The dump's header: 25 big-endian 32-bit fields, then the window name.
enum XwdField {
    HEADER_SIZE = 0,
    FILE_VERSION = 1,
    PIXMAP_FORMAT = 2,
    PIXMAP_WIDTH = 4,
    PIXMAP_HEIGHT = 5,
    XWD_BYTE_ORDER = 7,
    BITS_PER_PIXEL = 11,
    BYTES_PER_LINE = 12,
    RED_MASK = 14,
    GREEN_MASK = 15,
    BLUE_MASK = 16,
    COLORMAP_ENTRIES = 19,  // ncolors: the XWDColor records after the header
    FIELD_COUNT = 25,
};
const uint32_t XWD_VERSION = 7;
const uint32_t Z_PIXMAP = 2;
const size_t XWD_COLOR_SIZE = 12;

// Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8, and a zero mask gives 0.
int Shift(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

uint32_t Channel(uint32_t value, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const uint32_t bits = (value & mask) >> Shift(mask);
    const uint32_t top = mask >> Shift(mask);
    // Scales the channel to 0..255. For the 5-bit mask 0xF800, top is 31, so a raw 31 gives 255
    // and 16 gives 131 (4080 / 31, rounded down); masks that are already 8 bits wide pass through
    // unscaled.
    return top == 0xFF ? bits : bits * 255u / top;
}

}  // namespace

bool ReadXwd(const std::vector<unsigned char>& bytes, Image& image, std::string& error)
{
    // The 25 fields take 100 bytes, which must all be there before any is read.
    if (bytes.size() < FIELD_COUNT * 4) {
        error = "shorter than a header";
        return false;
    }
    uint32_t h[FIELD_COUNT];
    for (int i = 0; i < FIELD_COUNT; ++i) {
        const unsigned char* b = &bytes[static_cast<size_t>(i) * 4];
        // Header fields are big-endian whatever the pixel byte order field says.
        h[i] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    }
    if (h[FILE_VERSION] != XWD_VERSION || h[PIXMAP_FORMAT] != Z_PIXMAP) {
        error = "not a version 7 ZPixmap dump";
        return false;
    }
    const uint32_t bpp = h[BITS_PER_PIXEL];
    if (bpp != 24 && bpp != 32) {
        error = "bits per pixel " + std::to_string(bpp);
        return false;
    }
    const size_t width = h[PIXMAP_WIDTH];
    const size_t height = h[PIXMAP_HEIGHT];
    const size_t pitch = h[BYTES_PER_LINE];
    const size_t pixelBytes = bpp / 8;
    // Pixels start after header_size bytes (the header plus the window name) and ncolors colour
    // records of 12 bytes each.
    const size_t start = static_cast<size_t>(h[HEADER_SIZE]) + static_cast<size_t>(h[COLORMAP_ENTRIES]) * XWD_COLOR_SIZE;
    // The 16384 cap keeps width * height and the int casts in range. Dividing the remaining bytes
    // by pitch, rather than multiplying pitch by height, cannot overflow, and pitch is nonzero
    // here because the test before it requires at least width * pixelBytes.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || pitch < width * pixelBytes ||
        start > bytes.size() || (bytes.size() - start) / pitch < height) {
        error = "size fields do not fit the file";
        return false;
    }
    // Byte order 0 puts the least significant byte first, so the loop reads the bytes last to
    // first: the 32-bit bytes BB GG RR 00 give v = 0x00RRGGBB.
    const bool lsbFirst = h[XWD_BYTE_ORDER] == 0;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.assign(width * height, 0);
    for (size_t y = 0; y < height; ++y) {
        const unsigned char* row = &bytes[start + y * pitch];
        for (size_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * pixelBytes;
            uint32_t v = 0;
            for (size_t k = 0; k < pixelBytes; ++k) {
                const size_t at = lsbFirst ? pixelBytes - 1 - k : k;
                v = (v << 8) | p[at];
            }
            image.pixels[y * width + x] = (Channel(v, h[RED_MASK]) << 16) | (Channel(v, h[GREEN_MASK]) << 8) |
                                          Channel(v, h[BLUE_MASK]);
        }
    }
    return true;
}

bool ReadXwdFile(const std::string& path, Image& image, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t n = 0;
    // Reads in 64 KiB chunks until fread returns 0; a read error and the end of the file both stop
    // it, and ReadXwd then judges whatever bytes arrived.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return ReadXwd(bytes, image, error);
}

bool WritePng(const std::string& path, const Image& image)
{
    std::vector<unsigned char> rgb(image.pixels.size() * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(Red(image.pixels[i]));
        rgb[i * 3 + 1] = static_cast<unsigned char>(Green(image.pixels[i]));
        rgb[i * 3 + 2] = static_cast<unsigned char>(Blue(image.pixels[i]));
    }
    // stb returns nonzero on success; the row stride is three bytes per pixel.
    return stbi_write_png(path.c_str(), image.width, image.height, 3, rgb.data(), image.width * 3) != 0;
}

Rect Clip(const Image& image, Rect r)
{
    const int x0 = std::max(0, r.x);
    const int y0 = std::max(0, r.y);
    const int x1 = std::min(image.width, r.x + r.w);
    const int y1 = std::min(image.height, r.y + r.h);
    // A rectangle off the image gets a zero size: {-10, 0, 5, 5} gives x0 = 0 and x1 = -5, so
    // width 0.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

int CountNear(const Image& image, Rect r, uint32_t colour, int tolerance)
{
    r = Clip(image, r);
    int count = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            const uint32_t p = image.At(x, y);
            // Each channel is judged on its own; one channel outside the tolerance rejects the
            // pixel.
            if (std::abs(Red(p) - Red(colour)) <= tolerance && std::abs(Green(p) - Green(colour)) <= tolerance &&
                std::abs(Blue(p) - Blue(colour)) <= tolerance)
                ++count;
        }
    }
    return count;
}

int CountBrighter(const Image& image, Rect r, int luma)
{
    r = Clip(image, r);
    int count = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            count += Luma(image.At(x, y)) > luma ? 1 : 0;
    return count;
}

LumaStats Stats(const Image& image, Rect r)
{
    r = Clip(image, r);
    LumaStats s;
    const double n = static_cast<double>(r.w) * r.h;
    // An empty or fully clipped rectangle returns all zeros.
    if (n <= 0)
        return s;
    double sum = 0.0;
    double squares = 0.0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            const int l = Luma(image.At(x, y));
            sum += l;
            squares += static_cast<double>(l) * l;
            s.max = std::max(s.max, l);
        }
    }
    s.mean = sum / n;
    // The variance is the mean of the squares less the squared mean; the clamp keeps rounding from
    // giving a negative value under the root.
    s.deviation = std::sqrt(std::max(0.0, squares / n - s.mean * s.mean));
    return s;
}

bool SameRegion(const Image& a, const Image& b, Rect r)
{
    // Images of different sizes never match, even when the rectangle is empty. Otherwise both
    // share one size, so clipping to a also fits b.
    if (a.width != b.width || a.height != b.height)
        return false;
    r = Clip(a, r);
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

}  // namespace e2e
