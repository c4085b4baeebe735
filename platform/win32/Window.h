// Win32 stand-in: windows, the message queue, the cursor, keyboard state and
// message boxes, over SDL2.
//
// Rules every caller can rely on:
// - Window handles are small numbers, never pointers: a handle of a destroyed
//   window is simply unknown and every call on it fails harmlessly.
// - SDL is initialised by the first call that needs it (window creation, the
//   pump when a window exists, a real message box, screen metrics).
// - One message per PeekMessageA: pending SDL events are translated into Win32
//   messages with Win32 parameter packing and queued after the posted ones.
//   Mouse messages carry client coordinates (lParam = (y << 16) | (x & 0xFFFF));
//   keys give WM_KEYDOWN/WM_KEYUP with virtual-key codes, typed text gives one
//   WM_CHAR per CP1252 character, and TranslateMessage adds the WM_CHAR of
//   Backspace (8), Tab (9), Enter (13) and Escape (27), so a key press reads
//   KEYDOWN, CHAR, KEYUP. The pointer leaving the client area gives
//   WM_NCMOUSEMOVE; moves outside the client area are not client moves.
// - The close button gives WM_CLOSE, whose default handling destroys the
//   window. Creation sends one WM_SIZE (SIZE_RESTORED); minimising sends
//   SIZE_MINIMIZED and every un-minimise SIZE_RESTORED.
// - Headless (Win32RunsHeadless) or with Win32SetMessageBoxTestMode, MessageBoxA
//   records its call and returns at once instead of showing a dialog.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/Types.h"

typedef short SHORT;
typedef WORD ATOM;
typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// ---- Classes and windows

// Registers a class by name (names compare without regard to ASCII case).
// 0 when the name is missing, the procedure is null or the class exists.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// TRUE and a copy of the class when the name is registered.
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* windowClass);

// Creates a top-level window of the class; width and height are the outer
// size, from which the client size follows by the style's frame (see
// AdjustWindowRect). Sends one WM_SIZE before it returns. Null when the
// class is unknown, the size is not positive or SDL cannot make the window.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Sends WM_DESTROY, drops the window's queued messages and forgets the
// handle. FALSE for an unknown handle.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsIconic(HWND window);
// SW_HIDE, SW_SHOW..., SW_MINIMIZE and SW_RESTORE; minimising and restoring
// send their WM_SIZE at once. Returns whether the window was visible.
BOOL ShowWindow(HWND window, int command);

// GWL_STYLE and GWL_EXSTYLE; returns the previous value, 0 on failure.
// A style without a caption makes the window borderless.
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
// Outer rectangle in screen coordinates.
BOOL GetWindowRect(HWND window, LPRECT rect);
// Client rectangle: (0, 0, client width, client height).
BOOL GetClientRect(HWND window, LPRECT rect);
// Moves and sizes by the outer rectangle; a size change sends WM_SIZE.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Grows a client rectangle to the outer rectangle of a style: a caption adds
// 19 pixels on top, a fixed frame 3 on every side, a sizing frame 4, a thin
// border 1, a menu 19 more.
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);

// ---- Messages

// One message for the window (null: any window and thread messages), within
// [filterMin, filterMax] unless both are 0. FALSE when none is waiting or the
// window is unknown.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Queues WM_CHAR for Backspace, Tab, Enter and Escape key-downs, in front of
// the rest of the queue. TRUE when a character was queued.
BOOL TranslateMessage(const MSG* msg);
// Suspends the thread until a message comes into the queue that was not
// there at the last PeekMessageA (older ones, read or not, do not count; SDL
// events that make no message do not end the wait). FALSE when no message
// can come: SDL video never started, or SDL cannot wait.
BOOL WaitMessage();
// WaitMessage with a time limit in milliseconds (INFINITE: none). The
// stand-in waits for messages alone: count must be 0, and any message wakes
// it whatever kinds wakeMask names. WAIT_OBJECT_0 when a message came,
// WAIT_TIMEOUT when the time ran out first, WAIT_FAILED otherwise.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
// Calls the window procedure of the message's window; 0 for thread messages.
LRESULT DispatchMessageA(const MSG* msg);
// Queues a message; a null window makes it a thread message (WM_QUIT).
// FALSE for an unknown window.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once; 0 for an unknown window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CLOSE destroys the window; everything else returns 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Cursor, icons, stock objects, metrics

// Display counter: the cursor shows while it is 0 or more. Returns the new count.
int ShowCursor(BOOL show);
// Confines the pointer to a window that the rectangle touches (null: free).
BOOL ClipCursor(const RECT* rect);
// The confining rectangle, or the whole screen when the pointer is free.
BOOL GetClipCursor(LPRECT rect);
BOOL GetCursorPos(POINT* point);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// An icon from the program's resources (an integer name: the icon resource of
// that id, PNG bytes); null when it is missing or does not decode.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HGDIOBJ GetStockObject(int object);
// Screen size from the desktop mode; icon 32 x 32; frame metrics as used by
// AdjustWindowRect. 0 for anything else.
int GetSystemMetrics(int index);

// ---- Keyboard

// 0x8000 while the key is down; 0x0001 when it went down since the previous
// query of that key (consumed by the query). Fed by the pump's key events.
SHORT GetAsyncKeyState(int virtualKey);

// ---- Message box

// A modal SDL message box with the buttons and icon of the flags; the caption
// defaults to "Error". Returns the button's id, 0 when no box could be shown.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- Test seams

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;  // empty for a null caption
    bool captionGiven;
    UINT type;
};

// Records message boxes instead of showing them (forced on by
// headless); recorded calls return the set result (IDOK).
void Win32SetMessageBoxTestMode(bool record);
void Win32SetMessageBoxTestResult(int result);
const std::vector<MessageBoxRecord>& Win32GetMessageBoxRecords();
void Win32ClearMessageBoxRecords();
// The ShowCursor display counter.
int Win32GetCursorDisplayCount();
// Empties the message queue and the key state (between tests).
void Win32ResetMessageQueue();
