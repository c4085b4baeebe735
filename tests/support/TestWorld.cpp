// Linked into every test program: the program sets up the headless world it
// runs in, so that it passes alone, filtered or shuffled, with or without
// CTest. A variable already set by the caller wins.
//
// Every case also runs in a fresh folder of its own, with its own
// configuration folder (the registry's file lives below XDG_CONFIG_HOME), so
// that no two cases meet in a file, whichever runner starts them and however
// many run at once. The folder of a case that failed stays for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>  // Required for: setenv, getenv
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/EnvironmentValue.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using testsupport::CASE_FOLDER_VARIABLE;
using testsupport::CurrentDirectory;
using testsupport::EnvironmentValue;
using testsupport::ScratchDirectory;

struct HeadlessWorld {
    HeadlessWorld()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);  // Mesa GL without a display
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("PLINDOR_HEADLESS", "1", 0);         // message boxes and dialogs recorded
    }
};

const HeadlessWorld g_headlessWorld;


class CaseFolders : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        // The child process of a death test runs the case again, from the
        // program's first directory: it joins the parent's folder.
        const char* parents = std::getenv(CASE_FOLDER_VARIABLE);
        if (!GTEST_FLAG_GET(internal_run_death_test).empty() && parents != nullptr) {
            m_inside = std::make_unique<CurrentDirectory>(parents);
            return;
        }
        try {
            // Made in the temporary directory: the folder of an earlier
            // case in the caller's environment is no home for this one.
            const EnvironmentValue outside(CASE_FOLDER_VARIABLE, nullptr);
            m_folder = std::make_unique<ScratchDirectory>("case");
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return;
        }
        const std::string config = m_folder->MakeFolder("config");
        m_inside = std::make_unique<CurrentDirectory>(m_folder->Path());
        m_config = std::make_unique<EnvironmentValue>("XDG_CONFIG_HOME", config.c_str());
        m_handed = std::make_unique<EnvironmentValue>(CASE_FOLDER_VARIABLE, m_folder->Path().c_str());
    }
    void OnTestEnd(const testing::TestInfo& info) override
    {
        m_handed.reset();
        m_config.reset();
        m_inside.reset();
        if (m_folder != nullptr && info.result()->Failed()) {
            m_folder->Keep();
            std::printf("The folder of %s.%s stays: %s\n", info.test_suite_name(), info.name(), m_folder->Path().c_str());
        }
        m_folder.reset();
    }

private:
    std::unique_ptr<ScratchDirectory> m_folder;
    std::unique_ptr<CurrentDirectory> m_inside;
    std::unique_ptr<EnvironmentValue> m_config;
    std::unique_ptr<EnvironmentValue> m_handed;
};

struct CaseFolderListener {
    // The listeners own what is appended to them.
    CaseFolderListener() { testing::UnitTest::GetInstance()->listeners().Append(new CaseFolders); }
};

const CaseFolderListener g_caseFolderListener;

}  // namespace

// Sanitizer settings of the test programs (read by the runtimes before main).
// The runtime's __tls_get_addr interceptor can take a block of dynamic TLS
// (the GL driver's, for one) for an old glibc's and hand the leak checker's
// tracer a bad range, which then crashes at exit with "Tracer caught signal
// 11" after a passing case; without the interceptor the tracer never sees one.
extern "C" const char* __asan_default_options()
{
    return "abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Leaks of third-party libraries that are not ours to mend, each with its
// reason, are listed in tests/lsan.supp.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" PLINDOR_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0";
}
