#include "platform/win32/Window.h"

#include <SDL.h>  // Required for: windows, events, cursor, message boxes

#include <algorithm>
#include <cstdlib>  // Required for: getenv
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "platform/win32/Resources.h"
#include "platform/win32/Time.h"
#include "platform/win32/WindowInternal.h"

// Icons are decoded here only; the functions stay private to this file so they
// cannot clash with the texture loader's copy of the library.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image.h>  // Required for: stbi_load_from_memory
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

struct WindowClass {
    WNDCLASSA info;
    std::string name;
};

struct WindowRecord {
    HWND handle = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    SDL_Window* sdl = nullptr;
    bool iconic = false;
    bool visible = false;
    int logicalWidth = 0;
    int logicalHeight = 0;
};

struct IconRecord {
    SDL_Surface* surface = nullptr;
};

struct State {
    std::vector<WindowClass> classes;
    std::map<uintptr_t, WindowRecord> windows;
    // Handles are numbers well clear of HWND_TOP/BOTTOM/TOPMOST/NOTOPMOST.
    uintptr_t nextHandle = 0x1000;
    std::deque<MSG> queue;
    // SDL windows of destroyed handles, hidden, kept until exit (see header).
    std::vector<SDL_Window*> retired;
    std::vector<std::unique_ptr<IconRecord>> icons;
    bool videoTried = false;
    bool videoReady = false;
    int cursorCount = 0;
    bool clipActive = false;
    RECT clip = {0, 0, 0, 0};
    unsigned char keyDown[256] = {};
    unsigned char keyPressed[256] = {};
    DWORD buttonState = 0;  // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
    POINT cursor = {0, 0};
    bool messageBoxRecording = false;
    int messageBoxResult = IDOK;
    std::vector<MessageBoxRecord> messageBoxes;
};

// Never destroyed: window calls may come from static destructors at exit.
State& S()
{
    static State* state = new State;
    return *state;
}

int g_stockObjects[6];
int g_arrowCursor;
int g_applicationIcon;

WindowRecord* Find(HWND window)
{
    auto it = S().windows.find((uintptr_t)window);
    return it == S().windows.end() ? nullptr : &it->second;
}

WindowRecord* FindBySdlId(Uint32 id)
{
    for (auto& entry : S().windows) {
        if (entry.second.sdl && SDL_GetWindowID(entry.second.sdl) == id)
            return &entry.second;
    }
    return nullptr;
}

bool SameName(const std::string& a, const char* b)
{
    return SDL_strcasecmp(a.c_str(), b) == 0;
}

const WindowClass* FindClass(const char* name)
{
    if (!name)
        return nullptr;
    for (const WindowClass& c : S().classes) {
        if (SameName(c.name, name))
            return &c;
    }
    return nullptr;
}

// ---- CP1252 <-> Unicode

// Code points of 0x80-0x9F; 0 where the code page leaves the byte undefined
// (those bytes map to the C1 control of the same number).
const unsigned short CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// '?' for a character the code page cannot hold, as the system's conversion.
unsigned char UnicodeToCp1252(Uint32 cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return (unsigned char)cp;
    for (int i = 0; i < 32; ++i) {
        if (CP1252_HIGH[i] == cp || (CP1252_HIGH[i] == 0 && cp == 0x80u + i))
            return (unsigned char)(0x80 + i);
    }
    return '?';
}

Uint32 Cp1252ToUnicode(unsigned char c)
{
    if (c >= 0x80 && c < 0xA0)
        return CP1252_HIGH[c - 0x80] ? CP1252_HIGH[c - 0x80] : c;
    return c;
}

std::string Cp1252ToUtf8(const char* text)
{
    std::string out;
    if (!text)
        return out;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        Uint32 cp = Cp1252ToUnicode(*p);
        if (cp < 0x80) {
            out += (char)cp;
        } else if (cp < 0x800) {
            out += (char)(0xC0 | (cp >> 6));
            out += (char)(0x80 | (cp & 0x3F));
        } else {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Decodes UTF-8 text into CP1252 bytes; a malformed sequence gives '?'.
std::string Utf8ToCp1252(const char* text)
{
    std::string out;
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        Uint32 cp;
        int extra;
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            out += '?';
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        out += ok ? (char)UnicodeToCp1252(cp) : '?';
    }
    return out;
}

// ---- Frames and coordinates

// Frame widths of a style as AdjustWindowRect grows a rectangle.
void FrameOf(DWORD style, RECT* frame)
{
    int edge = 0;
    if (style & WS_THICKFRAME)
        edge = 4;
    else if (style & WS_DLGFRAME)
        edge = 3;
    else if (style & WS_BORDER)
        edge = 1;
    int caption = (style & WS_CAPTION) == WS_CAPTION ? 19 : 0;
    frame->left = -edge;
    frame->top = -edge - caption;
    frame->right = edge;
    frame->bottom = edge;
}

bool HasCaption(DWORD style)
{
    return (style & WS_CAPTION) == WS_CAPTION;
}

void ClientSize(const WindowRecord& w, int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (w.logicalWidth > 0 && w.logicalHeight > 0) {
        *width = w.logicalWidth;
        *height = w.logicalHeight;
    } else if (w.sdl) {
        SDL_GetWindowSize(w.sdl, width, height);
    }
}

LPARAM PackPoint(int x, int y)
{
    return (LPARAM)(DWORD)(((DWORD)(y & 0xFFFF) << 16) | (DWORD)(x & 0xFFFF));
}

// Window coordinates of the SDL window into client coordinates; false when
// the point lies outside the client area (or on the bars around a scaled
// back buffer).
bool MapToClient(const WindowRecord& w, int x, int y, int* cx, int* cy)
{
    int ww = 0;
    int wh = 0;
    if (w.sdl)
        SDL_GetWindowSize(w.sdl, &ww, &wh);
    if (w.logicalWidth > 0 && w.logicalHeight > 0) {
        SDL_Rect r = Win32LetterboxRect(ww, wh, w.logicalWidth, w.logicalHeight);
        if (r.w <= 0 || r.h <= 0 || x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h)
            return false;
        *cx = (int)((long long)(x - r.x) * w.logicalWidth / r.w);
        *cy = (int)((long long)(y - r.y) * w.logicalHeight / r.h);
        return true;
    }
    if (x < 0 || y < 0 || x >= ww || y >= wh)
        return false;
    *cx = x;
    *cy = y;
    return true;
}

// ---- Queue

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
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* w = Find(window);
    if (!w || !w->proc)
        return 0;
    WNDPROC proc = w->proc;  // the record may go away inside the call
    return proc(window, message, wParam, lParam);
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

void ApplyCursorVisibility()
{
    if (S().videoReady)
        SDL_ShowCursor(S().cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

void ApplyClip()
{
    for (auto& entry : S().windows) {
        WindowRecord& w = entry.second;
        if (!w.sdl)
            continue;
        bool grab = false;
        if (S().clipActive) {
            RECT r;
            GetWindowRect(w.handle, &r);
            grab = r.left < S().clip.right && S().clip.left < r.right && r.top < S().clip.bottom &&
                   S().clip.top < r.bottom;
        }
        SDL_SetWindowGrab(w.sdl, grab ? SDL_TRUE : SDL_FALSE);
    }
}

bool MessageBoxRecording()
{
    const char* headless = getenv("PLINDOR_HEADLESS");
    return S().messageBoxRecording || (headless && strcmp(headless, "1") == 0);
}

IconRecord* FindIcon(HICON icon)
{
    for (auto& record : S().icons) {
        if ((HICON)record.get() == icon)
            return record.get();
    }
    return nullptr;
}

}  // namespace

// ---- Internal interface

bool Win32EnsureVideo()
{
    State& s = S();
    if (s.videoTried)
        return s.videoReady;
    s.videoTried = true;
    // Ctrl+C must still end the program, and mouse moves outside the window
    // are not captured (the original delivers them to whatever lies there).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // Without a graphics card Mesa rasterises in software on worker threads.
    // A frame of this game is small: handing it to the workers and waiting
    // for them costs several times the CPU time that drawing it on the
    // calling thread does, and the picture is the same. The variable is read
    // when the first GL window is made; a value the user set wins.
    setenv("LP_NUM_THREADS", "0", 0);
    s.videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (s.videoReady) {
        ApplyCursorVisibility();
        SDL_StartTextInput();
    }
    return s.videoReady;
}

SDL_Window* Win32GetSdlWindow(HWND window)
{
    WindowRecord* w = Find(window);
    return w ? w->sdl : nullptr;
}

bool Win32GetDesktopSize(int* width, int* height)
{
    SDL_DisplayMode mode;
    if (!Win32EnsureVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    if (width)
        *width = mode.w;
    if (height)
        *height = mode.h;
    return true;
}

void Win32SetLogicalClientSize(HWND window, int width, int height)
{
    WindowRecord* w = Find(window);
    if (!w)
        return;
    bool valid = width > 0 && height > 0;
    w->logicalWidth = valid ? width : 0;
    w->logicalHeight = valid ? height : 0;
}

// ---- Classes and windows

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc ||
        !windowClass->lpszClassName[0] || FindClass(windowClass->lpszClassName))
        return 0;
    WindowClass c;
    c.info = *windowClass;
    c.name = windowClass->lpszClassName;
    c.info.lpszClassName = nullptr;  // the copy in name is what lasts
    c.info.lpszMenuName = nullptr;
    S().classes.push_back(c);
    return (ATOM)(0xC000 + S().classes.size());
}

BOOL GetClassInfoA(HINSTANCE /*instance*/, LPCSTR className, WNDCLASSA* windowClass)
{
    const WindowClass* c = FindClass(className);
    if (!c)
        return FALSE;
    if (windowClass) {
        *windowClass = c->info;
        windowClass->lpszClassName = c->name.c_str();
    }
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND /*parent*/, HMENU /*menu*/, HINSTANCE /*instance*/,
                     LPVOID /*param*/)
{
    const WindowClass* c = FindClass(className);
    if (!c)
        return nullptr;
    RECT frame;
    FrameOf(style, &frame);
    int clientWidth = width - (frame.right - frame.left);
    int clientHeight = height - (frame.bottom - frame.top);
    if (clientWidth <= 0 || clientHeight <= 0 || !Win32EnsureVideo())
        return nullptr;

    int sx = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : x - frame.left;
    int sy = (x == CW_USEDEFAULT || y == CW_USEDEFAULT) ? (int)SDL_WINDOWPOS_UNDEFINED : y - frame.top;
    Uint32 flags = (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (!HasCaption(style))
        flags |= SDL_WINDOW_BORDERLESS;
    std::string title = Cp1252ToUtf8(windowName);
    // OpenGL-capable so that the Direct3D stand-in can make its context on it.
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), sx, sy, clientWidth, clientHeight,
                                       flags | SDL_WINDOW_OPENGL);
    if (!sdl)
        sdl = SDL_CreateWindow(title.c_str(), sx, sy, clientWidth, clientHeight, flags);
    if (!sdl)
        return nullptr;

    if (IconRecord* icon = FindIcon(c->info.hIcon)) {
        if (icon->surface)
            SDL_SetWindowIcon(sdl, icon->surface);
    }

    WindowRecord w;
    w.handle = (HWND)S().nextHandle++;
    w.proc = c->info.lpfnWndProc;
    w.style = style;
    w.exStyle = exStyle;
    w.sdl = sdl;
    w.visible = (style & WS_VISIBLE) != 0;
    S().windows[(uintptr_t)w.handle] = w;
    if (S().clipActive)
        ApplyClip();

    HWND handle = w.handle;
    Send(handle, WM_SIZE, SIZE_RESTORED, PackPoint(clientWidth, clientHeight));
    return handle;
}

BOOL DestroyWindow(HWND window)
{
    if (!Find(window))
        return FALSE;
    Send(window, WM_DESTROY, 0, 0);
    WindowRecord* w = Find(window);  // the procedure may have destroyed it already
    if (!w)
        return TRUE;
    SDL_Window* sdl = w->sdl;
    S().windows.erase((uintptr_t)window);
    std::deque<MSG>& q = S().queue;
    q.erase(std::remove_if(q.begin(), q.end(), [window](const MSG& m) { return m.hwnd == window; }),
            q.end());
    if (sdl) {
        SDL_SetWindowGrab(sdl, SDL_FALSE);
        SDL_HideWindow(sdl);
        S().retired.push_back(sdl);
    }
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return Find(window) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window)
{
    WindowRecord* w = Find(window);
    return (w && w->iconic) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int command)
{
    WindowRecord* w = Find(window);
    if (!w)
        return FALSE;
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(w->sdl);
        w->visible = false;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        if (!w->visible) {
            SDL_ShowWindow(w->sdl);
            w->visible = true;
        }
        if (!w->iconic) {
            SDL_MinimizeWindow(w->sdl);
            w->iconic = true;
            Send(window, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    default: {
        if (!w->visible) {
            SDL_ShowWindow(w->sdl);
            w->visible = true;
        }
        bool restores = command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWDEFAULT;
        if (w->iconic && restores) {
            SDL_RestoreWindow(w->sdl);
            w->iconic = false;
            int cw, ch;
            ClientSize(*w, &cw, &ch);
            Send(window, WM_SIZE, SIZE_RESTORED, PackPoint(cw, ch));
        }
        break;
    }
    }
    return wasVisible;
}

LONG GetWindowLongA(HWND window, int index)
{
    WindowRecord* w = Find(window);
    if (!w)
        return 0;
    if (index == GWL_STYLE)
        return (LONG)((w->style & ~WS_VISIBLE) | (w->visible ? WS_VISIBLE : 0u));
    if (index == GWL_EXSTYLE)
        return (LONG)w->exStyle;
    return 0;
}

LONG SetWindowLongA(HWND window, int index, LONG value)
{
    WindowRecord* w = Find(window);
    if (!w)
        return 0;
    LONG previous = GetWindowLongA(window, index);
    if (index == GWL_STYLE) {
        // The client area keeps its size; the frame follows the new style.
        w->style = (DWORD)value;
        SDL_SetWindowBordered(w->sdl, HasCaption(w->style) ? SDL_TRUE : SDL_FALSE);
    } else if (index == GWL_EXSTYLE) {
        w->exStyle = (DWORD)value;
    } else {
        return 0;
    }
    return previous;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    WindowRecord* w = Find(window);
    if (!w || !rect)
        return FALSE;
    int x = 0, y = 0, cw = 0, ch = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    RECT frame;
    FrameOf(w->style, &frame);
    rect->left = x + frame.left;
    rect->top = y + frame.top;
    rect->right = x + cw + frame.right;
    rect->bottom = y + ch + frame.bottom;
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    WindowRecord* w = Find(window);
    if (!w || !rect)
        return FALSE;
    int cw, ch;
    ClientSize(*w, &cw, &ch);
    SetRect(rect, 0, 0, cw, ch);
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    WindowRecord* w = Find(window);
    if (!w)
        return FALSE;
    RECT frame;
    FrameOf(w->style, &frame);
    if (!(flags & SWP_NOMOVE))
        SDL_SetWindowPosition(w->sdl, x - frame.left, y - frame.top);
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
        SDL_SetWindowAlwaysOnTop(w->sdl, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
    if (flags & SWP_SHOWWINDOW) {
        SDL_ShowWindow(w->sdl);
        w->visible = true;
    } else if (flags & SWP_HIDEWINDOW) {
        SDL_HideWindow(w->sdl);
        w->visible = false;
    }
    if (!(flags & SWP_NOSIZE)) {
        int cw = width - (frame.right - frame.left);
        int ch = height - (frame.bottom - frame.top);
        int oldWidth = 0, oldHeight = 0;
        SDL_GetWindowSize(w->sdl, &oldWidth, &oldHeight);
        if (cw > 0 && ch > 0 && (cw != oldWidth || ch != oldHeight)) {
            SDL_SetWindowSize(w->sdl, cw, ch);
            if (!w->iconic)
                Send(window, WM_SIZE, SIZE_RESTORED, PackPoint(cw, ch));
        }
    }
    if (S().clipActive)
        ApplyClip();
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    if (!rect)
        return FALSE;
    RECT frame;
    FrameOf(style, &frame);
    rect->left += frame.left;
    rect->top += frame.top - (menu ? 19 : 0);
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
    return TRUE;
}

// ---- Messages

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg || (window && !Find(window)))
        return FALSE;
    PumpEvents();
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
        return TRUE;
    }
    default:
        return FALSE;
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

// ---- Cursor, icons, stock objects, metrics

int ShowCursor(BOOL show)
{
    int before = S().cursorCount;
    S().cursorCount += show ? 1 : -1;
    if ((before >= 0) != (S().cursorCount >= 0))
        ApplyCursorVisibility();
    return S().cursorCount;
}

BOOL ClipCursor(const RECT* rect)
{
    S().clipActive = rect != nullptr;
    if (rect)
        S().clip = *rect;
    ApplyClip();
    return TRUE;
}

BOOL GetClipCursor(LPRECT rect)
{
    if (!rect)
        return FALSE;
    if (S().clipActive)
        *rect = S().clip;
    else
        SetRect(rect, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return TRUE;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    int x = 0, y = 0;
    if (S().videoReady)
        SDL_GetGlobalMouseState(&x, &y);
    point->x = x;
    point->y = y;
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE /*instance*/, LPCSTR name)
{
    // Only the stock arrow exists; the system pointer is what SDL shows.
    return name == IDC_ARROW ? (HCURSOR)&g_arrowCursor : nullptr;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    if (!instance && name == IDI_APPLICATION)
        return (HICON)&g_applicationIcon;
    HRSRC res = FindResourceA(instance, name, RT_ICON);
    const void* bytes = res ? LockResource(LoadResource(instance, res)) : nullptr;
    DWORD size = res ? SizeofResource(instance, res) : 0;
    if (!bytes || size == 0 || size > 0x7FFFFFFF)
        return nullptr;
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory((const stbi_uc*)bytes, (int)size, &width, &height, &channels, 4);
    if (!pixels)
        return nullptr;
    SDL_Surface* decoded =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    // A surface of its own, so the decoder's buffer can go at once.
    SDL_Surface* surface = decoded ? SDL_DuplicateSurface(decoded) : nullptr;
    SDL_FreeSurface(decoded);
    stbi_image_free(pixels);
    if (!surface)
        return nullptr;
    auto record = std::make_unique<IconRecord>();
    record->surface = surface;
    HICON icon = (HICON)record.get();
    S().icons.push_back(std::move(record));
    return icon;
}

HGDIOBJ GetStockObject(int object)
{
    if (object < 0 || object > NULL_BRUSH)
        return nullptr;
    return &g_stockObjects[object];
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        int width = 0, height = 0;
        if (!Win32GetDesktopSize(&width, &height))
            return 0;
        return index == SM_CXSCREEN ? width : height;
    }
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return 3;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME: return 4;
    default: return 0;
    }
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

// ---- Message box

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (MessageBoxRecording()) {
        MessageBoxRecord record;
        record.owner = owner;
        record.text = text ? text : "";
        record.captionGiven = caption != nullptr;
        record.caption = caption ? caption : "";
        record.type = type;
        S().messageBoxes.push_back(record);
        return S().messageBoxResult;
    }

    struct ButtonSet {
        int count;
        int ids[3];
        const char* labels[3];
    };
    ButtonSet set;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: set = {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: set = {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}}; break;
    case MB_YESNOCANCEL: set = {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}}; break;
    case MB_YESNO: set = {2, {IDYES, IDNO}, {"Yes", "No"}}; break;
    case MB_RETRYCANCEL: set = {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}}; break;
    default: set = {1, {IDOK}, {"OK"}}; break;
    }
    SDL_MessageBoxButtonData buttons[3];
    for (int i = 0; i < set.count; ++i) {
        buttons[i].flags = 0;
        if (i == 0)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == set.count - 1)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[i].buttonid = set.ids[i];
        buttons[i].text = set.labels[i];
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
    }
    std::string message = Cp1252ToUtf8(text);
    std::string title = Cp1252ToUtf8(caption ? caption : "Error");
    SDL_MessageBoxData data = {};
    data.flags = flags;
    data.window = Win32GetSdlWindow(owner);
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = set.count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        return 0;
    return pressed;
}

// ---- Test seams

void Win32SetMessageBoxTestMode(bool record)
{
    S().messageBoxRecording = record;
}

void Win32SetMessageBoxTestResult(int result)
{
    S().messageBoxResult = result;
}

const std::vector<MessageBoxRecord>& Win32GetMessageBoxRecords()
{
    return S().messageBoxes;
}

void Win32ClearMessageBoxRecords()
{
    S().messageBoxes.clear();
}

int Win32GetCursorDisplayCount()
{
    return S().cursorCount;
}

void Win32ResetMessageQueue()
{
    if (S().videoReady) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    S().queue.clear();
    memset(S().keyDown, 0, sizeof S().keyDown);
    memset(S().keyPressed, 0, sizeof S().keyPressed);
    S().buttonState = 0;
}
