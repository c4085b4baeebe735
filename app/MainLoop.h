// The engine's heartbeat: one loop that pumps one window message per pass,
// runs the logic in fixed steps of 0.02 s (at most one per pass) and draws
// one frame per step, plus the free functions that drive the modules.
#pragma once
#include "platform/win32/Types.h"

// The time of the last fixed step and its frame (or its 50 ms pause) as a
// percentage of 0.02 s; 0 until the first step.
extern double LoadPercentage;

// The step handed to every module update: the float nearest to 0.02.
const float MODULE_STEP = 0.02f;
// The accumulator's threshold and decrement: that float widened to double.
const double MODULE_STEP_SECONDS = static_cast<double>(MODULE_STEP);
// How early the loop wakes before a step is due (a sleeper wakes late by up
// to a few tenths of a millisecond).
const double WAKE_MARGIN_SECONDS = 0.0003;

// Opens the first module (0, else 2, else 5) and runs the loop until the
// window closes or the active list empties. Returns CApplication::Shutdown's
// result (0), or -1 when not exactly one module is active after the start.
int RunMainLoop();
// One fixed step: GUI, input, module updates, then the exits of closing modules.
void UpdateModules(float step);
// Draws the active modules from the topmost opaque one upwards.
void RenderModules();
// Stores the percentage in the loading screen and draws one frame of it.
void SetLoadingProgress(int percent);
void ShowLoadingScreen();
void HideLoadingScreen();
// Exit of every registered module (also of one that already exited).
void CloseAllModules();
// The module system's window hook: hands the message to every active
// module that is not closing.
LRESULT DispatchWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What the loop needs from the outside world. Tests replace it to drive the
// loop with a scripted clock, message source and renderer; null restores
// the real one.
struct MainLoopPlatform {
    // Takes, translates and dispatches one waiting message; false when none.
    bool (*pumpOneMessage)();
    bool (*isMinimised)();
    bool (*isRunning)();
    // Measures one frame and returns its delta in seconds.
    float (*measureFrame)();
    double (*getTime)();
    void (*resetTimer)();
    // 0 when a frame began.
    int (*beginFrame)();
    void (*endFrame)();
    void (*present)();
    void (*sleep)(DWORD milliseconds);
    int (*shutdown)();
    void (*addHook)();
    void (*removeHook)();
    void (*updateGui)(float step);
    void (*updateInput)(float step);
    // Sleeps while no step is due, to the fraction of a millisecond.
    void (*wait)(double seconds);
    // Blocks until the next window message comes (while minimised).
    void (*waitMessage)();
};
void SetMainLoopPlatform(const MainLoopPlatform* platform);
// The platform the loop uses unless told otherwise (a benchmark wraps it).
const MainLoopPlatform* GetRealMainLoopPlatform();
