// CMainWindow: the game's one top-level window. It registers the class
// "D3D Window", creates a fixed-size window whose client area is the back
// buffer size, and owns the window procedure: every message goes to the
// registered hooks in registration order, then to the window's own handling
// (minimise and move pause the system timer and all sound), then to the
// default handling, which destroys the window on WM_CLOSE.
#pragma once
#include <vector>

#include "platform/win32/Win32.h"

// A subsystem's view of every window message; its result is not looked at.
typedef LRESULT (*WindowMessageHook)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CMainWindow {
public:
    // Registers itself as the instance that the window procedure and the
    // cursor functions reach, unless one is registered already.
    CMainWindow();
    // Unregisters itself when it is the registered instance; does not
    // destroy the window.
    virtual ~CMainWindow();

    // Registers the class (an already registered class is reused) and
    // creates the window with a client area of width x height; a null or empty
    // title gives a built-in one. False, with a log line, when the class or
    // the window cannot be made; the handle then stays null.
    bool Create(HINSTANCE instance, const char* title, int width, int height, HICON icon);

    // Hooks, own handling, default handling; returns the default result.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Appends unless already listed.
    void AddMessageHook(WindowMessageHook hook);
    // Removes it, keeping the order of the rest; nothing when absent. Safe
    // inside a hook: a hook removed during a message is not called for it.
    void RemoveMessageHook(WindowMessageHook hook);

    // Act on the registered instance; each calls ShowCursor only when the
    // state changes.
    static void HideSystemCursor();
    static void ShowSystemCursor();

    // The registered instance, or null.
    static CMainWindow* GetInstance();
    // Makes another object (or none) the registered instance and returns the
    // previous one. For tests, which need their own window object.
    static CMainWindow* ReplaceInstance(CMainWindow* window);

    HWND GetHandle() const { return m_window; }
    HWND GetWindow() const { return m_window; }
    bool IsMinimised() const { return m_minimised != 0; }

    // Replaces the sound pause/resume calls of the own handling (null
    // restores PauseAllSound/ResumeAllSound). For tests.
    static void SetSoundFunctions(void (*pauseAll)(), void (*resumeAll)());

    HWND m_window = nullptr;
    int m_minimised = 0;
    int m_cursorShown = 1;
    std::vector<WindowMessageHook> m_hooks;
};

// The class's window procedure: forwards to the registered instance, or to
// DefWindowProcA when there is none.
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
