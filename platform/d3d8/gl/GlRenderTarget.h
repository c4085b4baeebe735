// The GL device's render targets: the back buffer, which the device owns,
// and the buffers its parts keep beside it (the kept backdrop, the picture
// scaled for full screen); and the read of the bound framebuffer's rows top
// to bottom that several parts make.
#pragma once
#include <cstdint>  // Required for: pixel words
#include <cstring>  // Required for: memcpy
#include <vector>   // Required for: read-back rows

#include "platform/d3d8/gl/FrameDamage.h"
// After the Win32 types, whose APIENTRY it replaces.
#include "platform/d3d8/gl/GlFunctions.h"

// A framebuffer with a four-channel colour renderbuffer and, when asked, a
// depth (and stencil) renderbuffer, with its size. A target made of nothing
// has every name 0.
struct GlRenderTarget {
    GLuint fbo = 0;
    GLuint colour = 0;
    GLuint depth = 0;        // the depth renderbuffer; 0 without one
    GLenum depthFormat = 0;  // its format; 0 without one
    bool stencil = false;    // the depth renderbuffer holds stencil too
    // The format it stands for has no alpha channel: its alpha stays 1.
    bool alphaLocked = false;
    LONG width = 0, height = 0;

    ScreenRect Rect() const { return {0, 0, width, height}; }

    // Makes the buffers w x h, with a depth buffer of depthFormat unless it
    // is 0 (with stencil when asked), and leaves the framebuffer bound. True
    // when it is complete.
    bool Make(const GlFunctions& gl, GLsizei w, GLsizei h, GLenum withDepth, bool withStencil)
    {
        gl.glGenFramebuffers(1, &fbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.glGenRenderbuffers(1, &colour);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, colour);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        if (withDepth) {
            gl.glGenRenderbuffers(1, &depth);
            gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
            gl.glRenderbufferStorage(GL_RENDERBUFFER, withDepth, w, h);
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                         withStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                         GL_RENDERBUFFER, depth);
        }
        depthFormat = withDepth;
        stencil = withDepth && withStencil;
        width = (LONG)w;
        height = (LONG)h;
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
        *this = GlRenderTarget();
    }

    // Scissor to a rectangle in the target's coordinates (top-left origin),
    // clamped.
    void Scissor(const GlFunctions& gl, const ScreenRect& r) const
    {
        const LONG x2 = r.x2 < r.x1 ? r.x1 : r.x2;
        const LONG y2 = r.y2 < r.y1 ? r.y1 : r.y2;
        gl.glScissor((GLint)r.x1, (GLint)(height - y2), (GLsizei)(x2 - r.x1), (GLsizei)(y2 - r.y1));
    }
};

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
