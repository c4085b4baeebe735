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
// The class is private to platform/d3d8 and defined across files by
// concern: GlDevice.cpp (start, reset, back buffer, recording, textures),
// GlReplay.cpp (drawing recorded frames), GlDrawAnalysis.cpp (what a draw can
// skip), GlStateMapping.cpp (states to GL), GlPresentation.cpp (the picture
// in the window). FrameDamage.h holds the recorded frames and their
// comparison, PixelChanges.h the comparison of pixels with a kept picture,
// GlFunctions.h the GL entry points.
#pragma once
#include "platform/d3d8/gl/FrameDamage.h"
#include "platform/d3d8/gl/PixelChanges.h"
#include "platform/d3d8/core/StandInObjects.h"
// After the Win32 types, whose APIENTRY it replaces.
#include "platform/d3d8/gl/GlFunctions.h"

class CGlDevice : public CStandInDevice {
public:
    CGlDevice(D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags)
        : CStandInDevice(false, type, focusWindow, behaviorFlags)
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
    // The back buffer as ARGB words, rows top to bottom, with everything
    // recorded so far drawn; false without a back buffer or context.
    bool ReadBack(std::vector<uint32_t>* pixels, UINT* width, UINT* height);

private:
    // GlDevice.cpp
    ScreenRect BufferRect() const;
    bool MakeCurrent();
    void FillWindowedSize(D3DPRESENT_PARAMETERS* params);
    void GetClientRectOf(RECT* rect);
    bool CreateBackBuffer(const D3DPRESENT_PARAMETERS& params);
    void DestroyBackBuffer();
    void ScissorScreen(const ScreenRect& r) { ScissorScreen(r.x1, r.y1, r.x2, r.y2); }
    void ScissorScreen(LONG x1, LONG y1, LONG x2, LONG y2);
    void ReadPixels(int width, int height, std::vector<uint32_t>* pixels);

    // GlDrawAnalysis.cpp
    void LearnTexture(CStandInTexture* texture);
    void Analyse(RecordedOp& op, const DrawState& s, bool diffuseOpaque);

    // GlReplay.cpp
    void DrawRecordedNow();
    bool FinishFrame();
    size_t KeptBackdrop(const FrameRecord& frame);
    bool BackdropBuffer();
    void DestroyBackdrop();
    void ReplayFrom(const FrameRecord& frame, const ScreenRect* clip, size_t first);
    void Replay(const FrameRecord& frame, const ScreenRect* clip, size_t end = SIZE_MAX, size_t first = 0);
    void ReplayClear(const RecordedOp& op, const ScreenRect& limit);
    void DrawOp(const FrameRecord& frame, const RecordedOp& op, const DrawState& s, const ScreenRect& clip);
    void Flush();

    // GlStateMapping.cpp
    void ApplyStates(const DrawState& s, const RecordedOp& op, const ScreenRect& clip);
    void ApplySampler(CStandInTexture* texture, const std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss);
    void ApplyStageZero(const std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss, DWORD factor);
    void SetupCombiner(bool alpha, DWORD op, DWORD arg1, DWORD arg2);

    // GlPresentation.cpp
    bool ShowOnSurface(bool stale);
    void CopyToSurface(SDL_Surface* surface, const ScreenRect& r, int height, int atX, int atY);
    void GrowReadBack(size_t pixels);
    GLenum ReadFormat();
    bool ScaledBuffer(int w, int h);
    void DestroyScaledBuffer();
    SDL_Rect PresentTarget(int outW, int outH) const;
    void ShowBackBuffer();
    static int SDLCALL WatchWindow(void* user, SDL_Event* event);
    void CoverDisplay();
    void ApplyPresentation(const D3DPRESENT_PARAMETERS& params);

    GlFunctions gl;
    HWND m_hwnd = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    GLuint m_fbo = 0, m_colour = 0, m_depth = 0, m_white = 0, m_boundTexture = 0;
    bool m_loaded = false;  // every GL entry point was found
    bool m_hasStencil = false;
    GLenum m_depthFormat = 0;
    bool m_alphaLocked = false;  // back buffer without alpha: its alpha stays 1
    // Presenting through the window's pixel buffer: the buffer last drawn
    // into, its size, what the last finished frame changed, the read-back
    // rows, and the buffer that full screen scales into, with whether it
    // holds the picture last presented.
    bool m_useSurface = true;
    SDL_Surface* m_surface = nullptr;
    int m_surfaceWidth = 0, m_surfaceHeight = 0;
    std::vector<ScreenRect> m_changed;
    std::vector<uint32_t> m_readBack;
    GLuint m_scaledFbo = 0, m_scaledColour = 0;
    // The kept backdrop: its buffer, the frame it was drawn from and how
    // many of that frame's leading ops it holds; and the frames counted
    // while a run of leading ops stays the same, with the shortest run.
    GLuint m_backdropFbo = 0, m_backdropColour = 0, m_backdropDepth = 0;
    FrameRecord m_backdropFrame;
    size_t m_backdropCount = 0;
    size_t m_backdropRun = 0, m_backdropStable = 0;
    int m_scaledWidth = 0, m_scaledHeight = 0;
    bool m_scaledValid = false;
    CPixelChanges m_scaledSource;  // the back buffer as last scaled
    GLenum m_readFormat = 0;       // ReadFormat's answer; 0 before it is asked
    bool m_fullscreen = false;
    LONG m_bufferHeight = 0;

    bool m_stateValid = false;
    bool m_appliedPretransformed = true;
    std::array<DWORD, D3D8_RENDER_STATE_COUNT> m_appliedRender = {};
    std::array<DWORD, D3D8_STAGE_STATE_COUNT> m_appliedStage = {};
    D3DVIEWPORT8 m_appliedViewport = {};
    D3DMATRIX m_appliedTransforms[3] = {};
    ScreenRect m_appliedClip;
    std::array<DWORD, D3D8_RENDER_STATE_COUNT> m_effectiveRender = {};
    std::array<DWORD, D3D8_STAGE_STATE_COUNT> m_effectiveStage = {};

    // The frame being recorded, and the one the back buffer shows.
    FrameRecord m_frame;
    FrameRecord m_shown;
    bool m_shownValid = false;  // m_shown describes the back buffer's picture
    bool m_presentedOnce = false;
    // The window lost its picture (shown, exposed, resized): the next
    // Present copies the back buffer even when nothing changed.
    bool m_windowStale = true;
    bool m_frameSplit = false;  // part of this frame was drawn before Present

    GLenum m_pendingMode = GL_TRIANGLES;
    std::vector<uint32_t> m_pendingIndices;
    std::vector<float> m_positions;
    std::vector<uint32_t> m_colours;
    std::vector<float> m_texCoords;
    std::vector<uint32_t> m_upload;
};
