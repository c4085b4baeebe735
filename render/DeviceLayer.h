// The Direct3D device layer: the only code that talks to the IDirect3D8
// object and creates, resets and releases the device. Free functions over
// module state: one Direct3D object, one device for the game window, its
// presentation parameters and back-buffer description, the window's saved
// style and rectangles, and the two reset callbacks of the renderer.
//
// Failures surface as a returned Direct3D or layer code (DEVERR_*), or as a
// notice box from ReportDeviceError; nothing else here writes to the user.
// The adapter table and the selection live in render/DeviceEnumeration.h.
#pragma once
#include "platform/d3d8/D3D8.h"
#include "platform/win32/Types.h"

class CVertexBuffer;
class CIndexBuffer;

// Layer error codes, shown by ReportDeviceError.
const HRESULT DEVERR_NO_DIRECT3D = (HRESULT)0x82000001;
const HRESULT DEVERR_NO_COMPATIBLE_DEVICE = (HRESULT)0x82000003;
const HRESULT DEVERR_NO_WINDOWED_DEVICE = (HRESULT)0x82000004;
const HRESULT DEVERR_NO_HARDWARE_DEVICE = (HRESULT)0x82000005;
const HRESULT DEVERR_HAL_NO_MODES = (HRESULT)0x82000006;
const HRESULT DEVERR_HAL_NO_WINDOW = (HRESULT)0x82000007;
const HRESULT DEVERR_HAL_NO_DESKTOP_WINDOW = (HRESULT)0x82000008;
const HRESULT DEVERR_HAL_DESKTOP_UNUSABLE = (HRESULT)0x82000009;
const HRESULT DEVERR_RELEASE_FAILED = (HRESULT)0x8200000A;
const HRESULT DEVERR_NULL_REFERENCE_DEVICE = (HRESULT)0x8200000D;

// Notice kinds of ReportDeviceError.
const int DEVICE_NOTICE_WARNING = 0;    // text alone, warning icon
const int DEVICE_NOTICE_FATAL = 1;      // "... will now exit.", error icon, WM_CLOSE to the game window
const int DEVICE_NOTICE_REFERENCE = 2;  // "Switching to the reference rasterizer ...", warning icon

typedef void (*DeviceResetCallback)();

// Creates the Direct3D object, builds the adapter table and creates the
// device for the window. Returns 0, or the error code after the fatal notice
// has been shown (the Direct3D object is then released and forgotten).
HRESULT InitDirect3D(HWND window);
// Releases the device (logging a non-zero remaining count) and the Direct3D
// object. Safe to call when nothing exists.
void ShutdownDirect3D();

void SetBeforeResetCallback(DeviceResetCallback callback);
void SetAfterResetCallback(DeviceResetCallback callback);

// The screen size the renderer reports, in pixels.
UINT GetBackBufferWidth();
UINT GetBackBufferHeight();
// Null while there is no device.
IDirect3DDevice8* GetDevice();
// The Direct3D object (null before InitDirect3D and after shutdown).
IDirect3D8* GetDirect3D();
// Whether the device presents into the window rather than full screen; the
// enumeration sets it for the device it selects.
bool IsDeviceWindowed();
void SetDeviceWindowed(bool windowed);

// Frame calls; each returns the Direct3D result. BeginDeviceFrame handles a
// lost device first: while it is lost it sleeps 2 s and returns the failure;
// once it can be reset it resets it (callbacks around the Reset) and returns
// D3DERR_DEVICENOTRESET, so the next call begins the scene normally.
// Without a device they return D3DERR_INVALIDCALL.
HRESULT BeginDeviceFrame();
HRESULT EndDeviceFrame();
HRESULT PresentDeviceFrame();
HRESULT ClearDevice(DWORD flags, D3DCOLOR colour, float z);
HRESULT DrawIndexedPrimitives(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                              UINT primitiveCount);

// Device buffers of the records: write-only, default pool, sized from the
// record's count (and stride). Create stores the new object in the record and
// returns the Direct3D result; Lock returns the first byte of the whole buffer
// (the range does not narrow it) or null on failure.
HRESULT CreateDeviceVertexBuffer(CVertexBuffer* buffer);
BYTE* LockDeviceVertexBuffer(CVertexBuffer* buffer, UINT first, UINT last);
HRESULT UnlockDeviceVertexBuffer(CVertexBuffer* buffer);
HRESULT CreateDeviceIndexBuffer(CIndexBuffer* buffer);
WORD* LockDeviceIndexBuffer(CIndexBuffer* buffer, UINT first, UINT last);
HRESULT UnlockDeviceIndexBuffer(CIndexBuffer* buffer);

// Flips between windowed and full-screen presentation with the selected
// mode. 0 on success. A failed switch to full screen puts the previous
// presentation back (windowed, style, parameters, size) and returns the
// failure; E_FAIL when no device can present into the window.
HRESULT SwitchFullscreen();

// Shows the notice of the code (kind as above) and returns the code.
HRESULT ReportDeviceError(HRESULT code, int kind);
// The notice text of a code, without the kind's appended sentence.
const char* GetDeviceErrorText(HRESULT code);

// Test seams. The sleep function replaces Sleep for the 2-second wait of a
// lost device; the notice observer sees every notice before it is shown.
typedef void (*DeviceSleepFunction)(DWORD milliseconds);
typedef void (*DeviceNoticeObserver)(HRESULT code, int kind, const char* text, UINT boxFlags);
void SetDeviceSleepFunction(DeviceSleepFunction function);  // null restores Sleep
void SetDeviceNoticeObserver(DeviceNoticeObserver observer);
