/*
 * Drives the game: a fixed-step loop plus the functions that update, draw, close and message the
 * modules. Every OS, timer and renderer call goes through g_platform, a table of function
 * pointers. By default it points at the Real* wrappers around the application, system timer,
 * renderer and Win32; tests can swap it. Each pass of RunMainLoop does one of three things: it
 * handles one message, sleeps while the window is minimised, or adds frame time and runs one step
 * once 0.02 s has gathered. The loop ends when WM_CLOSE clears the application's running flag or
 * when RemoveActiveModule empties the active list and sets the quit flag.
 */
#include "app/MainLoop.h"

#include "app/Application.h"
#include "app/GameModule.h"
#include "engine/Input.h"
#include "app/ModuleTable.h"
#include "engine/SystemTimer.h"
#include "gui/GUISystem.h"
#include "platform/win32/Win32.h"
#include "render/Renderer.h"

double LoadPercentage = 0.0;

namespace {

bool RealPumpOneMessage()
{
    MSG msg;
    // Only messages for the main window's handle are taken.
    if (!PeekMessageA(&msg, GetApplication().m_mainWindow.GetHandle(), 0, 0, PM_REMOVE))
        return false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
}

bool RealIsMinimised()
{
    return GetApplication().m_mainWindow.IsMinimised();
}

bool RealIsRunning()
{
    return GetApplication().m_running != 0;
}

float RealMeasureFrame()
{
    CSystemTimer& timer = GetSystemTimer();
    timer.Update();
    return timer.GetFrameDelta();
}

double RealGetTime()
{
    return GetSystemTimer().GetTime();
}

void RealResetTimer()
{
    GetSystemTimer().Reset();
}

int RealBeginFrame()
{
    // Without a renderer this returns -1, which the loop treats like a frame that could not begin.
    return RendererInstance != nullptr ? static_cast<int>(RendererInstance->BeginFrame()) : -1;
}

void RealEndFrame()
{
    if (RendererInstance != nullptr)
        RendererInstance->EndFrame();
}

void RealPresent()
{
    if (RendererInstance != nullptr)
        RendererInstance->Present();
}

void RealSleep(DWORD milliseconds)
{
    Sleep(milliseconds);
}

void RealWait(double seconds)
{
    Win32SleepSeconds(seconds);
}

void RealWaitMessage()
{
    WaitMessage();
}

int RealShutdown()
{
    return GetApplication().Shutdown();
}

void RealAddHook()
{
    GetApplication().m_mainWindow.AddMessageHook(DispatchWindowMessage);
}

void RealRemoveHook()
{
    GetApplication().m_mainWindow.RemoveMessageHook(DispatchWindowMessage);
}

void RealUpdateGui(float step)
{
    if (CGUISystem* gui = GetApplication().m_guiSystem)
        gui->Update(step);
}

void RealUpdateInput(float step)
{
    UpdateInput(step);
}

// The initialisation is positional, so the order must match the MainLoopPlatform fields exactly.
const MainLoopPlatform kRealPlatform = {
    RealPumpOneMessage, RealIsMinimised, RealIsRunning, RealMeasureFrame, RealGetTime,
    RealResetTimer,     RealBeginFrame,  RealEndFrame,  RealPresent,      RealSleep,
    RealShutdown,       RealAddHook,     RealRemoveHook, RealUpdateGui,   RealUpdateInput,
    RealWait,           RealWaitMessage,
};

const MainLoopPlatform* g_platform = &kRealPlatform;

}  // namespace

void SetMainLoopPlatform(const MainLoopPlatform* platform)
{
    g_platform = platform != nullptr ? platform : &kRealPlatform;
}

const MainLoopPlatform* GetRealMainLoopPlatform()
{
    return &kRealPlatform;
}

int RunMainLoop()
{
    ModuleTable& table = GetModuleTable();
    table.active.clear();

    const int firstIds[] = {MODULE_BEFORE_MENU, MODULE_MAIN_MENU, MODULE_GAME};
    // Only the first registered id in the order 0, 2, 5 is opened; the break stops after it.
    for (int id : firstIds) {
        if (CGameModule* first = table.slots[id]) {
            AppendActiveModule(first);
            first->Open(id);
            break;
        }
    }
    g_platform->addHook();
    // Base Open does not append, so exactly one entry remains unless an override changed the list;
    // with no module registered the size is 0 and the loop never runs.
    if (table.active.size() != 1)
        return -1;

    g_platform->resetTimer();
    double accumulator = 0.0;
    while (g_platform->isRunning() && !table.quit) {
        // Waiting messages take priority. A pass that handled one measures no time, so the time it
        // spent is counted by the next measuring pass.
        if (g_platform->pumpOneMessage())
            continue;
        if (g_platform->isMinimised()) {
            // Nothing runs while minimised (the clock and the sound are
            // paused): sleep until the next message, which the next pass takes.
            g_platform->waitMessage();
            continue;
        }
        // However large the accumulator grows, a pass runs at most one step.
        accumulator += static_cast<double>(g_platform->measureFrame());
        if (accumulator >= MODULE_STEP_SECONDS) {
            const double t0 = g_platform->getTime();
            UpdateModules(MODULE_STEP);
            // The remainder carries over: an accumulator of 0.05 leaves about 0.03, which is still
            // due, so the next pass runs another step.
            accumulator -= MODULE_STEP_SECONDS;
            if (g_platform->beginFrame() == 0) {
                RenderModules();
                g_platform->endFrame();
                g_platform->present();
            } else {
                // When no frame can begin, drawing is skipped and the loop pauses 50 ms.
                g_platform->sleep(50);
            }
            // The step and its frame as a share of 0.02 s: 0.01 s gives 50.
            LoadPercentage = (g_platform->getTime() - t0) / MODULE_STEP_SECONDS * 100.0;
        } else {
            // Nothing is due yet: give the time back to the system until just
            // before the step is due; the margin covers how late a sleeper
            // wakes, so the sleep never passes the step.
            const double wait = MODULE_STEP_SECONDS - accumulator - WAKE_MARGIN_SECONDS;
            // For an accumulator of 0.015 this waits about 0.02 − 0.015 − 0.0003 = 0.0047 s.
            // Within 0.3 ms of the step the wait is not positive, so the loop passes again without
            // sleeping.
            if (wait > 0.0)
                g_platform->wait(wait);
        }
    }
    g_platform->removeHook();
    return g_platform->shutdown();
}

void UpdateModules(float step)
{
    g_platform->updateGui(step);
    g_platform->updateInput(step);

    std::vector<CGameModule*>& active = GetModuleTable().active;
    // The index and size are re-read each pass, so the list may grow during updates, and a module
    // appended here is updated in this same step.
    for (size_t i = 0; i < active.size(); ++i) {
        CGameModule* module = active[i];
        if (!module->m_closeRequested && !module->m_paused)
            module->Update(step);
    }

    // Exit changes the list, so the search restarts from the bottom after
    // each call; each module exits at most once per step.
    std::vector<CGameModule*> exited;
    // The exited list is local, so it prevents repeat exits within one step only. For example, a
    // closing menu (id 2) exits, opens 6 and leaves the list; the rescan then finds nothing left
    // to exit.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < active.size(); ++i) {
            CGameModule* module = active[i];
            if (!module->m_closeRequested)
                continue;
            bool done = false;
            for (CGameModule* e : exited)
                done = done || e == module;
            if (done)
                continue;
            exited.push_back(module);
            module->Exit();
            again = true;
            break;
        }
    }
}

void RenderModules()
{
    std::vector<CGameModule*>& active = GetModuleTable().active;
    if (active.empty())
        return;
    size_t start = 0;
    if (active.size() > 1) {
        // Index 0 is never tested; it is the start when nothing above it is opaque. For [A, B
        // opaque, C], B and C are drawn.
        for (size_t i = active.size() - 1; i > 0; --i) {
            if (active[i]->m_opaque) {
                start = i;
                break;
            }
        }
    }
    for (size_t i = start; i < active.size(); ++i)
        active[i]->Render();
}

void SetLoadingProgress(int percent)
{
    CGameModule* loading = GetModule(MODULE_LOADING_SCREEN);
    if (loading == nullptr)
        return;
    // The percentage is stored even when no frame can begin.
    loading->m_progress = percent;
    if (g_platform->beginFrame() != 0)
        return;
    // Only the loading screen is drawn, apart from the active list, so progress can be shown
    // during loads outside the loop's step.
    loading->Render();
    g_platform->endFrame();
    g_platform->present();
}

void ShowLoadingScreen()
{
    if (CGameModule* loading = GetModule(MODULE_LOADING_SCREEN))
        loading->Resume();
}

void HideLoadingScreen()
{
    // Base Hide returns at once for any id but 2, so this has effect only through an override.
    if (CGameModule* loading = GetModule(MODULE_LOADING_SCREEN))
        loading->Hide();
}

void CloseAllModules()
{
    ModuleTable& table = GetModuleTable();
    // The flag is set first, so the Exit chains (0 to 2, 2 to 6, 5 resuming 2) start or resume
    // nothing.
    table.shuttingDown = true;
    for (int id = 0; id < MODULE_SLOT_COUNT; ++id) {
        if (CGameModule* module = table.slots[id]) {
            // The modules are exited in id order and their slots cleared; they are not deleted,
            // since slots do not own them.
            module->Exit();
            table.slots[id] = nullptr;
        }
    }
}

LRESULT DispatchWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::vector<CGameModule*>& active = GetModuleTable().active;
    for (size_t i = 0; i < active.size(); ++i) {
        CGameModule* module = active[i];
        if (!module->m_closeRequested)
            module->OnWindowMessage(window, message, wParam, lParam);
    }
    return 0;
}
