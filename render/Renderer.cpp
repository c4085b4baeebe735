// The renderer's frames, state stack, transforms, viewports, drawing and
// display-mode choice. Its device objects (buffers, textures, reset
// recovery) are in RendererResources.cpp.
#include "render/Renderer.h"

#include <cstdint>  // Required for: int64_t
#include <cstring>  // Required for: memcpy

#include "engine/Log.h"
#include "platform/d3dx8/D3DX8.h"
#include "render/DeviceEnumeration.h"
#include "render/DeviceLayer.h"
#include "render/MainWindow.h"

// Set by the first renderer constructed, and cleared only by that renderer's destructor.
CRenderer* RendererInstance = nullptr;

namespace {

// The start-up projection: a quarter turn of vertical view, near 1, far 100.
const float DEFAULT_FIELD_OF_VIEW = 0.7853982f;
const float DEFAULT_NEAR_PLANE = 1.0f;
const float DEFAULT_FAR_PLANE = 100.0f;

void SetIdentity(D3DMATRIX& m) {
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
}

}  // namespace

CRenderer::CRenderer()
    : m_boundVertexBuffer(nullptr),
      m_boundIndexBuffer(nullptr),
      m_boundFvf(0),
      m_boundTextures{},
      m_currentLevel(1),
      m_fieldOfView(0.0f),
      m_aspect(0.0f),
      m_nearPlane(0.0f),
      m_farPlane(0.0f),
      m_restoreCallback(nullptr) {
    // Every level and shadow transform is initialised here, so the state cache and GetTransform
    // read defined values before Init.
    for (StateBlock& level : m_levels) InitStateBlock(level);
    for (D3DMATRIX& m : m_transforms) SetIdentity(m);
    SetBeforeResetCallback(OnDeviceBeforeReset);
    SetAfterResetCallback(OnDeviceAfterReset);
    // A second renderer does not replace the first one as RendererInstance.
    if (!RendererInstance) RendererInstance = this;
}

CRenderer::~CRenderer() {
    if (RendererInstance == this) RendererInstance = nullptr;
    // Device objects are destroyed before Direct3D itself is shut down.
    DestroyAllResources();
    ShutdownDirect3D();
    m_vertexBuffers.clear();
    m_indexBuffers.clear();
    m_textures.clear();
    m_viewports.clear();
}

bool CRenderer::Init(CMainWindow* window) {
    if (InitDirect3D(window ? window->GetHandle() : nullptr) != 0) return false;

    // Level 0 is sent whole to the device. Level 1 is made current so that the first BeginFrame
    // diffs level 0 against it.
    InitStateBlock(m_levels[0]);
    InitStateBlock(m_levels[1]);
    InitStateBlock(m_levels[RENDER_DEFAULT_LEVEL]);
    m_currentLevel = 1;
    ApplyStateBlock(m_levels[0]);
    // Aspect 0 asks SetProjection for screen width / height.
    SetProjection(DEFAULT_FIELD_OF_VIEW, 0.0f, DEFAULT_NEAR_PLANE, DEFAULT_FAR_PLANE);
    return true;
}

// --- Frames -----------------------------------------------------------------

HRESULT CRenderer::BeginFrame() {
    // The viewport stack is emptied before the device frame is tried, so it is emptied even when
    // the attempt fails.
    m_viewports.clear();
    const HRESULT result = BeginDeviceFrame();
    if (result != 0) return result;

    // Only what the last frame left different from level 0 goes to the device.
    ApplyStateBlockChanges(m_levels[0], m_levels[m_currentLevel]);
    m_currentLevel = 0;
    PushStates();

    // Cleared records make the frame's first draw bind everything again.
    ClearBindings();

    // Depth 0..1: the projection's planes are no viewport depth range, and a
    // clear at depth 0 must not hide the scene.
    D3DVIEWPORT8 screen = {0, 0, GetScreenWidth(), GetScreenHeight(), 0.0f, 1.0f};
    // Pushed onto an empty stack, the screen viewport is stored but not sent.
    PushViewport(screen, false);
    return 0;
}

HRESULT CRenderer::EndFrame() {
    m_viewports.clear();
    return EndDeviceFrame();
}

HRESULT CRenderer::Present() { return PresentDeviceFrame(); }

HRESULT CRenderer::Clear(DWORD colour, float depth) {
    return ClearDevice(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, depth);
}

UINT CRenderer::GetScreenWidth() const { return GetBackBufferWidth(); }

UINT CRenderer::GetScreenHeight() const { return GetBackBufferHeight(); }

void CRenderer::ClearBindings() {
    m_boundVertexBuffer = nullptr;
    m_boundIndexBuffer = nullptr;
    m_boundFvf = 0;
    for (IDirect3DTexture8*& texture : m_boundTextures) texture = nullptr;
}

// --- Render states ----------------------------------------------------------

void CRenderer::SetRenderState(DWORD state, DWORD value) {
    // State numbers out of range are ignored. A value equal to the cached one is not sent. Without
    // a device, the cache still takes the new value.
    if (state >= static_cast<DWORD>(STATE_BLOCK_RENDER_STATES)) return;
    uint32_t& cached = m_levels[m_currentLevel].values[state];
    if (cached == value) return;
    if (IDirect3DDevice8* device = GetDevice())
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
    cached = value;
}

void CRenderer::SetTextureStageState(DWORD stage, DWORD state, DWORD value) {
    if (stage >= static_cast<DWORD>(STATE_BLOCK_STAGES) || state >= static_cast<DWORD>(STATE_BLOCK_STAGE_STATES))
        return;
    // Stage states share the values array of the same level, at StageStateIndex(stage, state).
    uint32_t& cached = m_levels[m_currentLevel].values[StageStateIndex(static_cast<int>(stage), static_cast<int>(state))];
    if (cached == value) return;
    if (IDirect3DDevice8* device = GetDevice())
        device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state), value);
    cached = value;
}

void CRenderer::PushStates() {
    // Level 64 holds the defaults and must never become a stack level.
    if (m_currentLevel >= RENDER_STATE_STACK_TOP) {
        WriteLogEntry(LOG_ERROR, 2, "Render state stack full: PushStates beyond level %d refused", RENDER_STATE_STACK_TOP);
        return;
    }
    // A push sends nothing, because the device already holds the copied values. A push from level
    // 62 fills level 63, the last stack level.
    m_levels[m_currentLevel + 1] = m_levels[m_currentLevel];
    ++m_currentLevel;
}

void CRenderer::PopStates() {
    if (m_currentLevel <= 0) {
        WriteLogEntry(LOG_ERROR, 2, "Render state stack empty: PopStates below level 0 refused");
        return;
    }
    --m_currentLevel;
    // The whole lower level is sent, because the popped level may have changed any state.
    ApplyStateBlock(m_levels[m_currentLevel]);
}

void CRenderer::ResetStates() {
    // Only the current level is overwritten; lower levels keep their values for later pops.
    m_levels[m_currentLevel] = m_levels[RENDER_DEFAULT_LEVEL];
    ApplyStateBlock(m_levels[m_currentLevel]);
}

void CRenderer::LoadStateBlock(const TiXmlElement* element, StateBlock& block) { LoadStateBlockXml(element, block); }

// --- Transforms -------------------------------------------------------------

void CRenderer::SetProjection(float fieldOfView, float aspect, float nearPlane, float farPlane) {
    m_fieldOfView = fieldOfView;
    m_aspect = aspect;
    m_nearPlane = nearPlane;
    m_farPlane = farPlane;
    // Aspect 0 on an 800 x 600 back buffer gives 1.333. A height of 0 gives 1.
    if (m_aspect < 0.1f) {
        const UINT height = GetScreenHeight();
        m_aspect = height != 0 ? static_cast<float>(GetScreenWidth()) / static_cast<float>(height) : 1.0f;
    }

    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, m_fieldOfView, m_aspect, m_nearPlane, m_farPlane);
    // The shadow keeps the matrix even without a device, so GetTransform and a later restore can
    // use it.
    m_transforms[D3DTS_PROJECTION] = projection;
    if (IDirect3DDevice8* device = GetDevice()) device->SetTransform(D3DTS_PROJECTION, &m_transforms[D3DTS_PROJECTION]);
}

bool CRenderer::GetTransform(UINT number, D3DMATRIX& out) const {
    if (number >= static_cast<UINT>(RENDER_TRANSFORM_COUNT)) return false;
    out = m_transforms[number];
    return true;
}

// --- Viewports --------------------------------------------------------------

bool CRenderer::PushViewport(const D3DVIEWPORT8& viewport, bool clip) {
    // With an empty stack, the whole screen is the outer rectangle.
    D3DVIEWPORT8 top = {0, 0, GetScreenWidth(), GetScreenHeight(), 0.0f, 1.0f};
    if (!m_viewports.empty()) top = m_viewports.back();

    D3DVIEWPORT8 result = viewport;
    if (clip) {
        // 64-bit edges: X + Width of unsigned fields must not wrap.
        const int64_t left = viewport.X, topEdge = viewport.Y;
        const int64_t right = left + viewport.Width, bottom = topEdge + viewport.Height;
        const int64_t outerLeft = top.X, outerTop = top.Y;
        const int64_t outerRight = outerLeft + top.Width, outerBottom = outerTop + top.Height;
        // Edges that only touch are accepted, and the viewport is cut to zero width or height. For
        // example, x 700 with width 200 inside 0..800 becomes x 700 with width 100.
        if (right < outerLeft || left > outerRight || topEdge > outerBottom || bottom < outerTop) return false;

        const int64_t x = left > outerLeft ? left : outerLeft;
        const int64_t y = topEdge > outerTop ? topEdge : outerTop;
        const int64_t r = right < outerRight ? right : outerRight;
        const int64_t b = bottom < outerBottom ? bottom : outerBottom;
        result.X = static_cast<DWORD>(x);
        result.Y = static_cast<DWORD>(y);
        result.Width = static_cast<DWORD>(r - x);
        result.Height = static_cast<DWORD>(b - y);
    }

    if (!m_viewports.empty()) {
        if (IDirect3DDevice8* device = GetDevice()) device->SetViewport(&result);
    }
    m_viewports.push_back(result);
    return true;
}

void CRenderer::PopViewport() {
    if (m_viewports.empty()) return;
    IDirect3DDevice8* device = GetDevice();
    if (m_viewports.size() == 1) {
        if (device) device->SetViewport(&m_viewports.back());
        return;
    }
    // The entry below the top is sent before the pop, so the device ends on the new top.
    if (device) device->SetViewport(&m_viewports[m_viewports.size() - 2]);
    m_viewports.pop_back();
}

// --- Drawing ----------------------------------------------------------------

HRESULT CRenderer::DrawIndexed(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                               UINT primitiveCount) {
    return DrawIndexedPrimitives(type, minIndex, vertexCount, startIndex, primitiveCount);
}

// --- Display modes ----------------------------------------------------------

bool CRenderer::ChooseDisplayMode(UINT width, UINT height) {
    struct Choice {
        UINT adapter;
        UINT device;
        UINT mode;
        bool found;
    };
    // Hardware, mixed, software vertex processing: the first mode of each.
    Choice choices[3] = {{0, 0, 0, false}, {0, 0, 0, false}, {0, 0, 0, false}};

    const UINT adapterCount = GetAdapterCount();
    for (UINT a = 0; a < adapterCount; ++a) {
        const int deviceCount = GetAdapterDeviceCount(a);
        for (int d = 0; d < deviceCount; ++d) {
            D3DCAPS8 caps;
            if (!GetDeviceCapsCopy(a, static_cast<UINT>(d), &caps)) continue;
            const int modeCount = GetDeviceModeCount(a, static_cast<UINT>(d));
            for (int m = 0; m < modeCount; ++m) {
                DeviceModeInfo info;
                if (!GetDeviceMode(a, static_cast<UINT>(d), static_cast<UINT>(m), &info)) continue;
                if (info.width != width || info.height != height) continue;
                // Only the two 32-bit formats with 8-bit RGB pass. Refresh rate is not compared.
                if (info.format != D3DFMT_X8R8G8B8 && info.format != D3DFMT_A8R8G8B8) continue;

                int list = -1;
                // Hardware is checked first, so flags that include both hardware and software
                // count as hardware.
                if (info.behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING)
                    list = 0;
                else if (info.behaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
                    list = 1;
                else if (info.behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
                    list = 2;
                if (list < 0 || choices[list].found) continue;
                choices[list] = {a, static_cast<UINT>(d), static_cast<UINT>(m), true};
            }
        }
    }

    // Array order decides, so a hardware mode wins even when a software mode was found on an
    // earlier adapter.
    for (const Choice& choice : choices) {
        if (!choice.found) continue;
        SelectDeviceMode(choice.adapter, choice.device, choice.mode);
        return true;
    }
    return false;
}

void CRenderer::SwitchDisplayMode() {
    // Device objects are released before the switch and rebuilt after it. The projection is then
    // recomputed with aspect 0 to follow the new back-buffer size, keeping the field of view and
    // planes.
    ReleaseDeviceResources();
    SwitchFullscreen();
    RestoreDeviceResources();
    SetProjection(m_fieldOfView, 0.0f, m_nearPlane, m_farPlane);
}
