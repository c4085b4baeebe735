// What the Direct3D 8 stand-in's GL tests share: a window with the client
// area asked for, made through the Win32 stand-in; windowed presentation
// parameters for it; and the pre-transformed vertex they draw with.
#pragma once
#include "platform/d3d8/D3D8.h"
#include "platform/win32/Win32.h"

namespace testsupport {

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};
const DWORD SCREEN_VERTEX_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

inline LRESULT D3D8TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Null when the window cannot be made.
inline HWND MakeD3D8TestWindow(int width, int height)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = D3D8TestWindowProc;
    wc.lpszClassName = "D3D8TestWindow";
    RegisterClassA(&wc);  // fails harmlessly once registered
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExA(0, "D3D8TestWindow", "test", WS_OVERLAPPEDWINDOW, 0, 0, rect.right - rect.left,
                           rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
}

// One X8R8G8B8 back buffer of the size, presented into the window.
inline D3DPRESENT_PARAMETERS WindowedParameters(HWND window, UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS params = {};
    params.Windowed = TRUE;
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    return params;
}

}  // namespace testsupport
