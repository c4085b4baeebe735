// Saves a frame read back from the device (ARGB words, rows top to bottom)
// as an opaque PNG, for a look at what a test drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>  // Required for: stbi_write_png (from libstb)

namespace testsupport {

// False when the file cannot be written.
inline bool SaveFramePng(const std::string& path, const std::vector<uint32_t>& pixels, unsigned width,
                         unsigned height)
{
    if (pixels.size() < size_t(width) * height)
        return false;
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        rgba[i * 4 + 0] = (pixels[i] >> 16) & 0xFF;
        rgba[i * 4 + 1] = (pixels[i] >> 8) & 0xFF;
        rgba[i * 4 + 2] = pixels[i] & 0xFF;
        rgba[i * 4 + 3] = 0xFF;
    }
    return stbi_write_png(path.c_str(), int(width), int(height), 4, rgba.data(), int(width) * 4) != 0;
}

}  // namespace testsupport
