// The presenter: shows the back buffer's picture in the window. Where the
// window has a pixel buffer of its own (a window system's shared-memory
// image, far cheaper to update than a GL drawable, which is copied and
// swapped whole) only the rectangles that changed are copied into it;
// otherwise GL copies the whole picture and swaps. Full screen scales the
// picture to the display with black bars: GL filters it into a buffer of the
// target's size, which keeps it from one present to the next, and only the
// pixels that the filter takes from a changed pixel are filtered again.
#pragma once
#include <vector>  // Required for: rectangles and read-back rows

#include "platform/d3d8/core/StandInObjects.h"
#include "platform/d3d8/gl/FrameDamage.h"
#include "platform/d3d8/gl/PixelChanges.h"
// After the Win32 types, whose APIENTRY it replaces.
#include "platform/d3d8/gl/GlRenderTarget.h"

class CGlPresenter {
public:
    // With `keepFrames`, every Show keeps a copy of the whole window's
    // picture as shown (KeptFrame).
    CGlPresenter(const GlFunctions& gl, bool keepFrames) : gl(gl), m_keepFrames(keepFrames) {}

    // Shows the back buffer in the window: the whole picture when `stale`,
    // else the rectangles of `changed`. GL's states are changed (a state
    // cache is stale afterwards); the back buffer's framebuffer is bound
    // again and the scissor test is on.
    void Show(SDL_Window* window, const GlRenderTarget& buffer, bool windowed, const std::vector<ScreenRect>& changed,
              bool stale);
    // Whether it keeps frames and has kept none yet: the next Show keeps one
    // even where the window already shows the picture.
    bool WantsFrame() const { return m_keepFrames && !m_kept.have; }
    // The picture last shown, rows top to bottom, when it keeps them; false
    // before the first.
    bool KeptFrame(std::vector<uint32_t>* pixels, UINT* width, UINT* height) const;
    // Drops the scaling buffer (with the context current).
    void Destroy();

private:
    bool ShowOnSurface(SDL_Window* window, const GlRenderTarget& buffer, bool windowed,
                       const std::vector<ScreenRect>& changed, bool stale);
    void CopyToSurface(SDL_Surface* surface, const ScreenRect& r, int height, int atX, int atY);
    void GrowReadBack(size_t pixels);
    GLenum ReadFormat();
    bool ScaledBuffer(int w, int h, const GlRenderTarget& buffer);
    void DestroyScaledBuffer();
    static SDL_Rect PresentTarget(int outW, int outH, int bw, int bh, bool windowed);
    void ShowBackBuffer(SDL_Window* window, const GlRenderTarget& buffer, bool windowed);

    // The whole window's picture as last shown, opaque.
    struct KeptPicture {
        bool have = false;
        std::vector<uint32_t> pixels;
        UINT width = 0;
        UINT height = 0;
    };

    const GlFunctions& gl;
    const bool m_keepFrames;
    KeptPicture m_kept;
    // The window's pixel buffer last drawn into and its size; false once the
    // window has shown it has none.
    bool m_useSurface = true;
    SDL_Surface* m_surface = nullptr;
    int m_surfaceWidth = 0, m_surfaceHeight = 0;
    std::vector<uint32_t> m_readBack;  // rows read from GL; only grows
    GLenum m_readFormat = 0;           // ReadFormat's answer; 0 before it is asked
    // The buffer full screen scales into, whether it holds the picture last
    // presented, and the back buffer as last scaled.
    GlRenderTarget m_scaled;
    bool m_scaledValid = false;
    CPixelChanges m_scaledSource;
};
