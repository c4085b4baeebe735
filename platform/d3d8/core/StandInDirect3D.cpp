// The IDirect3D8 object of the stand-in and Direct3DCreate8. Every backend
// answers the adapter queries from a table: the recording backend's is set
// by the tests, the GL backend's is made from SDL at creation (one adapter).
#include <algorithm>  // Required for: std::find
#include <cstdio>     // Required for: snprintf

#include "platform/d3d8/core/StandInObjects.h"

namespace {

// Linear search of a format list. An empty list holds no format, so any check against it fails.
bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT format)
{
    return std::find(list.begin(), list.end(), format) != list.end();
}

}  // namespace

// The described adapter table is copied into m_adapters. The backend is held by reference, so it
// must outlive this object. Queries read the table only through Adapters(), which lets the backend
// substitute a table it keeps up to date.
CStandInDirect3D::CStandInDirect3D(const StandInBackend& backend, const std::vector<D3D8RecordingAdapter>& adapters)
    : m_backend(backend), m_adapters(adapters)
{
}

// Only HAL and REF are looked up. Any other device type, an adapter past the table, or an entry
// whose present flag is false yields null. Every caller in this file turns that null into
// D3DERR_INVALIDCALL.
const D3D8RecordingDeviceType* CStandInDirect3D::FindType(UINT adapter, D3DDEVTYPE type) const
{
    if (adapter >= Adapters().size())
        return nullptr;
    const D3D8RecordingDeviceType* t = nullptr;
    if (type == D3DDEVTYPE_HAL)
        t = &Adapters()[adapter].hal;
    else if (type == D3DDEVTYPE_REF)
        t = &Adapters()[adapter].ref;
    return t && t->present ? t : nullptr;
}

UINT CStandInDirect3D::GetAdapterCount()
{
    // Logged with RecordCall instead of RunRecordedCall: the count is not an HRESULT, so no
    // scripted result is taken or applied here.
    RecordCall(Recording(), MakeCall(D3D8_CALL_GET_ADAPTER_COUNT, this));
    return (UINT)Adapters().size();
}

HRESULT CStandInDirect3D::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier)
{
    const D3D8Call call = MakeCall(D3D8_CALL_GET_ADAPTER_IDENTIFIER, this, adapter, flags);
    // The lambda runs only when no result is scripted for this kind. A scripted result is returned
    // in its place and leaves the identifier untouched.
    return RunRecordedCall(Recording(), call, [&]() -> HRESULT {
        if (!identifier || adapter >= Adapters().size())
            return D3DERR_INVALIDCALL;
        *identifier = {};
        // snprintf truncates to the field size and terminates the string, so a long backend string
        // cannot overrun the fixed array. The zeroing just before leaves every other field zero.
        snprintf(identifier->Driver, sizeof identifier->Driver, "%s", m_backend.driver);
        // The adapter index ends the description, so adapters 0 and 1 differ only in that trailing
        // number.
        snprintf(identifier->Description, sizeof identifier->Description, "Plindor %s adapter %u",
                 m_backend.description, adapter);
        return D3D_OK;
    });
}

UINT CStandInDirect3D::GetAdapterModeCount(UINT adapter)
{
    RecordCall(Recording(), MakeCall(D3D8_CALL_GET_ADAPTER_MODE_COUNT, this, adapter));
    // A count has no error value, so an adapter past the table reports zero modes.
    // EnumAdapterModes then rejects every mode for it.
    return adapter < Adapters().size() ? (UINT)Adapters()[adapter].modes.size() : 0;
}

HRESULT CStandInDirect3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode)
{
    return RunRecordedCall(Recording(), MakeCall(D3D8_CALL_ENUM_ADAPTER_MODES, this, adapter, mode), [&]() -> HRESULT {
        // The adapter is checked before its mode list is read. With 3 modes, mode 3 fails with
        // D3DERR_INVALIDCALL.
        if (!displayMode || adapter >= Adapters().size() || mode >= Adapters()[adapter].modes.size())
            return D3DERR_INVALIDCALL;
        *displayMode = Adapters()[adapter].modes[mode];
        return D3D_OK;
    });
}

HRESULT CStandInDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode)
{
    return RunRecordedCall(Recording(), MakeCall(D3D8_CALL_GET_ADAPTER_DISPLAY_MODE, this, adapter), [&]() -> HRESULT {
        if (!displayMode || adapter >= Adapters().size())
            return D3DERR_INVALIDCALL;
        *displayMode = Adapters()[adapter].desktop;
        return D3D_OK;
    });
}

HRESULT CStandInDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                                          D3DFORMAT backBufferFormat, BOOL windowed)
{
    const D3D8Call call =
        MakeCall(D3D8_CALL_CHECK_DEVICE_TYPE, this, adapter, checkType, displayFormat, backBufferFormat, windowed);
    return RunRecordedCall(Recording(), call, [&]() -> HRESULT {
        const D3D8RecordingDeviceType* t = FindType(adapter, checkType);
        if (!t)
            return D3DERR_INVALIDCALL;
        // The display format must be in the type's list and the back buffer must equal it. For
        // example, display X8R8G8B8 with back buffer R5G6B5 gives D3DERR_NOTAVAILABLE. windowed is
        // logged but plays no part.
        return Contains(t->displayFormats, displayFormat) && backBufferFormat == displayFormat ? D3D_OK
                                                                                              : D3DERR_NOTAVAILABLE;
    });
}

HRESULT CStandInDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                            DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    const D3D8Call call = MakeCall(D3D8_CALL_CHECK_DEVICE_FORMAT, this, adapter, deviceType, adapterFormat, usage,
                                   resourceType, checkFormat);
    return RunRecordedCall(Recording(), call, [&]() -> HRESULT {
        const D3D8RecordingDeviceType* t = FindType(adapter, deviceType);
        if (!t)
            return D3DERR_INVALIDCALL;
        // Depth-stencil usage checks the type's depth list. Any other usage accepts exactly the
        // formats whose size TextureFormatBytes knows, whatever the adapter format or resource
        // type.
        const bool offered = (usage & D3DUSAGE_DEPTHSTENCIL) ? Contains(t->depthFormats, checkFormat)
                                                             : TextureFormatBytes(checkFormat) != 0;
        return offered ? D3D_OK : D3DERR_NOTAVAILABLE;
    });
}

HRESULT CStandInDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    const D3D8Call call = MakeCall(D3D8_CALL_CHECK_DEPTH_STENCIL_MATCH, this, adapter, deviceType, adapterFormat,
                                   renderTargetFormat, depthStencilFormat);
    return RunRecordedCall(Recording(), call, [&]() -> HRESULT {
        const D3D8RecordingDeviceType* t = FindType(adapter, deviceType);
        if (!t)
            return D3DERR_INVALIDCALL;
        // Only the depth format decides the answer; the adapter and render-target formats are just
        // logged.
        return Contains(t->depthFormats, depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    });
}

HRESULT CStandInDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps)
{
    const D3D8Call call = MakeCall(D3D8_CALL_GET_DEVICE_CAPS, this, adapter, deviceType);
    return RunRecordedCall(Recording(), call, [&]() -> HRESULT {
        const D3D8RecordingDeviceType* t = FindType(adapter, deviceType);
        if (!caps || !t)
            return D3DERR_INVALIDCALL;
        *caps = t->caps;
        // The table's caps are copied, then DeviceType and AdapterOrdinal are overwritten so they
        // always match the query.
        caps->DeviceType = deviceType;
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    });
}

HRESULT CStandInDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** returned)
{
    D3D8Call call = MakeCall(D3D8_CALL_CREATE_DEVICE, this, adapter, deviceType, behaviorFlags);
    if (params) {
        // MakeCall filled args 0 to 2 with adapter, type and flags; args 3 to 5 carry width,
        // height and windowed, and stay 0 without params.
        call.args[3] = params->BackBufferWidth;
        call.args[4] = params->BackBufferHeight;
        call.args[5] = (uint32_t)params->Windowed;
    }
    // RunRecordedCreate nulls *returned first, so every failure below leaves the caller with null,
    // and the log names a device only on success.
    return RunRecordedCreate(Recording(), call, returned, [&]() -> HRESULT {
        const D3D8RecordingDeviceType* t = FindType(adapter, deviceType);
        // Exactly one vertex-processing flag must be set. None, or two together such as software
        // with hardware, fails with D3DERR_INVALIDCALL.
        const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                                  D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                                  D3DCREATE_MIXED_VERTEXPROCESSING);
        if (!returned || !params || !t ||
            (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
             processing != D3DCREATE_MIXED_VERTEXPROCESSING))
            return D3DERR_INVALIDCALL;
        // The work is done on a copy, so a failed start leaves the caller's parameters as given.
        // Only success writes the filled-in values back.
        D3DPRESENT_PARAMETERS p = *params;
        // A windowed device with an unknown back-buffer format takes the adapter's desktop format.
        // The index is in range because FindType has already rejected adapters past the table.
        if (p.Windowed && p.BackBufferFormat == D3DFMT_UNKNOWN)
            p.BackBufferFormat = Adapters()[adapter].desktop.Format;
        // Zero back buffers becomes one, and the caller sees that value on success.
        if (p.BackBufferCount == 0)
            p.BackBufferCount = 1;
        CStandInDevice* device = m_backend.createDevice(deviceType, focusWindow, behaviorFlags);
        if (!device)
            return D3DERR_NOTAVAILABLE;
        // A device whose backend cannot start is released and never handed out.
        if (!device->BackendStart(&p)) {
            device->Release();
            return D3DERR_NOTAVAILABLE;
        }
        *params = p;
        *returned = device;
        return D3D_OK;
    });
}

IDirect3D8* Direct3DCreate8(UINT sdkVersion)
{
    // Only the exact SDK version is accepted. Any other version yields null, as does a backend
    // that describes no adapter.
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    // The backend is chosen once, here. Later changes to D3D8GetBackend affect only objects
    // created afterwards, since each object keeps its backend.
    const StandInBackend& backend = D3D8GetBackend() == D3D8_BACKEND_RECORDING ? RecordingBackend() : GlBackend();
    std::vector<D3D8RecordingAdapter> adapters;
    if (!backend.describeAdapters(&adapters))
        return nullptr;
    return new CStandInDirect3D(backend, adapters);
}

// ---------------------------------------------------------------------------
// Test controls that look into devices and resources

namespace {

CStandInDevice* AsDevice(IDirect3DDevice8* device)
{
    return device ? dynamic_cast<CStandInDevice*>(device) : nullptr;
}

}  // namespace

void D3D8SimulateDeviceLoss(IDirect3DDevice8* device, int lostTests)
{
    if (CStandInDevice* d = AsDevice(device))
        d->SimulateLoss(lostTests);
}

ULONG D3D8PeekRefCount(IUnknown* object)
{
    if (!object)
        return 0;
    if (const CRefCount* counted = dynamic_cast<CRefCount*>(object))
        return counted->m_refs;
    object->AddRef();
    return object->Release();
}

uint64_t D3D8TextureMemoryInUse(IDirect3DDevice8* device)
{
    CStandInDevice* d = AsDevice(device);
    // Bytes charged against the card's texture memory by this device's live textures.
    return d ? d->m_textureMemoryUsed : 0;
}

D3DPRESENT_PARAMETERS D3D8GetPresentParameters(IDirect3DDevice8* device)
{
    CStandInDevice* d = AsDevice(device);
    // All-zero parameters for a null or foreign device.
    return d ? d->m_params : D3DPRESENT_PARAMETERS{};
}

DWORD D3D8GetBehaviorFlags(IDirect3DDevice8* device)
{
    CStandInDevice* d = AsDevice(device);
    return d ? d->m_behaviorFlags : 0;
}

IDirect3DVertexBuffer8* D3D8GetStreamSource(IDirect3DDevice8* device, UINT* stride)
{
    CStandInDevice* d = AsDevice(device);
    // The stride is written even without a device, so the caller never reads a stale value.
    if (stride)
        *stride = d ? d->m_streamStride : 0;
    // Returned as the device stores it, with no AddRef here.
    return d ? d->m_stream : nullptr;
}

IDirect3DIndexBuffer8* D3D8GetIndices(IDirect3DDevice8* device, UINT* baseVertexIndex)
{
    CStandInDevice* d = AsDevice(device);
    if (baseVertexIndex)
        *baseVertexIndex = d ? d->m_baseVertexIndex : 0;
    return d ? d->m_indices : nullptr;
}

std::vector<uint8_t> D3D8GetVertexBufferBytes(IDirect3DVertexBuffer8* buffer)
{
    CStandInVertexBuffer* b = buffer ? dynamic_cast<CStandInVertexBuffer*>(buffer) : nullptr;
    // A copy of the buffer's memory, so later locks do not change what the caller holds.
    return b ? b->m_data : std::vector<uint8_t>();
}

std::vector<uint8_t> D3D8GetIndexBufferBytes(IDirect3DIndexBuffer8* buffer)
{
    CStandInIndexBuffer* b = buffer ? dynamic_cast<CStandInIndexBuffer*>(buffer) : nullptr;
    return b ? b->m_data : std::vector<uint8_t>();
}

std::vector<uint8_t> D3D8GetTextureBytes(IDirect3DTexture8* texture)
{
    CStandInTexture* t = texture ? dynamic_cast<CStandInTexture*>(texture) : nullptr;
    // Only level 0; a texture with no levels gives an empty vector.
    return t && !t->m_levels.empty() ? t->m_levels[0] : std::vector<uint8_t>();
}

bool D3D8ReadBackBuffer(IDirect3DDevice8* device, std::vector<uint32_t>* pixels, UINT* width, UINT* height)
{
    CStandInDevice* d = AsDevice(device);
    // All three outputs are required. ReadBack itself returns false for a backend that keeps no
    // pixels.
    if (!d || !pixels || !width || !height)
        return false;
    return d->ReadBack(pixels, width, height);
}

bool D3D8GetPresentedFrame(IDirect3DDevice8* device, std::vector<uint32_t>* pixels, UINT* width, UINT* height)
{
    // Const here because PresentedFrame is a const member.
    const CStandInDevice* d = AsDevice(device);
    if (!d || !pixels || !width || !height)
        return false;
    return d->PresentedFrame(pixels, width, height);
}
