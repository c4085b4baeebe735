// The shell stand-in: which program opens a file (a fake desktop opener on
// a scratch PATH), and starting it with a page address that must arrive as
// one plain argument, never interpreted by a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win32/Win32.h"
#include "tests/support/EnvironmentValue.h"
#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

intptr_t Code(HINSTANCE value)
{
    return reinterpret_cast<intptr_t>(value);
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "bin");
        fs::create_directories(root / "game");
        inside = std::make_unique<testsupport::CurrentDirectory>((root / "game").string());
        ASSERT_TRUE(inside->Changed());
    }
    void TearDown() override { inside.reset(); }

    static void WriteFile(const fs::path& path, const std::string& text, bool executable)
    {
        std::ofstream(path) << text;
        chmod(path.c_str(), executable ? 0755 : 0644);
    }
    // An opener (PATH is the scratch folder, so it names its tools in full) that records its argument count, its arguments and its
    // working directory, one per line, into record.txt.
    void InstallOpener(const fs::path& folder)
    {
        const fs::path record = root / "record.txt";
        WriteFile(folder / "xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" \"$(pwd)\" > '" + record.string() + ".tmp'\n/bin/mv '" +
                      record.string() + ".tmp' '" + record.string() + "'\n",
                  true);
    }
    // The opener's record, waiting for the detached child to write it.
    std::string Record()
    {
        const fs::path record = root / "record.txt";
        for (int i = 0; i < 500 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::stringstream text;
        text << std::ifstream(record).rdbuf();
        return text.str();
    }

    testsupport::ScratchDirectory scratch{"shell"};
    const fs::path root = scratch.Path();
    testsupport::EnvironmentValue path{"PATH", (root / "bin").c_str()};
    std::unique_ptr<testsupport::CurrentDirectory> inside;
};

TEST_F(ShellTest, FindExecutableAnswersByFileAndOpener)
{
    char result[MAX_PATH];
    // No such file: file not found, whatever opener exists.
    InstallOpener(root / "bin");
    EXPECT_EQ(Code(FindExecutableA("output.html", "", result)), SE_ERR_FNF);
    EXPECT_STREQ(result, "");

    WriteFile(root / "game" / "output.html", "<html></html>", false);
    EXPECT_GT(Code(FindExecutableA("output.html", "", result)), 32);
    EXPECT_EQ(std::string(result), (root / "bin" / "xdg-open").string());
    // The same file named through a directory.
    EXPECT_GT(Code(FindExecutableA("output.html", (root / "game").c_str(), result)), 32);

    // An opener that may not run is no opener.
    chmod((root / "bin" / "xdg-open").c_str(), 0644);
    strcpy(result, "stale");
    EXPECT_EQ(Code(FindExecutableA("output.html", "", result)), SE_ERR_NOASSOC);
    EXPECT_STREQ(result, "");

    // A relative PATH entry still gives an absolute program path.
    fs::create_directories(root / "game" / "tools");
    InstallOpener(root / "game" / "tools");
    setenv("PATH", "tools", 1);
    EXPECT_GT(Code(FindExecutableA("output.html", nullptr, result)), 32);
    EXPECT_EQ(std::string(result), (root / "game" / "tools" / "xdg-open").string());

    EXPECT_EQ(Code(FindExecutableA(nullptr, "", result)), 0);
    EXPECT_EQ(Code(FindExecutableA("output.html", "", nullptr)), 0);
}

TEST_F(ShellTest, AnAddressArrivesAsOneArgumentAndIsNeverRunAsACommand)
{
    InstallOpener(root / "bin");
    const std::string address = "https://forum.example.org/a b?x=1&y=$(touch pwned);touch pwned2 `touch pwned3`";
    const std::string program = (root / "bin" / "xdg-open").string();
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.lpVerb = "open";
    info.lpFile = program.c_str();
    info.lpParameters = address.c_str();
    info.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteExA(&info));
    EXPECT_GT(Code(info.hInstApp), 32);
    EXPECT_EQ(Record(), "1\n" + address + "\n" + (root / "game").string() + "\n");
    for (const char* name : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(fs::exists(root / "game" / name)) << name;
        EXPECT_FALSE(fs::exists(root / "bin" / name)) << name;
    }
}

TEST_F(ShellTest, WorkingDirectoryAndNoParameters)
{
    InstallOpener(root / "bin");
    const std::string program = (root / "bin" / "xdg-open").string();
    SHELLEXECUTEINFOA info = {};
    info.lpFile = program.c_str();
    info.lpDirectory = root.c_str();
    ASSERT_TRUE(ShellExecuteExA(&info));
    EXPECT_EQ(Record(), "0\n" + root.string() + "\n");
}

TEST_F(ShellTest, FailuresAreReportedNotHidden)
{
    InstallOpener(root / "bin");
    const std::string program = (root / "bin" / "xdg-open").string();
    const std::string missing = (root / "bin" / "nothing-here").string();
    const struct {
        const char* what;
        const char* verb;
        const char* file;
        const char* directory;
        intptr_t code;
    } cases[] = {
        {"missing program", "open", missing.c_str(), nullptr, SE_ERR_FNF},
        {"no program", "open", "", nullptr, SE_ERR_FNF},
        {"unknown verb", "print", program.c_str(), nullptr, SE_ERR_NOASSOC},
        {"missing working directory", "open", program.c_str(), "/no/such/folder", SE_ERR_PNF},
    };
    for (const auto& c : cases) {
        SHELLEXECUTEINFOA info = {};
        info.lpVerb = c.verb;
        info.lpFile = c.file;
        info.lpDirectory = c.directory;
        EXPECT_FALSE(ShellExecuteExA(&info)) << c.what;
        EXPECT_EQ(Code(info.hInstApp), c.code) << c.what;
    }
    EXPECT_FALSE(ShellExecuteExA(nullptr));
    EXPECT_FALSE(fs::exists(root / "record.txt"));
}

}  // namespace
