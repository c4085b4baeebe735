// The high-score store benchmark: two figures of the store that the players
// see, both measured on the real code.
//
// Two games saving at once: in each trial two processes (this program
// started again with --save) load the shared table as the menu does when it
// opens, each enters a name that earns a place and, released together with
// up to 4 ms between them, saves as the name entry does and twice more as
// the menu's exit and the shutdown do. A trial after which either name is
// missing from the store lost a name.
//
// Start with an oversized store: the real game (WinMain on the offscreen GL
// device, in a process of its own: this program started again with --start)
// with an ordinary store, with a registry file of 50 MB of junk lines and
// with a sparse one of 2 GB: the wall time from the start of the process to
// the first frame of the menu, and its peak memory (the maximum resident set,
// which /usr/bin/time -v reports as well).
//
// Usage: bench_scores [trials]    both parts (33 trials unless given)
#include <fcntl.h>         // Required for: open
#include <sys/resource.h>  // Required for: rusage
#include <sys/wait.h>      // Required for: wait4
#include <unistd.h>        // Required for: fork, pipe, execv, chdir, mkdtemp

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Application.h"
#include "app/MainLoop.h"
#include "app/ModuleTable.h"
#include "bench/BenchClock.h"
#include "game/HighScoreTable.h"
#include "platform/win32/Win32.h"
#include "tests/support/Processes.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand);

namespace {

namespace fs = std::filesystem;

const int DEFAULT_TRIALS = 33;
const int MAX_SPREAD_MICROS = 4000;

std::string Scratch(const char* what)
{
    std::string pattern = std::string("/tmp/plindor-bench-") + what + "-XXXXXX";
    const char* made = mkdtemp(&pattern[0]);
    return made != nullptr ? std::string(made) : std::string();
}

// ---- One game's save (--save FOLDER NAME SCORE DELAY READY RELEASE)

// Loads the table, says so on the ready pipe, waits until the release pipe
// closes and the delay has passed, then enters the name and saves three
// times. Exit code 0 when the first save reported success.
int SaveOne(char** argv)
{
    setenv("XDG_CONFIG_HOME", argv[2], 1);
    const std::string name = argv[3];
    const int score = std::atoi(argv[4]);
    const int delay = std::atoi(argv[5]);
    const int ready = std::atoi(argv[6]);
    const int release = std::atoi(argv[7]);
    LoadHighScores();
    const char byte = 1;
    if (write(ready, &byte, 1) != 1)
        return 2;
    close(ready);
    char ignored = 0;
    while (read(release, &ignored, 1) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    InsertHighScore(HighScorePlace(score), score, name);
    const bool stored = SaveHighScores();
    SaveHighScores();
    SaveHighScores();
    return stored ? 0 : 1;
}

// The two pipes are close-on-exec: the child gets its own ends as
// descriptors 100 (ready) and 101 (release) and no other, so that the
// release pipe reads its end as soon as the parent closes it.
const int CHILD_READY_FD = 100;
const int CHILD_RELEASE_FD = 101;

pid_t Spawn(std::vector<std::string> arguments, int ready, int release)
{
    arguments.push_back(std::to_string(CHILD_READY_FD));
    arguments.push_back(std::to_string(CHILD_RELEASE_FD));
    std::vector<char*> argv = testsupport::ArgumentPointers(arguments);
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(ready, CHILD_READY_FD) < 0 || dup2(release, CHILD_RELEASE_FD) < 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Runs the trials; the number of trials that lost a name.
int RunTrials(const std::string& self, int trials, int* failedSaves)
{
    std::mt19937 random(33);
    std::uniform_int_distribution<int> spread(0, MAX_SPREAD_MICROS);
    int lost = 0;
    *failedSaves = 0;
    for (int t = 0; t < trials; ++t) {
        const std::string folder = Scratch("trial");
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        ResetHighScores();
        WriteHighScoreTable();

        int ready[2];
        int release[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0)
            return -1;
        // One of the two presses comes first, by up to a few milliseconds.
        const int gap = spread(random);
        const bool aFirst = t % 2 == 0;
        const pid_t a = Spawn({self, "--save", folder, "ALPHA", "5000", std::to_string(aFirst ? 0 : gap)}, ready[1],
                              release[0]);
        const pid_t b = Spawn({self, "--save", folder, "BRAVO", "6000", std::to_string(aFirst ? gap : 0)}, ready[1],
                              release[0]);
        close(ready[1]);
        close(release[0]);
        char byte = 0;
        int loaded = 0;
        while (loaded < 2 && read(ready[0], &byte, 1) == 1)
            ++loaded;
        close(ready[0]);
        close(release[1]);
        for (pid_t pid : {a, b}) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                ++*failedSaves;
        }

        LoadHighScores();
        bool seen[2] = {false, false};
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            seen[0] = seen[0] || HighScoreNames[i] == "ALPHA";
            seen[1] = seen[1] || HighScoreNames[i] == "BRAVO";
        }
        if (!seen[0] || !seen[1])
            ++lost;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    unsetenv("XDG_CONFIG_HOME");
    return lost;
}

// ---- One start of the game (--start FOLDER)

const MainLoopPlatform* g_real = nullptr;
bool g_reported = false;

void StartPresent()
{
    g_real->present();
    const std::vector<CGameModule*>& active = GetModuleTable().active;
    if (g_reported || active.size() != 1 || active[0] != GetModule(MODULE_MAIN_MENU))
        return;
    g_reported = true;
    // The clock is the system's monotonic one, so the parent can subtract.
    std::printf("first-menu %.6f\n", bench::WallSeconds());
    std::fflush(stdout);
    PostMessageA(GetApplication().m_mainWindow.GetHandle(), WM_CLOSE, 0, 0);
}

int StartGame(const char* folder)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("PLINDOR_HEADLESS", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the silent driver, pulling in real time
    setenv("XDG_CONFIG_HOME", folder, 1);
    // An empty current folder: every file comes from the archives.
    const std::string here = Scratch("start");
    if (here.empty() || chdir(here.c_str()) != 0)
        return 1;
    g_real = GetRealMainLoopPlatform();
    MainLoopPlatform wrapped = *g_real;
    wrapped.present = StartPresent;
    SetMainLoopPlatform(&wrapped);
    static char instanceToken;
    char arguments[] = "1024F";
    const int result = WinMain(reinterpret_cast<HINSTANCE>(&instanceToken), nullptr, arguments, 1);
    SetMainLoopPlatform(nullptr);
    std::error_code ignored;
    fs::remove_all(here, ignored);
    return result;
}

struct StartFigures {
    double seconds = -1.0;
    long peakKb = -1;
};

StartFigures MeasureStart(const std::string& self, const std::string& folder)
{
    StartFigures figures;
    int out[2];
    if (pipe(out) != 0)
        return figures;
    const double started = bench::WallSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(self.c_str(), self.c_str(), "--start", folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage = {};
    wait4(pid, &status, 0, &usage);
    figures.peakKb = usage.ru_maxrss;
    const size_t at = printed.find("first-menu ");
    if (at != std::string::npos)
        figures.seconds = std::atof(printed.c_str() + at + 11) - started;
    return figures;
}

// A settings folder with the registry file the writer makes.
std::string StoreFolder(const char* what, void (*write)(const std::string& path))
{
    std::string folder = Scratch(what);
    fs::create_directories(folder + "/Plindor");
    write(folder + "/Plindor/registry.txt");
    return folder;
}

// The default table, as the game stores it.
void OrdinaryStore(const std::string& path)
{
    setenv("XDG_CONFIG_HOME", fs::path(path).parent_path().parent_path().c_str(), 1);
    ResetHighScores();
    WriteHighScoreTable();
    unsetenv("XDG_CONFIG_HOME");
}

// 50 MB of value lines under the game's key, none of them a score.
void JunkStore(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fputs("[Software\\Plindor]\n", file);
    std::mt19937 random(50);
    const long target = 50L * 1024 * 1024;
    long written = 0;
    for (long n = 0; written < target; ++n) {
        char line[128];
        int length = std::snprintf(line, sizeof line, "Junk%08ld=3:", n);
        for (int i = 0; i < 24; ++i)
            length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length), "%02x",
                                    static_cast<unsigned>(random() & 0xFF));
        line[length++] = '\n';
        std::fwrite(line, 1, static_cast<size_t>(length), file);
        written += length;
    }
    std::fclose(file);
}

// 2 GB of nothing: a sparse file that takes no room on the disk.
void SparseStore(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (ftruncate(fd, 2L * 1024 * 1024 * 1024) != 0)
        std::printf("could not make the sparse store\n");
    close(fd);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 8 && std::strcmp(argv[1], "--save") == 0)
        return SaveOne(argv);
    if (argc == 3 && std::strcmp(argv[1], "--start") == 0)
        return StartGame(argv[2]);
    const int trials = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : DEFAULT_TRIALS;
    const std::string self = testsupport::SelfPath();

    int failedSaves = 0;
    const int lost = RunTrials(self, trials, &failedSaves);
    std::printf("two games saving at once (up to %.1f ms apart): a name lost in %d of %d trials; %d saves reported failure\n",
                MAX_SPREAD_MICROS / 1000.0, lost, trials, failedSaves);

    const struct {
        const char* label;
        void (*write)(const std::string& path);
    } stores[] = {{"ordinary store", OrdinaryStore}, {"50 MB junk store", JunkStore}, {"2 GB sparse store", SparseStore}};
    StartFigures ordinary;
    for (const auto& store : stores) {
        const std::string folder = StoreFolder("store", store.write);
        const StartFigures figures = MeasureStart(self, folder);
        if (store.write == OrdinaryStore)
            ordinary = figures;
        std::printf("%-18s start to first menu frame %7.3f s (%5.2f x ordinary), peak memory %8.1f MB (%5.2f x ordinary)\n",
                    store.label, figures.seconds, ordinary.seconds > 0 ? figures.seconds / ordinary.seconds : -1.0,
                    figures.peakKb / 1024.0,
                    ordinary.peakKb > 0 ? static_cast<double>(figures.peakKb) / ordinary.peakKb : -1.0);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    return lost == 0 ? 0 : 1;
}
