// The device base of the stand-in: stores every state and binding, holds
// references for bindings, checks every call as Direct3D 8 does and hands
// the checked work to the backend hooks.
#include <cstring>  // Required for: memcpy

#include "platform/d3d8/core/StandInObjects.h"

namespace {

// Float render states are stored as their raw bit pattern in a DWORD. memcpy copies the bits
// without breaking aliasing rules.
DWORD FloatBits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

D3DMATRIX Identity()
{
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Indices a primitive run of `count` primitives reads.
UINT IndexCountFor(D3DPRIMITIVETYPE type, UINT count)
{
    // Four triangles read 12 indices as a list, but only 6 as a strip or fan. An unknown type
    // gives 0, which Draw refuses.
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return count * 2;
    case D3DPT_LINESTRIP:
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return count + 2;
    default:
        return 0;
    }
}

// The new object is AddRef'd before the old one is released. Rebinding the object already in the
// slot therefore never drops its count to zero and deletes it midway. Passing null just releases
// and clears the slot.
template <class T>
void Rebind(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

}  // namespace

CStandInDevice::CStandInDevice(bool keepsCallLog, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags)
    : m_keepsCallLog(keepsCallLog), m_type(type), m_focusWindow(focusWindow), m_behaviorFlags(behaviorFlags)
{
    // ResetDeviceState reads m_params, so the first defaults follow whatever m_params holds at
    // this point.
    CountLiveObject(1, false);
    ResetDeviceState();
}

CStandInDevice::~CStandInDevice()
{
    // Shutdown guards itself with m_shutDown, so an earlier explicit call makes this one do
    // nothing.
    Shutdown();
    CountLiveObject(-1, false);
}

void CStandInDevice::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Dropping the bindings first releases the references the device holds on bound textures and
    // buffers. Only then are the registered resources detached.
    for (CStandInTexture*& texture : m_textures)
        Rebind<CStandInTexture>(texture, nullptr);
    Rebind<CStandInVertexBuffer>(m_stream, nullptr);
    Rebind<CStandInIndexBuffer>(m_indices, nullptr);
    // Each resource leaves the set before it is detached, and a detached one
    // no longer unregisters itself; nothing is copied, so that a device
    // going away never needs memory.
    while (!m_resources.empty()) {
        CResourceLink* resource = *m_resources.begin();
        m_resources.erase(m_resources.begin());
        resource->Detach();
    }
}

// Runs at construction and after each successful Reset. Every render state, stage state, transform
// and binding returns to its default, and any open scene ends.
void CStandInDevice::ResetDeviceState()
{
    m_renderStates.fill(0);
    DWORD* rs = m_renderStates.data();
    // Depth testing starts on only when the present parameters ask for an automatic depth-stencil
    // buffer.
    rs[D3DRS_ZENABLE] = m_params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float-valued states go through FloatBits, matching how SetRenderState stores them from
    // callers.
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_PATCHSEGMENTS] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONORDER] = D3DORDER_CUBIC;
    rs[D3DRS_NORMALORDER] = D3DORDER_LINEAR;

    // Stage 0 modulates texture color by the current color and takes its alpha from the texture.
    // Every later stage starts disabled, and each stage reads the texture coordinate set numbered
    // as itself.
    for (int stage = 0; stage < D3D8_TEXTURE_STAGE_COUNT; stage++) {
        std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss = m_stageStates[stage];
        ss.fill(0);
        ss[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ss[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ss[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ss[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ss[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ss[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ss[D3DTSS_TEXCOORDINDEX] = (DWORD)stage;
        ss[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ss[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ss[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ss[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ss[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DTSS_MAXANISOTROPY] = 1;
        ss[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ss[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ss[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    m_transforms.fill(Identity());
    // The viewport covers the whole back buffer with depth from 0 to 1.
    m_viewport = {0, 0, m_params.BackBufferWidth, m_params.BackBufferHeight, 0.0f, 1.0f};
    for (CStandInTexture*& texture : m_textures)
        Rebind<CStandInTexture>(texture, nullptr);
    Rebind<CStandInVertexBuffer>(m_stream, nullptr);
    Rebind<CStandInIndexBuffer>(m_indices, nullptr);
    m_streamStride = 0;
    m_baseVertexIndex = 0;
    m_fvf = 0;
    m_inScene = false;
}

void CStandInDevice::RegisterResource(CResourceLink* resource)
{
    m_resources.insert(resource);
}

void CStandInDevice::UnregisterResource(CResourceLink* resource)
{
    m_resources.erase(resource);
}

int CStandInDevice::CountDefaultPoolResources() const
{
    int count = 0;
    for (const CResourceLink* resource : m_resources)
        if (resource->m_pool == D3DPOOL_DEFAULT)
            count++;
    return count;
}

void CStandInDevice::SimulateLoss(int lostTests)
{
    // A negative count is clamped to 0. After SimulateLoss(2), TestCooperativeLevel returns
    // DEVICELOST, then DEVICELOST again, then DEVICENOTRESET on every call until a Reset succeeds.
    m_lostTests = lostTests > 0 ? lostTests : 0;
    m_needsReset = true;
}

HRESULT CStandInDevice::TestCooperativeLevel()
{
    return RunRecordedCall(m_keepsCallLog, MakeCall(D3D8_CALL_TEST_COOPERATIVE_LEVEL, this), [&]() -> HRESULT {
        if (m_lostTests > 0) {
            m_lostTests--;
            return D3DERR_DEVICELOST;
        }
        return m_needsReset ? D3DERR_DEVICENOTRESET : D3D_OK;
    });
}

HRESULT CStandInDevice::Reset(D3DPRESENT_PARAMETERS* params)
{
    // Parameters go into the call before any check, so the log shows what was asked even when
    // Reset fails or params is refused.
    D3D8Call call = MakeCall(D3D8_CALL_RESET, this);
    if (params) {
        call.args[0] = params->BackBufferWidth;
        call.args[1] = params->BackBufferHeight;
        call.args[2] = params->BackBufferFormat;
        call.args[3] = (uint32_t)params->Windowed;
        call.args[4] = params->AutoDepthStencilFormat;
    }
    auto work = [&]() -> HRESULT {
        if (!params)
            return D3DERR_INVALIDCALL;
        // While loss tests remain, the device cannot be reset yet.
        if (m_lostTests > 0)
            return D3DERR_DEVICELOST;
        if (CountDefaultPoolResources() > 0)
            return D3DERR_INVALIDCALL;  // Direct3D 8 refuses while default-pool objects live
        // A backend that cannot take the new parameters yields NOTAVAILABLE, and nothing is taken
        // over.
        return BackendReset(params) ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
    // A scripted success too takes the parameters over, and needs them.
    auto takeOver = [&](HRESULT hr, D3D8Call&) -> HRESULT {
        // Any failure, scripted or real, leaves the old parameters and states in place and keeps
        // m_needsReset set.
        if (hr != D3D_OK)
            return hr;
        if (!params)
            return D3DERR_INVALIDCALL;
        m_params = *params;
        m_needsReset = false;
        ResetDeviceState();
        return D3D_OK;
    };
    return RunRecordedCall(m_keepsCallLog, call, work, takeOver);
}

HRESULT CStandInDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                const void* dirtyRegion)
{
    return RunRecordedCall(m_keepsCallLog, MakeCall(D3D8_CALL_PRESENT, this), [&]() -> HRESULT {
        if (sourceRect || destRect || destWindowOverride || dirtyRegion)
            return D3DERR_INVALIDCALL;  // only whole-buffer presents are supported
        // A device that is lost, or lost and not yet reset, refuses to present.
        if (m_lostTests > 0 || m_needsReset)
            return D3DERR_DEVICELOST;
        if (m_inScene)
            return D3DERR_INVALIDCALL;
        return BackendPresent();
    });
}

HRESULT CStandInDevice::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface)
{
    // The output is nulled first, so every failure path, a scripted one included, leaves the
    // caller a null surface.
    if (surface)
        *surface = nullptr;
    const D3D8Call call = MakeCall(D3D8_CALL_GET_BACK_BUFFER, this, backBuffer, type);
    return RunRecordedCall(m_keepsCallLog, call, [&]() -> HRESULT {
        // A BackBufferCount of 0 counts as one buffer, so only index 0 is accepted then.
        if (!surface || backBuffer >= (m_params.BackBufferCount ? m_params.BackBufferCount : 1) ||
            type != D3DBACKBUFFER_TYPE_MONO)
            return D3DERR_INVALIDCALL;
        D3DSURFACE_DESC desc = {};
        desc.Format = m_params.BackBufferFormat;
        desc.Type = D3DRTYPE_SURFACE;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        desc.Pool = D3DPOOL_DEFAULT;
        desc.Size = m_params.BackBufferWidth * m_params.BackBufferHeight * TextureFormatBytes(desc.Format);
        desc.MultiSampleType = m_params.MultiSampleType;
        desc.Width = m_params.BackBufferWidth;
        desc.Height = m_params.BackBufferHeight;
        *surface = new CStandInSurface(this, desc);
        return D3D_OK;
    });
}

// A scene begins only outside one and ends only inside one.
HRESULT CStandInDevice::BeginScene()
{
    return RunRecordedCall(m_keepsCallLog, MakeCall(D3D8_CALL_BEGIN_SCENE, this), [&] { return EnterScene(true); });
}

HRESULT CStandInDevice::EndScene()
{
    return RunRecordedCall(m_keepsCallLog, MakeCall(D3D8_CALL_END_SCENE, this), [&] { return EnterScene(false); });
}

HRESULT CStandInDevice::EnterScene(bool begin)
{
    // Beginning inside a scene or ending outside one is refused and leaves the scene flag as it
    // was.
    if (m_inScene == begin)
        return D3DERR_INVALIDCALL;
    m_inScene = begin;
    return D3D_OK;
}

HRESULT CStandInDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                              DWORD stencil)
{
    D3D8Call call = MakeCall(D3D8_CALL_CLEAR, this, count, flags, color, stencil);
    // z travels in the float slot because the integer arguments are DWORDs.
    call.floats[0] = z;
    return RunRecordedCall(m_keepsCallLog, call, [&]() -> HRESULT {
        // Refused when: rectangles are counted but none are given; any flag outside target, z and
        // stencil is set; z or stencil is cleared with no automatic depth-stencil buffer; or z
        // falls outside [0, 1].
        if ((count && !rects) || (flags & ~(DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
            ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_params.EnableAutoDepthStencil) ||
            z < 0.0f || z > 1.0f)
            return D3DERR_INVALIDCALL;
        BackendClear(count, rects, flags, color, z, stencil);
        return D3D_OK;
    });
}

HRESULT CStandInDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    D3D8Call call = MakeCall(D3D8_CALL_SET_TRANSFORM, this, state);
    // The matrix is copied into the call before the check, so a refused call still logs it.
    if (matrix)
        call.matrix = *matrix;
    return RunRecordedCall(m_keepsCallLog, call, [&]() -> HRESULT {
        if (!matrix || (DWORD)state >= m_transforms.size())
            return D3DERR_INVALIDCALL;
        m_transforms[state] = *matrix;
        return D3D_OK;
    });
}

HRESULT CStandInDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    // Getters are neither recorded nor scripted; they only read the stored state.
    if (!matrix || (DWORD)state >= m_transforms.size())
        return D3DERR_INVALIDCALL;
    *matrix = m_transforms[state];
    return D3D_OK;
}

HRESULT CStandInDevice::SetViewport(const D3DVIEWPORT8* viewport)
{
    D3D8Call call = MakeCall(D3D8_CALL_SET_VIEWPORT, this);
    if (viewport) {
        call.args[0] = viewport->X;
        call.args[1] = viewport->Y;
        call.args[2] = viewport->Width;
        call.args[3] = viewport->Height;
        call.floats[0] = viewport->MinZ;
        call.floats[1] = viewport->MaxZ;
    }
    // Comparing against width minus X, rather than X plus width, cannot wrap. On a 640-wide
    // buffer, X=600 with Width=100 fails because 100 > 40. X is tested first, so the subtraction
    // never underflows.
    return RunRecordedCall(m_keepsCallLog, call, [&]() -> HRESULT {
        // The viewport must lie within the back buffer.
        if (!viewport || viewport->X > m_params.BackBufferWidth ||
            viewport->Width > m_params.BackBufferWidth - viewport->X || viewport->Y > m_params.BackBufferHeight ||
            viewport->Height > m_params.BackBufferHeight - viewport->Y)
            return D3DERR_INVALIDCALL;
        m_viewport = *viewport;
        return D3D_OK;
    });
}

HRESULT CStandInDevice::GetViewport(D3DVIEWPORT8* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT CStandInDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    const D3D8Call call = MakeCall(D3D8_CALL_SET_RENDER_STATE, this, state, value);
    return RunRecordedCall(m_keepsCallLog, call, [&]() -> HRESULT {
        // Only the state index is bounded; any value is stored as given.
        if ((DWORD)state >= D3D8_RENDER_STATE_COUNT)
            return D3DERR_INVALIDCALL;
        m_renderStates[state] = value;
        return D3D_OK;
    });
}

HRESULT CStandInDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || (DWORD)state >= D3D8_RENDER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    *value = m_renderStates[state];
    return D3D_OK;
}

HRESULT CStandInDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    const D3D8Call call = MakeCall(D3D8_CALL_SET_TEXTURE_STAGE_STATE, this, stage, type, value);
    return RunRecordedCall(m_keepsCallLog, call, [&]() -> HRESULT {
        if (stage >= D3D8_TEXTURE_STAGE_COUNT || (DWORD)type >= D3D8_STAGE_STATE_COUNT)
            return D3DERR_INVALIDCALL;
        m_stageStates[stage][type] = value;
        return D3D_OK;
    });
}

HRESULT CStandInDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= D3D8_TEXTURE_STAGE_COUNT || (DWORD)type >= D3D8_STAGE_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    *value = m_stageStates[stage][type];
    return D3D_OK;
}

HRESULT CStandInDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    // The call's object is the texture, not the device. A texture of another kind or of another
    // device is refused, and a null texture unbinds the stage.
    return RunRecordedCall(m_keepsCallLog, MakeCall(D3D8_CALL_SET_TEXTURE, texture, stage), [&]() -> HRESULT {
        CStandInTexture* ours = texture ? dynamic_cast<CStandInTexture*>(texture) : nullptr;
        if (stage >= D3D8_TEXTURE_STAGE_COUNT || (texture && (!ours || ours->m_device != this)))
            return D3DERR_INVALIDCALL;
        Rebind(m_textures[stage], ours);
        return D3D_OK;
    });
}

HRESULT CStandInDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture)
{
    if (!texture || stage >= D3D8_TEXTURE_STAGE_COUNT)
        return D3DERR_INVALIDCALL;
    *texture = m_textures[stage];
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT CStandInDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride)
{
    const D3D8Call call = MakeCall(D3D8_CALL_SET_STREAM_SOURCE, streamData, streamNumber, stride);
    return RunRecordedCall(m_keepsCallLog, call, [&]() -> HRESULT {
        CStandInVertexBuffer* ours = streamData ? dynamic_cast<CStandInVertexBuffer*>(streamData) : nullptr;
        // One stream is all that the fixed-function vertex formats use.
        if (streamNumber != 0 || (streamData && (!ours || ours->m_device != this)))
            return D3DERR_INVALIDCALL;
        Rebind(m_stream, ours);
        // The stride is stored even when it is zero; Draw refuses a zero stride later.
        m_streamStride = stride;
        return D3D_OK;
    });
}

HRESULT CStandInDevice::SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex)
{
    const D3D8Call call = MakeCall(D3D8_CALL_SET_INDICES, indexData, baseVertexIndex);
    return RunRecordedCall(m_keepsCallLog, call, [&]() -> HRESULT {
        CStandInIndexBuffer* ours = indexData ? dynamic_cast<CStandInIndexBuffer*>(indexData) : nullptr;
        if (indexData && (!ours || ours->m_device != this))
            return D3DERR_INVALIDCALL;
        Rebind(m_indices, ours);
        m_baseVertexIndex = baseVertexIndex;
        return D3D_OK;
    });
}

HRESULT CStandInDevice::SetVertexShader(DWORD handle)
{
    // The handle is stored as the FVF without any check.
    return RunRecordedCall(m_keepsCallLog, MakeCall(D3D8_CALL_SET_VERTEX_SHADER, this, handle), [&] {
        m_fvf = handle;
        return D3D_OK;
    });
}

HRESULT CStandInDevice::GetVertexShader(DWORD* handle)
{
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = m_fvf;
    return D3D_OK;
}

HRESULT CStandInDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                             UINT startIndex, UINT primCount)
{
    return RunRecordedCall(
        m_keepsCallLog,
        MakeCall(D3D8_CALL_DRAW_INDEXED_PRIMITIVE, this, type, minIndex, numVertices, startIndex, primCount),
        [&] { return Draw(type, minIndex, numVertices, startIndex, primCount); });
}

// The draw checked as Direct3D checks it, then handed to the backend.
HRESULT CStandInDevice::Draw(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex, UINT primCount)
{
    // The batch takes a snapshot of the current bindings. It is filled before the checks but
    // reaches the backend only when they all pass.
    DrawBatch batch = {};
    batch.type = type;
    batch.minIndex = minIndex;
    batch.numVertices = numVertices;
    batch.startIndex = startIndex;
    batch.indexCount = IndexCountFor(type, primCount);
    batch.vertices = m_stream;
    batch.stride = m_streamStride;
    batch.indices = m_indices;
    batch.baseVertexIndex = m_baseVertexIndex;
    batch.fvf = m_fvf;
    // With no index buffer bound, the size defaults to 2, but the check below refuses the draw
    // anyway.
    const UINT indexSize = m_indices && m_indices->m_format == D3DFMT_INDEX32 ? 4 : 2;
    // startIndex plus the index count is widened to 64 bits so a huge startIndex cannot wrap. With
    // 16-bit indices in a 12-byte buffer, 2 list triangles read 6 indices: start 0 needs 12 bytes
    // and passes, while start 1 needs 14 and is refused.
    if (!m_inScene || batch.indexCount == 0 || !m_stream || !m_indices || m_streamStride == 0 ||
        (uint64_t)(startIndex + (uint64_t)batch.indexCount) * indexSize > m_indices->m_data.size())
        return D3DERR_INVALIDCALL;
    // Every index must name a vertex inside the stream: nothing is read
    // outside the buffers, whatever the caller passes.
    const uint64_t vertexCount = m_stream->m_data.size() / m_streamStride;
    const uint8_t* base = m_indices->m_data.data() + (size_t)startIndex * indexSize;
    for (UINT i = 0; i < batch.indexCount; i++) {
        uint32_t index;
        if (indexSize == 2) {
            uint16_t v;
            memcpy(&v, base + i * 2, 2);
            index = v;
        } else {
            memcpy(&index, base + (size_t)i * 4, 4);
        }
        // A 100-byte stream with stride 20 holds 5 vertices. With base vertex 2, index 3 reaches
        // vertex 5 and is refused. minIndex and numVertices are passed on in the batch but not
        // checked here.
        if ((uint64_t)index + m_baseVertexIndex >= vertexCount)
            return D3DERR_INVALIDCALL;
    }
    return BackendDraw(batch);
}

HRESULT CStandInDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           IDirect3DVertexBuffer8** vertexBuffer)
{
    const D3D8Call call = MakeCall(D3D8_CALL_CREATE_VERTEX_BUFFER, this, length, usage, fvf, pool);
    return RunRecordedCreate(m_keepsCallLog, call, vertexBuffer, [&]() -> HRESULT {
        // Pools above SYSTEMMEM are refused, which leaves default, managed and system memory.
        if (!vertexBuffer || length == 0 || pool > D3DPOOL_SYSTEMMEM)
            return D3DERR_INVALIDCALL;
        *vertexBuffer = new CStandInVertexBuffer(this, length, usage, fvf, pool);
        return D3D_OK;
    });
}

HRESULT CStandInDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          IDirect3DIndexBuffer8** indexBuffer)
{
    const D3D8Call call = MakeCall(D3D8_CALL_CREATE_INDEX_BUFFER, this, length, usage, format, pool);
    return RunRecordedCreate(m_keepsCallLog, call, indexBuffer, [&]() -> HRESULT {
        // Only 16-bit and 32-bit index formats are accepted.
        if (!indexBuffer || length == 0 || pool > D3DPOOL_SYSTEMMEM ||
            (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
            return D3DERR_INVALIDCALL;
        *indexBuffer = new CStandInIndexBuffer(this, length, usage, format, pool);
        return D3D_OK;
    });
}

HRESULT CStandInDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DTexture8** texture)
{
    const D3D8Call call = MakeCall(D3D8_CALL_CREATE_TEXTURE, this, width, height, levels, usage, format, pool);
    return RunRecordedCreate(m_keepsCallLog, call, texture, [&]() -> HRESULT {
        // A render-target texture must live in the default pool, and a format for which
        // TextureFormatBytes gives 0 is refused.
        if (!texture || width == 0 || height == 0 || width > 4096 || height > 4096 ||
            TextureFormatBytes(format) == 0 || pool > D3DPOOL_SYSTEMMEM ||
            ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT))
            return D3DERR_INVALIDCALL;
        // Counts levels down to 1x1 along the longer side. For 256x64, shifts continue until
        // 256>>9 is 0, giving chain = 9 (256, 128, ..., 1).
        UINT chain = 1;
        while ((width >> chain) > 0 || (height >> chain) > 0)
            chain++;
        // Zero levels, or more than the chain holds, gives the full chain. For example, levels 20
        // on 256x64 makes 9 levels.
        const UINT made = levels == 0 || levels > chain ? chain : levels;
        // The card holds every texture's texels, whatever the pool; one
        // that does not fit is refused before any memory is taken.
        if (m_textureMemoryUsed + CStandInTexture::CardBytes(width, height, made, format) > CardTextureMemory())
            return D3DERR_OUTOFVIDEOMEMORY;
        *texture = new CStandInTexture(this, width, height, made, usage, format, pool);
        return D3D_OK;
    });
}
