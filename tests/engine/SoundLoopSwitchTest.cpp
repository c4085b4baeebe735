// The sound layer's switch of a playing sample's loop mode (pause, loop mode,
// unpause, as the song does it on every bonus) on the real-time path, the
// library's own mixer pulled by SDL's dummy driver: five hundred switches at
// moments spread over the device's pulls, each held up between its pause
// and its unpause for up to 3 ms as a busy machine holds the game's thread
// up, move the playing part's end by no frame. The mixer takes a pause in a
// whole pull after it is asked, so a pause undone by then costs nothing; a
// switch the machine held up for longer than that would cost what it was
// held up, and is not judged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ResourceHandle.h"
#include "engine/SoundDevice.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/SoundMixer.h"
#include "tests/support/AudioDriver.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/WavFile.h"

namespace {

// The library's own mixer, whose loop-mode call (the middle of the switch)
// takes as long as a busy machine may keep the game's thread from going on.
class HeldUpMixer : public CSoundMixer {
public:
    signed char SetLoopMode(int channel, unsigned int loopMode) override
    {
        seed = seed * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds((seed >> 16) % 3000));
        return CSoundMixer::SetLoopMode(channel, loopMode);
    }
    uint32_t seed = 99;
};

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(SoundLoopSwitch, FiveHundredSwitchesMoveAPlayingPartsEndByNoFrame)
{
    testsupport::ScopedAudioDriver driver("dummy");
    HeldUpMixer mixer;
    IFmodApi* before = SetFmodApiForTesting(&mixer);
    const SoundLibraryFormat saved = GetSoundLibraryFormat();
    GetSoundLibraryFormat().mixRate = 44100;
    GetSoundLibraryFormat().channels = 32;
    testsupport::ScratchDirectory scratch("loop");
    // A part whose pass is longer than the run, so that its end stays put.
    const std::string file = scratch.File("part.wav");
    ASSERT_TRUE(testsupport::WriteWavFile(file, 44100, 1, std::vector<int16_t>(60 * 44100, 3000)));
    ResourceHandle device;
    ASSERT_TRUE(OpenSoundDevice(device));
    SoundSample part;
    ASSERT_TRUE(LoadSample(device, part, file.c_str()));
    ASSERT_TRUE(FinishSampleLoad(device, part));
    PlaySample(device, part, FSOUND_LOOP_NORMAL, 200);
    ASSERT_GE(GetSampleChannel(part), 0);

    // The longest a switch may take and still be judged: the 3 ms it is held
    // up and a little, well inside the two pulls a pause waits for (1024
    // frames each on the silent driver, 23 ms).
    const double quick = 0.005;
    uint32_t seed = 2024;
    int judged = 0;
    int moved = 0;
    for (int call = 0; call < 500; ++call) {
        seed = seed * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds((seed >> 16) % 12000));
        const long long end = GetSampleEndClock(part);
        ASSERT_GE(end, 0) << "call " << call;
        const double start = Seconds();
        SetSampleLoopMode(part, FSOUND_LOOP_NORMAL);
        const double took = Seconds() - start;
        long long after = -1;
        // Fixed at once when the pause never reached the mix; otherwise
        // once its resume has.
        for (int i = 0; i < 5000 && (after = GetSampleEndClock(part)) < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (took > quick)
            continue;
        ++judged;
        if (after != end)
            ++moved;
    }
    RecordProperty("judged", judged);
    RecordProperty("moved", moved);
    EXPECT_EQ(moved, 0) << "of " << judged << " switches judged";
    EXPECT_GT(judged, 100) << "the machine held up nearly every switch";
    FreeSample(device, part);
    CloseSoundDevice(device);
    GetSoundLibraryFormat() = saved;
    SetFmodApiForTesting(before);
}

}  // namespace
