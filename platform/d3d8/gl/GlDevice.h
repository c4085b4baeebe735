// The OpenGL backend of the Direct3D 8 stand-in: an OpenGL 2.1 compatibility
// context on the game window's SDL window. The back buffer is a framebuffer
// object of the requested size and format, so that the back buffer does not
// depend on the window's visual; Present copies it to the window, scaled to
// the display with bars in full screen.
//
// A frame's clears and draws are recorded and drawn when it is presented (or
// earlier, when the back buffer is read or a texture it uses changes). When
// the frame begins by clearing the whole back buffer and the back buffer
// still holds the frame shown before, only the rectangles where the two
// frames' lists differ are drawn again, the whole list under a scissor; a
// frame that changes nothing is not copied to the window again. A draw also
// skips what cannot change a pixel: blending and the alpha test of opaque
// texels and colours, linear filtering where texels meet pixel centres one
// to one, and the tiles of a large image that are wholly transparent.
//
// Drawing follows Direct3D's rules: pre-transformed positions are back-buffer
// pixels whose centres lie on integer coordinates; the viewport is a scissor;
// depth is 0..1; culling is judged as seen on the screen. Stage 0 is drawn
// with its colour and alpha operations; an empty stage samples opaque white.
//
// The device keeps the window, the back buffer (a render target,
// GlRenderTarget.h) and the frames; it owns four parts with state of their
// own, each reached through a short interface: the pending batch of draws
// (GlBatch.h), the GL state cache (GlStateCache.h), the kept backdrop
// (GlBackdrop.h) and the presenter (GlPresenter.h). Its own files:
// GlDevice.cpp (start, reset, back buffer, recording, textures), GlReplay.cpp
// (drawing recorded frames), GlPresentation.cpp (Present and the window).
// FrameDamage.h holds the recorded frames and their comparison,
// GlDrawAnalysis.h what a draw can skip, GlStateMapping.h the mapping of
// states to GL, GlFunctions.h the GL entry points. The class is private to
// the GL backend.
#pragma once
#include "platform/d3d8/core/StandInObjects.h"
#include "platform/d3d8/gl/FrameDamage.h"
// After the Win32 types, whose APIENTRY they replace.
#include "platform/d3d8/gl/GlBackdrop.h"
#include "platform/d3d8/gl/GlBatch.h"
#include "platform/d3d8/gl/GlPresenter.h"
#include "platform/d3d8/gl/GlRenderTarget.h"
#include "platform/d3d8/gl/GlStateCache.h"

class CGlDevice : public CStandInDevice {
public:
    CGlDevice(D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags, const D3D8GlOptions& options)
        : CStandInDevice(false, type, focusWindow, behaviorFlags), m_options(options),
          m_presenter(gl, options.keepPresentedFrames)
    {
    }
    ~CGlDevice() override;

    bool BackendStart(D3DPRESENT_PARAMETERS* params) override;
    bool BackendReset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT BackendPresent() override;
    void BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) override;
    HRESULT BackendDraw(const DrawBatch& batch) override;
    void BackendUploadTexture(CStandInTexture* texture, UINT level) override;
    void BackendDeleteTexture(CStandInTexture* texture) override;
    // With everything recorded so far drawn; false without a back buffer
    // or context.
    bool ReadBack(std::vector<uint32_t>* pixels, UINT* width, UINT* height) override;
    bool PresentedFrame(std::vector<uint32_t>* pixels, UINT* width, UINT* height) const override;

private:
    // GlDevice.cpp
    ScreenRect BufferRect() const;
    bool MakeCurrent();
    void FillWindowedSize(D3DPRESENT_PARAMETERS* params);
    void GetClientRectOf(RECT* rect);
    bool CreateBackBuffer(const D3DPRESENT_PARAMETERS& params);
    void DestroyBackBuffer();

    void Analyse(RecordedOp& op, const DrawState& s, bool diffuseOpaque);

    // GlReplay.cpp
    void DrawRecordedNow();
    bool FinishFrame();
    void ReplayFrom(const FrameRecord& frame, const ScreenRect* clip, size_t first);
    void Replay(const FrameRecord& frame, const ScreenRect* clip, size_t end = SIZE_MAX, size_t first = 0);
    void ReplayClear(const RecordedOp& op, const ScreenRect& limit);
    void DrawOp(const FrameRecord& frame, const RecordedOp& op, const DrawState& s, const ScreenRect& clip);
    void ApplyStates(const DrawState& s, const RecordedOp& op, const ScreenRect& clip);

    // GlPresentation.cpp
    static int SDLCALL WatchWindow(void* user, SDL_Event* event);
    void CoverDisplay();
    void ApplyPresentation(const D3DPRESENT_PARAMETERS& params);

    GlFunctions gl;
    const D3D8GlOptions m_options;
    // The window and the context.
    HWND m_hwnd = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    bool m_loaded = false;  // every GL entry point was found
    bool m_fullscreen = false;
    // The window lost its picture (shown, exposed, resized): the next
    // Present copies the back buffer even when nothing changed.
    bool m_windowStale = true;
    bool m_presentedOnce = false;

    // The back buffer, and the opaque white texture that an empty stage
    // samples.
    GlRenderTarget m_target;
    GLuint m_white = 0;

    // The frame being recorded, and the one the back buffer shows.
    FrameRecord m_frame;
    FrameRecord m_shown;
    bool m_shownValid = false;  // m_shown describes the back buffer's picture
    bool m_frameSplit = false;  // part of this frame was drawn before Present
    std::vector<ScreenRect> m_changed;  // what the last finished frame changed
    std::vector<uint32_t> m_upload;     // texels converted for an upload

    // The parts, each with its own state.
    CGlBatch m_batch{gl};
    CGlStateCache m_cache{gl};
    CGlBackdrop m_backdrop{gl};
    CGlPresenter m_presenter;
};
