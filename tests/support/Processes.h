// Programs started by tests and benchmarks: a program run to its end with
// what it printed, the environment with some variables set, the display
// number an X server reports, and a virtual display (an Xvfb server of a
// chosen size, without a window manager) for a run that needs a real screen
// of that size. Every process started here is
// waited for, or stopped by its own id.
#pragma once
#include <fcntl.h>     // Required for: fcntl, O_WRONLY
#include <signal.h>    // Required for: kill
#include <spawn.h>     // Required for: posix_spawn, posix_spawnp
#include <sys/wait.h>  // Required for: waitpid
#include <unistd.h>    // Required for: pipe, read, close, usleep, readlink

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// This program's own path; empty when it cannot be read.
inline std::string SelfPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// This process's environment with the given NAME=value entries set.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes)
{
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& change : changes) {
            const size_t name = change.find('=') + 1;
            replaced = replaced || entry.compare(0, name, change, 0, name) == 0;
        }
        if (!replaced)
            out.push_back(entry);
    }
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
}

inline std::vector<char*> ArgumentPointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(&s[0]);
    out.push_back(nullptr);
    return out;
}

// Runs the program (argv[0] is its path) to its end and returns what it
// printed on its standard output (and on its standard error too when asked).
// The exit status goes to *status when given: the exit code, 128 + the
// signal that ended it, or -1 when it did not start.
inline std::string RunProgram(std::vector<std::string> argv, std::vector<std::string> env, int* status = nullptr,
                              bool withErrors = false)
{
    if (status != nullptr)
        *status = -1;
    int fds[2];
    if (argv.empty() || pipe(fds) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args = ArgumentPointers(argv), envp = ArgumentPointers(env);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    char buffer[512];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(fds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    if (spawned == 0) {
        int raw = 0;
        if (waitpid(pid, &raw, 0) == pid && status != nullptr)
            *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    }
    return output;
}

// The display number that an X server started with -displayfd writes into
// the pipe whose reading end is given, once it is ready; empty when none
// came within the time. The caller closes the pipe.
inline std::string ReadDisplayNumber(int fd, double seconds)
{
    std::string number;
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && number.find('\n') == std::string::npos) {
        char c[16];
        const ssize_t n = read(fd, c, sizeof c);
        if (n > 0)
            number.append(c, static_cast<size_t>(n));
        else if (n == 0)
            break;
        else
            usleep(20000);
    }
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    return number;
}

// An X server with one screen of the given size and no window manager;
// stopped with this object.
class VirtualDisplay {
public:
    VirtualDisplay(int width, int height)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // The server picks a free display and writes its number into the pipe.
        std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                         std::to_string(width) + "x" + std::to_string(height) + "x24",
                                         "-nolisten", "tcp", "-noreset"};
        std::vector<char*> args = ArgumentPointers(argv);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool started = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, args.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (!started) {
            m_pid = -1;
            close(fds[0]);
            return;
        }
        const std::string number = ReadDisplayNumber(fds[0], 20.0);
        close(fds[0]);
        if (!number.empty())
            m_display = ":" + number;
    }

    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace testsupport
