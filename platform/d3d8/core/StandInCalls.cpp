// Call log, scripted results, live-object counts and the test controls of the
// stand-in that do not depend on a backend.
#include <deque>  // Required for: scripted result queues

#include "platform/d3d8/D3D8Testing.h"
#include "platform/d3d8/core/StandInObjects.h"

namespace {

struct TestingState {
    D3D8Backend backend = D3D8_BACKEND_GL;
    bool adaptersSet = false;
    std::vector<D3D8RecordingAdapter> adapters;
    std::vector<D3D8Call> log;
    bool logging = true;
    // Counts are indexed by D3D8CallKind. RecordCall raises them even while logging is off, so a
    // test can count calls without keeping the log.
    uint32_t counts[D3D8_CALL_KIND_COUNT] = {};
    // One queue per call kind. TakeScriptedResult consumes it front first, and D3D8ScriptResults
    // replaces it whole.
    std::deque<HRESULT> scripts[D3D8_CALL_KIND_COUNT];
    int liveObjects = 0;
    int liveDefaultPool = 0;
    D3D8GlOptions glOptions;
    uint64_t cardTextureMemory = D3D8_CARD_TEXTURE_MEMORY;
};

// A function-local static is built on first use, so any caller sees a constructed state whatever
// the order in which statics start up.
TestingState& State()
{
    static TestingState state;
    return state;
}

// Indexed directly by D3D8CallKind in D3D8CallName, so its order must follow the enum's order
// entry for entry.
const char* const CALL_NAMES[D3D8_CALL_KIND_COUNT] = {
    "None",
    "GetAdapterCount",
    "GetAdapterIdentifier",
    "GetAdapterModeCount",
    "EnumAdapterModes",
    "GetAdapterDisplayMode",
    "CheckDeviceType",
    "CheckDeviceFormat",
    "CheckDepthStencilMatch",
    "GetDeviceCaps",
    "CreateDevice",
    "TestCooperativeLevel",
    "Reset",
    "Present",
    "GetBackBuffer",
    "BeginScene",
    "EndScene",
    "Clear",
    "SetTransform",
    "SetViewport",
    "SetRenderState",
    "SetTextureStageState",
    "SetTexture",
    "SetStreamSource",
    "SetIndices",
    "SetVertexShader",
    "DrawIndexedPrimitive",
    "CreateVertexBuffer",
    "CreateIndexBuffer",
    "CreateTexture",
    "LockVertexBuffer",
    "UnlockVertexBuffer",
    "LockIndexBuffer",
    "UnlockIndexBuffer",
    "LockTexture",
    "UnlockTexture",
};

// Only caps2, devCaps and the type vary. Every type made here has 4096-texel texture limits, eight
// blend stages but one simultaneous texture, one stream of stride up to 255, two display formats
// and three depth formats.
D3D8RecordingDeviceType MakeType(DWORD caps2, DWORD devCaps, D3DDEVTYPE type)
{
    D3D8RecordingDeviceType t;
    t.present = true;
    t.caps.DeviceType = type;
    t.caps.Caps2 = caps2;
    t.caps.DevCaps = devCaps;
    t.caps.MaxTextureWidth = 4096;
    t.caps.MaxTextureHeight = 4096;
    t.caps.MaxTextureBlendStages = 8;
    t.caps.MaxSimultaneousTextures = 1;
    t.caps.MaxPrimitiveCount = 0xFFFFF;
    t.caps.MaxVertexIndex = 0xFFFFF;
    t.caps.MaxStreams = 1;
    t.caps.MaxStreamStride = 255;
    t.displayFormats = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8};
    t.depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    return t;
}

}  // namespace

D3D8RecordingDeviceType MakeStandInDeviceType(DWORD caps2, DWORD devCaps, D3DDEVTYPE type)
{
    return MakeType(caps2, devCaps, type);
}

// Pops the oldest scripted result for the kind. With results {E_FAIL, D3D_OK} scripted, the first
// call gets E_FAIL, the second D3D_OK, and the third finds the queue empty, returns false and
// leaves *result untouched.
bool TakeScriptedResult(D3D8CallKind kind, HRESULT* result)
{
    std::deque<HRESULT>& queue = State().scripts[kind];
    if (queue.empty())
        return false;
    *result = queue.front();
    queue.pop_front();
    return true;
}

// A call is counted only when its kind lies strictly between NONE and COUNT. It enters the log
// only when the caller keeps a log and logging is on.
void RecordCall(bool keepInLog, const D3D8Call& call)
{
    TestingState& s = State();
    if (call.kind > D3D8_CALL_NONE && call.kind < D3D8_CALL_KIND_COUNT)
        s.counts[call.kind]++;
    if (keepInLog && s.logging)
        s.log.push_back(call);
}

D3D8Call MakeCall(D3D8CallKind kind, const void* object, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                  uint32_t a4, uint32_t a5)
{
    D3D8Call call;
    call.kind = kind;
    call.object = object;
    call.args[0] = a0;
    call.args[1] = a1;
    call.args[2] = a2;
    call.args[3] = a3;
    call.args[4] = a4;
    call.args[5] = a5;
    return call;
}

// Unless a test has set adapters, the first read fills the list with the single default adapter.
// D3D8ResetTesting clears the flag, so the next read fills it again.
const std::vector<D3D8RecordingAdapter>& GetRecordingAdapters()
{
    TestingState& s = State();
    if (!s.adaptersSet) {
        s.adapters = {D3D8DefaultRecordingAdapter()};
        s.adaptersSet = true;
    }
    return s.adapters;
}

// Pass +1 on creation and -1 on destruction. A default-pool object also moves its own second count
// by the same delta.
void CountLiveObject(int delta, bool defaultPool)
{
    State().liveObjects += delta;
    if (defaultPool)
        State().liveDefaultPool += delta;
}

void D3D8SelectBackend(D3D8Backend backend)
{
    State().backend = backend;
}

D3D8Backend D3D8GetBackend()
{
    return State().backend;
}

void D3D8ResetTesting()
{
    TestingState& s = State();
    s.backend = D3D8_BACKEND_GL;
    s.adaptersSet = false;
    s.adapters.clear();
    s.log.clear();
    s.logging = true;
    for (int i = 0; i < D3D8_CALL_KIND_COUNT; i++) {
        s.counts[i] = 0;
        s.scripts[i].clear();
    }
    // The GL options and the card texture memory go back to their defaults as well, so devices
    // made after a reset see neither a test's options nor its memory limit.
    s.glOptions = D3D8GlOptions();
    s.cardTextureMemory = D3D8_CARD_TEXTURE_MEMORY;
}

// The desktop runs at 1024x768 at 60 Hz in X8R8G8B8. The adapter lists six modes: each of the
// three sizes in R5G6B5 and in X8R8G8B8. HAL claims hardware transform and lighting and pure
// device, while REF claims no device caps.
D3D8RecordingAdapter D3D8DefaultRecordingAdapter()
{
    D3D8RecordingAdapter a;
    a.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    const UINT sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (const auto& size : sizes) {
        a.modes.push_back({size[0], size[1], 60, D3DFMT_R5G6B5});
        a.modes.push_back({size[0], size[1], 60, D3DFMT_X8R8G8B8});
    }
    a.hal = MakeType(D3DCAPS2_CANRENDERWINDOWED, D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE,
                     D3DDEVTYPE_HAL);
    a.ref = MakeType(D3DCAPS2_CANRENDERWINDOWED, 0, D3DDEVTYPE_REF);
    return a;
}

void D3D8SetRecordingAdapters(const std::vector<D3D8RecordingAdapter>& adapters)
{
    // Setting even an empty list marks the adapters as set, so GetRecordingAdapters then returns
    // it empty rather than the default.
    State().adapters = adapters;
    State().adaptersSet = true;
}

const char* D3D8CallName(D3D8CallKind kind)
{
    // Out-of-range kinds give "?", while NONE gives its own name.
    if (kind < 0 || kind >= D3D8_CALL_KIND_COUNT)
        return "?";
    return CALL_NAMES[kind];
}

void D3D8SetCallLogging(bool keep)
{
    State().logging = keep;
}

const std::vector<D3D8Call>& D3D8GetCalls()
{
    return State().log;
}

void D3D8ClearCalls()
{
    // Scripted results are kept; only the log and the counts are emptied.
    State().log.clear();
    for (uint32_t& count : State().counts)
        count = 0;
}

uint32_t D3D8CountCalls(D3D8CallKind kind)
{
    // NONE is never counted, so it reports 0 just as out-of-range kinds do.
    if (kind <= D3D8_CALL_NONE || kind >= D3D8_CALL_KIND_COUNT)
        return 0;
    return State().counts[kind];
}

std::vector<D3D8Call> D3D8GetCallsOfKind(D3D8CallKind kind)
{
    // Filters the log alone, so calls made while logging was off, or by a device that keeps no
    // log, are missing here even though D3D8CountCalls counted them.
    std::vector<D3D8Call> out;
    for (const D3D8Call& call : State().log)
        if (call.kind == kind)
            out.push_back(call);
    return out;
}

void D3D8ScriptResults(D3D8CallKind kind, const std::vector<HRESULT>& results)
{
    // Out-of-range kinds are ignored. For a valid kind, results still queued from an earlier
    // script are dropped, not appended to.
    if (kind <= D3D8_CALL_NONE || kind >= D3D8_CALL_KIND_COUNT)
        return;
    State().scripts[kind].assign(results.begin(), results.end());
}

int D3D8LiveObjectCount()
{
    return State().liveObjects;
}

int D3D8LiveDefaultPoolCount()
{
    return State().liveDefaultPool;
}

uint64_t CardTextureMemory()
{
    // CreateTexture weighs each new texture against this limit.
    return State().cardTextureMemory;
}

void D3D8SetCardTextureMemory(uint64_t bytes)
{
    State().cardTextureMemory = bytes;
}

const D3D8GlOptions& GlOptionsForNewDevices()
{
    return State().glOptions;
}

void D3D8SetGlOptions(const D3D8GlOptions& options)
{
    State().glOptions = options;
}
