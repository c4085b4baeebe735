// Kills a child process in the middle of a run of writes, for tests that a
// store is never left half written.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

// Forks a child that calls write(turn) for turn = 1, 2, 3, ... without end and
// tells the parent after each finished call. The child is killed with SIGKILL
// once `finished` calls are done and a further `delayMicros` has passed, so
// the stored state is that of call `finished` or of a later one, or whatever a
// kill inside the next call leaves. Waiting for the finished calls keeps the
// kills on the writes however slow the machine is. Returns false when the
// child does not report within 30 s or does not die of the kill.
inline bool KillDuringRepeatedWrites(const std::function<void(int)>& write, int finished, long long delayMicros)
{
    int report[2];
    if (pipe(report) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        for (int turn = 1;; ++turn) {
            write(turn);
            const char done = 1;
            if (::write(report[1], &done, 1) != 1)
                _exit(1);
        }
    }
    close(report[1]);
    bool reported = true;
    for (int count = 0; count < finished && reported;) {
        pollfd wait = { report[0], POLLIN, 0 };
        char done = 0;
        reported = poll(&wait, 1, 30000) == 1 && read(report[0], &done, 1) == 1;
        count += reported ? 1 : 0;
    }
    if (reported)
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
    kill(child, SIGKILL);
    int status = 0;
    const bool reaped = waitpid(child, &status, 0) == child;
    close(report[0]);
    return reported && reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
