// The tests' image writer: the stb writer as libstb builds it (linked through
// the platform library), never compiled into a test, so that every test writes
// its images with the one copy; and a write callback that appends the encoded
// bytes to a std::vector.
#pragma once

#include <vector>

#include <stb/stb_image_write.h>  // Required for: stbi_write_png, stbi_write_*_to_func (from libstb)

// context is the std::vector<unsigned char> to append to.
inline void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
