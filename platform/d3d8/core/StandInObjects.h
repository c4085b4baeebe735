// Internal classes of the Direct3D 8 stand-in, shared by both backends: the
// resources (memory-backed buffers, textures with their levels, surfaces),
// the device base that stores every state and binding and checks every call,
// and the IDirect3D8 object over a table of adapters. A backend is a table
// of functions (StandInBackend) and a device derived from the device base
// that fills in the Backend* hooks; the core calls nothing else of it.
#pragma once
#include <array>   // Required for: state arrays
#include <new>     // Required for: std::bad_alloc
#include <set>     // Required for: the device's live resources
#include <vector>  // Required for: resource memory

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3D8Testing.h"
#include "platform/d3d8/core/RefCounted.h"

class CStandInDevice;

// Call log helpers (StandInCalls.cpp). A scripted result, when one is queued
// for the kind, is taken and returned through `result`.
bool TakeScriptedResult(D3D8CallKind kind, HRESULT* result);
void RecordCall(bool keepInLog, const D3D8Call& call);
D3D8Call MakeCall(D3D8CallKind kind, const void* object, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0,
                  uint32_t a3 = 0, uint32_t a4 = 0, uint32_t a5 = 0);
const std::vector<D3D8RecordingAdapter>& GetRecordingAdapters();
void CountLiveObject(int delta, bool defaultPool);
// The card's texture memory.
uint64_t CardTextureMemory();
// A device type with the usual formats (R5G6B5, X8R8G8B8; D16, D24X8, D24S8).
D3D8RecordingDeviceType MakeStandInDeviceType(DWORD caps2, DWORD devCaps, D3DDEVTYPE type);

// Bytes per pixel of a texture format the stand-in supports; 0 for others.
UINT TextureFormatBytes(D3DFORMAT format);
// A lock of offset and size within the memory; size 0 means to the end.
HRESULT LockRange(std::vector<uint8_t>& data, UINT offset, UINT size, BYTE** out);
// Whether the resource's device keeps the call log (false once it is gone).
bool DeviceKeepsCallLog(const CStandInDevice* device);

// What a result scripted for a call's kind does to the call.
enum ScriptRule {
    // The call returns it and does none of its own work.
    SCRIPT_REPLACES_WORK,
    // A failure likewise; a success still does the work (a lock still hands
    // out real memory, so that no caller is told D3D_OK without bits).
    SCRIPT_FAILURE_REPLACES_WORK,
};

// The settling step of a call that has none: the result as it came.
struct KeepResult {
    HRESULT operator()(HRESULT hr, D3D8Call& /*call*/) const { return hr; }
};

// Every call that the log records and a script can answer runs through
// here. The result scripted for the call's kind stands in for `work` as
// `rule` says; `settle` then gets the result, whichever gave it, with the
// call as it will be logged (what the call does either way; it may change
// the result); the call is recorded with the result it returns. Work that
// runs out of memory fails the call with E_OUTOFMEMORY, as Direct3D does:
// nothing is thrown out of the API.
template <class Work, class Settle = KeepResult>
HRESULT RunRecordedCall(bool keepInLog, D3D8Call call, Work&& work, Settle&& settle = Settle(),
                        ScriptRule rule = SCRIPT_REPLACES_WORK)
{
    HRESULT hr = D3D_OK;
    if (!TakeScriptedResult(call.kind, &hr) || (rule == SCRIPT_FAILURE_REPLACES_WORK && hr == D3D_OK)) {
        try {
            hr = work();
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    call.result = settle(hr, call);
    RecordCall(keepInLog, call);
    return call.result;
}

// A recorded call that makes an object: *made is null unless the work makes
// one, and the log names what was made (null when nothing was).
template <class Object, class Work>
HRESULT RunRecordedCreate(bool keepInLog, const D3D8Call& call, Object** made, Work&& work)
{
    if (made)
        *made = nullptr;
    return RunRecordedCall(keepInLog, call, work, [made](HRESULT hr, D3D8Call& logged) {
        if (made)
            logged.object = *made;
        return hr;
    });
}

// Common part of every resource: its pool and the device it belongs to (null
// once the device is gone).
class CResourceLink {
public:
    CResourceLink(CStandInDevice* device, D3DPOOL pool);
    virtual ~CResourceLink();
    CResourceLink(const CResourceLink&) = delete;
    CResourceLink& operator=(const CResourceLink&) = delete;

    // The device is going away: forget it (and any backend object).
    virtual void Detach();

    D3DPOOL m_pool;
    CStandInDevice* m_device;
};

template <class Interface>
class TResource : public TRefCounted<Interface>, public CResourceLink {
public:
    TResource(CStandInDevice* device, D3DPOOL pool) : CResourceLink(device, pool) {}
};

// Both buffer kinds: memory of a fixed length, locked by offset and size
// (size 0: to the end). A scripted failure of a lock hands out no memory; a
// scripted success still takes the real lock, so no caller is told D3D_OK
// without bits to write to. The two call kinds name Lock and Unlock in the
// call log.
template <class Interface, class Desc, D3DRESOURCETYPE Type, D3D8CallKind LockKind, D3D8CallKind UnlockKind>
class TStandInBuffer : public TResource<Interface> {
public:
    TStandInBuffer(CStandInDevice* device, UINT length, DWORD usage, D3DPOOL pool)
        : TResource<Interface>(device, pool), m_data(length, 0), m_usage(usage)
    {
    }

    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override
    {
        return RunRecordedCall(
            DeviceKeepsCallLog(this->m_device), MakeCall(LockKind, this, offsetToLock, sizeToLock, flags),
            [&] { return LockRange(m_data, offsetToLock, sizeToLock, data); },
            [data](HRESULT hr, D3D8Call&) {
                if (hr != D3D_OK && data)
                    *data = nullptr;
                return hr;
            },
            SCRIPT_FAILURE_REPLACES_WORK);
    }

    HRESULT Unlock() override
    {
        RecordCall(DeviceKeepsCallLog(this->m_device), MakeCall(UnlockKind, this));
        return D3D_OK;
    }

    HRESULT GetDesc(Desc* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        desc->Type = Type;
        desc->Usage = m_usage;
        desc->Pool = this->m_pool;
        desc->Size = (UINT)m_data.size();
        DescribeLayout(desc);
        return D3D_OK;
    }

    std::vector<uint8_t> m_data;
    DWORD m_usage;

protected:
    // What the kind adds to the description: the format, the vertex format.
    virtual void DescribeLayout(Desc* desc) const = 0;
};

class CStandInVertexBuffer
    : public TStandInBuffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER,
                            D3D8_CALL_LOCK_VERTEX_BUFFER, D3D8_CALL_UNLOCK_VERTEX_BUFFER> {
public:
    CStandInVertexBuffer(CStandInDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : TStandInBuffer(device, length, usage, pool), m_fvf(fvf)
    {
    }

    DWORD m_fvf;

protected:
    void DescribeLayout(D3DVERTEXBUFFER_DESC* desc) const override
    {
        desc->Format = D3DFMT_VERTEXDATA;
        desc->FVF = m_fvf;
    }
};

class CStandInIndexBuffer
    : public TStandInBuffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER,
                            D3D8_CALL_LOCK_INDEX_BUFFER, D3D8_CALL_UNLOCK_INDEX_BUFFER> {
public:
    CStandInIndexBuffer(CStandInDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : TStandInBuffer(device, length, usage, pool), m_format(format)
    {
    }

    D3DFORMAT m_format;

protected:
    void DescribeLayout(D3DINDEXBUFFER_DESC* desc) const override { desc->Format = m_format; }
};

class CStandInTexture : public TResource<IDirect3DTexture8> {
public:
    CStandInTexture(CStandInDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                    D3DPOOL pool);
    ~CStandInTexture() override;
    void Detach() override;
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    UINT LevelWidth(UINT level) const;
    UINT LevelHeight(UINT level) const;
    // The card's bytes for a texture of this size, format and level count.
    static uint64_t CardBytes(UINT width, UINT height, UINT levels, D3DFORMAT format);

    UINT m_width;
    UINT m_height;
    DWORD m_usage;
    D3DFORMAT m_format;
    std::vector<std::vector<uint8_t>> m_levels;
    uint64_t m_cardBytes = 0;  // taken from the device's texture memory
    // Backend object (the GL texture name) and the sampler values last set on
    // it, so that a draw changes them only when they differ.
    unsigned m_backendName = 0;
    DWORD m_samplerState[6] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
    // What the backend learnt from the pixels of its last upload: a number
    // naming that content (0 before any), whether every texel is opaque,
    // and for each tile of the tile grid whether any texel is not fully
    // transparent (rows of tiles, top first; empty without an alpha channel).
    uint64_t m_contentId = 0;
    bool m_opaque = false;
    UINT m_tileColumns = 0;
    UINT m_tileRows = 0;
    std::vector<uint8_t> m_tileVisible;
};

class CStandInSurface : public TResource<IDirect3DSurface8> {
public:
    CStandInSurface(CStandInDevice* device, const D3DSURFACE_DESC& desc);
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;

    D3DSURFACE_DESC m_desc;
};

// What a draw call reads, checked by the base before the backend sees it.
struct DrawBatch {
    D3DPRIMITIVETYPE type;
    UINT minIndex;
    UINT numVertices;
    UINT startIndex;
    UINT indexCount;
    CStandInVertexBuffer* vertices;
    UINT stride;
    CStandInIndexBuffer* indices;
    UINT baseVertexIndex;
    DWORD fvf;
};

class CStandInDevice : public TRefCounted<IDirect3DDevice8> {
public:
    CStandInDevice(bool keepsCallLog, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags);
    ~CStandInDevice() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primCount) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** vertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** indexBuffer) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;

    // Backend hooks.
    // Start-up with the creation parameters; false fails CreateDevice.
    virtual bool BackendStart(D3DPRESENT_PARAMETERS* params) = 0;
    // Applies new parameters; false fails Reset (nothing changes).
    virtual bool BackendReset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT BackendPresent() = 0;
    virtual void BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                              DWORD stencil) = 0;
    virtual HRESULT BackendDraw(const DrawBatch& batch) = 0;
    virtual void BackendUploadTexture(CStandInTexture* texture, UINT level) = 0;
    virtual void BackendDeleteTexture(CStandInTexture* texture) = 0;
    // The back buffer as ARGB words, rows top to bottom, with everything
    // drawn so far; false for a backend that keeps no pixels.
    virtual bool ReadBack(std::vector<uint32_t>* /*pixels*/, UINT* /*width*/, UINT* /*height*/) { return false; }
    // The last frame kept as presented; false for a backend or a device that
    // keeps none.
    virtual bool PresentedFrame(std::vector<uint32_t>* /*pixels*/, UINT* /*width*/, UINT* /*height*/) const
    {
        return false;
    }

    void RegisterResource(CResourceLink* resource);
    void UnregisterResource(CResourceLink* resource);
    int CountDefaultPoolResources() const;
    void SimulateLoss(int lostTests);
    bool KeepsCallLog() const { return m_keepsCallLog; }
    // Releases bindings and detaches every resource; derived destructors call
    // it first, while their backend still works.
    void Shutdown();

    bool m_keepsCallLog;
    D3DDEVTYPE m_type;
    HWND m_focusWindow;
    DWORD m_behaviorFlags;
    D3DPRESENT_PARAMETERS m_params = {};
    int m_lostTests = 0;
    uint64_t m_textureMemoryUsed = 0;  // of the card's, by the textures
    bool m_needsReset = false;
    bool m_inScene = false;
    bool m_shutDown = false;
    std::array<DWORD, D3D8_RENDER_STATE_COUNT> m_renderStates;
    std::array<std::array<DWORD, D3D8_STAGE_STATE_COUNT>, D3D8_TEXTURE_STAGE_COUNT> m_stageStates;
    std::array<D3DMATRIX, 512> m_transforms;
    D3DVIEWPORT8 m_viewport = {};
    CStandInTexture* m_textures[D3D8_TEXTURE_STAGE_COUNT] = {};
    CStandInVertexBuffer* m_stream = nullptr;
    UINT m_streamStride = 0;
    CStandInIndexBuffer* m_indices = nullptr;
    UINT m_baseVertexIndex = 0;
    DWORD m_fvf = 0;
    std::set<CResourceLink*> m_resources;

protected:
    // Device state as Direct3D sets it after creation and after every Reset.
    void ResetDeviceState();

private:
    // BeginScene (begin) or EndScene: D3DERR_INVALIDCALL where the scene
    // already is as asked.
    HRESULT EnterScene(bool begin);
    // DrawIndexedPrimitive's work: the draw checked, then the backend's.
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex, UINT primCount);
};

// A backend as the core reaches it: the core knows no backend but through
// this table (GlDevice.cpp, RecordingDevice.cpp).
struct StandInBackend {
    bool keepsCallLog;        // its objects append to the call log
    const char* driver;       // the adapter identifier's driver and description
    const char* description;
    // The adapter table of a new IDirect3D8 object; false when there is no
    // adapter to describe (Direct3DCreate8 then fails).
    bool (*describeAdapters)(std::vector<D3D8RecordingAdapter>* adapters);
    // The table every query answers from: the one described, or one that
    // the backend keeps up to date.
    const std::vector<D3D8RecordingAdapter>& (*adapters)(const std::vector<D3D8RecordingAdapter>& described);
    CStandInDevice* (*createDevice)(D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags);
};

const StandInBackend& GlBackend();
const StandInBackend& RecordingBackend();

// The IDirect3D8 object: the adapter table it answers from and the backend of
// the devices it creates.
class CStandInDirect3D : public TRefCounted<IDirect3D8> {
public:
    CStandInDirect3D(const StandInBackend& backend, const std::vector<D3D8RecordingAdapter>& adapters);
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters,
                         IDirect3DDevice8** returnedDeviceInterface) override;

private:
    const D3D8RecordingDeviceType* FindType(UINT adapter, D3DDEVTYPE type) const;
    bool Recording() const { return m_backend.keepsCallLog; }
    const std::vector<D3D8RecordingAdapter>& Adapters() const { return m_backend.adapters(m_adapters); }

    const StandInBackend& m_backend;
    std::vector<D3D8RecordingAdapter> m_adapters;
};

// The options that the GL backend's next devices are created with
// (StandInCalls.cpp).
const D3D8GlOptions& GlOptionsForNewDevices();
