#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/win32/Win32.h"
#include "tests/support/ScratchDirectory.h"

namespace {

// What another thread gets when it waits on the mutex for the time.
DWORD WaitOnAnotherThread(HANDLE mutex, DWORD milliseconds, bool release)
{
    return std::async(std::launch::async, [=] {
               const DWORD got = WaitForSingleObject(mutex, milliseconds);
               if (got == WAIT_OBJECT_0 && release)
                   ReleaseMutex(mutex);
               return got;
           })
        .get();
}

}  // namespace

// A mutex belongs to the thread that got it: its waits nest and each needs
// its release, every handle of the name is the one mutex, and other threads
// wait until the last hold is given up (one that is not theirs they cannot
// give up).
TEST(Mutex, HoldsNestForTheirThreadWhileOtherThreadsWait)
{
    testsupport::ScratchDirectory folder("mutex");
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, folder.Path().c_str());
    const HANDLE same = CreateMutexA(nullptr, FALSE, folder.Path().c_str());
    ASSERT_NE(mutex, nullptr);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(WaitOnAnotherThread(mutex, 0, true), WAIT_OBJECT_0) << "nobody held it";

    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(same, 0), WAIT_OBJECT_0) << "its own thread waits again";
    EXPECT_EQ(WaitOnAnotherThread(same, 20, true), WAIT_TIMEOUT);
    EXPECT_EQ(std::async(std::launch::async, [=] { return ReleaseMutex(mutex); }).get(), FALSE);
    EXPECT_EQ(ReleaseMutex(mutex), TRUE);
    EXPECT_EQ(WaitOnAnotherThread(mutex, 20, true), WAIT_TIMEOUT) << "gone with the first of two holds";

    // Another thread waiting without a limit gets it once the last hold goes.
    std::future<DWORD> waiting = std::async(std::launch::async, [=] {
        const DWORD got = WaitForSingleObject(same, INFINITE);
        ReleaseMutex(same);
        return got;
    });
    EXPECT_EQ(ReleaseMutex(same), TRUE);
    EXPECT_EQ(waiting.get(), WAIT_OBJECT_0);
    EXPECT_EQ(ReleaseMutex(mutex), FALSE) << "no hold is left";

    EXPECT_EQ(CloseHandle(mutex), TRUE);
    EXPECT_EQ(CloseHandle(mutex), FALSE);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);
    // The last handle closed gives up its thread's hold.
    ASSERT_EQ(WaitForSingleObject(same, 0), WAIT_OBJECT_0);
    EXPECT_EQ(CloseHandle(same), TRUE);
    const HANDLE again = CreateMutexA(nullptr, FALSE, folder.Path().c_str());
    EXPECT_EQ(WaitOnAnotherThread(again, 0, true), WAIT_OBJECT_0);
    CloseHandle(again);
}

// Only the absolute path of a folder that exists names a mutex; the stand-in
// offers no initial ownership (the caller waits instead).
TEST(Mutex, OnlyAFolderThatExistsNamesAMutex)
{
    testsupport::ScratchDirectory folder("mutex-names");
    std::ofstream(folder.Path() + "/file") << "not a folder";
    for (const std::string& name : {std::string("relative/folder"), folder.Path() + "/missing",
                                    folder.Path() + "/file", std::string()}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CreateMutexA(nullptr, FALSE, name.c_str()), nullptr);
    }
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, nullptr), nullptr);
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, folder.Path().c_str()), nullptr);
}

// Another program holding the mutex keeps this one waiting; when that
// program is killed while it holds it, the mutex is free at once, and
// nothing of it is left in the folder.
TEST(Mutex, AProgramKilledWhileItHoldsItLeavesNothingBehind)
{
    testsupport::ScratchDirectory folder("mutex-killed");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(ready[0]);
        const HANDLE mutex = CreateMutexA(nullptr, FALSE, folder.Path().c_str());
        const char held = mutex != nullptr && WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0 ? 1 : 0;
        if (write(ready[1], &held, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, 1);

    const HANDLE mutex = CreateMutexA(nullptr, FALSE, folder.Path().c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
    kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ReleaseMutex(mutex), TRUE);
    EXPECT_EQ(CloseHandle(mutex), TRUE);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}
