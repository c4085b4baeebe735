// The game benchmark: starts the real game at 1024 x 768 on the GL device in
// an offscreen context, with the data served from the archives linked into
// the program, and drives it through its own main loop the way a player
// would: it waits for the first menu frame, lets the menu sit idle, minimises
// the window and restores it, clicks "Robot", plays the level with scripted
// keys for a fixed number of steps from the start and again with every
// background layer shown, minimises and restores the window, goes back to the
// menu and does the same with "Ninja". While playing, the loop is told
// that a whole step has passed in every pass, so that each pass runs one
// step and draws one frame; the timers still run on the real clock.
//
// It prints, as CPU time of the whole process (every thread, the
// rasteriser's included): the median and 90th percentile of a step and its
// frame for each level and phase, the CPU share of one core while the menu
// is idle and while the window is minimised in the menu and in each level
// (with the share of the loop's own thread beside it), and the wall time
// from start to the first menu frame and from a menu click to the level's
// first frame. Then it runs the floor program (bench_floor, beside this
// program) and sets the game's frame against it. The window is minimised
// and restored with ShowWindow, as the game itself minimises it; while it
// is down, the bench gives the loop's wait for a message a deadline, at
// which it restores the window.
//
// Usage: bench_game [steps]   (default 500 measured steps per phase)
#include <fcntl.h>     // Required for: open
#include <spawn.h>     // Required for: posix_spawn
#include <sys/wait.h>  // Required for: waitpid
#include <unistd.h>    // Required for: chdir, pipe, read, mkdtemp

#include <cstdio>
#include <cstdlib>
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

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand);

extern char** environ;

namespace {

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

void Minimise(double* share, double* loopShare, Phase after)
{
    g.minimisedShare = share;
    g.minimisedLoopShare = loopShare;
    g.afterMinimised = after;
    g.minimisedWall0 = -1.0;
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

// This program's own path.
std::string SelfPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// Runs bench_floor from this program's folder and returns its output.
std::string RunFloor(const std::string& self, int frames)
{
    std::string folder = self;
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    const std::string program = folder + "/bench_floor";
    const std::string count = std::to_string(frames);
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(count.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    char buffer[512];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(fds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    if (spawned == 0)
        waitpid(pid, nullptr, 0);
    return output;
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

}  // namespace

int main(int argc, char** argv)
{
    g.startWall = bench::WallSeconds();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("PLINDOR_HEADLESS", "1", 0);
    g.steps = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 500;
    const std::string self = SelfPath();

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
    char arguments[] = "1024";
    const int result = WinMain(reinterpret_cast<HINSTANCE>(&instanceToken), nullptr, arguments, 1);
    SetMainLoopPlatform(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (result != 0)
        std::printf("the game ended with %d\n", result);

    const std::string floorOutput = RunFloor(self, 300);
    const double floorMs = FloorFrameMs(floorOutput);

    std::printf("Game benchmark at 1024 x 768, offscreen GL device, %d measured steps per phase\n", g.steps);
    std::printf("CPU time is the whole process's (all threads)\n\n");
    std::printf("start to first menu frame      %8.3f s    (target <= %.1f s): %s\n", g.firstMenuFrame,
                TARGET_FIRST_MENU_S, Verdict(g.firstMenuFrame >= 0 && g.firstMenuFrame <= TARGET_FIRST_MENU_S));
    std::printf("idle menu                      %8.2f %% of one core (target <= %.0f %%): %s\n",
                100.0 * g.idleShare, 100.0 * TARGET_IDLE_SHARE,
                Verdict(g.idleShare >= 0 && g.idleShare <= TARGET_IDLE_SHARE));
    bool all = g.firstMenuFrame >= 0 && g.firstMenuFrame <= TARGET_FIRST_MENU_S && g.idleShare >= 0 &&
               g.idleShare <= TARGET_IDLE_SHARE;
    const auto printMinimised = [&all](const std::string& where, double share, double loopShare) {
        const bool met = share >= 0 && share <= TARGET_MINIMISED_SHARE;
        all = all && met;
        std::printf("minimised %-20s %8.2f %% of one core (target <= %.0f %%): %s   (the loop's thread %.2f %%)\n",
                    where.c_str(), 100.0 * share, 100.0 * TARGET_MINIMISED_SHARE, Verdict(met), 100.0 * loopShare);
    };
    printMinimised("in the menu", g.menuMinimisedShare, g.menuMinimisedLoopShare);
    for (const LevelRun& run : g.levels)
        printMinimised("in " + run.name, run.minimisedShare, run.minimisedLoopShare);
    for (const LevelRun& run : g.levels) {
        std::printf("%-6s menu click to first frame %8.3f s    (target <= %.1f s): %s\n", run.name.c_str(),
                    run.clickToFrame, TARGET_LEVEL_S, Verdict(run.clickToFrame >= 0 && run.clickToFrame <= TARGET_LEVEL_S));
        all = all && run.clickToFrame >= 0 && run.clickToFrame <= TARGET_LEVEL_S;
        const struct {
            const char* label;
            const std::vector<double>* samples;
            double target;
        } phases[] = {{"at the start", &run.start, TARGET_START_MS}, {"all layers", &run.revealed, TARGET_REVEALED_MS}};
        for (const auto& phase : phases) {
            const double median = 1000.0 * bench::Percentile(*phase.samples, 0.5);
            const double p90 = 1000.0 * bench::Percentile(*phase.samples, 0.9);
            const double mean = 1000.0 * bench::Mean(*phase.samples);
            const double ratio = floorMs > 0 ? median / floorMs : -1.0;
            const bool met = !phase.samples->empty() && median <= phase.target && ratio >= 0 &&
                             ratio <= TARGET_FLOOR_RATIO;
            all = all && met;
            std::printf("%-6s %-12s step+frame median %7.3f ms  p90 %7.3f ms  mean %7.3f ms  (%zu steps; target <= %.0f ms)"
                        "  %.3f x floor frame (target <= %.1f): %s\n",
                        run.name.c_str(), phase.label, median, p90, mean, phase.samples->size(), phase.target, ratio,
                        TARGET_FLOOR_RATIO, Verdict(met));
        }
    }
    std::printf("%s", floorOutput.empty() ? "floor program did not run\n" : floorOutput.c_str());
    std::printf("every target: %s\n", Verdict(all));
    return 0;
}
