// The sound library stand-in against outputs of its own: a hand-driven one
// rendered by the test, the silent clock, and OpenAL Soft's wave writer.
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

#include <sys/resource.h>  // Required for: setrlimit
#include <unistd.h>        // Required for: sysconf, _exit
#include <system_error>

#include "platform/fmod/Fmod.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/MixerClock.h"
#include "platform/fmod/SoundMixer.h"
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

unsigned int MemoryHeld()
{
    unsigned int held = 0;
    FSOUND_GetMemoryStats(&held, nullptr);
    return held;
}

// What a freed sample held comes back once a decoding still running on the
// pool has seen that it is no longer wanted (at its next block).
bool MemoryHeldComesTo(unsigned int bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (MemoryHeld() != bytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return MemoryHeld() == bytes;
}

// A mixer of the test's own, with the given options, behind the FSOUND_*
// calls for the helper's life.
class InstalledMixer {
public:
    explicit InstalledMixer(const MixerOptions& options) : m_mixer(options)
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
        sound = std::make_unique<testsupport::HandDrivenSound>(options);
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

TEST_F(FmodMixerTest, PausedChannelsCountAsPlayingAndAdvanceNothing)
{
    FSOUND_SAMPLE* sample = LoadFlat(400);
    int started = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, 1);
    int running = FSOUND_PlaySound(FSOUND_FREE, sample);
    ASSERT_GE(started, 0);
    ASSERT_GE(running, 0);
    EXPECT_TRUE(FSOUND_GetPaused(started));
    EXPECT_FALSE(FSOUND_GetPaused(running));

    std::vector<float> first = Render(100);  // only the running one sounds
    ASSERT_TRUE(FSOUND_SetPaused(running, 1));
    EXPECT_EQ(0, CountNonZero(Render(2000)));
    EXPECT_TRUE(FSOUND_IsPlaying(started));
    EXPECT_TRUE(FSOUND_IsPlaying(running));
    EXPECT_TRUE(FSOUND_GetPaused(running));

    // Resumed, each plays exactly what it has left.
    ASSERT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 0));
    std::vector<float> rest = Render(600);
    EXPECT_FLOAT_EQ(2.0f * first[50], rest[0]);  // both sound at once
    EXPECT_EQ(400, CountNonZero(rest));           // the started one's 400 frames
    EXPECT_FLOAT_EQ(first[50], rest[350]);        // the other one ended at 300
    EXPECT_FALSE(FSOUND_IsPlaying(started));
    EXPECT_FALSE(FSOUND_IsPlaying(running));
    EXPECT_FALSE(FSOUND_SetPaused(running, 1));  // finished: nothing to pause
    EXPECT_FALSE(FSOUND_IsPlaying(running));
}

// Every sound held paused, as when the window is minimised: after the
// render that takes the pause in, the mixer makes no pass until a call
// changes what can sound, and resumed, the mix goes on where it stopped:
// the same frames as a mix that was never paused.
TEST_F(FmodMixerTest, HeldSoundsCostNoMixingAndGoOnWhereTheyStopped)
{
    // A stream longer than its queue and a sample, as ramps, so that a frame
    // lost or repeated shows.
    auto ramp = [](int frames, int period, int scale) {
        std::vector<int16_t> values(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            values[static_cast<size_t>(i)] = static_cast<int16_t>((i % period) * scale - 8000);
        return testsupport::WavBytes(RATE, 1, values);
    };
    const std::vector<unsigned char> music = ramp(3 * 4 * 8192, 1600, 10);
    const std::vector<unsigned char> effect = ramp(9000, 300, 50);
    auto mix = [&](bool hold) {
        FSOUND_STREAM* stream = OpenBytes(music);
        FSOUND_SAMPLE* sample = LoadBytes(effect);
        const int song = FSOUND_Stream_Play(FSOUND_FREE, stream);
        const int sound = FSOUND_PlaySound(FSOUND_FREE, sample);
        EXPECT_GE(song, 0);
        EXPECT_GE(sound, 0);
        std::vector<float> heard = Render(5000);
        if (hold) {
            EXPECT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 1));
            const long long before = recorder.passes;
            EXPECT_EQ(0, CountNonZero(Render(1000)));
            const long long held = recorder.passes;
            EXPECT_EQ(held, before + 1) << "the pause was not rendered";
            EXPECT_TRUE(FSOUND_SetVolume(song, 255));  // changes nothing heard
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(0, CountNonZero(Render(4000)));
            EXPECT_EQ(recorder.passes, held) << "mixed while every sound was held";
            EXPECT_TRUE(FSOUND_IsPlaying(song));
            EXPECT_TRUE(FSOUND_IsPlaying(sound));
            EXPECT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 0));
        }
        const std::vector<float> rest = Render(40000);
        EXPECT_GT(recorder.passes, 0);
        heard.insert(heard.end(), rest.begin(), rest.end());
        FSOUND_Stream_Close(stream);
        FSOUND_Sample_Free(sample);
        return heard;
    };
    const std::vector<float> straight = mix(false);
    const std::vector<float> held = mix(true);
    ASSERT_EQ(straight.size(), held.size());
    int differing = 0;
    for (size_t i = 0; i < straight.size(); ++i)
        differing += straight[i] != held[i];
    EXPECT_EQ(differing, 0) << "the held mix does not go on where it stopped";
    EXPECT_GT(CountNonZero(std::vector<float>(held.begin() + 30000, held.end())), 10000) << "the music ended early";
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
    FSOUND_SAMPLE* sample = LoadFlat(1000);
    int full = FSOUND_PlaySound(FSOUND_FREE, sample);
    float fullLevel = Render(10)[5];
    FSOUND_SetPaused(full, 1);
    ASSERT_GT(fullLevel, 0.0f);

    const struct {
        int volume;
        float expected;
    } cases[] = {{128, 128.0f / 255.0f}, {64, 64.0f / 255.0f}, {0, 0.0f}, {300, 1.0f}, {-5, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, 1);
        ASSERT_TRUE(FSOUND_SetVolume(channel, c.volume));
        FSOUND_SetPaused(channel, 0);
        float level = Render(10)[5];
        EXPECT_NEAR(c.expected * fullLevel, level, 0.002f);
        FSOUND_SetPaused(channel, 1);
    }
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
    std::vector<float> after = Render(10);
    EXPECT_LT(after[5], keptLevel);  // only the kept sound is left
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

    // Played twice it sounds twice at once; a stop ends both and it can
    // start again.
    int first = FSOUND_Stream_Play(FSOUND_FREE, stream);
    int second = FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first & 0xFFF, second & 0xFFF);
    std::vector<float> twice = Render(10);
    ASSERT_TRUE(FSOUND_Stream_Stop(stream));
    EXPECT_FALSE(FSOUND_IsPlaying(first));
    EXPECT_FALSE(FSOUND_IsPlaying(second));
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
// there, one given a frame already past sounds at once as far into itself
// as it is late, a pause before its start keeps the time it had to wait,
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

    // Past: at once, 40 frames in.
    const int past = startAt(FSOUND_GetMixClock() - 40);
    heard = Render(10);
    EXPECT_EQ(valueAt(heard[0]), 1040);
    FSOUND_StopSound(past);
    EXPECT_FALSE(FSOUND_IsPlaying(past));

    // Paused for 100 frames before its start, 50 frames ahead: it starts
    // 150 frames on.
    const int paused = startAt(FSOUND_GetMixClock() + 50);
    ASSERT_TRUE(FSOUND_SetPaused(paused, 1));
    EXPECT_EQ(FSOUND_GetEndClock(paused), -1);  // not fixed while paused
    Render(100);
    ASSERT_TRUE(FSOUND_SetPaused(paused, 0));
    heard = Render(100);
    EXPECT_EQ(valueAt(heard[49]), 0);
    EXPECT_EQ(valueAt(heard[50]), 1000);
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

// The moment of every call is a frame of the output's timeline: a sound
// starts, and ends, on the frame that matches the moment of the call, to
// the frame, however the calls fall between the feeder's passes.
class FakeMixerClock : public IMixerClock {
public:
    double Seconds() override { return now.load(); }
    std::atomic<double> now{0.0};
};

TEST(FmodTimeline, EveryCallActsOnTheFrameOfItsMoment)
{
    setenv("PLINDOR_HEADLESS", "1", 1);
    FakeMixerClock clock;
    clock.now = 100.0;
    testsupport::MixRecorder recorder;
    MixerOptions options;
    options.clock = &clock;
    options.observer = &recorder;
    InstalledMixer installed(options);
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
    ASSERT_EQ(FSOUND_GetOutput(), FSOUND_OUTPUT_NOSOUND);
    const int frames = 400;
    std::vector<unsigned char> wav = MakeWav(frames, 1000);
    FSOUND_SAMPLE* sample = LoadBytes(wav);
    ASSERT_TRUE(FSOUND_Sample_WaitDecoded(sample));
    const double moments[] = {0.0, 0.0101, 0.03735, 0.25, 0.5000625, 1.0};
    // The calls in the order of their moments: each play, and for each sound
    // a look half a frame before and after its last frame.
    struct Call {
        double at;
        int sound;
        int kind;  // 0 play, 1 still playing, 2 ended
    };
    std::vector<Call> calls;
    for (int i = 0; i < static_cast<int>(std::size(moments)); ++i) {
        const int64_t start = static_cast<int64_t>(moments[i] * RATE);
        calls.push_back({moments[i], i, 0});
        calls.push_back({(start + frames - 0.5) / RATE, i, 1});
        calls.push_back({(start + frames + 0.5) / RATE, i, 2});
    }
    std::stable_sort(calls.begin(), calls.end(), [](const Call& x, const Call& y) { return x.at < y.at; });
    std::vector<int> handles(std::size(moments), -1);
    for (const Call& call : calls) {
        SCOPED_TRACE(testing::Message() << "sound " << call.sound << " at " << call.at);
        clock.now = 100.0 + call.at;
        if (call.kind == 0) {
            handles[static_cast<size_t>(call.sound)] = FSOUND_PlaySound(FSOUND_FREE, sample);
            ASSERT_GE(handles[static_cast<size_t>(call.sound)], 0);
        } else {
            EXPECT_EQ(FSOUND_IsPlaying(handles[static_cast<size_t>(call.sound)]) != 0, call.kind == 1);
        }
    }
    std::vector<int64_t> starts;
    std::vector<int64_t> ends;
    for (const MixEvent& event : recorder.TakeEvents())
        (event.start ? starts : ends).push_back(event.frame);
    ASSERT_EQ(starts.size(), std::size(moments));
    ASSERT_EQ(ends.size(), std::size(moments));
    for (size_t i = 0; i < std::size(moments); ++i) {
        SCOPED_TRACE(moments[i]);
        EXPECT_EQ(starts[i], static_cast<int64_t>(moments[i] * RATE));
        EXPECT_EQ(ends[i], starts[i] + frames);
    }
    FSOUND_Close();
    FreeSoundLibrary();
}

// The size of a file; 0 when there is none.
uintmax_t FileSize(const std::string& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// The system's device, here OpenAL Soft's wave writer standing in for a
// sound card, with a recorder of the mixer.
class WaveDevice {
public:
    explicit WaveDevice(MixerOptions options = MixerOptions()) : scratch("device")
    {
        recording = scratch.File("heard.wav");
        scratch.Write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + recording + "\n");
        setenv("ALSOFT_CONF", scratch.File("alsoft.conf").c_str(), 1);
        setenv("PLINDOR_HEADLESS", "0", 1);
        options.observer = &recorder;
        installed = std::make_unique<InstalledMixer>(options);
        opened = LoadSoundLibrary() && FSOUND_Init(RATE_44K, CHANNELS, 0) && FSOUND_GetOutput() == FSOUND_OUTPUT_ALSA;
    }
    ~WaveDevice() { Close(); }
    void Close()
    {
        if (installed) {
            FSOUND_Close();
            FreeSoundLibrary();
            installed.reset();
        }
        unsetenv("ALSOFT_CONF");
        unsetenv("PLINDOR_HEADLESS");
    }
    // Until the device has written `seconds` more of sound after what it
    // had written when asked: it takes sound at its own pace.
    bool WaitForTheDevice(double seconds)
    {
        const uintmax_t bytes = FileSize(recording) + static_cast<uintmax_t>(seconds * RATE_44K) * 2 * 4;
        return WaitFor([&] { return FileSize(recording) >= bytes; });
    }
    static bool WaitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return condition();
    }

    static const int RATE_44K = 44100;
    testsupport::ScratchDirectory scratch;
    std::string recording;
    testsupport::MixRecorder recorder;
    std::unique_ptr<InstalledMixer> installed;
    bool opened = false;
};

// Every click reaches the device on the frame that matches the moment of its
// call, against the first, whatever the device's period. A machine too busy
// to run the feeder thread in time runs the device dry, which then starts
// again with a longer lead: clicks after that cannot be judged by one lead,
// so only those before the first such stall are. A click whose call the
// test could not time (the thread was held up around it) is left out too.
TEST(FmodDevice, EverySoundReachesTheDeviceAtTheMomentOfItsCall)
{
    WaveDevice device;
    if (!device.opened)
        GTEST_SKIP() << "OpenAL Soft's wave writer could not be opened";
    const int rate = WaveDevice::RATE_44K;
    std::vector<unsigned char> wav = testsupport::WavBytes(rate, 1, std::vector<int16_t>(200, 20000));
    FSOUND_SAMPLE* click = LoadBytes(wav);
    ASSERT_TRUE(FSOUND_Sample_WaitDecoded(click));
    // Clicks at uneven moments, each at least 30 ms after the last.
    const auto now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    std::vector<double> called;
    std::vector<int> handles;
    std::vector<int> stallsBefore;  // device restarts when each click was called
    // A call reads the timeline's clock once it holds the mixer (which the
    // feeder thread may hold for a pass), then mixes up to that moment; one
    // that took no longer than half the tolerance is timed by its middle.
    std::vector<bool> timed;
    uint32_t seed = 12345;
    for (int i = 0; i < 24; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds(30000 + (seed >> 16) % 47000));
        stallsBefore.push_back(device.recorder.restarts);
        const double before = now();
        handles.push_back(FSOUND_PlaySound(FSOUND_FREE, click));
        const double after = now();
        ASSERT_GE(handles.back(), 0);
        called.push_back((before + after) / 2);
        timed.push_back(after - before <= 0.0005);
    }
    // Until the last click has been mixed and the device has taken it and a
    // tenth of a second more.
    EXPECT_TRUE(WaveDevice::WaitFor([&] { return !FSOUND_IsPlaying(handles.back()); }));
    EXPECT_TRUE(device.WaitForTheDevice(static_cast<double>(device.recorder.lead) / rate + 0.1));
    stallsBefore.push_back(device.recorder.restarts);
    device.Close();

    std::vector<float> heard;
    int heardRate = 0;
    ASSERT_TRUE(testsupport::ReadWavFirstChannel(device.recording, heard, heardRate));
    ASSERT_EQ(heardRate, rate);
    std::vector<int64_t> onsets;
    for (size_t i = 0; i < heard.size(); ++i) {
        if (std::fabs(heard[i]) > 0.1f) {
            onsets.push_back(static_cast<int64_t>(i));
            i += 600;
        }
    }
    // Each heard click before the first stall against its call, once the
    // first timed click has set where the calls fall on the recording. A
    // click counts as before the stall when none had come by the next call.
    size_t judged = 0;
    while (judged < called.size() && stallsBefore[judged + 1] == 0)
        ++judged;
    if (stallsBefore.back() == 0) {
        ASSERT_EQ(onsets.size(), called.size()) << "a click was not heard, or heard twice";
    }
    ASSERT_GE(onsets.size(), judged);
    const long timedCalls = std::count(timed.begin(), timed.begin() + static_cast<long>(judged), true);
    RecordProperty("judged", static_cast<int>(judged));
    RecordProperty("timed", static_cast<int>(timedCalls));
    if (timedCalls < 8)
        GTEST_SKIP() << "the machine was too busy to judge the clicks: " << timedCalls << " timed before "
                     << stallsBefore.back() << " stalls of the device";
    const size_t zeroAt = static_cast<size_t>(std::find(timed.begin(), timed.end(), true) - timed.begin());
    const double zero = onsets[zeroAt] - called[zeroAt] * rate;
    for (size_t i = 0; i < judged; ++i) {
        if (!timed[i])
            continue;
        const double off = std::fabs(onsets[i] - (zero + called[i] * rate));
        EXPECT_LE(off, rate / 1000.0) << "click " << i << " " << off << " frames off its call";
    }
}

// A mixer's observer that holds the feeder up once, for a fifth of a
// second, as a machine that stalls it would.
class StallingRecorder : public testsupport::MixRecorder {
public:
    void OnMixPass() override
    {
        testsupport::MixRecorder::OnMixPass();
        if (stall.exchange(false))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::atomic<bool> stall{false};
};

// After the device has run dry the lead is longer; once the device has been
// fed again for some seconds it comes back down to what it was, a cut at a
// time, and the music it plays meanwhile goes on.
TEST(FmodDevice, AfterAStallTheLeadComesBackDown)
{
    StallingRecorder stalling;
    MixerOptions options;
    options.observer = &stalling;
    testsupport::ScratchDirectory scratch("stall");
    const std::string recording = scratch.File("heard.wav");
    scratch.Write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + recording + "\n");
    setenv("ALSOFT_CONF", scratch.File("alsoft.conf").c_str(), 1);
    setenv("PLINDOR_HEADLESS", "0", 1);
    InstalledMixer installed(options);
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(FSOUND_Init(44100, CHANNELS, 0));
    if (FSOUND_GetOutput() != FSOUND_OUTPUT_ALSA) {
        FSOUND_Close();
        FreeSoundLibrary();
        GTEST_SKIP() << "OpenAL Soft's wave writer could not be opened";
    }
    // Music that plays throughout: a looping tone.
    FSOUND_SAMPLE* tone = LoadBytes(MakeWav(4410, 8000, 44100));
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, tone, nullptr, 1);
    FSOUND_SetLoopMode(channel, FSOUND_LOOP_NORMAL);
    FSOUND_SetPaused(channel, 0);
    const int64_t base = stalling.lead;
    ASSERT_GT(base, 0);
    ASSERT_TRUE(WaveDevice::WaitFor([&] { return stalling.passes > 100; }));
    const int before = stalling.restarts;
    stalling.stall = true;
    EXPECT_TRUE(WaveDevice::WaitFor([&] { return stalling.restarts > before; })) << "the device did not run dry";
    EXPECT_TRUE(WaveDevice::WaitFor([&] { return stalling.lead > base; })) << "the lead did not grow";
    const bool back = WaveDevice::WaitFor([&] { return stalling.lead == base; });
    const int stalls = stalling.restarts - before;
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    FSOUND_Close();
    FreeSoundLibrary();
    unsetenv("ALSOFT_CONF");
    unsetenv("PLINDOR_HEADLESS");
    if (!back && stalls > 1)
        GTEST_SKIP() << "the machine stalled the device " << stalls << " times: the lead had no time to come back";
    EXPECT_TRUE(back) << "the lead stayed at " << stalling.lead << " frames, where it was " << base;
}

// Calls that open a source, decode one or wait for a decoding do that work
// without the mixer's lock: another thread's call goes through meanwhile,
// at once, where it would wait for the whole of that work if the lock were
// held. The work is a stream opened and played from a long float source, a
// long sample at another rate freed while it decodes, and another decoded
// by the call that waits for it.
TEST(FmodLock, CallsThatOpenOrDecodeLeaveTheMixerFree)
{
    setenv("PLINDOR_HEADLESS", "1", 1);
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

// In a child process: holds the address space to what it has, then asks for
// a mixer; exits 0 when the refusal says that its thread could not start.
void InitWithTheAddressSpaceFull()
{
    setenv("PLINDOR_HEADLESS", "1", 1);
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
    try {
        FSOUND_Init(RATE, CHANNELS, 0);
    } catch (const std::system_error& failure) {
        _exit(std::string(failure.what()).find("mixing thread could not start") != std::string::npos ? 0 : 3);
    }
    _exit(4);
}

// Without a thread to mix on (the address space is full), the mixer is not
// made and says why, for the program to tell the player; in a child process
// whose address space is held to what it has.
TEST(FmodClockTest, AMachineWithoutAThreadToGiveGetsNoMixerAndIsToldWhy)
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

bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

TEST(FmodClockTest, OnTheSilentClockSoundsEndInRealTime)
{
    setenv("PLINDOR_HEADLESS", "1", 1);
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
    EXPECT_EQ(FSOUND_GetOutput(), FSOUND_OUTPUT_NOSOUND);
    std::vector<unsigned char> wav = MakeWav(400, 1000);  // 50 ms
    FSOUND_SAMPLE* sample = LoadBytes(wav);
    int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    EXPECT_TRUE(WaitFor([channel] { return !FSOUND_IsPlaying(channel); }));
    FSOUND_Close();
    FreeSoundLibrary();
}

// The feeder thread of the silent clock sleeps while every sound is held
// and wakes when one is resumed; the sound then plays on to its end.
TEST(FmodClockTest, TheFeederSleepsWhileEverySoundIsHeld)
{
    setenv("PLINDOR_HEADLESS", "1", 1);
    testsupport::MixRecorder recorder;
    MixerOptions options;
    options.observer = &recorder;
    InstalledMixer installed(options);
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
    std::vector<unsigned char> wav = MakeWav(RATE / 2, 1000);  // half a second
    FSOUND_STREAM* stream = OpenBytes(wav);
    const int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_GE(channel, 0);
    ASSERT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 1));
    EXPECT_TRUE(WaitFor([&] { return recorder.sleeps > 0; })) << "the feeder never slept";
    const long long asleep = recorder.passes;
    EXPECT_TRUE(FSOUND_SetVolume(channel, 200));  // changes nothing heard
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    EXPECT_EQ(recorder.passes, asleep);

    ASSERT_TRUE(FSOUND_SetPaused(channel, 0));
    EXPECT_TRUE(WaitFor([&] { return recorder.passes > asleep; })) << "the feeder did not wake";
    EXPECT_TRUE(WaitFor([channel] { return !FSOUND_IsPlaying(channel); })) << "the stream did not play to its end";
    FSOUND_Stream_Close(stream);
    FSOUND_Close();
    FreeSoundLibrary();
}

}  // namespace

// The system's device as the game opens it. On a machine without a sound
// card the audio library probes its backends and reports each failure on
// stderr; the stand-in keeps the terminal quiet and says only that it runs
// on its silent output.
TEST(FmodOutput, WithoutASoundCardTheDeviceFailsQuietly)
{
    const char* headless = std::getenv("PLINDOR_HEADLESS");
    const std::string savedHeadless = headless != nullptr ? headless : "";
    setenv("PLINDOR_HEADLESS", "0", 1);
    testing::internal::CaptureStderr();
    const bool loaded = LoadSoundLibrary();
    const bool started = loaded && FSOUND_Init(RATE, CHANNELS, 0);
    const std::string noise = testing::internal::GetCapturedStderr();
    const bool noDevice = started && FSOUND_GetOutput() == FSOUND_OUTPUT_NOSOUND;
    if (started)
        FSOUND_Close();
    if (loaded)
        FreeSoundLibrary();
    if (headless != nullptr)
        setenv("PLINDOR_HEADLESS", savedHeadless.c_str(), 1);
    else
        unsetenv("PLINDOR_HEADLESS");
    ASSERT_TRUE(started);
    if (!noDevice)
        GTEST_SKIP() << "this machine has an audio device";
    EXPECT_EQ(noise, "");
}
