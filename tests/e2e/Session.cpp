/*
 * Runs each end-to-end case in its own directory with its own Xvfb server. The Case constructor
 * rebuilds the directory, links the game, writes the launcher stub and starts the server, and
 * Ready reports whether that worked. The server, the game and every xdotool or xwd call run as a
 * Child: a forked process in a process group of its own, with its output sent to a file in the
 * case's directory, so that Stop can signal the whole group. Screens come from xwd or from Xvfb's
 * own screen file and are decoded by ReadXwdFile, and the WaitFor calls poll them under deadlines
 * scaled by PATIENCE.
 */
#include "Session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/Processes.h"

namespace e2e {

// The sanitizer build's game runs several times slower. gcc marks that
// build with __SANITIZE_ADDRESS__; the clang of the sanitizer build marks it
// only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define PLINDOR_E2E_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLINDOR_E2E_SANITIZED 1
#endif
#endif
#ifdef PLINDOR_E2E_SANITIZED
// Scales every wait: a 5 s WaitFor polls for 20 s here, and StartServer waits up to 80 s for a
// display.
const double PATIENCE = 4.0;
const bool SANITIZED = true;
#else
const double PATIENCE = 1.0;
const bool SANITIZED = false;
#endif

namespace fs = std::filesystem;

double Now()
{
    using namespace std::chrono;
    // A steady clock, so a change of the wall clock cannot move a deadline; only differences
    // between two readings mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Sleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

bool OnPath(const std::string& tool)
{
    const char* path = std::getenv("PATH");
    // With PATH unset, /usr/bin and /bin are searched. Empty entries are skipped, so that a "::"
    // does not test "/tool".
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// A stand-in for the launcher: it notes how it was started, in a note that
// appears whole, so that a test seeing it never reads half of it.
const char* const LAUNCHER_STUB =
    "#!/bin/sh\n"
    "# Started by the game in place of the launcher dialog: note how.\n"
    "{ echo \"arguments=$#\"; pwd; } > launched.part && mv launched.part launched.txt\n";

}  // namespace

std::string MissingTools()
{
    std::string missing;
    // For example "xdotool xwd" when those two are absent, and empty when all three are found.
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        if (!OnPath(tool))
            missing += std::string(missing.empty() ? "" : " ") + tool;
    return missing;
}

// ---- Child

Child::~Child()
{
    Stop();
}

bool Child::Start(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
                  const std::string& outFile, int keepFd)
{
    // The pointers borrow from argv and env, which stay alive until the child's exec.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Both child and parent set the group, so whichever runs first, the group exists before
        // the parent can signal -pid.
        setpgid(0, 0);
        // If the file cannot be opened, the child keeps the suite's own stdout and stderr.
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        // Drops every inherited descriptor but keepFd, so that only Xvfb holds the write end of
        // StartServer's pipe.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        // Exit codes 126 (no directory) and 127 (no program) reach Wait like any other exit code.
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
        // The program is found on PATH unless it names a path.
        const char* path = std::getenv("PATH");
        // execve does not search PATH, so the loop tries each directory of the suite's own PATH in
        // turn; an execve returns only when it fails.
        if (argv[0].find('/') != std::string::npos || path == nullptr) {
            execve(args[0], args.data(), envp.data());
        } else {
            std::stringstream dirs(path);
            std::string d;
            while (std::getline(dirs, d, ':'))
                execve((d + "/" + argv[0]).c_str(), args.data(), envp.data());
        }
        _exit(127);
    }
    setpgid(pid, pid);
    m_pid = pid;
    m_done = false;
    m_usage = {};
    return true;
}

bool Child::Wait(double seconds, int* status)
{
    if (m_pid < 0)
        return false;
    const double end = Now() + seconds;
    while (!m_done) {
        int raw = 0;
        // WNOHANG returns 0 while the process runs, so the loop polls every 20 ms until the
        // deadline; the same call fills m_usage for PeakKilobytes.
        const pid_t got = wait4(m_pid, &raw, WNOHANG, &m_usage);
        if (got == m_pid) {
            m_done = true;
            // An exit code as it is, or 128 plus the signal: SIGKILL (9) gives 137.
            m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        // An interrupted call is retried.
        if (got < 0 && errno != EINTR)
            return false;
        // With seconds 0 this is a single check, which is how Running uses it.
        if (Now() >= end)
            return false;
        Sleep(0.02);
    }
    // Once m_done is set, the process has been reaped, and later calls return the stored status
    // without calling wait4 again.
    if (status != nullptr)
        *status = m_status;
    return true;
}

bool Child::Running()
{
    return m_pid >= 0 && !Wait(0.0, nullptr);
}

void Child::Stop()
{
    if (m_pid < 0)
        return;
    if (!m_done) {
        // A negative pid signals the whole group: SIGTERM first, then SIGKILL if the group leader
        // has not ended within 3 s.
        kill(-m_pid, SIGTERM);
        if (!Wait(3.0, nullptr)) {
            kill(-m_pid, SIGKILL);
            Wait(3.0, nullptr);
        }
    }
    // Whatever the process started in its group goes with it.
    kill(-m_pid, SIGKILL);
    // With m_pid at -1, later Stop, Wait and Running calls do nothing, so the destructor after an
    // explicit Stop is harmless.
    m_pid = -1;
}

// ---- Case

Case::Case(const std::string& name, int screenWidth, int screenHeight)
    : Case(name, CaseOptions{screenWidth, screenHeight, "", false})
{
}

Case::Case(const std::string& name, const CaseOptions& options)
    : m_name(name), m_dir(std::string(PLINDOR_E2E_DIR) + "/" + name), m_screenWidth(options.screenWidth),
      m_screenHeight(options.screenHeight),
      m_gameProgram(!options.game.empty() ? options.game : std::string(PLINDOR_BIN_DIR) + "/Plindor"),
      m_launcherProgram((fs::path(m_gameProgram).parent_path() / "LaunchPlindor").string()),
      m_screenFile(options.screenFile), m_config(m_dir + "/config")
{
    std::error_code ignored;
    // Clears what an earlier run left, such as launched.txt or old shots. Each filesystem call
    // resets the error code, so the check below sees only the symlink's result.
    fs::remove_all(m_dir, ignored);
    fs::create_directories(m_config, ignored);
    fs::create_symlink(m_gameProgram, m_dir + "/Plindor", ignored);
    if (ignored) {
        m_error = "cannot link the game: " + ignored.message();
        return;
    }
    // The game starts ./LaunchPlindor: here a stub that notes its start.
    const std::string launcher = m_dir + "/LaunchPlindor";
    std::ofstream(launcher) << LAUNCHER_STUB;
    // Made executable so that the game can run it.
    chmod(launcher.c_str(), 0755);
    // Reached only when the link was made; otherwise m_ready stays false and m_error holds the
    // reason.
    m_ready = StartServer();
}

Case::~Case()
{
    // The game is stopped first, while its display still exists.
    m_game.Stop();
    m_server.Stop();
}

bool Case::StartServer()
{
    // Xvfb picks a free display and writes its number into the pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = "no pipe";
        return false;
    }
    // For example "1024x768x24".
    const std::string size = std::to_string(m_screenWidth) + "x" + std::to_string(m_screenHeight) + "x24";
    std::vector<std::string> server = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size,
                                       "-nolisten", "tcp", "-noreset"};
    if (m_screenFile) {
        // Xvfb_screen0 in the case's directory is the screen itself, in xwd's format.
        server.push_back("-fbdir");
        server.push_back(m_dir);
    }
    const bool started = m_server.Start(server, m_dir, {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")},
                                        m_dir + "/xvfb.out", fds[1]);
    // The parent drops its copy of the write end, so that only Xvfb holds it.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        m_error = "Xvfb did not start";
        return false;
    }
    // Waits up to 20 s, times PATIENCE.
    const std::string number = testsupport::ReadDisplayNumber(fds[0], 20.0 * PATIENCE);
    close(fds[0]);
    if (number.empty()) {
        // The error carries Xvfb's own output to show why.
        m_error = "Xvfb gave no display: " + ReadWhole(m_dir + "/xvfb.out");
        return false;
    }
    // A number such as "5" becomes the display ":5".
    m_display = ":" + number;
    return true;
}

std::vector<std::string> Case::Environment() const
{
    const char* path = std::getenv("PATH");
    // SetProgramPath's value comes first, then the suite's PATH, then /usr/bin:/bin.
    const std::string programPath = !m_programPath.empty() ? m_programPath : path != nullptr ? path : "/usr/bin:/bin";
    std::vector<std::string> environment = {
        "PATH=" + programPath,
        "HOME=" + m_dir,
        "DISPLAY=" + m_display,
        "XDG_CONFIG_HOME=" + m_config,
        // The default player name of the name entry.
        "USERNAME=" + m_playerName,
        "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0",  // as the test programs (TestWorld.cpp)
        "LSAN_OPTIONS=suppressions=" + std::string(PLINDOR_SOURCE_DIR) + "/tests/lsan.supp:print_suppressions=0",
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1",
    };
    environment.insert(environment.end(), m_extraEnvironment.begin(), m_extraEnvironment.end());
    return environment;
}

bool Case::StartGame(const std::string& argumentText, const std::vector<std::string>& wrapper)
{
    // Any previous game is stopped first. Each start gets its own output file, game1.out,
    // game2.out and so on, which GameOutput joins.
    m_game.Stop();
    std::vector<std::string> argv = wrapper;
    argv.push_back(m_dir + "/Plindor");
    std::stringstream words(argumentText);
    std::string word;
    // Splits at whitespace, with no quoting, so a single argument cannot contain a space.
    while (words >> word)
        argv.push_back(word);
    ++m_games;
    return m_game.Start(argv, m_dir, Environment(), m_dir + "/game" + std::to_string(m_games) + ".out");
}

bool Case::StartLauncher()
{
    m_game.Stop();
    const std::string launcher = m_dir + "/LaunchPlindor";
    std::error_code ignored;
    fs::remove(launcher, ignored);
    // The stub is replaced by a link to the real launcher and is not restored, so a game started
    // later in this case runs the real launcher.
    fs::create_symlink(m_launcherProgram, launcher, ignored);
    if (ignored)
        return false;
    // GTK, Pango and fontconfig keep their caches until the process ends,
    // and the leak checker's stacks stop inside them, short of any caller
    // of ours: here the sanitizers look for everything but leaks, which the
    // headless launcher tests check in the launcher's own code.
    std::vector<std::string> environment = Environment();
    for (std::string& value : environment)
        if (value.rfind("ASAN_OPTIONS=", 0) == 0)
            value += ":detect_leaks=0";
    ++m_games;
    return m_game.Start({launcher}, m_dir, environment, m_dir + "/game" + std::to_string(m_games) + ".out");
}

int Case::WaitForExit(double seconds)
{
    int status = 0;
    // -1000 cannot be a real status, which is 0 to 255 or 128 plus a signal.
    return m_game.Wait(seconds, &status) ? status : -1000;
}

bool Case::GameWindow(Rect& window, double seconds)
{
    return WindowTitled("Plindor - puzzle / action / music", window, seconds);
}

bool Case::WindowTitled(const std::string& title, Rect& window, double seconds)
{
    // xdotool takes a regular expression: a dot of the title matches any character.
    const double end = Now() + seconds;
    while (Now() < end) {
        const std::string out = m_dir + "/window.txt";
        Child tool;
        // The anchors stop a longer title that contains this one from matching. With --shell,
        // xdotool prints lines such as WIDTH=800.
        if (tool.Start({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$",
                        "getwindowgeometry", "--shell"},
                       m_dir, {"DISPLAY=" + m_display}, out)) {
            int status = 0;
            if (tool.Wait(20.0, &status) && status == 0) {
                std::ifstream in(out);
                std::string line;
                // All four of X, Y, WIDTH and HEIGHT must be read; until they are (no window
                // mapped yet), the search is repeated every 200 ms. This deadline is not scaled by
                // PATIENCE.
                bool seen[4] = {};
                while (std::getline(in, line)) {
                    const size_t eq = line.find('=');
                    if (eq == std::string::npos)
                        continue;
                    const std::string key = line.substr(0, eq);
                    const int value = std::atoi(line.c_str() + eq + 1);
                    if (key == "X") { window.x = value; seen[0] = true; }
                    if (key == "Y") { window.y = value; seen[1] = true; }
                    if (key == "WIDTH") { window.w = value; seen[2] = true; }
                    if (key == "HEIGHT") { window.h = value; seen[3] = true; }
                }
                if (seen[0] && seen[1] && seen[2] && seen[3])
                    return true;
            }
        }
        Sleep(0.2);
    }
    return false;
}

bool Case::Xdotool(const std::vector<std::string>& args)
{
    Child tool;
    if (!StartXdotool(args, tool))
        return false;
    int status = 0;
    // False when the tool could not start, ran past 20 s or exited non-zero; Key, KeyDown, KeyUp
    // and MouseTo ignore the result.
    return tool.Wait(20.0, &status) && status == 0;
}

bool Case::StartXdotool(const std::vector<std::string>& args, Child& tool)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return tool.Start(argv, m_dir, {"DISPLAY=" + m_display}, m_dir + "/xdotool.out");
}

void Case::MouseTo(int x, int y)
{
    Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
}

double Case::Click(int x, int y)
{
    MouseTo(x, y);
    Sleep(0.1);  // the game sees the pointer arrive before the press
    const double at = Now();
    Xdotool({"click", "1"});
    return at;
}

Image Case::Shot(const std::string& name)
{
    Image image;
    // One file name is reused for every shot and is removed once read.
    const std::string file = m_dir + "/shot.xwd";
    Child tool;
    if (!tool.Start({"xwd", "-root", "-silent", "-out", file}, m_dir, {"DISPLAY=" + m_display}, m_dir + "/xwd.out"))
        return image;
    int status = 0;
    if (!tool.Wait(20.0, &status) || status != 0)
        return image;
    std::string error;
    if (!ReadXwdFile(file, image, error)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
        // A failed read yields an empty Image rather than a partly filled one.
        image = Image();
    }
    std::remove(file.c_str());
    if (!name.empty() && !image.Empty())
        WritePng(m_dir + "/" + name + ".png", image);
    return image;
}

Image Case::ScreenFile() const
{
    Image image;
    std::string error;
    // Empty both for a case made without screenFile and for a file that cannot be read.
    if (!m_screenFile || !ReadXwdFile(m_dir + "/Xvfb_screen0", image, error))
        image = Image();
    return image;
}

Image Case::WaitFor(const std::string& name, double seconds, const std::function<bool(const Image&)>& ok, bool* met)
{
    // The do-while takes at least one shot, even with seconds 0; shots are at least 20 ms apart.
    const double end = Now() + seconds * PATIENCE;
    Image image;
    *met = false;
    do {
        image = Shot();
        if (!image.Empty() && ok(image)) {
            *met = true;
            break;
        }
        Sleep(0.02);
    } while (Now() < end);
    // The last shot is kept whether or not ok held, so a failed wait leaves its picture behind.
    if (!image.Empty())
        WritePng(m_dir + "/" + name + ".png", image);
    return image;
}

Image Case::WaitForRest(const std::string& name, double seconds, Rect region, bool* met)
{
    Image previous;
    return WaitFor(
        name, seconds,
        [&](const Image& image) {
            // The region is captured by reference, so an empty one becomes the first image's full
            // size and stays so. The first call always returns false because previous is empty, so
            // at least two shots are needed.
            if (region.w <= 0 || region.h <= 0)
                region = Rect{0, 0, image.width, image.height};
            const bool same = !previous.Empty() && SameRegion(previous, image, region);
            previous = image;
            return same;
        },
        met);
}

std::string Case::LogText() const
{
    const std::string html = ReadWhole(m_dir + "/output.html");
    std::string text;
    bool inTag = false;
    // Drops everything from '<' through '>'; entities such as &amp; stay as written.
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
    return text;
}

std::string Case::GameOutput() const
{
    std::string all;
    // Joins game1.out to gameN.out in start order, where N counts both StartGame and
    // StartLauncher.
    for (int i = 1; i <= m_games; ++i)
        all += ReadWhole(m_dir + "/game" + std::to_string(i) + ".out");
    return all;
}

}  // namespace e2e
