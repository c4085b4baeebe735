/*
 * Runs the game window. Create registers the class and makes a window whose client area matches
 * the requested size. MainWindowProc sends every message to the one registered CMainWindow, whose
 * HandleMessage calls the hooks, pauses the system timer and all sound while the window is
 * minimised, moved or sized, and then defers to DefWindowProcA. The registered instance is a
 * file-wide pointer shared by the window procedure and the static cursor functions;
 * ReplaceInstance and SetSoundFunctions let other objects or calls stand in.
 */
#include "render/MainWindow.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/SoundDevice.h"
#include "engine/SystemTimer.h"

namespace {

const char* const CLASS_NAME = "D3D Window";
const char* const FALLBACK_TITLE = "Plindor";
const DWORD WINDOW_STYLE = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x10CA0000

CMainWindow* g_instance = nullptr;
void (*g_pauseAllSound)() = PauseAllSound;
void (*g_resumeAllSound)() = ResumeAllSound;

}  // namespace

CMainWindow::CMainWindow()
{
    // Only the first constructed object claims the pointer; later ones leave it alone until the
    // first is destroyed or ReplaceInstance swaps it.
    if (!g_instance)
        g_instance = this;
}

CMainWindow::~CMainWindow()
{
    if (g_instance == this)
        g_instance = nullptr;
}

bool CMainWindow::Create(HINSTANCE instance, const char* title, int width, int height, HICON icon)
{
    WNDCLASSA wc = {};
    wc.style = 0;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = CLASS_NAME;
    // A class left registered by an earlier window of this process is reused.
    WNDCLASSA existing;
    // A failed registration counts only when GetClassInfoA also finds no class of the name; an
    // existing class keeps its own settings, so `icon` is then not applied.
    if (!RegisterClassA(&wc) && !GetClassInfoA(instance, CLASS_NAME, &existing)) {
        WriteLogEntry(LOG_ERROR, 2, "CMainWindow::Create : Could not register the window class.\n");
        return false;
    }

    RECT rect;
    SetRect(&rect, 0, 0, width, height);
    // Grows the rectangle by the caption and border of WINDOW_STYLE, so the size passed to
    // CreateWindowExA leaves a client area of exactly width x height.
    AdjustWindowRect(&rect, WINDOW_STYLE, FALSE);

    const char* caption = (title && title[0]) ? title : FALLBACK_TITLE;
    m_window = CreateWindowExA(0, CLASS_NAME, caption, WINDOW_STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
                               rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                               instance, nullptr);
    if (!m_window) {
        WriteLogEntry(LOG_ERROR, 2, "CMainWindow::Create : Could not create a %ix%i window.\n", width,
                      height);
        return false;
    }
    return true;
}

LRESULT CMainWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A hook may add or remove hooks: walk a copy, and skip any hook that an
    // earlier one removed, so a removed subsystem is never called again.
    if (!m_hooks.empty()) {
        std::vector<WindowMessageHook> hooks = m_hooks;
        for (WindowMessageHook hook : hooks) {
            if (std::find(m_hooks.begin(), m_hooks.end(), hook) != m_hooks.end())
                hook(window, message, wParam, lParam);
        }
    }

    switch (message) {
    case WM_SIZE:
        // Only minimise and restore change the pause state; other size types, such as
        // SIZE_MAXIMIZED, change nothing here.
        if (wParam == SIZE_MINIMIZED) {
            GetSystemTimer().Pause();
            g_pauseAllSound();
            m_minimised = 1;
        } else if (wParam == SIZE_RESTORED) {
            GetSystemTimer().Resume();
            g_resumeAllSound();
            m_minimised = 0;
        }
        break;
    case WM_ENTERSIZEMOVE:
        g_pauseAllSound();
        GetSystemTimer().Pause();
        break;
    case WM_EXITSIZEMOVE:
        GetSystemTimer().Resume();
        g_resumeAllSound();
        break;
    default:
        break;
    }

    return DefWindowProcA(window, message, wParam, lParam);
}

void CMainWindow::AddMessageHook(WindowMessageHook hook)
{
    // A null hook and a hook already listed are ignored, so each function is called at most once
    // per message.
    if (!hook || std::find(m_hooks.begin(), m_hooks.end(), hook) != m_hooks.end())
        return;
    m_hooks.push_back(hook);
}

void CMainWindow::RemoveMessageHook(WindowMessageHook hook)
{
    auto it = std::find(m_hooks.begin(), m_hooks.end(), hook);
    if (it != m_hooks.end())
        m_hooks.erase(it);
}

void CMainWindow::HideSystemCursor()
{
    // ShowCursor moves a display counter rather than setting a state, so the flag keeps this code
    // from hiding more than once; with no registered instance nothing happens.
    if (g_instance && g_instance->m_cursorShown) {
        ShowCursor(FALSE);
        g_instance->m_cursorShown = 0;
    }
}

void CMainWindow::ShowSystemCursor()
{
    if (g_instance && !g_instance->m_cursorShown) {
        ShowCursor(TRUE);
        g_instance->m_cursorShown = 1;
    }
}

CMainWindow* CMainWindow::GetInstance()
{
    return g_instance;
}

CMainWindow* CMainWindow::ReplaceInstance(CMainWindow* window)
{
    CMainWindow* previous = g_instance;
    g_instance = window;
    return previous;
}

void CMainWindow::SetSoundFunctions(void (*pauseAll)(), void (*resumeAll)())
{
    // A null argument puts back the engine's own function, so a test can undo its replacement by
    // passing null.
    g_pauseAllSound = pauseAll ? pauseAll : PauseAllSound;
    g_resumeAllSound = resumeAll ? resumeAll : ResumeAllSound;
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // With no registered instance, hooks and the pause handling are skipped and the message gets
    // only the default handling.
    if (g_instance)
        return g_instance->HandleMessage(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}
