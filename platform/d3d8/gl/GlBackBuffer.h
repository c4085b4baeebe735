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

// A framebuffer with a four-channel colour renderbuffer and, when asked, a
// depth (and stencil) renderbuffer: the back buffer, and the buffers the
// device's parts keep beside it.
struct GlRenderTarget {
    GLuint fbo = 0;
    GLuint colour = 0;
    GLuint depth = 0;  // 0 without one

    // Makes the buffers w x h, with a depth buffer of depthFormat unless it
    // is 0, and leaves the framebuffer bound. True when it is complete.
    bool Make(const GlFunctions& gl, GLsizei w, GLsizei h, GLenum depthFormat, bool stencil)
    {
        gl.glGenFramebuffers(1, &fbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.glGenRenderbuffers(1, &colour);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, colour);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        if (depthFormat) {
            gl.glGenRenderbuffers(1, &depth);
            gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
            gl.glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, w, h);
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                         GL_RENDERBUFFER, depth);
        }
        return gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // Deletes what was made; a target made of nothing is left alone.
    void Free(const GlFunctions& gl)
    {
        if (fbo)
            gl.glDeleteFramebuffers(1, &fbo);
        if (colour)
            gl.glDeleteRenderbuffers(1, &colour);
        if (depth)
            gl.glDeleteRenderbuffers(1, &depth);
        fbo = colour = depth = 0;
    }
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
