// The recording backend: a device that draws nothing. The base device keeps
// every state, binding and resource and logs every call; the hooks only
// accept.
#include "platform/d3d8/core/StandInObjects.h"

namespace {

class CRecordingDevice : public CStandInDevice {
public:
    CRecordingDevice(D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags)
        : CStandInDevice(true, type, focusWindow, behaviorFlags)
    {
    }
    ~CRecordingDevice() override { Shutdown(); }

    bool BackendStart(D3DPRESENT_PARAMETERS* params) override
    {
        m_params = *params;
        ResetDeviceState();
        return true;
    }
    bool BackendReset(D3DPRESENT_PARAMETERS*) override { return true; }
    HRESULT BackendPresent() override { return D3D_OK; }
    void BackendClear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {}
    HRESULT BackendDraw(const DrawBatch&) override { return D3D_OK; }
    void BackendUploadTexture(CStandInTexture*, UINT) override {}
    void BackendDeleteTexture(CStandInTexture*) override {}
};

CStandInDevice* CreateRecordingDevice(D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags)
{
    return new CRecordingDevice(type, focusWindow, behaviorFlags);
}

bool CopyTestAdapters(std::vector<D3D8RecordingAdapter>* adapters)
{
    *adapters = GetRecordingAdapters();
    return true;
}

// The tests' current table, so that a test can change the desktop mode
// while a device lives.
const std::vector<D3D8RecordingAdapter>& TestAdapters(const std::vector<D3D8RecordingAdapter>&)
{
    return GetRecordingAdapters();
}

}  // namespace

const StandInBackend& RecordingBackend()
{
    static const StandInBackend backend = {true, "recording", "recording", CopyTestAdapters, TestAdapters,
                                           CreateRecordingDevice};
    return backend;
}
