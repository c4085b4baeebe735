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
#include "platform/d3d8/StandInObjects.h"
#include "platform/win32/WindowInternal.h"

// The Win32 types define APIENTRY too; GL's own comes next.
#undef APIENTRY
#include <SDL.h>         // Required for: SDL_GL_* context and window calls
#include <SDL_opengl.h>  // Required for: GL types and constants

#include <algorithm>  // Required for: std::min, std::max
#include <cmath>      // Required for: std::floor, std::isfinite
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

// Side of the square texel tiles whose transparency a texture records.
const UINT TILE_SIZE = 32;
// Frames a run of leading draws must stay the same before it is kept drawn.
const size_t BACKDROP_STEADY_FRAMES = 8;
// Pixels a draw must cover before its transparent tiles are looked for.
const LONG TILED_DRAW_MIN_AREA = 128 * 128;

// Pixels in back-buffer coordinates (top-left origin), right and bottom
// exclusive.
struct ScreenRect {
    LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool Empty() const { return x2 <= x1 || y2 <= y1; }
    LONG Area() const { return Empty() ? 0 : (x2 - x1) * (y2 - y1); }
};

ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b)
{
    return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

ScreenRect Union(const ScreenRect& a, const ScreenRect& b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

bool SameRect(const ScreenRect& a, const ScreenRect& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

ScreenRect ViewportRect(const D3DVIEWPORT8& v)
{
    return {(LONG)v.X, (LONG)v.Y, (LONG)v.X + (LONG)v.Width, (LONG)v.Y + (LONG)v.Height};
}

// Merges rectangles that overlap or nearly touch, then the pairs that cost
// the least extra area, until few are left; the result never overlaps.
void MergeRects(std::vector<ScreenRect>& rects, size_t most)
{
    const LONG gap = 8;
    auto near = [gap](const ScreenRect& a, const ScreenRect& b) {
        return a.x1 <= b.x2 + gap && b.x1 <= a.x2 + gap && a.y1 <= b.y2 + gap && b.y1 <= a.y2 + gap;
    };
    if (rects.size() > 256) {
        ScreenRect all;
        for (const ScreenRect& r : rects)
            all = Union(all, r);
        rects.assign(1, all);
        return;
    }
    for (;;) {
        bool merged = false;
        for (size_t i = 0; i < rects.size() && !merged; i++) {
            for (size_t j = i + 1; j < rects.size(); j++) {
                if (near(rects[i], rects[j])) {
                    rects[i] = Union(rects[i], rects[j]);
                    rects.erase(rects.begin() + (long)j);
                    merged = true;
                    break;
                }
            }
        }
        if (merged)
            continue;
        if (rects.size() <= most)
            return;
        size_t bi = 0, bj = 1;
        long long best = -1;
        for (size_t i = 0; i < rects.size(); i++) {
            for (size_t j = i + 1; j < rects.size(); j++) {
                const long long extra = (long long)Union(rects[i], rects[j]).Area() - rects[i].Area() - rects[j].Area();
                if (best < 0 || extra < best) {
                    best = extra;
                    bi = i;
                    bj = j;
                }
            }
        }
        rects[bi] = Union(rects[bi], rects[bj]);
        rects.erase(rects.begin() + (long)bj);
    }
}

// Every state a recorded draw reaches GL with, as it was when it was made.
struct DrawState {
    std::array<DWORD, D3D8_RENDER_STATE_COUNT> render;
    std::array<DWORD, D3D8_STAGE_STATE_COUNT> stage;
    D3DVIEWPORT8 viewport;
    D3DMATRIX transforms[3];  // view, projection, world 0; zero for pre-transformed draws
    uint64_t textureId;       // the drawn texture's content; 0 for the white one
    CStandInTexture* texture;
    GLenum mode;
    bool pretransformed;

    bool SameAs(const DrawState& o) const
    {
        return textureId == o.textureId && mode == o.mode && pretransformed == o.pretransformed &&
               render == o.render && stage == o.stage && memcmp(&viewport, &o.viewport, sizeof viewport) == 0 &&
               memcmp(transforms, o.transforms, sizeof transforms) == 0;
    }
};

// One Clear or draw of a frame.
struct RecordedOp {
    bool clear = false;
    // Clear.
    DWORD flags = 0;
    D3DCOLOR colour = 0;
    float z = 0.0f;
    DWORD stencil = 0;
    D3DVIEWPORT8 viewport = {};
    std::vector<D3DRECT> rects;
    // Draw: its state and its converted vertices and local indices.
    uint32_t state = 0;
    uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
    // The pixels the op can change.
    ScreenRect bounds;
    // Learnt from the vertices, states and texture when recorded.
    bool noBlend = false;      // blending would give the source colour
    bool noAlphaTest = false;  // every fragment passes the alpha test
    bool nearest = false;      // texels meet pixel centres one to one
    bool invisible = false;    // every fragment is discarded
    std::vector<ScreenRect> tiles;  // draw only there; empty: everywhere
};

// The draws of one frame, kept until the frame is shown and then as the
// picture the back buffer holds, to compare the next frame with.
struct FrameRecord {
    std::vector<DrawState> states;
    std::vector<RecordedOp> ops;
    std::vector<float> positions;  // 4 per vertex, GL window coordinates
    std::vector<uint32_t> colours;
    std::vector<float> texCoords;
    std::vector<uint32_t> indices;

    void Clear()
    {
        states.clear();
        ops.clear();
        positions.clear();
        colours.clear();
        texCoords.clear();
        indices.clear();
    }

    bool References(const CStandInTexture* texture) const
    {
        for (const DrawState& s : states)
            if (s.texture == texture)
                return true;
        return false;
    }

    bool SameOp(size_t i, const FrameRecord& other, size_t j) const
    {
        const RecordedOp& a = ops[i];
        const RecordedOp& b = other.ops[j];
        if (a.clear != b.clear)
            return false;
        if (a.clear) {
            return a.flags == b.flags && a.colour == b.colour && a.z == b.z && a.stencil == b.stencil &&
                   memcmp(&a.viewport, &b.viewport, sizeof a.viewport) == 0 && a.rects.size() == b.rects.size() &&
                   (a.rects.empty() || memcmp(a.rects.data(), b.rects.data(), a.rects.size() * sizeof(D3DRECT)) == 0);
        }
        return a.vertexCount == b.vertexCount && a.indexCount == b.indexCount &&
               states[a.state].SameAs(other.states[b.state]) &&
               memcmp(&positions[(size_t)a.firstVertex * 4], &other.positions[(size_t)b.firstVertex * 4],
                      (size_t)a.vertexCount * 4 * sizeof(float)) == 0 &&
               memcmp(&colours[a.firstVertex], &other.colours[b.firstVertex], (size_t)a.vertexCount * 4) == 0 &&
               memcmp(&texCoords[(size_t)a.firstVertex * 2], &other.texCoords[(size_t)b.firstVertex * 2],
                      (size_t)a.vertexCount * 2 * sizeof(float)) == 0 &&
               memcmp(&indices[a.firstIndex], &other.indices[b.firstIndex], (size_t)a.indexCount * 4) == 0;
    }
};

// Whether the alpha that stage 0 produces is 1 for every fragment, and
// whether it is 0 wherever the texture's alpha is 0.
struct AlphaSources {
    bool alwaysOne = false;
    bool zeroWithTexture = false;
};

AlphaSources StageAlpha(const DrawState& s, bool textureOpaque, bool diffuseOpaque)
{
    AlphaSources out;
    const DWORD colourOp = s.stage[D3DTSS_COLOROP];
    DWORD op = s.stage[D3DTSS_ALPHAOP];
    DWORD args[2] = {s.stage[D3DTSS_ALPHAARG1], s.stage[D3DTSS_ALPHAARG2]};
    if (colourOp == D3DTOP_DISABLE || op == D3DTOP_DISABLE) {
        op = D3DTOP_SELECTARG1;
        args[0] = D3DTA_DIFFUSE;
    }
    auto one = [&](DWORD arg) {
        if (arg & D3DTA_COMPLEMENT)
            return false;
        switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_TEXTURE:
            return textureOpaque;
        case D3DTA_TFACTOR:
            return (s.render[D3DRS_TEXTUREFACTOR] >> 24) == 0xffu;
        case D3DTA_DIFFUSE:
        case D3DTA_CURRENT:
        case D3DTA_TEMP:
            return diffuseOpaque;
        default:
            return false;
        }
    };
    auto texture = [](DWORD arg) { return (arg & (D3DTA_SELECTMASK | D3DTA_COMPLEMENT)) == D3DTA_TEXTURE; };
    switch (op) {
    case D3DTOP_SELECTARG1:
        out.alwaysOne = one(args[0]);
        out.zeroWithTexture = texture(args[0]);
        break;
    case D3DTOP_SELECTARG2:
        out.alwaysOne = one(args[1]);
        out.zeroWithTexture = texture(args[1]);
        break;
    case D3DTOP_MODULATE:
        out.alwaysOne = one(args[0]) && one(args[1]);
        out.zeroWithTexture = texture(args[0]) || texture(args[1]);
        break;
    default:
        break;
    }
    return out;
}

// Whether the alpha test passes an alpha of exactly 1, and fails one of 0.
bool AlphaTestPassesOne(DWORD func, DWORD ref)
{
    ref &= 0xffu;
    switch (func) {
    case D3DCMP_ALWAYS:
    case D3DCMP_GREATEREQUAL:
        return true;
    case D3DCMP_GREATER:
    case D3DCMP_NOTEQUAL:
        return ref < 0xffu;
    case D3DCMP_EQUAL:
    case D3DCMP_LESSEQUAL:
        return ref == 0xffu;
    default:
        return false;
    }
}

bool AlphaTestFailsZero(DWORD func, DWORD ref)
{
    ref &= 0xffu;
    switch (func) {
    case D3DCMP_GREATER:
    case D3DCMP_NEVER:
        return true;
    case D3DCMP_GREATEREQUAL:
    case D3DCMP_EQUAL:
        return ref > 0;
    case D3DCMP_NOTEQUAL:
    case D3DCMP_LESS:
        return ref == 0;
    default:
        return false;
    }
}

// Whether blending with these states gives the source colour itself when
// the source alpha is 1.
bool BlendKeepsOpaqueSource(const DrawState& s)
{
    const DWORD src = s.render[D3DRS_SRCBLEND], dst = s.render[D3DRS_DESTBLEND];
    const DWORD op = s.render[D3DRS_BLENDOP];
    if (op != D3DBLENDOP_ADD && op != 0)
        return false;
    if (src == D3DBLEND_BOTHSRCALPHA)
        return true;
    return (src == D3DBLEND_SRCALPHA || src == D3DBLEND_ONE) && (dst == D3DBLEND_INVSRCALPHA || dst == D3DBLEND_ZERO);
}

// The texel tiles (bits) that the sampling footprint of each pixel along
// one axis can reach: pixel centres p (back-buffer pixels) map to texel
// coordinate a + b * p. The footprint is widened by a texel on each side,
// so rounding in the rasteriser cannot reach past it. False when the
// mapping leaves the texture in a way this does not follow.
bool FootprintTiles(LONG from, LONG to, double a, double b, UINT size, DWORD address, DWORD borderAlpha,
                    std::vector<uint64_t>* masks)
{
    masks->assign((size_t)std::max<LONG>(0, to - from), 0);
    for (LONG p = from; p < to; p++) {
        const double s = a + b * ((double)p + 0.5) - 0.5;
        long long t0 = (long long)std::floor(s) - 1, t1 = (long long)std::floor(s) + 2;
        uint64_t mask = 0;
        if (t0 < 0 || t1 >= (long long)size) {
            if (address == D3DTADDRESS_WRAP) {
                if (t1 - t0 + 1 >= (long long)size)
                    return false;
            } else if (address == D3DTADDRESS_CLAMP || (address == D3DTADDRESS_BORDER && borderAlpha == 0)) {
                t0 = std::max<long long>(t0, 0);
                t1 = std::min<long long>(t1, (long long)size - 1);
                if (t0 > t1)
                    continue;  // only the transparent border
            } else {
                return false;
            }
        }
        for (long long t = t0; t <= t1; t++) {
            const long long w = ((t % (long long)size) + (long long)size) % (long long)size;
            mask |= 1ull << (w / TILE_SIZE);
        }
        (*masks)[(size_t)(p - from)] = mask;
    }
    return true;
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
        m_frame.Clear();
        m_shown.Clear();
        if (m_context)
            MakeCurrent();
        Shutdown();
        if (m_context) {
            if (m_loaded) {
                DestroyScaledBuffer();
                DestroyBackBuffer();
                if (m_white)
                    gl.glDeleteTextures(1, &m_white);
            }
            SDL_GL_DeleteContext(m_context);
        }
        SDL_DelEventWatch(WatchWindow, this);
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
        // The window's pixel buffer as the window system gives it (shared
        // memory where it can), not one that SDL draws through a renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_AddEventWatch(WatchWindow, this);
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
        // A new back buffer: what was recorded is dropped and the next
        // frame is drawn whole.
        m_frame.Clear();
        m_frameSplit = false;
        m_shownValid = false;
        m_pendingIndices.clear();
        m_positions.clear();
        m_colours.clear();
        m_texCoords.clear();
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
        const bool changed = FinishFrame();
        const PresentedFrames& kept = Presented();
        if (!changed && !m_windowStale && m_presentedOnce && (!kept.keep || kept.have))
            return D3D_OK;  // the window already shows this picture
        if (!ShowOnSurface(m_windowStale || !m_presentedOnce))
            ShowBackBuffer();
        m_windowStale = false;
        m_presentedOnce = true;
        return D3D_OK;
    }

    // Shows the back buffer through the window's own pixel buffer, copying
    // only the rectangles that changed since the last present; a window
    // system's shared-memory image is far cheaper to update than a GL
    // window's drawable, which must be copied and swapped whole. False when
    // the window offers no such buffer (GL presents instead).
    bool ShowOnSurface(bool stale)
    {
        if (!m_useSurface)
            return false;
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface || surface->w <= 0 || surface->h <= 0) {
            m_useSurface = false;  // from now on through GL
            return false;
        }
        const int outW = surface->w, outH = surface->h;
        const int bw = (int)m_params.BackBufferWidth, bh = (int)m_params.BackBufferHeight;
        const SDL_Rect target = PresentTarget(outW, outH);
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
        if (target.w == bw && target.h == bh) {
            gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
            const std::vector<ScreenRect> rects = whole ? std::vector<ScreenRect>(1, BufferRect()) : m_changed;
            for (const ScreenRect& r : rects) {
                const ScreenRect c = Intersect(r, BufferRect());
                if (c.Empty())
                    continue;
                CopyToSurface(surface, c, bh, target.x, target.y);
                if (!whole)
                    updates.push_back({target.x + (int)c.x1, target.y + (int)c.y1, (int)(c.x2 - c.x1), (int)(c.y2 - c.y1)});
            }
        } else if (target.w > 0 && target.h > 0) {
            // Scaled: GL filters the picture into a buffer of the target's
            // size, which is then copied whole.
            if (!ScaledBuffer(target.w, target.h))
                return false;
            gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_scaledFbo);
            gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
            gl.glBlitFramebuffer(0, 0, bw, bh, 0, 0, target.w, target.h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_scaledFbo);
            CopyToSurface(surface, ScreenRect{0, 0, target.w, target.h}, target.h, target.x, target.y);
            if (!whole)
                updates.push_back(target);
        }
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        gl.glEnable(GL_SCISSOR_TEST);
        m_stateValid = false;
        if (!updates.empty())
            SDL_UpdateWindowSurfaceRects(m_window, updates.data(), (int)updates.size());
        PresentedFrames& kept = Presented();
        if (kept.keep) {
            kept.pixels.resize((size_t)outW * outH);
            SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(kept.pixels.data(), outW, outH, 32, outW * 4,
                                                                   SDL_PIXELFORMAT_ARGB8888);
            if (view) {
                SDL_BlitSurface(surface, nullptr, view, nullptr);
                SDL_FreeSurface(view);
            }
            for (uint32_t& pixel : kept.pixels)
                pixel |= 0xff000000u;  // the window has no alpha
            kept.width = (UINT)outW;
            kept.height = (UINT)outH;
            kept.have = true;
        }
        return true;
    }

    // Reads a rectangle (top-left origin, of a framebuffer bound for
    // reading that is height rows tall) into the surface at an offset.
    void CopyToSurface(SDL_Surface* surface, const ScreenRect& r, int height, int atX, int atY)
    {
        const int w = (int)(r.x2 - r.x1), h = (int)(r.y2 - r.y1);
        m_readBack.resize((size_t)w * h);
        gl.glReadPixels((GLint)r.x1, (GLint)(height - r.y2), w, h, GL_BGRA, GL_UNSIGNED_BYTE, m_readBack.data());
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
    bool ScaledBuffer(int w, int h)
    {
        if (m_scaledFbo && m_scaledWidth == w && m_scaledHeight == h)
            return true;
        DestroyScaledBuffer();
        gl.glGenFramebuffers(1, &m_scaledFbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_scaledFbo);
        gl.glGenRenderbuffers(1, &m_scaledColour);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_scaledColour);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_scaledColour);
        const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        if (!complete) {
            DestroyScaledBuffer();
            return false;
        }
        m_scaledWidth = w;
        m_scaledHeight = h;
        return true;
    }

    void DestroyScaledBuffer()
    {
        if (m_scaledFbo)
            gl.glDeleteFramebuffers(1, &m_scaledFbo);
        if (m_scaledColour)
            gl.glDeleteRenderbuffers(1, &m_scaledColour);
        m_scaledFbo = m_scaledColour = 0;
        m_scaledWidth = m_scaledHeight = 0;
    }

    // Where the back buffer appears in a drawable of this size: the whole
    // drawable in a window, scaled with bars in full screen.
    SDL_Rect PresentTarget(int outW, int outH) const
    {
        const int bw = (int)m_params.BackBufferWidth, bh = (int)m_params.BackBufferHeight;
        SDL_Rect target = {0, 0, outW, outH};
        if (!m_params.Windowed)
            target = Win32LetterboxRect(outW, outH, bw, bh);
        return target;
    }

    // Copies the back buffer into the window at the present target and
    // swaps.
    void ShowBackBuffer()
    {
        int outW = 0, outH = 0;
        SDL_GL_GetDrawableSize(m_window, &outW, &outH);
        const int bw = (int)m_params.BackBufferWidth, bh = (int)m_params.BackBufferHeight;
        const SDL_Rect target = PresentTarget(outW, outH);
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
    }

    void BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) override
    {
        RecordedOp op;
        op.clear = true;
        op.flags = flags;
        op.colour = color;
        op.z = z;
        op.stencil = stencil;
        op.viewport = m_viewport;
        if (count > 0 && rects)
            op.rects.assign(rects, rects + count);
        op.bounds = Intersect(ViewportRect(m_viewport), BufferRect());
        if (!op.rects.empty()) {
            ScreenRect all;
            for (const D3DRECT& r : op.rects)
                all = Union(all, Intersect(op.bounds, ScreenRect{r.x1, r.y1, r.x2, r.y2}));
            op.bounds = all;
        }
        m_frame.ops.push_back(std::move(op));
    }

    HRESULT BackendDraw(const DrawBatch& batch) override
    {
        const VertexLayout layout = LayoutOf(batch.fvf);
        if (layout.position == 0)
            return D3DERR_INVALIDCALL;
        const UINT needed = (layout.texSets ? layout.tex[layout.texSets - 1] + 8
                                            : (layout.hasDiffuse ? layout.diffuse + 4 : layout.position * 4));
        if (batch.stride < needed)
            return D3DERR_INVALIDCALL;
        CStandInTexture* texture = m_textures[0];
        if (texture && !texture->m_backendName) {
            if (!MakeCurrent())
                return D3DERR_DRIVERINTERNALERROR;
            BackendUploadTexture(texture, 0);  // never unlocked: its zero texels
        }

        // The state the draw is made with; runs of draws share one record.
        DrawState state;
        state.render = m_renderStates;
        state.stage = m_stageStates[0];
        state.viewport = m_viewport;
        state.pretransformed = layout.position == 4;
        if (state.pretransformed) {
            memset(state.transforms, 0, sizeof state.transforms);
        } else {
            state.transforms[0] = m_transforms[D3DTS_VIEW];
            state.transforms[1] = m_transforms[D3DTS_PROJECTION];
            state.transforms[2] = m_transforms[256];
        }
        state.texture = texture;
        state.textureId = texture ? texture->m_contentId : 0;
        state.mode = PrimitiveMode(batch.type);
        if (m_frame.states.empty() || !m_frame.states.back().SameAs(state))
            m_frame.states.push_back(state);

        // Gather the referenced vertices (the base has checked every index).
        RecordedOp op;
        op.state = (uint32_t)m_frame.states.size() - 1;
        const bool wide = batch.indices->m_format == D3DFMT_INDEX32;
        const uint8_t* indexBytes = batch.indices->m_data.data() + (size_t)batch.startIndex * (wide ? 4 : 2);
        op.firstIndex = (uint32_t)m_frame.indices.size();
        op.indexCount = batch.indexCount;
        m_frame.indices.resize(op.firstIndex + batch.indexCount);
        uint32_t* indexOut = m_frame.indices.data() + op.firstIndex;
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
            indexOut[i] -= lo;
        const UINT count = batch.indexCount ? hi - lo + 1 : 0;
        op.firstVertex = (uint32_t)m_frame.colours.size();
        op.vertexCount = count;
        const size_t base = op.firstVertex;
        m_frame.positions.resize((base + count) * 4);
        m_frame.colours.resize(base + count);
        m_frame.texCoords.resize((base + count) * 2);
        const DWORD texSet = m_stageStates[0][D3DTSS_TEXCOORDINDEX] & 0xffff;
        const uint8_t* vertex = batch.vertices->m_data.data() + (size_t)lo * batch.stride;
        bool diffuseOpaque = true;
        for (UINT v = 0; v < count; v++, vertex += batch.stride) {
            float p[4] = {0, 0, 0, 1};
            memcpy(p, vertex, layout.position * sizeof(float));
            float* out = &m_frame.positions[(base + v) * 4];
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
            diffuseOpaque = diffuseOpaque && (argb >> 24) == 0xffu;
            // RGBA bytes for glColorPointer.
            m_frame.colours[base + v] =
                (argb >> 16 & 0xffu) | (argb & 0xff00u) | ((argb & 0xffu) << 16) | (argb & 0xff000000u);
            float* uv = &m_frame.texCoords[(base + v) * 2];
            if (texSet < layout.texSets) {
                memcpy(uv, vertex + layout.tex[texSet], 8);
            } else {
                uv[0] = uv[1] = 0.0f;
            }
        }
        Analyse(op, m_frame.states[op.state], diffuseOpaque);
        m_frame.ops.push_back(std::move(op));
        return D3D_OK;
    }

    void BackendUploadTexture(CStandInTexture* texture, UINT level) override
    {
        if (level != 0 || !MakeCurrent())
            return;  // only level 0 is drawn
        if (m_frame.References(texture))
            DrawRecordedNow();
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
        LearnTexture(texture);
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
            if (m_frame.References(texture))
                DrawRecordedNow();
            Flush();
            if (m_boundTexture == texture->m_backendName)
                m_boundTexture = 0;
            gl.glDeleteTextures(1, &texture->m_backendName);
        }
        texture->m_backendName = 0;
        texture->m_contentId = 0;
    }

    bool ReadBack(std::vector<uint32_t>* pixels, UINT* width, UINT* height)
    {
        if (!m_fbo || !MakeCurrent())
            return false;
        DrawRecordedNow();
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        ReadPixels((int)m_params.BackBufferWidth, (int)m_params.BackBufferHeight, pixels);
        *width = m_params.BackBufferWidth;
        *height = m_params.BackBufferHeight;
        return true;
    }

private:
    // Notes every event after which the window may have lost its picture.
    static int SDLCALL WatchWindow(void* user, SDL_Event* event)
    {
        auto* device = static_cast<CGlDevice*>(user);
        if (event->type != SDL_WINDOWEVENT || !device->m_window ||
            event->window.windowID != SDL_GetWindowID(device->m_window))
            return 0;
        switch (event->window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            device->m_windowStale = true;
            break;
        default:
            break;
        }
        return 0;
    }

    ScreenRect BufferRect() const
    {
        return {0, 0, (LONG)m_params.BackBufferWidth, (LONG)m_params.BackBufferHeight};
    }

    // Content number, opacity and visible tiles of freshly converted texels
    // (in m_upload).
    void LearnTexture(CStandInTexture* texture)
    {
        static uint64_t nextContent = 0;
        texture->m_contentId = ++nextContent;
        const UINT w = texture->m_width, h = texture->m_height;
        bool opaque = true;
        for (uint32_t texel : m_upload)
            opaque = opaque && (texel >> 24) == 0xffu;
        texture->m_opaque = opaque;
        texture->m_tileColumns = (w + TILE_SIZE - 1) / TILE_SIZE;
        texture->m_tileRows = (h + TILE_SIZE - 1) / TILE_SIZE;
        texture->m_tileVisible.assign((size_t)texture->m_tileColumns * texture->m_tileRows, 0);
        if (opaque) {
            std::fill(texture->m_tileVisible.begin(), texture->m_tileVisible.end(), 1);
            return;
        }
        for (UINT y = 0; y < h; y++) {
            const uint32_t* row = &m_upload[(size_t)y * w];
            uint8_t* tiles = &texture->m_tileVisible[(size_t)(y / TILE_SIZE) * texture->m_tileColumns];
            for (UINT x = 0; x < w; x++)
                if (row[x] >> 24)
                    tiles[x / TILE_SIZE] = 1;
        }
    }

    // What a draw can skip, learnt once when it is recorded: its bounds,
    // blending and the alpha test where they cannot change a pixel, linear
    // sampling where texels meet pixel centres one to one, and the parts
    // of a rectangle that show only fully transparent texels.
    void Analyse(RecordedOp& op, const DrawState& s, bool diffuseOpaque)
    {
        const ScreenRect clip = Intersect(ViewportRect(s.viewport), BufferRect());
        op.bounds = clip;
        if (s.pretransformed && op.vertexCount > 0) {
            float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
            bool finite = true;
            for (UINT v = 0; v < op.vertexCount; v++) {
                const float* p = &m_frame.positions[(size_t)(op.firstVertex + v) * 4];
                const float x = p[0] / p[3], y = p[1] / p[3];
                finite = finite && std::isfinite(x) && std::isfinite(y);
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
            if (finite && maxX - minX < 1e6f && maxY - minY < 1e6f && std::fabs(minX) < 1e6f && std::fabs(minY) < 1e6f) {
                const LONG margin = s.mode == GL_TRIANGLES || s.mode == GL_TRIANGLE_STRIP || s.mode == GL_TRIANGLE_FAN ? 1 : 2;
                op.bounds = Intersect(clip, ScreenRect{(LONG)std::floor(minX) - margin, (LONG)std::floor(minY) - margin,
                                                       (LONG)std::ceil(maxX) + margin, (LONG)std::ceil(maxY) + margin});
            }
        }
        const DWORD* rs = s.render.data();
        const bool textureOpaque = !s.texture || s.texture->m_opaque;
        const AlphaSources alpha = StageAlpha(s, textureOpaque, diffuseOpaque);
        if (alpha.alwaysOne) {
            op.noBlend = rs[D3DRS_ALPHABLENDENABLE] && BlendKeepsOpaqueSource(s);
            op.noAlphaTest = rs[D3DRS_ALPHATESTENABLE] && AlphaTestPassesOne(rs[D3DRS_ALPHAFUNC], rs[D3DRS_ALPHAREF]);
        }
        if (!s.texture || !s.pretransformed || s.mode != GL_TRIANGLES || op.vertexCount != 4 || op.indexCount != 6)
            return;
        // A rectangle on the screen with the texture laid straight on it.
        const float* p = &m_frame.positions[(size_t)op.firstVertex * 4];
        const float* t = &m_frame.texCoords[(size_t)op.firstVertex * 2];
        const uint32_t* idx = &m_frame.indices[op.firstIndex];
        float xs[2] = {p[0], p[0]}, ys[2] = {p[1], p[1]};
        for (int v = 0; v < 4; v++) {
            if (p[v * 4 + 3] != 1.0f)
                return;
            xs[0] = std::min(xs[0], p[v * 4]);
            xs[1] = std::max(xs[1], p[v * 4]);
            ys[0] = std::min(ys[0], p[v * 4 + 1]);
            ys[1] = std::max(ys[1], p[v * 4 + 1]);
        }
        if (!(xs[1] > xs[0]) || !(ys[1] > ys[0]))
            return;
        float us[2] = {0, 0}, vs[2] = {0, 0};
        int corners = 0;
        for (int v = 0; v < 4; v++) {
            const int cx = p[v * 4] == xs[0] ? 0 : p[v * 4] == xs[1] ? 1 : -1;
            const int cy = p[v * 4 + 1] == ys[0] ? 0 : p[v * 4 + 1] == ys[1] ? 1 : -1;
            if (cx < 0 || cy < 0 || (corners & (1 << (cy * 2 + cx))))
                return;
            corners |= 1 << (cy * 2 + cx);
            us[cx] = t[v * 2];
            vs[cy] = t[v * 2 + 1];
        }
        // Texture coordinates must depend on x alone and y alone.
        for (int v = 0; v < 4; v++) {
            const int cx = p[v * 4] == xs[0] ? 0 : 1;
            const int cy = p[v * 4 + 1] == ys[0] ? 0 : 1;
            if (t[v * 2] != us[cx] || t[v * 2 + 1] != vs[cy])
                return;
        }
        // Two triangles that share a diagonal cover the rectangle once.
        int shared = 0, sharedMask = 0;
        for (int a = 0; a < 3; a++)
            for (int b = 3; b < 6; b++)
                if (idx[a] == idx[b] && !(sharedMask & (1 << idx[a]))) {
                    shared++;
                    sharedMask |= 1 << idx[a];
                }
        if (shared != 2 || idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2] || idx[3] == idx[4] ||
            idx[4] == idx[5] || idx[3] == idx[5])
            return;
        int diagonal[2], n = 0;
        for (int v = 0; v < 4; v++)
            if (sharedMask & (1 << v))
                diagonal[n++] = v;
        if (p[diagonal[0] * 4] == p[diagonal[1] * 4] || p[diagonal[0] * 4 + 1] == p[diagonal[1] * 4 + 1])
            return;

        // Texel coordinate along each axis = a + b * window coordinate.
        const double tw = s.texture->m_width, th = s.texture->m_height;
        const double bx = (double)(us[1] - us[0]) * tw / (double)(xs[1] - xs[0]);
        const double ax = (double)us[0] * tw - bx * xs[0];
        const double by = (double)(vs[1] - vs[0]) * th / (double)(ys[1] - ys[0]);
        const double ay = (double)vs[0] * th - by * ys[0];
        auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-4; };
        // One texel per pixel, each pixel centre on a texel centre.
        op.nearest = std::fabs(bx - 1.0) < 1e-6 && std::fabs(by - 1.0) < 1e-6 && whole(ax) && whole(ay);

        // Small images gain nothing from being cut into tiles.
        const ScreenRect area = Intersect(op.bounds, clip);
        if (area.Area() < TILED_DRAW_MIN_AREA || !alpha.zeroWithTexture || !rs[D3DRS_ALPHATESTENABLE] ||
            !AlphaTestFailsZero(rs[D3DRS_ALPHAFUNC], rs[D3DRS_ALPHAREF]) || textureOpaque || area.Empty() ||
            s.texture->m_tileColumns > 64 || s.texture->m_tileRows > 64)
            return;
        // Window coordinate of pixel p's centre is p + 0.5 along both axes.
        std::vector<uint64_t> columns, rows;
        const DWORD borderAlpha = s.stage[D3DTSS_BORDERCOLOR] >> 24;
        if (!FootprintTiles(area.x1, area.x2, ax, bx, s.texture->m_width, s.stage[D3DTSS_ADDRESSU], borderAlpha, &columns) ||
            !FootprintTiles(area.y1, area.y2, ay, by, s.texture->m_height, s.stage[D3DTSS_ADDRESSV], borderAlpha, &rows))
            return;
        // Runs of pixels reaching the same tiles, along each axis.
        struct Run {
            LONG from, to;
            uint64_t mask;
        };
        auto runs = [](const std::vector<uint64_t>& masks, LONG start) {
            std::vector<Run> out;
            for (size_t i = 0; i < masks.size(); i++) {
                if (!out.empty() && out.back().mask == masks[i])
                    out.back().to++;
                else
                    out.push_back({start + (LONG)i, start + (LONG)i + 1, masks[i]});
            }
            return out;
        };
        const std::vector<Run> columnRuns = runs(columns, area.x1), rowRuns = runs(rows, area.y1);
        const UINT tileColumns = s.texture->m_tileColumns;
        std::vector<ScreenRect> rects;
        for (const Run& row : rowRuns) {
            ScreenRect open;
            bool isOpen = false;
            for (const Run& column : columnRuns) {
                bool visible = false;
                for (UINT tr = 0; tr < s.texture->m_tileRows && !visible; tr++) {
                    if (!(row.mask >> tr & 1))
                        continue;
                    for (UINT tc = 0; tc < tileColumns && !visible; tc++)
                        visible = (column.mask >> tc & 1) && s.texture->m_tileVisible[(size_t)tr * tileColumns + tc];
                }
                if (visible && isOpen && open.x2 == column.from) {
                    open.x2 = column.to;
                } else if (visible) {
                    if (isOpen)
                        rects.push_back(open);
                    open = {column.from, row.from, column.to, row.to};
                    isOpen = true;
                }
            }
            if (isOpen)
                rects.push_back(open);
        }
        // Join rectangles of neighbouring rows that line up.
        std::vector<ScreenRect> joined;
        for (const ScreenRect& r : rects) {
            bool merged = false;
            for (ScreenRect& j : joined) {
                if (j.x1 == r.x1 && j.x2 == r.x2 && j.y2 == r.y1) {
                    j.y2 = r.y2;
                    merged = true;
                    break;
                }
            }
            if (!merged)
                joined.push_back(r);
        }
        if (joined.empty()) {
            op.invisible = true;
        } else if (joined.size() <= 32 && !(joined.size() == 1 && SameRect(joined[0], area))) {
            op.tiles = std::move(joined);
        }
    }

    // Draws what the frame has recorded so far, whole, before something it
    // reads changes or the back buffer is read; the frame is then drawn
    // whole and the next one too.
    void DrawRecordedNow()
    {
        if (m_frame.ops.empty())
            return;
        if (!MakeCurrent())
            return;
        Replay(m_frame, nullptr);
        m_frame.Clear();
        m_frameSplit = true;
        m_shownValid = false;
    }

    // Whether the back buffer's picture is wholly made by the frame: it
    // begins by clearing every pixel (and the depth a draw tests against).
    bool FrameIsSelfContained(const FrameRecord& frame) const
    {
        if (frame.ops.empty() || !frame.ops[0].clear)
            return false;
        const RecordedOp& first = frame.ops[0];
        if (!(first.flags & D3DCLEAR_TARGET) || !SameRect(first.bounds, BufferRect()))
            return false;
        if (m_depth && !(first.flags & D3DCLEAR_ZBUFFER)) {
            for (const DrawState& s : frame.states)
                if (s.render[D3DRS_ZENABLE] || s.render[D3DRS_ZWRITEENABLE])
                    return false;
        }
        if (m_hasStencil && !(first.flags & D3DCLEAR_STENCIL)) {
            for (const DrawState& s : frame.states)
                if (s.render[D3DRS_STENCILENABLE])
                    return false;
        }
        return true;
    }

    // The pixels where the new frame's draws differ from the shown frame's:
    // both lists are walked together, skipping a few unmatched ops on either
    // side to find the next pair that matches; the bounds of every op
    // without a partner are damaged.
    std::vector<ScreenRect> Damage(const FrameRecord& now, const FrameRecord& shown) const
    {
        std::vector<ScreenRect> damage;
        const size_t lookAhead = 16;
        size_t i = 0, j = 0;
        // An op drawn only over some tiles can change only those.
        auto add = [&damage](const RecordedOp& op) {
            if (op.invisible)
                return;
            if (op.tiles.empty()) {
                if (!op.bounds.Empty())
                    damage.push_back(op.bounds);
                return;
            }
            for (const ScreenRect& tile : op.tiles) {
                const ScreenRect r = Intersect(tile, op.bounds);
                if (!r.Empty())
                    damage.push_back(r);
            }
        };
        while (i < now.ops.size() && j < shown.ops.size()) {
            if (now.SameOp(i, shown, j)) {
                i++;
                j++;
                continue;
            }
            bool synced = false;
            for (size_t d = 1; d <= lookAhead && !synced; d++) {
                if (i + d < now.ops.size() && now.SameOp(i + d, shown, j)) {
                    for (size_t k = i; k < i + d; k++)
                        add(now.ops[k]);
                    i += d;
                    synced = true;
                } else if (j + d < shown.ops.size() && now.SameOp(i, shown, j + d)) {
                    for (size_t k = j; k < j + d; k++)
                        add(shown.ops[k]);
                    j += d;
                    synced = true;
                }
            }
            if (!synced) {
                add(now.ops[i++]);
                add(shown.ops[j++]);
            }
        }
        for (; i < now.ops.size(); i++)
            add(now.ops[i]);
        for (; j < shown.ops.size(); j++)
            add(shown.ops[j]);
        return damage;
    }

    // Draws the frame into the back buffer. When the back buffer holds the
    // last shown frame and both are self-contained, only the rectangles
    // where they differ are drawn again (the whole list under a scissor);
    // otherwise everything is drawn. False when no pixel changed.
    bool FinishFrame()
    {
        bool changed = true;
        m_changed.assign(1, BufferRect());
        const bool selfContained = !m_frameSplit && FrameIsSelfContained(m_frame);
        if (m_frame.ops.empty() && !m_frameSplit) {
            changed = false;  // nothing drawn: the back buffer is as it was
        } else if (selfContained && m_shownValid) {
            std::vector<ScreenRect> damage = Damage(m_frame, m_shown);
            MergeRects(damage, 8);
            LONG area = 0;
            for (const ScreenRect& r : damage)
                area += r.Area();
            if (damage.empty()) {
                changed = false;
            } else {
                const size_t from = KeptBackdrop(m_frame);
                if (area * 10 >= BufferRect().Area() * 7) {
                    ReplayFrom(m_frame, nullptr, from);
                } else {
                    for (const ScreenRect& r : damage)
                        ReplayFrom(m_frame, &r, from);
                    m_changed = damage;
                }
            }
        } else {
            Replay(m_frame, nullptr);
        }
        if (!m_frame.ops.empty() || m_frameSplit) {
            if (selfContained) {
                std::swap(m_shown, m_frame);
                m_shownValid = true;
            } else {
                m_shownValid = false;
            }
        }
        m_frame.Clear();
        m_frameSplit = false;
        return changed;
    }

    // How many leading ops of the frame the kept backdrop holds drawn (0:
    // none). Leading ops that stayed the same over several frames (the
    // level's backdrop layers under an animated one) are drawn once into a
    // buffer of their own; a redrawn rectangle then starts from a copy of
    // it instead of drawing those layers again. The result is the same
    // pixels: each is made by the same draws in the same order.
    size_t KeptBackdrop(const FrameRecord& frame)
    {
        // The run of leading ops the frame shares with the last one, and
        // the shortest such run over the frames counted.
        size_t same = 0;
        while (same < frame.ops.size() && same < m_shown.ops.size() && frame.SameOp(same, m_shown, same))
            same++;
        if (same < 2) {
            m_backdropRun = 0;
        } else {
            m_backdropStable = m_backdropRun == 0 ? same : std::min(m_backdropStable, same);
            m_backdropRun++;
        }
        bool kept = m_backdropCount > 0 && m_backdropCount <= frame.ops.size();
        for (size_t i = 0; kept && i < m_backdropCount; i++)
            kept = frame.SameOp(i, m_backdropFrame, i);
        if (!kept)
            m_backdropCount = 0;
        // Drawn again when a longer run has held for a while.
        if (m_backdropRun >= BACKDROP_STEADY_FRAMES && m_backdropStable > m_backdropCount && BackdropBuffer()) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, m_backdropFbo);
            Replay(frame, nullptr, m_backdropStable);
            gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
            m_backdropFrame = frame;
            m_backdropCount = m_backdropStable;
            m_backdropRun = 0;
        }
        return m_backdropCount;
    }

    bool BackdropBuffer()
    {
        if (m_backdropFbo)
            return true;
        gl.glGenFramebuffers(1, &m_backdropFbo);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_backdropFbo);
        gl.glGenRenderbuffers(1, &m_backdropColour);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_backdropColour);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, (GLsizei)m_params.BackBufferWidth,
                                 (GLsizei)m_params.BackBufferHeight);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backdropColour);
        if (m_depth) {
            // Depth and stencil as the backdrop's draws left them, too.
            gl.glGenRenderbuffers(1, &m_backdropDepth);
            gl.glBindRenderbuffer(GL_RENDERBUFFER, m_backdropDepth);
            gl.glRenderbufferStorage(GL_RENDERBUFFER, m_depthFormat, (GLsizei)m_params.BackBufferWidth,
                                     (GLsizei)m_params.BackBufferHeight);
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, m_hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                         GL_RENDERBUFFER, m_backdropDepth);
        }
        const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        if (!complete)
            DestroyBackdrop();
        return complete;
    }

    void DestroyBackdrop()
    {
        if (m_backdropFbo)
            gl.glDeleteFramebuffers(1, &m_backdropFbo);
        if (m_backdropColour)
            gl.glDeleteRenderbuffers(1, &m_backdropColour);
        if (m_backdropDepth)
            gl.glDeleteRenderbuffers(1, &m_backdropDepth);
        m_backdropFbo = m_backdropColour = m_backdropDepth = 0;
        m_backdropCount = 0;
        m_backdropRun = 0;
        m_backdropFrame.Clear();
    }

    // Draws the ops from the given one on, within the clip, over a copy of
    // the kept backdrop when it holds the ops before it.
    void ReplayFrom(const FrameRecord& frame, const ScreenRect* clip, size_t first)
    {
        if (first == 0) {
            Replay(frame, clip);
            return;
        }
        const ScreenRect c = clip ? Intersect(*clip, BufferRect()) : BufferRect();
        if (c.Empty())
            return;
        Flush();
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backdropFbo);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
        const GLint y1 = (GLint)(m_bufferHeight - c.y2), y2 = (GLint)(m_bufferHeight - c.y1);
        GLbitfield mask = GL_COLOR_BUFFER_BIT;
        if (m_depth)
            mask |= GL_DEPTH_BUFFER_BIT | (m_hasStencil ? GL_STENCIL_BUFFER_BIT : 0);
        gl.glBlitFramebuffer((GLint)c.x1, y1, (GLint)c.x2, y2, (GLint)c.x1, y1, (GLint)c.x2, y2, mask, GL_NEAREST);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        gl.glEnable(GL_SCISSOR_TEST);
        m_stateValid = false;
        Replay(frame, &c, SIZE_MAX, first);
    }

    // Draws the ops of the frame (those before `end`, or all) from `first`
    // on, within the clip when one is given.
    void Replay(const FrameRecord& frame, const ScreenRect* clip, size_t end = SIZE_MAX, size_t first = 0)
    {
        const ScreenRect all = BufferRect();
        const ScreenRect limit = clip ? Intersect(*clip, all) : all;
        end = std::min(end, frame.ops.size());
        for (size_t index = first; index < end; index++) {
            const RecordedOp& op = frame.ops[index];
            if (op.clear) {
                ReplayClear(op, limit);
                continue;
            }
            // A draw wholly outside the clip cannot change a pixel in it.
            if (op.invisible || Intersect(op.bounds, limit).Empty())
                continue;
            const DrawState& s = frame.states[op.state];
            if (op.tiles.empty()) {
                DrawOp(frame, op, s, limit);
            } else {
                for (const ScreenRect& tile : op.tiles) {
                    const ScreenRect r = Intersect(tile, limit);
                    if (!r.Empty())
                        DrawOp(frame, op, s, r);
                }
            }
        }
        Flush();
    }

    void ReplayClear(const RecordedOp& op, const ScreenRect& limit)
    {
        Flush();
        GLbitfield mask = 0;
        if (op.flags & D3DCLEAR_TARGET)
            mask |= GL_COLOR_BUFFER_BIT;
        if ((op.flags & D3DCLEAR_ZBUFFER) && m_depth)
            mask |= GL_DEPTH_BUFFER_BIT;
        if ((op.flags & D3DCLEAR_STENCIL) && m_hasStencil)
            mask |= GL_STENCIL_BUFFER_BIT;
        if (!mask)
            return;
        gl.glClearColor(ByteToFloat(op.colour, 16), ByteToFloat(op.colour, 8), ByteToFloat(op.colour, 0),
                        ByteToFloat(op.colour, 24));
        gl.glClearDepth(op.z);
        gl.glClearStencil((GLint)op.stencil);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, !m_alphaLocked);
        gl.glDepthMask(GL_TRUE);
        const ScreenRect view = ViewportRect(op.viewport);
        if (op.rects.empty()) {
            ScissorScreen(Intersect(view, limit));
            gl.glClear(mask);
        } else {
            for (const D3DRECT& r : op.rects) {
                ScissorScreen(Intersect(Intersect(view, ScreenRect{r.x1, r.y1, r.x2, r.y2}), limit));
                gl.glClear(mask);
            }
        }
        m_stateValid = false;  // masks and scissor changed
    }

    // One recorded draw within the clip, joined to the pending run when its
    // state allows.
    void DrawOp(const FrameRecord& frame, const RecordedOp& op, const DrawState& s, const ScreenRect& clip)
    {
        ApplyStates(s, op, clip);
        const size_t first = m_pendingIndices.size();
        const uint32_t base = (uint32_t)m_colours.size();
        m_pendingIndices.resize(first + op.indexCount);
        const uint32_t* in = &frame.indices[op.firstIndex];
        for (UINT i = 0; i < op.indexCount; i++)
            m_pendingIndices[first + i] = in[i] + base;
        m_positions.insert(m_positions.end(), frame.positions.begin() + (long)op.firstVertex * 4,
                           frame.positions.begin() + (long)(op.firstVertex + op.vertexCount) * 4);
        m_colours.insert(m_colours.end(), frame.colours.begin() + op.firstVertex,
                         frame.colours.begin() + op.firstVertex + op.vertexCount);
        m_texCoords.insert(m_texCoords.end(), frame.texCoords.begin() + (long)op.firstVertex * 2,
                           frame.texCoords.begin() + (long)(op.firstVertex + op.vertexCount) * 2);
        m_pendingMode = s.mode;
        // Only independent primitives can be joined with the next draw.
        if (s.mode != GL_TRIANGLES && s.mode != GL_LINES && s.mode != GL_POINTS)
            Flush();
    }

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
        // Always four channels: the rasteriser has fast paths for them only.
        // Without an alpha channel, destination alpha stays 1 as on the
        // device: it is cleared to 1 once and never written.
        m_alphaLocked = !alpha;
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, (GLsizei)params.BackBufferWidth,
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
            m_depthFormat = depthFormat;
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
        gl.glClearColor(0, 0, 0, m_alphaLocked ? 1.0f : 0.0f);
        gl.glClearDepth(1.0);
        gl.glClearStencil(0);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glEnable(GL_SCISSOR_TEST);
        m_bufferHeight = (LONG)params.BackBufferHeight;
        return true;
    }

    void DestroyBackBuffer()
    {
        DestroyBackdrop();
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

    void ScissorScreen(const ScreenRect& r) { ScissorScreen(r.x1, r.y1, r.x2, r.y2); }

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

    void ApplyStates(const DrawState& s, const RecordedOp& op, const ScreenRect& clip)
    {
        CStandInTexture* texture = s.texture;
        const GLuint name = texture ? texture->m_backendName : m_white;
        // The states as drawn: what a draw cannot change is switched off.
        m_effectiveRender = s.render;
        if (op.noBlend)
            m_effectiveRender[D3DRS_ALPHABLENDENABLE] = FALSE;
        if (op.noAlphaTest)
            m_effectiveRender[D3DRS_ALPHATESTENABLE] = FALSE;
        m_effectiveStage = s.stage;
        if (op.nearest) {
            m_effectiveStage[D3DTSS_MINFILTER] = D3DTEXF_POINT;
            m_effectiveStage[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        }
        const bool pretransformed = s.pretransformed;
        const bool same = m_stateValid && m_appliedPretransformed == pretransformed &&
                          m_appliedRender == m_effectiveRender && m_appliedStage == m_effectiveStage &&
                          memcmp(&m_appliedViewport, &s.viewport, sizeof s.viewport) == 0 &&
                          SameRect(m_appliedClip, clip) &&
                          (pretransformed || memcmp(m_appliedTransforms, s.transforms, sizeof m_appliedTransforms) == 0);
        if (!same || name != m_boundTexture || s.mode != m_pendingMode)
            Flush();
        if (name != m_boundTexture) {
            gl.glBindTexture(GL_TEXTURE_2D, name);
            m_boundTexture = name;
        }
        if (texture)
            ApplySampler(texture, m_effectiveStage);
        if (same)
            return;
        m_appliedRender = m_effectiveRender;
        m_appliedStage = m_effectiveStage;
        m_appliedViewport = s.viewport;
        m_appliedClip = clip;
        m_appliedPretransformed = pretransformed;
        memcpy(m_appliedTransforms, s.transforms, sizeof m_appliedTransforms);
        m_stateValid = true;
        const DWORD* rs = m_effectiveRender.data();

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
                       (cw & D3DCOLORWRITEENABLE_BLUE) != 0, (cw & D3DCOLORWRITEENABLE_ALPHA) != 0 && !m_alphaLocked);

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

        ApplyStageZero(m_effectiveStage, rs[D3DRS_TEXTUREFACTOR]);

        // The viewport clips as a scissor; pre-transformed positions are
        // back-buffer pixels, others go through the transforms and viewport.
        const D3DVIEWPORT8& viewport = s.viewport;
        const LONG vx = (LONG)viewport.X, vy = (LONG)viewport.Y;
        ScissorScreen(Intersect(ViewportRect(viewport), clip));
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
            gl.glViewport((GLint)vx, (GLint)(bh - vy - (LONG)viewport.Height), (GLsizei)viewport.Width,
                          (GLsizei)viewport.Height);
            gl.glDepthRange(viewport.MinZ, viewport.MaxZ);
            // Row-vector matrices read as GL's column-major ones are already
            // transposed; clip z 0..w becomes -w..w.
            const GLfloat depthFix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
            gl.glMatrixMode(GL_PROJECTION);
            gl.glLoadMatrixf(depthFix);
            gl.glMultMatrixf(&s.transforms[1].m[0][0]);
            gl.glMatrixMode(GL_MODELVIEW);
            gl.glLoadMatrixf(&s.transforms[0].m[0][0]);
            gl.glMultMatrixf(&s.transforms[2].m[0][0]);
        }
    }

    void ApplySampler(CStandInTexture* texture, const std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss)
    {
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
    void ApplyStageZero(const std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss, DWORD factor)
    {
        gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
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
    GLenum m_depthFormat = 0;
    bool m_alphaLocked = false;  // back buffer without alpha: its alpha stays 1
    // Presenting through the window's pixel buffer: the buffer last drawn
    // into, its size, what the last finished frame changed, the read-back
    // rows, and the buffer that full screen scales into.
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
