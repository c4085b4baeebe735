// A scratch directory under /tmp that is the current directory while a test
// runs, removed with everything in it at the end.
#pragma once

#include <stdlib.h>  // Required for: mkdtemp

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class ScratchDirectory {
public:
    // `label` names the directory (plindor-<label>-XXXXXX).
    explicit ScratchDirectory(const std::string& label)
    {
        std::string pattern = "/tmp/plindor-" + label + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
        m_previous = std::filesystem::current_path();
        if (!m_path.empty())
            std::filesystem::current_path(m_path);
    }
    ~ScratchDirectory()
    {
        std::filesystem::current_path(m_previous);
        if (!m_path.empty())
            std::filesystem::remove_all(m_path);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

// Writes text to a file, making the folders on its way.
inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace testsupport
