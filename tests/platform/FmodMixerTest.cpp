// The sound library stand-in against outputs of its own: a hand-driven one
// rendered by the test, pulled as a device pulls, and SDL's real-time
// drivers (dummy, and disk, which writes every frame it is handed to a file).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>         // Required for: sched_getscheduler, sched_setscheduler
#include <sys/resource.h>  // Required for: setrlimit
#include <unistd.h>        // Required for: sysconf, _exit

#include "platform/fmod/ChannelTable.h"
#include "platform/fmod/DeviceKeeper.h"
#include "platform/fmod/Fmod.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/OutputBackend.h"
#include "platform/fmod/SdlOutput.h"
#include "platform/fmod/SoundDecoder.h"
#include "platform/fmod/SoundMixer.h"
#include "platform/fmod/StreamSource.h"
#include "platform/fmod/ThreadPriority.h"
#include "tests/support/AudioDriver.h"
#include "tests/support/EnvironmentValue.h"
#include "tests/support/HandDrivenSound.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/MixRecorder.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/WavFile.h"

namespace {

const int RATE = 8000;
const int CHANNELS = 8;
const double PI = 3.14159265358979323846;
// A mono source at the centre, on both output channels: -4.5 dB.
const double MONO_GAIN = 0.59566214;
// The hand-driven output pulls 100 frames at a time, as a device would
// (12.5 ms at 8000 Hz); a full-scale ramp takes RAMP frames.
const int PULL = 100;
const int RAMP = static_cast<int>(std::ceil(CChannelTable::RAMP_SECONDS * RATE));

// A mono WAV of `frames` frames, every one the same value, so that the
// mixed output is flat wherever the sound plays.
std::vector<unsigned char> MakeWav(int frames, short value, int rate = RATE)
{
    return testsupport::WavBytes(rate, 1, std::vector<int16_t>(size_t(frames), value));
}

std::vector<unsigned char> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(PLINDOR_FIXTURES) + "/sound/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FSOUND_SAMPLE* LoadBytes(const std::vector<unsigned char>& bytes)
{
    return FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(bytes.data()), FSOUND_LOADMEMORY, 0,
                              static_cast<int>(bytes.size()));
}

FSOUND_STREAM* OpenBytes(const std::vector<unsigned char>& bytes)
{
    return FSOUND_Stream_Open(reinterpret_cast<const char*>(bytes.data()), FSOUND_LOADMEMORY, 0,
                              static_cast<int>(bytes.size()));
}

int CountNonZero(const std::vector<float>& samples)
{
    int count = 0;
    for (float value : samples)
        if (std::fabs(value) > 1e-4f)
            ++count;
    return count;
}

// The largest step between two neighbouring values.
float LargestStep(const std::vector<float>& samples)
{
    float most = 0.0f;
    for (size_t i = 1; i < samples.size(); ++i)
        most = std::max(most, std::fabs(samples[i] - samples[i - 1]));
    return most;
}

unsigned int MemoryHeld()
{
    unsigned int held = 0;
    FSOUND_GetMemoryStats(&held, nullptr);
    return held;
}

bool WaitFor(const std::function<bool()>& condition, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// What a freed sample held comes back once a decoding still running on the
// pool has seen that it is no longer wanted (at its next block).
bool MemoryHeldComesTo(unsigned int bytes)
{
    return WaitFor([bytes] { return MemoryHeld() == bytes; });
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A mixer of the test's own, with the given options, behind the FSOUND_*
// calls for the helper's life.
class InstalledMixer {
public:
    explicit InstalledMixer(const MixerOptions& options = MixerOptions()) : m_mixer(options)
    {
        m_before = SetFmodApiForTesting(&m_mixer);
    }
    ~InstalledMixer() { SetFmodApiForTesting(m_before); }

private:
    CSoundMixer m_mixer;
    IFmodApi* m_before = nullptr;
};

class FmodMixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MixerOptions options;
        options.observer = &recorder;
        sound = std::make_unique<testsupport::HandDrivenSound>(options, PULL);
        ASSERT_TRUE(LoadSoundLibrary());
        ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
        ASSERT_EQ(FSOUND_GetOutput(), FSOUND_OUTPUT_NOSOUND);
    }
    void TearDown() override
    {
        FSOUND_Close();
        FreeSoundLibrary();
        sound.reset();
    }

    // Renders frames and returns the left channel.
    std::vector<float> Render(int frames)
    {
        std::vector<float> stereo = sound->Render(frames);
        EXPECT_EQ(stereo.size(), static_cast<size_t>(frames) * 2);
        std::vector<float> left(stereo.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = stereo[i * 2];
        return left;
    }

    FSOUND_SAMPLE* LoadFlat(int frames, short value = 16384) { return LoadBytes(MakeWav(frames, value)); }

    testsupport::MixRecorder recorder;
    std::unique_ptr<testsupport::HandDrivenSound> sound;
};

TEST_F(FmodMixerTest, SamplesLoadFromFilesAndMemoryInEveryFormat)
{
    for (const char* name : {"tone.wav", "tone.ogg", "tone.flac"}) {
        SCOPED_TRACE(name);
        std::string path = std::string(PLINDOR_FIXTURES) + "/sound/" + name;
        FSOUND_SAMPLE* fromFile = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), 0, 0, 0);
        ASSERT_NE(nullptr, fromFile);

        std::vector<unsigned char> bytes = ReadFixture(name);
        ASSERT_FALSE(bytes.empty());
        FSOUND_SAMPLE* fromMemory = LoadBytes(bytes);
        ASSERT_NE(nullptr, fromMemory);
        bytes.assign(bytes.size(), 0);  // the library keeps its own copy

        // 0.25 s at 8000 Hz: the sound plays 2000 frames, then ends.
        int channel = FSOUND_PlaySound(FSOUND_FREE, fromMemory);
        ASSERT_GE(channel, 0);
        std::vector<float> out = Render(2400);
        EXPECT_GT(CountNonZero(out), 1500);
        EXPECT_EQ(0, CountNonZero(std::vector<float>(out.begin() + 2050, out.end())));
        EXPECT_FALSE(FSOUND_IsPlaying(channel));
        EXPECT_EQ(FSOUND_Sample_GetLength(fromFile), 2000u);
        int rate = 0;
        EXPECT_TRUE(FSOUND_Sample_GetDefaults(fromFile, &rate, nullptr, nullptr, nullptr));
        EXPECT_EQ(rate, RATE);
        FSOUND_Sample_Free(fromFile);
        FSOUND_Sample_Free(fromMemory);
    }
}

// A float source plays at the level it was made at, as a sample (from memory
// or from its file) and as a stream alike: tone.ogg, half of full scale,
// sounds as loud as the PCM tone beside it. Values beyond full scale, which
// only a float source can hold, are clipped, never wrapped.
TEST_F(FmodMixerTest, FloatSourcesPlayAtTheirOwnLevelAsSamplesAndAsStreams)
{
    const std::string path = std::string(PLINDOR_FIXTURES) + "/sound/tone.ogg";
    std::vector<unsigned char> bytes = ReadFixture("tone.ogg");
    ASSERT_FALSE(bytes.empty());
    auto peak = [](const std::vector<float>& out) {
        float most = 0.0f;
        for (float value : out)
            most = std::max(most, std::fabs(value));
        return most;
    };
    auto playSample = [&](FSOUND_SAMPLE* sample) {
        EXPECT_NE(nullptr, sample);
        EXPECT_GE(FSOUND_PlaySound(FSOUND_FREE, sample), 0);
        std::vector<float> out = Render(2400);
        FSOUND_Sample_Free(sample);
        return out;
    };
    const std::vector<float> fromMemory = playSample(LoadBytes(bytes));
    const std::vector<float> fromFile = playSample(FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), 0, 0, 0));
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), 0, 0, 0);
    ASSERT_NE(nullptr, stream);
    ASSERT_GE(FSOUND_Stream_Play(FSOUND_FREE, stream), 0);
    const std::vector<float> streamed = Render(2400);
    FSOUND_Stream_Close(stream);
    const std::string wavPath = std::string(PLINDOR_FIXTURES) + "/sound/tone.wav";
    const std::vector<float> pcm = playSample(FSOUND_Sample_Load(FSOUND_FREE, wavPath.c_str(), 0, 0, 0));

    EXPECT_EQ(streamed, fromMemory);
    EXPECT_EQ(streamed, fromFile);
    ASSERT_GT(peak(pcm), 0.0f);
    EXPECT_NEAR(1.0f, peak(fromMemory) / peak(pcm), 0.1f);

    // Twice full scale, in a float WAV: clipped to full scale.
    std::vector<double> loud(400);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = i % 40 < 20 ? 2.0 : -2.0;
    const std::vector<float> clipped =
        playSample(LoadBytes(testsupport::WavBytesOf(RATE, 1, testsupport::WavFormat::F32, loud)));
    EXPECT_NEAR(clipped[10], 32767.0 / 32768.0 * MONO_GAIN, 1e-5);
    EXPECT_NEAR(clipped[30], -MONO_GAIN, 1e-5);
}

TEST_F(FmodMixerTest, BadSourcesGiveNoSample)
{
    std::vector<unsigned char> garbage(512, 0x5A);
    std::vector<unsigned char> wav = MakeWav(100, 1000);
    std::string missing = std::string(PLINDOR_FIXTURES) + "/sound/missing.wav";
    EXPECT_EQ(nullptr, FSOUND_Sample_Load(FSOUND_FREE, missing.c_str(), 0, 0, 0));
    EXPECT_EQ(nullptr, FSOUND_Sample_Load(FSOUND_FREE, nullptr, 0, 0, 0));
    EXPECT_EQ(nullptr, LoadBytes(garbage));
    EXPECT_EQ(nullptr, FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()),
                                          FSOUND_LOADMEMORY, 0, 0));
    EXPECT_EQ(nullptr, FSOUND_Stream_Open(missing.c_str(), 0, 0, 0));
    EXPECT_EQ(nullptr, OpenBytes(garbage));
    EXPECT_EQ(-1, FSOUND_PlaySound(FSOUND_FREE, nullptr));
    // A rate no sound file holds: refused rather than resampled.
    EXPECT_EQ(nullptr, LoadBytes(MakeWav(100, 1000, 2000000)));
    EXPECT_EQ(nullptr, LoadBytes(MakeWav(100, 1000, 10)));
}

// A sound file's name that stands for a FIFO, a socket, a folder or a
// device gives neither a sample nor a stream, at once: the library never
// waits on the FIFO's writer or reads the endless device.
TEST_F(FmodMixerTest, WhatIsNoRegularFileGivesNoSoundAndNeverWaits)
{
    using testsupport::HostileKind;
    testsupport::ScratchDirectory scratch("fmod");
    testsupport::CurrentDirectory inside(scratch.Path());
    ASSERT_TRUE(inside.Changed());
    const std::filesystem::path tone = scratch.File("tone.wav");
    for (HostileKind kind : {HostileKind::Fifo, HostileKind::Socket, HostileKind::Folder, HostileKind::Device}) {
        SCOPED_TRACE(testsupport::HostileKindName(kind));
        ASSERT_TRUE(testsupport::MakeHostile(tone, kind));
        FSOUND_SAMPLE* sample = nullptr;
        FSOUND_STREAM* stream = nullptr;
        testsupport::HangGuard guard(scratch.Path(), 20.0);
        guard.Run([&] {
            sample = FSOUND_Sample_Load(FSOUND_FREE, "tone.wav", 0, 0, 0);
            stream = FSOUND_Stream_Open("tone.wav", 0, 0, 0);
        });
        EXPECT_FALSE(guard.Hung());
        EXPECT_EQ(sample, nullptr);
        EXPECT_EQ(stream, nullptr);
    }
    // The same name as a regular file still sounds.
    const std::vector<unsigned char> wav = MakeWav(100, 1000);
    std::filesystem::remove(tone);
    scratch.Write("tone.wav", std::string(wav.begin(), wav.end()));
    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, "tone.wav", 0, 0, 0);
    EXPECT_NE(sample, nullptr);
    FSOUND_Sample_Free(sample);
    FSOUND_STREAM* stream = FSOUND_Stream_Open("tone.wav", 0, 0, 0);
    EXPECT_NE(stream, nullptr);
    FSOUND_Stream_Close(stream);
}

TEST_F(FmodMixerTest, LongSampleFinishesDecodingAfterTheLoadAndPlaysWhole)
{
    // Several decoding blocks long; the caller's block is gone at once.
    const int frames = 50000;
    std::vector<unsigned char> wav = MakeWav(frames, 12000);
    FSOUND_SAMPLE* sample = LoadBytes(wav);
    ASSERT_NE(nullptr, sample);
    wav.assign(wav.size(), 0);
    int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    ASSERT_GE(channel, 0);
    std::vector<float> out = Render(frames + 1000);
    EXPECT_EQ(frames, CountNonZero(out));
    EXPECT_FALSE(FSOUND_IsPlaying(channel));

    // Freed while its decoding may still run: the free does not wait for it.
    wav = MakeWav(frames, 12000);
    FSOUND_SAMPLE* early = LoadBytes(wav);
    ASSERT_NE(nullptr, early);
    FSOUND_Sample_Free(early);
    FSOUND_Sample_Free(sample);
}

// Index after the last sample that is not silent; 0 when all are.
int SoundEnd(const std::vector<float>& samples)
{
    for (size_t i = samples.size(); i > 0; --i)
        if (std::fabs(samples[i - 1]) > 1e-4f)
            return static_cast<int>(i);
    return 0;
}

TEST_F(FmodMixerTest, DamagedSoundsPlayWhatTheyHoldOrFailToLoad)
{
    // A cut Ogg file has no known length (its header claimed the largest
    // count there is, which the mixer once reserved), a damaged FLAC header
    // claims 2^36 - 1 frames (far longer than a sample may be, so it is
    // refused before anything is decoded), and a bad granule position leaves
    // nothing to decode.
    struct Case {
        const char* name;
        int frames;  // 0: no sample
    };
    const Case cases[] = {{"cut.ogg", 10240}, {"claims-long.flac", 0}, {"bad-granule.ogg", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = ReadFixture(c.name);
        ASSERT_FALSE(bytes.empty());
        const std::string path = std::string(PLINDOR_FIXTURES) + "/sound/" + c.name;
        FSOUND_SAMPLE* samples[2] = {FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), 0, 0, 0), LoadBytes(bytes)};
        for (FSOUND_SAMPLE* sample : samples) {
            if (c.frames == 0) {
                EXPECT_EQ(nullptr, sample);
                continue;
            }
            ASSERT_NE(nullptr, sample);
            const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
            ASSERT_GE(channel, 0);
            const int end = SoundEnd(Render(c.frames + 800));
            EXPECT_GT(end, c.frames - 64);
            EXPECT_LE(end, c.frames);
            EXPECT_FALSE(FSOUND_IsPlaying(channel));
            FSOUND_Sample_Free(sample);
        }
    }

    // Streamed, the cut file plays what it holds and then ends.
    std::vector<unsigned char> cut = ReadFixture("cut.ogg");
    FSOUND_STREAM* stream = OpenBytes(cut);
    ASSERT_NE(nullptr, stream);
    const int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_GE(channel, 0);
    for (int i = 0; i < 40 && FSOUND_IsPlaying(channel); ++i)
        Render(512);
    EXPECT_FALSE(FSOUND_IsPlaying(channel));
    FSOUND_Stream_Close(stream);
}

// A sample holds at most FSOUND_SAMPLE_MAX_SECONDS of sound. A header that
// states more is refused by the load, before any decoding; a source of
// unknown length is decoded up to the limit, and its wait then refuses it.
TEST_F(FmodMixerTest, SamplesLongerThanTheLimitAreRefused)
{
    const uint32_t slowRate = 1000;  // keeps ten minutes small
    const int longest = FSOUND_SAMPLE_MAX_SECONDS * static_cast<int>(slowRate);

    FSOUND_SAMPLE* atLimit = LoadBytes(MakeWav(longest, 9000, slowRate));
    ASSERT_NE(nullptr, atLimit);
    EXPECT_EQ(FMOD_ERR_NONE, FSOUND_GetError());
    EXPECT_TRUE(FSOUND_Sample_WaitDecoded(atLimit));
    EXPECT_GE(FSOUND_PlaySound(FSOUND_FREE, atLimit), 0);
    FSOUND_Sample_Free(atLimit);

    EXPECT_EQ(nullptr, LoadBytes(MakeWav(longest + 1, 9000, slowRate)));
    EXPECT_EQ(FMOD_ERR_MEMORY, FSOUND_GetError());
    EXPECT_EQ(nullptr, LoadBytes(ReadFixture("claims-long.flac")));
    EXPECT_EQ(FMOD_ERR_MEMORY, FSOUND_GetError());
    EXPECT_EQ(nullptr, LoadBytes(std::vector<unsigned char>(512, 0x5A)));
    EXPECT_EQ(FMOD_ERR_FILE_BAD, FSOUND_GetError());

    // Unknown lengths: the short one plays, the long one never does.
    FSOUND_SAMPLE* cut = LoadBytes(ReadFixture("cut.ogg"));
    FSOUND_SAMPLE* cutLong = LoadBytes(ReadFixture("limits/cut-long.ogg"));
    ASSERT_NE(nullptr, cut);
    ASSERT_NE(nullptr, cutLong);
    EXPECT_FALSE(FSOUND_Sample_WaitDecoded(cutLong));
    EXPECT_EQ(FMOD_ERR_MEMORY, FSOUND_GetError());
    EXPECT_TRUE(FSOUND_Sample_WaitDecoded(cut));
    EXPECT_EQ(FMOD_ERR_NONE, FSOUND_GetError());
    EXPECT_EQ(-1, FSOUND_PlaySound(FSOUND_FREE, cutLong));
    EXPECT_FALSE(FSOUND_Sample_WaitDecoded(cutLong));  // and stays refused
    EXPECT_EQ(FMOD_ERR_MEMORY, FSOUND_GetError());
    EXPECT_GE(FSOUND_PlaySound(FSOUND_FREE, cut), 0);
    FSOUND_Sample_Free(cutLong);
    FSOUND_Sample_Free(cut);
    EXPECT_FALSE(FSOUND_Sample_WaitDecoded(cut));  // not the library's any more
    EXPECT_EQ(FMOD_ERR_FILE_BAD, FSOUND_GetError());
}

// The sound memory holds decoded sound at 16 bits a value at the mixing
// rate, whatever the source's rate or format, and no more than its size in
// all: a stated length past what is left is refused by its load, an
// unknown one by its wait; what a freed sample held comes back.
TEST(FmodMemory, TheSoundMemoryHoldsDecodedSoundAtTheMixingRateUpToItsSize)
{
    MixerOptions options;
    options.soundMemory = 1000000;  // bytes
    testsupport::HandDrivenSound sound(options);
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
    EXPECT_EQ(MemoryHeld(), 0u);

    // Two seconds of stereo float at 48 kHz: at 8000 Hz and 16 bits, 64000
    // bytes, whatever the source held.
    std::vector<double> values(2 * 2 * 48000, 0.25);
    FSOUND_SAMPLE* first = LoadBytes(testsupport::WavBytesOf(48000, 2, testsupport::WavFormat::F32, values));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(FSOUND_Sample_WaitDecoded(first));
    EXPECT_EQ(MemoryHeld(), 2u * 8000 * 2 * 2);

    // 60 s of mono at 8000 Hz takes 960000 bytes: more than is left.
    const std::vector<unsigned char> minute = MakeWav(60 * RATE, 100);
    EXPECT_EQ(LoadBytes(minute), nullptr);
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_MEMORY);
    EXPECT_EQ(MemoryHeld(), 2u * 8000 * 2 * 2);
    // A source of unknown length (a cut Ogg file, 10240 frames) that fits
    // plays; the same past the limit is refused by its wait.
    FSOUND_SAMPLE* cut = LoadBytes(ReadFixture("cut.ogg"));
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(FSOUND_Sample_WaitDecoded(cut));
    FSOUND_SAMPLE* cutLong = LoadBytes(ReadFixture("limits/cut-long.ogg"));
    ASSERT_NE(cutLong, nullptr);
    EXPECT_FALSE(FSOUND_Sample_WaitDecoded(cutLong));
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_MEMORY);
    FSOUND_Sample_Free(cutLong);
    FSOUND_Sample_Free(cut);

    // Freed, the first sample's memory is there for the minute.
    FSOUND_Sample_Free(first);
    EXPECT_EQ(MemoryHeld(), 0u);
    FSOUND_SAMPLE* fits = LoadBytes(minute);
    ASSERT_NE(fits, nullptr);
    EXPECT_TRUE(FSOUND_Sample_WaitDecoded(fits));
    EXPECT_EQ(MemoryHeld(), 60u * RATE * 2);
    unsigned int most = 0;
    FSOUND_GetMemoryStats(nullptr, &most);
    EXPECT_GE(most, 60u * RATE * 2);
    FSOUND_Sample_Free(fits);
    FSOUND_Close();
    FreeSoundLibrary();
}

TEST_F(FmodMixerTest, LoopingSampleEndsAfterItsPassWhenSwitchedOff)
{
    FSOUND_SAMPLE* sample = LoadFlat(400);
    ASSERT_NE(nullptr, sample);
    int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, 1);
    ASSERT_GE(channel, 0);
    ASSERT_TRUE(FSOUND_SetLoopMode(channel, FSOUND_LOOP_NORMAL));
    ASSERT_TRUE(FSOUND_SetPaused(channel, 0));

    // Three passes and a half: never a gap.
    std::vector<float> looping = Render(1400);
    EXPECT_EQ(1400, CountNonZero(looping));
    EXPECT_TRUE(FSOUND_IsPlaying(channel));

    // 200 frames are left of the fourth pass; then silence and the end.
    ASSERT_TRUE(FSOUND_SetLoopMode(channel, FSOUND_LOOP_OFF));
    std::vector<float> tail = Render(1000);
    EXPECT_EQ(200, CountNonZero(tail));
    EXPECT_EQ(0, CountNonZero(std::vector<float>(tail.begin() + 200, tail.end())));
    EXPECT_FALSE(FSOUND_IsPlaying(channel));
}

// A pause reaches the mix two whole pulls after it is asked, fades the sound out
// over a ramp and holds it where it stands: a paused channel counts as
// playing, and resumed, each sound plays exactly what it has left.
TEST_F(FmodMixerTest, PausedChannelsCountAsPlayingAndAdvanceNothing)
{
    FSOUND_SAMPLE* sample = LoadFlat(1000);
    const int started = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, 1);
    const int running = FSOUND_PlaySound(FSOUND_FREE, sample);
    ASSERT_GE(started, 0);
    ASSERT_GE(running, 0);
    EXPECT_TRUE(FSOUND_GetPaused(started));
    EXPECT_FALSE(FSOUND_GetPaused(running));

    const float level = Render(PULL)[50];  // only the running one sounds
    ASSERT_GT(level, 0.0f);
    ASSERT_TRUE(FSOUND_SetPaused(running, 1));
    EXPECT_TRUE(FSOUND_GetPaused(running));
    EXPECT_EQ(FSOUND_GetEndClock(running), -1);
    // The next two pulls still sound whole; in the one after them it fades out.
    EXPECT_EQ(CountNonZero(Render(PULL)), PULL);
    EXPECT_EQ(CountNonZero(Render(PULL)), PULL);
    const std::vector<float> fade = Render(PULL);
    EXPECT_EQ(CountNonZero(fade), RAMP - 1);
    for (int i = 1; i < RAMP; ++i)
        EXPECT_LT(fade[size_t(i)], fade[size_t(i) - 1]) << i;
    EXPECT_EQ(0, CountNonZero(Render(2000)));
    EXPECT_TRUE(FSOUND_IsPlaying(started));
    EXPECT_TRUE(FSOUND_IsPlaying(running));
    EXPECT_TRUE(FSOUND_GetPaused(running));

    // Resumed: the one never heard sounds from the next pull on, the held one
    // two pulls later, fading in from where it stood: 3 x 100 frames and the
    // fade's RAMP - 1 were played of its 1000.
    ASSERT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 0));
    const std::vector<float> rest = Render(1200);
    const size_t left = 1000 - 300 - (RAMP - 1);
    EXPECT_FLOAT_EQ(rest[150], level);
    EXPECT_FLOAT_EQ(rest[500], 2.0f * level);
    EXPECT_FLOAT_EQ(rest[200 + left - 1], 2.0f * level);  // the held one's last frame
    EXPECT_FLOAT_EQ(rest[200 + left], level);
    EXPECT_EQ(1000, CountNonZero(rest));  // the started one's 1000 frames
    EXPECT_FALSE(FSOUND_IsPlaying(started));
    EXPECT_FALSE(FSOUND_IsPlaying(running));
    EXPECT_FALSE(FSOUND_SetPaused(running, 1));  // finished: nothing to pause
}

// Every sound held paused, as when the window is minimised: once the pause
// has faded out, the pulls mix nothing until a call changes what can sound,
// and resumed, every sound goes on from the very frame where it stood, no
// frame lost or played twice, a stream as a sample.
TEST_F(FmodMixerTest, HeldSoundsCostNoMixingAndGoOnWhereTheyStopped)
{
    // Stereo sources whose right channel is flat, so that the gain of every
    // frame heard shows, and whose left counts, so that its frame shows.
    const int frames = 3 * 4 * 8192;  // a stream longer than its queue
    std::vector<int16_t> values(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        values[2 * size_t(i)] = static_cast<int16_t>(i % 16000 - 8000);
        values[2 * size_t(i) + 1] = 16000;
    }
    const std::vector<unsigned char> wav = testsupport::WavBytes(RATE, 2, values);
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "a stream" : "a sample");
        FSOUND_STREAM* stream = streamed ? OpenBytes(wav) : nullptr;
        FSOUND_SAMPLE* sample = streamed ? nullptr : LoadBytes(wav);
        const int channel = streamed ? FSOUND_Stream_Play(FSOUND_FREE, stream) : FSOUND_PlaySound(FSOUND_FREE, sample);
        ASSERT_GE(channel, 0);
        std::vector<float> heard = sound->Render(3000);
        ASSERT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 1));
        const std::vector<float> fading = sound->Render(3 * PULL);
        heard.insert(heard.end(), fading.begin(), fading.end());
        const long long held = recorder.passes;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(0, CountNonZero(sound->Render(400)));
        EXPECT_TRUE(FSOUND_SetVolume(channel, 255));  // changes nothing heard
        EXPECT_EQ(0, CountNonZero(sound->Render(400)));
        EXPECT_EQ(recorder.passes, held) << "mixed while every sound was held";
        EXPECT_TRUE(FSOUND_IsPlaying(channel));
        ASSERT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 0));
        const std::vector<float> rest = sound->Render(20000);
        heard.insert(heard.end(), rest.begin(), rest.end());

        // The frames heard, read off every frame with any gain.
        int lastIndex = -1;
        int counted = 0;
        int broken = 0;
        for (size_t n = 0; n + 1 < heard.size(); n += 2) {
            if (heard[n + 1] <= 1e-6f)
                continue;
            const int index = static_cast<int>(std::lround(heard[n] / heard[n + 1] * 16000.0f)) + 8000;
            if (lastIndex >= 0 && index != (lastIndex + 1) % 16000)
                ++broken;
            lastIndex = index;
            ++counted;
        }
        EXPECT_EQ(broken, 0) << "a frame was lost or played twice";
        EXPECT_GT(counted, 3000 + 20000 - 3 * PULL);
        if (stream != nullptr)
            FSOUND_Stream_Close(stream);
        if (sample != nullptr)
            FSOUND_Sample_Free(sample);
        sound->Render(RAMP);
    }
}

TEST_F(FmodMixerTest, FreeChannelsAndStaleHandles)
{
    FSOUND_SAMPLE* shortSound = LoadFlat(100);
    FSOUND_SAMPLE* longSound = LoadFlat(4000);
    std::vector<int> handles;
    handles.push_back(FSOUND_PlaySound(FSOUND_FREE, shortSound));
    for (int i = 1; i < CHANNELS; ++i)
        handles.push_back(FSOUND_PlaySound(FSOUND_FREE, longSound));
    for (int i = 0; i < CHANNELS; ++i)
        EXPECT_EQ(i, handles[static_cast<size_t>(i)] & 0xFFF) << i;
    EXPECT_EQ(-1, FSOUND_PlaySound(FSOUND_FREE, longSound));  // all taken

    Render(200);  // the short sound ends; its channel is free again
    int reused = FSOUND_PlaySound(FSOUND_FREE, longSound);
    ASSERT_GE(reused, 0);
    EXPECT_EQ(0, reused & 0xFFF);
    EXPECT_NE(handles[0], reused);

    // The old handle names a sound that is gone: it reaches nothing.
    int stale = handles[0];
    EXPECT_FALSE(FSOUND_IsPlaying(stale));
    EXPECT_FALSE(FSOUND_SetPaused(stale, 1));
    EXPECT_FALSE(FSOUND_SetVolume(stale, 0));
    EXPECT_FALSE(FSOUND_SetLoopMode(stale, FSOUND_LOOP_NORMAL));
    EXPECT_FALSE(FSOUND_StopSound(stale));
    EXPECT_EQ(FSOUND_GetEndClock(stale), -1);
    EXPECT_FALSE(FSOUND_GetPaused(reused));
    EXPECT_TRUE(FSOUND_IsPlaying(reused));
    EXPECT_FALSE(FSOUND_IsPlaying(-1));
    EXPECT_FALSE(FSOUND_IsPlaying(0x7FFFFFFF));
}

TEST_F(FmodMixerTest, VolumeScalesTheMix)
{
    FSOUND_SAMPLE* sample = LoadFlat(4000);
    const int full = FSOUND_PlaySound(FSOUND_FREE, sample);
    const float fullLevel = Render(10)[5];
    ASSERT_GT(fullLevel, 0.0f);
    FSOUND_StopSound(full);
    Render(RAMP + 10);  // the stopped sound fades out
    EXPECT_EQ(0, CountNonZero(Render(10)));

    const struct {
        int volume;
        float expected;
    } cases[] = {{128, 128.0f / 255.0f}, {64, 64.0f / 255.0f}, {0, 0.0f}, {300, 1.0f}, {-5, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        // Set before the sound is first heard, the volume is its level from
        // its first frame.
        const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, 1);
        ASSERT_TRUE(FSOUND_SetVolume(channel, c.volume));
        FSOUND_SetPaused(channel, 0);
        const std::vector<float> heard = Render(10);
        EXPECT_NEAR(c.expected * fullLevel, heard[0], 0.002f);
        EXPECT_NEAR(c.expected * fullLevel, heard[5], 0.002f);
        FSOUND_StopSound(channel);
        Render(RAMP);
    }
}

// What a call changes while a sound is heard ramps over a few milliseconds,
// so that no edge clicks: a stop, a pause and its resume, a volume change
// down and up. No step between two frames is larger than a ramp's step,
// where one frame to silence would be the whole level.
TEST_F(FmodMixerTest, StopsPausesAndVolumeChangesRampWithoutAClick)
{
    FSOUND_SAMPLE* sample = LoadFlat(8000);
    const int probe = FSOUND_PlaySound(FSOUND_FREE, sample);
    const float level = Render(10)[5];
    FSOUND_StopSound(probe);
    Render(RAMP + 10);
    // A ramp's steps are even but for its last, which lands on the level.
    const float ramped = 1.5f * level / static_cast<float>(RAMP) + 1e-6f;
    const struct {
        const char* name;
        std::function<void(int)> change;
        float after;  // the level once the change is heard
    } cases[] = {
        {"stop", [](int channel) { FSOUND_StopSound(channel); }, 0.0f},
        {"pause", [](int channel) { FSOUND_SetPaused(channel, 1); }, 0.0f},
        {"volume down", [](int channel) { FSOUND_SetVolume(channel, 40); }, level * 40.0f / 255.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
        std::vector<float> heard = Render(PULL);
        c.change(channel);
        const std::vector<float> after = Render(3 * PULL);
        heard.insert(heard.end(), after.begin(), after.end());
        EXPECT_LE(LargestStep(heard), ramped);
        EXPECT_NEAR(heard.back(), c.after, 1e-6f);
        if (std::string(c.name) == "pause") {
            // And back: the resume fades in.
            FSOUND_SetPaused(channel, 0);
            const std::vector<float> resumed = Render(3 * PULL);
            EXPECT_LE(LargestStep(resumed), ramped);
            EXPECT_FLOAT_EQ(resumed.back(), level);
        }
        if (std::string(c.name) == "volume down") {
            FSOUND_SetVolume(channel, 255);
            const std::vector<float> up = Render(PULL);
            EXPECT_LE(LargestStep(up), ramped);
            EXPECT_FLOAT_EQ(up.back(), level);
        }
        FSOUND_StopSound(channel);
        Render(RAMP + 10);
    }
}

// A play that finds no channel free but one whose sound fades out takes
// that channel, and the fade goes on aside to its end: no step between two
// frames beyond a ramp's, where cutting it would drop the whole level at
// once. The faded sound ends where its fade does.
TEST_F(FmodMixerTest, APlayThatTakesAFadingChannelLetsTheFadeEnd)
{
    FSOUND_SAMPLE* flat = LoadFlat(8000);
    FSOUND_SAMPLE* quiet = LoadFlat(8000, 0);
    for (int i = 0; i < CHANNELS - 1; ++i)
        ASSERT_GE(FSOUND_PlaySound(FSOUND_FREE, quiet), 0);
    const int loud = FSOUND_PlaySound(FSOUND_FREE, flat);
    ASSERT_GE(loud, 0);
    std::vector<float> heard = Render(PULL);
    const float level = heard.back();
    ASSERT_GT(level, 0.1f);
    recorder.Record(true);
    const long long stoppedAt = FSOUND_GetMixClock();
    FSOUND_StopSound(loud);
    const int taker = FSOUND_PlaySound(FSOUND_FREE, quiet);
    ASSERT_GE(taker, 0);
    EXPECT_EQ(taker & 0xFFF, loud & 0xFFF) << "the play took another channel";
    EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, quiet), -1) << "a channel was free";
    const std::vector<float> after = Render(3 * PULL);
    heard.insert(heard.end(), after.begin(), after.end());
    EXPECT_LE(LargestStep(heard), 1.5f * level / static_cast<float>(RAMP) + 1e-6f);
    EXPECT_FLOAT_EQ(heard.back(), 0.0f);
    long long ended = -1;
    for (const MixEvent& event : recorder.TakeEvents())
        if (!event.start && event.handle == loud)
            ended = event.frame;
    EXPECT_EQ(ended, stoppedAt + RAMP - 1);
}

// A stream whose queue runs low before its end (its feeder fell behind)
// fades out over what is left and waits, whole; once its queue holds a
// quarter of what it can again it fades back in, and what it plays is its
// own frames in order, no step between two beyond a ramp's.
TEST(FmodChannels, AStreamThatRunsLowFadesOutOverWhatIsLeftAndBackIn)
{
    std::vector<unsigned char> wav = MakeWav(10 * RATE, 16384);
    auto decoder = std::make_unique<CSoundDecoder>();
    ASSERT_TRUE(decoder->OpenMemory(wav.data(), wav.size()));
    auto source = std::make_shared<CStreamSource>(std::move(decoder), RATE, static_cast<size_t>(4 * RATE));
    source->Fill(1000);  // a block or so: less than the queue holds
    const size_t first = source->Queue().Available();
    ASSERT_LT(first, source->Queue().Capacity() / 2);
    testsupport::MixRecorder recorder;
    CChannelTable table(&recorder);
    EndedSounds ended;
    table.Reset(2, RATE, ended);
    int stream = 0;  // only its address names the stream
    const int handle = table.StartStream(reinterpret_cast<FSOUND_STREAM*>(&stream), source, 0, ended);
    ASSERT_GE(handle, 0);
    std::vector<float> heard;
    int64_t frame = 0;
    auto mix = [&](int pulls) {
        std::vector<float> out(2 * PULL);
        for (int i = 0; i < pulls; ++i, frame += PULL) {
            table.Mix(out.data(), PULL, frame, static_cast<uint64_t>(frame / PULL));
            for (int f = 0; f < PULL; ++f)
                heard.push_back(out[2 * static_cast<size_t>(f)]);
        }
    };
    mix(static_cast<int>(first) / PULL + 5);
    const float level = heard[10];
    ASSERT_GT(level, 0.1f);
    EXPECT_EQ(recorder.starved.load(), 1);
    EXPECT_FLOAT_EQ(heard.back(), 0.0f) << "the stream did not wait";
    EXPECT_LE(source->Queue().Available(), static_cast<size_t>(PULL + RAMP)) << "it faded early";
    EXPECT_TRUE(table.IsPlaying(handle));
    const size_t waited = heard.size();
    source->Fill(source->Queue().Capacity());
    mix(10);
    EXPECT_FLOAT_EQ(heard.back(), level) << "it did not come back";
    EXPECT_LE(LargestStep(heard), 1.5f * level / static_cast<float>(RAMP) + 1e-6f);
    EXPECT_GT(CountNonZero(std::vector<float>(heard.begin() + static_cast<long>(waited), heard.end())), 0);
    table.Reset(0, RATE, ended);
}

// The changes a call asks of a sounding channel reach the mix together, two
// whole pulls after they were asked: the engine's switch of a loop inside a
// pause costs the channel nothing, even with a pull between the pause and
// the unpause, and pauses and resumes asked of two channels on both sides
// of a pull land on one frame.
TEST_F(FmodMixerTest, ChangesReachTheMixTogetherTwoPullsAfterTheyWereAsked)
{
    std::vector<int16_t> counting(500);
    for (size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<int16_t>(1000 + i);
    FSOUND_SAMPLE* part = LoadBytes(testsupport::WavBytes(RATE, 1, counting));
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, part, nullptr, 1);
    FSOUND_SetLoopMode(channel, FSOUND_LOOP_NORMAL);
    FSOUND_SetPaused(channel, 0);
    std::vector<float> heard = Render(250);
    const long long end = FSOUND_GetEndClock(channel);
    EXPECT_EQ(end, 500);
    ASSERT_FALSE(FSOUND_GetPaused(channel));
    ASSERT_TRUE(FSOUND_SetPaused(channel, 1));
    const std::vector<float> between = Render(PULL);
    heard.insert(heard.end(), between.begin(), between.end());
    ASSERT_TRUE(FSOUND_SetLoopMode(channel, FSOUND_LOOP_OFF));
    ASSERT_TRUE(FSOUND_SetPaused(channel, 0));
    EXPECT_EQ(FSOUND_GetEndClock(channel), end);
    const std::vector<float> rest = Render(400);
    heard.insert(heard.end(), rest.begin(), rest.end());
    for (size_t i = 0; i < heard.size(); ++i) {
        const long value = std::lround(heard[i] / (MONO_GAIN / 32768.0));
        ASSERT_EQ(value, i < 500 ? long(1000 + i) : 0L) << "frame " << i;
    }
    EXPECT_FALSE(FSOUND_IsPlaying(channel));

    // One sound on the left only, one on the right only.
    std::vector<int16_t> left(4000 * 2, 0);
    std::vector<int16_t> right(4000 * 2, 0);
    for (size_t i = 0; i < 4000; ++i) {
        left[2 * i] = 16000;
        right[2 * i + 1] = 16000;
    }
    FSOUND_SAMPLE* leftSound = LoadBytes(testsupport::WavBytes(RATE, 2, left));
    FSOUND_SAMPLE* rightSound = LoadBytes(testsupport::WavBytes(RATE, 2, right));
    const int a = FSOUND_PlaySound(FSOUND_FREE, leftSound);
    const int b = FSOUND_PlaySound(FSOUND_FREE, rightSound);
    sound->Render(PULL);
    // The first frame from which each side is no longer at full level / is.
    auto firstBelow = [](const std::vector<float>& stereo, size_t side, float level) {
        for (size_t n = side; n < stereo.size(); n += 2)
            if (stereo[n] < level - 1e-6f)
                return static_cast<long>(n / 2);
        return -1L;
    };
    auto firstAt = [](const std::vector<float>& stereo, size_t side, float level) {
        for (size_t n = side; n < stereo.size(); n += 2)
            if (stereo[n] >= level - 1e-6f)
                return static_cast<long>(n / 2);
        return -1L;
    };
    const float full = 16000.0f / 32768.0f;
    FSOUND_SetPaused(a, 1);
    std::vector<float> paused = sound->Render(PULL);
    FSOUND_SetPaused(b, 1);
    const std::vector<float> more = sound->Render(3 * PULL);
    paused.insert(paused.end(), more.begin(), more.end());
    EXPECT_EQ(firstBelow(paused, 0, full), 2 * PULL);
    EXPECT_EQ(firstBelow(paused, 1, full), 2 * PULL);
    FSOUND_SetPaused(a, 0);
    std::vector<float> resumed = sound->Render(PULL);
    FSOUND_SetPaused(b, 0);
    const std::vector<float> later = sound->Render(3 * PULL);
    resumed.insert(resumed.end(), later.begin(), later.end());
    EXPECT_EQ(firstAt(resumed, 0, full), 2 * PULL + RAMP - 1);
    EXPECT_EQ(firstAt(resumed, 1, full), 2 * PULL + RAMP - 1);
}

TEST_F(FmodMixerTest, FreeingASampleStopsItsChannels)
{
    FSOUND_SAMPLE* doomed = LoadFlat(400);
    FSOUND_SAMPLE* kept = LoadFlat(4000, 8192);
    int a = FSOUND_PlaySound(FSOUND_FREE, doomed);
    int b = FSOUND_PlaySoundEx(FSOUND_FREE, doomed, nullptr, 1);
    FSOUND_SetLoopMode(a, FSOUND_LOOP_NORMAL);
    int other = FSOUND_PlaySound(FSOUND_FREE, kept);
    float keptLevel = Render(10)[5];

    FSOUND_Sample_Free(doomed);
    EXPECT_FALSE(FSOUND_IsPlaying(a));
    EXPECT_FALSE(FSOUND_IsPlaying(b));
    EXPECT_TRUE(FSOUND_IsPlaying(other));
    // The freed sound fades out; then only the kept one is left.
    Render(RAMP);
    std::vector<float> after = Render(10);
    EXPECT_LT(after[5], keptLevel);
    EXPECT_GT(after[5], 0.0f);
    EXPECT_EQ(-1, FSOUND_PlaySound(FSOUND_FREE, doomed));
}

TEST_F(FmodMixerTest, StreamFromMemoryIsFedWhileItPlaysAndEnds)
{
    // Longer than the stream's queue, so it must be refilled, and rendered
    // in pieces larger than the queue holds.
    const int frames = 3 * 4 * 8192 + 123;
    std::vector<unsigned char> wav = MakeWav(frames, 12000);
    FSOUND_STREAM* stream = OpenBytes(wav);
    ASSERT_NE(nullptr, stream);
    int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_GE(channel, 0);

    int sounded = 0;
    int rendered = 0;
    while (FSOUND_IsPlaying(channel) && rendered < frames * 2) {
        sounded += CountNonZero(Render(9000));
        rendered += 9000;
    }
    EXPECT_EQ(frames, sounded);
    EXPECT_FALSE(FSOUND_IsPlaying(channel));
    EXPECT_EQ(recorder.starved, 0);

    // Played twice it sounds twice at once; a stop ends both (they fade
    // out) and it can start again.
    int first = FSOUND_Stream_Play(FSOUND_FREE, stream);
    int second = FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first & 0xFFF, second & 0xFFF);
    std::vector<float> twice = Render(10);
    ASSERT_TRUE(FSOUND_Stream_Stop(stream));
    EXPECT_FALSE(FSOUND_IsPlaying(first));
    EXPECT_FALSE(FSOUND_IsPlaying(second));
    Render(RAMP);
    EXPECT_EQ(0, CountNonZero(Render(10)));
    int again = FSOUND_Stream_Play(FSOUND_FREE, stream);
    EXPECT_NEAR(twice[5] / 2.0f, Render(10)[5], 0.002f);
    ASSERT_TRUE(FSOUND_Stream_Close(stream));
    EXPECT_FALSE(FSOUND_IsPlaying(again));
    EXPECT_EQ(-1, FSOUND_Stream_Play(FSOUND_FREE, stream));
}

TEST_F(FmodMixerTest, StreamFromFileWithVolume)
{
    std::string path = std::string(PLINDOR_FIXTURES) + "/sound/tone.ogg";
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), 0, 0, 0);
    ASSERT_NE(nullptr, stream);
    int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_TRUE(FSOUND_SetVolume(channel, 0));
    EXPECT_EQ(0, CountNonZero(Render(500)));
    ASSERT_TRUE(FSOUND_SetVolume(channel, 255));
    EXPECT_GT(CountNonZero(Render(1000)), 900);
    Render(1000);
    EXPECT_FALSE(FSOUND_IsPlaying(channel));
    FSOUND_Stream_Close(stream);
}

TEST_F(FmodMixerTest, CloseForgetsEverySampleAndStream)
{
    FSOUND_SAMPLE* sample = LoadFlat(400);
    std::vector<unsigned char> wav = MakeWav(400, 100);
    FSOUND_STREAM* stream = OpenBytes(wav);
    int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    FSOUND_Close();
    EXPECT_EQ(FSOUND_GetOutput(), -1);
    EXPECT_EQ(FSOUND_GetMixClock(), -1);
    ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
    // Pointers from before the close are no longer the library's.
    EXPECT_FALSE(FSOUND_IsPlaying(channel));
    EXPECT_EQ(-1, FSOUND_PlaySound(FSOUND_FREE, sample));
    EXPECT_EQ(-1, FSOUND_Stream_Play(FSOUND_FREE, stream));
    FSOUND_Sample_Free(sample);
    EXPECT_FALSE(FSOUND_Stream_Close(stream));
}

// A mono source plays on both channels at -4.5 dB (the centre of the
// output's panning); a stereo source keeps its two channels as they are.
TEST_F(FmodMixerTest, MonoSoundsSitInTheCentre)
{
    const std::vector<int16_t> ramp = {0, 1000, 2000, 3000, 4000};
    const std::vector<unsigned char> mono = testsupport::WavBytes(RATE, 1, ramp);
    const std::vector<unsigned char> stereo = testsupport::WavBytes(RATE, 2, {8000, -4000, 8000, -4000});
    auto play = [&](const std::vector<unsigned char>& wav) {
        FSOUND_SAMPLE* sample = LoadBytes(wav);
        EXPECT_GE(FSOUND_PlaySound(FSOUND_FREE, sample), 0);
        std::vector<float> out = sound->Render(12);
        FSOUND_Sample_Free(sample);
        return out;
    };
    const float centre = std::pow(10.0f, -4.5f / 20.0f);
    const std::vector<float> monoOut = play(mono);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(monoOut[2 * i], 1000.0f * i / 32768.0f * centre, 1e-6f);
        EXPECT_EQ(monoOut[2 * i], monoOut[2 * i + 1]);
    }
    const std::vector<float> stereoOut = play(stereo);
    EXPECT_FLOAT_EQ(stereoOut[0], 8000.0f / 32768.0f);
    EXPECT_FLOAT_EQ(stereoOut[1], -4000.0f / 32768.0f);
    EXPECT_EQ(stereoOut[4], 0.0f);  // two frames, then silence
}

// Samples of one source share one decoded sound: two thousand loads of one
// file, under any name, or of the same bytes from memory, hold one; each
// sample still plays and frees on its own, and the sound goes with the last.
TEST_F(FmodMixerTest, SamplesOfOneSourceShareOneDecodedSound)
{
    testsupport::ScratchDirectory scratch("share");
    const std::vector<unsigned char> wav = MakeWav(400, 9000);
    const unsigned int one = 400 * 2;  // one decoded copy: 400 mono frames of 16 bits
    scratch.Write("a.wav", std::string(wav.begin(), wav.end()));
    std::filesystem::create_symlink(scratch.File("a.wav"), scratch.File("b.wav"));
    const std::string a = scratch.File("a.wav");
    const std::string b = scratch.File("b.wav");
    ASSERT_EQ(MemoryHeld(), 0u);
    std::vector<FSOUND_SAMPLE*> loaded;
    for (int i = 0; i < 2000; ++i) {
        loaded.push_back(FSOUND_Sample_Load(FSOUND_FREE, (i % 2 == 0 ? a : b).c_str(), 0, 0, 0));
        ASSERT_NE(loaded.back(), nullptr);
    }
    EXPECT_EQ(MemoryHeld(), one);
    std::vector<unsigned char> copy = wav;  // the same bytes elsewhere
    for (int i = 0; i < 2; ++i)
        loaded.push_back(LoadBytes(copy));
    EXPECT_EQ(MemoryHeld(), 2 * one);  // a memory source is told by its bytes
    loaded.push_back(LoadBytes(MakeWav(400, 9001)));
    EXPECT_EQ(MemoryHeld(), 3 * one);

    // Freeing one sample stops its own channel only.
    const int first = FSOUND_PlaySound(FSOUND_FREE, loaded[0]);
    const int second = FSOUND_PlaySound(FSOUND_FREE, loaded[2]);
    Render(10);
    FSOUND_Sample_Free(loaded[0]);
    EXPECT_FALSE(FSOUND_IsPlaying(first));
    EXPECT_TRUE(FSOUND_IsPlaying(second));
    EXPECT_GT(CountNonZero(Render(10)), 0);
    for (size_t i = 1; i < loaded.size(); ++i)
        FSOUND_Sample_Free(loaded[i]);
    EXPECT_TRUE(MemoryHeldComesTo(0u)) << MemoryHeld() << " bytes still held";
}

// The mixer's clock: a sound given a frame to start at sounds from exactly
// there, one given a frame the mix has passed sounds at once from its first
// frame, ramped in (jumping in part-way would click), one paused while it waits for its start keeps the
// time it still had to wait once the pause reached the mix (less a fade's
// length, through which it waited on as a sounding one fades out),
// and a channel tells where its pass ends and, once ended, where it did.
TEST_F(FmodMixerTest, SoundsStartOnTheFramesOfTheClockTheyAreGiven)
{
    std::vector<int16_t> counting(300);
    for (size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<int16_t>(1000 + i);
    FSOUND_SAMPLE* sample = LoadBytes(testsupport::WavBytes(RATE, 1, counting));
    ASSERT_TRUE(FSOUND_Sample_WaitDecoded(sample));
    auto valueAt = [](float mixed) { return static_cast<int>(std::lround(mixed / (MONO_GAIN / 32768.0))); };
    auto startAt = [&](long long clock) {
        const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, 1);
        EXPECT_TRUE(FSOUND_SetStartClock(channel, clock));
        EXPECT_TRUE(FSOUND_SetPaused(channel, 0));
        return channel;
    };
    Render(100);
    ASSERT_EQ(FSOUND_GetMixClock(), 100);

    // Later: from frame 250 on, whole.
    const int later = startAt(250);
    EXPECT_EQ(FSOUND_GetEndClock(later), 550);
    EXPECT_TRUE(FSOUND_IsPlaying(later));
    std::vector<float> heard = Render(600);  // frames 100 to 699
    EXPECT_EQ(valueAt(heard[149]), 0);
    EXPECT_EQ(valueAt(heard[150]), 1000);
    EXPECT_EQ(valueAt(heard[449]), 1299);
    EXPECT_EQ(valueAt(heard[450]), 0);
    EXPECT_FALSE(FSOUND_IsPlaying(later));
    EXPECT_EQ(FSOUND_GetEndClock(later), 550);  // where it ended, until the channel is reused

    // Past: at once, from its first frame, ramped in; its end is as far on.
    const long long now = FSOUND_GetMixClock();
    const int past = startAt(now - 40);
    EXPECT_EQ(FSOUND_GetEndClock(past), now + 300);
    heard = Render(RAMP + 10);
    EXPECT_GT(valueAt(heard[0]), 0);
    EXPECT_LT(valueAt(heard[0]), 1000 / RAMP + 2);
    EXPECT_EQ(valueAt(heard[RAMP - 1]), 1000 + RAMP - 1);
    EXPECT_EQ(FSOUND_GetEndClock(past), now + 300);
    FSOUND_StopSound(past);
    EXPECT_FALSE(FSOUND_IsPlaying(past));
    Render(RAMP + 10);

    // Waiting 350 frames: paused after 100 of them, the pause reaches the
    // mix two pulls later, with 50 left, and holds it once it has waited as
    // long as a sound fades out (RAMP - 1 frames). Resumed, it waits what it
    // had left from the moment the resume reaches the mix.
    const long long from = FSOUND_GetMixClock();
    const int paused = startAt(from + 350);
    Render(PULL);
    ASSERT_TRUE(FSOUND_SetPaused(paused, 1));
    EXPECT_EQ(FSOUND_GetEndClock(paused), -1);  // not fixed while paused
    EXPECT_EQ(0, CountNonZero(Render(2 * PULL + 300)));
    ASSERT_TRUE(FSOUND_SetPaused(paused, 0));
    EXPECT_EQ(0, CountNonZero(Render(2 * PULL)));
    heard = Render(PULL);
    const size_t waited = 50 - (RAMP - 1);
    EXPECT_EQ(valueAt(heard[waited - 1]), 0);
    EXPECT_EQ(valueAt(heard[waited]), 1000);
    // A sound already heard takes no start.
    EXPECT_FALSE(FSOUND_SetStartClock(paused, 0));
    FSOUND_Sample_Free(sample);
}

// Every format a user can place, sample and stream alike, played at the
// game's mixing rate: 8 to 192 kHz, 1 to 8 channels, 8, 16, 24 and 32-bit
// integers and floats. Each source channel holds a tone of its own; what is
// mixed must be the tone as it sounds at the mixing rate (computed here on
// its own, not resampled), the first source channel on the left and the
// second on the right (a mono source in the centre), with no aliasing.
TEST(FmodFormats, EveryRateChannelCountAndSampleFormatPlaysAtTheMixingRate)
{
    const int mixRate = 44100;
    testsupport::MixRecorder recorder;
    MixerOptions options;
    options.observer = &recorder;
    testsupport::HandDrivenSound sound(options);
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(FSOUND_Init(mixRate, CHANNELS, 0));
    const int rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    const struct {
        testsupport::WavFormat format;
        const char* name;
        double leastSnr;  // dB: 8 bits hold no more
    } formats[] = {{testsupport::WavFormat::U8, "8-bit", 36.0},
                   {testsupport::WavFormat::S16, "16-bit", 70.0},
                   {testsupport::WavFormat::S24, "24-bit", 70.0},
                   {testsupport::WavFormat::S32, "32-bit", 70.0},
                   {testsupport::WavFormat::F32, "float", 70.0}};
    const double seconds = 0.1;
    const double amplitude = 0.5;
    auto tone = [](int channel) { return 220.0 * (channel + 2); };  // all below 4 kHz
    for (int rate : rates) {
        for (int channels = 1; channels <= 8; ++channels) {
            for (const auto& format : formats) {
                const int frames = static_cast<int>(seconds * rate);
                std::vector<double> values(static_cast<size_t>(frames * channels));
                for (int i = 0; i < frames; ++i)
                    for (int c = 0; c < channels; ++c)
                        values[static_cast<size_t>(i * channels + c)] = amplitude * std::sin(2 * PI * tone(c) * i / rate);
                const std::vector<unsigned char> wav = testsupport::WavBytesOf(rate, channels, format.format, values);
                for (bool streamed : {false, true}) {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channels, " << format.name
                                                    << (streamed ? ", streamed" : ", a sample"));
                    FSOUND_SAMPLE* sample = nullptr;
                    FSOUND_STREAM* stream = nullptr;
                    int channel = -1;
                    if (streamed) {
                        stream = OpenBytes(wav);
                        ASSERT_NE(stream, nullptr);
                        channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
                    } else {
                        sample = LoadBytes(wav);
                        ASSERT_NE(sample, nullptr);
                        EXPECT_EQ(FSOUND_Sample_GetLength(sample), static_cast<unsigned int>(frames));
                        channel = FSOUND_PlaySound(FSOUND_FREE, sample);
                    }
                    ASSERT_GE(channel, 0);
                    const int expected = static_cast<int>((static_cast<int64_t>(frames) * mixRate + rate - 1) / rate);
                    const std::vector<float> mixed = sound.Render(expected + 200);
                    EXPECT_FALSE(FSOUND_IsPlaying(channel)) << "it went on past its end";
                    // The filter's edges are left out: its half width at
                    // these rates is under 600 output frames (at 8 kHz).
                    double signal = 0.0;
                    double noise = 0.0;
                    for (int n = 600; n < expected - 600; ++n) {
                        const double left = amplitude * std::sin(2 * PI * tone(0) * n / mixRate);
                        const double right =
                            channels == 1 ? left : amplitude * std::sin(2 * PI * tone(1) * n / mixRate);
                        const double gain = channels == 1 ? MONO_GAIN : 1.0;
                        const double errorLeft = mixed[2 * size_t(n)] - left * gain;
                        const double errorRight = mixed[2 * size_t(n) + 1] - right * gain;
                        signal += (left * left + right * right) * gain * gain;
                        noise += errorLeft * errorLeft + errorRight * errorRight;
                    }
                    const double snr = 10.0 * std::log10(signal / std::max(noise, 1e-30));
                    EXPECT_GE(snr, format.leastSnr);
                    double after = 0.0;
                    for (int n = expected; n < expected + 200; ++n)
                        after = std::max<double>(after, std::fabs(mixed[2 * size_t(n)]));
                    EXPECT_EQ(after, 0.0) << "sound after the end";
                    if (sample != nullptr)
                        FSOUND_Sample_Free(sample);
                    if (stream != nullptr)
                        FSOUND_Stream_Close(stream);
                }
            }
        }
    }
    // Above the mixing rate's Nyquist frequency nothing comes through: a
    // 30 kHz tone at 96 kHz is gone, not folded down to 14.1 kHz.
    std::vector<double> high(9600);
    for (size_t i = 0; i < high.size(); ++i)
        high[i] = 0.5 * std::sin(2 * PI * 30000.0 * static_cast<double>(i) / 96000.0);
    FSOUND_SAMPLE* ultrasonic = LoadBytes(testsupport::WavBytesOf(96000, 1, testsupport::WavFormat::F32, high));
    ASSERT_GE(FSOUND_PlaySound(FSOUND_FREE, ultrasonic), 0);
    const std::vector<float> folded = sound.Render(4410);
    double loudest = 0.0;
    for (size_t i = 200; i < 4200; ++i)
        loudest = std::max<double>(loudest, std::fabs(folded[2 * i]));
    EXPECT_LT(loudest, 0.5 * MONO_GAIN / 1000.0) << "an alias of the 30 kHz tone came through";
    FSOUND_Sample_Free(ultrasonic);
    EXPECT_EQ(recorder.starved, 0);
    FSOUND_Close();
    FreeSoundLibrary();
}

// ---- on SDL's real-time drivers -----------------------------------------

const int RATE_44K = 44100;

// The library's own output (SDL's audio) on the driver given (dummy, or disk
// writing to `file`), with a recorder, behind the FSOUND_* calls for the
// helper's life; started once the device, which opens on a thread of the
// library's, has pulled.
class RealTimeSound {
public:
    explicit RealTimeSound(const char* driver, const std::string& file = std::string()) : m_driver(driver, file)
    {
        MixerOptions options;
        options.observer = &recorder;
        m_installed = std::make_unique<InstalledMixer>(options);
        started = LoadSoundLibrary() && FSOUND_Init(RATE_44K, 32, 0) && WaitFor([this] { return recorder.pulls > 0; });
    }
    ~RealTimeSound() { Close(); }
    RealTimeSound(const RealTimeSound&) = delete;
    RealTimeSound& operator=(const RealTimeSound&) = delete;

    // Until the device has pulled `pulls` more times.
    bool WaitForPulls(long long pulls)
    {
        const long long until = recorder.pulls + pulls;
        return WaitFor([&] { return recorder.pulls >= until; });
    }
    void Close()
    {
        if (m_installed) {
            FSOUND_Close();
            FreeSoundLibrary();
            m_installed.reset();
        }
    }

    testsupport::MixRecorder recorder;
    bool started = false;

private:
    testsupport::ScopedAudioDriver m_driver;
    std::unique_ptr<InstalledMixer> m_installed;
};

// The values of a mono 16-bit sound as the disk driver wrote them (the left
// channel: a mono source sits in the centre).
std::vector<long> HeardValues(const std::vector<float>& stereo)
{
    std::vector<long> values(stereo.size() / 2);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = std::lround(stereo[2 * i] / (MONO_GAIN / 32768.0));
    return values;
}

// Every click reaches the device on the frame of its call's moment: the
// frames handed so far and the time since the last pull. Clicks made in
// pairs a few milliseconds apart lie as far apart in what the device was
// handed as their calls lay in time, within a fraction of a pull (a mixer
// that started each sound at the next pull would put a pair 4 to 10 ms
// apart on one frame or a whole pull, 23 ms on the disk driver, apart). A driver's pulls are its clock, so only
// what lies close together is compared, and the middle pair is judged, so
// that a few calls the machine held up do not decide.
TEST(FmodRealTime, EverySoundStartsOnTheFrameOfItsCallsMoment)
{
    testsupport::ScratchDirectory scratch("timeline");
    const std::string file = scratch.File("heard.raw");
    RealTimeSound device("disk", file);
    ASSERT_TRUE(device.started);
    EXPECT_EQ(FSOUND_GetOutput(), FSOUND_OUTPUT_ALSA);
    const std::vector<unsigned char> wav = testsupport::WavBytes(RATE_44K, 1, std::vector<int16_t>(50, 20000));
    FSOUND_SAMPLE* click = LoadBytes(wav);
    ASSERT_TRUE(FSOUND_Sample_WaitDecoded(click));
    ASSERT_TRUE(device.WaitForPulls(5));
    std::vector<double> called;
    int last = -1;
    uint32_t seed = 12345;
    auto next = [&seed](int from, int to) {
        seed = seed * 1103515245u + 12345u;
        return std::chrono::microseconds(from + static_cast<int>((seed >> 16) % static_cast<uint32_t>(to - from)));
    };
    const int pairs = 24;
    for (int i = 0; i < 2 * pairs; ++i) {
        std::this_thread::sleep_for(i % 2 == 0 ? next(25000, 40000) : next(4000, 10000));
        const double before = Now();
        last = FSOUND_PlaySound(FSOUND_FREE, click);
        called.push_back((before + Now()) / 2);
        ASSERT_GE(last, 0);
    }
    ASSERT_TRUE(WaitFor([&] { return !FSOUND_IsPlaying(last); }));
    ASSERT_TRUE(device.WaitForPulls(2));
    device.Close();

    // A click starts where the level rises by a click's: two that a stalled
    // device made fall together rise by two at once.
    const std::vector<float> heard = testsupport::ReadDiskAudio(file);
    const float clickLevel = static_cast<float>(20000.0 / 32768.0 * MONO_GAIN);
    std::vector<double> onsets;
    for (size_t i = 1; i < heard.size() / 2; ++i) {
        const long rise = std::lround((heard[2 * i] - heard[2 * i - 2]) / clickLevel);
        for (long k = 0; k < rise; ++k)
            onsets.push_back(static_cast<double>(i));
    }
    ASSERT_EQ(onsets.size(), called.size()) << "a click was not heard, or heard twice";
    std::vector<double> off;
    for (int i = 0; i < pairs; ++i) {
        const size_t a = 2 * static_cast<size_t>(i);
        EXPECT_GE(onsets[a + 1], onsets[a]);  // one frame when a stalled device held both up
        off.push_back(std::fabs((onsets[a + 1] - onsets[a]) - (called[a + 1] - called[a]) * RATE_44K));
    }
    std::sort(off.begin(), off.end());
    const double median = off[off.size() / 2];
    RecordProperty("median_off_frames", static_cast<int>(median));
    // Where a pull came between the two calls of a pair, late as a busy
    // machine makes it, the pair is off by what it was late: 1.5 ms leave
    // room for that, and a pair put on one pull's frame none.
    EXPECT_LT(median, 1.5 * RATE_44K / 1000.0)
        << "pairs of clicks are " << median << " frames off their calls' spacing";
    FSOUND_Sample_Free(click);
}

// The engine's switch of a looping part's loop (pause, loop mode, unpause)
// and the next part set to follow on the frame after the last of its pass,
// as the song plays them, on the real-time path: what the device was handed
// holds every pass of every part whole, one after the other, with no frame
// between them. A run in which the machine held the test's thread up
// between a pause and its unpause for more than a few milliseconds says
// nothing about the mixer and is tried again.
TEST(FmodRealTime, PartsFollowOneAnotherWithoutAGapThroughLoopSwitches)
{
    const int partFrames = 2205;  // 50 ms
    std::vector<int16_t> up(partFrames);
    std::vector<int16_t> down(partFrames);
    for (int i = 0; i < partFrames; ++i) {
        up[size_t(i)] = static_cast<int16_t>(1000 + i);
        down[size_t(i)] = static_cast<int16_t>(-1000 - i);
    }
    const std::vector<unsigned char> upWav = testsupport::WavBytes(RATE_44K, 1, up);
    const std::vector<unsigned char> downWav = testsupport::WavBytes(RATE_44K, 1, down);
    bool judged = false;
    for (int attempt = 0; attempt < 3 && !judged; ++attempt) {
        testsupport::ScratchDirectory scratch("parts");
        const std::string file = scratch.File("heard.raw");
        RealTimeSound device("disk", file);
        ASSERT_TRUE(device.started);
        FSOUND_SAMPLE* parts[2] = {LoadBytes(upWav), LoadBytes(downWav)};
        ASSERT_TRUE(FSOUND_Sample_WaitDecoded(parts[0]));
        ASSERT_TRUE(FSOUND_Sample_WaitDecoded(parts[1]));
        auto playLooping = [](FSOUND_SAMPLE* part, long long clock) {
            const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, part, nullptr, 1);
            FSOUND_SetLoopMode(channel, FSOUND_LOOP_NORMAL);
            if (clock >= 0)
                FSOUND_SetStartClock(channel, clock);
            FSOUND_SetPaused(channel, 0);
            return channel;
        };
        double longestSwitch = 0.0;
        // The engine's way of changing a channel's loop mode.
        auto switchLoop = [&](int channel, unsigned int mode) {
            const double before = Now();
            const bool wasPaused = FSOUND_GetPaused(channel) != 0;
            if (!wasPaused)
                FSOUND_SetPaused(channel, 1);
            FSOUND_SetLoopMode(channel, mode);
            if (!wasPaused)
                FSOUND_SetPaused(channel, 0);
            longestSwitch = std::max(longestSwitch, Now() - before);
        };
        uint32_t seed = 777u + static_cast<uint32_t>(attempt);
        auto randomWait = [&seed] {
            seed = seed * 1103515245u + 12345u;
            std::this_thread::sleep_for(std::chrono::microseconds((seed >> 16) % 40000));
        };
        int playing = playLooping(parts[0], -1);
        const int changes = 12;
        for (int change = 0; change < changes; ++change) {
            randomWait();
            switchLoop(playing, FSOUND_LOOP_NORMAL);  // a switch that keeps it looping
            randomWait();
            switchLoop(playing, FSOUND_LOOP_OFF);
            long long end = -1;
            ASSERT_TRUE(WaitFor([&] { return (end = FSOUND_GetEndClock(playing)) >= 0; }));
            const int next = playLooping(parts[(change + 1) % 2], end);
            ASSERT_GE(next, 0);
            ASSERT_TRUE(WaitFor([&] { return !FSOUND_IsPlaying(playing); }));
            playing = next;
        }
        switchLoop(playing, FSOUND_LOOP_OFF);
        ASSERT_TRUE(WaitFor([&] { return !FSOUND_IsPlaying(playing); }));
        ASSERT_TRUE(device.WaitForPulls(2));
        device.Close();
        FSOUND_Sample_Free(parts[0]);
        FSOUND_Sample_Free(parts[1]);
        if (longestSwitch > 0.004) {
            RecordProperty("held_up_ms", static_cast<int>(longestSwitch * 1000));
            continue;
        }
        judged = true;

        const std::vector<long> values = HeardValues(testsupport::ReadDiskAudio(file));
        size_t at = 0;
        while (at < values.size() && values[at] == 0)
            ++at;
        ASSERT_LT(at, values.size()) << "nothing was heard";
        int passes = 0;
        int partsHeard = 1;
        long sign = 1;
        for (;; ++passes) {
            // A whole pass of the part heard now, frame by frame.
            for (int i = 0; i < partFrames; ++i, ++at) {
                ASSERT_LT(at, values.size());
                ASSERT_EQ(values[at], sign * (1000 + i)) << "frame " << at << ", pass " << passes;
            }
            if (at == values.size() || values[at] == 0)
                break;
            if (values[at] == -sign * 1000) {
                sign = -sign;
                ++partsHeard;
            }
        }
        EXPECT_EQ(partsHeard, changes + 1);
        for (; at < values.size(); ++at)
            ASSERT_EQ(values[at], 0) << "frame " << at << " after the last part";
    }
    EXPECT_TRUE(judged) << "the machine held the test up in every run";
}

// A stream on the real-time path: fed on its own thread while the device
// pulls, it reaches the device whole, every frame once and in order.
TEST(FmodRealTime, AStreamReachesTheDeviceWhole)
{
    testsupport::ScratchDirectory scratch("stream");
    const std::string file = scratch.File("heard.raw");
    RealTimeSound device("disk", file);
    ASSERT_TRUE(device.started);
    const int frames = 3 * RATE_44K / 2;  // longer than the stream's queue
    std::vector<int16_t> counting(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        counting[size_t(i)] = static_cast<int16_t>(1000 + i % 20000);
    const std::vector<unsigned char> wav = testsupport::WavBytes(RATE_44K, 1, counting);
    FSOUND_STREAM* stream = OpenBytes(wav);
    ASSERT_NE(stream, nullptr);
    const int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_GE(channel, 0);
    ASSERT_TRUE(WaitFor([&] { return !FSOUND_IsPlaying(channel); }));
    ASSERT_TRUE(device.WaitForPulls(2));
    device.Close();
    FSOUND_Stream_Close(stream);
    EXPECT_EQ(device.recorder.starved, 0);

    const std::vector<long> values = HeardValues(testsupport::ReadDiskAudio(file));
    size_t at = 0;
    while (at < values.size() && values[at] == 0)
        ++at;
    for (int i = 0; i < frames; ++i, ++at) {
        ASSERT_LT(at, values.size());
        ASSERT_EQ(values[at], 1000 + i % 20000) << "frame " << i << " of the stream";
    }
    for (; at < values.size(); ++at)
        ASSERT_EQ(values[at], 0);
}

// What the device is handed has no click where the game pauses, resumes,
// stops or changes a volume: no step between two frames beyond a tone's own
// steepest and a ramp's step.
TEST(FmodRealTime, NoChangeClicksAtTheDevice)
{
    testsupport::ScratchDirectory scratch("ramps");
    const std::string file = scratch.File("heard.raw");
    RealTimeSound device("disk", file);
    ASSERT_TRUE(device.started);
    // A second of a 441 Hz tone at half scale, looping whole.
    std::vector<int16_t> tone(static_cast<size_t>(RATE_44K));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(16384.0 * std::sin(2 * PI * 441.0 * static_cast<double>(i) / RATE_44K));
    FSOUND_SAMPLE* sample = LoadBytes(testsupport::WavBytes(RATE_44K, 1, tone));
    ASSERT_TRUE(FSOUND_Sample_WaitDecoded(sample));
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, 1);
    FSOUND_SetLoopMode(channel, FSOUND_LOOP_NORMAL);
    FSOUND_SetPaused(channel, 0);
    const std::function<void()> changes[] = {
        [&] { FSOUND_SetPaused(channel, 1); }, [&] { FSOUND_SetPaused(channel, 0); },
        [&] { FSOUND_SetVolume(channel, 40); }, [&] { FSOUND_SetVolume(channel, 255); },
        [&] { FSOUND_StopSound(channel); },
    };
    for (const std::function<void()>& change : changes) {
        ASSERT_TRUE(device.WaitForPulls(7));
        change();
    }
    ASSERT_TRUE(device.WaitForPulls(4));
    device.Close();
    FSOUND_Sample_Free(sample);

    std::vector<float> left;
    const std::vector<float> heard = testsupport::ReadDiskAudio(file);
    for (size_t i = 0; i < heard.size(); i += 2)
        left.push_back(heard[i]);
    const double amplitude = 0.5 * MONO_GAIN;
    const double steepest = amplitude * 2 * PI * 441.0 / RATE_44K;
    const double rampStep = 1.5 * amplitude / std::ceil(CChannelTable::RAMP_SECONDS * RATE_44K);
    EXPECT_LE(LargestStep(left), steepest + rampStep) << "a change clicked";
    // The pause was heard as silence, and the sound came back after it.
    size_t silent = 0;
    size_t run = 0;
    for (float value : left) {
        run = value == 0.0f ? run + 1 : 0;
        silent = std::max(silent, run);
    }
    EXPECT_GT(silent, 5u * CDeviceKeeper::SELF_PACED_PULL_FRAMES) << "the pause was not heard";
    EXPECT_GT(CountNonZero(left), 15 * CDeviceKeeper::SELF_PACED_PULL_FRAMES);
}

TEST(FmodRealTime, OnTheSilentDriverSoundsEndInRealTime)
{
    RealTimeSound device("dummy");
    ASSERT_TRUE(device.started);
    EXPECT_EQ(FSOUND_GetOutput(), FSOUND_OUTPUT_NOSOUND);
    // Three seconds, of which the driver's pulls may take a few hundredths
    // less: its waits are whole milliseconds, cut short (at a device's 128
    // frames a pull it would be done in 2.1 s).
    const double seconds = 3.0;
    std::vector<unsigned char> wav = MakeWav(static_cast<int>(seconds * RATE_44K), 1000, RATE_44K);
    FSOUND_SAMPLE* sample = LoadBytes(wav);
    ASSERT_TRUE(FSOUND_Sample_WaitDecoded(sample));
    const double before = Now();
    const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    EXPECT_TRUE(WaitFor([channel] { return !FSOUND_IsPlaying(channel); }));
    EXPECT_GE(Now() - before, 0.97 * seconds) << "the silent driver's clock runs fast";
    FSOUND_Sample_Free(sample);
}

// While every sound is held the device's pulls go on, mixing nothing; a
// resume is heard at once and the stream plays on to its end.
TEST(FmodRealTime, HeldSoundsCostNoMixing)
{
    RealTimeSound device("dummy");
    ASSERT_TRUE(device.started);
    std::vector<unsigned char> wav = MakeWav(RATE_44K / 2, 1000, RATE_44K);  // half a second
    FSOUND_STREAM* stream = OpenBytes(wav);
    const int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_GE(channel, 0);
    ASSERT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 1));
    // Held once ten pulls in a row mix nothing.
    bool held = false;
    for (int i = 0; i < 50 && !held; ++i) {
        const long long passes = device.recorder.passes;
        ASSERT_TRUE(device.WaitForPulls(10));
        held = device.recorder.passes == passes;
    }
    EXPECT_TRUE(held) << "the pulls went on mixing while every sound was held";
    EXPECT_TRUE(FSOUND_SetVolume(channel, 200));  // changes nothing heard
    const long long asleep = device.recorder.passes;
    ASSERT_TRUE(device.WaitForPulls(5));
    EXPECT_EQ(device.recorder.passes, asleep);
    EXPECT_TRUE(FSOUND_IsPlaying(channel));

    ASSERT_TRUE(FSOUND_SetPaused(channel, 0));
    EXPECT_TRUE(WaitFor([&] { return device.recorder.passes > asleep; })) << "the resume was not mixed";
    EXPECT_TRUE(WaitFor([channel] { return !FSOUND_IsPlaying(channel); })) << "the stream did not play to its end";
    FSOUND_Stream_Close(stream);
}

// The device's thread runs ahead of the machine's ordinary work where the
// system lets the process set a real-time priority, and runs as it was
// where it does not; the sound plays on either way.
TEST(FmodRealTime, TheDeviceThreadTakesARealTimePriorityWhereTheSystemGrantsOne)
{
    bool granted = false;
    std::thread probe([&granted] {
        sched_param param = {};
        param.sched_priority = std::min(SOUND_CLOCK_PRIORITY, sched_get_priority_max(SCHED_RR));
        granted = sched_setscheduler(0, SCHED_RR, &param) == 0;
    });
    probe.join();

    class PolicyRecorder : public testsupport::MixRecorder {
    public:
        void OnPull() override
        {
            policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
            MixRecorder::OnPull();
        }
        std::atomic<int> policy{-1};
    } recorder;
    testsupport::ScopedAudioDriver driver("dummy");
    MixerOptions options;
    options.observer = &recorder;
    InstalledMixer installed(options);
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(FSOUND_Init(RATE_44K, CHANNELS, 0));
    const long long until = recorder.pulls + 3;
    ASSERT_TRUE(WaitFor([&] { return recorder.pulls >= until; }));
    EXPECT_EQ(recorder.policy.load(), granted ? SCHED_RR : SCHED_OTHER)
        << (granted ? "the system grants a real-time priority and the device thread did not take it"
                    : "the device thread's policy changed though the system grants none");
    FSOUND_Close();
    FreeSoundLibrary();
}

// Calls that open a source, decode one or wait for a decoding do that work
// without the mixer's lock: another thread's call goes through meanwhile,
// at once, where it would wait for the whole of that work if the lock were
// held. The work is a stream opened and played from a long float source, a
// long sample at another rate freed while it decodes, and another decoded
// by the call that waits for it.
TEST(FmodLock, CallsThatOpenOrDecodeLeaveTheMixerFree)
{
    testsupport::ScopedAudioDriver driver("dummy");
    MixerOptions options;
    options.decodeThreads = 0;  // the waiting call decodes
    InstalledMixer installed(options);
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(FSOUND_Init(44100, CHANNELS, 0));
    const int seconds = 120;
    std::vector<double> values(static_cast<size_t>(seconds) * 48000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0.3 * std::sin(static_cast<double>(i) * 0.05);
    const std::vector<unsigned char> floats = testsupport::WavBytesOf(48000, 1, testsupport::WavFormat::F32, values);
    const std::vector<unsigned char> pcm = testsupport::WavBytesOf(48000, 1, testsupport::WavFormat::S16, values);

    std::atomic<bool> done{false};
    std::atomic<double> longest{0.0};
    std::thread watcher([&] {
        while (!done) {
            const auto before = std::chrono::steady_clock::now();
            FSOUND_GetMixClock();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
            if (took > longest)
                longest = took;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    FSOUND_STREAM* stream = OpenBytes(floats);
    EXPECT_GE(FSOUND_Stream_Play(FSOUND_FREE, stream), 0);
    FSOUND_Sample_Free(LoadBytes(pcm));
    FSOUND_SAMPLE* waited = LoadBytes(pcm);
    EXPECT_TRUE(FSOUND_Sample_WaitDecoded(waited));
    const double work = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    watcher.join();
    FSOUND_Sample_Free(waited);
    FSOUND_Stream_Close(stream);
    FSOUND_Close();
    FreeSoundLibrary();
    RecordProperty("work_ms", static_cast<int>(work * 1000));
    RecordProperty("longest_wait_ms", static_cast<int>(longest * 1000));
    EXPECT_LT(longest.load(), std::max(0.02, work / 4)) << "a call waited " << longest * 1000
                                                        << " ms while the work took " << work * 1000 << " ms";
}

// An output that cannot be had: no device, and no thread to pull on.
class RefusingOutput : public IOutputBackend {
public:
    bool Start(int /*rate*/, IMixPull* /*pull*/) override { return false; }
    void Stop() override {}
    int OutputType() const override { return FSOUND_OUTPUT_NOSOUND; }
    bool RealTime() const override { return true; }
};

// Without an output FSOUND_Init says so and the library plays nothing: a
// load gives no sample, a play no channel; nothing throws.
TEST(FmodOutput, WithoutAnOutputInitFailsAndNothingPlays)
{
    RefusingOutput refusing;
    MixerOptions options;
    options.output = &refusing;
    InstalledMixer installed(options);
    ASSERT_TRUE(LoadSoundLibrary());
    EXPECT_FALSE(FSOUND_Init(RATE, CHANNELS, 0));
    EXPECT_EQ(FSOUND_GetOutput(), -1);
    EXPECT_EQ(FSOUND_GetMixClock(), -1);
    EXPECT_EQ(LoadBytes(MakeWav(100, 1000)), nullptr);
    EXPECT_EQ(OpenBytes(MakeWav(100, 1000)), nullptr);
    EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, nullptr), -1);
    FSOUND_Close();
    FreeSoundLibrary();
}

// In a child process: holds the address space to what it has, then asks for
// the library's own output; exits 0 when FSOUND_Init said no without
// throwing (SDL's audio thread cannot be had, its dummy driver's neither).
void InitWithTheAddressSpaceFull()
{
    testsupport::ScopedAudioDriver driver("dummy");
    if (!LoadSoundLibrary())
        _exit(2);
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t have = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    rlimit limit = {};
    limit.rlim_cur = have + (1u << 20);
    limit.rlim_max = limit.rlim_cur;
    setrlimit(RLIMIT_AS, &limit);
    signed char started = 1;
    try {
        started = FSOUND_Init(RATE, CHANNELS, 0);
    } catch (...) {
        _exit(3);
    }
    _exit(started == 0 ? 0 : 4);
}

TEST(FmodOutput, AMachineWithoutAThreadToGiveGetsNoOutputAndNothingThrows)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs address space of its own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer needs address space of its own";
#endif
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(InitWithTheAddressSpaceFull(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The system's device as the game opens it, with no driver chosen. On a
// machine without a sound card SDL tries its drivers and ALSA reports each
// failure on stderr; the stand-in keeps the terminal quiet and plays on
// SDL's silent dummy driver.
TEST(FmodOutput, WithoutASoundCardTheDeviceFailsQuietly)
{
    const testsupport::EnvironmentValue anyDriver("SDL_AUDIODRIVER", nullptr);
    InstalledMixer installed;
    testing::internal::CaptureStderr();
    const bool started = LoadSoundLibrary() && FSOUND_Init(RATE, CHANNELS, 0);
    const std::string noise = testing::internal::GetCapturedStderr();
    const int output = FSOUND_GetOutput();
    FSOUND_Close();
    FreeSoundLibrary();
    ASSERT_TRUE(started);
    if (output != FSOUND_OUTPUT_NOSOUND)
        GTEST_SKIP() << "this machine has an audio device";
    EXPECT_EQ(noise, "");
}
