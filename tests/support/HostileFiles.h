// Things a careless or hostile player can leave where the game expects a
// data file, made for tests: a FIFO, a socket, a folder, a device, a link
// out of the game folder (which the game follows, as a modder's link to
// where they work) and a huge sparse file. And a guard for calls that
// must not block on them: a test that would hang fails instead.
#pragma once

#include <fcntl.h>       // Required for: open, O_NONBLOCK
#include <sys/socket.h>  // Required for: socket, bind
#include <sys/stat.h>    // Required for: mkfifo, mknod
#include <sys/sysmacros.h>  // Required for: makedev
#include <sys/un.h>      // Required for: sockaddr_un
#include <unistd.h>      // Required for: close, truncate

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace testsupport {

enum class HostileKind {
    Fifo,       // a named pipe nobody writes to: opening it for reading waits
    Socket,     // a socket's name in the file system
    Folder,     // a folder where a file is expected
    Device,     // a character device reading endless zeros
    LinkOut,    // a symbolic link to a file outside the game folder
    Oversized,  // a sparse regular file far larger than any data file
};

inline const char* HostileKindName(HostileKind kind)
{
    switch (kind) {
    case HostileKind::Fifo: return "FIFO";
    case HostileKind::Socket: return "socket";
    case HostileKind::Folder: return "folder";
    case HostileKind::Device: return "device";
    case HostileKind::LinkOut: return "link out";
    case HostileKind::Oversized: return "oversized";
    }
    return "?";
}

// Size of the Oversized file: beyond any limit a loader may set, and
// beyond what a reader could take into memory in passing.
const std::uintmax_t HOSTILE_OVERSIZED_BYTES = 2ull * 1024 * 1024 * 1024;

// Puts the thing at path, making the folders on its way; `outside` is the
// file a LinkOut points to. A Device is a node like /dev/zero where the
// system lets the test make one, else a link to /dev/zero itself (which the
// game follows to the same device). False when it could not be made.
inline bool MakeHostile(const std::filesystem::path& path, HostileKind kind,
                        const std::filesystem::path& outside = std::filesystem::path())
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::remove_all(path, error);
    const std::string name = path.string();
    switch (kind) {
    case HostileKind::Fifo:
        return mkfifo(name.c_str(), 0600) == 0;
    case HostileKind::Socket: {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (name.size() >= sizeof(address.sun_path)) return false;
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return false;
        const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);  // the name stays; nobody listens behind it
        return bound;
    }
    case HostileKind::Folder:
        return std::filesystem::create_directory(path, error);
    case HostileKind::Device:
        if (mknod(name.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0) return true;
        std::filesystem::create_symlink("/dev/zero", path, error);
        return !error;
    case HostileKind::LinkOut:
        std::filesystem::create_symlink(outside, path, error);
        return !error;
    case HostileKind::Oversized: {
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return false;
        const bool sized = ftruncate(fd, static_cast<off_t>(HOSTILE_OVERSIZED_BYTES)) == 0;
        close(fd);
        return sized;
    }
    }
    return false;
}

// Runs a call that must come back on its own. Should it still be running
// after `seconds`, every FIFO under `root` is opened for writing and closed
// again, over and over, so that a reader waiting on one gets to its end, and
// Hung() says so. The time is a guard against a hang, not a measurement.
class HangGuard {
public:
    HangGuard(std::filesystem::path root, double seconds) : m_root(std::move(root)), m_seconds(seconds) {}

    template <typename Call>
    void Run(Call call)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = false;
        }
        std::thread watcher([this] { Watch(); });
        call();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        watcher.join();
    }
    bool Hung() const { return m_hung; }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_seconds);
        if (m_changed.wait_until(lock, deadline, [this] { return m_done; })) return;
        m_hung = true;
        while (!m_done) {
            lock.unlock();
            ReleaseFifos();
            lock.lock();
            m_changed.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; });
        }
    }
    void ReleaseFifos() const
    {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_fifo(error)) continue;
            const int fd = open(it->path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) close(fd);
        }
    }

    std::filesystem::path m_root;
    double m_seconds;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_hung = false;
};

}  // namespace testsupport
