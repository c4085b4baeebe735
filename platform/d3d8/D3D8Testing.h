// Test controls of the Direct3D 8 stand-in: choose the backend behind
// Direct3DCreate8, describe the recording backend's adapters, script results,
// read the call log, simulate a lost device and read back pixels.
// Only tests and benchmarks include this header.
#pragma once
#include <cstdint>  // Required for: uint32_t
#include <vector>   // Required for: std::vector

#include "platform/d3d8/D3D8.h"

enum D3D8Backend {
    D3D8_BACKEND_GL = 0,         // OpenGL 2.1 through SDL2 (the default)
    D3D8_BACKEND_RECORDING = 1,  // no drawing; records every call
};

// Backend for the next Direct3DCreate8 calls.
void D3D8SelectBackend(D3D8Backend backend);
D3D8Backend D3D8GetBackend();

// Puts everything of this header back to its start: GL backend with its
// default options, default recording adapters, the card's own texture
// memory, no scripts, empty call log.
void D3D8ResetTesting();

// ---------------------------------------------------------------------------
// Recording backend: adapters

struct D3D8RecordingDeviceType {
    bool present = true;  // false: GetDeviceCaps and CheckDeviceType fail
    D3DCAPS8 caps = {};
    // Formats for which CheckDeviceType succeeds (display = back buffer format).
    std::vector<D3DFORMAT> displayFormats;
    // Depth formats for which CheckDeviceFormat (DEPTHSTENCIL) and
    // CheckDepthStencilMatch succeed.
    std::vector<D3DFORMAT> depthFormats;
};

struct D3D8RecordingAdapter {
    D3DDISPLAYMODE desktop = {};
    std::vector<D3DDISPLAYMODE> modes;  // what EnumAdapterModes lists, in order
    D3D8RecordingDeviceType hal;
    D3D8RecordingDeviceType ref;
};

// One adapter: desktop 1024 x 768 X8R8G8B8 at 60 Hz; modes 640 x 480, 800 x 600
// and 1024 x 768 in R5G6B5 and X8R8G8B8; a HAL device with hardware transform
// and lighting, pure device and windowed rendering; a REF device with windowed
// rendering only; both with D16, D24X8 and D24S8.
D3D8RecordingAdapter D3D8DefaultRecordingAdapter();
// Adapters the recording IDirect3D8 objects report (created after the call).
void D3D8SetRecordingAdapters(const std::vector<D3D8RecordingAdapter>& adapters);

// ---------------------------------------------------------------------------
// Call log and scripts (both backends count calls; only the recording backend
// keeps the log)

enum D3D8CallKind {
    D3D8_CALL_NONE = 0,
    // IDirect3D8
    D3D8_CALL_GET_ADAPTER_COUNT,
    D3D8_CALL_GET_ADAPTER_IDENTIFIER,
    D3D8_CALL_GET_ADAPTER_MODE_COUNT,
    D3D8_CALL_ENUM_ADAPTER_MODES,
    D3D8_CALL_GET_ADAPTER_DISPLAY_MODE,
    D3D8_CALL_CHECK_DEVICE_TYPE,
    D3D8_CALL_CHECK_DEVICE_FORMAT,
    D3D8_CALL_CHECK_DEPTH_STENCIL_MATCH,
    D3D8_CALL_GET_DEVICE_CAPS,
    D3D8_CALL_CREATE_DEVICE,
    // IDirect3DDevice8
    D3D8_CALL_TEST_COOPERATIVE_LEVEL,
    D3D8_CALL_RESET,
    D3D8_CALL_PRESENT,
    D3D8_CALL_GET_BACK_BUFFER,
    D3D8_CALL_BEGIN_SCENE,
    D3D8_CALL_END_SCENE,
    D3D8_CALL_CLEAR,
    D3D8_CALL_SET_TRANSFORM,
    D3D8_CALL_SET_VIEWPORT,
    D3D8_CALL_SET_RENDER_STATE,
    D3D8_CALL_SET_TEXTURE_STAGE_STATE,
    D3D8_CALL_SET_TEXTURE,
    D3D8_CALL_SET_STREAM_SOURCE,
    D3D8_CALL_SET_INDICES,
    D3D8_CALL_SET_VERTEX_SHADER,
    D3D8_CALL_DRAW_INDEXED_PRIMITIVE,
    D3D8_CALL_CREATE_VERTEX_BUFFER,
    D3D8_CALL_CREATE_INDEX_BUFFER,
    D3D8_CALL_CREATE_TEXTURE,
    // Resources
    D3D8_CALL_LOCK_VERTEX_BUFFER,
    D3D8_CALL_UNLOCK_VERTEX_BUFFER,
    D3D8_CALL_LOCK_INDEX_BUFFER,
    D3D8_CALL_UNLOCK_INDEX_BUFFER,
    D3D8_CALL_LOCK_TEXTURE,
    D3D8_CALL_UNLOCK_TEXTURE,
    D3D8_CALL_KIND_COUNT
};

// One recorded call. args hold the integer arguments in the order of the
// method (enums and flags as numbers; for SetViewport X, Y, Width, Height),
// floats the float ones (Clear's z; SetViewport's MinZ, MaxZ), object the
// buffer, texture or device involved, matrix the matrix of SetTransform.
struct D3D8Call {
    D3D8CallKind kind = D3D8_CALL_NONE;
    uint32_t args[6] = {};
    float floats[2] = {};
    const void* object = nullptr;
    D3DMATRIX matrix = {};
    HRESULT result = D3D_OK;
};

const char* D3D8CallName(D3D8CallKind kind);
// Whether recording objects append to the log (on by default; counts are
// kept either way, for long benchmark runs).
void D3D8SetCallLogging(bool keep);
const std::vector<D3D8Call>& D3D8GetCalls();
void D3D8ClearCalls();
// Number of calls of a kind since the last D3D8ClearCalls (both backends).
uint32_t D3D8CountCalls(D3D8CallKind kind);
// Calls of one kind from the log.
std::vector<D3D8Call> D3D8GetCallsOfKind(D3D8CallKind kind);

// The next calls of that kind return these results in order (a failed create
// makes no object; a failed Reset changes nothing), after which calls behave
// normally again. Applies to HRESULT calls of both backends.
void D3D8ScriptResults(D3D8CallKind kind, const std::vector<HRESULT>& results);

// ---------------------------------------------------------------------------
// Device state

// The device reports loss: TestCooperativeLevel gives D3DERR_DEVICELOST
// lostTests times (Present and Reset fail with it meanwhile), then
// D3DERR_DEVICENOTRESET until a Reset succeeds. Works on both backends.
void D3D8SimulateDeviceLoss(IDirect3DDevice8* device, int lostTests);

// Objects of the stand-in alive now (devices, buffers, textures, surfaces;
// IDirect3D8 objects not counted), and of those the D3DPOOL_DEFAULT ones.
int D3D8LiveObjectCount();
int D3D8LiveDefaultPoolCount();

// The card's texture memory: the texel bytes of every level of every texture
// a device holds, whatever its pool, count against it; a CreateTexture that
// would pass it fails with D3DERR_OUTOFVIDEOMEMORY, and a texture's last
// Release gives its bytes back. From the call on the card has this much
// (D3D8_CARD_TEXTURE_MEMORY until D3D8ResetTesting); what textures already
// take stays taken.
const uint64_t D3D8_CARD_TEXTURE_MEMORY = uint64_t(256) << 20;
void D3D8SetCardTextureMemory(uint64_t bytes);
// The texel bytes a device's textures take now.
uint64_t D3D8TextureMemoryInUse(IDirect3DDevice8* device);

// Reference count of any stand-in object, without changing it.
ULONG D3D8PeekRefCount(IUnknown* object);

// Current presentation parameters and behaviour flags of a device.
D3DPRESENT_PARAMETERS D3D8GetPresentParameters(IDirect3DDevice8* device);
DWORD D3D8GetBehaviorFlags(IDirect3DDevice8* device);
// The buffer bound as stream 0 with its stride, and the bound index buffer
// with its base vertex index (no reference added).
IDirect3DVertexBuffer8* D3D8GetStreamSource(IDirect3DDevice8* device, UINT* stride);
IDirect3DIndexBuffer8* D3D8GetIndices(IDirect3DDevice8* device, UINT* baseVertexIndex);

// Contents of a buffer or texture level 0 as the device holds them (a copy).
std::vector<uint8_t> D3D8GetVertexBufferBytes(IDirect3DVertexBuffer8* buffer);
std::vector<uint8_t> D3D8GetIndexBufferBytes(IDirect3DIndexBuffer8* buffer);
std::vector<uint8_t> D3D8GetTextureBytes(IDirect3DTexture8* texture);

// GL backend: the back buffer as ARGB words, rows top to bottom; false on the
// recording backend or without a GL context. Includes what was drawn since
// the last Present.
bool D3D8ReadBackBuffer(IDirect3DDevice8* device, std::vector<uint32_t>* pixels, UINT* width, UINT* height);
// How a GL device draws and presents, fixed when it is created.
struct D3D8GlOptions {
    // Every frame is drawn and presented whole with none of the device's
    // shortcuts (no damage rectangles, no kept backdrop, every tile and
    // every draw, blending, the alpha test and filtering as the states ask):
    // the picture to compare the device's own frames with.
    bool drawFramesWhole = false;
    // Every Present also keeps a copy of the whole window drawable as
    // presented (with its bars in full screen): D3D8GetPresentedFrame.
    bool keepPresentedFrames = false;
};
// The options of the GL devices created from now on (until D3D8ResetTesting);
// a device made before keeps its own.
void D3D8SetGlOptions(const D3D8GlOptions& options);
// The last frame a GL device kept as presented, rows top to bottom; false
// when it keeps none (recording backend, option off) or has presented none.
bool D3D8GetPresentedFrame(IDirect3DDevice8* device, std::vector<uint32_t>* pixels, UINT* width, UINT* height);
