// Builds the adapter table once from the IDirect3D8 object: distinct display
// modes of at least 640 x 480, sorted 16-bit formats first; per device type
// the usable formats with their vertex processing and depth format; the
// default full-screen mode; and the first device that presents into the
// window as the selection.
#include "render/DeviceEnumeration.h"

#include <algorithm>  // Required for: std::sort

#include "render/DeviceLayer.h"

namespace {

// Fixed storage; only the first AdapterCount records hold enumerated adapters, the rest stay as
// ClearDeviceTable left them.
AdapterInfo AdapterTable[MAX_ADAPTERS];
UINT AdapterCount = 0;
// An index into AdapterTable, not a Direct3D ordinal; the current-selection accessors read it
// without checking AdapterCount.
UINT CurrentAdapter = 0;

// Which notice a REF start gets; counted over all adapters.
struct HalFlags {
    // Each flag is set once any HAL device of any adapter reaches that stage; EnumerateDevices
    // tests them to pick the notice code for a REF start.
    bool formatPassed;
    bool windowedPassed;
    bool desktopPassed;
    bool modeExists;
};

// The three 16-bit colour formats, which the default-mode search prefers.
bool Is16BitFormat(D3DFORMAT format)
{
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

// Vertex processing for a format: pure hardware, hardware, mixed, then
// software, each confirmed by CheckDeviceChoice.
bool ChooseBehavior(const D3DCAPS8& caps, D3DFORMAT format, DWORD* flags)
{
    // The first option whose check returns 0 is taken, so software processing is tried only after
    // all three hardware options fail or the caps lack hardware transform and lighting.
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if ((caps.DevCaps & D3DDEVCAPS_PUREDEVICE) &&
            CheckDeviceChoice(caps, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, format) == 0) {
            *flags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
            return true;
        }
        if (CheckDeviceChoice(caps, D3DCREATE_HARDWARE_VERTEXPROCESSING, format) == 0) {
            *flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
            return true;
        }
        if (CheckDeviceChoice(caps, D3DCREATE_MIXED_VERTEXPROCESSING, format) == 0) {
            *flags = D3DCREATE_MIXED_VERTEXPROCESSING;
            return true;
        }
    }
    if (CheckDeviceChoice(caps, D3DCREATE_SOFTWARE_VERTEXPROCESSING, format) == 0) {
        *flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        return true;
    }
    return false;
}

// Fills one device type of an adapter record; true when it got a mode.
bool EnumerateDeviceType(IDirect3D8* d3d, AdapterInfo& adapter, D3DDEVTYPE type, const D3DDISPLAYMODE* modes,
                         UINT modeCount, const D3DFORMAT* formats, UINT formatCount, HalFlags& hal)
{
    // Writes the slot at deviceCount without advancing it; the caller counts the device only when
    // this returns true, so a failed type's slot is reused by the next type.
    DeviceInfo& device = adapter.devices[adapter.deviceCount];
    device.deviceType = type;
    device.caps = {};
    d3d->GetDeviceCaps(adapter.ordinal, type, &device.caps);
    device.canRenderWindowed = 0;
    device.windowed = 0;
    device.modeCount = 0;
    device.currentMode = 0;
    device.windowedMultiSample = D3DMULTISAMPLE_NONE;
    device.fullscreenMultiSample = D3DMULTISAMPLE_NONE;

    // Per-format results indexed like formats[]; a format is usable only when the device type
    // accepts it, a vertex processing passes and a depth format matches.
    bool usable[MAX_COLLECTED_FORMATS] = {};
    DWORD behavior[MAX_COLLECTED_FORMATS] = {};
    D3DFORMAT depth[MAX_COLLECTED_FORMATS] = {};
    const bool canWindow = (device.caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) != 0;
    for (UINT f = 0; f < formatCount; f++) {
        if (FAILED(d3d->CheckDeviceType(adapter.ordinal, type, formats[f], formats[f], FALSE)))
            continue;
        if (type == D3DDEVTYPE_HAL) {
            hal.formatPassed = true;
            if (canWindow) {
                hal.windowedPassed = true;
                // Format 0 is the adapter's desktop format, so this records that the HAL can
                // window in the desktop's format.
                if (f == 0)
                    hal.desktopPassed = true;
            }
        }
        if (!ChooseBehavior(device.caps, formats[f], &behavior[f]))
            continue;
        if (!ChooseDepthStencilFormat(adapter.ordinal, type, formats[f], &depth[f]))
            continue;
        usable[f] = true;
    }

    // Mode-major order keeps the sorted order of modes; the formats are distinct, so each mode
    // matches at most one format and is copied once, up to MAX_DEVICE_MODES.
    for (UINT m = 0; m < modeCount; m++) {
        for (UINT f = 0; f < formatCount; f++) {
            if (!usable[f] || formats[f] != modes[m].Format || device.modeCount >= (UINT)MAX_DEVICE_MODES)
                continue;
            DeviceModeInfo& mode = device.modes[device.modeCount++];
            mode.width = modes[m].Width;
            mode.height = modes[m].Height;
            mode.format = modes[m].Format;
            mode.behaviorFlags = behavior[f];
            mode.depthStencilFormat = depth[f];
            if (type == D3DDEVTYPE_HAL)
                hal.modeExists = true;
        }
    }

    // Default mode: the first 16-bit 800 x 600, else the last 800 x 600.
    for (UINT m = 0; m < device.modeCount; m++) {
        // currentMode follows each 800 x 600 and stops at a 16-bit one: with 800 x 600 modes at 4
        // (16-bit) and 9 it stops at 4; with only 32-bit ones at 9 and 12 it ends at 12; with none
        // it stays 0.
        if (device.modes[m].width == 800 && device.modes[m].height == 600) {
            device.currentMode = m;
            if (Is16BitFormat(device.modes[m].format))
                break;
        }
    }

    // Windowing needs the desktop format (index 0) usable and the caps bit; windowed starts equal
    // to canRenderWindowed and is what EnumerateDevices selects on.
    if (formatCount > 0 && usable[0] && canWindow) {
        device.canRenderWindowed = 1;
        device.windowed = 1;
    }
    // A device type with no mode is not kept, even if it could render windowed.
    return device.modeCount > 0;
}

}  // namespace

// Orders by descending D3DFORMAT value, then ascending width, then height; 0 only for equal format
// and size, which the collection loop never keeps twice.
int CompareModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
{
    if (a.Format != b.Format)
        return a.Format > b.Format ? -1 : 1;
    if (a.Width != b.Width)
        return a.Width < b.Width ? -1 : 1;
    if (a.Height != b.Height)
        return a.Height < b.Height ? -1 : 1;
    return 0;
}

HRESULT CheckDeviceChoice(const D3DCAPS8&, DWORD, D3DFORMAT)
{
    return 0;
}

// Reads the device layer's IDirect3D8, so it returns false before InitDirect3D has made it.
bool ChooseDepthStencilFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, D3DFORMAT* depthFormat)
{
    IDirect3D8* d3d = GetDirect3D();
    if (!d3d || !depthFormat)
        return false;
    struct Candidate {
        D3DFORMAT format;
        UINT depthBits;
        UINT stencilBits;
    };
    // Tried when the minimum depth bits are at most depthBits and the
    // minimum stencil bits at most stencilBits (0: no stencil wanted).
    const Candidate candidates[] = {
        {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},  {D3DFMT_D24X8, 24, 0},
        {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0},
    };
    // With MIN_DEPTH_BITS 16 and MIN_STENCIL_BITS 0, D15S1 is skipped (16 > 15) and the rest are
    // tried in list order, so D16 wins whenever the adapter takes it; a candidate must be a
    // depth-stencil surface format and match the render-target format.
    for (const Candidate& c : candidates) {
        if (MIN_DEPTH_BITS > c.depthBits || MIN_STENCIL_BITS > c.stencilBits)
            continue;
        if (SUCCEEDED(d3d->CheckDeviceFormat(adapter, type, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                             c.format)) &&
            SUCCEEDED(d3d->CheckDepthStencilMatch(adapter, type, format, format, c.format))) {
            *depthFormat = c.format;
            return true;
        }
    }
    return false;
}

void ClearDeviceTable()
{
    for (AdapterInfo& adapter : AdapterTable)
        adapter = AdapterInfo();
    AdapterCount = 0;
    CurrentAdapter = 0;
}

HRESULT EnumerateDevices()
{
    // A second call starts from an empty table and selection.
    ClearDeviceTable();
    IDirect3D8* d3d = GetDirect3D();
    if (!d3d)
        return DEVERR_NO_COMPATIBLE_DEVICE;
    HalFlags hal = {};
    const UINT d3dAdapters = d3d->GetAdapterCount();
    for (UINT ordinal = 0; ordinal < d3dAdapters && AdapterCount < (UINT)MAX_ADAPTERS; ordinal++) {
        // The record is filled in place at AdapterCount and committed only when it got a device,
        // so an adapter with none is overwritten by the next ordinal.
        AdapterInfo& adapter = AdapterTable[AdapterCount];
        adapter.ordinal = ordinal;
        d3d->GetAdapterIdentifier(ordinal, D3DENUM_NO_WHQL_LEVEL, &adapter.identifier);
        d3d->GetAdapterDisplayMode(ordinal, &adapter.desktopMode);
        adapter.deviceCount = 0;
        adapter.currentDevice = 0;

        D3DDISPLAYMODE modes[MAX_COLLECTED_MODES];
        UINT modeCount = 0;
        D3DFORMAT formats[MAX_COLLECTED_FORMATS];
        UINT formatCount = 0;
        // The desktop format always takes formats[0], even when no listed mode uses it;
        // EnumerateDeviceType relies on that index for windowing.
        formats[formatCount++] = adapter.desktopMode.Format;
        const UINT listed = d3d->GetAdapterModeCount(ordinal);
        for (UINT m = 0; m < listed; m++) {
            D3DDISPLAYMODE mode;
            if (FAILED(d3d->EnumAdapterModes(ordinal, m, &mode)))
                continue;
            if (mode.Width < 640 || mode.Height < 480)
                continue;
            bool known = false;
            for (UINT i = 0; i < modeCount && !known; i++)
                known = modes[i].Width == mode.Width && modes[i].Height == mode.Height &&
                        modes[i].Format == mode.Format;
            // Duplicates of width, height and format are dropped; once MAX_COLLECTED_MODES is
            // reached new modes are dropped, and so their formats are not collected either.
            if (known || modeCount >= (UINT)MAX_COLLECTED_MODES)
                continue;
            modes[modeCount++] = mode;
            bool formatKnown = false;
            for (UINT i = 0; i < formatCount && !formatKnown; i++)
                formatKnown = formats[i] == mode.Format;
            // A new format past MAX_COLLECTED_FORMATS is not listed, so its modes stay collected
            // but never become device modes.
            if (!formatKnown && formatCount < (UINT)MAX_COLLECTED_FORMATS)
                formats[formatCount++] = mode.Format;
        }
        std::sort(modes, modes + modeCount,
                  [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) { return CompareModes(a, b) < 0; });

        // HAL is tried before REF, so a HAL device gets the lower index and is found first by the
        // selection below.
        const D3DDEVTYPE types[2] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
        for (D3DDEVTYPE type : types) {
            if (adapter.deviceCount >= (UINT)MAX_ADAPTER_DEVICES)
                break;
            if (EnumerateDeviceType(d3d, adapter, type, modes, modeCount, formats, formatCount, hal))
                adapter.deviceCount++;
        }
        if (adapter.deviceCount > 0)
            AdapterCount++;
    }

    if (AdapterCount == 0)
        return DEVERR_NO_COMPATIBLE_DEVICE;

    // Selects the first windowed device in table order and sets the layer's windowed flag; a REF
    // device is picked only when no earlier device could window, and the notice then tells why the
    // HAL failed.
    for (UINT a = 0; a < AdapterCount; a++) {
        for (UINT d = 0; d < AdapterTable[a].deviceCount; d++) {
            DeviceInfo& device = AdapterTable[a].devices[d];
            if (!device.windowed)
                continue;
            AdapterTable[a].currentDevice = d;
            CurrentAdapter = a;
            SetDeviceWindowed(true);
            if (device.deviceType == D3DDEVTYPE_REF) {
                // The earliest HAL stage that never passed names the notice: for example formats
                // passed and modes exist but no windowed format passed gives DEVERR_HAL_NO_WINDOW.
                HRESULT code = DEVERR_HAL_DESKTOP_UNUSABLE;
                if (!hal.formatPassed)
                    code = DEVERR_NO_HARDWARE_DEVICE;
                else if (!hal.modeExists)
                    code = DEVERR_HAL_NO_MODES;
                else if (!hal.windowedPassed)
                    code = DEVERR_HAL_NO_WINDOW;
                else if (!hal.desktopPassed)
                    code = DEVERR_HAL_NO_DESKTOP_WINDOW;
                ReportDeviceError(code, DEVICE_NOTICE_REFERENCE);
            }
            return 0;
        }
    }
    // Devices exist but none can present into the window; the selection stays at adapter 0, device
    // 0.
    return DEVERR_NO_WINDOWED_DEVICE;
}

UINT GetAdapterCount()
{
    return AdapterCount;
}

int GetAdapterDeviceCount(UINT adapter)
{
    if (adapter >= AdapterCount)
        return -1;
    return (int)AdapterTable[adapter].deviceCount;
}

bool GetDeviceCapsCopy(UINT adapter, UINT device, D3DCAPS8* caps)
{
    if (adapter >= AdapterCount || device >= AdapterTable[adapter].deviceCount || !caps)
        return false;
    *caps = AdapterTable[adapter].devices[device].caps;
    return true;
}

int GetDeviceModeCount(UINT adapter, UINT device)
{
    if (adapter >= AdapterCount || device >= AdapterTable[adapter].deviceCount)
        return -1;
    return (int)AdapterTable[adapter].devices[device].modeCount;
}

int GetDeviceMode(UINT adapter, UINT device, UINT mode, DeviceModeInfo* out)
{
    if (adapter >= AdapterCount || device >= AdapterTable[adapter].deviceCount ||
        mode >= AdapterTable[adapter].devices[device].modeCount || !out)
        return 0;
    *out = AdapterTable[adapter].devices[device].modes[mode];
    return 1;
}

void SelectDeviceMode(UINT adapter, UINT device, UINT mode)
{
    // Unchecked by design, but never written outside the fixed arrays.
    if (adapter >= (UINT)MAX_ADAPTERS || device >= (UINT)MAX_ADAPTER_DEVICES || mode >= (UINT)MAX_DEVICE_MODES)
        return;
    // The indices only need to fit the arrays; the current-selection accessors trust them from
    // here on.
    CurrentAdapter = adapter;
    AdapterTable[adapter].currentDevice = device;
    AdapterTable[adapter].devices[device].currentMode = mode;
}

UINT GetCurrentAdapterIndex()
{
    return CurrentAdapter;
}

AdapterInfo* GetCurrentAdapter()
{
    // No range check: before a successful enumeration this is the zeroed record at index 0.
    return &AdapterTable[CurrentAdapter];
}

DeviceInfo* GetCurrentDevice()
{
    AdapterInfo* adapter = GetCurrentAdapter();
    return &adapter->devices[adapter->currentDevice];
}

DeviceModeInfo* GetCurrentMode()
{
    DeviceInfo* device = GetCurrentDevice();
    return &device->modes[device->currentMode];
}

AdapterInfo* GetAdapterTable()
{
    // The whole fixed array of MAX_ADAPTERS records; callers bound their loops by GetAdapterCount.
    return AdapterTable;
}
