// The window's side of presenting: Present finishes the frame and has the
// presenter show it; the window switches between full screen and a desktop
// window; window events after which the window must be given its whole
// picture again.
#include "platform/d3d8/gl/GlDevice.h"
#include "platform/win32/WindowInternal.h"

HRESULT CGlDevice::BackendPresent()
{
    if (!MakeCurrent())
        return D3DERR_DRIVERINTERNALERROR;
    const bool changed = FinishFrame();
    m_windowStale = m_windowStale || m_options.drawFramesWhole;  // the whole picture every time
    if (!changed && !m_windowStale && m_presentedOnce && !m_presenter.WantsFrame())
        return D3D_OK;  // the window already shows this picture
    m_presenter.Show(m_window, m_target, m_params.Windowed != FALSE, m_changed, m_windowStale || !m_presentedOnce);
    m_cache.Invalidate();
    m_windowStale = false;
    m_presentedOnce = true;
    return D3D_OK;
}

// Notes every event after which the window may have lost its picture.
int SDLCALL CGlDevice::WatchWindow(void* user, SDL_Event* event)
{
    auto* device = static_cast<CGlDevice*>(user);
    if (event->type != SDL_WINDOWEVENT || !device->m_window ||
        event->window.windowID != SDL_GetWindowID(device->m_window))
        return 0;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        device->m_windowStale = true;
        break;
    default:
        break;
    }
    return 0;
}

// The full-screen request is carried out by the window manager; where
// there is none, the window would keep its size while SDL reports the
// display's, and the picture would come out cropped. Covering the
// display first makes the window's real size the display's either way.
// Like SDL's own full-screen switch, this acts on a shown window only.
void CGlDevice::CoverDisplay()
{
    if (!(SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN))
        return;
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(m_window);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
        return;
    SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
    SDL_SetWindowSize(m_window, bounds.w, bounds.h);
}

// Full screen shows the window over the whole display, the back buffer
// scaled into it; the window stand-in maps the mouse through the same bars.
// The next present gives the window its whole picture: after a reset the
// back buffer, and with it the picture's place, may be new.
void CGlDevice::ApplyPresentation(const D3DPRESENT_PARAMETERS& params)
{
    m_windowStale = true;
    const bool fullscreen = !params.Windowed;
    if (fullscreen != m_fullscreen) {
        if (fullscreen)
            CoverDisplay();
        SDL_SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        m_fullscreen = fullscreen;
    }
    if (fullscreen)
        Win32SetLogicalClientSize(m_hwnd, (int)params.BackBufferWidth, (int)params.BackBufferHeight);
    else
        Win32SetLogicalClientSize(m_hwnd, 0, 0);
    SDL_GL_SetSwapInterval(fullscreen ? 1 : 0);
}
