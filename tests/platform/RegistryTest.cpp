#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/Win32.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/KillDuringWrites.h"
#include "tests/support/ProcessesAtOnce.h"
#include "tests/support/RegistryLockHold.h"
#include "tests/support/ScratchRegistry.h"

namespace {

class Registry : public ::testing::Test {
protected:
    // The names in the registry's folder, sorted.
    static std::vector<std::string> FolderEntries()
    {
        std::string folder = Win32RegistryPath();
        folder.erase(folder.rfind('/'));
        std::vector<std::string> names;
        if (DIR* listing = opendir(folder.c_str())) {
            while (dirent* entry = readdir(listing))
                if (entry->d_name[0] != '.')
                    names.push_back(entry->d_name);
            closedir(listing);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // What a folder holds after writes: the file alone (the write lock is
    // the folder's own, nothing beside the file).
    static std::vector<std::string> TheFileAlone() { return {"registry.txt"}; }
    static std::string Folder() { return std::filesystem::path(Win32RegistryPath()).parent_path(); }
    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static DWORD QueryDword(HKEY key, const char* name, LSTATUS* status = nullptr)
    {
        DWORD value = 0;
        DWORD size = sizeof(value);
        const LSTATUS result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        if (status != nullptr)
            *status = result;
        return result == ERROR_SUCCESS ? value : 0xFFFFFFFFu;
    }
    static HKEY Create()
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    static void SetDword(HKEY key, const char* name, DWORD value)
    {
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    }
    testsupport::ScratchRegistry registry;
    const std::string dir = registry.Path();
};

}  // namespace

TEST_F(Registry, CreateSetQueryAndReopen)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    const DWORD resolution = 2;
    EXPECT_EQ(RegSetValueExA(key, "Resolution", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&resolution), 4),
              ERROR_SUCCESS);
    const BYTE odd[] = {0, 1, 2, '=', '\n', 255};
    EXPECT_EQ(RegSetValueExA(key, "we=ird\nname", 0, REG_BINARY, odd, sizeof(odd)), ERROR_SUCCESS);
    RegCloseKey(key);

    // The file is complete on disk: no temporary is left behind.
    EXPECT_EQ(FolderEntries(), TheFileAlone());

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    EXPECT_EQ(RegQueryValueExA(key, "Resolution", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 2u);
    BYTE small[2];
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExA(key, "we=ird\nname", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(odd));
    BYTE back[16];
    size = sizeof(back);
    EXPECT_EQ(RegQueryValueExA(key, "we=ird\nname", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size), std::string(reinterpret_cast<const char*>(odd), 6));
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, back, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, TheValuesOfOneHandleAreStoredTogetherWhenItCloses)
{
    HKEY writer = Create();
    SetDword(writer, "Fullscreen", 0);
    SetDword(writer, "Resolution", 1);

    // The writer sees its own values; the file does not hold them yet.
    EXPECT_EQ(QueryDword(writer, "Resolution"), 1u);
    HKEY reader = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &reader), ERROR_SUCCESS);
    LSTATUS status = ERROR_SUCCESS;
    QueryDword(reader, "Fullscreen", &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadFile(Win32RegistryPath()).find("Resolution"), std::string::npos);

    // Closing stores both in one rewrite; an untouched handle stores nothing.
    EXPECT_EQ(RegCloseKey(writer), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(reader, "Fullscreen"), 0u);
    EXPECT_EQ(QueryDword(reader, "Resolution"), 1u);
    EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);

    // A later handle replaces one value and keeps the other.
    HKEY again = Create();
    SetDword(again, "Resolution", 3);
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &reader), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(reader, "Fullscreen"), 0u);
    EXPECT_EQ(QueryDword(reader, "Resolution"), 3u);
    RegCloseKey(reader);
    EXPECT_EQ(FolderEntries(), TheFileAlone());
}

TEST_F(Registry, FilesWithCrLfLineEndsKeepTheirValues)
{
    mkdir((dir + "/Plindor").c_str(), 0700);
    WriteFile(Win32RegistryPath(),
              "[Software\\Plindor]\r\nResolution=4:02000000\r\nFullscreen=4:00000000\r\nScore0=3:78da\r\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "Resolution"), 2u);
    EXPECT_EQ(QueryDword(key, "Fullscreen"), 0u);
    BYTE bytes[8] = {};
    DWORD size = sizeof(bytes);
    EXPECT_EQ(RegQueryValueExA(key, "Score0", nullptr, nullptr, bytes, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(bytes[1], 0xDA);
    RegCloseKey(key);

    // A write keeps what the file held, not the defaults over it.
    key = Create();
    SetDword(key, "Fullscreen", 1);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "Resolution"), 2u);
    EXPECT_EQ(QueryDword(key, "Fullscreen"), 1u);
    RegCloseKey(key);
}

TEST_F(Registry, AWriteWithNowhereToGoFailsAndLeavesTheFileAlone)
{
    // The folder for the file cannot be made: a plain file stands in its way.
    WriteFile(dir + "/blocker", "not a folder");
    setenv("XDG_CONFIG_HOME", (dir + "/blocker").c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(Win32RegistryFailure(), "Not a directory");

    // No home at all: there is no place for the file, and nothing is written
    // into the current folder instead.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_STREQ(Win32RegistryPath(), "");
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
    if (home != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

    // A key whose file is replaced while it is open: the close reports that
    // the values were not stored, and the file is not touched.
    key = Create();
    SetDword(key, "Resolution", 2);
    const std::string folder = dir + "/Plindor";
    ASSERT_EQ(std::rename(folder.c_str(), (dir + "/moved").c_str()), 0);
    WriteFile(folder, "in the way");
    EXPECT_EQ(RegCloseKey(key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(folder), "in the way");
}

TEST_F(Registry, AFileThatCannotBeReadIsNeverReplaced)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    HKEY key = Create();
    SetDword(key, "Resolution", 2);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    const std::string before = ReadFile(Win32RegistryPath());
    chmod(Win32RegistryPath(), 0);
    key = nullptr;
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    chmod(Win32RegistryPath(), 0600);
    EXPECT_EQ(ReadFile(Win32RegistryPath()), before);
}

// What stands in place of the file without being one (a FIFO, a socket, a
// device) reads as no file, at once, and the first write puts the file in
// its place; a folder there cannot be replaced and the write fails.
TEST_F(Registry, SomethingThatIsNoFileInItsPlaceReadsAsNoFile)
{
    using testsupport::HostileKind;
    struct Case {
        HostileKind kind;
        bool replaced;
    };
    for (const Case& c : {Case{HostileKind::Fifo, true}, Case{HostileKind::Socket, true},
                          Case{HostileKind::Device, true}, Case{HostileKind::Folder, false}}) {
        SCOPED_TRACE(testsupport::HostileKindName(c.kind));
        ASSERT_TRUE(testsupport::MakeHostile(Win32RegistryPath(), c.kind));
        HKEY key = nullptr;
        LSTATUS opened = ERROR_SUCCESS;
        LSTATUS created = ERROR_SUCCESS;
        testsupport::HangGuard guard(dir, 20.0);
        guard.Run([&] {
            opened = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key);
            created = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_WRITE, nullptr,
                                      &key, nullptr);
        });
        EXPECT_FALSE(guard.Hung());
        EXPECT_EQ(opened, ERROR_FILE_NOT_FOUND);
        if (!c.replaced) {
            EXPECT_EQ(created, ERROR_ACCESS_DENIED);
            EXPECT_TRUE(std::filesystem::is_directory(Win32RegistryPath()));
            continue;
        }
        ASSERT_EQ(created, ERROR_SUCCESS);
        SetDword(key, "Resolution", 2);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Win32RegistryPath())));
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(QueryDword(key, "Resolution"), 2u);
        RegCloseKey(key);
    }
}

// The file is parsed once for many queries, yet every change is seen: one
// made in place keeping the size and the modification time as well.
TEST_F(Registry, ChangesInPlaceAreSeenAlsoWithTheSameSizeAndTime)
{
    mkdir((dir + "/Plindor").c_str(), 0700);
    const std::string path = Win32RegistryPath();
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    WriteFile(path, "[Software\\Plindor]\nResolution=4:01000000\n");
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "Resolution"), 1u);
    EXPECT_EQ(QueryDword(key, "Resolution"), 1u);
    {
        std::fstream same(path, std::ios::in | std::ios::out | std::ios::binary);
        same.seekp(static_cast<std::streamoff>(std::string("[Software\\Plindor]\nResolution=4:0").size()));
        same << '3';
    }
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    EXPECT_EQ(QueryDword(key, "Resolution"), 3u);
    RegCloseKey(key);
}

// A write killed before its rename leaves its temporary file; the next write
// removes every such file, and only those: not a file of a write still
// going on (it holds a lock on it), nor the copies of a damaged store kept
// beside it, nor anything named otherwise.
TEST_F(Registry, WritesRemoveTheTemporaryFilesThatKilledWritesLeft)
{
    HKEY key = Create();
    SetDword(key, "Resolution", 1);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    const std::string folder = dir + "/Plindor/";
    ASSERT_EQ(Win32KeepRegistryCopy(), folder + "registry-damaged.txt");
    for (const char* name : {"registry.txt.AbC123", "registry.txt.zz9ZZ9", "registry.txt.keep", "registry.txt.ABCDEFG",
                             "registry.txt.ab-123", "registry.txt.Live01", "other.txt.AbC123",
                             "registry-damaged-2.txt", "registry-damaged.txt.AbC123"})
        WriteFile(folder + name, "left");
    const int live = open((folder + "registry.txt.Live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    key = Create();
    SetDword(key, "Fullscreen", 0);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"other.txt.AbC123", "registry-damaged-2.txt",
                                                         "registry-damaged.txt", "registry-damaged.txt.AbC123",
                                                         "registry.txt", "registry.txt.ABCDEFG",
                                                         "registry.txt.Live01", "registry.txt.ab-123",
                                                         "registry.txt.keep"}));
    close(live);

    // Writers killed at any moment of their writes: the next write leaves
    // the folder as if none had been killed.
    for (const char* name : {"registry.txt.ABCDEFG", "registry.txt.Live01", "registry.txt.ab-123",
                             "registry.txt.keep", "other.txt.AbC123", "registry-damaged-2.txt",
                             "registry-damaged.txt.AbC123", "registry-damaged.txt"})
        std::remove((folder + name).c_str());
    std::mt19937 random(7);
    for (int k = 0; k < 12; ++k) {
        const auto save = [](int turn) {
            HKEY writer = Create();
            SetDword(writer, "Resolution", static_cast<DWORD>(turn));
            RegCloseKey(writer);
        };
        ASSERT_TRUE(KillDuringRepeatedWrites(save, 1, std::uniform_int_distribution<long long>(0, 3000)(random)))
            << "kill " << k;
    }
    key = Create();
    SetDword(key, "Fullscreen", 1);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(FolderEntries(), TheFileAlone());
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "Fullscreen"), 1u);
    RegCloseKey(key);
}

// Programs writing at once, released together: every value each one stores
// is kept, and a program that reads a value and stores what it made of it
// while holding the write lock never works from a value another has
// replaced meanwhile.
TEST_F(Registry, WritesOfProgramsRunningAtOnceAreMadeOneAfterTheOther)
{
    const int programs = 4;
    HKEY key = Create();
    SetDword(key, "Count", 0);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    for (DWORD round = 1; round <= 10; ++round) {
        ASSERT_TRUE(testsupport::RunAtOnce(
            programs, [](int) {},
            [round](int i) {
                HKEY mine = nullptr;
                if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_WRITE, nullptr, &mine,
                                    nullptr) != ERROR_SUCCESS)
                    return 1;
                const std::string name = "Program" + std::to_string(i);
                RegSetValueExA(mine, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&round), 4);
                return RegCloseKey(mine) == ERROR_SUCCESS ? 0 : 2;
            }));
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
        for (int i = 0; i < programs; ++i)
            EXPECT_EQ(QueryDword(key, ("Program" + std::to_string(i)).c_str()), round) << "round " << round;
        RegCloseKey(key);
    }

    const int additions = 5;
    ASSERT_TRUE(testsupport::RunAtOnce(
        programs, [](int) {},
        [](int) {
            for (int k = 0; k < additions; ++k) {
                testsupport::RegistryLockHold hold;
                if (!hold.Held())
                    return 1;
                HKEY counter = nullptr;
                RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &counter, nullptr);
                const DWORD next = QueryDword(counter, "Count") + 1;
                RegSetValueExA(counter, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&next), 4);
                if (RegCloseKey(counter) != ERROR_SUCCESS)
                    return 2;
            }
            return 0;
        }));
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "Count"), static_cast<DWORD>(programs * additions));
    RegCloseKey(key);
}

// The holds of one program nest and the lock goes with the last; while
// another program holds it, a write waits and then fails, said so, and the
// file is not touched.
TEST_F(Registry, AWriteWhileAnotherProgramHoldsTheLockFailsAfterItsWait)
{
    HKEY key = Create();
    SetDword(key, "Resolution", 1);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Another open of the folder stands for another program.
    const int other = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);

    {
        testsupport::RegistryLockHold first;
        ASSERT_TRUE(first.Held());
        {
            testsupport::RegistryLockHold second;
            ASSERT_TRUE(second.Held());
            key = Create();
            SetDword(key, "Resolution", 2);
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);  // under this program's own hold
        }
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the lock went with the first of two holds";
    }
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the lock stayed after the last hold";

    const std::string before = ReadFile(Win32RegistryPath());
    key = Create();
    SetDword(key, "Resolution", 3);
    EXPECT_EQ(RegCloseKey(key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Win32RegistryFailure(), "another program kept it locked for 5 seconds");
    EXPECT_EQ(ReadFile(Win32RegistryPath()), before);

    close(other);
    key = Create();
    SetDword(key, "Resolution", 3);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, "Resolution"), 3u);
    RegCloseKey(key);
}

// What an earlier lock file may have left beside the file, in every shape
// that once kept each write from it for good (a folder, a link, a file the
// player cannot open): writes and holds of the lock go on as if it were not
// there, without waiting for it, and leave it as it is.
TEST_F(Registry, WhatALockFileLeftBesideTheFileStandsInNoWritesWay)
{
    struct Leftover {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Leftover leftovers[] = {
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
        {"a link to nowhere", [](const std::string& path) { ASSERT_EQ(symlink("gone/registry.lock", path.c_str()), 0); }},
        {"a link to itself", [](const std::string& path) { ASSERT_EQ(symlink("registry.lock", path.c_str()), 0); }},
        {"a file nobody may open",
         [](const std::string& path) {
             WriteFile(path, "");
             ASSERT_EQ(chmod(path.c_str(), 0), 0);
         }},
    };
    DWORD value = 0;
    for (const Leftover& leftover : leftovers) {
        SCOPED_TRACE(leftover.what);
        mkdir(Folder().c_str(), 0700);
        const std::string path = Folder() + "/registry.lock";
        leftover.make(path);
        struct stat left;
        ASSERT_EQ(lstat(path.c_str(), &left), 0);

        const auto start = std::chrono::steady_clock::now();
        ++value;
        HKEY key = Create();
        SetDword(key, "Resolution", value);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS) << Win32RegistryFailure();
        {
            testsupport::RegistryLockHold hold;
            EXPECT_TRUE(hold.Held());
            key = Create();
            SetDword(key, "Fullscreen", value);
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS) << Win32RegistryFailure();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a write waited for it";

        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(QueryDword(key, "Resolution"), value);
        EXPECT_EQ(QueryDword(key, "Fullscreen"), value);
        RegCloseKey(key);
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, left.st_ino);
        EXPECT_EQ(after.st_mode, left.st_mode);
        std::filesystem::remove(path);
    }
}

// A write that the disk takes only in part (here a limit on the size of the
// files this program may write): the old file stays as it was, byte for
// byte, no temporary file is left, and the reason is the system's.
TEST_F(Registry, AWriteThatFailsPartWayKeepsTheOldFileAndSaysWhy)
{
    HKEY key = Create();
    SetDword(key, "Resolution", 1);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    const std::string before = ReadFile(Win32RegistryPath());

    const std::vector<BYTE> large(200, 0x5A);
    LSTATUS closed = ERROR_SUCCESS;
    std::string reason;
    {
        testsupport::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Set());
        key = Create();
        RegSetValueExA(key, "Large", 0, REG_BINARY, large.data(), static_cast<DWORD>(large.size()));
        closed = RegCloseKey(key);
        reason = Win32RegistryFailure();
    }

    EXPECT_EQ(closed, ERROR_ACCESS_DENIED);
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(ReadFile(Win32RegistryPath()), before);
    EXPECT_EQ(FolderEntries(), TheFileAlone());
}

// A file far larger than any store (16 MB and more) is not read: it is
// renamed, whole, to the first free name of the damaged copies, the caller
// is told once where it went, and the registry is empty until the next
// write puts a file of its own there. One of 16 MB exactly is still read.
TEST_F(Registry, AFileLargerThan16MBIsMovedAsideUnread)
{
    const off_t MB16 = 16 * 1024 * 1024;
    struct Case {
        const char* what;
        off_t size;
        bool earlierCopy;  // registry-damaged.txt holds an earlier copy
        const char* movedTo;
    };
    const Case cases[] = {
        {"16 MB exactly", MB16, false, nullptr},
        {"one byte more", MB16 + 1, false, "registry-damaged.txt"},
        {"2 GB, sparse, beside an earlier copy", off_t(2048) * 1024 * 1024, true, "registry-damaged-2.txt"},
    };
    const std::string folder = dir + "/Plindor";
    mkdir(folder.c_str(), 0700);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder + "/registry-damaged.txt");
        std::filesystem::remove(folder + "/registry-damaged-2.txt");
        if (c.earlierCopy)
            WriteFile(folder + "/registry-damaged.txt", "an earlier copy");
        WriteFile(Win32RegistryPath(), "[Software\\Plindor]\nResolution=4:02000000\n");
        ASSERT_EQ(truncate(Win32RegistryPath(), c.size), 0);
        struct stat made;
        ASSERT_EQ(stat(Win32RegistryPath(), &made), 0);

        HKEY key = nullptr;
        const LSTATUS opened = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key);
        const std::string moved = Win32TakeMovedRegistry();
        if (c.movedTo == nullptr) {
            ASSERT_EQ(opened, ERROR_SUCCESS);
            EXPECT_EQ(QueryDword(key, "Resolution"), 2u);
            RegCloseKey(key);
            EXPECT_EQ(moved, "");
            continue;
        }
        EXPECT_EQ(opened, ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(moved, folder + "/" + c.movedTo);
        EXPECT_EQ(Win32TakeMovedRegistry(), "") << "told twice";
        struct stat aside;
        ASSERT_EQ(stat(moved.c_str(), &aside), 0);
        EXPECT_EQ(aside.st_ino, made.st_ino) << "copied, not renamed";
        EXPECT_EQ(aside.st_size, c.size);
        if (c.earlierCopy) {
            EXPECT_EQ(ReadFile(folder + "/registry-damaged.txt"), "an earlier copy");
        }

        key = Create();
        SetDword(key, "Fullscreen", 1);
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(QueryDword(key, "Fullscreen"), 1u);
        LSTATUS status = ERROR_SUCCESS;
        QueryDword(key, "Resolution", &status);
        EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
        RegCloseKey(key);
        EXPECT_LT(std::filesystem::file_size(Win32RegistryPath()), 1024u);
        std::filesystem::remove(moved);
    }
}
