// The sound library stand-in against its loopback device, rendered by hand.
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
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>  // Required for: setrlimit
#include <unistd.h>        // Required for: sysconf, _exit
#include <system_error>

#include "platform/fmod/Fmod.h"
#include "platform/fmod/FmodTesting.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/WavFile.h"

namespace {

const int RATE = 8000;
const int CHANNELS = 8;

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

int CountNonZero(const std::vector<float>& samples)
{
    int count = 0;
    for (float value : samples)
        if (std::fabs(value) > 1e-4f)
            ++count;
    return count;
}

class FmodMixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetManualLoopbackForTesting(true);
        ASSERT_TRUE(LoadSoundLibrary());
        ASSERT_TRUE(IsLoopbackOutput());
        ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
    }
    void TearDown() override
    {
        FSOUND_Close();
        FreeSoundLibrary();
        SetManualLoopbackForTesting(false);
    }

    // Renders frames and returns the left channel.
    std::vector<float> Render(int frames)
    {
        std::vector<float> stereo(static_cast<size_t>(frames) * 2);
        EXPECT_EQ(frames, RenderLoopbackForTesting(stereo.data(), frames));
        std::vector<float> left(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            left[static_cast<size_t>(i)] = stereo[static_cast<size_t>(i) * 2];
        return left;
    }

    FSOUND_SAMPLE* LoadFlat(int frames, short value = 16384)
    {
        std::vector<unsigned char> wav = MakeWav(frames, value);
        return FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()), FSOUND_LOADMEMORY, 0,
                                  static_cast<int>(wav.size()));
    }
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
        FSOUND_SAMPLE* fromMemory = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(bytes.data()),
                                                       FSOUND_LOADMEMORY, 0, static_cast<int>(bytes.size()));
        ASSERT_NE(nullptr, fromMemory);
        bytes.assign(bytes.size(), 0);  // the library keeps its own copy

        // 0.25 s at 8000 Hz: the sound plays 2000 frames, then ends.
        int channel = FSOUND_PlaySound(FSOUND_FREE, fromMemory);
        ASSERT_GE(channel, 0);
        std::vector<float> out = Render(2400);
        EXPECT_GT(CountNonZero(out), 1500);
        EXPECT_EQ(0, CountNonZero(std::vector<float>(out.begin() + 2050, out.end())));
        EXPECT_FALSE(FSOUND_IsPlaying(channel));
        FSOUND_Sample_Free(fromFile);
        FSOUND_Sample_Free(fromMemory);
    }
}

// Vorbis decodes to floats, which are read scaled by the source's own peak:
// tone.ogg peaks at half scale and plays at full scale, the same whether it
// is loaded as a sample (from memory or from its file) or played as a
// stream. The PCM tone beside it keeps its half scale.
TEST_F(FmodMixerTest, FloatSourcesPlayScaledToTheirPeakAsSamplesAndAsStreams)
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
    const std::vector<float> fromMemory = playSample(FSOUND_Sample_Load(
        FSOUND_FREE, reinterpret_cast<const char*>(bytes.data()), FSOUND_LOADMEMORY, 0, static_cast<int>(bytes.size())));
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
    EXPECT_NEAR(2.0f, peak(fromMemory) / peak(pcm), 0.1f);
}

TEST_F(FmodMixerTest, BadSourcesGiveNoSample)
{
    std::vector<unsigned char> garbage(512, 0x5A);
    std::vector<unsigned char> wav = MakeWav(100, 1000);
    std::string missing = std::string(PLINDOR_FIXTURES) + "/sound/missing.wav";
    EXPECT_EQ(nullptr, FSOUND_Sample_Load(FSOUND_FREE, missing.c_str(), 0, 0, 0));
    EXPECT_EQ(nullptr, FSOUND_Sample_Load(FSOUND_FREE, nullptr, 0, 0, 0));
    EXPECT_EQ(nullptr, FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(garbage.data()),
                                          FSOUND_LOADMEMORY, 0, static_cast<int>(garbage.size())));
    EXPECT_EQ(nullptr, FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()),
                                          FSOUND_LOADMEMORY, 0, 0));
    EXPECT_EQ(nullptr, FSOUND_Stream_Open(missing.c_str(), 0, 0, 0));
    EXPECT_EQ(nullptr, FSOUND_Stream_Open(reinterpret_cast<const char*>(garbage.data()), FSOUND_LOADMEMORY, 0,
                                          static_cast<int>(garbage.size())));
    EXPECT_EQ(-1, FSOUND_PlaySound(FSOUND_FREE, nullptr));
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
    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()),
                                               FSOUND_LOADMEMORY, 0, static_cast<int>(wav.size()));
    ASSERT_NE(nullptr, sample);
    wav.assign(wav.size(), 0);
    int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    ASSERT_GE(channel, 0);
    std::vector<float> out = Render(frames + 1000);
    EXPECT_EQ(frames, CountNonZero(out));
    EXPECT_FALSE(FSOUND_IsPlaying(channel));

    // Freed while its decoding may still run.
    wav = MakeWav(frames, 12000);
    FSOUND_SAMPLE* early = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()),
                                              FSOUND_LOADMEMORY, 0, static_cast<int>(wav.size()));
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
        FSOUND_SAMPLE* samples[2] = {
            FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), 0, 0, 0),
            FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(bytes.data()), FSOUND_LOADMEMORY, 0,
                               static_cast<int>(bytes.size()))};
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
    FSOUND_STREAM* stream =
        FSOUND_Stream_Open(reinterpret_cast<const char*>(cut.data()), FSOUND_LOADMEMORY, 0, static_cast<int>(cut.size()));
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
    auto load = [](const std::vector<unsigned char>& bytes) {
        return FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(bytes.data()), FSOUND_LOADMEMORY, 0,
                                  static_cast<int>(bytes.size()));
    };

    FSOUND_SAMPLE* atLimit = load(MakeWav(longest, 9000, slowRate));
    ASSERT_NE(nullptr, atLimit);
    EXPECT_EQ(FMOD_ERR_NONE, FSOUND_GetError());
    EXPECT_TRUE(FSOUND_Sample_WaitDecoded(atLimit));
    EXPECT_GE(FSOUND_PlaySound(FSOUND_FREE, atLimit), 0);
    FSOUND_Sample_Free(atLimit);

    EXPECT_EQ(nullptr, load(MakeWav(longest + 1, 9000, slowRate)));
    EXPECT_EQ(FMOD_ERR_MEMORY, FSOUND_GetError());
    EXPECT_EQ(nullptr, load(ReadFixture("claims-long.flac")));
    EXPECT_EQ(FMOD_ERR_MEMORY, FSOUND_GetError());
    EXPECT_EQ(nullptr, load(std::vector<unsigned char>(512, 0x5A)));
    EXPECT_EQ(FMOD_ERR_FILE_BAD, FSOUND_GetError());

    // Unknown lengths: the short one plays, the long one never does.
    FSOUND_SAMPLE* cut = load(ReadFixture("cut.ogg"));
    FSOUND_SAMPLE* cutLong = load(ReadFixture("limits/cut-long.ogg"));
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
    // A stream longer than its queue of buffers and a sample, as ramps, so
    // that a frame lost or repeated shows.
    auto ramp = [](int frames, int period, int scale) {
        std::vector<int16_t> values(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            values[static_cast<size_t>(i)] = static_cast<int16_t>((i % period) * scale - 8000);
        return testsupport::WavBytes(RATE, 1, values);
    };
    const std::vector<unsigned char> music = ramp(3 * 4 * 8192, 1600, 10);
    const std::vector<unsigned char> effect = ramp(9000, 300, 50);
    auto mix = [&](bool hold) {
        FSOUND_STREAM* stream = FSOUND_Stream_Open(reinterpret_cast<const char*>(music.data()), FSOUND_LOADMEMORY, 0,
                                                   static_cast<int>(music.size()));
        FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(effect.data()),
                                                   FSOUND_LOADMEMORY, 0, static_cast<int>(effect.size()));
        const int song = FSOUND_Stream_Play(FSOUND_FREE, stream);
        const int sound = FSOUND_PlaySound(FSOUND_FREE, sample);
        EXPECT_GE(song, 0);
        EXPECT_GE(sound, 0);
        std::vector<float> heard = Render(5000);
        if (hold) {
            EXPECT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 1));
            const long long before = MixerPassesForTesting();
            EXPECT_EQ(0, CountNonZero(Render(1000)));
            const long long held = MixerPassesForTesting();
            EXPECT_EQ(held, before + 1) << "the pause was not rendered";
            EXPECT_TRUE(FSOUND_SetVolume(song, 255));  // changes nothing heard
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(0, CountNonZero(Render(4000)));
            EXPECT_EQ(MixerPassesForTesting(), held) << "mixed while every sound was held";
            EXPECT_TRUE(FSOUND_IsPlaying(song));
            EXPECT_TRUE(FSOUND_IsPlaying(sound));
            EXPECT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 0));
        }
        const std::vector<float> rest = Render(40000);
        EXPECT_GT(MixerPassesForTesting(), 0);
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
    // Longer than the stream's queue of buffers, so it must be refilled.
    const int frames = 3 * 4 * 8192 + 123;
    std::vector<unsigned char> wav = MakeWav(frames, 12000);
    FSOUND_STREAM* stream =
        FSOUND_Stream_Open(reinterpret_cast<const char*>(wav.data()), FSOUND_LOADMEMORY, 0, static_cast<int>(wav.size()));
    ASSERT_NE(nullptr, stream);
    int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_GE(channel, 0);

    int sounded = 0;
    int rendered = 0;
    while (FSOUND_IsPlaying(channel) && rendered < frames * 2) {
        sounded += CountNonZero(Render(3000));
        rendered += 3000;
    }
    EXPECT_EQ(frames, sounded);
    EXPECT_FALSE(FSOUND_IsPlaying(channel));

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
    FSOUND_STREAM* stream =
        FSOUND_Stream_Open(reinterpret_cast<const char*>(wav.data()), FSOUND_LOADMEMORY, 0, static_cast<int>(wav.size()));
    int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    FSOUND_Close();
    ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
    // Pointers from before the close are no longer the library's.
    EXPECT_FALSE(FSOUND_IsPlaying(channel));
    EXPECT_EQ(-1, FSOUND_PlaySound(FSOUND_FREE, sample));
    EXPECT_EQ(-1, FSOUND_Stream_Play(FSOUND_FREE, stream));
    FSOUND_Sample_Free(sample);
    EXPECT_FALSE(FSOUND_Stream_Close(stream));
}

// A mono source plays on both channels at -4.5 dB (the centre of the
// output's panning) and a source at another rate is resampled linearly;
// a stereo source keeps its two channels as they are.
TEST_F(FmodMixerTest, MonoSoundsSitInTheCentreAndOtherRatesAreInterpolated)
{
    const std::vector<int16_t> ramp = {0, 1000, 2000, 3000, 4000};
    const std::vector<unsigned char> mono = testsupport::WavBytes(RATE / 2, 1, ramp);
    const std::vector<unsigned char> stereo = testsupport::WavBytes(RATE, 2, {8000, -4000, 8000, -4000});
    auto play = [&](const std::vector<unsigned char>& wav) {
        FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()),
                                                   FSOUND_LOADMEMORY, 0, static_cast<int>(wav.size()));
        EXPECT_GE(FSOUND_PlaySound(FSOUND_FREE, sample), 0);
        std::vector<float> out(24);
        EXPECT_EQ(RenderLoopbackForTesting(out.data(), 12), 12);
        FSOUND_Sample_Free(sample);
        return out;
    };
    const float centre = std::pow(10.0f, -4.5f / 20.0f);
    const std::vector<float> monoOut = play(mono);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(monoOut[2 * i], 500.0f * i / 32768.0f * centre, 1e-5f);  // halfway frames in between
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
    scratch.Write("a.wav", std::string(wav.begin(), wav.end()));
    std::filesystem::create_symlink(scratch.File("a.wav"), scratch.File("b.wav"));
    const std::string a = scratch.File("a.wav");
    const std::string b = scratch.File("b.wav");
    ASSERT_EQ(DecodedSoundsHeldForTesting(), 0u);
    std::vector<FSOUND_SAMPLE*> loaded;
    for (int i = 0; i < 2000; ++i) {
        loaded.push_back(FSOUND_Sample_Load(FSOUND_FREE, (i % 2 == 0 ? a : b).c_str(), 0, 0, 0));
        ASSERT_NE(loaded.back(), nullptr);
    }
    EXPECT_EQ(DecodedSoundsHeldForTesting(), 1u);
    std::vector<unsigned char> copy = wav;  // the same bytes elsewhere
    for (int i = 0; i < 2; ++i)
        loaded.push_back(FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(copy.data()), FSOUND_LOADMEMORY,
                                            0, static_cast<int>(copy.size())));
    EXPECT_EQ(DecodedSoundsHeldForTesting(), 2u);  // a memory source is told by its bytes
    std::vector<unsigned char> other = MakeWav(400, 9001);
    loaded.push_back(FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(other.data()), FSOUND_LOADMEMORY,
                                        0, static_cast<int>(other.size())));
    EXPECT_EQ(DecodedSoundsHeldForTesting(), 3u);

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
    EXPECT_EQ(DecodedSoundsHeldForTesting(), 0u);
}

// The moment of every call is a frame of the output's timeline: a sound
// starts, and ends, on the frame that matches the moment of the call, to
// the frame, however the calls fall between the feeder's passes.
std::atomic<double> g_now{0.0};
double FakeNow()
{
    return g_now.load();
}

TEST(FmodTimeline, EveryCallActsOnTheFrameOfItsMoment)
{
    setenv("PLINDOR_HEADLESS", "1", 1);
    SetMixerClockForTesting(FakeNow);
    g_now = 100.0;
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(IsLoopbackOutput());
    ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
    RecordMixEventsForTesting(true);
    const int frames = 400;
    std::vector<unsigned char> wav = MakeWav(frames, 1000);
    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()),
                                               FSOUND_LOADMEMORY, 0, static_cast<int>(wav.size()));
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
        g_now = 100.0 + call.at;
        if (call.kind == 0) {
            handles[static_cast<size_t>(call.sound)] = FSOUND_PlaySound(FSOUND_FREE, sample);
            ASSERT_GE(handles[static_cast<size_t>(call.sound)], 0);
        } else {
            EXPECT_EQ(FSOUND_IsPlaying(handles[static_cast<size_t>(call.sound)]) != 0, call.kind == 1);
        }
    }
    std::vector<int64_t> starts;
    std::vector<int64_t> ends;
    for (const MixEvent& event : TakeMixEventsForTesting())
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
    SetMixerClockForTesting(nullptr);
}

// The system's device, here OpenAL Soft's wave writer standing in for a
// sound card: every click reaches the device on the frame that matches the
// moment of its call, against the first, whatever the device's period. A
// machine too busy to run the feeder thread in time runs the device dry,
// which then starts again a longer lead ahead; its clicks cannot be judged
// by one lead, so a run where that happened judges nothing. A click whose
// call the test could not time (the thread was held up around it) is left
// out, and a run where most could not be timed judges nothing either.
TEST(FmodDevice, EverySoundReachesTheDeviceAtTheMomentOfItsCall)
{
    testsupport::ScratchDirectory scratch("device");
    const std::string recording = scratch.File("heard.wav");
    scratch.Write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + recording + "\n");
    setenv("ALSOFT_CONF", scratch.File("alsoft.conf").c_str(), 1);
    setenv("PLINDOR_HEADLESS", "0", 1);
    SetManualLoopbackForTesting(false);
    const int rate = 44100;
    ASSERT_TRUE(LoadSoundLibrary());
    if (IsLoopbackOutput()) {
        FreeSoundLibrary();
        GTEST_SKIP() << "OpenAL Soft's wave writer could not be opened";
    }
    ASSERT_TRUE(FSOUND_Init(rate, CHANNELS, 0));
    std::vector<unsigned char> wav = testsupport::WavBytes(rate, 1, std::vector<int16_t>(200, 20000));
    FSOUND_SAMPLE* click = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()),
                                              FSOUND_LOADMEMORY, 0, static_cast<int>(wav.size()));
    ASSERT_TRUE(FSOUND_Sample_WaitDecoded(click));
    // Clicks at uneven moments, each at least 30 ms after the last.
    const auto now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    std::vector<double> called;
    // A call reads the timeline's clock once it holds the mixer (which the
    // feeder thread may hold for a pass), then mixes up to that moment; one
    // that took no longer than half the tolerance is timed by its middle.
    std::vector<bool> timed;
    uint32_t seed = 12345;
    for (int i = 0; i < 24; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds(30000 + (seed >> 16) % 47000));
        const double before = now();
        ASSERT_GE(FSOUND_PlaySound(FSOUND_FREE, click), 0);
        const double after = now();
        called.push_back((before + after) / 2);
        timed.push_back(after - before <= 0.0005);
    }
    // Until the last click has been heard: the device takes frames in real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int restarts = DeviceRestartsForTesting();
    FSOUND_Close();
    FreeSoundLibrary();
    unsetenv("ALSOFT_CONF");
    unsetenv("PLINDOR_HEADLESS");

    std::vector<float> heard;
    int heardRate = 0;
    ASSERT_TRUE(testsupport::ReadWavFirstChannel(recording, heard, heardRate));
    ASSERT_EQ(heardRate, rate);
    if (restarts > 0)
        GTEST_SKIP() << "the machine stalled the device " << restarts << " times; its timing was not judged";
    std::vector<int64_t> onsets;
    for (size_t i = 0; i < heard.size(); ++i) {
        if (std::fabs(heard[i]) > 0.1f) {
            onsets.push_back(static_cast<int64_t>(i));
            i += 600;
        }
    }
    // Each heard click against its call, once the first timed click has set
    // where the calls fall on the recording.
    ASSERT_EQ(onsets.size(), called.size()) << "a click was not heard, or heard twice";
    const long timedCalls = std::count(timed.begin(), timed.end(), true);
    if (timedCalls < 8)
        GTEST_SKIP() << "the machine was too busy to time the calls (" << timedCalls << " of 24)";
    const size_t zeroAt = static_cast<size_t>(std::find(timed.begin(), timed.end(), true) - timed.begin());
    const double zero = onsets[zeroAt] - called[zeroAt] * rate;
    for (size_t i = 0; i < onsets.size(); ++i) {
        if (!timed[i])
            continue;
        const double off = std::fabs(onsets[i] - (zero + called[i] * rate));
        EXPECT_LE(off, rate / 1000.0) << "click " << i << " " << off << " frames off its call";
    }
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

TEST(FmodClockTest, WithoutAHandDrivenDeviceSoundsEndInRealTime)
{
    setenv("PLINDOR_HEADLESS", "1", 1);
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(IsLoopbackOutput());
    ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
    std::vector<unsigned char> wav = MakeWav(400, 1000);  // 50 ms
    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()),
                                               FSOUND_LOADMEMORY, 0, static_cast<int>(wav.size()));
    int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    EXPECT_EQ(0, RenderLoopbackForTesting(nullptr, 10));  // the clock drives it, not the test
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (FSOUND_IsPlaying(channel) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(FSOUND_IsPlaying(channel));
    FSOUND_Close();
    FreeSoundLibrary();
}

// The feeder thread of the clocked loopback device sleeps while every sound
// is held and wakes when one is resumed; the sound then plays on to its end.
TEST(FmodClockTest, TheFeederSleepsWhileEverySoundIsHeld)
{
    setenv("PLINDOR_HEADLESS", "1", 1);
    ASSERT_TRUE(LoadSoundLibrary());
    ASSERT_TRUE(IsLoopbackOutput());
    ASSERT_TRUE(FSOUND_Init(RATE, CHANNELS, 0));
    auto waitFor = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    };
    std::vector<unsigned char> wav = MakeWav(RATE / 2, 1000);  // half a second
    FSOUND_STREAM* stream =
        FSOUND_Stream_Open(reinterpret_cast<const char*>(wav.data()), FSOUND_LOADMEMORY, 0, static_cast<int>(wav.size()));
    const int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_GE(channel, 0);
    ASSERT_TRUE(FSOUND_SetPaused(FSOUND_ALL, 1));
    EXPECT_TRUE(waitFor([] { return FeederAsleepForTesting(); })) << "the feeder never slept";
    const long long asleep = MixerPassesForTesting();
    EXPECT_TRUE(FSOUND_SetVolume(channel, 200));  // changes nothing heard
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    EXPECT_TRUE(FeederAsleepForTesting());
    EXPECT_EQ(MixerPassesForTesting(), asleep);

    ASSERT_TRUE(FSOUND_SetPaused(channel, 0));
    EXPECT_TRUE(waitFor([asleep] { return MixerPassesForTesting() > asleep; })) << "the feeder did not wake";
    EXPECT_TRUE(waitFor([channel] { return !FSOUND_IsPlaying(channel); })) << "the stream did not play to its end";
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
    SetManualLoopbackForTesting(false);
    testing::internal::CaptureStderr();
    const bool loaded = LoadSoundLibrary();
    const std::string noise = testing::internal::GetCapturedStderr();
    const bool noDevice = SoundOutputHasNoDevice();
    if (loaded)
        FreeSoundLibrary();
    if (headless != nullptr)
        setenv("PLINDOR_HEADLESS", savedHeadless.c_str(), 1);
    else
        unsetenv("PLINDOR_HEADLESS");
    ASSERT_TRUE(loaded);
    if (!noDevice)
        GTEST_SKIP() << "this machine has an audio device";
    EXPECT_EQ(noise, "");
}
