// The adapter table built from scripted adapters of the recording device:
// which modes are kept and in which order, the default mode, vertex
// processing by capabilities, the depth candidates, and the start-up
// notices when no device, no windowed device or only a REF device exists.
#include <gtest/gtest.h>

#include <string>  // Required for: notice texts
#include <vector>  // Required for: recorded notices

#include "platform/d3d8/D3D8Testing.h"
#include "platform/win32/Win32.h"
#include "render/DeviceEnumeration.h"
#include "render/DeviceLayer.h"

namespace {

// One notice as the device layer reports it; the flags argument is dropped here.
struct Notice {
    HRESULT code;
    int kind;
    std::string text;
};
// Shared by the observer and the tests; SetUp clears it, and the fatal-path test also clears it
// for each case.
std::vector<Notice> Notices;

void RecordNotice(HRESULT code, int kind, const char* text, UINT)
{
    Notices.push_back({code, kind, text});
}

LRESULT QuietWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        return 0;  // the fatal notice's close must not destroy the test window
    return DefWindowProcA(window, message, wParam, lParam);
}

// Builds a display mode in the field order width, height, refresh rate, format; the refresh rate
// defaults to 60, so only the duplicate test needs to vary it.
D3DDISPLAYMODE Mode(UINT w, UINT h, D3DFORMAT format, UINT refresh = 60)
{
    return {w, h, refresh, format};
}

class DeviceEnumerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first drops scripts and recorded calls left by earlier tests, before the live
        // count is taken.
        D3D8ResetTesting();
        m_liveAtStart = D3D8LiveObjectCount();  // other suites' objects are not ours to count
        D3D8SelectBackend(D3D8_BACKEND_RECORDING);
        Notices.clear();
        SetDeviceNoticeObserver(RecordNotice);
        // A no-op sleep, so any wait the layer makes costs no time.
        SetDeviceSleepFunction([](DWORD) {});
        WNDCLASSA wc = {};
        wc.lpfnWndProc = QuietWindowProc;
        wc.lpszClassName = "DeviceEnumerationTest";
        RegisterClassA(&wc);
        m_window = CreateWindowExA(0, "DeviceEnumerationTest", "test", WS_OVERLAPPEDWINDOW, 0, 0, 700, 560,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        // Each test edits a copy of this default recording adapter and passes it to Start.
        m_adapter = D3D8DefaultRecordingAdapter();
    }

    void TearDown() override
    {
        // Direct3D is shut down while the observer is still installed, so a notice raised during
        // shutdown is still recorded; the device table is cleared last, and the final count check
        // fails if the test leaked a device object.
        ShutdownDirect3D();
        SetDeviceNoticeObserver(nullptr);
        SetDeviceSleepFunction(nullptr);
        DestroyWindow(m_window);
        ClearDeviceTable();
        EXPECT_EQ(D3D8LiveObjectCount(), m_liveAtStart);
        D3D8ResetTesting();
    }

    // Installs the adapters before InitDirect3D so that enumeration sees only them, and returns
    // the start-up result, which is 0 on success.
    HRESULT Start(const std::vector<D3D8RecordingAdapter>& adapters)
    {
        D3D8SetRecordingAdapters(adapters);
        return InitDirect3D(m_window);
    }
    HRESULT Start() { return Start({m_adapter}); }

    // Collects modes by index until GetDeviceMode reports none, so the result is the whole kept
    // list in table order.
    std::vector<DeviceModeInfo> Modes(UINT adapter, UINT device)
    {
        std::vector<DeviceModeInfo> modes;
        DeviceModeInfo mode;
        for (UINT i = 0; GetDeviceMode(adapter, device, i, &mode); i++)
            modes.push_back(mode);
        return modes;
    }

    int m_liveAtStart = 0;
    HWND m_window = nullptr;
    D3D8RecordingAdapter m_adapter;
};

TEST_F(DeviceEnumerationTest, SmallModesAndRefreshDuplicatesAreDroppedAndSixteenBitComesFirst)
{
    // Eight modes go in: 320x240, 640x400 and 512x768 are dropped as too small, and the 75 Hz
    // 640x480 is dropped as a duplicate of the 60 Hz one, which leaves four.
    m_adapter.modes = {
        Mode(320, 240, D3DFMT_X8R8G8B8),  Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_X8R8G8B8, 60),
        Mode(640, 480, D3DFMT_X8R8G8B8, 75), Mode(640, 400, D3DFMT_X8R8G8B8), Mode(512, 768, D3DFMT_X8R8G8B8),
        Mode(800, 600, D3DFMT_X8R8G8B8),  Mode(800, 600, D3DFMT_R5G6B5),
    };
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(GetAdapterCount(), 1u);
    ASSERT_EQ(GetAdapterDeviceCount(0), 2);  // HAL and REF
    const std::vector<DeviceModeInfo> modes = Modes(0, 0);
    // The 16-bit mode sorts ahead of every 32-bit mode, and the 32-bit modes then rise by size:
    // 640x480, 800x600, 1024x768.
    const UINT expected[][3] = {{800, 600, D3DFMT_R5G6B5},
                                {640, 480, D3DFMT_X8R8G8B8},
                                {800, 600, D3DFMT_X8R8G8B8},
                                {1024, 768, D3DFMT_X8R8G8B8}};
    ASSERT_EQ(modes.size(), 4u);
    for (size_t i = 0; i < modes.size(); i++) {
        EXPECT_EQ(modes[i].width, expected[i][0]) << i;
        EXPECT_EQ(modes[i].height, expected[i][1]) << i;
        EXPECT_EQ((UINT)modes[i].format, expected[i][2]) << i;
        // Every kept mode got D16, the first candidate that the depth test below shows being
        // tried.
        EXPECT_EQ(modes[i].depthStencilFormat, D3DFMT_D16);
    }
    // Out-of-range device and adapter numbers give -1 instead of a count, and index 4 is one past
    // the four kept modes, so GetDeviceMode returns 0.
    EXPECT_EQ(GetDeviceModeCount(0, 2), -1);
    EXPECT_EQ(GetDeviceModeCount(1, 0), -1);
    EXPECT_EQ(GetAdapterDeviceCount(1), -1);
    DeviceModeInfo unused;
    EXPECT_EQ(GetDeviceMode(0, 0, 4, &unused), 0);
    D3DCAPS8 caps;
    // Device 1 is the REF device; copying caps fails for a third device, which does not exist.
    EXPECT_TRUE(GetDeviceCapsCopy(0, 1, &caps));
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
    EXPECT_FALSE(GetDeviceCapsCopy(0, 2, &caps));
}

TEST_F(DeviceEnumerationTest, DefaultModeIsTheFirstSixteenBit800x600ElseTheLast800x600ElseTheFirst)
{
    // Case 1: the 16-bit 800x600 wins over the 32-bit one listed first. Case 2: there is no 16-bit
    // 800x600, so the later of the two 800x600 modes, A8R8G8B8, is chosen. Case 3: there is no
    // 800x600 at all, so the first mode after sorting, 640x480, is chosen although 1024x768 was
    // listed first.
    const struct {
        std::vector<D3DDISPLAYMODE> modes;
        UINT width, height;
        D3DFORMAT format;
    } cases[] = {
        {{Mode(800, 600, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_R5G6B5), Mode(640, 480, D3DFMT_R5G6B5)},
         800, 600, D3DFMT_R5G6B5},
        {{Mode(800, 600, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_A8R8G8B8), Mode(1024, 768, D3DFMT_X8R8G8B8)},
         800, 600, D3DFMT_A8R8G8B8},
        {{Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_X8R8G8B8)}, 640, 480, D3DFMT_X8R8G8B8},
    };
    for (const auto& c : cases) {
        m_adapter.modes = c.modes;
        // All three formats are allowed, so no mode is lost to format filtering.
        m_adapter.hal.displayFormats = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
        ASSERT_EQ(Start(), 0);
        const DeviceModeInfo* mode = GetCurrentMode();
        EXPECT_EQ(mode->width, c.width);
        EXPECT_EQ(mode->height, c.height);
        EXPECT_EQ(mode->format, c.format);
        // Shutting down between cases makes each Start enumerate from scratch.
        ShutdownDirect3D();
    }
}

TEST_F(DeviceEnumerationTest, VertexProcessingFollowsTheCapabilities)
{
    // Hardware transform and lighting plus a pure device gives 0x50, and hardware T&L alone gives
    // 0x40; a pure-device bit without T&L is ignored and gives the same 0x20 as no caps at all.
    const struct {
        DWORD devCaps;
        DWORD behavior;
    } cases[] = {
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE, 0x50},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0x40},
        {D3DDEVCAPS_PUREDEVICE, 0x20},
        {0, 0x20},
    };
    for (const auto& c : cases) {
        m_adapter.hal.caps.DevCaps = c.devCaps;
        ASSERT_EQ(Start(), 0);
        for (const DeviceModeInfo& mode : Modes(0, 0))
            EXPECT_EQ(mode.behaviorFlags, c.behavior) << c.devCaps;
        const std::vector<D3D8Call> creates = D3D8GetCallsOfKind(D3D8_CALL_CREATE_DEVICE);
        ASSERT_FALSE(creates.empty());
        // The same flags reach CreateDevice as its third argument; clearing calls at the end of
        // each pass keeps this list to the current case.
        EXPECT_EQ(creates.back().args[2], c.behavior);
        ShutdownDirect3D();
        D3D8ClearCalls();
    }
}

TEST_F(DeviceEnumerationTest, DepthCandidatesAreTriedInOrderWithoutD15S1)
{
    // One mode, one format and only D32 supported on the HAL; with no REF device, every depth
    // check recorded here belongs to the HAL path.
    m_adapter.modes = {Mode(640, 480, D3DFMT_X8R8G8B8)};
    m_adapter.hal.displayFormats = {D3DFMT_X8R8G8B8};
    m_adapter.hal.depthFormats = {D3DFMT_D32};
    m_adapter.ref.present = false;
    ASSERT_EQ(Start(), 0);
    std::vector<uint32_t> tried;
    // args[1] is the device type and args[5] is the format being checked.
    for (const D3D8Call& call : D3D8GetCallsOfKind(D3D8_CALL_CHECK_DEVICE_FORMAT))
        if (call.args[1] == D3DDEVTYPE_HAL)
            tried.push_back(call.args[5]);
    // Candidates are tried from D16 to D32 and D15S1 is never asked for; the first supported one,
    // here the last, is stored in the mode and used for the automatic depth buffer.
    EXPECT_EQ(tried, (std::vector<uint32_t>{D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32}));
    EXPECT_EQ(GetCurrentMode()->depthStencilFormat, D3DFMT_D32);
    EXPECT_EQ(D3D8GetPresentParameters(GetDevice()).AutoDepthStencilFormat, D3DFMT_D32);
}

TEST_F(DeviceEnumerationTest, NoUsableDeviceAndNoWindowedDeviceAreFatal)
{
    // Each copy breaks both devices in the same way, so neither HAL nor REF is usable: no depth
    // format, no windowed rendering through Caps2, or display formats that lack the desktop's
    // format.
    D3D8RecordingAdapter noDepth = m_adapter;
    noDepth.hal.depthFormats.clear();
    noDepth.ref.depthFormats.clear();
    D3D8RecordingAdapter noWindow = m_adapter;
    noWindow.hal.caps.Caps2 = 0;
    noWindow.ref.caps.Caps2 = 0;
    D3D8RecordingAdapter noDesktopFormat = m_adapter;
    noDesktopFormat.hal.displayFormats = {D3DFMT_R5G6B5};
    noDesktopFormat.ref.displayFormats = {D3DFMT_R5G6B5};
    const struct {
        std::vector<D3D8RecordingAdapter> adapters;
        HRESULT code;
        const char* text;
    } cases[] = {
        {{}, DEVERR_NO_COMPATIBLE_DEVICE, "Could not find any compatible Direct3D\ndevices."},
        {{noDepth}, DEVERR_NO_COMPATIBLE_DEVICE, "Could not find any compatible Direct3D\ndevices."},
        {{noWindow}, DEVERR_NO_WINDOWED_DEVICE, "This sample cannot run in a desktop\nwindow"},
        {{noDesktopFormat}, DEVERR_NO_WINDOWED_DEVICE, "This sample cannot run in a desktop\nwindow"},
    };
    for (const auto& c : cases) {
        Notices.clear();
        // A fatal start returns its code, leaves no Direct3D object and no device, never calls
        // CreateDevice, and raises exactly one fatal notice; rfind at position 0 checks how the
        // text starts.
        EXPECT_EQ(Start(c.adapters), c.code);
        EXPECT_EQ(GetDirect3D(), nullptr);
        EXPECT_EQ(GetDevice(), nullptr);
        ASSERT_EQ(Notices.size(), 1u);
        EXPECT_EQ(Notices[0].kind, DEVICE_NOTICE_FATAL);
        EXPECT_EQ(Notices[0].text.rfind(c.text, 0), 0u) << Notices[0].text;
        EXPECT_EQ(D3D8CountCalls(D3D8_CALL_CREATE_DEVICE), 0u);
    }
}

TEST_F(DeviceEnumerationTest, AReferenceStartNamesWhyNoHardwareDeviceWasUsed)
{
    // Each copy breaks only the HAL, so start-up succeeds on REF, and a single reference notice
    // names the HAL's defect by its own code.
    D3D8RecordingAdapter noHal = m_adapter;
    noHal.hal.present = false;
    D3D8RecordingAdapter halNoModes = m_adapter;
    halNoModes.hal.depthFormats.clear();
    D3D8RecordingAdapter halNoWindow = m_adapter;
    halNoWindow.hal.caps.Caps2 = 0;
    D3D8RecordingAdapter halNoDesktop = m_adapter;
    halNoDesktop.hal.displayFormats = {D3DFMT_R5G6B5};
    const struct {
        D3D8RecordingAdapter adapter;
        std::vector<HRESULT> depthChecks;  // scripted CheckDeviceFormat results
        HRESULT code;
    } cases[] = {
        {noHal, {}, DEVERR_NO_HARDWARE_DEVICE},
        {halNoModes, {}, DEVERR_HAL_NO_MODES},
        {halNoWindow, {}, DEVERR_HAL_NO_WINDOW},
        {halNoDesktop, {}, DEVERR_HAL_NO_DESKTOP_WINDOW},
        // The desktop format passes on the HAL but finds no depth format.
        {m_adapter, std::vector<HRESULT>(5, D3DERR_NOTAVAILABLE), DEVERR_HAL_DESKTOP_UNUSABLE},
    };
    for (const auto& c : cases) {
        Notices.clear();
        // In the last case the five scripted failures, one per depth candidate, are taken by the
        // HAL's checks; the other cases install an empty script.
        D3D8ScriptResults(D3D8_CALL_CHECK_DEVICE_FORMAT, c.depthChecks);
        ASSERT_EQ(Start({c.adapter}), 0);
        EXPECT_EQ(GetCurrentDevice()->deviceType, D3DDEVTYPE_REF);
        ASSERT_EQ(Notices.size(), 1u);
        EXPECT_EQ(Notices[0].code, c.code);
        EXPECT_EQ(Notices[0].kind, DEVICE_NOTICE_REFERENCE);
        EXPECT_NE(Notices[0].text.find("\n\nSwitching to the reference rasterizer,\n"), std::string::npos);
        const std::vector<D3D8Call> creates = D3D8GetCallsOfKind(D3D8_CALL_CREATE_DEVICE);
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].args[1], (uint32_t)D3DDEVTYPE_REF);
        // The REF device is created once, with the same 0x20 flags that a device without hardware
        // T&L gets.
        EXPECT_EQ(creates[0].args[2], 0x20u);
        ShutdownDirect3D();
        D3D8ClearCalls();
    }
}

TEST_F(DeviceEnumerationTest, AnUnusableAdapterIsSkippedAndTheNextKeepsItsNumber)
{
    // Clearing both display format lists makes the first adapter unusable, so it is left out of
    // the table entirely.
    D3D8RecordingAdapter unusable = m_adapter;
    unusable.hal.displayFormats.clear();
    unusable.ref.displayFormats.clear();
    ASSERT_EQ(Start({unusable, m_adapter}), 0);
    EXPECT_EQ(GetAdapterCount(), 1u);
    // The only record keeps ordinal 1, the Direct3D number of the adapter it came from.
    EXPECT_EQ(GetAdapterTable()[0].ordinal, 1u);
    const std::vector<D3D8Call> creates = D3D8GetCallsOfKind(D3D8_CALL_CREATE_DEVICE);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].args[0], 1u);  // the Direct3D adapter number, not the record index
}

}  // namespace
