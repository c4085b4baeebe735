// PNG files from ARGB words (rows top to bottom): frames read back from the
// device saved for a look, and pictures a test hands to the code it tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/StbImageWrite.h"

namespace testsupport {

// Writes width x height pixels of `argb`, with their alpha or opaque; false
// when there are fewer pixels or the file cannot be written.
inline bool WriteArgbPng(const std::string& path, const std::vector<uint32_t>& argb, unsigned width,
                         unsigned height, bool opaque)
{
    if (argb.size() < size_t(width) * height)
        return false;
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        rgba[i * 4 + 0] = (argb[i] >> 16) & 0xFF;
        rgba[i * 4 + 1] = (argb[i] >> 8) & 0xFF;
        rgba[i * 4 + 2] = argb[i] & 0xFF;
        rgba[i * 4 + 3] = opaque ? 0xFF : (argb[i] >> 24) & 0xFF;
    }
    return stbi_write_png(path.c_str(), int(width), int(height), 4, rgba.data(), int(width) * 4) != 0;
}

// A frame read back from the device, as an opaque PNG.
inline bool SaveFramePng(const std::string& path, const std::vector<uint32_t>& pixels, unsigned width,
                         unsigned height)
{
    return WriteArgbPng(path, pixels, width, height, true);
}

}  // namespace testsupport
