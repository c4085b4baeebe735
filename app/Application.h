// CApplication: the one application object. Create turns the start-up
// record into a running engine (log, main window, renderer with its device,
// texture manager, start-up callback, GUI system, hooks); Shutdown tears it
// down in a fixed order. Reached only through GetApplication.
#pragma once
#include "platform/win32/Types.h"
#include "render/MainWindow.h"

class CRenderer;
class CGUISystem;
class CTextureManager;

// The start-up record, nine fields in this order. The caller owns the texts.
struct ApplicationDesc {
    const char* logFile = nullptr;           // null or empty: no log
    void (*startupCallback)() = nullptr;     // after the texture manager, before the GUI
    const char* title = nullptr;             // null: the window's fallback title
    HICON icon = nullptr;
    int width = 0;                           // 0 means 800
    int height = 0;                          // 0 means 600
    const char* guiFile = nullptr;           // null: no GUI system
    int mixRate = 0;                         // 0 means 44100
    int channels = 0;                        // 0 or below: the sound library is not loaded
};

class CApplication {
public:
    CApplication();
    ~CApplication();
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // False when the renderer could not create its device (the device
    // layer has shown its notice); nothing after the renderer is made then.
    bool Create(HINSTANCE instance, const ApplicationDesc* desc);
    // Closes every module, deletes the GUI system, the texture manager and
    // the renderer, frees the archives; returns 0.
    int Shutdown();
    // The application's window hook: WM_CLOSE clears the running flag.
    static LRESULT MessageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    CRenderer* m_renderer = nullptr;
    CGUISystem* m_guiSystem = nullptr;
    CTextureManager* m_textureManager = nullptr;
    CMainWindow m_mainWindow;
    int m_running = 0;
    int m_mixRate = 44100;
    int m_channels = 0;
};

CApplication& GetApplication();

// Minimises the main window (before a web page opens).
void MinimiseMainWindow();
