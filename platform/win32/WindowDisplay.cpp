// Display modes as the window stand-in sees them: the desktop mode (screen
// size and metrics), and the logical client area of full-screen
// presentation, where a back buffer is shown scaled to the display with
// bars: the client size it reports and the mapping of window coordinates
// into it.
#include "platform/win32/Window.h"

#include <SDL.h>  // Required for: display modes, window sizes

#include "platform/win32/WindowInternal.h"
#include "platform/win32/WindowState.h"

namespace win32window {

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

}  // namespace win32window

using namespace win32window;

// ---- Internal interface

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

// ---- Metrics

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
