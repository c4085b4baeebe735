// The GL device's start, reset and end, its back buffer (a framebuffer
// object with the requested depth and stencil), the recording of a frame's
// clears and draws, texture uploads, and the back buffer read back for tests;
// the adapter that the GL backend describes (its desktop and display modes).
#include "platform/d3d8/gl/GlDevice.h"

#include <algorithm>  // Required for: std::min, std::max
#include <cstring>    // Required for: memcpy, memset
#include <new>        // Required for: std::bad_alloc

#include "platform/d3d8/gl/GlDrawAnalysis.h"
#include "platform/d3d8/gl/GlStateMapping.h"
#include "platform/win32/WindowInternal.h"
#include "platform/win32/XErrorTrap.h"

namespace {

// Display modes offered when they fit the desktop.
const UINT STANDARD_MODES[][2] = {
    {320, 200},   {320, 240},   {400, 300},   {512, 384},   {640, 400},   {640, 480},
    {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},  {1280, 960},
    {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050},
    {1920, 1080}, {1920, 1200}, {2560, 1440}, {2560, 1600}, {3840, 2160},
};

}  // namespace

CGlDevice::~CGlDevice()
{
    m_batch.Clear();  // nothing is drawn any more
    m_frame.Clear();
    m_shown.Clear();
    // The GL objects deleted below need this context current.
    if (m_context)
        MakeCurrent();
    Shutdown();
    if (m_context) {
        // Without every entry point loaded, BackendStart made no back buffer or white texture, and
        // the gl calls cannot be made.
        if (m_loaded) {
            m_presenter.Destroy();
            DestroyBackBuffer();
            if (m_white)
                gl.glDeleteTextures(1, &m_white);
        }
        SDL_GL_DeleteContext(m_context);
    }
    SDL_DelEventWatch(WatchWindow, this);
    // Full screen is left before the device goes, so the window stays usable in windowed mode.
    if (m_window && m_fullscreen) {
        SDL_SetWindowFullscreen(m_window, 0);
        Win32SetLogicalClientSize(m_hwnd, 0, 0);
    }
}

// Each step needs the ones before it: entry points are loaded only once a context exists, and the
// back buffer and white texture need both. A false return leaves whatever was made for the
// destructor to free.
bool CGlDevice::BackendStart(D3DPRESENT_PARAMETERS* params)
{
    m_hwnd = params->hDeviceWindow ? params->hDeviceWindow : m_focusWindow;
    m_window = Win32GetSdlWindow(m_hwnd);
    if (!m_window)
        return false;
    // A 2.1 compatibility context, because the replay draws with fixed-function client arrays and
    // glEnableClientState, which core profiles lack.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    {
        // A context the X server refuses is no context, not the end of the process.
        Win32XErrorTrap trap;
        m_context = SDL_GL_CreateContext(m_window);
        // Any error the X server raised while creating the context counts as failure even when a
        // context came back.
        if (trap.Caught(m_window) && m_context) {
            SDL_GL_DeleteContext(m_context);
            m_context = nullptr;
            trap.Caught(m_window);  // and the deletion's answer
        }
    }
    if (!m_context)
        return false;
    // The window's pixel buffer as the window system gives it (shared
    // memory where it can), not one that SDL draws through a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_AddEventWatch(WatchWindow, this);
    m_loaded = gl.Load();
    if (!m_loaded || !MakeCurrent())
        return false;
    // A windowed zero size becomes the window's size before the back buffer is made from it.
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
    // A single level with nearest filtering makes the texture complete without mipmaps.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glEnable(GL_TEXTURE_2D);
    gl.glEnable(GL_SCISSOR_TEST);
    // Rows are tightly packed both ways, matching the packed arrays uploaded from m_upload and
    // read by ReadRowsTopDown.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    ApplyPresentation(*params);
    m_params = *params;
    // The cache is invalidated because the calls above changed GL state, such as the bound
    // texture, without it.
    ResetDeviceState();
    m_cache.Invalidate();
    return true;
}

bool CGlDevice::BackendReset(D3DPRESENT_PARAMETERS* params)
{
    if (!MakeCurrent())
        return false;
    // A new back buffer: what was recorded is dropped and the next
    // frame is drawn whole.
    m_frame.Clear();
    m_frameSplit = false;
    m_shownValid = false;
    m_batch.Clear();
    FillWindowedSize(params);
    DestroyBackBuffer();
    // The old parameters, still in m_params, give the device a back buffer again; the reset itself
    // reports failure and keeps the old presentation.
    if (!CreateBackBuffer(*params)) {
        CreateBackBuffer(m_params);  // keep a usable back buffer
        return false;
    }
    ApplyPresentation(*params);
    m_cache.Invalidate();
    return true;
}

void CGlDevice::BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                             DWORD stencil)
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
    // The clear reaches the viewport within the back buffer; with rectangles given, only the union
    // of each rectangle clipped to that area.
    op.bounds = Intersect(ViewportRect(m_viewport), BufferRect());
    if (!op.rects.empty()) {
        ScreenRect all;
        for (const D3DRECT& r : op.rects)
            all = Union(all, Intersect(op.bounds, ScreenRect{r.x1, r.y1, r.x2, r.y2}));
        op.bounds = all;
    }
    m_frame.ops.push_back(std::move(op));
}

HRESULT CGlDevice::BackendDraw(const DrawBatch& batch)
{
    const VertexLayout layout = LayoutOf(batch.fvf);
    // A format without positions cannot place anything.
    if (layout.position == 0)
        return D3DERR_INVALIDCALL;
    // The stride must reach the end of the last element: e.g. three position floats, diffuse at
    // byte 12 and one texture set at 16 need 16 + 8 = 24 bytes.
    const UINT needed = (layout.texSets ? layout.tex[layout.texSets - 1] + 8
                                        : (layout.hasDiffuse ? layout.diffuse + 4 : layout.position * 4));
    if (batch.stride < needed)
        return D3DERR_INVALIDCALL;
    CStandInTexture* texture = m_textures[0];
    // A texture never uploaded is uploaded now, so it has a GL name and content id when the state
    // is recorded.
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
    // Pre-transformed positions use no matrices; they are zeroed so the record carries none from
    // earlier draws.
    if (state.pretransformed) {
        memset(state.transforms, 0, sizeof state.transforms);
    } else {
        state.transforms[0] = m_transforms[D3DTS_VIEW];
        state.transforms[1] = m_transforms[D3DTS_PROJECTION];
        // Index 256 is Direct3D 8's world matrix.
        state.transforms[2] = m_transforms[256];
    }
    state.texture = texture;
    state.textureId = texture ? texture->m_contentId : 0;
    state.type = batch.type;
    // Consecutive draws with an equal state share the last record, which op.state indexes.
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
    // Only the referenced vertices lo..hi are copied, and indices are rebased to start at 0:
    // indices 100, 101, 102 give lo 100, three vertices and stored indices 0, 1, 2.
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
    // With no indices, no vertex is copied.
    const UINT count = batch.indexCount ? hi - lo + 1 : 0;
    op.firstVertex = (uint32_t)m_frame.colours.size();
    op.vertexCount = count;
    const size_t base = op.firstVertex;
    m_frame.positions.resize((base + count) * 4);
    m_frame.colours.resize(base + count);
    m_frame.texCoords.resize((base + count) * 2);
    // The low word of stage 0's TEXCOORDINDEX picks the texture set; a set the format lacks gives
    // coordinates 0, 0.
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
        // Opaque only when every vertex's alpha byte is 0xff; without diffuse, each vertex is
        // opaque white. Below, red and blue swap places: 0xff102030 becomes 0xff302010.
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
    // Analysed once here, with the op's arrays in place; the results stay with the op for every
    // replay.
    Analyse(op, m_frame.states[op.state], diffuseOpaque);
    m_frame.ops.push_back(std::move(op));
    return D3D_OK;
}

void CGlDevice::BackendUploadTexture(CStandInTexture* texture, UINT level)
{
    if (level != 0 || !MakeCurrent())
        return;  // only level 0 is drawn
    // Recorded draws and the batch that use the texture are drawn first, with its old texels,
    // because the GL texture is replaced below.
    if (m_frame.References(texture))
        DrawRecordedNow();
    m_batch.Draw();
    if (!texture->m_backendName) {
        gl.glGenTextures(1, &texture->m_backendName);
        for (DWORD& s : texture->m_samplerState)
            s = 0xffffffffu;
    }
    const UINT w = texture->m_width, h = texture->m_height, bytes = TextureFormatBytes(texture->m_format);
    m_upload.resize((size_t)w * h);
    const uint8_t* src = texture->m_levels[0].data();
    // Each source texel is `bytes` wide and becomes one ARGB word.
    for (size_t i = 0; i < m_upload.size(); i++)
        m_upload[i] = TexelToArgb(texture->m_format, src + i * bytes);
    LearnTexels(texture, m_upload);
    gl.glBindTexture(GL_TEXTURE_2D, texture->m_backendName);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // ARGB words in memory are B, G, R, A bytes.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                    m_upload.data());
    // The glBindTexture above changed the binding the cache tracks.
    m_cache.NoteBound(texture->m_backendName);
}

void CGlDevice::BackendDeleteTexture(CStandInTexture* texture)
{
    // Draws that use the texture go first, as in an upload; the name and content id are cleared
    // even without a context, so a later upload makes a new GL texture.
    if (texture->m_backendName && MakeCurrent()) {
        if (m_frame.References(texture))
            DrawRecordedNow();
        m_batch.Draw();
        // The cache drops the name before GL frees it for reuse.
        m_cache.Forget(texture->m_backendName);
        try {
            gl.glDeleteTextures(1, &texture->m_backendName);
        } catch (const std::bad_alloc&) {
            // The software driver ran out of memory freeing it: the name
            // goes with the context.
        }
    }
    texture->m_backendName = 0;
    texture->m_contentId = 0;
}

bool CGlDevice::ReadBack(std::vector<uint32_t>* pixels, UINT* width, UINT* height)
{
    if (!m_target.fbo || !MakeCurrent())
        return false;
    // Everything recorded is drawn first, so the pixels include the frame so far.
    DrawRecordedNow();
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_target.fbo);
    ReadRowsTopDown(gl, (int)m_params.BackBufferWidth, (int)m_params.BackBufferHeight, pixels);
    *width = m_params.BackBufferWidth;
    *height = m_params.BackBufferHeight;
    return true;
}

bool CGlDevice::PresentedFrame(std::vector<uint32_t>* pixels, UINT* width, UINT* height) const
{
    return m_presenter.KeptFrame(pixels, width, height);
}

// What the draw can skip, learnt once when it is recorded.
void CGlDevice::Analyse(RecordedOp& op, const DrawState& s, bool diffuseOpaque)
{
    DrawGeometry g;
    // Pointers into the frame's arrays, taken after BackendDraw sized them for this op and used
    // before any later resize can move them.
    g.positions = &m_frame.positions[(size_t)op.firstVertex * 4];
    g.texCoords = &m_frame.texCoords[(size_t)op.firstVertex * 2];
    g.indices = &m_frame.indices[op.firstIndex];
    g.vertexCount = op.vertexCount;
    g.indexCount = op.indexCount;
    const ScreenRect clip = Intersect(ViewportRect(s.viewport), BufferRect());
    op.bounds = DrawBounds(s, g, clip);
    TexelMapping mapping;
    // StraightRectangle fills the mapping; nearest filtering is chosen only where a rectangle
    // meets one texel per pixel, so linear filtering would give the same colours, and only a
    // rectangle passes its mapping to the alpha analysis.
    const bool rectangle = StraightRectangle(s, g, &mapping);
    op.nearest = rectangle && OneTexelPerPixel(mapping);
    AlphaSkips alpha = AlphaAnalysis(s, diffuseOpaque, rectangle ? &mapping : nullptr, Intersect(op.bounds, clip));
    op.noBlend = alpha.noBlend;
    op.noAlphaTest = alpha.noAlphaTest;
    op.invisible = alpha.invisible;
    op.tiles = std::move(alpha.tiles);
}

ScreenRect CGlDevice::BufferRect() const
{
    return {0, 0, (LONG)m_params.BackBufferWidth, (LONG)m_params.BackBufferHeight};
}

bool CGlDevice::MakeCurrent()
{
    if (!m_context)
        return false;
    // Already current on this window: no SDL call.
    if (SDL_GL_GetCurrentContext() == m_context && SDL_GL_GetCurrentWindow() == m_window)
        return true;
    return SDL_GL_MakeCurrent(m_window, m_context) == 0;
}

void CGlDevice::FillWindowedSize(D3DPRESENT_PARAMETERS* params)
{
    // Only a zero width or height in windowed mode is filled, from the window's size and at least
    // 1; a minimised window of width 0 gives width 1.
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

void CGlDevice::GetClientRectOf(RECT* rect)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    rect->left = rect->top = 0;
    rect->right = w;
    rect->bottom = h;
}

bool CGlDevice::CreateBackBuffer(const D3DPRESENT_PARAMETERS& params)
{
    // Back buffers of 1 to 8192 pixels a side only.
    if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0 || params.BackBufferWidth > 8192 ||
        params.BackBufferHeight > 8192)
        return false;
    GLenum depthFormat = 0;
    bool stencil = false;
    // Depth defaults to 24 bits; 16-bit formats get 16, and every format with stencil gets packed
    // 24-bit depth with 8 stencil bits, attached at GL_DEPTH_STENCIL_ATTACHMENT.
    if (params.EnableAutoDepthStencil) {
        depthFormat = GL_DEPTH_COMPONENT24;
        switch (params.AutoDepthStencilFormat) {
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
            depthFormat = GL_DEPTH_COMPONENT16;
            break;
        case D3DFMT_D24S8:
        case D3DFMT_D24X4S4:
        case D3DFMT_D15S1:
            depthFormat = GL_DEPTH24_STENCIL8;
            stencil = true;
            break;
        default:
            break;
        }
    }
    // Errors left pending from earlier calls are taken here, so the check after Make sees only its
    // own.
    gl.glGetError();
    const bool complete = m_target.Make(gl, (GLsizei)params.BackBufferWidth, (GLsizei)params.BackBufferHeight,
                                        depthFormat, stencil);
    if (!complete || gl.glGetError() != GL_NO_ERROR) {
        DestroyBackBuffer();
        return false;
    }
    // Always four channels: the rasteriser has fast paths for them only.
    // Without an alpha channel, destination alpha stays 1 as on the
    // device: it is cleared to 1 once and never written.
    const bool alpha = params.BackBufferFormat == D3DFMT_A8R8G8B8 || params.BackBufferFormat == D3DFMT_A1R5G5B5;
    m_target.alphaLocked = !alpha;
    // New back buffers start black, with depth 1.
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    gl.glClearColor(0, 0, 0, m_target.alphaLocked ? 1.0f : 0.0f);
    gl.glClearDepth(1.0);
    gl.glClearStencil(0);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.glEnable(GL_SCISSOR_TEST);
    return true;
}

void CGlDevice::DestroyBackBuffer()
{
    // The backdrop matches the back buffer's size and formats, so it goes with it; the back buffer
    // is unbound before it is deleted.
    m_backdrop.Destroy();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_target.Free(gl);
}

namespace {

CStandInDevice* CreateGlDevice(D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags)
{
    return new CGlDevice(type, focusWindow, behaviorFlags, GlOptionsForNewDevices());
}

// One adapter: the display SDL reports, with the standard modes that fit it.
bool DescribeGlAdapters(std::vector<D3D8RecordingAdapter>* adapters)
{
    // Without SDL's video subsystem no display can be asked for.
    if (!Win32EnsureVideo())
        return false;
    adapters->assign(1, D3D8RecordingAdapter());
    D3D8RecordingAdapter* adapter = &adapters->front();
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return false;
    // A refresh rate of 0 means unknown and is reported as 60.
    const UINT refresh = desktop.refresh_rate > 0 ? (UINT)desktop.refresh_rate : 60;
    // A 16-bit desktop is R5G6B5; any other depth is X8R8G8B8.
    const D3DFORMAT desktopFormat = SDL_BITSPERPIXEL(desktop.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    adapter->desktop = {(UINT)desktop.w, (UINT)desktop.h, refresh, desktopFormat};
    adapter->modes.clear();
    // Full screen scales the back buffer to the display, so every standard
    // size that fits the desktop can be offered, in 16 and 32 bits.
    for (const auto& size : STANDARD_MODES) {
        // Sizes larger than the desktop either way are skipped: on 1920 x 1080, 2560 x 1440 is not
        // offered.
        if ((int)size[0] > desktop.w || (int)size[1] > desktop.h)
            continue;
        adapter->modes.push_back({size[0], size[1], refresh, D3DFMT_R5G6B5});
        adapter->modes.push_back({size[0], size[1], refresh, D3DFMT_X8R8G8B8});
    }
    // The HAL type offers hardware transform and pure device; the REF type offers neither.
    adapter->hal = MakeStandInDeviceType(D3DCAPS2_CANRENDERWINDOWED,
                                         D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE, D3DDEVTYPE_HAL);
    adapter->ref = MakeStandInDeviceType(D3DCAPS2_CANRENDERWINDOWED, 0, D3DDEVTYPE_REF);
    return true;
}

const std::vector<D3D8RecordingAdapter>& DescribedAdapters(const std::vector<D3D8RecordingAdapter>& described)
{
    return described;
}

}  // namespace

const StandInBackend& GlBackend()
{
    // Made on the first call and shared by each later one.
    static const StandInBackend backend = {false, "opengl", "OpenGL", DescribeGlAdapters, DescribedAdapters,
                                           CreateGlDevice};
    return backend;
}
