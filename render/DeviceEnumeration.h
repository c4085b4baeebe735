// The adapter, device and mode table of the device layer: built once at
// start-up from the IDirect3D8 object into fixed arrays (10 adapters, 5
// devices each, 150 modes a device), it names the usable display modes of
// every device with their behaviour flags and depth formats, and holds the
// current selection (adapter, its device, that device's mode) that device
// creation, reset and the full-screen switch read.
#pragma once
#include "platform/d3d8/D3D8.h"
#include "platform/win32/Types.h"

const int MAX_ADAPTERS = 10;
const int MAX_ADAPTER_DEVICES = 5;
const int MAX_DEVICE_MODES = 150;
const int MAX_COLLECTED_MODES = 100;
const int MAX_COLLECTED_FORMATS = 20;
const UINT MIN_DEPTH_BITS = 16;
const UINT MIN_STENCIL_BITS = 0;

struct DeviceModeInfo {
    UINT width;
    UINT height;
    D3DFORMAT format;
    DWORD behaviorFlags;           // D3DCREATE_* vertex processing for CreateDevice
    D3DFORMAT depthStencilFormat;  // of the automatic depth buffer
};

struct DeviceInfo {
    D3DDEVTYPE deviceType;  // HAL or REF
    D3DCAPS8 caps;
    UINT canRenderWindowed;
    UINT modeCount;
    DeviceModeInfo modes[MAX_DEVICE_MODES];
    UINT currentMode;  // the mode of full-screen presentation
    UINT windowed;     // this device presents into the window
    D3DMULTISAMPLE_TYPE windowedMultiSample;
    D3DMULTISAMPLE_TYPE fullscreenMultiSample;
};

struct AdapterInfo {
    // The Direct3D adapter number of the record: later calls use it, so a
    // skipped adapter before this one does not shift the numbers.
    UINT ordinal;
    D3DADAPTER_IDENTIFIER8 identifier;
    D3DDISPLAYMODE desktopMode;
    UINT deviceCount;
    DeviceInfo devices[MAX_ADAPTER_DEVICES];
    UINT currentDevice;
};

// Builds the table from the device layer's IDirect3D8 object and selects the
// first device that presents into the window (showing the reference-device
// notice when that is a REF device). 0, DEVERR_NO_COMPATIBLE_DEVICE or
// DEVERR_NO_WINDOWED_DEVICE.
HRESULT EnumerateDevices();

UINT GetAdapterCount();
// -1 when the adapter is out of range.
int GetAdapterDeviceCount(UINT adapter);
// False when either index is out of range.
bool GetDeviceCapsCopy(UINT adapter, UINT device, D3DCAPS8* caps);
// -1 when out of range.
int GetDeviceModeCount(UINT adapter, UINT device);
// 0 when any index is out of range, else 1.
int GetDeviceMode(UINT adapter, UINT device, UINT mode, DeviceModeInfo* out);
// No checks: the caller passes indices from the queries.
void SelectDeviceMode(UINT adapter, UINT device, UINT mode);

// The current selection and the table itself (device layer and tests).
UINT GetCurrentAdapterIndex();
AdapterInfo* GetCurrentAdapter();
DeviceInfo* GetCurrentDevice();
DeviceModeInfo* GetCurrentMode();
AdapterInfo* GetAdapterTable();

// Enumeration steps, exposed for the tests.
int CompareModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b);
HRESULT CheckDeviceChoice(const D3DCAPS8& caps, DWORD behaviorFlags, D3DFORMAT format);
bool ChooseDepthStencilFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, D3DFORMAT* depthFormat);

// Empties the table and the selection (start of EnumerateDevices; tests).
void ClearDeviceTable();
