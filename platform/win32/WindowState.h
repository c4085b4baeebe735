// State and helpers shared by the files of the window stand-in, private to
// them: Window.cpp (classes, windows, cursor, icons, stock objects),
// WindowEvents.cpp (SDL events into messages, the message queue, key
// state), WindowDisplay.cpp (desktop mode, scaled client area, screen
// metrics) and WindowMessageBox.cpp (message boxes), with Cp1252.cpp for
// their texts. Nothing outside platform/win32 includes this header.
#pragma once
#include <SDL.h>  // Required for: SDL_Window, SDL_Surface

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Window.h"

namespace win32window {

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
    // Messages ever queued, and how many of them there were when
    // PeekMessageA last looked: a wait ends only for one that came since.
    uint64_t queued = 0;
    uint64_t queuedAtLastLook = 0;
    // SDL windows of destroyed handles, hidden, kept until exit (see WindowInternal.h).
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
};

// Never destroyed: window calls may come from static destructors at exit.
State& S();

WindowRecord* Find(HWND window);

// The client size: the logical size while one is set, else the SDL window's.
void ClientSize(const WindowRecord& w, int* width, int* height);
// Window coordinates of the SDL window into client coordinates; false when
// the point lies outside the client area (or on the bars around a scaled
// back buffer).
bool MapToClient(const WindowRecord& w, int x, int y, int* cx, int* cy);

LPARAM PackPoint(int x, int y);
// Queues a message, stamped with the time and the last pointer position.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once; 0 for an unknown window.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win32window
