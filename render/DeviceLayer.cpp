// The Direct3D device layer: device creation for the game window with its
// fallback to the reference device, lost-device handling with the renderer's
// callbacks around every Reset, the windowed / full-screen switch and the
// notices shown to the player.
#include "render/DeviceLayer.h"

#include <string>  // Required for: notice text

#include "engine/Log.h"
#include "platform/win32/Win32.h"
#include "render/DeviceEnumeration.h"
#include "render/IndexBuffer.h"
#include "render/VertexBuffer.h"

namespace {

// Full-screen window style: WS_POPUP | WS_VISIBLE | WS_SYSMENU.
const LONG FULLSCREEN_STYLE = (LONG)0x90080000u;
// How long BeginDeviceFrame waits on every failed cooperative-level test before it returns or
// resets.
const DWORD LOST_DEVICE_WAIT_MS = 2000;

// All layer state in one global; InitDirect3D fills the window, saved style and rectangles, which
// every later style change, windowed presentation and window restore read.
struct DeviceLayerState {
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    HWND window = nullptr;
    HWND focusWindow = nullptr;
    bool windowed = true;
    // The window's style at InitDirect3D, reapplied whenever the layer is windowed.
    LONG savedStyle = 0;
    RECT savedWindowRect = {};
    // Client rectangle at start-up; its size is the windowed back-buffer size from then on, e.g. a
    // 640 x 480 client area gives a 640 x 480 back buffer whatever the window later becomes.
    RECT savedClientRect = {};
    // Parameters of the last creation or reset request; BeginDeviceFrame resets with them again
    // after a lost device.
    D3DPRESENT_PARAMETERS params = {};
    D3DSURFACE_DESC backBufferDesc = {};
    // Size reported by GetBackBufferWidth/Height: read from the back buffer at InitDirect3D and
    // from the requested parameters at each switch, not refreshed by a lost-device reset.
    UINT backBufferWidth = 0;
    UINT backBufferHeight = 0;
    DeviceResetCallback beforeReset = nullptr;
    DeviceResetCallback afterReset = nullptr;
    DeviceSleepFunction sleep = nullptr;
    DeviceNoticeObserver observer = nullptr;
};

DeviceLayerState Layer;

void SleepFor(DWORD milliseconds)
{
    if (Layer.sleep)
        Layer.sleep(milliseconds);
    else
        Sleep(milliseconds);
}

void ApplyWindowStyle()
{
    // The saved style when windowed, the popup style otherwise; the window is not moved here.
    SetWindowLongA(Layer.window, GWL_STYLE, Layer.windowed ? Layer.savedStyle : FULLSCREEN_STYLE);
}

void RestoreWindowRect()
{
    const RECT& r = Layer.savedWindowRect;
    // Puts the window back to the rectangle saved at InitDirect3D, shown and not topmost.
    SetWindowPos(Layer.window, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
}

// Back-buffer description after a creation or reset, and the cursor clip of
// the presentation.
void ReadBackBufferAndClip()
{
    IDirect3DSurface8* surface = nullptr;
    if (SUCCEEDED(Layer.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)) && surface) {
        surface->GetDesc(&Layer.backBufferDesc);
        surface->Release();
    }
    // Full screen confines the cursor to the window's rectangle; windowed releases any clip.
    if (Layer.windowed) {
        ClipCursor(nullptr);
    } else {
        RECT rect;
        GetWindowRect(Layer.window, &rect);
        ClipCursor(&rect);
    }
}

// Presentation parameters of a mode, windowed into the saved client area or
// full screen in the mode itself.
void FillPresentParameters(bool windowed, const DeviceInfo& device, const DeviceModeInfo& mode,
                           const AdapterInfo& adapter)
{
    D3DPRESENT_PARAMETERS& p = Layer.params;
    // Starts from zeroed parameters so nothing of an earlier mode carries over; windowed takes the
    // desktop format and saved client size, full screen the mode's size and format.
    p = D3DPRESENT_PARAMETERS();
    p.Windowed = windowed ? TRUE : FALSE;
    p.BackBufferCount = 1;
    p.MultiSampleType = windowed ? device.windowedMultiSample : device.fullscreenMultiSample;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = mode.depthStencilFormat;
    p.hDeviceWindow = Layer.window;
    if (windowed) {
        p.BackBufferWidth = (UINT)(Layer.savedClientRect.right - Layer.savedClientRect.left);
        p.BackBufferHeight = (UINT)(Layer.savedClientRect.bottom - Layer.savedClientRect.top);
        p.BackBufferFormat = adapter.desktopMode.Format;
    } else {
        p.BackBufferWidth = mode.width;
        p.BackBufferHeight = mode.height;
        p.BackBufferFormat = mode.format;
    }
}

// Creates the device for the current adapter, device and mode, falling back once from a failed HAL
// device to a REF device on adapter 0.
HRESULT CreateDeviceForSelection()
{
    AdapterInfo& adapter = *GetCurrentAdapter();
    DeviceInfo& device = *GetCurrentDevice();
    DeviceModeInfo& mode = *GetCurrentMode();
    ApplyWindowStyle();
    // The device record's windowed flag picks the parameters, while the window style follows
    // Layer.windowed.
    FillPresentParameters(device.windowed != 0, device, mode, adapter);

    // Only a warning: creation still goes ahead.
    if (device.caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE)
        ReportDeviceError(DEVERR_NULL_REFERENCE_DEVICE, DEVICE_NOTICE_WARNING);

    HRESULT hr = Layer.d3d->CreateDevice(adapter.ordinal, device.deviceType, Layer.focusWindow,
                                         mode.behaviorFlags, &Layer.params, &Layer.device);
    if (FAILED(hr)) {
        Layer.device = nullptr;
        // A failed non-HAL creation ends here, which also limits the recursion below to one level.
        if (device.deviceType != D3DDEVTYPE_HAL)
            return hr;
        // The hardware device failed: fall back to adapter 0's first REF device.
        AdapterInfo& first = GetAdapterTable()[0];
        // Moves the selection to adapter 0, keeping its current device and mode, before looking
        // for its first REF device.
        SelectDeviceMode(0, first.currentDevice, first.devices[first.currentDevice].currentMode);
        for (UINT d = 0; d < first.deviceCount; d++) {
            if (first.devices[d].deviceType == D3DDEVTYPE_REF) {
                first.currentDevice = d;
                first.devices[d].windowed = Layer.windowed ? 1 : 0;
                break;
            }
        }
        // Adapter 0 has no REF device (the loop left currentDevice as it was): the HAL error is
        // the result.
        if (first.devices[first.currentDevice].deviceType != D3DDEVTYPE_REF)
            return hr;
        RestoreWindowRect();
        ApplyWindowStyle();
        ReportDeviceError(hr, DEVICE_NOTICE_REFERENCE);
        // The selection now names a REF device, so if this creation fails too it returns at the
        // device-type check above.
        return CreateDeviceForSelection();
    }

    // Only windowed creation puts the window back to the saved rectangle.
    if (Layer.windowed)
        RestoreWindowRect();
    ReadBackBufferAndClip();
    return 0;
}

HRESULT ResetDevice()
{
    // beforeReset runs even when the reset then fails; afterReset runs only after a successful
    // one, once the back-buffer description is current.
    if (Layer.beforeReset)
        Layer.beforeReset();
    HRESULT hr = Layer.device->Reset(&Layer.params);
    if (FAILED(hr))
        return hr;
    ReadBackBufferAndClip();
    if (Layer.afterReset)
        Layer.afterReset();
    return 0;
}

// Recreates the device in a window: keeps the current device when it can render windowed, else
// selects the first such device in table order with its current mode; E_FAIL when none exists.
HRESULT FallBackToWindowed()
{
    DeviceInfo* chosen = GetCurrentDevice();
    if (!chosen->canRenderWindowed) {
        chosen = nullptr;
        AdapterInfo* table = GetAdapterTable();
        for (UINT a = 0; a < GetAdapterCount() && !chosen; a++) {
            for (UINT d = 0; d < table[a].deviceCount && !chosen; d++) {
                if (table[a].devices[d].canRenderWindowed) {
                    SelectDeviceMode(a, d, table[a].devices[d].currentMode);
                    chosen = &table[a].devices[d];
                }
            }
        }
        if (!chosen)
            return E_FAIL;
    }
    chosen->windowed = 1;
    Layer.windowed = true;

    // The old device is released before creation; a leftover reference count raises the fatal
    // notice, which closes the window, yet creation is still attempted.
    if (Layer.device) {
        const ULONG left = Layer.device->Release();
        Layer.device = nullptr;
        if (left != 0)
            ReportDeviceError(DEVERR_RELEASE_FAILED, DEVICE_NOTICE_FATAL);
    }
    HRESULT hr = CreateDeviceForSelection();
    if (FAILED(hr))
        return ReportDeviceError(hr, DEVICE_NOTICE_FATAL);
    return 0;
}

// Presentation parameters for the layer's windowed flag and the current mode;
// the back-buffer size of the layer follows them.
void PrepareSwitchParameters()
{
    // Layer.params must be filled before ResetDevice; SwitchWindowedMode restores its saved copy
    // when the full-screen reset fails.
    FillPresentParameters(Layer.windowed, *GetCurrentDevice(), *GetCurrentMode(), *GetCurrentAdapter());
    Layer.backBufferWidth = Layer.params.BackBufferWidth;
    Layer.backBufferHeight = Layer.params.BackBufferHeight;
}

HRESULT SwitchWindowedMode()
{
    DeviceInfo& device = *GetCurrentDevice();
    // Leaving full screen on a device that cannot window needs a new device, not a reset.
    if (!Layer.windowed && !device.canRenderWindowed)
        return FallBackToWindowed();
    if (!Layer.device)
        return E_FAIL;

    // Copies of the windowed state so a failed switch to full screen can reset back to it.
    const D3DPRESENT_PARAMETERS previousParams = Layer.params;
    const UINT previousWidth = Layer.backBufferWidth;
    const UINT previousHeight = Layer.backBufferHeight;

    // The flag, the device record and the style flip before the reset; every failure path below
    // puts the layer back in windowed mode.
    Layer.windowed = !Layer.windowed;
    device.windowed = Layer.windowed ? 1 : 0;
    ApplyWindowStyle();
    PrepareSwitchParameters();

    if (FAILED(ResetDevice())) {
        if (Layer.windowed)
            return FallBackToWindowed();
        // Full screen could not be reached: go back to the window the game
        // had, rather than leaving the device to retry that reset forever.
        Layer.windowed = true;
        device.windowed = 1;
        ApplyWindowStyle();
        Layer.params = previousParams;
        Layer.backBufferWidth = previousWidth;
        Layer.backBufferHeight = previousHeight;
        // Even a successful return to the window reports E_FAIL, so the caller knows the switch
        // did not happen; if this reset fails too the device is recreated in a window.
        if (FAILED(ResetDevice())) {
            FallBackToWindowed();
            return E_FAIL;
        }
        RestoreWindowRect();
        return E_FAIL;
    }
    if (Layer.windowed)
        RestoreWindowRect();
    return 0;
}

// Adds the exit line to fatal notices and the reference-rasterizer line to REF notices; warnings
// get the bare text.
std::string NoticeText(HRESULT code, int kind)
{
    std::string text = GetDeviceErrorText(code);
    if (kind == DEVICE_NOTICE_FATAL)
        text += "\n\nThis application will now exit.";
    else if (kind == DEVICE_NOTICE_REFERENCE)
        text += "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\n"
                "Direct3D feature set, but runs very slowly.";
    return text;
}

}  // namespace

// Unknown codes, success included, get the generic text.
const char* GetDeviceErrorText(HRESULT code)
{
    switch ((uint32_t)code) {
    case 0x82000001u:
        return "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is "
               "correctly installed on your\nsystem.  Also make sure that this program\nwas compiled with "
               "header files that match\nthe installed DirectX DLLs.";
    case 0x82000003u:
        return "Could not find any compatible Direct3D\ndevices.";
    case 0x82000004u:
        return "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease change "
               "your desktop settings to a\n16- or 32-bit display mode and re-run this\nsample.";
    case 0x82000005u:
        return "No hardware-accelerated Direct3D devices\nwere found.";
    case 0x82000006u:
        return "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
               "accelerator.";
    case 0x82000007u:
        return "Your Direct3D hardware accelerator cannot\nrender into a window.";
    case 0x82000008u:
        return "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop "
               "display settings.";
    case 0x82000009u:
        return "Your Direct3D hardware accelerator lacks\nfunctionality needed with the current\ndesktop display "
               "settings.";
    case 0x8200000Au:
        return "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).";
    case 0x8200000Du:
        return "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but your\n"
               "computer only has a reduced-functionality reference device\ninstalled.  Install the DirectX "
               "SDK to get the full\nreference device.\n";
    case 0x8007000Eu:
        return "Not enough memory.";
    case 0x8876017Cu:
        return "Not enough video memory.";
    default:
        return "Generic application error. Enable\ndebug output for detailed information.";
    }
}

// The observer sees the text and flags first, then a message box is always shown and a fatal
// notice also sends WM_CLOSE to the game window; the code is returned so callers can return it
// directly.
HRESULT ReportDeviceError(HRESULT code, int kind)
{
    const std::string text = NoticeText(code, kind);
    const UINT flags = MB_OK | (kind == DEVICE_NOTICE_FATAL ? MB_ICONERROR : MB_ICONWARNING);
    if (Layer.observer)
        Layer.observer(code, kind, text.c_str(), flags);
    MessageBoxA(nullptr, text.c_str(), nullptr, flags);
    if (kind == DEVICE_NOTICE_FATAL && Layer.window)
        SendMessageA(Layer.window, WM_CLOSE, 0, 0);
    return code;
}

// Order matters: Layer.d3d must exist before EnumerateDevices, which reads it through GetDirect3D
// and sets Layer.windowed, and the saved style and rectangles must be read before
// CreateDeviceForSelection applies them.
HRESULT InitDirect3D(HWND window)
{
    Layer.window = window;
    Layer.d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!Layer.d3d)
        return ReportDeviceError(DEVERR_NO_DIRECT3D, DEVICE_NOTICE_FATAL);

    HRESULT hr = EnumerateDevices();
    if (FAILED(hr)) {
        // On failure the IDirect3D8 object is released so GetDirect3D returns null.
        Layer.d3d->Release();
        Layer.d3d = nullptr;
        return ReportDeviceError(hr, DEVICE_NOTICE_FATAL);
    }

    Layer.focusWindow = window;
    Layer.savedStyle = GetWindowLongA(window, GWL_STYLE);
    GetWindowRect(window, &Layer.savedWindowRect);
    GetClientRect(window, &Layer.savedClientRect);

    hr = CreateDeviceForSelection();
    if (FAILED(hr)) {
        Layer.d3d->Release();
        Layer.d3d = nullptr;
        return ReportDeviceError(hr, DEVICE_NOTICE_FATAL);
    }
    Layer.backBufferWidth = Layer.backBufferDesc.Width;
    Layer.backBufferHeight = Layer.backBufferDesc.Height;
    return 0;
}

void ShutdownDirect3D()
{
    // Device first, then the IDirect3D8 object; a nonzero count after the device's Release is
    // logged, not shown as a notice.
    if (Layer.device) {
        const ULONG left = Layer.device->Release();
        if (left != 0)
            WriteLogEntry(LOG_ERROR, 2, "D3D Closed down with %i active devices!", (int)left);
        Layer.device = nullptr;
    }
    if (Layer.d3d) {
        Layer.d3d->Release();
        Layer.d3d = nullptr;
    }
}

void SetBeforeResetCallback(DeviceResetCallback callback)
{
    Layer.beforeReset = callback;
}

void SetAfterResetCallback(DeviceResetCallback callback)
{
    Layer.afterReset = callback;
}

UINT GetBackBufferWidth()
{
    return Layer.backBufferWidth;
}

UINT GetBackBufferHeight()
{
    return Layer.backBufferHeight;
}

IDirect3DDevice8* GetDevice()
{
    return Layer.device;
}

IDirect3D8* GetDirect3D()
{
    return Layer.d3d;
}

bool IsDeviceWindowed()
{
    return Layer.windowed;
}

void SetDeviceWindowed(bool windowed)
{
    Layer.windowed = windowed;
}

// A working device begins the scene; a lost one waits LOST_DEVICE_WAIT_MS, and only when it can be
// reset is it reset, returning D3DERR_DEVICENOTRESET on success so the caller skips this frame.
HRESULT BeginDeviceFrame()
{
    if (!Layer.device)
        return D3DERR_INVALIDCALL;
    HRESULT hr = Layer.device->TestCooperativeLevel();
    if (SUCCEEDED(hr))
        return Layer.device->BeginScene();

    SleepFor(LOST_DEVICE_WAIT_MS);
    if (hr != D3DERR_DEVICENOTRESET)
        return hr;

    // While windowed the desktop may have changed format, so the back buffer takes the current
    // desktop format before the reset.
    if (Layer.windowed) {
        AdapterInfo& adapter = *GetCurrentAdapter();
        if (SUCCEEDED(Layer.d3d->GetAdapterDisplayMode(adapter.ordinal, &adapter.desktopMode)))
            Layer.params.BackBufferFormat = adapter.desktopMode.Format;
    }
    hr = ResetDevice();
    // A failed reset returns its own error; Layer.params stay as they are for the next attempt.
    if (FAILED(hr))
        return hr;
    return D3DERR_DEVICENOTRESET;
}

HRESULT EndDeviceFrame()
{
    return Layer.device ? Layer.device->EndScene() : D3DERR_INVALIDCALL;
}

HRESULT PresentDeviceFrame()
{
    return Layer.device ? Layer.device->Present(nullptr, nullptr, nullptr, nullptr) : D3DERR_INVALIDCALL;
}

HRESULT ClearDevice(DWORD flags, D3DCOLOR colour, float z)
{
    return Layer.device ? Layer.device->Clear(0, nullptr, flags, colour, z, 0) : D3DERR_INVALIDCALL;
}

HRESULT DrawIndexedPrimitives(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                              UINT primitiveCount)
{
    if (!Layer.device)
        return D3DERR_INVALIDCALL;
    return Layer.device->DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
}

HRESULT CreateDeviceVertexBuffer(CVertexBuffer* buffer)
{
    if (!Layer.device || !buffer)
        return D3DERR_INVALIDCALL;
    // Size in 64 bits so the product cannot wrap: 100000 vertices of stride 32 give 3200000 bytes;
    // zero or anything above 32 bits is refused.
    const uint64_t length = (uint64_t)buffer->m_vertexCount * buffer->m_stride;
    if (length == 0 || length > 0xffffffffu)
        return D3DERR_INVALIDCALL;
    return Layer.device->CreateVertexBuffer((UINT)length, D3DUSAGE_WRITEONLY, buffer->m_fvf, D3DPOOL_DEFAULT,
                                            &buffer->m_buffer);
}

// Locks the whole buffer; the offset and size arguments are not used.
BYTE* LockDeviceVertexBuffer(CVertexBuffer* buffer, UINT, UINT)
{
    if (!buffer || !buffer->m_buffer)
        return nullptr;
    BYTE* data = nullptr;
    if (FAILED(buffer->m_buffer->Lock(0, 0, &data, 0)))
        return nullptr;
    return data;
}

HRESULT UnlockDeviceVertexBuffer(CVertexBuffer* buffer)
{
    if (!buffer || !buffer->m_buffer)
        return D3DERR_INVALIDCALL;
    return buffer->m_buffer->Unlock();
}

HRESULT CreateDeviceIndexBuffer(CIndexBuffer* buffer)
{
    if (!Layer.device || !buffer)
        return D3DERR_INVALIDCALL;
    // Two bytes per 16-bit index, e.g. 3000 indices give 6000 bytes.
    const uint64_t length = (uint64_t)buffer->m_indexCount * 2;
    if (length == 0 || length > 0xffffffffu)
        return D3DERR_INVALIDCALL;
    return Layer.device->CreateIndexBuffer((UINT)length, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                           &buffer->m_buffer);
}

WORD* LockDeviceIndexBuffer(CIndexBuffer* buffer, UINT, UINT)
{
    if (!buffer || !buffer->m_buffer)
        return nullptr;
    BYTE* data = nullptr;
    if (FAILED(buffer->m_buffer->Lock(0, 0, &data, 0)))
        return nullptr;
    return reinterpret_cast<WORD*>(data);
}

HRESULT UnlockDeviceIndexBuffer(CIndexBuffer* buffer)
{
    if (!buffer || !buffer->m_buffer)
        return D3DERR_INVALIDCALL;
    return buffer->m_buffer->Unlock();
}

// Refuses before InitDirect3D has made the IDirect3D8 object; otherwise toggles between windowed
// and full screen.
HRESULT SwitchFullscreen()
{
    if (!Layer.d3d)
        return E_FAIL;
    return SwitchWindowedMode();
}

void SetDeviceSleepFunction(DeviceSleepFunction function)
{
    Layer.sleep = function;
}

void SetDeviceNoticeObserver(DeviceNoticeObserver observer)
{
    Layer.observer = observer;
}
