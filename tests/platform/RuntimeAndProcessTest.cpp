#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/win32/Win32.h"

TEST(Runtime, RandIsTheFifteenBitGeneratorOfTheOriginalRuntime)
{
    srand(1);
    // The first values of the original runtime's generator for seed 1.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int value : expected)
        EXPECT_EQ(rand(), value);
    srand(12345);
    const int first = rand();
    srand(12345);
    EXPECT_EQ(rand(), first);
    for (int i = 0; i < 1000; ++i) {
        const int r = rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 0x7FFF);
    }
}

TEST(Process, SpawnRunsTheFileWithoutItsExeSuffixFromTheCurrentDirectory)
{
    // A tiny program that records its arguments.
    const std::string script = "spawn-probe";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\necho \"$#|$1\" > spawn-probe.out\n";
    }
    chmod(script.c_str(), 0755);
    std::remove("spawn-probe.out");

    // _P_WAIT blocks until the script ends and returns its exit status. The single argument holds
    // a space and a semicolon, which a shell would split or run as a second command; the record
    // must show one argument.
    const intptr_t code = _spawnl(_P_WAIT, "spawn-probe.exe", "spawn-probe", "a b;rm -rf x", static_cast<const char*>(nullptr));
    EXPECT_EQ(code, 0);
    std::ifstream in("spawn-probe.out");
    std::string line;
    std::getline(in, line);
    // One argument, passed as it stands: no shell reads it.
    EXPECT_EQ(line, "1|a b;rm -rf x");

    // _P_NOWAIT returns the child's pid at once, so waitpid reaps it before the files are removed.
    const intptr_t pid = _spawnl(_P_NOWAIT, "spawn-probe.exe", "spawn-probe", static_cast<const char*>(nullptr));
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(static_cast<pid_t>(pid), &status, 0);
    EXPECT_EQ(_spawnl(_P_NOWAIT, "no-such-program.exe", "x", static_cast<const char*>(nullptr)), -1);
    std::remove(script.c_str());
    std::remove("spawn-probe.out");
}
