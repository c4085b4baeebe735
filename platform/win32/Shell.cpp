#include "platform/win32/Shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>  // Required for: PATH_MAX
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/Files.h"

namespace {

// The desktop's opener of files and addresses.
const char* const DESKTOP_OPENER = "xdg-open";

// The shell calls report their status as a number cast to HINSTANCE: values above 32 mean success,
// and the SE_ERR_ codes mean failure.
HINSTANCE ShellResult(intptr_t value)
{
    return reinterpret_cast<HINSTANCE>(value);
}

// True only for a regular file that this process may execute; folders and missing paths are false.
bool IsExecutableFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The absolute path of a program on PATH; empty when it is nowhere.
std::string FindOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return std::string();
    std::string list = path;
    size_t start = 0;
    // Using <= visits a trailing empty entry: "/bin:" is searched as "/bin", then as the current
    // folder.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        // An empty entry means the current folder; only absolute results count.
        if (folder.empty() || folder[0] != '/') {
            char* cwd = getcwd(nullptr, 0);
            if (cwd != nullptr) {
                folder = folder.empty() ? std::string(cwd) : std::string(cwd) + "/" + folder;
                std::free(cwd);
            }
        }
        // When getcwd fails, a relative entry stays relative and is skipped.
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + program;
            if (IsExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Starts the program detached (a grandchild, so no zombie is left behind)
// and reports whether exec succeeded. Everything the children need is built
// before fork: between fork and exec only async-signal-safe calls run.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& directory)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // O_CLOEXEC closes the grandchild's write end at a successful exec, so the parent's read sees
    // end-of-file with no bytes; any failure writes errno first.
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0)
        return false;

    const pid_t child = fork();
    if (child < 0) {
        close(status[0]);
        close(status[1]);
        return false;
    }
    if (child == 0) {
        close(status[0]);
        // The middle child exits at once, so the parent can reap it straight away, and the
        // grandchild no longer has this process as its parent.
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            int error = 0;
            if (!directory.empty() && chdir(directory.c_str()) != 0) {
                error = errno;
            } else {
                execv(program.c_str(), argv.data());
                error = errno;
            }
            ssize_t written = write(status[1], &error, sizeof error);
            (void)written;
            _exit(127);
        }
        if (grandchild < 0) {
            int error = errno;
            ssize_t written = write(status[1], &error, sizeof error);
            (void)written;
        }
        // Exiting here also closes the middle child's copy of the write end, leaving the
        // grandchild's copy as the only one open.
        _exit(0);
    }
    close(status[1]);
    int childStatus = 0;
    // The wait is retried when a signal interrupts it, so the middle child is always reaped.
    while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(status[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(status[0]);
    // The write end closes at a successful exec: nothing was read.
    return got == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder of the running program, without its last slash; empty when
// the system does not say.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    // readlink does not add a terminator, so the length it returns bounds the string. For example,
    // "/opt/game/bin/plindor" gives "/opt/game/bin".
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return std::string();
    std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// Every byte outside the unreserved set and the slash is escaped, so the
// address stays one plain argument whatever the folder is called.
std::string FileAddress(const std::string& absolutePath)
{
    static const char* const HEX = "0123456789ABCDEF";
    std::string address = "file://";
    for (unsigned char c : absolutePath) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            address += static_cast<char>(c);
        } else {
            address += '%';
            address += HEX[c >> 4];
            address += HEX[c & 15];
        }
    }
    return address;
}

}  // namespace

std::string Win32LocalFileAddress(const char* name)
{
    // Only a bare name is accepted, so the result always lies directly inside one of the two
    // folders.
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr)
        return std::string();
    std::vector<std::string> folders;
    const std::string program = ProgramFolder();
    if (!program.empty())
        folders.push_back(program);
    if (char* cwd = getcwd(nullptr, 0)) {
        folders.emplace_back(cwd);
        std::free(cwd);
    }
    // The program's folder is searched before the current one, and the first regular file found
    // wins.
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + name;
        if (IsRegularFile(path))
            return FileAddress(path);
    }
    return std::string();
}

HINSTANCE FindExecutableA(LPCSTR file, LPCSTR directory, LPSTR result)
{
    if (file == nullptr || result == nullptr)
        return ShellResult(0);
    // The result is cleared first, so every failure leaves an empty string for the caller.
    result[0] = '\0';

    std::string path = file;
    if (directory != nullptr && directory[0] != '\0') {
        std::string folder = directory;
        // A directory without a trailing separator gets a backslash before the file name is
        // appended: "data" and "a.txt" give "data\a.txt".
        if (folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        path = folder + path;
    }
    std::string hostPath;
    if (!ResolveHostPath(path.c_str(), hostPath))
        return ShellResult(SE_ERR_FNF);
    struct stat info;
    if (stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return ShellResult(SE_ERR_FNF);

    const std::string opener = FindOnPath(DESKTOP_OPENER);
    // The opener is copied only when its path and terminator fit in MAX_PATH bytes.
    if (opener.empty() || opener.size() >= MAX_PATH)
        return ShellResult(SE_ERR_NOASSOC);
    std::memcpy(result, opener.c_str(), opener.size() + 1);
    return ShellResult(42);
}

BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info)
{
    if (info == nullptr)
        return FALSE;
    if (info->lpFile == nullptr || info->lpFile[0] == '\0') {
        info->hInstApp = ShellResult(SE_ERR_FNF);
        return FALSE;
    }
    // A null verb counts as "open"; any other verb gets SE_ERR_NOASSOC.
    if (info->lpVerb != nullptr && std::strcmp(info->lpVerb, "open") != 0) {
        info->hInstApp = ShellResult(SE_ERR_NOASSOC);
        return FALSE;
    }

    std::string program = info->lpFile;
    // Only a name without a slash goes through ResolveHostPath; when that fails, the name is kept
    // and checked relative to the current folder.
    if (program.find('/') == std::string::npos) {
        std::string hostPath;
        if (ResolveHostPath(program.c_str(), hostPath))
            program = hostPath;
    }
    if (!IsExecutableFile(program)) {
        info->hInstApp = ShellResult(SE_ERR_FNF);
        return FALSE;
    }
    std::vector<std::string> arguments;
    // The whole parameter text becomes a single argument and is not split on spaces.
    if (info->lpParameters != nullptr && info->lpParameters[0] != '\0')
        arguments.emplace_back(info->lpParameters);
    std::string directory;
    if (info->lpDirectory != nullptr && info->lpDirectory[0] != '\0') {
        if (!ResolveHostPath(info->lpDirectory, directory)) {
            info->hInstApp = ShellResult(SE_ERR_PNF);
            return FALSE;
        }
    }
    if (!StartDetached(program, arguments, directory)) {
        info->hInstApp = ShellResult(SE_ERR_FNF);
        return FALSE;
    }
    info->hInstApp = ShellResult(42);
    // No process handle is given back, so the caller cannot wait on the started program.
    info->hProcess = nullptr;
    return TRUE;
}
