// Internal classes of the Direct3D 8 stand-in, shared by both backends: the
// resources (memory-backed buffers, textures with their levels, surfaces),
// the device base that stores every state and binding and checks every call,
// and the IDirect3D8 object over a table of adapters. The backends derive
// from the device base and fill in the Backend* hooks.
#pragma once
#include <array>   // Required for: state arrays
#include <set>     // Required for: the device's live resources
#include <vector>  // Required for: resource memory

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3D8Testing.h"

class CStandInDevice;

// Call log helpers (StandInCalls.cpp). A scripted result, when one is queued
// for the kind, is taken and returned through `result`.
bool TakeScriptedResult(D3D8CallKind kind, HRESULT* result);
void RecordCall(bool keepInLog, const D3D8Call& call);
D3D8Call MakeCall(D3D8CallKind kind, const void* object, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0,
                  uint32_t a3 = 0, uint32_t a4 = 0, uint32_t a5 = 0);
const std::vector<D3D8RecordingAdapter>& GetRecordingAdapters();
void CountLiveObject(int delta, bool defaultPool);
// A device type with the usual formats (R5G6B5, X8R8G8B8; D16, D24X8, D24S8).
D3D8RecordingDeviceType MakeStandInDeviceType(DWORD caps2, DWORD devCaps, D3DDEVTYPE type);

// Bytes per pixel of a texture format the stand-in supports; 0 for others.
UINT TextureFormatBytes(D3DFORMAT format);

// Common part of every resource: reference count, pool and the device it
// belongs to (null once the device is gone).
class CResourceLink {
public:
    CResourceLink(CStandInDevice* device, D3DPOOL pool);
    virtual ~CResourceLink();
    CResourceLink(const CResourceLink&) = delete;
    CResourceLink& operator=(const CResourceLink&) = delete;

    // The device is going away: forget it (and any backend object).
    virtual void Detach();

    ULONG m_refs = 1;
    D3DPOOL m_pool;
    CStandInDevice* m_device;
};

template <class Interface>
class TResource : public Interface, public CResourceLink {
public:
    TResource(CStandInDevice* device, D3DPOOL pool) : CResourceLink(device, pool) {}
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        if (m_refs == 0)
            return 0;
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
};

class CStandInVertexBuffer : public TResource<IDirect3DVertexBuffer8> {
public:
    CStandInVertexBuffer(CStandInDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    std::vector<uint8_t> m_data;
    DWORD m_usage;
    DWORD m_fvf;
};

class CStandInIndexBuffer : public TResource<IDirect3DIndexBuffer8> {
public:
    CStandInIndexBuffer(CStandInDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    std::vector<uint8_t> m_data;
    DWORD m_usage;
    D3DFORMAT m_format;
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

    UINT m_width;
    UINT m_height;
    DWORD m_usage;
    D3DFORMAT m_format;
    std::vector<std::vector<uint8_t>> m_levels;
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

class CStandInDevice : public IDirect3DDevice8 {
public:
    CStandInDevice(bool recording, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags);
    ~CStandInDevice() override;

    ULONG AddRef() override;
    ULONG Release() override;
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

    void RegisterResource(CResourceLink* resource);
    void UnregisterResource(CResourceLink* resource);
    int CountDefaultPoolResources() const;
    void SimulateLoss(int lostTests);
    bool IsRecording() const { return m_recording; }
    // Releases bindings and detaches every resource; derived destructors call
    // it first, while their backend still works.
    void Shutdown();
    void Record(const D3D8Call& call) { RecordCall(m_recording, call); }

    bool m_recording;
    ULONG m_refs = 1;
    D3DDEVTYPE m_type;
    HWND m_focusWindow;
    DWORD m_behaviorFlags;
    D3DPRESENT_PARAMETERS m_params = {};
    int m_lostTests = 0;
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
};

// The IDirect3D8 object: the adapter table it answers from and the backend of
// the devices it creates.
class CStandInDirect3D : public IDirect3D8 {
public:
    CStandInDirect3D(D3D8Backend backend, const std::vector<D3D8RecordingAdapter>& adapters);
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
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
    bool Recording() const { return m_backend == D3D8_BACKEND_RECORDING; }
    // The recording backend answers from the tests' current table, so a test
    // can change the desktop mode while a device lives.
    const std::vector<D3D8RecordingAdapter>& Adapters() const
    {
        return Recording() ? GetRecordingAdapters() : m_adapters;
    }

    ULONG m_refs = 1;
    D3D8Backend m_backend;
    std::vector<D3D8RecordingAdapter> m_adapters;
};

// Backend factories and the GL adapter description (GlDevice.cpp,
// StandInRecording.cpp).
CStandInDevice* CreateGlDevice(D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags);
CStandInDevice* CreateRecordingDevice(D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags);
bool DescribeGlAdapter(D3D8RecordingAdapter* adapter);
// GL backend test hooks (GlDevice.cpp, GlPresentation.cpp).
bool GlReadBackBuffer(CStandInDevice* device, std::vector<uint32_t>* pixels, UINT* width, UINT* height);
void GlKeepPresentedFrames(bool keep);
bool GlGetPresentedFrame(std::vector<uint32_t>* pixels, UINT* width, UINT* height);
// GL backend test hook (GlReplay.cpp): frames drawn whole, without shortcuts.
void GlDrawFramesWhole(bool whole);
bool GlDrawsFramesWhole();
