// SDL events into Win32 messages, and the message queue: each SDL event
// becomes the message (or messages) the original would send, with Win32
// parameter packing, mouse positions in client coordinates and keys as
// virtual-key codes; the queue hands them out one at a time, posted ones
// first, and the waits sleep until a new one comes. The key and mouse-button
// state behind GetAsyncKeyState is fed here.
#include "platform/win32/Window.h"

#include <SDL.h>  // Required for: events, key codes

#include <algorithm>           // Required for: std::min
#include <chrono>              // Required for: std::chrono::milliseconds
#include <climits>             // Required for: INT_MAX
#include <condition_variable>  // Required for: std::condition_variable
#include <cstring>             // Required for: memset, strcmp
#include <mutex>               // Required for: std::mutex

#include "platform/win32/Cp1252.h"
#include "platform/win32/Time.h"
#include "platform/win32/WindowState.h"

namespace win32window {

LPARAM PackPoint(int x, int y)
{
    return (LPARAM)(DWORD)(((DWORD)(y & 0xFFFF) << 16) | (DWORD)(x & 0xFFFF));
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    msg.pt = S().cursor;
    S().queue.push_back(msg);
    ++S().queued;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* w = Find(window);
    if (!w || !w->proc)
        return 0;
    WNDPROC proc = w->proc;  // the record may go away inside the call
    return proc(window, message, wParam, lParam);
}

}  // namespace win32window

using namespace win32window;

namespace {

WindowRecord* FindBySdlId(Uint32 id)
{
    for (auto& entry : S().windows) {
        if (entry.second.sdl && SDL_GetWindowID(entry.second.sdl) == id)
            return &entry.second;
    }
    return nullptr;
}

DWORD MouseKeyFlags()
{
    DWORD flags = S().buttonState;
    SDL_Keymod mod = S().videoReady ? SDL_GetModState() : KMOD_NONE;
    if (mod & KMOD_SHIFT)
        flags |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        flags |= MK_CONTROL;
    return flags;
}

// SDL key to virtual-key code; 0 for keys the game has no code for.
int VirtualKeyOf(const SDL_Keysym& key)
{
    SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z)
        return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9)
        return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return VK_F1 + (k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return VK_NUMPAD1 + (k - SDLK_KP_1);
    switch (k) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
    }
}

void SetButton(int sdlButton, bool down)
{
    DWORD flag = 0;
    int vk = 0;
    if (sdlButton == SDL_BUTTON_LEFT) {
        flag = MK_LBUTTON;
        vk = VK_LBUTTON;
    } else if (sdlButton == SDL_BUTTON_RIGHT) {
        flag = MK_RBUTTON;
        vk = VK_RBUTTON;
    } else if (sdlButton == SDL_BUTTON_MIDDLE) {
        flag = MK_MBUTTON;
        vk = VK_MBUTTON;
    }
    if (down) {
        S().buttonState |= flag;
        if (vk) {
            S().keyDown[vk] = 1;
            S().keyPressed[vk] = 1;
        }
    } else {
        S().buttonState &= ~flag;
        if (vk)
            S().keyDown[vk] = 0;
    }
}

UINT ButtonMessage(int sdlButton, bool down)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
    }
}

void PostNonClientMove(HWND window)
{
    Post(window, WM_NCMOUSEMOVE, HTNOWHERE, PackPoint(S().cursor.x, S().cursor.y));
}

// An un-minimise: one SIZE_RESTORED per change of state.
void PostRestored(WindowRecord& w)
{
    if (!w.iconic)
        return;
    w.iconic = false;
    int cw, ch;
    ClientSize(w, &cw, &ch);
    Post(w.handle, WM_SIZE, SIZE_RESTORED, PackPoint(cw, ch));
}

// Screen position of the pointer as of the last mouse event, for MSG::pt;
// asking the display for it on every message would cost a round trip.
void NoteCursor(const WindowRecord& w, int x, int y)
{
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w.sdl, &wx, &wy);
    S().cursor.x = wx + x;
    S().cursor.y = wy + y;
}

void TranslateEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT: {
        WindowRecord* w = FindBySdlId(e.window.windowID);
        if (!w)
            return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Post(w->handle, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // Only changes of state count: ShowWindow has already sent its own.
            if (!w->iconic) {
                w->iconic = true;
                Post(w->handle, WM_SIZE, SIZE_MINIMIZED, 0);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            PostRestored(*w);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // A window manager without iconify leaves the window on screen:
            // once it has the focus again it is evidently not minimised.
            if (!(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED))
                PostRestored(*w);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            PostNonClientMove(w->handle);
            break;
        default:
            break;
        }
        break;
    }
    case SDL_MOUSEMOTION: {
        WindowRecord* w = FindBySdlId(e.motion.windowID);
        if (!w)
            return;
        NoteCursor(*w, e.motion.x, e.motion.y);
        // The pointer moves over it, so it is on screen: a window system that
        // ignored the minimise sends no restore of its own.
        if (!(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED))
            PostRestored(*w);
        int cx, cy;
        if (MapToClient(*w, e.motion.x, e.motion.y, &cx, &cy))
            Post(w->handle, WM_MOUSEMOVE, MouseKeyFlags(), PackPoint(cx, cy));
        else
            PostNonClientMove(w->handle);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        SetButton(e.button.button, down);
        WindowRecord* w = FindBySdlId(e.button.windowID);
        if (w) {
            NoteCursor(*w, e.button.x, e.button.y);
            if (down && !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED))
                PostRestored(*w);  // clicked, so on screen (see FOCUS_GAINED)
        }
        UINT message = ButtonMessage(e.button.button, down);
        int cx, cy;
        if (w && message && MapToClient(*w, e.button.x, e.button.y, &cx, &cy))
            Post(w->handle, message, MouseKeyFlags(), PackPoint(cx, cy));
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int vk = VirtualKeyOf(e.key.keysym);
        if (!vk)
            return;
        bool down = e.type == SDL_KEYDOWN;
        if (down) {
            if (!e.key.repeat)
                S().keyPressed[vk] = 1;
            S().keyDown[vk] = 1;
        } else {
            S().keyDown[vk] = 0;
        }
        WindowRecord* w = FindBySdlId(e.key.windowID);
        if (!w)
            return;
        // Repeat count 1, scan code, previous-state and transition bits.
        DWORD bits = 1u | ((DWORD)(e.key.keysym.scancode & 0xFF) << 16);
        if (!down)
            bits |= (1u << 30) | (1u << 31);
        else if (e.key.repeat)
            bits |= 1u << 30;
        Post(w->handle, down ? WM_KEYDOWN : WM_KEYUP, (WPARAM)vk, (LPARAM)bits);
        break;
    }
    case SDL_TEXTINPUT: {
        WindowRecord* w = FindBySdlId(e.text.windowID);
        if (!w)
            return;
        std::string text = Utf8ToCp1252(e.text.text);
        for (char c : text)
            Post(w->handle, WM_CHAR, (WPARAM)(unsigned char)c, 1);
        break;
    }
    default:
        break;
    }
}

void PumpEvents()
{
    if (!S().videoReady)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        TranslateEvent(e);
}

enum WaitResult { WAIT_RESULT_MESSAGE, WAIT_RESULT_TIMEOUT, WAIT_RESULT_FAILED };

// On video drivers without a window system (offscreen, dummy) the only
// events are those that SDL or another thread pushes, and SDL's own wait
// polls for them every millisecond. There the wait sleeps on a condition
// that an event watch signals whenever an event is pushed. SDL calls the
// watch just before it queues the event, so the waiter then takes it with
// SDL's wait, bounded by PUSH_LANDING_MS (it lands at once; a signal left
// over from an event taken earlier costs that much polling once). Should an
// event land after the waiter has looked, the next look finds it:
// RECHECK_MS bounds how late.
const int PUSH_LANDING_MS = 10;
const int RECHECK_MS = 100;

struct PushSignal {
    std::mutex mutex;
    std::condition_variable pushed;
    bool any = false;
};

PushSignal& Pushes()
{
    static PushSignal* signal = new PushSignal;  // never destroyed: the watch may run at exit
    return *signal;
}

int NotePush(void* /*user*/, SDL_Event* event)
{
    // SDL marks the end of each poll with one of its own; it is never a message.
    if (event->type == SDL_POLLSENTINEL)
        return 0;
    PushSignal& p = Pushes();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.any = true;
    }
    p.pushed.notify_all();
    return 0;
}

bool WithoutWindowSystem()
{
    static int state = -1;
    if (state < 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        state = driver != nullptr && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
        if (state == 1)
            SDL_AddEventWatch(NotePush, nullptr);
    }
    return state == 1;
}

// Sleeps until SDL may have an event (a timeout below 0: no limit); false
// when none came in time, or SDL cannot wait. Events it takes are
// translated; the caller pumps the rest.
bool WaitForEvent(int timeout)
{
    if (!WithoutWindowSystem()) {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, timeout))
            return false;
        TranslateEvent(e);
        return true;
    }
    PushSignal& p = Pushes();
    std::unique_lock<std::mutex> lock(p.mutex);
    const int limit = timeout < 0 ? RECHECK_MS : std::min(timeout, RECHECK_MS);
    p.pushed.wait_for(lock, std::chrono::milliseconds(limit), [&p] { return p.any; });
    const bool came = p.any;
    p.any = false;
    lock.unlock();
    SDL_Event e;
    if (came && SDL_WaitEventTimeout(&e, PUSH_LANDING_MS))
        TranslateEvent(e);
    return true;
}

// Sleeps until an event makes a message that came after PeekMessageA last
// looked, or the time runs out.
WaitResult WaitForNewMessage(DWORD milliseconds)
{
    PumpEvents();
    if (S().queued != S().queuedAtLastLook)
        return WAIT_RESULT_MESSAGE;
    if (!S().videoReady) {
        // Only this thread could queue a message, and it is waiting.
        if (milliseconds == INFINITE)
            return WAIT_RESULT_FAILED;
        Sleep(milliseconds);
        return WAIT_RESULT_TIMEOUT;
    }
    const DWORD start = timeGetTime();
    for (;;) {
        int timeout = -1;  // SDL's "no limit"
        if (milliseconds != INFINITE) {
            const DWORD passed = timeGetTime() - start;
            if (passed >= milliseconds)
                return WAIT_RESULT_TIMEOUT;
            timeout = static_cast<int>(std::min<DWORD>(milliseconds - passed, INT_MAX));
        }
        if (WaitForEvent(timeout)) {
            PumpEvents();
            if (S().queued != S().queuedAtLastLook)
                return WAIT_RESULT_MESSAGE;
        } else if (milliseconds == INFINITE) {
            return WAIT_RESULT_FAILED;
        }
    }
}

}  // namespace

// ---- Messages

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg || (window && !Find(window)))
        return FALSE;
    PumpEvents();
    S().queuedAtLastLook = S().queued;
    std::deque<MSG>& q = S().queue;
    bool anyMessage = filterMin == 0 && filterMax == 0;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (window && it->hwnd != window)
            continue;
        if (!anyMessage && (it->message < filterMin || it->message > filterMax))
            continue;
        *msg = *it;
        if (removeFlags & PM_REMOVE)
            q.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    switch (msg->wParam) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE: {
        MSG ch = *msg;
        ch.message = WM_CHAR;
        ch.lParam = msg->lParam;
        // Each of these keys' virtual-key code is its character.
        S().queue.push_front(ch);
        ++S().queued;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

BOOL WaitMessage()
{
    return WaitForNewMessage(INFINITE) == WAIT_RESULT_MESSAGE ? TRUE : FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* /*handles*/, BOOL /*waitAll*/, DWORD milliseconds,
                                DWORD /*wakeMask*/)
{
    if (count != 0)
        return WAIT_FAILED;
    switch (WaitForNewMessage(milliseconds)) {
    case WAIT_RESULT_MESSAGE: return WAIT_OBJECT_0;
    case WAIT_RESULT_TIMEOUT: return WAIT_TIMEOUT;
    default: return WAIT_FAILED;
    }
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !Find(window))
        return FALSE;
    Post(window, message, wParam, lParam);
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Send(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

// ---- Keyboard

SHORT GetAsyncKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    PumpEvents();
    unsigned result = (S().keyDown[virtualKey] ? 0x8000u : 0u) | (S().keyPressed[virtualKey] ? 1u : 0u);
    S().keyPressed[virtualKey] = 0;
    return (SHORT)result;
}

// ---- Test seams

void Win32ResetMessageQueue()
{
    if (S().videoReady) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    S().queue.clear();
    S().queuedAtLastLook = S().queued;
    memset(S().keyDown, 0, sizeof S().keyDown);
    memset(S().keyPressed, 0, sizeof S().keyPressed);
    S().buttonState = 0;
}
