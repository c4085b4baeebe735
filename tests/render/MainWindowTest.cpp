// The main window on the headless SDL driver: creation, the hook list, the
// pause and resume of the clock and sound, the system cursor, the close button.
#include <gtest/gtest.h>

#include <SDL.h>  // Required for: SDL_PushEvent, SDL_GetWindowTitle

#include <cstring>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/SystemTimer.h"
#include "platform/win32/WindowInternal.h"
#include "render/MainWindow.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"

namespace {

// One entry per hook call: which hook ran and the message it received.
struct Seen {
    const char* hook;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_seen;
// Hooks are plain functions, so a hook that must reach the window under test does it through this
// pointer, set in SetUp.
CMainWindow* g_window = nullptr;

// A returns 1 while B and C return 0. The tests still see B and C run after A, so a nonzero result
// does not stop the rest of the list.
LRESULT HookA(HWND, UINT m, WPARAM w, LPARAM l)
{
    g_seen.push_back({"A", m, w, l});
    return 1;
}
LRESULT HookB(HWND, UINT m, WPARAM w, LPARAM l)
{
    g_seen.push_back({"B", m, w, l});
    return 0;
}
LRESULT HookC(HWND, UINT m, WPARAM w, LPARAM l)
{
    g_seen.push_back({"C", m, w, l});
    return 0;
}
// Takes B off the list from inside a dispatch.
LRESULT HookRemovesB(HWND, UINT m, WPARAM w, LPARAM l)
{
    g_seen.push_back({"R", m, w, l});
    // Removes another hook while the window is still walking its hook list for the current
    // message.
    g_window->RemoveMessageHook(HookB);
    return 0;
}

// Joins the hook letters in call order, e.g. "ABC" when A, B and C each ran once.
std::string Order()
{
    std::string s;
    for (const Seen& x : g_seen)
        s += x.hook;
    return s;
}

// Sound calls as they happen, with the clock's paused state at that moment.
std::vector<std::string> g_sound;
// Records the clock's paused state at the moment of each sound call, so the tests can tell whether
// the clock or the sound changed first.
void RecordPause()
{
    g_sound.push_back(std::string("pause, timer ") + (GetSystemTimer().IsPaused() ? "paused" : "running"));
}
void RecordResume()
{
    g_sound.push_back(std::string("resume, timer ") + (GetSystemTimer().IsPaused() ? "paused" : "running"));
}

using testsupport::FakeClock;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Win32SetMessageBoxTestMode(true);
        // Makes this fixture's window the one the static functions and the window procedure use.
        // The previous instance is restored in TearDown.
        m_previous = CMainWindow::ReplaceInstance(&m_window);
        g_window = &m_window;
        g_seen.clear();
        g_sound.clear();
        CMainWindow::SetSoundFunctions(RecordPause, RecordResume);
        // Set directly, because a test that minimises or moves may leave the shared system timer
        // paused.
        GetSystemTimer().m_paused = false;
    }
    void TearDown() override
    {
        if (IsWindow(m_window.m_window))
            DestroyWindow(m_window.m_window);
        // Drops queued messages a test left behind, so they cannot be dispatched into the next
        // test.
        Win32ResetMessageQueue();
        CMainWindow::SetSoundFunctions(nullptr, nullptr);
        CMainWindow::ReplaceInstance(m_previous);
        GetSystemTimer().m_paused = false;
        // Removes the fake clock a test installed from the shared timer.
        GetSystemTimer().SetClock(nullptr);
        g_window = nullptr;
    }
    CMainWindow m_window;
    CMainWindow* m_previous = nullptr;
};

TEST_F(MainWindowTest, CreateMakesAFixedWindowWithTheRequestedClientArea)
{
    m_window.AddMessageHook(HookA);  // sees what creation sends
    ASSERT_TRUE(m_window.Create(nullptr, "Plindor - puzzle / action / music", 1024, 768, nullptr));
    HWND hwnd = m_window.GetHandle();
    ASSERT_NE(hwnd, nullptr);

    RECT client, outer;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    ASSERT_TRUE(GetWindowRect(hwnd, &outer));
    EXPECT_EQ(client.right - client.left, 1024);
    EXPECT_EQ(client.bottom - client.top, 768);
    // Larger by the caption and the fixed frame of the style.
    EXPECT_EQ(outer.right - outer.left, 1024 + 6);
    EXPECT_EQ(outer.bottom - outer.top, 768 + 19 + 6);
    EXPECT_EQ((DWORD)GetWindowLongA(hwnd, GWL_STYLE), 0x10CA0000u);
    EXPECT_STREQ(SDL_GetWindowTitle(Win32GetSdlWindow(hwnd)), "Plindor - puzzle / action / music");

    WNDCLASSA wc;
    ASSERT_TRUE(GetClassInfoA(nullptr, "D3D Window", &wc));
    EXPECT_EQ(wc.lpfnWndProc, &MainWindowProc);
    EXPECT_EQ(wc.style, 0u);
    EXPECT_NE(wc.hCursor, nullptr);
    EXPECT_EQ(wc.hbrBackground, (HBRUSH)GetStockObject(WHITE_BRUSH));

    // Exactly one size message, for the client area.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, (UINT)WM_SIZE);
    EXPECT_EQ(g_seen[0].wParam, (WPARAM)SIZE_RESTORED);
    // WM_SIZE packs the height in the high word and the width in the low word: (768 << 16) | 1024.
    EXPECT_EQ(g_seen[0].lParam, (LPARAM)((768 << 16) | 1024));
    EXPECT_FALSE(m_window.IsMinimised());
}

// Creating a second window must not fail just because the window class already exists. A null
// title still yields a non-empty title of at most 31 characters.
TEST_F(MainWindowTest, ASecondWindowReusesTheClassAndAMissingTitleHasAFallback)
{
    CMainWindow first;
    ASSERT_TRUE(first.Create(nullptr, "first", 640, 480, nullptr));
    ASSERT_TRUE(m_window.Create(nullptr, nullptr, 640, 480, nullptr));
    const char* title = SDL_GetWindowTitle(Win32GetSdlWindow(m_window.GetHandle()));
    EXPECT_GT(strlen(title), 0u);
    EXPECT_LE(strlen(title), 31u);
    DestroyWindow(first.GetHandle());
}

TEST_F(MainWindowTest, CreateReportsAWindowThatCannotBeMade)
{
    testsupport::LogCapture log;
    EXPECT_FALSE(m_window.Create(nullptr, "x", 0, 0, nullptr));
    // Capture stops before the entries are read, so nothing logged while reading them is counted.
    log.Stop();
    EXPECT_EQ(m_window.GetHandle(), nullptr);
    std::vector<std::string> errors;
    for (const testsupport::LogCapture::Entry& e : log.Entries())
        if (e.style == LOG_ERROR && e.level == 2)
            errors.push_back(e.message);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("CMainWindow::Create"), std::string::npos);
}

// Adding a listed hook again changes nothing, removing an unlisted one is a no-op, and wParam and
// lParam reach each hook unchanged.
TEST_F(MainWindowTest, HooksRunInRegistrationOrderOnceEach)
{
    m_window.AddMessageHook(HookA);
    m_window.AddMessageHook(HookB);
    m_window.AddMessageHook(HookA);  // already listed
    m_window.AddMessageHook(HookC);
    m_window.RemoveMessageHook(HookRemovesB);  // never listed: nothing
    m_window.HandleMessage(nullptr, WM_USER, 7, 9);
    EXPECT_EQ(Order(), "ABC");
    EXPECT_EQ(g_seen[1].wParam, 7u);
    EXPECT_EQ(g_seen[1].lParam, 9);

    g_seen.clear();
    m_window.RemoveMessageHook(HookA);
    m_window.HandleMessage(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(Order(), "BC");
}

TEST_F(MainWindowTest, AHookRemovedDuringAMessageIsNotCalledForIt)
{
    // R runs first and removes B, so B is skipped for this same message as well as for every later
    // one.
    m_window.AddMessageHook(HookRemovesB);
    m_window.AddMessageHook(HookB);
    m_window.AddMessageHook(HookC);
    m_window.HandleMessage(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(Order(), "RC");
    g_seen.clear();
    m_window.HandleMessage(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(Order(), "RC");
}

TEST_F(MainWindowTest, MinimiseAndMovePauseTimerAndSoundInOrder)
{
    struct Case {
        UINT message;
        WPARAM wParam;
        const char* sound;  // empty: no sound call
        bool pausedAfter;
        int minimisedAfter;
    };
    const Case cases[] = {
        // Minimise: the clock stops first, then the sound.
        {WM_SIZE, SIZE_MINIMIZED, "pause, timer paused", true, 1},
        // Restore: the clock runs again before the sound resumes.
        {WM_SIZE, SIZE_RESTORED, "resume, timer running", false, 0},
        {WM_SIZE, SIZE_MAXIMIZED, "", false, 0},
        // A move stops the sound first, and resumes the clock first.
        {WM_ENTERSIZEMOVE, 0, "pause, timer running", true, 0},
        {WM_EXITSIZEMOVE, 0, "resume, timer running", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.message << " wParam " << c.wParam);
        g_sound.clear();
        m_window.HandleMessage(nullptr, c.message, c.wParam, 0);
        // An empty string in the table means the message must make no sound call at all.
        if (c.sound[0]) {
            ASSERT_EQ(g_sound.size(), 1u);
            EXPECT_EQ(g_sound[0], c.sound);
        } else {
            EXPECT_TRUE(g_sound.empty());
        }
        EXPECT_EQ(GetSystemTimer().IsPaused(), c.pausedAfter);
        EXPECT_EQ(m_window.m_minimised, c.minimisedAfter);
    }
}

TEST_F(MainWindowTest, HooksSeeAMessageBeforeTheWindowHandlesIt)
{
    // Static, so the local struct's static function can write it without any capture.
    static int minimisedSeen = -1;
    struct Probe {
        static LRESULT Hook(HWND, UINT m, WPARAM w, LPARAM)
        {
            if (m == WM_SIZE && w == SIZE_MINIMIZED)
                minimisedSeen = g_window->m_minimised;
            return 0;
        }
    };
    m_window.AddMessageHook(Probe::Hook);
    m_window.HandleMessage(nullptr, WM_SIZE, SIZE_MINIMIZED, 0);
    // The hook saw 0 while the window then stored 1, so hooks run before the window's own handling
    // of WM_SIZE.
    EXPECT_EQ(minimisedSeen, 0);
    EXPECT_EQ(m_window.m_minimised, 1);
}

TEST_F(MainWindowTest, TimeSpentMinimisedIsNotFrameTime)
{
    FakeClock::Reset(50000);
    GetSystemTimer().SetClock(FakeClock::Readings());
    ASSERT_TRUE(m_window.Create(nullptr, "t", 640, 480, nullptr));
    HWND hwnd = m_window.GetHandle();
    // Sets the baseline reading, so the next Update measures only what follows it.
    GetSystemTimer().Update();
    g_sound.clear();  // creation's size message resumes (nothing)

    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(m_window.IsMinimised());
    EXPECT_TRUE(IsIconic(hwnd));
    FakeClock::Advance(5.0);
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(m_window.IsMinimised());
    FakeClock::Advance(0.1);
    GetSystemTimer().Update();
    // Five seconds pass while minimised, but only the 0.1 seconds after the restore count as frame
    // time.
    EXPECT_FLOAT_EQ(GetSystemTimer().GetFrameDelta(), 0.1f);
    EXPECT_EQ(g_sound, (std::vector<std::string>{"pause, timer paused", "resume, timer running"}));
}

TEST_F(MainWindowTest, SystemCursorIsShownAndHiddenOncePerChange)
{
    int start = Win32GetCursorDisplayCount();
    CMainWindow::HideSystemCursor();
    CMainWindow::HideSystemCursor();
    // Hiding twice lowers the display count only once, because the shown flag blocks the second
    // call; showing twice works the same way.
    EXPECT_EQ(Win32GetCursorDisplayCount(), start - 1);
    EXPECT_EQ(m_window.m_cursorShown, 0);
    CMainWindow::ShowSystemCursor();
    CMainWindow::ShowSystemCursor();
    EXPECT_EQ(Win32GetCursorDisplayCount(), start);
    EXPECT_EQ(m_window.m_cursorShown, 1);

    // Without a registered instance neither does anything.
    CMainWindow::ReplaceInstance(nullptr);
    CMainWindow::HideSystemCursor();
    EXPECT_EQ(Win32GetCursorDisplayCount(), start);
    CMainWindow::ReplaceInstance(&m_window);
}

// SDL's close event arrives as WM_CLOSE in the queue. Dispatching it lets the hooks see a live
// window, then the window is destroyed and no messages remain for its handle.
TEST_F(MainWindowTest, CloseButtonReachesTheHooksAndThenDestroysTheWindow)
{
    static bool aliveAtClose = false;
    struct Probe {
        static LRESULT Hook(HWND w, UINT m, WPARAM, LPARAM)
        {
            if (m == WM_CLOSE)
                aliveAtClose = IsWindow(w) != 0;
            return 0;
        }
    };
    ASSERT_TRUE(m_window.Create(nullptr, "close me", 640, 480, nullptr));
    HWND hwnd = m_window.GetHandle();
    m_window.AddMessageHook(Probe::Hook);

    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(Win32GetSdlWindow(hwnd));
    ASSERT_EQ(SDL_PushEvent(&e), 1);

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_CLOSE);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    EXPECT_TRUE(aliveAtClose);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE));
}

TEST_F(MainWindowTest, WithoutAnInstanceTheProcedureIsTheDefaultHandling)
{
    ASSERT_TRUE(m_window.Create(nullptr, "x", 640, 480, nullptr));
    HWND hwnd = m_window.GetHandle();
    m_window.AddMessageHook(HookA);
    // With no instance, MainWindowProc cannot reach the hook list, so HookA is never called; the
    // default WM_CLOSE handling still destroys the window.
    CMainWindow::ReplaceInstance(nullptr);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    CMainWindow::ReplaceInstance(&m_window);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
