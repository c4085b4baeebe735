// The registry's write lock held for a scope, as a program holds it that
// reads values and stores what it made of them: the named mutex of the
// registry's folder (made first when it is missing), waited for as long as
// the registry's own writes wait.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/win32/Win32.h"

namespace testsupport {

class RegistryLockHold {
public:
    RegistryLockHold()
    {
        const std::string folder = std::filesystem::path(Win32RegistryPath()).parent_path();
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        m_mutex = CreateMutexA(nullptr, FALSE, folder.c_str());
        m_held = m_mutex != nullptr && WaitForSingleObject(m_mutex, 5000) == WAIT_OBJECT_0;
    }
    ~RegistryLockHold()
    {
        if (m_held)
            ReleaseMutex(m_mutex);
        if (m_mutex != nullptr)
            CloseHandle(m_mutex);
    }
    RegistryLockHold(const RegistryLockHold&) = delete;
    RegistryLockHold& operator=(const RegistryLockHold&) = delete;

    bool Held() const { return m_held; }

private:
    HANDLE m_mutex = nullptr;
    bool m_held = false;
};

}  // namespace testsupport
