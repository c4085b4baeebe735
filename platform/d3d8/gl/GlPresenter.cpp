// The presenter: the back buffer's picture in the window, through the
// window's own pixel buffer (copying only what changed) or, where the window
// has none, through GL; full screen scales the picture with black bars.
#include "platform/d3d8/gl/GlPresenter.h"

#include <cstring>  // Required for: memcpy

#include "platform/win32/WindowInternal.h"


void CGlPresenter::Show(SDL_Window* window, const GlRenderTarget& buffer, bool windowed,
                        const std::vector<ScreenRect>& changed, bool stale)
{
    if (!ShowOnSurface(window, buffer, windowed, changed, stale))
        ShowBackBuffer(window, buffer, windowed);
}

bool CGlPresenter::KeptFrame(std::vector<uint32_t>* pixels, UINT* width, UINT* height) const
{
    if (!m_kept.have)
        return false;
    *pixels = m_kept.pixels;
    *width = m_kept.width;
    *height = m_kept.height;
    return true;
}

void CGlPresenter::Destroy()
{
    DestroyScaledBuffer();
}

// Shows the back buffer through the window's own pixel buffer, copying
// only the rectangles that changed since the last present; a window
// system's shared-memory image is far cheaper to update than a GL
// window's drawable, which must be copied and swapped whole. False when
// the window offers no such buffer (GL presents instead).
bool CGlPresenter::ShowOnSurface(SDL_Window* window, const GlRenderTarget& buffer, bool windowed,
                                 const std::vector<ScreenRect>& changed, bool stale)
{
    if (!m_useSurface)
        return false;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->w <= 0 || surface->h <= 0) {
        m_useSurface = false;  // from now on through GL
        return false;
    }
    const int outW = surface->w, outH = surface->h;
    const int bw = (int)buffer.width, bh = (int)buffer.height;
    const SDL_Rect target = PresentTarget(outW, outH, bw, bh, windowed);
    std::vector<SDL_Rect> updates;
    const bool whole = stale || surface != m_surface || outW != m_surfaceWidth || outH != m_surfaceHeight;
    if (whole) {
        // A new or resized buffer: bars black, then the whole picture.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        m_surface = surface;
        m_surfaceWidth = outW;
        m_surfaceHeight = outH;
        updates.push_back({0, 0, outW, outH});
    }
    gl.glDisable(GL_SCISSOR_TEST);
    // The rectangles to copy, in the buffer bound for reading, which holds
    // the picture at the target's size.
    std::vector<ScreenRect> rects;
    const ScreenRect picture = {0, 0, target.w, target.h};
    if (target.w == bw && target.h == bh) {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, buffer.fbo);
        rects = whole ? std::vector<ScreenRect>(1, buffer.Rect()) : changed;
        m_scaledValid = false;
    } else if (target.w > 0 && target.h > 0) {
        // Scaled: GL filters the picture into a buffer of the target's size,
        // which keeps it from one present to the next. Only the pixels that
        // the filter takes from a changed pixel are filtered again, by the
        // same whole blit under a scissor, so that each comes out as the
        // whole blit makes it. The changed pixels are found by comparing the
        // back buffer's changed rectangles with a copy of the picture last
        // scaled.
        if (!ScaledBuffer(target.w, target.h, buffer))
            return false;
        const bool scaleAll = whole || !m_scaledValid;
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, buffer.fbo);
        if (scaleAll)
            m_scaledSource.Reset(bw, bh);
        for (const ScreenRect& r : scaleAll ? std::vector<ScreenRect>(1, buffer.Rect()) : changed) {
            const ScreenRect c = Intersect(r, buffer.Rect());
            if (c.Empty())
                continue;
            // Compared with themselves only: read in the buffer's own order.
            GrowReadBack((size_t)(c.x2 - c.x1) * (c.y2 - c.y1));
            gl.glReadPixels((GLint)c.x1, (GLint)(bh - c.y2), (GLsizei)(c.x2 - c.x1), (GLsizei)(c.y2 - c.y1),
                            ReadFormat(), GL_UNSIGNED_BYTE, m_readBack.data());
            m_scaledSource.Compare(c, m_readBack.data(), true);
        }
        const std::vector<ScreenRect> changed = m_scaledSource.TakeChanged();
        rects = scaleAll ? std::vector<ScreenRect>(1, picture) : ScaledDamage(changed, bw, bh, target.w, target.h);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_scaled.fbo);
        if (!scaleAll)
            gl.glEnable(GL_SCISSOR_TEST);
        for (const ScreenRect& r : rects) {
            if (!scaleAll)
                gl.glScissor((GLint)r.x1, (GLint)(target.h - r.y2), (GLsizei)(r.x2 - r.x1), (GLsizei)(r.y2 - r.y1));
            gl.glBlitFramebuffer(0, 0, bw, bh, 0, 0, target.w, target.h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        }
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_scaled.fbo);
        m_scaledValid = true;
    }
    for (const ScreenRect& r : rects) {
        const ScreenRect c = Intersect(r, picture);
        if (c.Empty())
            continue;
        CopyToSurface(surface, c, target.h, target.x, target.y);
        if (!whole)
            updates.push_back({target.x + (int)c.x1, target.y + (int)c.y1, (int)(c.x2 - c.x1), (int)(c.y2 - c.y1)});
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, buffer.fbo);
    gl.glEnable(GL_SCISSOR_TEST);
    if (!updates.empty())
        SDL_UpdateWindowSurfaceRects(window, updates.data(), (int)updates.size());
    if (m_keepFrames) {
        m_kept.pixels.resize((size_t)outW * outH);
        SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(m_kept.pixels.data(), outW, outH, 32, outW * 4,
                                                               SDL_PIXELFORMAT_ARGB8888);
        if (view) {
            SDL_BlitSurface(surface, nullptr, view, nullptr);
            SDL_FreeSurface(view);
        }
        for (uint32_t& pixel : m_kept.pixels)
            pixel |= 0xff000000u;  // the window has no alpha
        m_kept.width = (UINT)outW;
        m_kept.height = (UINT)outH;
        m_kept.have = true;
    }
    return true;
}

// The order that pixels of the back buffer's format leave GL in without a
// conversion: GL_RGBA where the driver keeps them so, else GL_BGRA, in which
// the words read are ARGB. Asked once: every buffer read has one format.
GLenum CGlPresenter::ReadFormat()
{
    if (m_readFormat == 0) {
        GLint format = 0, type = 0;
        gl.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
        gl.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
        gl.glGetError();  // a driver without the query leaves an error, and the order stays BGRA
        m_readFormat = format == GL_RGBA && type == GL_UNSIGNED_BYTE ? GL_RGBA : GL_BGRA;
    }
    return m_readFormat;
}

// Makes the read-back rows hold at least this many pixels; they only grow,
// so that rectangles of changing sizes do not clear them again and again.
void CGlPresenter::GrowReadBack(size_t pixels)
{
    if (m_readBack.size() < pixels)
        m_readBack.resize(pixels);
}

// Reads a rectangle (top-left origin, of a framebuffer bound for
// reading that is height rows tall) into the surface at an offset.
void CGlPresenter::CopyToSurface(SDL_Surface* surface, const ScreenRect& r, int height, int atX, int atY)
{
    const int w = (int)(r.x2 - r.x1), h = (int)(r.y2 - r.y1);
    const size_t count = (size_t)w * h;
    GrowReadBack(count);
    const GLenum format = ReadFormat();
    gl.glReadPixels((GLint)r.x1, (GLint)(height - r.y2), w, h, format, GL_UNSIGNED_BYTE, m_readBack.data());
    if (format == GL_RGBA) {
        // Red and blue change places: a plain loop, which the compiler widens.
        uint32_t* p = m_readBack.data();
        for (size_t i = 0; i < count; i++)
            p[i] = (p[i] & 0xff00ff00u) | (p[i] >> 16 & 0xffu) | (p[i] & 0xffu) << 16;
    }
    // GL's rows run bottom to top; the pixels are 0xAARRGGBB words.
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                        surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    for (int y = 0; y < h; y++) {
        const uint32_t* from = &m_readBack[(size_t)(h - 1 - y) * w];
        auto* to = static_cast<uint8_t*>(surface->pixels) + (size_t)(atY + r.y1 + y) * surface->pitch;
        if (direct)
            memcpy(to + (size_t)(atX + r.x1) * 4, from, (size_t)w * 4);
        else
            SDL_ConvertPixels(w, 1, SDL_PIXELFORMAT_ARGB8888, from, w * 4, surface->format->format,
                              to + (size_t)(atX + r.x1) * surface->format->BytesPerPixel, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

// The buffer the scaled picture is filtered into, made for its size.
bool CGlPresenter::ScaledBuffer(int w, int h, const GlRenderTarget& buffer)
{
    if (m_scaled.fbo && m_scaled.width == w && m_scaled.height == h)
        return true;
    DestroyScaledBuffer();
    const bool complete = m_scaled.Make(gl, w, h, 0, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, buffer.fbo);
    if (!complete) {
        DestroyScaledBuffer();
        return false;
    }
    m_scaledValid = false;  // holds no picture yet
    return true;
}

void CGlPresenter::DestroyScaledBuffer()
{
    m_scaled.Free(gl);
}

// Where the back buffer appears in a drawable of this size: the whole
// drawable in a window, scaled with bars in full screen.
SDL_Rect CGlPresenter::PresentTarget(int outW, int outH, int bw, int bh, bool windowed)
{
    SDL_Rect target = {0, 0, outW, outH};
    if (!windowed)
        target = Win32LetterboxRect(outW, outH, bw, bh);
    return target;
}

// Copies the back buffer into the window at the present target and
// swaps.
void CGlPresenter::ShowBackBuffer(SDL_Window* window, const GlRenderTarget& buffer, bool windowed)
{
    int outW = 0, outH = 0;
    SDL_GL_GetDrawableSize(window, &outW, &outH);
    const int bw = (int)buffer.width, bh = (int)buffer.height;
    const SDL_Rect target = PresentTarget(outW, outH, bw, bh, windowed);
    m_scaledValid = false;  // the window's picture no longer comes from it
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, buffer.fbo);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    const GLenum filter = target.w == bw && target.h == bh ? GL_NEAREST : GL_LINEAR;
    gl.glBlitFramebuffer(0, 0, bw, bh, target.x, outH - target.y - target.h, target.x + target.w,
                         outH - target.y, GL_COLOR_BUFFER_BIT, filter);
    if (m_keepFrames) {
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        ReadRowsTopDown(gl, outW, outH, &m_kept.pixels);
        m_kept.width = (UINT)outW;
        m_kept.height = (UINT)outH;
        m_kept.have = true;
    }
    SDL_GL_SwapWindow(window);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, buffer.fbo);
    gl.glEnable(GL_SCISSOR_TEST);
}
