// X errors taken while the stand-ins ask the X server for a window or a GL
// context. Xlib's own handler ends the process at the first error it reads
// ("X Error of failed request", exit 1), wherever that happens to be; a
// trap in scope takes the errors instead, so that what the server refused
// is the failure of the call that asked for it (no window, no context) and
// that call's caller goes its own way (the device layer: its notice, the
// program's end with -1). Traps nest; the innermost one takes the errors.
// Windows and contexts are made on the program's one thread, and so are
// the traps. Platform-internal, like WindowInternal.h: nothing above
// platform/ includes this header.
#pragma once
#include <SDL.h>  // Required for: SDL_Window

class Win32XErrorTrap {
public:
    // Takes the X errors from here on.
    Win32XErrorTrap();
    // Gives them back to the handler there was before.
    ~Win32XErrorTrap();
    Win32XErrorTrap(const Win32XErrorTrap&) = delete;
    Win32XErrorTrap& operator=(const Win32XErrorTrap&) = delete;

    // Waits until the X server has answered every request made so far on
    // the window's connection, so that a refusal of one of them arrives here
    // and not later under Xlib's handler; true when an error has come since
    // the trap began. Without a window, or under a video driver other than
    // X11's, there is nothing to wait for. A caller that undoes what was
    // refused (a window or context made all the same) asks again after it.
    bool Caught(SDL_Window* window);

    // For the handler: an error arrived.
    void Take() { ++m_errors; }

private:
    Win32XErrorTrap* m_outer;
    // Xlib's handler before this trap, kept without Xlib's types.
    void (*m_previous)();
    int m_errors = 0;
};
