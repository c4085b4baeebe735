/*
 * Turns a Windows-style program name into a path, gathers the null-terminated variadic arguments
 * into an argv array, then either replaces this process with execv or starts a child with
 * posix_spawn and the current environment. In _P_WAIT mode it waits for the child and returns its
 * exit code.
 */
#include "platform/win32/Process.h"

#include <spawn.h>     // Required for: posix_spawn
#include <sys/wait.h>  // Required for: waitpid
#include <unistd.h>    // Required for: execv

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Example: "bin\game.EXE" becomes "bin/game", and "game.exe" becomes "./game". The suffix is cut
// only when a name precedes it (n > 4). A null path gives an empty name, which _spawnl rejects.
std::string ResolveProgram(const char* path)
{
    std::string name = path != nullptr ? path : "";
    for (char& c : name)
        if (c == '\\')
            c = '/';
    const size_t n = name.size();
    if (n > 4 && (name.compare(n - 4, 4, ".exe") == 0 || name.compare(n - 4, 4, ".EXE") == 0))
        name.erase(n - 4);
    if (!name.empty() && name.find('/') == std::string::npos)
        name = "./" + name;
    return name;
}

}  // namespace

intptr_t _spawnl(int mode, const char* path, const char* arg0, ...)
{
    const std::string program = ResolveProgram(path);
    if (program.empty())
        return -1;
    std::vector<std::string> args;
    if (arg0 != nullptr) {
        args.emplace_back(arg0);
        va_list list;
        va_start(list, arg0);
        // Reading stops at the first null pointer, so the caller's list must end with one.
        while (const char* a = va_arg(list, const char*))
            args.emplace_back(a);
        va_end(list);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // When arg0 is null, argv holds only this terminator.
    argv.push_back(nullptr);

    if (mode == _P_OVERLAY) {
        execv(program.c_str(), argv.data());
        // execv returns only when it fails.
        return -1;
    }
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    if (mode == _P_WAIT) {
        int status = 0;
        if (waitpid(pid, &status, 0) < 0)
            return -1;
        // A child ended by a signal also gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return pid;
}
