// The OpenGL backend of the Direct3D 8 stand-in: an OpenGL 2.1 compatibility
// context on the game window's SDL window. The back buffer is a framebuffer
// object of the requested size and format, so that the back buffer does not
// depend on the window's visual; Present copies it to the window, scaled to
// the display with bars in full screen.
//
// Drawing follows Direct3D's rules: pre-transformed positions are back-buffer
// pixels whose centres lie on integer coordinates; the viewport is a scissor;
// depth is 0..1; culling is judged as seen on the screen. Stage 0 is drawn
// with its colour and alpha operations; an empty stage samples opaque white.
#include "platform/d3d8/StandInObjects.h"
#include "platform/win32/WindowInternal.h"

// The Win32 types define APIENTRY too; GL's own comes next.
#undef APIENTRY
#include <SDL.h>         // Required for: SDL_GL_* context and window calls
#include <SDL_opengl.h>  // Required for: GL types and constants

#include <algorithm>  // Required for: std::min, std::max
#include <cstring>    // Required for: memcpy, memcmp

namespace {

// GL entry points, all taken from SDL_GL_GetProcAddress so that the same code
// runs on GLX and on the offscreen EGL driver.
#define PLINDOR_GL_FUNCTIONS(X)                                                                       \
    X(void, glEnable, (GLenum))                                                                       \
    X(void, glDisable, (GLenum))                                                                      \
    X(void, glClear, (GLbitfield))                                                                    \
    X(void, glClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                                   \
    X(void, glClearDepth, (GLclampd))                                                                 \
    X(void, glClearStencil, (GLint))                                                                  \
    X(void, glColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                                \
    X(void, glDepthMask, (GLboolean))                                                                 \
    X(void, glDepthFunc, (GLenum))                                                                    \
    X(void, glDepthRange, (GLclampd, GLclampd))                                                       \
    X(void, glBlendFunc, (GLenum, GLenum))                                                            \
    X(void, glAlphaFunc, (GLenum, GLclampf))                                                          \
    X(void, glCullFace, (GLenum))                                                                     \
    X(void, glFrontFace, (GLenum))                                                                    \
    X(void, glPolygonMode, (GLenum, GLenum))                                                          \
    X(void, glScissor, (GLint, GLint, GLsizei, GLsizei))                                              \
    X(void, glViewport, (GLint, GLint, GLsizei, GLsizei))                                             \
    X(void, glMatrixMode, (GLenum))                                                                   \
    X(void, glLoadIdentity, (void))                                                                   \
    X(void, glLoadMatrixf, (const GLfloat*))                                                          \
    X(void, glMultMatrixf, (const GLfloat*))                                                          \
    X(void, glOrtho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                    \
    X(void, glGenTextures, (GLsizei, GLuint*))                                                        \
    X(void, glDeleteTextures, (GLsizei, const GLuint*))                                               \
    X(void, glBindTexture, (GLenum, GLuint))                                                          \
    X(void, glTexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
    X(void, glTexParameteri, (GLenum, GLenum, GLint))                                                 \
    X(void, glTexParameterfv, (GLenum, GLenum, const GLfloat*))                                       \
    X(void, glTexEnvi, (GLenum, GLenum, GLint))                                                       \
    X(void, glTexEnvfv, (GLenum, GLenum, const GLfloat*))                                             \
    X(void, glPixelStorei, (GLenum, GLint))                                                           \
    X(void, glReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                    \
    X(void, glReadBuffer, (GLenum))                                                                   \
    X(void, glEnableClientState, (GLenum))                                                            \
    X(void, glDisableClientState, (GLenum))                                                           \
    X(void, glVertexPointer, (GLint, GLenum, GLsizei, const void*))                                   \
    X(void, glColorPointer, (GLint, GLenum, GLsizei, const void*))                                    \
    X(void, glTexCoordPointer, (GLint, GLenum, GLsizei, const void*))                                 \
    X(void, glDrawElements, (GLenum, GLsizei, GLenum, const void*))                                   \
    X(void, glFinish, (void))                                                                         \
    X(GLenum, glGetError, (void))                                                                     \
    X(void, glBlendEquation, (GLenum))                                                                \
    X(void, glGenFramebuffers, (GLsizei, GLuint*))                                                    \
    X(void, glDeleteFramebuffers, (GLsizei, const GLuint*))                                           \
    X(void, glBindFramebuffer, (GLenum, GLuint))                                                      \
    X(GLenum, glCheckFramebufferStatus, (GLenum))                                                     \
    X(void, glFramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                              \
    X(void, glGenRenderbuffers, (GLsizei, GLuint*))                                                   \
    X(void, glDeleteRenderbuffers, (GLsizei, const GLuint*))                                          \
    X(void, glBindRenderbuffer, (GLenum, GLuint))                                                     \
    X(void, glRenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                                \
    X(void, glBlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))

struct GlFunctions {
#define PLINDOR_GL_MEMBER(ret, name, args) ret(GLAPIENTRY* name) args = nullptr;
    PLINDOR_GL_FUNCTIONS(PLINDOR_GL_MEMBER)
#undef PLINDOR_GL_MEMBER

    bool Load()
    {
        bool ok = true;
#define PLINDOR_GL_LOAD(ret, name, args)                                        \
    name = reinterpret_cast<ret(GLAPIENTRY*) args>(SDL_GL_GetProcAddress(#name)); \
    ok = ok && name != nullptr;
        PLINDOR_GL_FUNCTIONS(PLINDOR_GL_LOAD)
#undef PLINDOR_GL_LOAD
        return ok;
    }
};

// Kept frames of D3D8KeepPresentedFrames.
struct PresentedFrames {
    bool keep = false;
    bool have = false;
    std::vector<uint32_t> pixels;
    UINT width = 0;
    UINT height = 0;
};

PresentedFrames& Presented()
{
    static PresentedFrames frames;
    return frames;
}

// Display modes offered when they fit the desktop.
const UINT STANDARD_MODES[][2] = {
    {320, 200},   {320, 240},   {400, 300},   {512, 384},   {640, 400},   {640, 480},
    {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},  {1280, 960},
    {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050},
    {1920, 1080}, {1920, 1200}, {2560, 1440}, {2560, 1600}, {3840, 2160},
};

float ByteToFloat(DWORD value, int shift)
{
    return (float)((value >> shift) & 0xff) / 255.0f;
}

// One texel of a supported format as an ARGB word.
uint32_t TexelToArgb(D3DFORMAT format, const uint8_t* p)
{
    auto expand5 = [](uint32_t v) { return (v << 3) | (v >> 2); };
    auto expand6 = [](uint32_t v) { return (v << 2) | (v >> 4); };
    uint16_t w = 0;
    uint32_t d = 0;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        memcpy(&d, p, 4);
        return d;
    case D3DFMT_X8R8G8B8:
        memcpy(&d, p, 4);
        return d | 0xff000000u;
    case D3DFMT_R8G8B8:
        return 0xff000000u | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    case D3DFMT_R5G6B5:
        memcpy(&w, p, 2);
        return 0xff000000u | (expand5((w >> 11) & 31) << 16) | (expand6((w >> 5) & 63) << 8) | expand5(w & 31);
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        memcpy(&w, p, 2);
        uint32_t a = format == D3DFMT_X1R5G5B5 || (w & 0x8000) ? 0xffu : 0u;
        return (a << 24) | (expand5((w >> 10) & 31) << 16) | (expand5((w >> 5) & 31) << 8) | expand5(w & 31);
    }
    case D3DFMT_A4R4G4B4:
        memcpy(&w, p, 2);
        return (((w >> 12) & 15) * 17u << 24) | (((w >> 8) & 15) * 17u << 16) | (((w >> 4) & 15) * 17u << 8) |
               ((w & 15) * 17u);
    default:
        return 0;
    }
}

GLenum BlendFactor(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum CompareFunction(DWORD cmp)
{
    if (cmp < D3DCMP_NEVER || cmp > D3DCMP_ALWAYS)
        return GL_ALWAYS;
    return GL_NEVER + (cmp - D3DCMP_NEVER);  // same order in both APIs
}

GLenum AddressMode(DWORD address)
{
    switch (address) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
    case D3DTADDRESS_MIRRORONCE:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

GLenum FilterMode(DWORD filter)
{
    return filter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

// A texture argument as a combiner source and operand.
void CombinerArgument(DWORD arg, bool alpha, GLint* source, GLint* operand)
{
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE:
        *source = GL_TEXTURE;
        break;
    case D3DTA_TFACTOR:
        *source = GL_CONSTANT;
        break;
    case D3DTA_CURRENT:
    case D3DTA_TEMP:
        *source = GL_PREVIOUS;  // stage 0: the diffuse colour
        break;
    default:
        *source = GL_PRIMARY_COLOR;
        break;
    }
    const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (alpha || (arg & D3DTA_ALPHAREPLICATE))
        *operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        *operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

struct VertexLayout {
    UINT position = 0;  // size in floats: 3 or 4 (XYZRHW)
    UINT diffuse = 0;   // byte offsets; 0 = absent (position is always first)
    bool hasDiffuse = false;
    UINT texSets = 0;
    UINT tex[8] = {};
};

VertexLayout LayoutOf(DWORD fvf)
{
    VertexLayout layout;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZRHW:
        layout.position = 4;
        offset = 16;
        break;
    case D3DFVF_XYZ:
        layout.position = 3;
        offset = 12;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        layout.position = 3;
        offset = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZ) / 2);
        break;
    default:
        break;
    }
    if (fvf & D3DFVF_NORMAL)
        offset += 12;
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout.hasDiffuse = true;
        layout.diffuse = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR)
        offset += 4;
    layout.texSets = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT i = 0; i < layout.texSets; i++) {
        layout.tex[i] = offset;
        offset += 8;
    }
    return layout;
}

class CGlDevice : public CStandInDevice {
public:
    CGlDevice(D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags)
        : CStandInDevice(false, type, focusWindow, behaviorFlags)
    {
    }

    ~CGlDevice() override
    {
        m_pendingIndices.clear();  // nothing is drawn any more
        if (m_context)
            MakeCurrent();
        Shutdown();
        if (m_context) {
            if (m_loaded) {
                DestroyBackBuffer();
                if (m_white)
                    gl.glDeleteTextures(1, &m_white);
            }
            SDL_GL_DeleteContext(m_context);
        }
        if (m_window && m_fullscreen) {
            SDL_SetWindowFullscreen(m_window, 0);
            Win32SetLogicalClientSize(m_hwnd, 0, 0);
        }
    }

    bool BackendStart(D3DPRESENT_PARAMETERS* params) override
    {
        m_hwnd = params->hDeviceWindow ? params->hDeviceWindow : m_focusWindow;
        m_window = Win32GetSdlWindow(m_hwnd);
        if (!m_window)
            return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context)
            return false;
        m_loaded = gl.Load();
        if (!m_loaded || !MakeCurrent())
            return false;
        FillWindowedSize(params);
        if (!CreateBackBuffer(*params))
            return false;
        // The 1 x 1 opaque white texture that an empty stage samples.
        const uint32_t white = 0xffffffffu;
        gl.glGenTextures(1, &m_white);
        gl.glBindTexture(GL_TEXTURE_2D, m_white);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.glEnable(GL_TEXTURE_2D);
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        ApplyPresentation(*params);
        m_params = *params;
        ResetDeviceState();
        m_stateValid = false;
        return true;
    }

    bool BackendReset(D3DPRESENT_PARAMETERS* params) override
    {
        if (!MakeCurrent())
            return false;
        Flush();
        FillWindowedSize(params);
        DestroyBackBuffer();
        if (!CreateBackBuffer(*params)) {
            CreateBackBuffer(m_params);  // keep a usable back buffer
            return false;
        }
        ApplyPresentation(*params);
        m_stateValid = false;
        return true;
    }

    HRESULT BackendPresent() override
    {
        if (!MakeCurrent())
            return D3DERR_DRIVERINTERNALERROR;
        Flush();
        int outW = 0, outH = 0;
        SDL_GL_GetDrawableSize(m_window, &outW, &outH);
        const int bw = (int)m_params.BackBufferWidth, bh = (int)m_params.BackBufferHeight;
        const SDL_Rect target = PictureRect(outW, outH);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        const GLenum filter = target.w == bw && target.h == bh ? GL_NEAREST : GL_LINEAR;
        gl.glBlitFramebuffer(0, 0, bw, bh, target.x, outH - target.y - target.h, target.x + target.w,
                             outH - target.y, GL_COLOR_BUFFER_BIT, filter);
        PresentedFrames& kept = Presented();
        if (kept.keep) {
            gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            ReadPixels(outW, outH, &kept.pixels);
            kept.width = (UINT)outW;
            kept.height = (UINT)outH;
            kept.have = true;
        }
        SDL_GL_SwapWindow(m_window);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        gl.glEnable(GL_SCISSOR_TEST);
        m_stateValid = false;
        return D3D_OK;
    }

    void BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) override
    {
        if (!MakeCurrent())
            return;
        Flush();
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET)
            mask |= GL_COLOR_BUFFER_BIT;
        if ((flags & D3DCLEAR_ZBUFFER) && m_depth)
            mask |= GL_DEPTH_BUFFER_BIT;
        if ((flags & D3DCLEAR_STENCIL) && m_hasStencil)
            mask |= GL_STENCIL_BUFFER_BIT;
        if (!mask)
            return;
        gl.glClearColor(ByteToFloat(color, 16), ByteToFloat(color, 8), ByteToFloat(color, 0),
                        ByteToFloat(color, 24));
        gl.glClearDepth(z);
        gl.glClearStencil((GLint)stencil);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDepthMask(GL_TRUE);
        const LONG vx1 = (LONG)m_viewport.X, vy1 = (LONG)m_viewport.Y;
        const LONG vx2 = vx1 + (LONG)m_viewport.Width, vy2 = vy1 + (LONG)m_viewport.Height;
        if (count == 0) {
            ScissorScreen(vx1, vy1, vx2, vy2);
            gl.glClear(mask);
        } else {
            for (DWORD i = 0; i < count; i++) {
                ScissorScreen(std::max(vx1, rects[i].x1), std::max(vy1, rects[i].y1), std::min(vx2, rects[i].x2),
                              std::min(vy2, rects[i].y2));
                gl.glClear(mask);
            }
        }
        m_stateValid = false;  // masks and scissor changed
    }

    HRESULT BackendDraw(const DrawBatch& batch) override
    {
        if (!MakeCurrent())
            return D3DERR_DRIVERINTERNALERROR;
        const VertexLayout layout = LayoutOf(batch.fvf);
        if (layout.position == 0)
            return D3DERR_INVALIDCALL;
        const UINT needed = (layout.texSets ? layout.tex[layout.texSets - 1] + 8
                                            : (layout.hasDiffuse ? layout.diffuse + 4 : layout.position * 4));
        if (batch.stride < needed)
            return D3DERR_INVALIDCALL;
        const GLenum mode = PrimitiveMode(batch.type);
        ApplyStates(layout.position == 4, mode);

        // Gather the referenced vertices (the base has checked every index)
        // and append them to the pending run of draws with this state.
        const bool wide = batch.indices->m_format == D3DFMT_INDEX32;
        const uint8_t* indexBytes = batch.indices->m_data.data() + (size_t)batch.startIndex * (wide ? 4 : 2);
        const size_t first = m_pendingIndices.size();
        const uint32_t base = (uint32_t)m_colours.size();
        m_pendingIndices.resize(first + batch.indexCount);
        uint32_t* indexOut = m_pendingIndices.data() + first;
        uint32_t lo = 0xffffffffu, hi = 0;
        for (UINT i = 0; i < batch.indexCount; i++) {
            uint32_t index;
            if (wide) {
                memcpy(&index, indexBytes + (size_t)i * 4, 4);
            } else {
                uint16_t v;
                memcpy(&v, indexBytes + (size_t)i * 2, 2);
                index = v;
            }
            index += batch.baseVertexIndex;
            indexOut[i] = index;
            lo = std::min(lo, index);
            hi = std::max(hi, index);
        }
        for (UINT i = 0; i < batch.indexCount; i++)
            indexOut[i] = indexOut[i] - lo + base;
        const UINT count = hi - lo + 1;
        m_positions.resize((size_t)(base + count) * 4);
        m_colours.resize(base + count);
        m_texCoords.resize((size_t)(base + count) * 2);
        const DWORD texSet = m_stageStates[0][D3DTSS_TEXCOORDINDEX] & 0xffff;
        const uint8_t* vertex = batch.vertices->m_data.data() + (size_t)lo * batch.stride;
        for (UINT v = 0; v < count; v++, vertex += batch.stride) {
            float p[4] = {0, 0, 0, 1};
            memcpy(p, vertex, layout.position * sizeof(float));
            float* out = &m_positions[(size_t)(base + v) * 4];
            if (layout.position == 4) {
                // Pixel centres: Direct3D's lie on integers, GL's on halves.
                const float w = p[3] > 0.0f ? 1.0f / p[3] : 1.0f;
                out[0] = (p[0] + 0.5f) * w;
                out[1] = (p[1] + 0.5f) * w;
                out[2] = p[2] * w;
                out[3] = w;
            } else {
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = 1.0f;
            }
            uint32_t argb = 0xffffffffu;
            if (layout.hasDiffuse)
                memcpy(&argb, vertex + layout.diffuse, 4);
            // RGBA bytes for glColorPointer.
            m_colours[base + v] = (argb >> 16 & 0xffu) | (argb & 0xff00u) | ((argb & 0xffu) << 16) | (argb & 0xff000000u);
            float* uv = &m_texCoords[(size_t)(base + v) * 2];
            if (texSet < layout.texSets) {
                memcpy(uv, vertex + layout.tex[texSet], 8);
            } else {
                uv[0] = uv[1] = 0.0f;
            }
        }
        m_pendingMode = mode;
        // Only independent primitives can be joined with the next draw.
        if (mode != GL_TRIANGLES && mode != GL_LINES && mode != GL_POINTS)
            Flush();
        return D3D_OK;
    }

    void BackendUploadTexture(CStandInTexture* texture, UINT level) override
    {
        if (level != 0 || !MakeCurrent())
            return;  // only level 0 is drawn
        Flush();
        if (!texture->m_backendName) {
            gl.glGenTextures(1, &texture->m_backendName);
            for (DWORD& s : texture->m_samplerState)
                s = 0xffffffffu;
        }
        const UINT w = texture->m_width, h = texture->m_height, bytes = TextureFormatBytes(texture->m_format);
        m_upload.resize((size_t)w * h);
        const uint8_t* src = texture->m_levels[0].data();
        for (size_t i = 0; i < m_upload.size(); i++)
            m_upload[i] = TexelToArgb(texture->m_format, src + i * bytes);
        gl.glBindTexture(GL_TEXTURE_2D, texture->m_backendName);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // ARGB words in memory are B, G, R, A bytes.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                        m_upload.data());
        m_boundTexture = texture->m_backendName;
    }

    void BackendDeleteTexture(CStandInTexture* texture) override
    {
        if (texture->m_backendName && MakeCurrent()) {
            Flush();
            if (m_boundTexture == texture->m_backendName)
                m_boundTexture = 0;
            gl.glDeleteTextures(1, &texture->m_backendName);
        }
        texture->m_backendName = 0;
    }

    bool ReadBack(std::vector<uint32_t>* pixels, UINT* width, UINT* height)
    {
        if (!m_fbo || !MakeCurrent())
            return false;
        Flush();
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        ReadPixels((int)m_params.BackBufferWidth, (int)m_params.BackBufferHeight, pixels);
        *width = m_params.BackBufferWidth;
        *height = m_params.BackBufferHeight;
        return true;
    }

private:
    // Draws the pending run: consecutive draws with unchanged state go to GL
    // as one call, which keeps the per-draw cost of a GUI frame low.
    void Flush()
    {
        if (m_pendingIndices.empty())
            return;
        gl.glEnableClientState(GL_VERTEX_ARRAY);
        gl.glEnableClientState(GL_COLOR_ARRAY);
        gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.glVertexPointer(4, GL_FLOAT, 0, m_positions.data());
        gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_colours.data());
        gl.glTexCoordPointer(2, GL_FLOAT, 0, m_texCoords.data());
        gl.glDrawElements(m_pendingMode, (GLsizei)m_pendingIndices.size(), GL_UNSIGNED_INT, m_pendingIndices.data());
        m_pendingIndices.clear();
        m_positions.clear();
        m_colours.clear();
        m_texCoords.clear();
    }

    bool MakeCurrent()
    {
        if (!m_context)
            return false;
        if (SDL_GL_GetCurrentContext() == m_context && SDL_GL_GetCurrentWindow() == m_window)
            return true;
        return SDL_GL_MakeCurrent(m_window, m_context) == 0;
    }

    void FillWindowedSize(D3DPRESENT_PARAMETERS* params)
    {
        if (params->Windowed && (params->BackBufferWidth == 0 || params->BackBufferHeight == 0)) {
            RECT client = {};
            GetClientRectOf(&client);
            if (params->BackBufferWidth == 0)
                params->BackBufferWidth = (UINT)std::max<LONG>(1, client.right - client.left);
            if (params->BackBufferHeight == 0)
                params->BackBufferHeight = (UINT)std::max<LONG>(1, client.bottom - client.top);
        }
        if (params->BackBufferFormat == D3DFMT_UNKNOWN)
            params->BackBufferFormat = D3DFMT_X8R8G8B8;
    }

    void GetClientRectOf(RECT* rect)
    {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        rect->left = rect->top = 0;
        rect->right = w;
        rect->bottom = h;
    }

    bool CreateBackBuffer(const D3DPRESENT_PARAMETERS& params)
    {
        if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0 || params.BackBufferWidth > 8192 ||
            params.BackBufferHeight > 8192)
            return false;
        const bool alpha = params.BackBufferFormat == D3DFMT_A8R8G8B8 || params.BackBufferFormat == D3DFMT_A1R5G5B5;
        gl.glGetError();
        gl.glGenFramebuffers(1, &m_fbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        gl.glGenRenderbuffers(1, &m_colour);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
        // Without an alpha channel, destination alpha reads as 1 as on the device.
        gl.glRenderbufferStorage(GL_RENDERBUFFER, alpha ? GL_RGBA8 : GL_RGB8, (GLsizei)params.BackBufferWidth,
                                 (GLsizei)params.BackBufferHeight);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
        m_hasStencil = false;
        if (params.EnableAutoDepthStencil) {
            GLenum depthFormat = GL_DEPTH_COMPONENT24;
            switch (params.AutoDepthStencilFormat) {
            case D3DFMT_D16:
            case D3DFMT_D16_LOCKABLE:
                depthFormat = GL_DEPTH_COMPONENT16;
                break;
            case D3DFMT_D24S8:
            case D3DFMT_D24X4S4:
            case D3DFMT_D15S1:
                depthFormat = GL_DEPTH24_STENCIL8;
                m_hasStencil = true;
                break;
            default:
                break;
            }
            gl.glGenRenderbuffers(1, &m_depth);
            gl.glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
            gl.glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, (GLsizei)params.BackBufferWidth,
                                     (GLsizei)params.BackBufferHeight);
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, m_hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                         GL_RENDERBUFFER, m_depth);
        }
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || gl.glGetError() != GL_NO_ERROR) {
            DestroyBackBuffer();
            return false;
        }
        // New back buffers start black, with depth 1.
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDepthMask(GL_TRUE);
        gl.glClearColor(0, 0, 0, 0);
        gl.glClearDepth(1.0);
        gl.glClearStencil(0);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glEnable(GL_SCISSOR_TEST);
        m_bufferHeight = (LONG)params.BackBufferHeight;
        return true;
    }

    void DestroyBackBuffer()
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (m_fbo)
            gl.glDeleteFramebuffers(1, &m_fbo);
        if (m_colour)
            gl.glDeleteRenderbuffers(1, &m_colour);
        if (m_depth)
            gl.glDeleteRenderbuffers(1, &m_depth);
        m_fbo = m_colour = m_depth = 0;
        m_hasStencil = false;
    }

    // Where the back buffer lands in a drawable of the given size: all of it
    // in a window; in full screen scaled uniformly and centred, with bars
    // where the drawable is wider or taller than the picture.
    SDL_Rect PictureRect(int drawableWidth, int drawableHeight) const
    {
        if (m_params.Windowed)
            return {0, 0, drawableWidth, drawableHeight};
        return Win32LetterboxRect(drawableWidth, drawableHeight, (int)m_params.BackBufferWidth,
                                  (int)m_params.BackBufferHeight);
    }

    // The full-screen request is carried out by the window manager; where
    // there is none, the window would keep its size while SDL reports the
    // display's, and the picture would come out cropped. Covering the
    // display first makes the window's real size the display's either way.
    // Like SDL's own full-screen switch, this acts on a shown window only.
    void CoverDisplay()
    {
        if (!(SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN))
            return;
        SDL_Rect bounds;
        const int display = SDL_GetWindowDisplayIndex(m_window);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
            return;
        SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
        SDL_SetWindowSize(m_window, bounds.w, bounds.h);
    }

    // Full screen shows the window over the whole display, the back buffer
    // scaled into it; the window stand-in maps the mouse through the same bars.
    void ApplyPresentation(const D3DPRESENT_PARAMETERS& params)
    {
        const bool fullscreen = !params.Windowed;
        if (fullscreen != m_fullscreen) {
            if (fullscreen)
                CoverDisplay();
            SDL_SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            m_fullscreen = fullscreen;
        }
        if (fullscreen)
            Win32SetLogicalClientSize(m_hwnd, (int)params.BackBufferWidth, (int)params.BackBufferHeight);
        else
            Win32SetLogicalClientSize(m_hwnd, 0, 0);
        SDL_GL_SetSwapInterval(fullscreen ? 1 : 0);
    }

    // Scissor in back-buffer coordinates (top-left origin), clamped.
    void ScissorScreen(LONG x1, LONG y1, LONG x2, LONG y2)
    {
        if (x2 < x1)
            x2 = x1;
        if (y2 < y1)
            y2 = y1;
        gl.glScissor((GLint)x1, (GLint)(m_bufferHeight - y2), (GLsizei)(x2 - x1), (GLsizei)(y2 - y1));
    }

    void ReadPixels(int width, int height, std::vector<uint32_t>* pixels)
    {
        std::vector<uint32_t> rows((size_t)width * height);
        gl.glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        pixels->resize(rows.size());
        for (int y = 0; y < height; y++)
            memcpy(&(*pixels)[(size_t)y * width], &rows[(size_t)(height - 1 - y) * width], (size_t)width * 4);
    }

    void ApplyStates(bool pretransformed, GLenum mode)
    {
        CStandInTexture* texture = m_textures[0];
        if (texture && !texture->m_backendName)
            BackendUploadTexture(texture, 0);  // never unlocked: its zero texels
        const GLuint name = texture ? texture->m_backendName : m_white;
        const bool same = m_stateValid && m_appliedPretransformed == pretransformed &&
                          memcmp(m_appliedRender.data(), m_renderStates.data(), sizeof(DWORD) * m_renderStates.size()) == 0 &&
                          memcmp(m_appliedStage.data(), m_stageStates[0].data(), sizeof(DWORD) * m_appliedStage.size()) == 0 &&
                          memcmp(&m_appliedViewport, &m_viewport, sizeof m_viewport) == 0 &&
                          (pretransformed || memcmp(m_appliedTransforms, TransformsNow(), sizeof m_appliedTransforms) == 0);
        if (!same || name != m_boundTexture || mode != m_pendingMode)
            Flush();
        if (name != m_boundTexture) {
            gl.glBindTexture(GL_TEXTURE_2D, name);
            m_boundTexture = name;
        }
        if (texture)
            ApplySampler(texture);
        if (same)
            return;
        m_appliedRender = m_renderStates;
        m_appliedStage = m_stageStates[0];
        m_appliedViewport = m_viewport;
        m_appliedPretransformed = pretransformed;
        memcpy(m_appliedTransforms, TransformsNow(), sizeof m_appliedTransforms);
        m_stateValid = true;
        const DWORD* rs = m_renderStates.data();

        // Blending; BOTHSRCALPHA as the source blend overrides the destination.
        if (rs[D3DRS_ALPHABLENDENABLE]) {
            gl.glEnable(GL_BLEND);
            GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
            if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
                src = GL_SRC_ALPHA;
                dst = GL_ONE_MINUS_SRC_ALPHA;
            } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
                src = GL_ONE_MINUS_SRC_ALPHA;
                dst = GL_SRC_ALPHA;
            }
            gl.glBlendFunc(src, dst);
            GLenum op = GL_FUNC_ADD;
            switch (rs[D3DRS_BLENDOP]) {
            case D3DBLENDOP_SUBTRACT:
                op = GL_FUNC_SUBTRACT;
                break;
            case D3DBLENDOP_REVSUBTRACT:
                op = GL_FUNC_REVERSE_SUBTRACT;
                break;
            case D3DBLENDOP_MIN:
                op = GL_MIN;
                break;
            case D3DBLENDOP_MAX:
                op = GL_MAX;
                break;
            default:
                break;
            }
            gl.glBlendEquation(op);
        } else {
            gl.glDisable(GL_BLEND);
        }

        if (rs[D3DRS_ALPHATESTENABLE]) {
            gl.glEnable(GL_ALPHA_TEST);
            gl.glAlphaFunc(CompareFunction(rs[D3DRS_ALPHAFUNC]), (float)(rs[D3DRS_ALPHAREF] & 0xff) / 255.0f);
        } else {
            gl.glDisable(GL_ALPHA_TEST);
        }

        if (rs[D3DRS_ZENABLE] && m_depth) {
            gl.glEnable(GL_DEPTH_TEST);
            gl.glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));
        } else {
            gl.glDisable(GL_DEPTH_TEST);
        }
        gl.glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        const DWORD cw = rs[D3DRS_COLORWRITEENABLE];
        gl.glColorMask((cw & D3DCOLORWRITEENABLE_RED) != 0, (cw & D3DCOLORWRITEENABLE_GREEN) != 0,
                       (cw & D3DCOLORWRITEENABLE_BLUE) != 0, (cw & D3DCOLORWRITEENABLE_ALPHA) != 0);

        // Culling as seen on the screen: the picture in the back buffer is
        // upright, so GL's window-space winding is the screen's.
        if (rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
            gl.glEnable(GL_CULL_FACE);
            gl.glFrontFace(rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_CW : GL_CCW);
            gl.glCullFace(GL_BACK);
        } else {
            gl.glDisable(GL_CULL_FACE);
        }
        gl.glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                            : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                                    : GL_FILL);

        ApplyStageZero();

        // The viewport clips as a scissor; pre-transformed positions are
        // back-buffer pixels, others go through the transforms and viewport.
        const LONG vx = (LONG)m_viewport.X, vy = (LONG)m_viewport.Y;
        ScissorScreen(vx, vy, vx + (LONG)m_viewport.Width, vy + (LONG)m_viewport.Height);
        const GLsizei bw = (GLsizei)m_params.BackBufferWidth, bh = (GLsizei)m_params.BackBufferHeight;
        if (pretransformed) {
            gl.glViewport(0, 0, bw, bh);
            gl.glDepthRange(0.0, 1.0);
            gl.glMatrixMode(GL_PROJECTION);
            gl.glLoadIdentity();
            gl.glOrtho(0, bw, bh, 0, 0, -1);  // window z = vertex z
            gl.glMatrixMode(GL_MODELVIEW);
            gl.glLoadIdentity();
        } else {
            gl.glViewport((GLint)vx, (GLint)(bh - vy - (LONG)m_viewport.Height), (GLsizei)m_viewport.Width,
                          (GLsizei)m_viewport.Height);
            gl.glDepthRange(m_viewport.MinZ, m_viewport.MaxZ);
            // Row-vector matrices read as GL's column-major ones are already
            // transposed; clip z 0..w becomes -w..w.
            const GLfloat depthFix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
            gl.glMatrixMode(GL_PROJECTION);
            gl.glLoadMatrixf(depthFix);
            gl.glMultMatrixf(&m_transforms[D3DTS_PROJECTION].m[0][0]);
            gl.glMatrixMode(GL_MODELVIEW);
            gl.glLoadMatrixf(&m_transforms[D3DTS_VIEW].m[0][0]);
            gl.glMultMatrixf(&m_transforms[256].m[0][0]);
        }
    }

    const D3DMATRIX* TransformsNow()
    {
        m_transformSnapshot[0] = m_transforms[D3DTS_VIEW];
        m_transformSnapshot[1] = m_transforms[D3DTS_PROJECTION];
        m_transformSnapshot[2] = m_transforms[256];
        return m_transformSnapshot;
    }

    void ApplySampler(CStandInTexture* texture)
    {
        const std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss = m_stageStates[0];
        const DWORD wanted[6] = {ss[D3DTSS_ADDRESSU], ss[D3DTSS_ADDRESSV], ss[D3DTSS_MAGFILTER],
                                 ss[D3DTSS_MINFILTER], ss[D3DTSS_BORDERCOLOR], 0};
        if (memcmp(wanted, texture->m_samplerState, sizeof wanted) == 0)
            return;
        memcpy(texture->m_samplerState, wanted, sizeof wanted);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)AddressMode(wanted[0]));
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)AddressMode(wanted[1]));
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)FilterMode(wanted[2]));
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)FilterMode(wanted[3]));
        const GLfloat border[4] = {ByteToFloat(wanted[4], 16), ByteToFloat(wanted[4], 8), ByteToFloat(wanted[4], 0),
                                   ByteToFloat(wanted[4], 24)};
        gl.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    }

    // Stage 0 through the fixed-function combiner.
    void ApplyStageZero()
    {
        const std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss = m_stageStates[0];
        gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        const DWORD factor = m_renderStates[D3DRS_TEXTUREFACTOR];
        const GLfloat constant[4] = {ByteToFloat(factor, 16), ByteToFloat(factor, 8), ByteToFloat(factor, 0),
                                     ByteToFloat(factor, 24)};
        gl.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
        // A disabled colour operation switches the whole stage off: the
        // diffuse colour and alpha pass through.
        const bool off = ss[D3DTSS_COLOROP] == D3DTOP_DISABLE;
        SetupCombiner(false, off ? (DWORD)D3DTOP_SELECTARG1 : ss[D3DTSS_COLOROP],
                      off ? (DWORD)D3DTA_DIFFUSE : ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2]);
        const bool alphaOff = off || ss[D3DTSS_ALPHAOP] == D3DTOP_DISABLE;
        SetupCombiner(true, alphaOff ? (DWORD)D3DTOP_SELECTARG1 : ss[D3DTSS_ALPHAOP],
                      alphaOff ? (DWORD)D3DTA_DIFFUSE : ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]);
    }

    void SetupCombiner(bool alpha, DWORD op, DWORD arg1, DWORD arg2)
    {
        const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
        const GLenum sources[3] = {GLenum(alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB),
                                   GLenum(alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB),
                                   GLenum(alpha ? GL_SOURCE2_ALPHA : GL_SOURCE2_RGB)};
        const GLenum operands[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                                    GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                                    GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
        GLint mode = GL_MODULATE, scale = 1;
        DWORD args[3] = {arg1, arg2, D3DTA_DIFFUSE};
        switch (op) {
        case D3DTOP_SELECTARG1:
            mode = GL_REPLACE;
            break;
        case D3DTOP_SELECTARG2:
            mode = GL_REPLACE;
            args[0] = arg2;
            break;
        case D3DTOP_MODULATE2X:
            scale = 2;
            break;
        case D3DTOP_MODULATE4X:
            scale = 4;
            break;
        case D3DTOP_ADD:
            mode = GL_ADD;
            break;
        case D3DTOP_ADDSIGNED:
            mode = GL_ADD_SIGNED;
            break;
        case D3DTOP_ADDSIGNED2X:
            mode = GL_ADD_SIGNED;
            scale = 2;
            break;
        case D3DTOP_SUBTRACT:
            mode = GL_SUBTRACT;
            break;
        case D3DTOP_BLENDDIFFUSEALPHA:
        case D3DTOP_BLENDTEXTUREALPHA:
        case D3DTOP_BLENDFACTORALPHA:
        case D3DTOP_BLENDCURRENTALPHA:
            mode = GL_INTERPOLATE;
            args[2] = op == D3DTOP_BLENDTEXTUREALPHA ? D3DTA_TEXTURE
                      : op == D3DTOP_BLENDFACTORALPHA ? D3DTA_TFACTOR
                      : op == D3DTOP_BLENDCURRENTALPHA ? D3DTA_CURRENT
                                                       : D3DTA_DIFFUSE;
            args[2] |= D3DTA_ALPHAREPLICATE;
            break;
        default:
            break;  // modulate, and the operations this backend does not draw
        }
        gl.glTexEnvi(GL_TEXTURE_ENV, combine, mode);
        for (int i = 0; i < 3; i++) {
            GLint source, operand;
            CombinerArgument(args[i], alpha, &source, &operand);
            gl.glTexEnvi(GL_TEXTURE_ENV, sources[i], source);
            gl.glTexEnvi(GL_TEXTURE_ENV, operands[i], operand);
        }
        gl.glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
    }

    GlFunctions gl;
    HWND m_hwnd = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    GLuint m_fbo = 0, m_colour = 0, m_depth = 0, m_white = 0, m_boundTexture = 0;
    bool m_loaded = false;  // every GL entry point was found
    bool m_hasStencil = false;
    bool m_fullscreen = false;
    LONG m_bufferHeight = 0;

    bool m_stateValid = false;
    bool m_appliedPretransformed = true;
    std::array<DWORD, D3D8_RENDER_STATE_COUNT> m_appliedRender = {};
    std::array<DWORD, D3D8_STAGE_STATE_COUNT> m_appliedStage = {};
    D3DVIEWPORT8 m_appliedViewport = {};
    D3DMATRIX m_appliedTransforms[3] = {};
    D3DMATRIX m_transformSnapshot[3] = {};

    GLenum m_pendingMode = GL_TRIANGLES;
    std::vector<uint32_t> m_pendingIndices;
    std::vector<float> m_positions;
    std::vector<uint32_t> m_colours;
    std::vector<float> m_texCoords;
    std::vector<uint32_t> m_upload;
};

}  // namespace

CStandInDevice* CreateGlDevice(D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags)
{
    return new CGlDevice(type, focusWindow, behaviorFlags);
}

bool DescribeGlAdapter(D3D8RecordingAdapter* adapter)
{
    if (!Win32EnsureVideo())
        return false;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return false;
    const UINT refresh = desktop.refresh_rate > 0 ? (UINT)desktop.refresh_rate : 60;
    const D3DFORMAT desktopFormat = SDL_BITSPERPIXEL(desktop.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    adapter->desktop = {(UINT)desktop.w, (UINT)desktop.h, refresh, desktopFormat};
    adapter->modes.clear();
    // Full screen scales the back buffer to the display, so every standard
    // size that fits the desktop can be offered, in 16 and 32 bits.
    for (const auto& size : STANDARD_MODES) {
        if ((int)size[0] > desktop.w || (int)size[1] > desktop.h)
            continue;
        adapter->modes.push_back({size[0], size[1], refresh, D3DFMT_R5G6B5});
        adapter->modes.push_back({size[0], size[1], refresh, D3DFMT_X8R8G8B8});
    }
    adapter->hal = MakeStandInDeviceType(D3DCAPS2_CANRENDERWINDOWED,
                                         D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE, D3DDEVTYPE_HAL);
    adapter->ref = MakeStandInDeviceType(D3DCAPS2_CANRENDERWINDOWED, 0, D3DDEVTYPE_REF);
    return true;
}

bool GlReadBackBuffer(CStandInDevice* device, std::vector<uint32_t>* pixels, UINT* width, UINT* height)
{
    CGlDevice* gl = dynamic_cast<CGlDevice*>(device);
    if (!gl || !pixels || !width || !height)
        return false;
    return gl->ReadBack(pixels, width, height);
}

void GlKeepPresentedFrames(bool keep)
{
    Presented().keep = keep;
    Presented().have = false;
    Presented().pixels.clear();
}

bool GlGetPresentedFrame(std::vector<uint32_t>* pixels, UINT* width, UINT* height)
{
    const PresentedFrames& kept = Presented();
    if (!kept.have || !pixels || !width || !height)
        return false;
    *pixels = kept.pixels;
    *width = kept.width;
    *height = kept.height;
    return true;
}
