// The device base of the stand-in: stores every state and binding, holds
// references for bindings, checks every call as Direct3D 8 does and hands
// the checked work to the backend hooks.
#include <cstring>  // Required for: memcpy

#include "platform/d3d8/core/StandInObjects.h"

namespace {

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
    CountLiveObject(1, false);
    ResetDeviceState();
}

CStandInDevice::~CStandInDevice()
{
    Shutdown();
    CountLiveObject(-1, false);
}

void CStandInDevice::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    for (CStandInTexture*& texture : m_textures)
        Rebind<CStandInTexture>(texture, nullptr);
    Rebind<CStandInVertexBuffer>(m_stream, nullptr);
    Rebind<CStandInIndexBuffer>(m_indices, nullptr);
    // Detaching may not destroy anything, but copy anyway: the set is the
    // device's and the resources unregister themselves.
    std::set<CResourceLink*> live = m_resources;
    for (CResourceLink* resource : live)
        resource->Detach();
    m_resources.clear();
}

void CStandInDevice::ResetDeviceState()
{
    m_renderStates.fill(0);
    DWORD* rs = m_renderStates.data();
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
    m_lostTests = lostTests > 0 ? lostTests : 0;
    m_needsReset = true;
}

HRESULT CStandInDevice::TestCooperativeLevel()
{
    D3D8Call call = MakeCall(D3D8_CALL_TEST_COOPERATIVE_LEVEL, this);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (m_lostTests > 0) {
            m_lostTests--;
            hr = D3DERR_DEVICELOST;
        } else if (m_needsReset) {
            hr = D3DERR_DEVICENOTRESET;
        }
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::Reset(D3DPRESENT_PARAMETERS* params)
{
    D3D8Call call = MakeCall(D3D8_CALL_RESET, this);
    if (params) {
        call.args[0] = params->BackBufferWidth;
        call.args[1] = params->BackBufferHeight;
        call.args[2] = params->BackBufferFormat;
        call.args[3] = (uint32_t)params->Windowed;
        call.args[4] = params->AutoDepthStencilFormat;
    }
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (!params)
            hr = D3DERR_INVALIDCALL;
        else if (m_lostTests > 0)
            hr = D3DERR_DEVICELOST;
        else if (CountDefaultPoolResources() > 0)
            hr = D3DERR_INVALIDCALL;  // Direct3D 8 refuses while default-pool objects live
        else if (!BackendReset(params))
            hr = D3DERR_NOTAVAILABLE;
    }
    // A scripted success still needs parameters to take over.
    if (hr == D3D_OK && !params)
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        m_params = *params;
        m_needsReset = false;
        ResetDeviceState();
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                const void* dirtyRegion)
{
    D3D8Call call = MakeCall(D3D8_CALL_PRESENT, this);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (sourceRect || destRect || destWindowOverride || dirtyRegion)
            hr = D3DERR_INVALIDCALL;  // only whole-buffer presents are supported
        else if (m_lostTests > 0 || m_needsReset)
            hr = D3DERR_DEVICELOST;
        else if (m_inScene)
            hr = D3DERR_INVALIDCALL;
        else
            hr = BackendPresent();
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface)
{
    D3D8Call call = MakeCall(D3D8_CALL_GET_BACK_BUFFER, this, backBuffer, type);
    HRESULT hr = D3D_OK;
    if (surface)
        *surface = nullptr;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (!surface || backBuffer >= (m_params.BackBufferCount ? m_params.BackBufferCount : 1) ||
            type != D3DBACKBUFFER_TYPE_MONO) {
            hr = D3DERR_INVALIDCALL;
        } else {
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
        }
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::BeginScene()
{
    D3D8Call call = MakeCall(D3D8_CALL_BEGIN_SCENE, this);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (m_inScene)
            hr = D3DERR_INVALIDCALL;
        else
            m_inScene = true;
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::EndScene()
{
    D3D8Call call = MakeCall(D3D8_CALL_END_SCENE, this);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (!m_inScene)
            hr = D3DERR_INVALIDCALL;
        else
            m_inScene = false;
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                              DWORD stencil)
{
    D3D8Call call = MakeCall(D3D8_CALL_CLEAR, this, count, flags, color, stencil);
    call.floats[0] = z;
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if ((count && !rects) || (flags & ~(DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
            ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_params.EnableAutoDepthStencil) ||
            z < 0.0f || z > 1.0f)
            hr = D3DERR_INVALIDCALL;
        else
            BackendClear(count, rects, flags, color, z, stencil);
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    D3D8Call call = MakeCall(D3D8_CALL_SET_TRANSFORM, this, state);
    if (matrix)
        call.matrix = *matrix;
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (!matrix || (DWORD)state >= m_transforms.size())
            hr = D3DERR_INVALIDCALL;
        else
            m_transforms[state] = *matrix;
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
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
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        // The viewport must lie within the back buffer.
        if (!viewport || viewport->X > m_params.BackBufferWidth ||
            viewport->Width > m_params.BackBufferWidth - viewport->X || viewport->Y > m_params.BackBufferHeight ||
            viewport->Height > m_params.BackBufferHeight - viewport->Y)
            hr = D3DERR_INVALIDCALL;
        else
            m_viewport = *viewport;
    }
    call.result = hr;
    Record(call);
    return hr;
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
    D3D8Call call = MakeCall(D3D8_CALL_SET_RENDER_STATE, this, state, value);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if ((DWORD)state >= D3D8_RENDER_STATE_COUNT)
            hr = D3DERR_INVALIDCALL;
        else
            m_renderStates[state] = value;
    }
    call.result = hr;
    Record(call);
    return hr;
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
    D3D8Call call = MakeCall(D3D8_CALL_SET_TEXTURE_STAGE_STATE, this, stage, type, value);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (stage >= D3D8_TEXTURE_STAGE_COUNT || (DWORD)type >= D3D8_STAGE_STATE_COUNT)
            hr = D3DERR_INVALIDCALL;
        else
            m_stageStates[stage][type] = value;
    }
    call.result = hr;
    Record(call);
    return hr;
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
    D3D8Call call = MakeCall(D3D8_CALL_SET_TEXTURE, texture, stage);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        CStandInTexture* ours = texture ? dynamic_cast<CStandInTexture*>(texture) : nullptr;
        if (stage >= D3D8_TEXTURE_STAGE_COUNT || (texture && (!ours || ours->m_device != this)))
            hr = D3DERR_INVALIDCALL;
        else
            Rebind(m_textures[stage], ours);
    }
    call.result = hr;
    Record(call);
    return hr;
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
    D3D8Call call = MakeCall(D3D8_CALL_SET_STREAM_SOURCE, streamData, streamNumber, stride);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        CStandInVertexBuffer* ours = streamData ? dynamic_cast<CStandInVertexBuffer*>(streamData) : nullptr;
        // One stream is all that the fixed-function vertex formats use.
        if (streamNumber != 0 || (streamData && (!ours || ours->m_device != this))) {
            hr = D3DERR_INVALIDCALL;
        } else {
            Rebind(m_stream, ours);
            m_streamStride = stride;
        }
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex)
{
    D3D8Call call = MakeCall(D3D8_CALL_SET_INDICES, indexData, baseVertexIndex);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
        CStandInIndexBuffer* ours = indexData ? dynamic_cast<CStandInIndexBuffer*>(indexData) : nullptr;
        if (indexData && (!ours || ours->m_device != this)) {
            hr = D3DERR_INVALIDCALL;
        } else {
            Rebind(m_indices, ours);
            m_baseVertexIndex = baseVertexIndex;
        }
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::SetVertexShader(DWORD handle)
{
    D3D8Call call = MakeCall(D3D8_CALL_SET_VERTEX_SHADER, this, handle);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr))
        m_fvf = handle;
    call.result = hr;
    Record(call);
    return hr;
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
    D3D8Call call = MakeCall(D3D8_CALL_DRAW_INDEXED_PRIMITIVE, this, type, minIndex, numVertices, startIndex,
                             primCount);
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr)) {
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
        const UINT indexSize = m_indices && m_indices->m_format == D3DFMT_INDEX32 ? 4 : 2;
        if (!m_inScene || batch.indexCount == 0 || !m_stream || !m_indices || m_streamStride == 0 ||
            (uint64_t)(startIndex + (uint64_t)batch.indexCount) * indexSize > m_indices->m_data.size()) {
            hr = D3DERR_INVALIDCALL;
        } else {
            // Every index must name a vertex inside the stream: nothing is read
            // outside the buffers, whatever the caller passes.
            const uint64_t vertexCount = m_stream->m_data.size() / m_streamStride;
            const uint8_t* base = m_indices->m_data.data() + (size_t)startIndex * indexSize;
            for (UINT i = 0; i < batch.indexCount && hr == D3D_OK; i++) {
                uint32_t index;
                if (indexSize == 2) {
                    uint16_t v;
                    memcpy(&v, base + i * 2, 2);
                    index = v;
                } else {
                    memcpy(&index, base + (size_t)i * 4, 4);
                }
                if ((uint64_t)index + m_baseVertexIndex >= vertexCount)
                    hr = D3DERR_INVALIDCALL;
            }
            if (hr == D3D_OK)
                hr = BackendDraw(batch);
        }
    }
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           IDirect3DVertexBuffer8** vertexBuffer)
{
    D3D8Call call = MakeCall(D3D8_CALL_CREATE_VERTEX_BUFFER, this, length, usage, fvf, pool);
    HRESULT hr = D3D_OK;
    if (vertexBuffer)
        *vertexBuffer = nullptr;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (!vertexBuffer || length == 0 || pool > D3DPOOL_SYSTEMMEM)
            hr = D3DERR_INVALIDCALL;
        else
            *vertexBuffer = new CStandInVertexBuffer(this, length, usage, fvf, pool);
    }
    if (vertexBuffer)
        call.object = *vertexBuffer;
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          IDirect3DIndexBuffer8** indexBuffer)
{
    D3D8Call call = MakeCall(D3D8_CALL_CREATE_INDEX_BUFFER, this, length, usage, format, pool);
    HRESULT hr = D3D_OK;
    if (indexBuffer)
        *indexBuffer = nullptr;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (!indexBuffer || length == 0 || pool > D3DPOOL_SYSTEMMEM ||
            (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
            hr = D3DERR_INVALIDCALL;
        else
            *indexBuffer = new CStandInIndexBuffer(this, length, usage, format, pool);
    }
    if (indexBuffer)
        call.object = *indexBuffer;
    call.result = hr;
    Record(call);
    return hr;
}

HRESULT CStandInDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DTexture8** texture)
{
    D3D8Call call = MakeCall(D3D8_CALL_CREATE_TEXTURE, this, width, height, levels, usage, format, pool);
    HRESULT hr = D3D_OK;
    if (texture)
        *texture = nullptr;
    if (!TakeScriptedResult(call.kind, &hr)) {
        if (!texture || width == 0 || height == 0 || width > 4096 || height > 4096 ||
            TextureFormatBytes(format) == 0 || pool > D3DPOOL_SYSTEMMEM ||
            ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT)) {
            hr = D3DERR_INVALIDCALL;
        } else {
            UINT chain = 1;
            while ((width >> chain) > 0 || (height >> chain) > 0)
                chain++;
            if (levels == 0 || levels > chain)
                levels = chain;
            // The card holds every texture's texels, whatever the pool; one
            // that does not fit is refused before any memory is taken.
            if (m_textureMemoryUsed + CStandInTexture::CardBytes(width, height, levels, format) > CardTextureMemory())
                hr = D3DERR_OUTOFVIDEOMEMORY;
            else
                *texture = new CStandInTexture(this, width, height, levels, usage, format, pool);
        }
    }
    if (texture)
        call.object = *texture;
    call.result = hr;
    Record(call);
    return hr;
}
