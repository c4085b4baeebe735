// The back buffer as the GL device's parts see it (the device owns it): its
// framebuffer, depth and stencil, and its size; and the two operations on
// it that several parts make, a scissor in back-buffer pixels and a read of
// the bound framebuffer's rows top to bottom.
#pragma once
#include <cstdint>  // Required for: pixel words
#include <cstring>  // Required for: memcpy
#include <vector>   // Required for: read-back rows

#include "platform/d3d8/gl/FrameDamage.h"
// After the Win32 types, whose APIENTRY it replaces.
#include "platform/d3d8/gl/GlFunctions.h"

struct GlBackBuffer {
    GLuint fbo = 0;
    GLuint depth = 0;  // the depth renderbuffer; 0 without one
    GLenum depthFormat = 0;
    bool stencil = false;
    bool alphaLocked = false;  // no alpha channel: its alpha stays 1
    LONG width = 0, height = 0;
    LONG rows = 0;  // the framebuffer's height, which GL counts from the bottom

    ScreenRect Rect() const { return {0, 0, width, height}; }
};

// Scissor in back-buffer coordinates (top-left origin), clamped, for a
// framebuffer `rows` high.
inline void ScissorScreen(const GlFunctions& gl, LONG rows, const ScreenRect& r)
{
    const LONG x2 = r.x2 < r.x1 ? r.x1 : r.x2;
    const LONG y2 = r.y2 < r.y1 ? r.y1 : r.y2;
    gl.glScissor((GLint)r.x1, (GLint)(rows - y2), (GLsizei)(x2 - r.x1), (GLsizei)(y2 - r.y1));
}

// The bound read framebuffer's pixels from the origin, as ARGB words, rows
// top to bottom.
inline void ReadRowsTopDown(const GlFunctions& gl, int width, int height, std::vector<uint32_t>* pixels)
{
    std::vector<uint32_t> rows((size_t)width * height);
    gl.glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    pixels->resize(rows.size());
    for (int y = 0; y < height; y++)
        memcpy(&(*pixels)[(size_t)y * width], &rows[(size_t)(height - 1 - y) * width], (size_t)width * 4);
}
