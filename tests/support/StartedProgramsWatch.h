// Sees when every program this process starts during a stretch has ended,
// detached ones too, which no waitpid can reach: each inherits the write end
// of a pipe, and the read end sees its end of file once the last of them is
// gone. A case that expects nothing to be opened waits for that and then
// looks for what an opener would have left, instead of sleeping a while.
#pragma once

#include <fcntl.h>   // Required for: fcntl
#include <poll.h>    // Required for: poll
#include <unistd.h>  // Required for: pipe, read, close

#include <cerrno>
#include <chrono>

namespace testsupport {

class StartedProgramsWatch {
public:
    // Programs started from now on are watched.
    StartedProgramsWatch()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_read = fds[0];
        m_write = fds[1];
        // Only the write end goes to the programs started.
        fcntl(m_read, F_SETFD, FD_CLOEXEC);
    }
    ~StartedProgramsWatch()
    {
        if (m_read >= 0)
            close(m_read);
        if (m_write >= 0)
            close(m_write);
    }
    StartedProgramsWatch(const StartedProgramsWatch&) = delete;
    StartedProgramsWatch& operator=(const StartedProgramsWatch&) = delete;

    // Programs started from now on are no longer watched; waits until
    // those started before have ended. False when one still runs at the
    // deadline (or the pipe could not be made).
    bool WaitUntilEnded(double seconds)
    {
        if (m_read < 0)
            return false;
        if (m_write >= 0) {
            close(m_write);
            m_write = -1;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() < 0)
                return false;
            pollfd watched = {m_read, POLLIN, 0};
            const int ready = poll(&watched, 1, static_cast<int>(left.count()) + 1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char byte;
            const ssize_t got = read(m_read, &byte, 1);
            if (got == 0)
                return true;  // every write end is closed
            if (got < 0 && errno != EINTR && errno != EAGAIN)
                return false;
        }
    }

private:
    int m_read = -1;
    int m_write = -1;
};

}  // namespace testsupport
