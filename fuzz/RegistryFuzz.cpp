// libFuzzer target: the registry stand-in reading its text file: the game's
// and the launcher's values asked for as they ask for them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>  // Required for: mkdir

#include "fuzz/FuzzSupport.h"
#include "platform/win32/Registry.h"

namespace {

std::string g_file;

// Reads one value three ways. The first read has no buffer and gets the type and size. The second
// uses four bytes, short of any longer value. The third uses a buffer one byte larger than the
// reported size. The buffered reads go unchecked, since only the reading itself is exercised.
void Query(HKEY key, const char* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return;
    }
    std::vector<BYTE> small(4);
    DWORD smallSize = static_cast<DWORD>(small.size());
    RegQueryValueExA(key, name, nullptr, &type, small.data(), &smallSize);
    std::vector<BYTE> whole(size + 1);
    DWORD wholeSize = size + 1;
    RegQueryValueExA(key, name, nullptr, &type, whole.data(), &wholeSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // XDG_CONFIG_HOME is overwritten to the scratch folder and a Plindor folder made there before
    // the registry path is asked for.
    const std::string scratch = fuzzsupport::EnterScratchWorld();
    setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    mkdir((scratch + "/Plindor").c_str(), 0700);
    g_file = Win32RegistryPath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input replaces the file before the key is opened, so the reads below see this input.
    if (!fuzzsupport::WriteScratch(g_file.c_str(), data, size)) {
        return 0;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    const char* names[] = {"Resolution", "Fullscreen", "Score0", "Score1", "Score2", "Score3", "Score4",
                           "Score5",     "Score6",     "Score7", "Score8", "Score9", ""};
    for (const char* name : names) {
        Query(key, name);
    }
    RegCloseKey(key);
    return 0;
}
