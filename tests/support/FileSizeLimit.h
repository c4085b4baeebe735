// For a scope, this process may write files only up to a size (the soft
// RLIMIT_FSIZE), as on a disk that takes only part of a file: a write past it
// fails with EFBIG ("File too large") instead of raising SIGXFSZ. Root is
// held to it too, unlike to file permissions.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_set = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        if (!m_set)
            return;
        m_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool Set() const { return m_set; }

private:
    rlimit m_saved = {};
    sighandler_t m_handler = SIG_DFL;
    bool m_set = false;
};

}  // namespace testsupport
