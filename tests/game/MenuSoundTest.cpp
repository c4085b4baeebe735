// The menu's sound on the system's device (SDL's disk driver here, which
// pulls the mix in real time and writes what it is handed to a file): the
// music restarts at every return to the menu and the clicks play while it
// does, and no stream runs dry, because the calls that open and decode do
// that work without the mixer's lock, which the device's pulls share.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "GameFolderMenu.h"
#include "platform/fmod/Fmod.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/SoundMixer.h"
#include "tests/support/AudioDriver.h"
#include "tests/support/MixRecorder.h"

namespace {

class MenuSound : public menutest::GameFolderMenu {
protected:
    void InstallSound() override
    {
        scratch = std::make_unique<testsupport::ScratchDirectory>("device");
        recording = scratch->File("heard.raw");
        driver = std::make_unique<testsupport::ScopedAudioDriver>("disk", recording);
        MixerOptions options;
        options.observer = &recorder;
        mixer = std::make_unique<CSoundMixer>(options);
        before = SetFmodApiForTesting(mixer.get());
    }
    void UninstallSound() override
    {
        SetFmodApiForTesting(before);
        mixer.reset();
        driver.reset();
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
    std::string recording;
    std::unique_ptr<testsupport::ScopedAudioDriver> driver;
    std::unique_ptr<CSoundMixer> mixer;
    IFmodApi* before = nullptr;
};

TEST_F(MenuSound, TheMusicRestartsAndTheClicksPlayWithoutAStreamRunningDry)
{
    ASSERT_EQ(FSOUND_GetOutput(), FSOUND_OUTPUT_ALSA) << "SDL's disk driver did not open";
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
    EXPECT_EQ(recorder.starved, 0) << "a stream ran dry";
    // The menu's music was heard to the end of the session.
    FSOUND_Close();
    const std::vector<float> heard = testsupport::ReadDiskAudio(recording);
    ASSERT_GT(heard.size(), 2u * 44100);
    double energy = 0.0;
    for (size_t i = heard.size() - 2 * 44100 / 5; i < heard.size(); ++i)
        energy += static_cast<double>(heard[i]) * heard[i];
    EXPECT_GT(std::sqrt(energy / (2 * 44100 / 5.0)), 1e-3) << "the menu's music was not heard at the end";
}

}  // namespace
