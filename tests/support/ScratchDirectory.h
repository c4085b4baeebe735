// Scratch folders of the tests: a fresh folder for as long as the object
// lives, removed with everything in it at the end unless kept or its case
// has failed, and a scope that runs in another current directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>  // Required for: getenv, mkdtemp
#include <unistd.h>  // Required for: chdir

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/SaveFrame.h"

namespace testsupport {

// Names the folder of the running case (tests/support/TestWorld.cpp makes
// one for every case); scratch folders are made inside it, so that whatever
// a case leaves, even from a child process, goes when the case ends.
inline constexpr const char* CASE_FOLDER_VARIABLE = "PLINDOR_TEST_CASE_DIR";

class ScratchDirectory {
public:
    // Makes <label>-XXXXXX in the running case's folder, or
    // /tmp/plindor-<label>-XXXXXX outside a case; throws std::runtime_error
    // when it cannot, so that no test writes elsewhere. The paths stay short:
    // some cases check limits on the length of a whole path.
    explicit ScratchDirectory(const std::string& label = "scratch")
    {
        const char* caseFolder = std::getenv(CASE_FOLDER_VARIABLE);
        std::error_code error;
        std::string pattern;
        m_inCase = caseFolder != nullptr && std::filesystem::is_directory(caseFolder, error);
        if (m_inCase)
            pattern = std::string(caseFolder) + "/" + label + "-XXXXXX";
        else
            pattern = "/tmp/plindor-" + label + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder " + pattern);
        m_path = pattern;
    }
    // Inside the folder of a case that has failed, the folder stays with it.
    ~ScratchDirectory()
    {
        std::error_code ignored;
        if (!m_keep && !(m_inCase && ::testing::Test::HasFailure()))
            std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of an entry below the folder.
    std::string File(const std::string& relative) const { return m_path + "/" + relative; }

    // Writes the bytes to a file below the folder, making the folders on its
    // way; returns the file's path.
    std::string Write(const std::string& relative, const std::string& bytes) const
    {
        const std::string path = File(relative);
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Makes a folder (and those on its way) below the folder; returns its path.
    std::string MakeFolder(const std::string& relative) const
    {
        const std::string path = File(relative);
        std::error_code ignored;
        std::filesystem::create_directories(path, ignored);
        return path;
    }

    // Writes an opaque white PNG of the given size; returns its path.
    std::string WritePng(const std::string& relative, int width, int height) const
    {
        const std::string path = File(relative);
        WriteArgbPng(path, std::vector<uint32_t>(size_t(width) * height, 0xFFFFFFFFu), unsigned(width),
                     unsigned(height), true);
        return path;
    }

    // Leaves the folder in place at the end, for a look.
    void Keep() { m_keep = true; }

private:
    std::string m_path;
    bool m_inCase = false;
    bool m_keep = false;
};

// Runs the scope in another current directory.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path)
    {
        std::error_code error;
        m_old = std::filesystem::current_path(error).string();
        m_changed = !error && chdir(path.c_str()) == 0;
    }
    ~CurrentDirectory()
    {
        if (m_changed && chdir(m_old.c_str()) != 0)
            ADD_FAILURE() << "could not return to " << m_old;
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    bool Changed() const { return m_changed; }

private:
    std::string m_old;
    bool m_changed = false;
};

}  // namespace testsupport
