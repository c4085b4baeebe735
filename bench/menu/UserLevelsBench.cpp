// The user-levels browser benchmark: starts the real game on the offscreen GL
// device in a game folder holding one user level whose About title is 1 MB
// long (far below the 16 MB cap of an About file), waits for the first menu
// frame and clicks "User levels", then "Next" and "Prev", each of which shows
// that level's page again; each click waits until its form takes clicks. It prints the wall time of each click, from the
// button press to the page being filled (the GUI's handling of the press
// and the release, as the window hands them on), against the target.
//
// Usage: bench_userlevels [title bytes]    (default 1048576)
#include <unistd.h>  // Required for: chdir, mkdtemp

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/MainLoop.h"
#include "app/ModuleTable.h"
#include "bench/BenchClock.h"
#include "game/MainMenuScreen.h"
#include "gui/Control.h"
#include "gui/Form.h"
#include "gui/GUISystem.h"
#include "platform/win32/Win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand);

namespace {

const double TARGET_MS = 50.0;

struct Click {
    const char* form;
    const char* control;
    const char* label;
    double ms = -1.0;
};

struct BenchState {
    const MainLoopPlatform* real = nullptr;
    bool menuShown = false;
    size_t next = 0;
    bool failed = false;
    bool closed = false;
    std::vector<Click> clicks;
};
BenchState g;

bool MenuAlone()
{
    const std::vector<CGameModule*>& active = GetModuleTable().active;
    return active.size() == 1 && active[0] == GetModule(MODULE_MAIN_MENU);
}

// The control's form takes clicks: it is shown, and neither waits for a
// fade nor plays its lead-in or lead-out.
bool Clickable(const Click& click)
{
    CGUISystem* gui = GetApplication().m_guiSystem;
    CControl* control = gui != nullptr ? gui->GetControl(click.form, click.control) : nullptr;
    const CForm* form = control != nullptr ? control->GetForm() : nullptr;
    return form == nullptr || (form->IsVisible() && !form->IsBusy());
}

// Presses and releases the control's middle as the window's hook hands the
// messages to the GUI; the wall time of the press and the release.
double ClickControl(const Click& click)
{
    CGUISystem* gui = GetApplication().m_guiSystem;
    CControl* control = gui != nullptr ? gui->GetControl(click.form, click.control) : nullptr;
    if (control == nullptr)
        return -1.0;
    const int x = (control->GetLeft() + control->GetRight()) / 2;
    const int y = (control->GetTop() + control->GetBottom()) / 2;
    HWND window = GetApplication().m_mainWindow.GetHandle();
    gui->HandleMessage({window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)});
    const double start = bench::WallSeconds();
    gui->HandleMessage({window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)});
    gui->HandleMessage({window, WM_LBUTTONUP, 0, MAKELPARAM(x, y)});
    return (bench::WallSeconds() - start) * 1000.0;
}

float BenchMeasure()
{
    if (!g.closed && g.menuShown) {
        if (g.next < g.clicks.size()) {
            Click& click = g.clicks[g.next];
            if (Clickable(click)) {
                ++g.next;
                click.ms = ClickControl(click);
                if (click.ms < 0.0) {
                    std::printf("no control %s/%s: stopping\n", click.form, click.control);
                    g.failed = true;
                    g.next = g.clicks.size();
                }
            }
        } else {
            PostMessageA(GetApplication().m_mainWindow.GetHandle(), WM_CLOSE, 0, 0);
            g.closed = true;
        }
    }
    return g.real->measureFrame();
}

void BenchPresent()
{
    g.real->present();
    if (MenuAlone())
        g.menuShown = true;
}

// A title of whole words, so that the cut to fit also passes over blanks.
std::string LongTitle(size_t bytes)
{
    const std::string words = "A user level whose title goes on ";
    std::string title;
    title.reserve(bytes + words.size());
    while (title.size() < bytes)
        title += words;
    title.resize(bytes);
    return title;
}

}  // namespace

int main(int argc, char** argv)
{
    const long asked = argc > 1 ? std::atol(argv[1]) : 0;
    const size_t bytes = asked > 0 ? static_cast<size_t>(asked) : 1048576u;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("PLINDOR_HEADLESS", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the silent driver, pulling in real time

    // The data comes from the archives; the game folder holds the user level
    // alone, and the settings go to a scratch folder.
    char pattern[] = "/tmp/plindor-userlevels-bench-XXXXXX";
    const char* scratch = mkdtemp(pattern);
    if (scratch == nullptr || chdir(scratch) != 0) {
        std::printf("no scratch folder\n");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", scratch, 1);
    std::filesystem::create_directories("Mods/Long");
    {
        std::ofstream about("Mods/Long/About.xml", std::ios::binary);
        about << "<?xml version=\"1.0\" ?>\n<About title=\"" << LongTitle(bytes)
              << "\" file=\"Base\\Robot.xml\" graphics=\"The Robot blocks\" music=\"The Robot song\" "
                 "url=\"https://www.example.org/\"/>\n";
    }

    g.clicks = {{"MainMenu", "Mod", "open the browser"}, {"Mod", "Next", "Next"}, {"Mod", "Prev", "Prev"}};
    g.real = GetRealMainLoopPlatform();
    MainLoopPlatform wrapped = *g.real;
    wrapped.measureFrame = BenchMeasure;
    wrapped.present = BenchPresent;
    SetMainLoopPlatform(&wrapped);
    static char instanceToken;
    char mode[] = "1024";
    const int result = WinMain(reinterpret_cast<HINSTANCE>(&instanceToken), nullptr, mode, 1);
    SetMainLoopPlatform(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (result != 0)
        std::printf("the game ended with %d\n", result);

    std::printf("User levels browser, one level with a title of %zu bytes, 1024 x 768 window (offscreen GL)\n",
                bytes);
    bool all = !g.failed && result == 0;
    for (const Click& click : g.clicks) {
        const bool met = click.ms >= 0.0 && click.ms <= TARGET_MS;
        all = all && met;
        std::printf("  %-18s shows the level %10.3f ms  (target <= %.0f ms): %s\n", click.label, click.ms, TARGET_MS,
                    met ? "met" : "NOT met");
    }
    std::printf("every target: %s\n", all ? "met" : "NOT met");
    return 0;
}
