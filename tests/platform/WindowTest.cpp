// The Win32 window and message stand-in on the headless SDL driver. SDL input
// is injected with SDL_PushEvent and read back as Win32 messages.
#include <gtest/gtest.h>

#include <SDL.h>  // Required for: SDL_PushEvent

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Resources.h"
#include "platform/win32/Time.h"
#include "platform/win32/Window.h"
#include "platform/win32/WindowInternal.h"
#include "tests/support/StbImageWrite.h"

namespace {

// One call to the window procedure, as RecordingProc saw it. Tests compare these against the
// WM_SIZE or WM_DESTROY calls they expect.
struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Every window of the class shares this list. Each test clears it in SetUp, and again just before
// the step whose calls it counts.
std::vector<Sent> g_sent;

// Window procedure for the test classes: it records each sent or dispatched message, then passes
// it to DefWindowProcA so the default handling still happens.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_sent.push_back({message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

// Caption, system menu and minimise box, with no resizable frame. The first AdjustWindowRect case
// shows this style adds 3 pixels at the sides and bottom and 22 at the top.
const DWORD GAME_STYLE = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

class WindowTest : public ::testing::Test {
protected:
    // Registered once per suite. Windows made in every test of the suite share this class.
    static void SetUpTestSuite()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "Test Window";
        RegisterClassA(&wc);  // fails harmlessly when an earlier suite registered it
    }
    void SetUp() override
    {
        // In test mode a message box only records its call, so no test blocks on a dialog. The
        // queue is emptied so that messages left by an earlier test are not read here.
        Win32SetMessageBoxTestMode(true);
        Win32ResetMessageQueue();
        g_sent.clear();
    }
    void TearDown() override
    {
        // Destroys only handles that are still alive, because some tests destroy their own
        // windows. The queue reset then drops any posted messages, and ClipCursor(nullptr)
        // releases any clip a test left behind.
        for (HWND w : m_windows) {
            if (IsWindow(w))
                DestroyWindow(w);
        }
        Win32ResetMessageQueue();
        ClipCursor(nullptr);
    }
    // A window with the given client size and style.
    HWND Make(int width, int height, DWORD style = GAME_STYLE)
    {
        // The wanted client size is grown by the frame of the style, so the client area comes out
        // exactly width by height. For GAME_STYLE, 800 by 600 becomes an 806 by 625 window.
        RECT r;
        SetRect(&r, 0, 0, width, height);
        AdjustWindowRect(&r, style, FALSE);
        HWND w = CreateWindowExA(0, "Test Window", "test", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        // Only real handles are kept for TearDown. A failed creation returns nullptr to the
        // caller.
        if (w)
            m_windows.push_back(w);
        return w;
    }
    // SDL events name their window by id, so each injected event is addressed through the SDL
    // window behind the handle.
    static Uint32 IdOf(HWND w) { return SDL_GetWindowID(Win32GetSdlWindow(w)); }
    // An ASSERT inside a void helper returns only from the helper. A failed push is reported, but
    // the calling test goes on.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    static void PushMotion(HWND w, int x, int y)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = IdOf(w);
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    // The scancode is taken from the keycode so the event matches one SDL would produce. repeat
    // marks auto-repeat, which later shows in bit 30 of the key-down lParam.
    static void PushKey(HWND w, SDL_Keycode key, bool down, bool repeat = false)
    {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = IdOf(w);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        Push(e);
    }
    static void PushText(HWND w, const char* utf8)
    {
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = IdOf(w);
        // Copies at most one byte less than the buffer holds. The zeroed event keeps the last byte
        // as the terminator, so long text is cut short rather than overrun.
        strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        Push(e);
    }
    static void PushWindowEvent(HWND w, Uint8 event)
    {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = IdOf(w);
        e.window.event = event;
        Push(e);
    }
    // Pumps like the main loop: one message per call, translated and dispatched.
    static std::vector<MSG> Drain(HWND w)
    {
        std::vector<MSG> out;
        MSG msg;
        // PeekMessageA with PM_REMOVE takes the next message, and pending SDL events come out as
        // messages here. A WM_CHAR from TranslateMessage is read by a later turn of this loop, so
        // the returned list includes the characters.
        while (PeekMessageA(&msg, w, 0, 0, PM_REMOVE)) {
            out.push_back(msg);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return out;
    }
    // Every window made through Make, for TearDown to destroy.
    std::vector<HWND> m_windows;
};

TEST_F(WindowTest, AdjustWindowRectGrowsByTheFrameOfTheStyle)
{
    struct Case {
        DWORD style;
        BOOL menu;
        RECT expected;
    };
    // Each expected rectangle is 0,0,640,480 grown by its frame. WS_OVERLAPPEDWINDOW adds 4 at the
    // sides and bottom and 23 on top, and a menu adds 19 more on top (-42). A popup with WS_BORDER
    // adds 1 on every side, and a bare popup adds nothing.
    const Case cases[] = {
        {GAME_STYLE, FALSE, {-3, -22, 643, 483}},
        {WS_POPUP | WS_VISIBLE | WS_SYSMENU, FALSE, {0, 0, 640, 480}},
        {WS_OVERLAPPEDWINDOW, FALSE, {-4, -23, 644, 484}},
        {WS_OVERLAPPEDWINDOW, TRUE, {-4, -42, 644, 484}},
        {WS_POPUP | WS_BORDER, FALSE, {-1, -1, 641, 481}},
    };
    for (const Case& c : cases) {
        // The style in hex shows which case failed.
        SCOPED_TRACE(testing::Message() << std::hex << c.style);
        RECT r;
        SetRect(&r, 0, 0, 640, 480);
        ASSERT_TRUE(AdjustWindowRect(&r, c.style, c.menu));
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST_F(WindowTest, CreationFailsForAnUnknownClassOrAnEmptyClientArea)
{
    // An unregistered class name gives no window.
    EXPECT_EQ(CreateWindowExA(0, "No Such Class", "x", GAME_STYLE, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    // 6 by 25 is exactly GAME_STYLE's frame (3+3 wide, 22+3 high). That leaves a 0 by 0 client
    // area, so creation is refused.
    EXPECT_EQ(CreateWindowExA(0, "Test Window", "x", GAME_STYLE, 0, 0, 6, 25, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    // The same name in other letter case returns 0, because the suite's class already holds that
    // name.
    wc.lpszClassName = "TEST WINDOW";  // names ignore case
    EXPECT_EQ(RegisterClassA(&wc), 0);
}

TEST_F(WindowTest, CreationSendsOneSizeMessageAndConvertsTheTitle)
{
    // 646 by 505 is the outer size. Minus GAME_STYLE's 6 by 25 frame it leaves the 640 by 480
    // client area, which the single WM_SIZE reports with width in the low word and height in the
    // high word.
    HWND w = CreateWindowExA(0, "Test Window", "Caf\xE9 \x80", GAME_STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
                             646, 505, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    m_windows.push_back(w);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].message, (UINT)WM_SIZE);
    EXPECT_EQ(g_sent[0].wParam, (WPARAM)SIZE_RESTORED);
    EXPECT_EQ(LOWORD(g_sent[0].lParam), 640);
    EXPECT_EQ(HIWORD(g_sent[0].lParam), 480);
    // Title bytes above 0x7F are converted into multi-byte UTF-8 for SDL, not copied as they are.
    EXPECT_STREQ(SDL_GetWindowTitle(Win32GetSdlWindow(w)), "Caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(WindowTest, StyleSwitchAndRestoreOfTheSavedRectangle)
{
    // The full-screen switch: save, go popup, come back to the saved rectangle.
    HWND w = Make(800, 600);
    ASSERT_NE(w, nullptr);
    LONG savedStyle = GetWindowLongA(w, GWL_STYLE);
    RECT savedOuter, client;
    GetWindowRect(w, &savedOuter);
    EXPECT_EQ(savedOuter.right - savedOuter.left, 806);

    // SetWindowLongA returns the previous style. Dropping the frame keeps the client size, so the
    // outer width shrinks from 806 to 800.
    EXPECT_EQ(SetWindowLongA(w, GWL_STYLE, (LONG)(WS_POPUP | WS_VISIBLE | WS_SYSMENU)), savedStyle);
    RECT popup;
    GetWindowRect(w, &popup);
    EXPECT_EQ(popup.right - popup.left, 800);  // no frame any more

    SetWindowLongA(w, GWL_STYLE, savedStyle);
    // Cleared here so that only calls caused by SetWindowPos are counted.
    g_sent.clear();
    ASSERT_TRUE(SetWindowPos(w, HWND_NOTOPMOST, savedOuter.left, savedOuter.top,
                             savedOuter.right - savedOuter.left, savedOuter.bottom - savedOuter.top,
                             SWP_SHOWWINDOW));
    RECT now;
    GetWindowRect(w, &now);
    EXPECT_EQ(now.right - now.left, savedOuter.right - savedOuter.left);
    EXPECT_EQ(now.bottom - now.top, savedOuter.bottom - savedOuter.top);
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_TRUE(g_sent.empty());  // the size did not change

    // An outer size of 646 by 505 under GAME_STYLE gives a 640 by 480 client area. That is a real
    // change from 800 by 600, so exactly one WM_SIZE is sent.
    ASSERT_TRUE(SetWindowPos(w, HWND_TOP, 0, 0, 646, 505, SWP_NOMOVE | SWP_NOZORDER));
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].message, (UINT)WM_SIZE);
    EXPECT_EQ(g_sent[0].lParam, (LPARAM)((480 << 16) | 640));
}

TEST_F(WindowTest, PostedMessagesComeOutInOrderFilteredByWindow)
{
    HWND a = Make(64, 64);
    HWND b = Make(64, 64);
    ASSERT_TRUE(PostMessageA(a, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageA(b, WM_USER, 2, 0));
    // WM_QUIT posted with no window is a thread message. A filter on window a skips it, but a null
    // filter returns it.
    ASSERT_TRUE(PostMessageA(nullptr, WM_QUIT, 3, 0));
    ASSERT_TRUE(PostMessageA(a, WM_USER + 1, 4, 0));

    MSG msg;
    // PM_NOREMOVE looks at a's first message without taking it, so the loop below still sees
    // wParam 1 first.
    ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    std::vector<WPARAM> fromA;
    while (PeekMessageA(&msg, a, 0, 0, PM_REMOVE))
        fromA.push_back(msg.wParam);
    EXPECT_EQ(fromA, (std::vector<WPARAM>{1, 4}));

    // A range filter, then the rest for any window including the thread message.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, b);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.hwnd, nullptr);
    // Dispatching a message that has no window calls no procedure and returns 0.
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, ADestroyedWindowLosesItsMessagesAndItsHandle)
{
    HWND w = Make(64, 64);
    PostMessageA(w, WM_USER, 0, 0);
    g_sent.clear();
    // Destruction sends WM_DESTROY as a direct call, and the WM_USER still queued for the window
    // is dropped with it.
    ASSERT_TRUE(DestroyWindow(w));
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].message, (UINT)WM_DESTROY);

    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    // Once destroyed, the handle fails in every call. Posting fails, sending returns 0, a second
    // DestroyWindow fails, and no SDL window stands behind it.
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_EQ(Win32GetSdlWindow(w), nullptr);
    RECT r;
    EXPECT_FALSE(GetWindowRect(w, &r));
}

TEST_F(WindowTest, MouseMessagesCarryClientCoordinatesAndLeavingGivesNonClientMoves)
{
    HWND w = Make(320, 240);
    PushMotion(w, 300, 17);
    PushMotion(w, 320, 17);  // one past the right edge
    // The motion at x 320, just outside the 320-wide client area, and the leave event each give a
    // WM_NCMOUSEMOVE. That is why the drained list holds two of them.
    PushWindowEvent(w, SDL_WINDOWEVENT_LEAVE);
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = IdOf(w);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 5;
    e.button.y = 6;
    Push(e);
    e.type = SDL_MOUSEBUTTONUP;
    Push(e);

    std::vector<MSG> got = Drain(w);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].message, (UINT)WM_MOUSEMOVE);
    // lParam packs client y in the high word and x in the low word: y 17 and x 300 give
    // 17*65536+300.
    EXPECT_EQ(got[0].lParam, (LPARAM)((17 << 16) | 300));
    EXPECT_EQ(got[1].message, (UINT)WM_NCMOUSEMOVE);
    EXPECT_EQ(got[2].message, (UINT)WM_NCMOUSEMOVE);
    EXPECT_EQ(got[3].message, (UINT)WM_LBUTTONDOWN);
    // wParam holds the buttons still down after the event: MK_LBUTTON on the press, 0 on the
    // release.
    EXPECT_EQ(got[3].wParam, (WPARAM)MK_LBUTTON);
    EXPECT_EQ(got[3].lParam, (LPARAM)((6 << 16) | 5));
    EXPECT_EQ(got[4].message, (UINT)WM_LBUTTONUP);
    EXPECT_EQ(got[4].wParam, 0u);
}

TEST_F(WindowTest, ScaledClientAreaMapsTheMouseAndTreatsTheBarsAsOutside)
{
    HWND w = Make(1000, 600);
    // The game draws 800 by 600 into a 1000 by 600 window. At a vertical scale of 1, the picture
    // is 800 wide and centred, leaving 100-pixel bars at left and right. GetClientRect reports the
    // logical size.
    Win32SetLogicalClientSize(w, 800, 600);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);

    PushMotion(w, 100, 0);    // left edge of the picture
    PushMotion(w, 899, 599);  // bottom-right pixel
    PushMotion(w, 50, 300);   // on the left bar
    // Window x 100 maps to client x 0 and x 899 to 799. x 50 lies on the left bar, so it becomes a
    // non-client move.
    std::vector<MSG> got = Drain(w);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].lParam, (LPARAM)0);
    EXPECT_EQ(got[1].lParam, (LPARAM)((599 << 16) | 799));
    EXPECT_EQ(got[2].message, (UINT)WM_NCMOUSEMOVE);

    // A zero logical size turns scaling off, and the real client size comes back.
    Win32SetLogicalClientSize(w, 0, 0);
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 1000);
}

TEST_F(WindowTest, LetterboxKeepsTheAspectAndCentres)
{
    struct Case {
        int outW, outH, w, h;
        SDL_Rect expected;
    };
    // Each case scales the logical size to the largest that fits and centres it. 1024x768 in
    // 1920x1080 scales by 1080/768 to 1440 wide, leaving 240 on each side. In 1280x1024 it scales
    // by 1280/1024 to 960 high, with 32 above. A zero logical size fills the whole output.
    const Case cases[] = {
        {1920, 1080, 1024, 768, {240, 0, 1440, 1080}},
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},
        {1280, 1024, 1024, 768, {0, 32, 1280, 960}},
        {640, 480, 0, 0, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SDL_Rect r = Win32LetterboxRect(c.outW, c.outH, c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
    }
}

TEST_F(WindowTest, KeysReadKeyDownCharKeyUpWithTranslatedControlCharacters)
{
    HWND w = Make(64, 64);
    PushKey(w, SDLK_a, true);
    PushText(w, "a");
    PushKey(w, SDLK_a, false);
    PushKey(w, SDLK_ESCAPE, true);
    PushKey(w, SDLK_ESCAPE, false);
    PushKey(w, SDLK_BACKSPACE, true);
    PushKey(w, SDLK_BACKSPACE, true, true);  // auto-repeat
    PushKey(w, SDLK_RETURN, true);
    PushKey(w, SDLK_LEFT, true);

    std::vector<MSG> got = Drain(w);
    struct Want {
        UINT message;
        WPARAM wParam;
    };
    // Each press gives WM_KEYDOWN with the virtual key, and each release gives WM_KEYUP. Escape,
    // Backspace and Return add characters 27, 8 and 13, the auto-repeat adds a second key-down and
    // character, and the arrow key adds no character.
    const Want want[] = {
        {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'},        {WM_KEYUP, 'A'},       {WM_KEYDOWN, VK_ESCAPE},
        {WM_CHAR, 27},     {WM_KEYUP, VK_ESCAPE}, {WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8},
        {WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8},      {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13},
        {WM_KEYDOWN, VK_LEFT},
    };
    ASSERT_EQ(got.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].message, want[i].message);
        EXPECT_EQ(got[i].wParam, want[i].wParam);
    }
    // Bit 30 of lParam is the previous key state: clear on the first press and set on the repeat.
    // Bit 31 is set on a release.
    EXPECT_EQ(got[0].lParam & (1 << 30), 0);  // first press
    EXPECT_NE(got[8].lParam & (1 << 30), 0);  // repeat: was down before
    EXPECT_NE((DWORD)got[2].lParam & 0x80000000u, 0u);
}

TEST_F(WindowTest, TypedTextBecomesOneCp1252CharacterEach)
{
    HWND w = Make(64, 64);
    PushText(w, "\xC3\xA9\xE2\x82\xAC" "b\xF0\x9F\x98\x80");  // e-acute, euro, b, an emoji
    std::vector<MSG> got = Drain(w);
    std::vector<WPARAM> chars;
    for (const MSG& m : got) {
        EXPECT_EQ(m.message, (UINT)WM_CHAR);
        chars.push_back(m.wParam);
    }
    // Each code point becomes one character. The e-acute keeps its value, the euro maps into the
    // single-byte set, and a code point with no place there becomes '?'.
    EXPECT_EQ(chars, (std::vector<WPARAM>{0xE9, 0x80, 'b', '?'}));
}

TEST_F(WindowTest, AsyncKeyStateReportsHeldAndPressedSinceLastQuery)
{
    HWND w = Make(64, 64);
    PushKey(w, SDLK_SPACE, true);
    // The high bit means the key is held now, and the low bit means a press since the last query.
    // The second query clears the low bit.
    EXPECT_EQ((unsigned short)GetAsyncKeyState(VK_SPACE), 0x8001u);
    EXPECT_EQ((unsigned short)GetAsyncKeyState(VK_SPACE), 0x8000u);  // the press was consumed
    PushKey(w, SDLK_SPACE, false);
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0);

    // Pressed and released between two queries still shows once.
    PushKey(w, SDLK_UP, true);
    PushKey(w, SDLK_UP, false);
    // A press and release between two queries leaves only the low bit set. Key codes outside
    // 0..255 give 0.
    EXPECT_EQ(GetAsyncKeyState(VK_UP), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_UP), 0);
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
}

TEST_F(WindowTest, MinimiseAndRestoreSendSizeMessagesOncePerChange)
{
    HWND w = Make(64, 64);
    g_sent.clear();
    ShowWindow(w, SW_MINIMIZE);
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    PushWindowEvent(w, SDL_WINDOWEVENT_MINIMIZED);  // the system's own report of it
    Drain(w);
    // The second ShowWindow and the system's own minimise report both match the current state, so
    // only one SIZE_MINIMIZED is sent.
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].wParam, (WPARAM)SIZE_MINIMIZED);

    // An un-minimise by the user, then a minimise and restore by the user.
    PushWindowEvent(w, SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(w, SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(w, SDL_WINDOWEVENT_RESTORED);
    Drain(w);
    ASSERT_EQ(g_sent.size(), 4u);
    EXPECT_EQ(g_sent[1].wParam, (WPARAM)SIZE_RESTORED);
    // The restore reports the client size again, 64 by 64.
    EXPECT_EQ(g_sent[1].lParam, (LPARAM)((64 << 16) | 64));
    EXPECT_EQ(g_sent[2].wParam, (WPARAM)SIZE_MINIMIZED);
    EXPECT_EQ(g_sent[3].wParam, (WPARAM)SIZE_RESTORED);
    EXPECT_FALSE(IsIconic(w));

    // A window manager that cannot iconify leaves the window up: getting the
    // focus back ends the minimised state, and only once.
    g_sent.clear();
    ShowWindow(w, SW_MINIMIZE);
    PushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED);
    Drain(w);
    // Two calls: SIZE_MINIMIZED from ShowWindow, then one SIZE_RESTORED. The second focus gain
    // finds the window already restored.
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[1].wParam, (WPARAM)SIZE_RESTORED);
    EXPECT_FALSE(IsIconic(w));

    // One that neither iconifies nor moves the focus: the pointer moving over
    // the window ends it, so the game draws again at once.
    g_sent.clear();
    ShowWindow(w, SW_MINIMIZE);
    PushMotion(w, 10, 10);
    PushMotion(w, 12, 10);
    Drain(w);
    // g_sent also holds the mouse moves that Drain dispatched. Index 0 is the SIZE_MINIMIZED and
    // index 1 is the restore caused by the first move; no later WM_SIZE follows.
    ASSERT_GE(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[1].message, (UINT)WM_SIZE);
    EXPECT_EQ(g_sent[1].wParam, (WPARAM)SIZE_RESTORED);
    for (size_t i = 2; i < g_sent.size(); ++i)
        EXPECT_NE(g_sent[i].message, (UINT)WM_SIZE);
    EXPECT_FALSE(IsIconic(w));
}

TEST_F(WindowTest, AWaitEndsOnlyForAMessageThatCameSinceTheLastLook)
{
    HWND a = Make(64, 64);
    HWND b = Make(64, 64);
    // A zero timeout checks the queue once without blocking. It returns WAIT_OBJECT_0 when
    // something new has arrived and WAIT_TIMEOUT otherwise.
    const auto waitNow = [] { return MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT); };
    MSG msg;

    // A message for another window ends the wait; once a look at the queue
    // has passed it by, left unread, it no longer does.
    ASSERT_TRUE(PostMessageA(b, WM_USER, 0, 0));
    EXPECT_EQ(waitNow(), WAIT_OBJECT_0);
    // The peek filtered on a passes over b's message and leaves it queued. From then on the wait
    // counts that message as seen.
    EXPECT_FALSE(PeekMessageA(&msg, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(waitNow(), WAIT_TIMEOUT);

    // SDL events that make no message do not end it; a key does.
    PushWindowEvent(a, SDL_WINDOWEVENT_MOVED);
    PushKey(a, SDLK_F13, true);  // no virtual key of its own
    // Neither the move nor F13 makes a message, so the wait still times out.
    EXPECT_EQ(waitNow(), WAIT_TIMEOUT);
    PushKey(a, SDLK_LEFT, true);
    EXPECT_EQ(waitNow(), WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_KEYDOWN);

    // The translated character of a key counts as a new message.
    PushKey(a, SDLK_ESCAPE, true);
    ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_REMOVE));
    // Removing the Escape key-down leaves nothing new. TranslateMessage then posts its WM_CHAR,
    // which the wait counts, and WaitMessage returns on it without blocking.
    EXPECT_EQ(waitNow(), WAIT_TIMEOUT);
    ASSERT_TRUE(TranslateMessage(&msg));
    EXPECT_EQ(waitNow(), WAIT_OBJECT_0);
    EXPECT_TRUE(WaitMessage());

    // Nothing comes: the time runs out. Handles are not waited for.
    Drain(a);
    // With the queue drained, a 20 ms wait runs out. A wait on any handle fails at once.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
    HANDLE handle = nullptr;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

TEST_F(WindowTest, WaitMessageBlocksUntilAnEventFromAnotherThreadMakesAMessage)
{
    HWND w = Make(64, 64);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    // Built here, pushed there: an event that makes no message, then a key.
    SDL_Event moved = {};
    moved.type = SDL_WINDOWEVENT;
    moved.window.windowID = IdOf(w);
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.windowID = IdOf(w);
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_RIGHT;
    key.key.keysym.scancode = SDL_SCANCODE_RIGHT;
    // The thread pushes both events. WaitMessage must pass over the move, which makes no message,
    // and return only when the key becomes a message.
    std::thread other([&] {
        SDL_PushEvent(&moved);
        SDL_PushEvent(&key);
    });
    // Joined after the wait so the thread has finished before the key-down is read.
    EXPECT_TRUE(WaitMessage());
    other.join();
    ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, (WPARAM)VK_RIGHT);
}

TEST_F(WindowTest, MessageBoxInTestModeRecordsTheCall)
{
    HWND w = Make(64, 64);
    Win32ClearMessageBoxRecords();
    // In test mode the set test result is returned and nothing is shown; here that result is IDOK.
    EXPECT_EQ(MessageBoxA(w, "text\nline", "We're Sorry!", MB_OK), IDOK);
    Win32SetMessageBoxTestResult(IDNO);
    // Text that looks like a format string is stored as given, and a null caption is recorded as
    // not given.
    EXPECT_EQ(MessageBoxA(nullptr, "%s%n", nullptr, MB_YESNO | MB_ICONWARNING), IDNO);
    // Reset so that later tests get IDOK again.
    Win32SetMessageBoxTestResult(IDOK);

    const std::vector<MessageBoxRecord>& r = Win32GetMessageBoxRecords();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].owner, w);
    EXPECT_EQ(r[0].text, "text\nline");
    EXPECT_EQ(r[0].caption, "We're Sorry!");
    EXPECT_TRUE(r[0].captionGiven);
    EXPECT_EQ(r[1].owner, nullptr);
    EXPECT_EQ(r[1].text, "%s%n");
    EXPECT_FALSE(r[1].captionGiven);
    EXPECT_EQ(r[1].type, MB_YESNO | MB_ICONWARNING);
    Win32ClearMessageBoxRecords();
}

TEST_F(WindowTest, CursorCounterAndClipping)
{
    int start = Win32GetCursorDisplayCount();
    // ShowCursor returns the new display count after adding or taking away one.
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_EQ(ShowCursor(TRUE), start);

    HWND w = Make(320, 240);
    RECT outer, clip;
    GetWindowRect(w, &outer);
    // Clipping to the window grabs the mouse in SDL. Clearing the clip reports the whole screen
    // again and releases the grab.
    ASSERT_TRUE(ClipCursor(&outer));
    ASSERT_TRUE(GetClipCursor(&clip));
    EXPECT_EQ(clip.left, outer.left);
    EXPECT_EQ(clip.bottom, outer.bottom);
    EXPECT_TRUE(SDL_GetWindowFlags(Win32GetSdlWindow(w)) & SDL_WINDOW_MOUSE_GRABBED);

    ClipCursor(nullptr);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_FALSE(SDL_GetWindowFlags(Win32GetSdlWindow(w)) & SDL_WINDOW_MOUSE_GRABBED);
}

TEST_F(WindowTest, IconsDecodeFromPngResources)
{
    unsigned char pixels[2 * 2 * 4];
    // A 2 by 2 RGBA image with an 8-byte row stride, encoded to PNG in memory through AppendBytes.
    memset(pixels, 0x7F, sizeof pixels);
    std::vector<unsigned char> png;
    stbi_write_png_to_func(AppendBytes, &png, 2, 2, 4, pixels, 8);
    ASSERT_FALSE(png.empty());
    static const unsigned char garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Resource 4101 holds a valid PNG and 4102 holds bytes that are not one. 4103 is never
    // registered, so only 4101 and the stock application icon load.
    RegisterResourceBlob(MAKEINTRESOURCEA(4101), RT_ICON, png.data(), (DWORD)png.size());
    RegisterResourceBlob(MAKEINTRESOURCEA(4102), RT_ICON, garbage, sizeof garbage);

    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(4101));
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(4102)), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(4103)), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, "named"), nullptr);
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);

    // A class with the icon makes a window as usual.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hIcon = icon;
    wc.lpszClassName = "Icon Test Window";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "Icon Test Window", "i", GAME_STYLE, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    m_windows.push_back(w);

    // Unregistered so these blobs do not stay registered for later tests.
    UnregisterResourceBlob(MAKEINTRESOURCEA(4101), RT_ICON);
    UnregisterResourceBlob(MAKEINTRESOURCEA(4102), RT_ICON);
}

TEST_F(WindowTest, ClocksAreMonotonicAndSleepWaits)
{
    LARGE_INTEGER f, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    // The performance counter ticks in nanoseconds, so a 20 ms sleep must move it on by at least
    // 20,000,000.
    EXPECT_EQ(f.QuadPart, 1000000000LL);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    DWORD ms = timeGetTime();
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GE(b.QuadPart - a.QuadPart, 20000000LL);
    // Checked against 19 rather than 20, leaving one millisecond for how each millisecond reading
    // is cut off.
    EXPECT_GE(timeGetTime() - ms, 19u);
    EXPECT_EQ(GetDoubleClickTime(), 500u);
}

}  // namespace
