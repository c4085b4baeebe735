// The sound library stand-in's audio callback, on SDL's audio thread, takes
// no memory and gives none back, whatever the calls around it do: sounds
// started, looped, paused, resumed, turned down, stopped and freed, streams
// played and stopped. (What a pull would have let go of is let go of by the
// calls, on their own threads.) Nor do the stand-in's own threads as they go
// round, with a device and without one: memory that runs out would end the
// process on them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/fmod/DeviceKeeper.h"
#include "platform/fmod/Fmod.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/MixObserver.h"
#include "platform/fmod/OutputLink.h"
#include "platform/fmod/SoundMixer.h"
#include "tests/outofmemory/FailingAllocations.h"
#include "tests/support/AudioDriver.h"
#include "tests/support/WavFile.h"

namespace {

// Counts the pulls, and nothing else: an observer that allocated would be
// counted as the callback's.
class PullCount : public IMixObserver {
public:
    void OnPull() override { ++pulls; }
    std::atomic<long long> pulls{0};
};

MixerOptions Observed(IMixObserver* observer)
{
    MixerOptions options;
    options.observer = observer;
    return options;
}

// The sound library on a mixer of its own, its pulls counted; opened and
// closed by the case, as nothing that can fail runs in a destructor.
struct CountedLibrary {
    PullCount counted;
    CSoundMixer mixer{Observed(&counted)};
    IFmodApi* before = nullptr;

    bool Open()
    {
        before = SetFmodApiForTesting(&mixer);
        return LoadSoundLibrary() && FSOUND_Init(44100, 32, 0);
    }
    void Close()
    {
        FSOUND_Close();
        FreeSoundLibrary();
        SetFmodApiForTesting(before);
    }
};

std::vector<unsigned char> Tone(int frames, double hertz, int channels)
{
    std::vector<int16_t> values(static_cast<size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            values[static_cast<size_t>(i * channels + c)] =
                static_cast<int16_t>(8000.0 * std::sin(6.2831853 * hertz * (i + c) / 44100.0));
    return testsupport::WavBytes(44100, channels, values);
}

TEST(AudioCallback, TakesAndGivesBackNoMemory)
{
    testsupport::ScopedAudioDriver driver("dummy");
    CountedLibrary library;
    ASSERT_TRUE(library.Open());
    const PullCount& counted = library.counted;
    const std::vector<unsigned char> effect = Tone(2000, 660.0, 1);
    const std::vector<unsigned char> part = Tone(44100 / 4, 220.0, 2);
    const std::vector<unsigned char> music = Tone(44100 * 2, 330.0, 2);
    FSOUND_SAMPLE* click = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(effect.data()),
                                              FSOUND_LOADMEMORY, 0, static_cast<int>(effect.size()));
    FSOUND_SAMPLE* loop = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(part.data()),
                                             FSOUND_LOADMEMORY, 0, static_cast<int>(part.size()));
    FSOUND_STREAM* stream = FSOUND_Stream_Open(reinterpret_cast<const char*>(music.data()), FSOUND_LOADMEMORY, 0,
                                               static_cast<int>(music.size()));
    ASSERT_NE(click, nullptr);
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(FSOUND_Sample_WaitDecoded(click));
    ASSERT_TRUE(FSOUND_Sample_WaitDecoded(loop));

    long long pulls = 0;
    int allocations = 0;
    int frees = 0;
    {
        const oomtest::ThreadAllocationCount onTheAudioThread("SDLAudio");
        const long long first = counted.pulls;
        const int song = FSOUND_Stream_Play(FSOUND_FREE, stream);
        const int looping = FSOUND_PlaySoundEx(FSOUND_FREE, loop, nullptr, 1);
        FSOUND_SetLoopMode(looping, FSOUND_LOOP_NORMAL);
        FSOUND_SetPaused(looping, 0);
        // Sixty changes at least, over a hundred pulls at least (the silent
        // driver pulls 23 ms at a time).
        for (int step = 0; step < 60 || (counted.pulls - first < 100 && step < 600); ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            FSOUND_PlaySound(FSOUND_FREE, click);
            switch (step % 6) {
            case 0:
                FSOUND_SetPaused(looping, 1);
                break;
            case 2:
                FSOUND_SetPaused(looping, 0);
                break;
            case 3:
                FSOUND_SetVolume(song, step % 12 == 3 ? 60 : 255);
                break;
            case 5:
                FSOUND_StopSound(looping);
                FSOUND_IsPlaying(looping);
                break;
            case 4:
                if (!FSOUND_IsPlaying(looping)) {
                    FSOUND_SetLoopMode(FSOUND_PlaySound(FSOUND_FREE, loop), FSOUND_LOOP_NORMAL);
                }
                break;
            default:
                break;
            }
        }
        FSOUND_Stream_Stop(stream);
        FSOUND_Sample_Free(click);
        const long long until = counted.pulls + 10;
        for (int i = 0; i < 5000 && counted.pulls < until; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pulls = counted.pulls - first;
        allocations = onTheAudioThread.Allocations();
        frees = onTheAudioThread.Frees();
    }
    FSOUND_Sample_Free(loop);
    FSOUND_Stream_Close(stream);
    library.Close();
    EXPECT_GE(pulls, 100) << "the device hardly pulled";
    EXPECT_EQ(allocations, 0) << "the callback took memory";
    EXPECT_EQ(frees, 0) << "the callback gave memory back";
}

// The silent clock and the device keeper ("SoundClock", "SoundKeeper") for
// two and a half seconds of the mix from its first pull: with SDL's silent
// driver the keeper watches the device it opened, and the clock watches the
// device; with no driver at all the clock pulls the mix and the keeper
// tries again every second.
TEST(AudioCallback, TheSoundThreadsOfTheStandInTakeNoMemoryAsTheyGoRound)
{
    struct Output {
        const char* driver;
        int pullFrames;
    };
    for (const Output output : {Output{"dummy", CDeviceKeeper::SELF_PACED_PULL_FRAMES},
                                Output{"no-such-driver", COutputLink::SILENT_PULL_FRAMES}}) {
        SCOPED_TRACE(output.driver);
        testsupport::ScopedAudioDriver chosen(output.driver);
        CountedLibrary library;
        ASSERT_TRUE(library.Open());
        const PullCount& counted = library.counted;
        for (int i = 0; i < 5000 && counted.pulls == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int allocations = 0;
        {
            const oomtest::ThreadAllocationCount onTheSoundThreads("Sound");
            const long long pulls = counted.pulls + 44100 * 5 / 2 / output.pullFrames;
            for (int i = 0; i < 10000 && counted.pulls < pulls; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_GE(counted.pulls, pulls) << "the mix hardly went on";
            allocations = onTheSoundThreads.Allocations();
        }
        library.Close();
        EXPECT_EQ(allocations, 0) << "a round took memory";
    }
}

}  // namespace
