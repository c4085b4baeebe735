// Platform-internal access to the SDL side of the Win32 window stand-in, for
// the other stand-ins (the Direct3D device needs the SDL window for its GL
// context and for full-screen presentation). Nothing above platform/ includes
// this header.
#pragma once
#include <SDL.h>  // Required for: SDL_Window, SDL_Rect

#include "platform/win32/Types.h"

// Initialises SDL video once (later calls return the first result).
// False when no video driver can start.
bool Win32EnsureVideo();

// The SDL window behind a handle; null for an unknown or destroyed window.
// A destroyed window's SDL window stays alive (hidden) until program exit, so
// a GL context made on it can still be released safely.
SDL_Window* Win32GetSdlWindow(HWND window);

// The desktop size of display 0 (false when video cannot start).
bool Win32GetDesktopSize(int* width, int* height);

// Full-screen presentation shows a back buffer scaled to the display with
// bars. While a logical size is set (non-zero), GetClientRect reports it and
// mouse coordinates are mapped from the window's drawable area into it with
// Win32LetterboxRect; positions on the bars count as outside the client area.
// 0 x 0 returns to the window's own size.
void Win32SetLogicalClientSize(HWND window, int width, int height);

// Where a logical area of width x height sits, scaled uniformly and centred,
// in an output area of outWidth x outHeight. The device's present and the
// mouse mapping both use this, so they always agree.
inline SDL_Rect Win32LetterboxRect(int outWidth, int outHeight, int width, int height)
{
    SDL_Rect r = {0, 0, outWidth, outHeight};
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return r;
    // Compare outWidth/outHeight with width/height without rounding.
    if ((long long)outWidth * height > (long long)outHeight * width) {
        r.w = (int)((long long)outHeight * width / height);
        r.x = (outWidth - r.w) / 2;
    } else {
        r.h = (int)((long long)outWidth * height / width);
        r.y = (outHeight - r.h) / 2;
    }
    return r;
}
