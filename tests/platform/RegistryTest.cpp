#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/win32/Win32.h"

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/plindor-reg-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    void TearDown() override
    {
        std::system(("rm -rf '" + dir + "'").c_str());
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string dir;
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
    struct stat info;
    EXPECT_EQ(stat((std::string(Win32RegistryPath()) + ".tmp").c_str(), &info), -1);
    EXPECT_EQ(stat(Win32RegistryPath(), &info), 0);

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
