#include "platform/win32/Mutex.h"

#include <fcntl.h>     // Required for: open
#include <sys/file.h>  // Required for: flock
#include <sys/stat.h>  // Required for: stat
#include <unistd.h>    // Required for: close, getpid

#include <cerrno>
#include <chrono>              // Required for: std::chrono::steady_clock
#include <condition_variable>  // Required for: std::condition_variable
#include <map>
#include <memory>
#include <mutex>  // Required for: std::mutex, std::unique_lock
#include <set>
#include <string>
#include <thread>  // Required for: std::this_thread

namespace {

typedef std::chrono::steady_clock Clock;

// One mutex of this process: every handle of its name.
struct FolderMutex {
    std::string folder;
    int handles = 0;
    // A thread of this process holds it, or is taking the folder's lock.
    bool busy = false;
    std::thread::id owner;
    int depth = 0;
    // The folder, open and locked while a thread holds the mutex.
    int fd = -1;
};

struct MutexHandle {
    FolderMutex* mutex;
};

// The mutexes and handles of this process. A child made by fork starts
// with a copy that is not its own: the holds in it are the parent's, and a
// folder open in it shares the parent's lock.
struct Mutexes {
    std::mutex lock;
    std::condition_variable released;
    pid_t process = 0;
    std::map<std::string, std::unique_ptr<FolderMutex>> byFolder;
    std::set<MutexHandle*> handles;
    uint64_t takings = 0;
};

Mutexes& M()
{
    // Never destroyed: a handle may be closed by a static destructor at exit.
    static Mutexes* mutexes = new Mutexes;
    return *mutexes;
}

// Called with the lock held: forgets the holds inherited from a parent.
void TakeOverAfterFork(Mutexes& m)
{
    const pid_t self = getpid();
    if (m.process == self)
        return;
    m.process = self;
    for (const auto& entry : m.byFolder) {
        FolderMutex& mutex = *entry.second;
        if (mutex.fd >= 0)
            close(mutex.fd);  // the parent's lock stays with the parent
        mutex.fd = -1;
        mutex.busy = false;
        mutex.depth = 0;
        mutex.owner = std::thread::id();
    }
}

// Called with the lock held.
MutexHandle* Find(Mutexes& m, HANDLE handle)
{
    MutexHandle* h = static_cast<MutexHandle*>(handle);
    return m.handles.count(h) != 0 ? h : nullptr;
}

// Called with the lock held, by the holding thread: the last hold ends.
void GiveUp(Mutexes& m, FolderMutex& mutex)
{
    if (mutex.fd >= 0)
        close(mutex.fd);  // closing the folder drops its lock
    mutex.fd = -1;
    mutex.depth = 0;
    mutex.owner = std::thread::id();
    mutex.busy = false;
    m.released.notify_all();
}

enum class Taken { YES, TIMED_OUT, FAILED };

// The folder's lock, without this process's lock held; the folder open and
// locked in *fd when YES.
Taken TakeFolderLock(const std::string& folder, bool limited, Clock::time_point deadline, int* fd)
{
    *fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*fd < 0)
        return Taken::FAILED;
    while (flock(*fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Taken::YES;  // no locks on this file system: held among this program's threads
        if (limited && Clock::now() >= deadline) {
            close(*fd);
            *fd = -1;
            return Taken::TIMED_OUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Taken::YES;
}

}  // namespace

HANDLE CreateMutexA(void* /*securityAttributes*/, BOOL initialOwner, LPCSTR name)
{
    struct stat info;
    if (initialOwner || name == nullptr || name[0] != '/' || stat(name, &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;
    Mutexes& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    TakeOverAfterFork(m);
    std::unique_ptr<FolderMutex>& mutex = m.byFolder[name];
    if (!mutex) {
        mutex = std::make_unique<FolderMutex>();
        mutex->folder = name;
    }
    ++mutex->handles;
    MutexHandle* handle = new MutexHandle{mutex.get()};
    m.handles.insert(handle);
    return handle;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    const bool limited = milliseconds != INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? milliseconds : 0);
    Mutexes& m = M();
    std::unique_lock<std::mutex> hold(m.lock);
    TakeOverAfterFork(m);
    MutexHandle* h = Find(m, handle);
    if (h == nullptr)
        return WAIT_FAILED;
    FolderMutex& mutex = *h->mutex;
    const std::thread::id self = std::this_thread::get_id();
    if (mutex.depth > 0 && mutex.owner == self) {
        ++mutex.depth;
        return WAIT_OBJECT_0;
    }
    // The other threads of this process first, then the other programs.
    while (mutex.busy) {
        if (!limited) {
            m.released.wait(hold);
        } else if (m.released.wait_until(hold, deadline) == std::cv_status::timeout && mutex.busy) {
            return WAIT_TIMEOUT;
        }
    }
    mutex.busy = true;
    const std::string folder = mutex.folder;
    hold.unlock();
    int fd = -1;
    const Taken taken = TakeFolderLock(folder, limited, deadline, &fd);
    const int error = errno;
    hold.lock();
    if (taken != Taken::YES) {
        mutex.busy = false;
        m.released.notify_all();
        errno = error;
        return taken == Taken::TIMED_OUT ? WAIT_TIMEOUT : WAIT_FAILED;
    }
    mutex.fd = fd;
    mutex.owner = self;
    mutex.depth = 1;
    ++m.takings;
    return WAIT_OBJECT_0;
}

BOOL ReleaseMutex(HANDLE handle)
{
    Mutexes& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    TakeOverAfterFork(m);
    MutexHandle* h = Find(m, handle);
    if (h == nullptr || h->mutex->depth == 0 || h->mutex->owner != std::this_thread::get_id())
        return FALSE;
    if (--h->mutex->depth == 0)
        GiveUp(m, *h->mutex);
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    Mutexes& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    TakeOverAfterFork(m);
    MutexHandle* h = Find(m, handle);
    if (h == nullptr)
        return FALSE;
    FolderMutex& mutex = *h->mutex;
    m.handles.erase(h);
    delete h;
    if (--mutex.handles > 0)
        return TRUE;
    if (mutex.depth > 0 && mutex.owner == std::this_thread::get_id())
        GiveUp(m, mutex);
    // Another thread may still be taking or holding it through a handle
    // closed meanwhile: the mutex stays until that ends.
    if (!mutex.busy)
        m.byFolder.erase(mutex.folder);
    return TRUE;
}

uint64_t Win32FolderLockTakings()
{
    Mutexes& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    return m.takings;
}
