// Several child processes that do one thing at the same moment, for tests of
// what programs sharing a file do when they meet in it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace testsupport {

// Forks `count` children. Child i runs prepare(i), and once every child has
// prepared, all are released together and run act(i), whose result is the
// child's exit code. True when every child prepared within 30 s and ended
// with 0.
inline bool RunAtOnce(int count, const std::function<void(int)>& prepare, const std::function<int(int)>& act)
{
    int ready[2];
    int release[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            close(release[1]);
            prepare(i);
            const char done = 1;
            if (write(ready[1], &done, 1) != 1)
                _exit(90);
            close(ready[1]);
            // The release is the end of the pipe: every writer has closed it.
            char ignored = 0;
            while (read(release[0], &ignored, 1) > 0) {
            }
            _exit(act(i));
        }
        if (child > 0)
            children.push_back(child);
    }
    close(ready[1]);
    close(release[0]);
    bool prepared = static_cast<int>(children.size()) == count;
    for (int done = 0; prepared && done < count;) {
        pollfd wait = {ready[0], POLLIN, 0};
        char byte = 0;
        prepared = poll(&wait, 1, 30000) == 1 && read(ready[0], &byte, 1) == 1;
        done += prepared ? 1 : 0;
    }
    close(ready[0]);
    close(release[1]);
    bool allZero = prepared;
    for (pid_t child : children) {
        int status = 0;
        allZero = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && allZero;
    }
    return allZero;
}

}  // namespace testsupport
