/*
 * Installs one process-wide Xlib error handler that counts each error on the innermost live trap.
 * Construction pushes a trap onto a chain through m_outer and destruction pops it and reinstates
 * the earlier handler, so traps must end in reverse order of creation.
 */
#include "platform/win32/XErrorTrap.h"

#include <SDL_syswm.h>  // Required for: SDL_GetWindowWMInfo (the window's X connection)
#include <X11/Xlib.h>   // Required for: XSetErrorHandler, XSync

namespace {

Win32XErrorTrap* g_innermost = nullptr;

int TakeError(Display* /*display*/, XErrorEvent* /*event*/)
{
    if (g_innermost != nullptr)
        g_innermost->Take();
    return 0;
}

}  // namespace

Win32XErrorTrap::Win32XErrorTrap()
    : m_outer(g_innermost), m_previous(reinterpret_cast<void (*)()>(XSetErrorHandler(TakeError)))
{
    g_innermost = this;
}

Win32XErrorTrap::~Win32XErrorTrap()
{
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
    g_innermost = m_outer;
}

bool Win32XErrorTrap::Caught(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // XSync with False keeps queued events; errors for earlier requests reach TakeError before it
    // returns.
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
    return m_errors > 0;
}
