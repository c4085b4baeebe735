// Windows and their SDL surfaces: window classes, creation, styles, frames,
// placement and visibility; SDL video start-up; the cursor (display counter,
// clipping, position); icons from the program's resources and stock objects.
// The SDL events become messages in WindowEvents.cpp, the desktop mode and
// the scaled client area are in WindowDisplay.cpp, message boxes in
// WindowMessageBox.cpp.
#include "platform/win32/Window.h"

#include <SDL.h>  // Required for: windows, cursor

#include <algorithm>  // Required for: std::remove_if
#include <cstdlib>    // Required for: setenv
#include <memory>     // Required for: std::make_unique

#include "platform/win32/Cp1252.h"
#include "platform/win32/Resources.h"
#include "platform/win32/WindowInternal.h"
#include "platform/win32/WindowState.h"
#include "platform/win32/XErrorTrap.h"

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

namespace win32window {

State& S()
{
    static State* state = new State;
    return *state;
}

WindowRecord* Find(HWND window)
{
    auto it = S().windows.find((uintptr_t)window);
    return it == S().windows.end() ? nullptr : &it->second;
}

}  // namespace win32window

using namespace win32window;

namespace {

int g_stockObjects[6];
int g_arrowCursor;
int g_applicationIcon;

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

// An SDL window, or null also when the X server refused a request of its
// making (the refusal is taken here, not by Xlib's handler, which would end
// the process).
SDL_Window* CreateSdlWindow(const std::string& title, int x, int y, int width, int height, Uint32 flags)
{
    Win32XErrorTrap trap;
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    if (trap.Caught(sdl) && sdl) {
        SDL_DestroyWindow(sdl);
        sdl = nullptr;
    }
    return sdl;
}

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
    // OpenGL-capable so that the Direct3D stand-in can make its context on
    // it; one whose GL setup the X server refused (SDL makes a context of
    // its own to look at the extensions) is no such window.
    SDL_Window* sdl = CreateSdlWindow(title, sx, sy, clientWidth, clientHeight, flags | SDL_WINDOW_OPENGL);
    if (!sdl)
        sdl = CreateSdlWindow(title, sx, sy, clientWidth, clientHeight, flags);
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

// ---- Cursor, icons, stock objects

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

// ---- Test seams

int Win32GetCursorDisplayCount()
{
    return S().cursorCount;
}
