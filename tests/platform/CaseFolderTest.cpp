// The world every test case runs in (tests/support/TestWorld.cpp): a fresh
// folder of its own as the current directory, its own configuration folder,
// and scratch folders made inside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/win32/Registry.h"
#include "tests/support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Checks the case's world, then leaves a file behind in it.
void ExpectAFreshCaseFolder()
{
    const fs::path here = fs::current_path();
    EXPECT_EQ(Entries(here), std::set<std::string>({"config"}));
    const char* caseFolder = std::getenv(testsupport::CASE_FOLDER_VARIABLE);
    ASSERT_NE(caseFolder, nullptr);
    EXPECT_TRUE(fs::equivalent(caseFolder, here));
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(fs::equivalent(config, here / "config"));
    EXPECT_EQ(std::string(Win32RegistryPath()).rfind(config, 0), 0u) << Win32RegistryPath();
    {
        testsupport::ScratchDirectory scratch("inside");
        EXPECT_TRUE(fs::equivalent(fs::path(scratch.Path()).parent_path(), here));
        scratch.Write("a/b.txt", "x");
        EXPECT_TRUE(fs::is_regular_file(scratch.File("a/b.txt")));
    }
    EXPECT_EQ(Entries(here), std::set<std::string>({"config"})) << "the scratch folder outlived its scope";
    std::ofstream("left-behind.txt") << "the next case never sees this";
}

// Two cases, so that the second, run in the same program, finds nothing of
// the first.
TEST(CaseFolder, FirstCaseStartsInAFreshFolderWithItsOwnConfiguration)
{
    ExpectAFreshCaseFolder();
}

TEST(CaseFolder, SecondCaseStartsInAFreshFolderWithItsOwnConfiguration)
{
    ExpectAFreshCaseFolder();
}

}  // namespace
