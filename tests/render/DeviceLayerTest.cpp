// The device layer over the recording device: creation for the window and
// the fallback to the reference device, the lost / not-reset / fine sequence
// with the callbacks around Reset, the windowed / full-screen switch and its
// failure, the notices, shutdown and the buffer calls.
#include <gtest/gtest.h>

#include <string>  // Required for: notice texts
#include <vector>  // Required for: recorded events

#include "platform/d3d8/D3D8Testing.h"
#include "platform/win32/Win32.h"
#include "render/DeviceEnumeration.h"
#include "render/DeviceLayer.h"
#include "render/IndexBuffer.h"
#include "render/VertexBuffer.h"
#include "tests/support/LogCapture.h"

namespace {

// One notice as the observer receives it, including the message-box flags chosen for its kind.
struct Notice {
    HRESULT code;
    int kind;
    std::string text;
    UINT flags;
};

// A shared log of what the layer does outside Direct3D; SetUp resets it, and some tests reset it
// partway so that only the steps under test are compared.
struct Recorder {
    std::vector<Notice> notices;
    std::vector<std::string> events;  // callbacks, sleeps, WM_CLOSE in order
};
Recorder Seen;

void RecordNotice(HRESULT code, int kind, const char* text, UINT flags)
{
    Seen.notices.push_back({code, kind, text, flags});
}

// Records the wait instead of sleeping, so a device-loss sequence runs at once and its waits can
// be counted.
void RecordSleep(DWORD ms)
{
    Seen.events.push_back("sleep " + std::to_string(ms));
}

// Logs how many Reset calls have been made so far; reading 0 here and 1 in the after callback
// shows the two callbacks run on either side of Reset.
void BeforeReset()
{
    Seen.events.push_back("before, resets so far " + std::to_string(D3D8CountCalls(D3D8_CALL_RESET)));
}

void AfterReset()
{
    Seen.events.push_back("after, resets so far " + std::to_string(D3D8CountCalls(D3D8_CALL_RESET)));
}

// Logs WM_CLOSE and swallows it, so a fatal notice's close request is visible while the test
// window survives.
LRESULT RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        Seen.events.push_back("WM_CLOSE");
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Cast to LONG so it can be masked against the result of GetWindowLongA when the restored style is
// checked.
const LONG WINDOW_STYLE = (LONG)WS_OVERLAPPEDWINDOW;

class DeviceLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3D8ResetTesting();
        m_liveAtStart = D3D8LiveObjectCount();  // other suites' objects are not ours to count
        D3D8SelectBackend(D3D8_BACKEND_RECORDING);
        // The notices' boxes are recorded, never shown, whatever the environment says.
        Win32SetMessageBoxTestMode(true);
        Win32ClearMessageBoxRecords();
        Seen = Recorder();
        SetDeviceNoticeObserver(RecordNotice);
        SetDeviceSleepFunction(RecordSleep);
        SetBeforeResetCallback(BeforeReset);
        SetAfterResetCallback(AfterReset);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingWindowProc;
        wc.lpszClassName = "DeviceLayerTest";
        RegisterClassA(&wc);
        // The window is sized so that its client area is exactly 640 x 480, which becomes the
        // windowed back-buffer size.
        RECT rect = {0, 0, 640, 480};
        AdjustWindowRect(&rect, (DWORD)WINDOW_STYLE, FALSE);
        m_window = CreateWindowExA(0, "DeviceLayerTest", "test", (DWORD)WINDOW_STYLE, 10, 20,
                                   rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr,
                                   nullptr);
        ASSERT_NE(m_window, nullptr);
        // Kept to check that leaving full screen puts the window back where it was.
        GetWindowRect(m_window, &m_windowRect);
    }

    void TearDown() override
    {
        ShutdownDirect3D();
        SetDeviceNoticeObserver(nullptr);
        SetDeviceSleepFunction(nullptr);
        SetBeforeResetCallback(nullptr);
        SetAfterResetCallback(nullptr);
        // Releases any cursor clip left by a full-screen switch before the window is destroyed.
        ClipCursor(nullptr);
        DestroyWindow(m_window);
        ClearDeviceTable();
        Win32ClearMessageBoxRecords();
        Win32SetMessageBoxTestMode(false);
        // Fails the test if any device, buffer or surface outlived it.
        EXPECT_EQ(D3D8LiveObjectCount(), m_liveAtStart);
        D3D8ResetTesting();
    }

    // Index of the first 1024 x 768 X8R8G8B8 mode of the current device.
    UINT FullScreenMode()
    {
        DeviceModeInfo mode;
        // Searches the current adapter's current device; if no such mode exists, the failure is
        // recorded and index 0 is returned so the test can go on.
        for (UINT i = 0; GetDeviceMode(GetCurrentAdapterIndex(), GetCurrentAdapter()->currentDevice, i, &mode); i++)
            if (mode.width == 1024 && mode.height == 768 && mode.format == D3DFMT_X8R8G8B8)
                return i;
        ADD_FAILURE() << "no 1024 x 768 mode";
        return 0;
    }

    int m_liveAtStart = 0;
    HWND m_window = nullptr;
    RECT m_windowRect = {};
};

TEST_F(DeviceLayerTest, StartsWindowedAtTheClientSizeInTheDesktopFormat)
{
    // Counted before start-up, so the back-buffer surface read during InitDirect3D can be shown to
    // be given back.
    const int poolAtStart = D3D8LiveDefaultPoolCount();
    ASSERT_EQ(InitDirect3D(m_window), 0);
    ASSERT_NE(GetDevice(), nullptr);
    EXPECT_TRUE(IsDeviceWindowed());
    EXPECT_EQ(GetBackBufferWidth(), 640u);
    EXPECT_EQ(GetBackBufferHeight(), 480u);
    const D3DPRESENT_PARAMETERS p = D3D8GetPresentParameters(GetDevice());
    EXPECT_TRUE(p.Windowed);
    // The device is windowed, so the back-buffer format is the desktop's format.
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_TRUE(p.EnableAutoDepthStencil);
    EXPECT_EQ(p.hDeviceWindow, m_window);
    EXPECT_EQ(D3D8GetBehaviorFlags(GetDevice()), 0x50u);
    EXPECT_TRUE(Seen.notices.empty());
    // The back-buffer surface was read and given back.
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_GET_BACK_BUFFER), 1u);
    EXPECT_EQ(D3D8LiveDefaultPoolCount(), poolAtStart);
}

TEST_F(DeviceLayerTest, AFailedHardwareDeviceFallsBackToTheReferenceDeviceWithANotice)
{
    // Only the first CreateDevice fails; the layer then tries REF, which succeeds.
    D3D8ScriptResults(D3D8_CALL_CREATE_DEVICE, {E_OUTOFMEMORY});
    ASSERT_EQ(InitDirect3D(m_window), 0);
    const std::vector<D3D8Call> creates = D3D8GetCallsOfKind(D3D8_CALL_CREATE_DEVICE);
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].args[1], (uint32_t)D3DDEVTYPE_HAL);
    EXPECT_EQ(creates[1].args[1], (uint32_t)D3DDEVTYPE_REF);
    EXPECT_EQ(creates[1].args[2], 0x20u);
    EXPECT_EQ(GetCurrentDevice()->deviceType, D3DDEVTYPE_REF);
    ASSERT_EQ(Seen.notices.size(), 1u);
    EXPECT_EQ(Seen.notices[0].kind, DEVICE_NOTICE_REFERENCE);
    // The notice text is the error's own text followed by the switching paragraph, and its flags
    // add a warning icon.
    EXPECT_EQ(Seen.notices[0].text, "Not enough memory.\n\nSwitching to the reference rasterizer,\na software device "
                                    "that implements the entire\nDirect3D feature set, but runs very slowly.");
    EXPECT_EQ(Seen.notices[0].flags, (UINT)(MB_OK | MB_ICONWARNING));
}

TEST_F(DeviceLayerTest, FinalCreationFailureIsFatalClosesTheWindowAndForgetsDirect3D)
{
    // Both the HAL attempt and the REF attempt fail, so the reference notice is followed by a
    // fatal one, and InitDirect3D returns the last failure code.
    D3D8ScriptResults(D3D8_CALL_CREATE_DEVICE, {D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY});
    EXPECT_EQ(InitDirect3D(m_window), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(GetDirect3D(), nullptr);
    EXPECT_EQ(GetDevice(), nullptr);
    ASSERT_EQ(Seen.notices.size(), 2u);
    EXPECT_EQ(Seen.notices[1].kind, DEVICE_NOTICE_FATAL);
    EXPECT_EQ(Seen.notices[1].text, "Not enough video memory.\n\nThis application will now exit.");
    EXPECT_EQ(Seen.notices[1].flags, (UINT)(MB_OK | MB_ICONERROR));
    // The fatal notice asks the window to close; the recording procedure logged exactly one
    // WM_CLOSE and nothing else.
    EXPECT_EQ(Seen.events, (std::vector<std::string>{"WM_CLOSE"}));
    ShutdownDirect3D();  // nothing left to release
}

TEST_F(DeviceLayerTest, LostThenNotResetThenFine)
{
    ASSERT_EQ(InitDirect3D(m_window), 0);
    // Frame by frame: the first Begin waits 2000 ms and reports DEVICELOST; the second waits
    // again, resets between the two callbacks and reports DEVICENOTRESET without starting a scene;
    // only the third begins a scene.
    D3D8SimulateDeviceLoss(GetDevice(), 1);
    D3D8ClearCalls();
    EXPECT_EQ(BeginDeviceFrame(), D3DERR_DEVICELOST);
    EXPECT_EQ(Seen.events, (std::vector<std::string>{"sleep 2000"}));
    EXPECT_EQ(BeginDeviceFrame(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(Seen.events, (std::vector<std::string>{"sleep 2000", "sleep 2000", "before, resets so far 0",
                                                     "after, resets so far 1"}));
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_BEGIN_SCENE), 0u);
    EXPECT_EQ(BeginDeviceFrame(), D3D_OK);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_BEGIN_SCENE), 1u);
    EXPECT_EQ(EndDeviceFrame(), D3D_OK);
    EXPECT_EQ(PresentDeviceFrame(), D3D_OK);
    EXPECT_EQ(Seen.events.size(), 4u);  // no further waits
    // The layer's screen size is not changed by a reset.
    EXPECT_EQ(GetBackBufferWidth(), 640u);
}

TEST_F(DeviceLayerTest, AFailedResetIsPassedOnWithoutTheAfterCallback)
{
    ASSERT_EQ(InitDirect3D(m_window), 0);
    // A default-pool buffer that nobody releases makes the device refuse.
    IDirect3DVertexBuffer8* kept = nullptr;
    ASSERT_EQ(GetDevice()->CreateVertexBuffer(28, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT, &kept), D3D_OK);
    D3D8SimulateDeviceLoss(GetDevice(), 0);
    // Reset fails with INVALIDCALL while the buffer lives; the error is returned unchanged and the
    // after callback does not run, so the log ends at the before event.
    EXPECT_EQ(BeginDeviceFrame(), D3DERR_INVALIDCALL);
    EXPECT_EQ(Seen.events, (std::vector<std::string>{"sleep 2000", "before, resets so far 0"}));
    kept->Release();
    // Once the buffer is gone the next frame resets successfully but still reports DEVICENOTRESET
    // for that frame, and the frame after it draws.
    EXPECT_EQ(BeginDeviceFrame(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(BeginDeviceFrame(), D3D_OK);
}

TEST_F(DeviceLayerTest, AWindowedResetTakesTheNewDesktopFormat)
{
    ASSERT_EQ(InitDirect3D(m_window), 0);
    D3D8RecordingAdapter adapter = D3D8DefaultRecordingAdapter();
    // The desktop format changes after start-up; a windowed reset reads it again instead of
    // reusing the one the device was created with.
    adapter.desktop.Format = D3DFMT_R5G6B5;
    D3D8SetRecordingAdapters({adapter});
    D3D8SimulateDeviceLoss(GetDevice(), 0);
    EXPECT_EQ(BeginDeviceFrame(), D3DERR_DEVICENOTRESET);
    const std::vector<D3D8Call> resets = D3D8GetCallsOfKind(D3D8_CALL_RESET);
    ASSERT_EQ(resets.size(), 1u);
    // args[2] of Reset is the back-buffer format.
    EXPECT_EQ(resets[0].args[2], (uint32_t)D3DFMT_R5G6B5);
    EXPECT_EQ(D3D8GetPresentParameters(GetDevice()).BackBufferFormat, D3DFMT_R5G6B5);
}

TEST_F(DeviceLayerTest, SwitchingToFullScreenAndBack)
{
    ASSERT_EQ(InitDirect3D(m_window), 0);
    // The 1024 x 768 mode is selected first, because SwitchFullscreen uses the selected mode.
    SelectDeviceMode(GetCurrentAdapterIndex(), GetCurrentAdapter()->currentDevice, FullScreenMode());
    ASSERT_EQ(SwitchFullscreen(), 0);
    EXPECT_FALSE(IsDeviceWindowed());
    EXPECT_EQ(GetBackBufferWidth(), 1024u);
    EXPECT_EQ(GetBackBufferHeight(), 768u);
    D3DPRESENT_PARAMETERS p = D3D8GetPresentParameters(GetDevice());
    EXPECT_FALSE(p.Windowed);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    // Full screen replaces the window's style and clips the cursor to the window's rectangle.
    EXPECT_EQ((uint32_t)GetWindowLongA(m_window, GWL_STYLE), 0x90080000u);
    RECT clip, window;
    GetClipCursor(&clip);
    GetWindowRect(m_window, &window);
    EXPECT_EQ(clip.left, window.left);
    EXPECT_EQ(clip.right, window.right);
    EXPECT_EQ(clip.bottom, window.bottom);

    // Switching again returns to the window at its saved size and position and releases the cursor
    // clip, which then covers the whole screen.
    ASSERT_EQ(SwitchFullscreen(), 0);
    EXPECT_TRUE(IsDeviceWindowed());
    EXPECT_EQ(GetBackBufferWidth(), 640u);
    p = D3D8GetPresentParameters(GetDevice());
    EXPECT_TRUE(p.Windowed);
    EXPECT_EQ(p.BackBufferWidth, 640u);
    EXPECT_EQ(GetWindowLongA(m_window, GWL_STYLE) & WINDOW_STYLE, WINDOW_STYLE);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, GetSystemMetrics(SM_CXSCREEN));  // released again
    GetWindowRect(m_window, &window);
    EXPECT_EQ(window.left, m_windowRect.left);
    EXPECT_EQ(window.right - window.left, m_windowRect.right - m_windowRect.left);
    // Each switch reset the device once, with the callbacks around it.
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_RESET), 2u);
    EXPECT_EQ(Seen.events.size(), 4u);
}

TEST_F(DeviceLayerTest, AFailedSwitchToFullScreenGoesBackToTheWindow)
{
    ASSERT_EQ(InitDirect3D(m_window), 0);
    SelectDeviceMode(GetCurrentAdapterIndex(), GetCurrentAdapter()->currentDevice, FullScreenMode());
    // Only the first Reset, the full-screen one, fails; the fallback reset to the window succeeds.
    D3D8ScriptResults(D3D8_CALL_RESET, {D3DERR_NOTAVAILABLE});
    // The switch reports E_FAIL yet leaves a working windowed 640 x 480 device.
    EXPECT_EQ(SwitchFullscreen(), E_FAIL);
    EXPECT_TRUE(IsDeviceWindowed());
    EXPECT_EQ(GetBackBufferWidth(), 640u);
    EXPECT_EQ(GetBackBufferHeight(), 480u);
    const std::vector<D3D8Call> resets = D3D8GetCallsOfKind(D3D8_CALL_RESET);
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].args[3], 0u);  // the full-screen attempt
    EXPECT_EQ(resets[1].args[3], 1u);  // back to the window
    // args[0] is the width, so the fallback restores the windowed 640.
    EXPECT_EQ(resets[1].args[0], 640u);
    EXPECT_EQ(GetWindowLongA(m_window, GWL_STYLE) & WINDOW_STYLE, WINDOW_STYLE);
    // The next frames begin normally; no reset is retried.
    EXPECT_EQ(BeginDeviceFrame(), D3D_OK);
    EXPECT_EQ(EndDeviceFrame(), D3D_OK);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_RESET), 2u);
}

TEST_F(DeviceLayerTest, LeavingFullScreenOnADeviceThatCannotWindowRecreatesAWindowedOne)
{
    // The HAL draws only full screen; the REF device presents into the window.
    D3D8RecordingAdapter adapter = D3D8DefaultRecordingAdapter();
    // With Caps2 cleared the HAL cannot render in a window, so start-up picks REF.
    adapter.hal.caps.Caps2 = 0;
    const struct {
        bool extraReference;
        size_t fatalNotices;
    } cases[] = {{false, 0}, {true, 1}};
    // Both cases leave full screen the same way; in the second, an extra reference keeps the old
    // device alive, so its release fails and raises one fatal RELEASE_FAILED notice, yet a new
    // windowed device is still made.
    for (const auto& c : cases) {
        D3D8SetRecordingAdapters({adapter});
        ASSERT_EQ(InitDirect3D(m_window), 0);
        // Drops the REF notice from start-up so that only the switch's notices are counted.
        Seen = Recorder();
        ASSERT_EQ(GetCurrentDevice()->deviceType, D3DDEVTYPE_REF);
        SelectDeviceMode(0, 0, FullScreenMode());  // the HAL's full-screen mode
        ASSERT_EQ(SwitchFullscreen(), 0);
        EXPECT_FALSE(IsDeviceWindowed());
        IDirect3DDevice8* old = GetDevice();
        if (c.extraReference)
            old->AddRef();
        // Calls are cleared so that only the switch back to the window is inspected.
        D3D8ClearCalls();

        EXPECT_EQ(SwitchFullscreen(), 0);
        EXPECT_TRUE(IsDeviceWindowed());
        EXPECT_EQ(GetCurrentDevice()->deviceType, D3DDEVTYPE_REF);
        EXPECT_NE(GetDevice(), nullptr);
        const std::vector<D3D8Call> creates = D3D8GetCallsOfKind(D3D8_CALL_CREATE_DEVICE);
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].args[1], (uint32_t)D3DDEVTYPE_REF);
        // args[5] is the windowed flag of CreateDevice.
        EXPECT_EQ(creates[0].args[5], 1u);  // windowed
        size_t fatal = 0;
        for (const Notice& n : Seen.notices)
            if (n.code == DEVERR_RELEASE_FAILED && n.kind == DEVICE_NOTICE_FATAL)
                fatal++;
        EXPECT_EQ(fatal, c.fatalNotices);
        if (c.extraReference) {
            // Dropping the test's own reference destroys the old device, which shows the layer had
            // released its own reference.
            EXPECT_EQ(old->Release(), 0u);
        }
        // Shut down inside the loop so the second case starts from a fresh initialisation.
        ShutdownDirect3D();
    }
}

TEST_F(DeviceLayerTest, TheNullReferenceDeviceIsCreatedAfterAWarning)
{
    D3D8RecordingAdapter adapter = D3D8DefaultRecordingAdapter();
    // A device with the null-reference cap is still created, but only after a warning that carries
    // the code's standard text.
    adapter.hal.caps.PrimitiveMiscCaps = D3DPMISCCAPS_NULLREFERENCE;
    D3D8SetRecordingAdapters({adapter});
    ASSERT_EQ(InitDirect3D(m_window), 0);
    ASSERT_EQ(Seen.notices.size(), 1u);
    EXPECT_EQ(Seen.notices[0].code, DEVERR_NULL_REFERENCE_DEVICE);
    EXPECT_EQ(Seen.notices[0].kind, DEVICE_NOTICE_WARNING);
    EXPECT_EQ(Seen.notices[0].text, GetDeviceErrorText(DEVERR_NULL_REFERENCE_DEVICE));
    EXPECT_NE(GetDevice(), nullptr);
    EXPECT_TRUE(Seen.events.empty());  // no WM_CLOSE
}

TEST_F(DeviceLayerTest, NoticesCarryTheTextOfTheirCodeAndKind)
{
    // Each kind picks its icon: fatal notices use MB_ICONERROR and end with the exit line, while
    // reference and warning notices use MB_ICONWARNING and lack it; MB_OK is zero, so the flags
    // compare equal to the icon alone.
    const struct {
        HRESULT code;
        int kind;
        const char* start;
        UINT flags;
    } cases[] = {
        {DEVERR_NO_DIRECT3D, DEVICE_NOTICE_FATAL, "Could not initialize Direct3D. You may\n", MB_ICONERROR},
        {DEVERR_NO_HARDWARE_DEVICE, DEVICE_NOTICE_REFERENCE, "No hardware-accelerated Direct3D devices\nwere found.",
         MB_ICONWARNING},
        {DEVERR_HAL_NO_MODES, DEVICE_NOTICE_REFERENCE, "This sample requires functionality that is\n",
         MB_ICONWARNING},
        {DEVERR_RELEASE_FAILED, DEVICE_NOTICE_FATAL, "A D3D object has a non-zero reference\n", MB_ICONERROR},
        {DEVERR_NULL_REFERENCE_DEVICE, DEVICE_NOTICE_WARNING, "Warning: Nothing will be rendered.\n", MB_ICONWARNING},
        {E_FAIL, DEVICE_NOTICE_WARNING, "Generic application error. Enable\ndebug output for detailed information.",
         MB_ICONWARNING},
    };
    for (const auto& c : cases) {
        Seen.notices.clear();
        // ReportDeviceError hands back the code it was given, so a caller can return its result
        // directly.
        EXPECT_EQ(ReportDeviceError(c.code, c.kind), c.code);
        ASSERT_EQ(Seen.notices.size(), 1u);
        EXPECT_EQ(Seen.notices[0].text.rfind(c.start, 0), 0u) << Seen.notices[0].text;
        EXPECT_EQ(Seen.notices[0].flags, c.flags);
        const bool exits = Seen.notices[0].text.find("\n\nThis application will now exit.") != std::string::npos;
        EXPECT_EQ(exits, c.kind == DEVICE_NOTICE_FATAL);
    }
    // The null-reference text ends in a newline.
    EXPECT_EQ(std::string(GetDeviceErrorText(DEVERR_NULL_REFERENCE_DEVICE)).back(), '\n');
    // The box goes out with no owner and no caption of its own.
    const std::vector<MessageBoxRecord>& boxes = Win32GetMessageBoxRecords();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().owner, nullptr);
    EXPECT_FALSE(boxes.back().captionGiven);
}

TEST_F(DeviceLayerTest, ShutdownLogsADeviceThatIsStillReferenced)
{
    ASSERT_EQ(InitDirect3D(m_window), 0);
    // An extra reference keeps the device alive past shutdown.
    IDirect3DDevice8* extra = GetDevice();
    extra->AddRef();
    testsupport::LogCapture log;
    ShutdownDirect3D();
    EXPECT_EQ(GetDevice(), nullptr);
    EXPECT_EQ(GetDirect3D(), nullptr);
    // Shutdown still forgets both objects and logs one message with the count of devices still
    // referenced.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"D3D Closed down with 1 active devices!"}));
    // Release returning 0 shows the layer dropped its own reference despite the logged message.
    EXPECT_EQ(extra->Release(), 0u);
}

TEST_F(DeviceLayerTest, BufferCallsUseTheRecordsCountsWriteOnlyAndTheDefaultPool)
{
    ASSERT_EQ(InitDirect3D(m_window), 0);
    // The records are filled by hand, so the device calls use exactly these counts.
    CVertexBuffer vertices;
    vertices.m_vertexCount = 4;
    vertices.m_stride = 28;
    vertices.m_fvf = 0x144;
    ASSERT_EQ(CreateDeviceVertexBuffer(&vertices), D3D_OK);
    CIndexBuffer indices;
    indices.m_indexCount = 6;
    ASSERT_EQ(CreateDeviceIndexBuffer(&indices), D3D_OK);
    const D3D8Call vbCall = D3D8GetCallsOfKind(D3D8_CALL_CREATE_VERTEX_BUFFER).at(0);
    // 4 vertices * 28 bytes = 112, passed as the size along with the record's FVF.
    EXPECT_EQ(vbCall.args[0], 112u);
    EXPECT_EQ(vbCall.args[1], (uint32_t)D3DUSAGE_WRITEONLY);
    EXPECT_EQ(vbCall.args[2], 0x144u);
    EXPECT_EQ(vbCall.args[3], (uint32_t)D3DPOOL_DEFAULT);
    const D3D8Call ibCall = D3D8GetCallsOfKind(D3D8_CALL_CREATE_INDEX_BUFFER).at(0);
    // 6 indices of 16 bits each = 12 bytes.
    EXPECT_EQ(ibCall.args[0], 12u);
    EXPECT_EQ(ibCall.args[2], (uint32_t)D3DFMT_INDEX16);

    // The range does not narrow the lock: the pointer is the buffer's start.
    BYTE* data = LockDeviceVertexBuffer(&vertices, 2, 4);
    ASSERT_NE(data, nullptr);
    // Byte 111 is the last of the 112, in reach only because the pointer is the buffer's start.
    data[111] = 7;
    EXPECT_EQ(UnlockDeviceVertexBuffer(&vertices), D3D_OK);
    EXPECT_EQ(D3D8GetVertexBufferBytes(vertices.m_buffer).at(111), 7);
    const D3D8Call lock = D3D8GetCallsOfKind(D3D8_CALL_LOCK_VERTEX_BUFFER).at(0);
    // Offset and size are both 0, which locks the whole buffer.
    EXPECT_EQ(lock.args[0], 0u);
    EXPECT_EQ(lock.args[1], 0u);
    WORD* index = LockDeviceIndexBuffer(&indices, 0, 6);
    ASSERT_NE(index, nullptr);
    index[5] = 3;
    UnlockDeviceIndexBuffer(&indices);

    D3D8ScriptResults(D3D8_CALL_LOCK_VERTEX_BUFFER, {D3DERR_INVALIDCALL});
    // A scripted lock failure gives nullptr instead of a pointer.
    EXPECT_EQ(LockDeviceVertexBuffer(&vertices, 0, 0), nullptr);
    // A count whose byte size does not fit 32 bits is refused, not wrapped.
    CVertexBuffer huge;
    // 0x10000000 * 32 = 0x200000000 bytes, a size that needs 34 bits.
    huge.m_vertexCount = 0x10000000;
    huge.m_stride = 32;
    EXPECT_EQ(CreateDeviceVertexBuffer(&huge), D3DERR_INVALIDCALL);
    EXPECT_EQ(huge.m_buffer, nullptr);

    // The device buffers are released here so that TearDown's live-object count gets back to its
    // starting value.
    vertices.m_buffer->Release();
    vertices.m_buffer = nullptr;
    indices.m_buffer->Release();
    indices.m_buffer = nullptr;
}

// The same recovery on the GL backend, with a default-pool buffer that the
// callbacks release and rebuild as the renderer does.
IDirect3DVertexBuffer8* GlBuffer = nullptr;

// Logs the before event, then frees the default-pool buffer so that a live buffer does not make
// the device refuse the reset.
void ReleaseGlBuffer()
{
    BeforeReset();
    if (GlBuffer)
        GlBuffer->Release();
    GlBuffer = nullptr;
}

// Logs the after event and creates a fresh 28-byte buffer on the reset device.
void RebuildGlBuffer()
{
    AfterReset();
    GetDevice()->CreateVertexBuffer(28, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT, &GlBuffer);
}

TEST_F(DeviceLayerTest, TheGlDeviceRecoversFromALossAndSwitchesToFullScreen)
{
    // The GL backend replaces the recording device, and these callbacks manage the test's own
    // buffer around each reset.
    D3D8SelectBackend(D3D8_BACKEND_GL);
    SetBeforeResetCallback(ReleaseGlBuffer);
    SetAfterResetCallback(RebuildGlBuffer);
    ASSERT_EQ(InitDirect3D(m_window), 0);
    ASSERT_EQ(GetDevice()->CreateVertexBuffer(28, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT, &GlBuffer), D3D_OK);

    D3D8SimulateDeviceLoss(GetDevice(), 1);
    EXPECT_EQ(BeginDeviceFrame(), D3DERR_DEVICELOST);
    EXPECT_EQ(BeginDeviceFrame(), D3DERR_DEVICENOTRESET);
    // The after callback has rebuilt the buffer by the end of the reset frame.
    ASSERT_NE(GlBuffer, nullptr);
    ASSERT_EQ(BeginDeviceFrame(), D3D_OK);
    // The clear colour is read back from the centre pixel to show that the GL backend really draws
    // after the reset.
    EXPECT_EQ(ClearDevice(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF804020, 1.0f), D3D_OK);
    EXPECT_EQ(EndDeviceFrame(), D3D_OK);
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(D3D8ReadBackBuffer(GetDevice(), &pixels, &w, &h));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(pixels[(size_t)h / 2 * w + w / 2], 0xFF804020u);
    EXPECT_EQ(PresentDeviceFrame(), D3D_OK);

    // Goes to full screen at 1024 x 768 and back again; the window's client area returns to 640
    // wide.
    SelectDeviceMode(GetCurrentAdapterIndex(), GetCurrentAdapter()->currentDevice, FullScreenMode());
    ASSERT_EQ(SwitchFullscreen(), 0);
    EXPECT_EQ(D3D8GetPresentParameters(GetDevice()).BackBufferWidth, 1024u);
    ASSERT_EQ(BeginDeviceFrame(), D3D_OK);
    EXPECT_EQ(ClearDevice(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f), D3D_OK);
    EXPECT_EQ(EndDeviceFrame(), D3D_OK);
    EXPECT_EQ(PresentDeviceFrame(), D3D_OK);
    ASSERT_EQ(SwitchFullscreen(), 0);
    EXPECT_EQ(D3D8GetPresentParameters(GetDevice()).BackBufferWidth, 640u);
    RECT client;
    GetClientRect(m_window, &client);
    EXPECT_EQ(client.right, 640);

    // Released by hand so that nothing outlives the test.
    GlBuffer->Release();
    GlBuffer = nullptr;
}

}  // namespace
