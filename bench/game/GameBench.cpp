// The game benchmark: starts the real game on the GL device, with the data
// served from the archives linked into the program, and drives it through its
// own main loop the way a player would: it waits for the first menu frame,
// lets the menu sit idle, minimises the window and restores it, clicks
// "Robot", plays the level with scripted keys for a fixed number of steps
// from the start and again with every background layer shown, minimises and
// restores the window, goes back to the menu and does the same with "Ninja".
// While playing, the loop is told that a whole step has passed in every
// pass, so that each pass runs one step and draws one frame; the timers still
// run on the real clock.
//
// One run of the game is one configuration: the 1024 x 768 window on the
// offscreen driver, and each launcher mode in full screen, scaled to a
// virtual display of 1920 x 1080 and of 2560 x 1440 (an Xvfb server of that
// size, started here). Each configuration runs in a process of its own, this
// program started again with --run.
//
// It prints, as CPU time of the whole game process (every thread, the
// rasteriser's included): the median and 90th percentile of a step and its
// frame for each level and phase, the CPU share of one core while the menu
// is idle and while the window is minimised in the menu and in each level
// (with the share of the loop's own thread beside it), and the wall time
// from start to the first menu frame and from a menu click to the level's
// first frame. Then it runs the floor program (bench_floor, beside this
// program) and sets the game's frame against it (a target in the window
// only: the floor program draws into a window). The window is minimised
// and restored with ShowWindow, as the game itself minimises it; while it
// is down, the bench gives the loop's wait for a message a deadline, at
// which it restores the window. Only the window configuration minimises:
// a virtual display has no window manager to keep a full-screen window down.
//
// Usage: bench_game [steps]      every configuration (default 500 measured
//                                steps per phase)
//        bench_game --run MODE [steps [--minimise]]
//                                one run of the game with the mode argument
//                                (1024, 800T, ...) on the display the
//                                environment gives
#include <unistd.h>    // Required for: chdir, mkdtemp

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/MainLoop.h"
#include "app/ModuleTable.h"
#include "bench/BenchClock.h"
#include "engine/Input.h"
#include "game/GameScreen.h"
#include "gui/Control.h"
#include "gui/GUISystem.h"
#include "platform/win32/Win32.h"
#include "tests/support/Processes.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand);


namespace {

using testsupport::EnvironmentWith;
using testsupport::RunProgram;
using testsupport::SelfPath;
using testsupport::VirtualDisplay;

const int WARM_UP_STEPS = 30;
const double SETTLE_SECONDS = 1.5;  // menu fades run out before the idle measurement
const double IDLE_SECONDS = 3.0;
const double MINIMISED_SECONDS = 3.0;

// Targets of the figures.
const double TARGET_START_MS = 3.0;
const double TARGET_REVEALED_MS = 5.0;
const double TARGET_FLOOR_RATIO = 0.5;
const double TARGET_IDLE_SHARE = 0.05;
const double TARGET_MINIMISED_SHARE = 0.02;
const double TARGET_FIRST_MENU_S = 0.5;
const double TARGET_LEVEL_S = 0.3;

enum Phase {
    PHASE_WAIT_MENU,
    PHASE_IDLE,
    PHASE_MINIMISED,
    PHASE_CLICK,
    PHASE_WAIT_LEVEL,
    PHASE_PLAY,
    PHASE_LEAVE_LEVEL,
    PHASE_QUIT,
    PHASE_DONE,
};

struct LevelRun {
    const char* button;
    std::string name;
    double clickToFrame = -1.0;
    std::vector<double> start;     // step + frame CPU seconds
    std::vector<double> revealed;
    double minimisedShare = -1.0;
    double minimisedLoopShare = -1.0;
};

struct BenchState {
    const MainLoopPlatform* real = nullptr;
    int steps = 500;
    Phase phase = PHASE_WAIT_MENU;
    double startWall = 0.0;
    double firstMenuFrame = -1.0;
    double phaseWall = 0.0;
    double idleCpu0 = 0.0;
    double idleWall0 = 0.0;
    double idleShare = -1.0;
    bool idleMeasuring = false;
    double menuMinimisedShare = -1.0;
    double menuMinimisedLoopShare = -1.0;
    // While minimised: where the shares go (the whole process's, and the
    // loop's own thread's), the phase after the restore, and the start of
    // the measurement (at the loop's first wait).
    double* minimisedShare = nullptr;
    double* minimisedLoopShare = nullptr;
    Phase afterMinimised = PHASE_DONE;
    double minimisedCpu0 = 0.0;
    double minimisedLoopCpu0 = 0.0;
    double minimisedWall0 = -1.0;
    double minimiseWall = 0.0;  // when ShowWindow was called
    bool minimises = false;     // whether this configuration minimises at all
    double clickWall = 0.0;
    bool inDispatch = false;
    size_t level = 0;
    std::vector<LevelRun> levels;
    int playStep = 0;
    bool revealedPhase = false;
    double lastCpu = 0.0;
    // Scripted keys.
    int held = -1;
    int pieces = 0;
    int target = -1;
};
BenchState g;

CGameScreen* GameScreen()
{
    for (CGameModule* module : GetModuleTable().active)
        if (auto* screen = dynamic_cast<CGameScreen*>(module))
            return screen;
    return nullptr;
}

bool MenuAlone()
{
    const std::vector<CGameModule*>& active = GetModuleTable().active;
    return active.size() == 1 && active[0] == GetModule(MODULE_MAIN_MENU);
}

HWND MainWindow()
{
    return GetApplication().m_mainWindow.GetHandle();
}

short BenchKeyState(int key)
{
    return key == g.held ? static_cast<short>(0x8000) : 0;
}

// Walks each new piece to a column of a fixed pattern and drops it.
void AdvanceKeys(const CGameScreen& screen)
{
    const bool waiting = screen.m_pieceRow == 11 && screen.m_spawnDelay > 0.0f;
    if (waiting && g.target < 0) {
        g.target = (g.pieces * 7 + 2) % 15;
        ++g.pieces;
    }
    if (g.target < 0) {
        g.held = -1;
    } else if (screen.m_pieceColumn > g.target) {
        g.held = g.held == VK_LEFT ? -1 : VK_LEFT;
    } else if (screen.m_pieceColumn < g.target) {
        g.held = g.held == VK_RIGHT ? -1 : VK_RIGHT;
    } else {
        g.held = VK_DOWN;
        if (!waiting)
            g.target = -1;
    }
}

void Click(const char* form, const char* name)
{
    CGUISystem* gui = GetApplication().m_guiSystem;
    CControl* control = gui != nullptr ? gui->GetControl(form, name) : nullptr;
    HWND window = MainWindow();
    if (control == nullptr) {
        std::printf("no control %s/%s: stopping\n", form, name);
        PostMessageA(window, WM_CLOSE, 0, 0);
        g.phase = PHASE_DONE;
        return;
    }
    const int x = (control->GetLeft() + control->GetRight()) / 2;
    const int y = (control->GetTop() + control->GetBottom()) / 2;
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Minimises the window, in the configurations that measure it; the others
// go straight on with the phase after.
void Minimise(double* share, double* loopShare, Phase after)
{
    if (!g.minimises) {
        g.phase = after;
        g.phaseWall = bench::WallSeconds();
        return;
    }
    g.minimisedShare = share;
    g.minimisedLoopShare = loopShare;
    g.afterMinimised = after;
    g.minimisedWall0 = -1.0;
    g.minimiseWall = bench::WallSeconds();
    g.phase = PHASE_MINIMISED;
    ShowWindow(MainWindow(), SW_MINIMIZE);
}

// The loop's wait while minimised, with the bench's deadline: a message
// would end it early and go to the loop as usual.
void BenchWaitMessage()
{
    if (g.phase != PHASE_MINIMISED) {
        g.real->waitMessage();
        return;
    }
    double now = bench::WallSeconds();
    if (g.minimisedWall0 < 0.0) {
        g.minimisedCpu0 = bench::ProcessCpuSeconds();
        g.minimisedLoopCpu0 = bench::ThreadCpuSeconds();
        g.minimisedWall0 = now;
    }
    const double left = g.minimisedWall0 + MINIMISED_SECONDS - now;
    if (left > 0.0) {
        const DWORD milliseconds = static_cast<DWORD>(left * 1000.0) + 1;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT) != WAIT_TIMEOUT)
            return;
        now = bench::WallSeconds();
    }
    *g.minimisedShare = (bench::ProcessCpuSeconds() - g.minimisedCpu0) / (now - g.minimisedWall0);
    *g.minimisedLoopShare = (bench::ThreadCpuSeconds() - g.minimisedLoopCpu0) / (now - g.minimisedWall0);
    g.phase = g.afterMinimised;
    g.phaseWall = now;
    ShowWindow(MainWindow(), SW_RESTORE);
}

bool BenchPump()
{
    g.inDispatch = true;
    const bool taken = g.real->pumpOneMessage();
    g.inDispatch = false;
    return taken;
}

float BenchMeasure()
{
    const double now = bench::WallSeconds();
    switch (g.phase) {
    case PHASE_IDLE:
        if (!g.idleMeasuring && now - g.phaseWall >= SETTLE_SECONDS) {
            g.idleMeasuring = true;
            g.idleCpu0 = bench::ProcessCpuSeconds();
            g.idleWall0 = now;
        } else if (g.idleMeasuring && now - g.idleWall0 >= IDLE_SECONDS) {
            g.idleShare = (bench::ProcessCpuSeconds() - g.idleCpu0) / (now - g.idleWall0);
            Minimise(&g.menuMinimisedShare, &g.menuMinimisedLoopShare, PHASE_CLICK);
        }
        break;
    case PHASE_CLICK:
        if (now - g.phaseWall >= SETTLE_SECONDS && MenuAlone()) {
            g.clickWall = bench::WallSeconds();
            Click("MainMenu", g.levels[g.level].button);
            if (g.phase == PHASE_CLICK)
                g.phase = PHASE_WAIT_LEVEL;
        }
        break;
    case PHASE_PLAY: {
        CGameScreen* screen = GameScreen();
        const double cpu = bench::ProcessCpuSeconds();
        if (screen == nullptr) {
            std::printf("the level closed early: stopping\n");
            g.phase = PHASE_QUIT;
            break;
        }
        LevelRun& run = g.levels[g.level];
        if (g.playStep > WARM_UP_STEPS)
            (g.revealedPhase ? run.revealed : run.start).push_back(cpu - g.lastCpu);
        g.lastCpu = cpu;
        if (g.playStep == WARM_UP_STEPS + g.steps) {
            if (!g.revealedPhase) {
                g.revealedPhase = true;
                g.playStep = 0;
                screen->m_revealedLayers = static_cast<int>(screen->m_backgroundLayers.size()) - 1;
            } else {
                SetKeyStateFunction(nullptr);
                g.held = -1;
                Minimise(&run.minimisedShare, &run.minimisedLoopShare, PHASE_LEAVE_LEVEL);
                return g.real->measureFrame();
            }
        }
        ++g.playStep;
        AdvanceKeys(*screen);
        g.real->measureFrame();  // the timers keep the real clock
        return MODULE_STEP;
    }
    case PHASE_MINIMISED:
        // The loop only measures frames while the window is up: a window
        // system that brought it back before the measurement ended gives
        // no figure.
        if (now - g.minimiseWall >= MINIMISED_SECONDS) {
            std::printf("the window did not stay minimised: no figure\n");
            g.phase = g.afterMinimised;
            g.phaseWall = now;
        }
        break;
    case PHASE_LEAVE_LEVEL:
        if (CGameScreen* screen = GameScreen())
            screen->RequestClose();
        ++g.level;
        g.phase = g.level < g.levels.size() ? PHASE_CLICK : PHASE_QUIT;
        g.phaseWall = now;
        break;
    case PHASE_QUIT:
        if (now - g.phaseWall >= 0.5) {
            PostMessageA(MainWindow(), WM_CLOSE, 0, 0);
            g.phase = PHASE_DONE;
        }
        break;
    default:
        break;
    }
    return g.real->measureFrame();
}

void BenchPresent()
{
    g.real->present();
    if (g.inDispatch)
        return;  // loading-screen frames inside the click's dispatch
    const double now = bench::WallSeconds();
    if (g.phase == PHASE_WAIT_MENU && MenuAlone()) {
        g.firstMenuFrame = now - g.startWall;
        g.phase = PHASE_IDLE;
        g.phaseWall = now;
    } else if (g.phase == PHASE_WAIT_LEVEL && GameScreen() != nullptr) {
        g.levels[g.level].clickToFrame = now - g.clickWall;
        g.phase = PHASE_PLAY;
        g.playStep = 0;
        g.revealedPhase = false;
        g.pieces = 0;
        g.target = -1;
        g.lastCpu = bench::ProcessCpuSeconds();
        SetKeyStateFunction(BenchKeyState);
    }
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The floor's frame: its mean, because the rasteriser finishes some of the
// floor's frames in bursts (every frame does the same work by construction).
double FloorFrameMs(const std::string& output)
{
    const size_t at = output.find("mean ");
    return at == std::string::npos ? -1.0 : std::atof(output.c_str() + at + 5);
}

const char* Verdict(bool met)
{
    return met ? "met" : "NOT met";
}

// ---- One run of the game (--run)

// Plays the game once with the mode argument and prints its figures, one per
// line, in seconds: "first-menu S", "idle SHARE", "level NAME S" (click to
// first frame), "phase NAME start|revealed MEDIAN P90 MEAN COUNT".
int RunGame(const std::string& mode)
{
    g.startWall = bench::WallSeconds();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("PLINDOR_HEADLESS", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the silent driver, pulling in real time

    // An empty current directory, so that every file comes from the
    // archives, and a scratch settings folder.
    char pattern[] = "/tmp/plindor-bench-XXXXXX";
    const char* scratch = mkdtemp(pattern);
    if (scratch == nullptr || chdir(scratch) != 0) {
        std::printf("no scratch folder\n");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", scratch, 1);

    g.levels.push_back({"Robot", "Robot", -1.0, {}, {}, -1.0, -1.0});
    g.levels.push_back({"Ninja", "Ninja", -1.0, {}, {}, -1.0, -1.0});
    g.real = GetRealMainLoopPlatform();
    MainLoopPlatform wrapped = *g.real;
    wrapped.pumpOneMessage = BenchPump;
    wrapped.measureFrame = BenchMeasure;
    wrapped.present = BenchPresent;
    wrapped.waitMessage = BenchWaitMessage;
    SetMainLoopPlatform(&wrapped);

    static char instanceToken;
    std::vector<char> arguments(mode.begin(), mode.end());
    arguments.push_back('\0');
    const int result = WinMain(reinterpret_cast<HINSTANCE>(&instanceToken), nullptr, arguments.data(), 1);
    SetMainLoopPlatform(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (result != 0)
        std::printf("the game ended with %d\n", result);

    std::printf("first-menu %.6f\n", g.firstMenuFrame);
    std::printf("idle %.6f\n", g.idleShare);
    std::printf("minimised menu %.6f %.6f\n", g.menuMinimisedShare, g.menuMinimisedLoopShare);
    for (const LevelRun& run : g.levels) {
        std::printf("level %s %.6f\n", run.name.c_str(), run.clickToFrame);
        std::printf("minimised %s %.6f %.6f\n", run.name.c_str(), run.minimisedShare, run.minimisedLoopShare);
        for (int revealed = 0; revealed < 2; ++revealed) {
            const std::vector<double>& samples = revealed ? run.revealed : run.start;
            std::printf("phase %s %s %.9f %.9f %.9f %zu\n", run.name.c_str(), revealed ? "revealed" : "start",
                        bench::Percentile(samples, 0.5), bench::Percentile(samples, 0.9), bench::Mean(samples),
                        samples.size());
        }
    }
    return 0;
}

// ---- Every configuration

struct PhaseFigures {
    double median = 0.0, p90 = 0.0, mean = 0.0;  // seconds
    size_t count = 0;
};

// A CPU share while the window is minimised: the whole process's and the
// loop's own thread's.
struct MinimisedFigures {
    double share = -1.0, loopShare = -1.0;
};

struct LevelFigures {
    std::string name;
    double clickToFrame = -1.0;
    PhaseFigures start, revealed;
    MinimisedFigures minimised;
};

struct RunFigures {
    std::string label;
    std::string failure;  // why the run gave no figures
    double firstMenuFrame = -1.0;
    double idleShare = -1.0;
    bool minimises = false;  // the run measures the minimised window
    bool window = false;     // a frame is also held against the floor program's
    MinimisedFigures menuMinimised;
    std::vector<LevelFigures> levels;
};

// The figures that a --run printed.
void ParseRun(const std::string& output, RunFigures* run)
{
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        char name[64] = {}, label[16] = {};
        double a = 0, b = 0, c = 0;
        size_t count = 0;
        if (std::sscanf(line.c_str(), "first-menu %lf", &a) == 1) {
            run->firstMenuFrame = a;
        } else if (std::sscanf(line.c_str(), "idle %lf", &a) == 1) {
            run->idleShare = a;
        } else if (std::sscanf(line.c_str(), "level %63s %lf", name, &a) == 2) {
            run->levels.push_back({name, a, {}, {}, {}});
        } else if (std::sscanf(line.c_str(), "minimised %63s %lf %lf", name, &a, &b) == 3) {
            if (std::strcmp(name, "menu") == 0)
                run->menuMinimised = {a, b};
            else if (!run->levels.empty() && run->levels.back().name == name)
                run->levels.back().minimised = {a, b};
        } else if (std::sscanf(line.c_str(), "phase %63s %15s %lf %lf %lf %zu", name, label, &a, &b, &c, &count) == 6 &&
                   !run->levels.empty() && run->levels.back().name == name) {
            PhaseFigures& phase = std::strcmp(label, "revealed") == 0 ? run->levels.back().revealed
                                                                      : run->levels.back().start;
            phase = {a, b, c, count};
        } else if (!line.empty()) {
            std::printf("  (%s) %s\n", run->label.c_str(), line.c_str());
        }
    }
    if (run->levels.empty() && run->failure.empty())
        run->failure = "the game gave no figures";
}

// Prints one configuration's figures against the targets; false when one
// is not met.
bool PrintRun(const RunFigures& run, double floorMs)
{
    const char* label = run.label.c_str();
    if (!run.failure.empty()) {
        std::printf("%-20s %s: NOT met\n", label, run.failure.c_str());
        return false;
    }
    const bool menuMet = run.firstMenuFrame >= 0 && run.firstMenuFrame <= TARGET_FIRST_MENU_S;
    const bool idleMet = run.idleShare >= 0 && run.idleShare <= TARGET_IDLE_SHARE;
    std::printf("%-20s start to first menu frame      %8.3f s    (target <= %.1f s): %s\n", label, run.firstMenuFrame,
                TARGET_FIRST_MENU_S, Verdict(menuMet));
    std::printf("%-20s idle menu                      %8.2f %% of one core (target <= %.0f %%): %s\n", label,
                100.0 * run.idleShare, 100.0 * TARGET_IDLE_SHARE, Verdict(idleMet));
    bool all = menuMet && idleMet && run.levels.size() == 2;
    const auto printMinimised = [&all, label](const std::string& where, const MinimisedFigures& figures) {
        const bool met = figures.share >= 0 && figures.share <= TARGET_MINIMISED_SHARE;
        all = all && met;
        std::printf("%-20s minimised %-20s %8.2f %% of one core (target <= %.0f %%): %s   (the loop's thread %.2f %%)\n",
                    label, where.c_str(), 100.0 * figures.share, 100.0 * TARGET_MINIMISED_SHARE, Verdict(met),
                    100.0 * figures.loopShare);
    };
    if (run.minimises) {
        printMinimised("in the menu", run.menuMinimised);
        for (const LevelFigures& level : run.levels)
            printMinimised("in " + level.name, level.minimised);
    }
    for (const LevelFigures& level : run.levels) {
        const bool loadMet = level.clickToFrame >= 0 && level.clickToFrame <= TARGET_LEVEL_S;
        std::printf("%-20s %-6s menu click to first frame %8.3f s    (target <= %.1f s): %s\n", label,
                    level.name.c_str(), level.clickToFrame, TARGET_LEVEL_S, Verdict(loadMet));
        all = all && loadMet;
        const struct {
            const char* label;
            const PhaseFigures* figures;
            double target;
        } phases[] = {{"at the start", &level.start, TARGET_START_MS},
                      {"all layers", &level.revealed, TARGET_REVEALED_MS}};
        for (const auto& phase : phases) {
            const double median = 1000.0 * phase.figures->median;
            const double ratio = floorMs > 0 ? median / floorMs : -1.0;
            const bool met = phase.figures->count > 0 && median <= phase.target &&
                             (!run.window || (ratio >= 0 && ratio <= TARGET_FLOOR_RATIO));
            all = all && met;
            char floorTarget[32] = "";
            if (run.window)
                std::snprintf(floorTarget, sizeof floorTarget, " (target <= %.1f)", TARGET_FLOOR_RATIO);
            std::printf("%-20s %-6s %-12s step+frame median %7.3f ms  p90 %7.3f ms  mean %7.3f ms  (%zu steps; "
                        "target <= %.0f ms)  %.3f x floor frame%s: %s\n",
                        label, level.name.c_str(), phase.label, median, 1000.0 * phase.figures->p90,
                        1000.0 * phase.figures->mean, phase.figures->count, phase.target, ratio, floorTarget,
                        Verdict(met));
        }
    }
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--run") == 0) {
        g.steps = argc > 3 && std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 500;
        g.minimises = argc > 4 && std::strcmp(argv[4], "--minimise") == 0;
        return RunGame(argv[2]);
    }
    const int steps = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 500;
    const std::string self = SelfPath();
    const std::string stepText = std::to_string(steps);

    std::vector<RunFigures> runs;
    RunFigures window;
    window.label = "1024 window";
    window.minimises = true;
    window.window = true;
    ParseRun(RunProgram({self, "--run", "1024", stepText, "--minimise"}, EnvironmentWith({"SDL_VIDEODRIVER=offscreen"})),
             &window);
    runs.push_back(window);
    const int displays[][2] = {{1920, 1080}, {2560, 1440}};
    for (const auto& size : displays) {
        VirtualDisplay display(size[0], size[1]);
        for (const char* mode : {"640T", "800T", "1024T"}) {
            RunFigures run;
            run.label = std::string(mode) + " on " + std::to_string(size[0]) + "x" + std::to_string(size[1]);
            if (display.Display().empty())
                run.failure = "no virtual display (is Xvfb installed?)";
            else
                ParseRun(RunProgram({self, "--run", mode, stepText},
                                    EnvironmentWith({"SDL_VIDEODRIVER=x11", "DISPLAY=" + display.Display()})),
                         &run);
            runs.push_back(run);
        }
    }

    const std::string floorOutput =
        RunProgram({FolderOf(self) + "/bench_floor", "300"}, EnvironmentWith({"SDL_VIDEODRIVER=offscreen"}));
    const double floorMs = FloorFrameMs(floorOutput);

    std::printf("Game benchmark, GL device, %d measured steps per phase: the 1024 x 768 window on the offscreen\n"
                "driver, and each mode in full screen scaled to a virtual display (Xvfb) of the size given\n",
                steps);
    std::printf("CPU time is the whole game process's (all threads)\n\n");
    bool all = true;
    for (const RunFigures& run : runs) {
        all = PrintRun(run, floorMs) && all;
        std::printf("\n");
    }
    std::printf("%s", floorOutput.empty() ? "floor program did not run\n" : floorOutput.c_str());
    std::printf("every target: %s\n", Verdict(all));
    return 0;
}
