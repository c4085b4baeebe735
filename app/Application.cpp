/*
 * Builds and tears down the single application object. Create turns an optional start-up record
 * into a log, the main window, a renderer, a texture manager, an optional GUI system and the sound
 * library's format. It then installs a window hook and records itself in a file-level pointer, so
 * the static MessageHook can clear the running flag on WM_CLOSE. Shutdown closes the modules
 * before deleting what they use.
 */
#include "app/Application.h"

#include "engine/ArchiveFile.h"
#include "engine/Log.h"
#include "app/MainLoop.h"
#include "engine/SoundDevice.h"
#include "engine/SystemTimer.h"
#include "gui/GUISystem.h"
#include "platform/win32/Win32.h"
#include "render/Renderer.h"
#include "render/TextureManager.h"

namespace {

// The application that finished Create; the static hook reaches it here.
CApplication* g_currentApplication = nullptr;

}  // namespace

CApplication::CApplication() = default;

CApplication::~CApplication()
{
    // Only clears the pointer when it names this object, so destroying another instance leaves the
    // hook's target alone.
    if (g_currentApplication == this)
        g_currentApplication = nullptr;
}

CApplication& GetApplication()
{
    static CApplication application;
    return application;
}

bool CApplication::Create(HINSTANCE instance, const ApplicationDesc* desc)
{
    // With a null desc this default record supplies the values, so the window is 800×600 and no
    // GUI is made; only the log check and the block below test desc itself.
    const ApplicationDesc none;
    const ApplicationDesc& d = desc != nullptr ? *desc : none;

    if (desc != nullptr && d.logFile != nullptr)
        OpenRuntimeLog(d.logFile);

    // A zero size falls back per axis: width 1024 with height 0 gives a 1024×600 window.
    m_mainWindow.Create(instance, d.title, d.width != 0 ? d.width : 800, d.height != 0 ? d.height : 600, d.icon);

    m_renderer = new CRenderer();
    // On failure nothing later is made: no texture manager, sound format, hook or running flag,
    // and g_currentApplication is not updated.
    if (!m_renderer->Init(&m_mainWindow))
        return false;

    m_textureManager = new CTextureManager();

    // These defaults are set here so that a null desc still publishes 44100 Hz with 0 channels.
    m_channels = 0;
    m_mixRate = 44100;
    if (desc != nullptr) {
        if (d.startupCallback != nullptr)
            d.startupCallback();
        if (d.guiFile != nullptr) {
            m_guiSystem = new CGUISystem();
            m_guiSystem->Init(d.guiFile);
        }
        m_channels = d.channels;
        if (d.mixRate != 0)
            m_mixRate = d.mixRate;
    }
    // The format is published whether or not a desc was given.
    GetSoundLibraryFormat() = SoundLibraryFormat{m_mixRate, m_channels};

    m_mainWindow.AddMessageHook(MessageHook);
    // The running flag and the pointer are set only after every step succeeded, so the hook
    // ignores WM_CLOSE before then.
    m_running = 1;
    g_currentApplication = this;
    return true;
}

int CApplication::Shutdown()
{
    // Modules close first, so their UnloadResources still finds the GUI system and the texture
    // manager before those are deleted.
    CloseAllModules();
    delete m_guiSystem;
    m_guiSystem = nullptr;
    delete m_textureManager;
    m_textureManager = nullptr;
    delete m_renderer;
    m_renderer = nullptr;
    FreeArchives();
    GetSystemTimer().DumpProfile();
    return 0;
}

LRESULT CApplication::MessageHook(HWND /*window*/, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    // Returns 0 for every message; only WM_CLOSE after a successful Create has any effect.
    if (message == WM_CLOSE && g_currentApplication != nullptr)
        g_currentApplication->m_running = 0;
    return 0;
}

void MinimiseMainWindow()
{
    ShowWindow(GetApplication().m_mainWindow.GetHandle(), SW_MINIMIZE);
}
