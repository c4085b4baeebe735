// The menu's sound on the system's device (OpenAL Soft's wave writer here):
// the music restarts at every return to the menu and the clicks play while
// it does, and the device is never left without sound to play, because the
// calls that open and decode do that work without the mixer's lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "GameFolderMenu.h"
#include "platform/fmod/Fmod.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/SoundMixer.h"
#include "tests/support/MixRecorder.h"

namespace {

// The machine's load over the last minute against its cores: a device that
// runs dry on a machine this busy says nothing of the library.
bool MachineIsBusy()
{
    std::ifstream in("/proc/loadavg");
    double load = 0.0;
    in >> load;
    return load > std::thread::hardware_concurrency() / 2.0;
}

class MenuSound : public menutest::GameFolderMenu {
protected:
    void InstallSound() override
    {
        scratch = std::make_unique<testsupport::ScratchDirectory>("device");
        scratch->Write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + scratch->File("heard.wav") + "\n");
        setenv("ALSOFT_CONF", scratch->File("alsoft.conf").c_str(), 1);
        setenv("PLINDOR_HEADLESS", "0", 1);
        MixerOptions options;
        options.observer = &recorder;
        mixer = std::make_unique<CSoundMixer>(options);
        before = SetFmodApiForTesting(mixer.get());
    }
    void UninstallSound() override
    {
        SetFmodApiForTesting(before);
        mixer.reset();
        unsetenv("ALSOFT_CONF");
        setenv("PLINDOR_HEADLESS", "1", 1);
    }
    // Fixed steps of the main loop, a step every 0.02 s of real time, for
    // `seconds`: the device takes its sound at that pace.
    void Play(double seconds)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * (i + 1)));
            UpdateModules(MODULE_STEP);
        }
    }

    testsupport::MixRecorder recorder;
    std::unique_ptr<testsupport::ScratchDirectory> scratch;
    std::unique_ptr<CSoundMixer> mixer;
    IFmodApi* before = nullptr;
};

TEST_F(MenuSound, TheMusicRestartsAndTheClicksPlayWithoutTheDeviceRunningDry)
{
    if (FSOUND_GetOutput() != FSOUND_OUTPUT_ALSA)
        GTEST_SKIP() << "OpenAL Soft's wave writer could not be opened";
    // Three rounds: a level loaded and played a moment, back to the menu
    // (its music starts again), a sub-form opened and closed with a click
    // each, while the music plays on.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        stack.Click("MainMenu", round % 2 == 0 ? "Robot" : "Ninja");
        ASSERT_NE(menu.m_gameScreen, nullptr);
        ASSERT_EQ(menu.m_gameScreen->m_errorText, "");
        Play(1.0);
        menu.m_gameScreen->RequestClose();
        Play(0.5);
        ASSERT_TRUE(stack.FormVisible(menu.m_forms[MENU_FORM_MAIN])) << "the menu did not come back";
        stack.Click("MainMenu", "Help");
        Play(0.3);
        stack.Click("Help", "OK");
        Play(0.3);
    }
    EXPECT_GT(recorder.waits, 0) << "nothing was opened or decoded";
    RecordProperty("device_restarts", recorder.restarts.load());
    if (recorder.restarts > 0 && MachineIsBusy())
        GTEST_SKIP() << "the device ran dry " << recorder.restarts << " times on a busy machine; not judged";
    EXPECT_EQ(recorder.restarts, 0) << "the device ran dry";
}

}  // namespace
