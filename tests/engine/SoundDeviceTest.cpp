// The sound layer against a recording fake of the sound library, and (for the
// archive paths) against the real mixer on its hand-driven loopback device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "engine/ResourceHandle.h"
#include "engine/SoundDevice.h"
#include "tests/support/FmodRecorder.h"
#include "platform/fmod/FmodApi.h"
#include "tests/support/HandDrivenSound.h"
#include "tools/packarchive/ArchiveWriter.h"

namespace {

using Calls = std::vector<std::string>;

const std::string SOUND_DIR = std::string(PLINDOR_FIXTURES) + "/sound/";

class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeArchives();
        m_savedRate = GetSoundLibraryFormat().mixRate;
        m_savedChannels = GetSoundLibraryFormat().channels;
        GetSoundLibraryFormat().mixRate = 44100;
        GetSoundLibraryFormat().channels = 32;
        SetFmodApiForTesting(&fake);
    }
    void TearDown() override
    {
        CloseSoundDevice(device);
        CloseSoundDevice(other);
        SetFmodApiForTesting(nullptr);
        GetSoundLibraryFormat().mixRate = m_savedRate;
        GetSoundLibraryFormat().channels = m_savedChannels;
        FreeArchives();
    }

    // Opens the device and forgets the calls that took.
    void OpenQuietly(ResourceHandle& handle)
    {
        ASSERT_TRUE(OpenSoundDevice(handle));
        fake.TakeCalls();
    }

    SoundSample LoadedSample()
    {
        SoundSample sample;
        EXPECT_TRUE(LoadSample(device, sample, (SOUND_DIR + "tone.wav").c_str()));
        fake.TakeCalls();
        return sample;
    }

    static std::vector<int>& ChannelsOf(const ResourceHandle& handle)
    {
        return static_cast<CSoundDevice*>(handle.object)->m_channels;
    }

    CFmodRecorder fake;
    ResourceHandle device;
    ResourceHandle other;
    int m_savedRate = 0;
    int m_savedChannels = 0;
};

TEST_F(SoundDeviceTest, FirstDeviceLoadsAndInitialisesLastOneCloses)
{
    ASSERT_TRUE(OpenSoundDevice(device));
    EXPECT_TRUE(device.valid);
    EXPECT_EQ(Calls({"LoadLibrary", "Init 44100 32 0"}), fake.TakeCalls());
    EXPECT_FALSE(OpenSoundDevice(device));  // already holds one
    ASSERT_TRUE(OpenSoundDevice(other));
    EXPECT_EQ(Calls(), fake.TakeCalls());

    CloseSoundDevice(device);
    EXPECT_FALSE(device.valid);
    EXPECT_EQ(Calls(), fake.TakeCalls());
    CloseSoundDevice(device);  // not valid: nothing
    CloseSoundDevice(other);
    EXPECT_EQ(Calls({"Close", "FreeLibrary"}), fake.TakeCalls());

    // A later opening starts the library again.
    ASSERT_TRUE(OpenSoundDevice(device));
    EXPECT_EQ(Calls({"LoadLibrary", "Init 44100 32 0"}), fake.TakeCalls());
}

TEST_F(SoundDeviceTest, OpeningFailsWhenTheLibraryCannotLoad)
{
    fake.loadLibraryResult = false;
    EXPECT_FALSE(OpenSoundDevice(device));
    EXPECT_FALSE(device.valid);
    EXPECT_EQ(Calls({"LoadLibrary failed"}), fake.TakeCalls());

    // Nothing works on the missing device, and nothing reaches the library.
    SoundSample sample;
    SoundStream stream;
    EXPECT_FALSE(LoadSample(device, sample, (SOUND_DIR + "tone.wav").c_str()));
    EXPECT_FALSE(CreateStream(device, stream, "x.ogg"));
    PlayStream(device, stream, -1);
    PauseSoundDevice(device);
    UpdateSoundDevice(device);
    EXPECT_EQ(Calls(), fake.TakeCalls());
}

TEST_F(SoundDeviceTest, WithoutChannelsEveryOpeningInitialisesAgain)
{
    GetSoundLibraryFormat().channels = 0;
    GetSoundLibraryFormat().mixRate = 22050;
    ASSERT_TRUE(OpenSoundDevice(device));
    ASSERT_TRUE(OpenSoundDevice(other));
    EXPECT_EQ(Calls({"Init 22050 0 0", "Init 22050 0 0"}), fake.TakeCalls());
    CloseSoundDevice(device);
    CloseSoundDevice(other);
    EXPECT_EQ(Calls({"Close"}), fake.TakeCalls());
}

TEST_F(SoundDeviceTest, PlaySampleChoosesTheCallsByLoopModeAndVolume)
{
    OpenQuietly(device);
    SoundSample sample = LoadedSample();
    fake.sampleRates["S1"] = 22050;
    const struct {
        int loopMode;
        int volume;
        Calls calls;  // H stands for the handle the fake gives out
    } cases[] = {
        {1, -1, {"PlaySound -1 S1 -> H"}},
        {1, 128, {"PlaySoundEx -1 S1 null paused -> H", "SetVolume H 128", "SetPaused H 0"}},
        {2, -1, {"PlaySoundEx -1 S1 null paused -> H", "SetLoopMode H 2", "SetPaused H 0"}},
        {2, 0, {"PlaySoundEx -1 S1 null paused -> H", "SetVolume H 0", "SetLoopMode H 2", "SetPaused H 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "loop " << c.loopMode << " volume " << c.volume);
        const int handle = fake.nextChannel;
        const std::string h = std::to_string(handle);
        Calls expected;
        for (std::string line : c.calls) {
            for (size_t at = line.find('H'); at != std::string::npos; at = line.find('H', at + h.size()))
                line.replace(at, 1, h);
            expected.push_back(line);
        }
        PlaySample(device, sample, c.loopMode, c.volume);
        EXPECT_EQ(expected, fake.TakeCalls());
        // The whole handle is kept, generation bits included.
        EXPECT_EQ(handle, sample.channel);
        EXPECT_EQ(handle, ChannelsOf(device).back());
    }
    EXPECT_EQ(4u, ChannelsOf(device).size());

    // A play that gets no channel changes nothing and sets nothing up.
    const int before = sample.channel;
    fake.failPlays = 2;
    PlaySample(device, sample, 1, -1);
    PlaySample(device, sample, 2, 100);
    EXPECT_EQ(Calls({"PlaySound -1 S1 -> -1", "PlaySoundEx -1 S1 null paused -> -1"}), fake.TakeCalls());
    EXPECT_EQ(before, sample.channel);
    EXPECT_EQ(4u, ChannelsOf(device).size());

    // An invalid record plays nothing.
    SoundSample empty;
    PlaySample(device, empty, 1, -1);
    EXPECT_EQ(Calls(), fake.TakeCalls());
}

// A sound set to follow another on the library's clock: it starts paused,
// gets its volume, loop mode and clock before it is heard, belongs to the
// device (so that it pauses with it) and leaves its record alone until the
// record takes it; where a record's pass ends comes from its channel.
TEST_F(SoundDeviceTest, ASoundSetToFollowAnotherStartsOnTheClockAndWaitsForItsRecord)
{
    OpenQuietly(device);
    SoundSample sample = LoadedSample();
    EXPECT_EQ(GetSampleEndClock(sample), -1);  // never played
    PlaySample(device, sample, 2, -1);
    const int playing = sample.channel;
    fake.endClocks[playing] = 88200;
    fake.TakeCalls();
    EXPECT_EQ(GetSampleEndClock(sample), 88200);

    const int handle = fake.nextChannel;
    const std::string h = std::to_string(handle);
    EXPECT_EQ(PlaySampleAt(device, sample, 2, 200, 88200), handle);
    EXPECT_EQ(Calls({"GetEndClock " + std::to_string(playing), "PlaySoundEx -1 S1 null paused -> " + h,
                     "SetVolume " + h + " 200", "SetLoopMode " + h + " 2", "SetStartClock " + h + " 88200",
                     "SetPaused " + h + " 0"}),
              fake.TakeCalls());
    EXPECT_EQ(sample.channel, playing);  // the record still plays its pass
    EXPECT_EQ(ChannelsOf(device).back(), handle);
    TakeSampleChannel(sample, handle);
    EXPECT_EQ(sample.channel, handle);

    // Stopped, it is gone from the device at its next update.
    StopSampleChannel(device, handle);
    EXPECT_EQ(Calls({"StopSound " + h}), fake.TakeCalls());
    UpdateSoundDevice(device);
    EXPECT_EQ(std::count(ChannelsOf(device).begin(), ChannelsOf(device).end(), handle), 0);

    // No clock, no record or no channel: nothing is played.
    SoundSample empty;
    EXPECT_EQ(PlaySampleAt(device, empty, 1, -1, 100), -1);
    EXPECT_EQ(PlaySampleAt(device, sample, 1, -1, -1), -1);
    fake.failPlays = 1;
    EXPECT_EQ(PlaySampleAt(device, sample, 1, -1, 100), -1);
    EXPECT_EQ(GetSampleEndClock(empty), -1);
}

TEST_F(SoundDeviceTest, SamplesLoadFromThePathTheLookupFound)
{
    OpenQuietly(device);
    ASSERT_TRUE(AddSearchPath(SOUND_DIR.c_str()));
    SoundSample sample;
    ASSERT_TRUE(LoadSample(device, sample, "Base\\Sounds\\tone.wav"));
    EXPECT_EQ(Calls({"Sample_Load -1 " + SOUND_DIR + "tone.wav 0 0 0"}), fake.TakeCalls());
    EXPECT_TRUE(sample.valid);
    EXPECT_EQ(-1, sample.channel);
    EXPECT_EQ("S1", fake.NameOf(sample.sample));

    SoundSample missing;
    EXPECT_FALSE(LoadSample(device, missing, "Base\\Sounds\\nowhere.wav"));
    EXPECT_EQ(Calls(), fake.TakeCalls());
    EXPECT_FALSE(missing.valid);

    fake.sampleLoadResult = false;
    SoundSample refused;
    EXPECT_FALSE(LoadSample(device, refused, "tone.ogg"));
    EXPECT_FALSE(refused.valid);
    fake.TakeCalls();

    FreeSample(device, sample);
    EXPECT_EQ(Calls({"Sample_Free S1"}), fake.TakeCalls());
    EXPECT_FALSE(sample.valid);
    EXPECT_EQ(nullptr, sample.sample);
    FreeSample(device, sample);  // already freed
    EXPECT_EQ(Calls(), fake.TakeCalls());
}

// Every record is loaded by the library on its own, from the path the
// lookup found (a search path's, for a name not on disk), and freed on its
// own: what one file's records share is the library's business.
TEST_F(SoundDeviceTest, EveryRecordLoadsAndFreesItsOwnSample)
{
    OpenQuietly(device);
    OpenQuietly(other);
    ASSERT_TRUE(AddSearchPath(SOUND_DIR.c_str()));
    SoundSample records[4];
    ASSERT_TRUE(LoadSample(device, records[0], "tone.wav"));
    ASSERT_TRUE(LoadSample(device, records[1], "Mods\\Any\\tone.wav"));  // found along the search path
    ASSERT_TRUE(LoadSample(device, records[2], "tone.ogg"));
    ASSERT_TRUE(LoadSample(other, records[3], "tone.wav"));
    EXPECT_EQ(Calls({"Sample_Load -1 " + SOUND_DIR + "tone.wav 0 0 0", "Sample_Load -1 " + SOUND_DIR + "tone.wav 0 0 0",
                     "Sample_Load -1 " + SOUND_DIR + "tone.ogg 0 0 0", "Sample_Load -1 " + SOUND_DIR + "tone.wav 0 0 0"}),
              fake.TakeCalls());
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(records[0].sample, records[i].sample) << i;

    for (SoundSample& record : records)
        FreeSample(device, record);
    EXPECT_EQ(Calls({"Sample_Free S1", "Sample_Free S2", "Sample_Free S3", "Sample_Free S4"}), fake.TakeCalls());
    for (const SoundSample& record : records)
        EXPECT_FALSE(record.valid);

    // A file the library refuses (too long, or no sound) gives no record.
    fake.sampleLoadResult = false;
    SoundSample refused;
    EXPECT_FALSE(LoadSample(device, refused, "tone.flac"));
    EXPECT_FALSE(refused.valid);
}

// The wait before a timed start: a record's wait asks the library to finish
// its decoding; a record that holds no sample asks nothing. A decoding the
// library refuses leaves the record as a failed load leaves it: freed and
// not valid, so that it plays nothing.
TEST_F(SoundDeviceTest, FinishingALoadWaitsForItsSampleAndDropsARefusedOne)
{
    OpenQuietly(device);
    SoundSample record = LoadedSample();
    EXPECT_TRUE(FinishSampleLoad(device, record));
    EXPECT_EQ(Calls({"Sample_WaitDecoded S1"}), fake.TakeCalls());
    EXPECT_TRUE(record.valid);
    FreeSample(device, record);
    fake.TakeCalls();
    EXPECT_FALSE(FinishSampleLoad(device, record));
    EXPECT_EQ(Calls(), fake.TakeCalls());

    SoundSample refused = LoadedSample();
    fake.refusedDecodes.insert("S2");
    EXPECT_FALSE(FinishSampleLoad(device, refused));
    EXPECT_EQ(Calls({"Sample_WaitDecoded S2", "Sample_Free S2"}), fake.TakeCalls());
    EXPECT_FALSE(refused.valid);
    EXPECT_EQ(refused.sample, nullptr);
    PlaySample(device, refused, 1, -1);
    EXPECT_EQ(PlaySampleAt(device, refused, 1, -1, 100), -1);
    EXPECT_EQ(Calls(), fake.TakeCalls());
}

TEST_F(SoundDeviceTest, FinishedChannelsAreDroppedAndForgotten)
{
    OpenQuietly(device);
    SoundSample a = LoadedSample();
    SoundSample b = LoadedSample();
    SoundSample never = LoadedSample();
    PlaySample(device, a, 1, -1);
    PlaySample(device, b, 1, -1);
    fake.Finish(a.channel);
    fake.TakeCalls();

    UpdateSoundDevice(device);
    EXPECT_EQ(std::vector<int>({b.channel}), ChannelsOf(device));
    RefreshSampleChannel(a);
    RefreshSampleChannel(b);
    fake.TakeCalls();
    RefreshSampleChannel(never);
    EXPECT_EQ(Calls(), fake.TakeCalls());  // never played: not asked
    EXPECT_EQ(-1, GetSampleChannel(a));
    EXPECT_EQ(b.channel, GetSampleChannelOf(&b));
    EXPECT_EQ(-1, GetSampleChannelOf(&never));
    EXPECT_EQ(-1, GetSampleChannelOf(nullptr));
}

TEST_F(SoundDeviceTest, PauseAndResumeOneDevice)
{
    OpenQuietly(device);
    SoundSample sample = LoadedSample();
    PlaySample(device, sample, 1, -1);
    const int finished = sample.channel;
    PlaySample(device, sample, 1, -1);
    const int playing = sample.channel;
    fake.Finish(finished);
    fake.TakeCalls();

    PauseSoundDevice(device);
    const std::string p = std::to_string(playing);
    EXPECT_EQ(Calls({"IsPlaying " + std::to_string(finished), "IsPlaying " + p, "SetPaused " + p + " 1"}),
              fake.TakeCalls());
    EXPECT_EQ(std::vector<int>({playing}), ChannelsOf(device));
    EXPECT_TRUE(static_cast<CSoundDevice*>(device.object)->m_paused);

    ResumeSoundDevice(device);
    EXPECT_EQ(Calls({"SetPaused " + p + " 0"}), fake.TakeCalls());
    EXPECT_FALSE(static_cast<CSoundDevice*>(device.object)->m_paused);
}

TEST_F(SoundDeviceTest, MinimisingWhileTheGameIsPausedKeepsItsPause)
{
    OpenQuietly(device);  // the menu
    OpenQuietly(other);   // the game
    SoundSample music = LoadedSample();
    SoundSample song = LoadedSample();
    PlaySample(device, music, 2, -1);
    PlaySample(other, song, 2, -1);
    const std::string m = std::to_string(music.channel);
    const std::string s = std::to_string(song.channel);
    PauseSoundDevice(other);  // the player paused the game
    fake.TakeCalls();

    PauseAllSound();
    EXPECT_EQ(Calls({"IsPlaying " + m, "SetPaused " + m + " 1"}), fake.TakeCalls());
    ResumeAllSound();
    EXPECT_EQ(Calls({"SetPaused " + m + " 0"}), fake.TakeCalls());
    EXPECT_EQ(1u, fake.paused.count(song.channel));
    EXPECT_EQ(0u, fake.paused.count(music.channel));
    ResumeAllSound();  // forgotten after the first resume
    EXPECT_EQ(Calls(), fake.TakeCalls());

    // A device closed while paused by the window is not resumed later.
    PauseAllSound();
    CloseSoundDevice(device);
    fake.TakeCalls();
    ResumeAllSound();
    EXPECT_EQ(Calls(), fake.TakeCalls());
}

TEST_F(SoundDeviceTest, LoopModeChangesWhileTheChannelIsPaused)
{
    OpenQuietly(device);
    SoundSample sample = LoadedSample();
    PlaySample(device, sample, 2, -1);
    const std::string h = std::to_string(sample.channel);
    fake.TakeCalls();

    SetSampleLoopMode(sample, 1);
    EXPECT_EQ(Calls({"GetPaused " + h, "SetPaused " + h + " 1", "SetLoopMode " + h + " 1", "SetPaused " + h + " 0"}),
              fake.TakeCalls());

    FSOUND_SetPaused(sample.channel, 1);
    fake.TakeCalls();
    SetSampleLoopMode(sample, 2);
    EXPECT_EQ(Calls({"GetPaused " + h, "SetLoopMode " + h + " 2"}), fake.TakeCalls());

    SoundSample empty;
    SetSampleLoopMode(empty, 1);
    EXPECT_EQ(Calls(), fake.TakeCalls());
}

TEST_F(SoundDeviceTest, StreamsOpenAtTheirFirstPlay)
{
    OpenQuietly(device);
    ASSERT_TRUE(AddSearchPath(SOUND_DIR.c_str()));
    SoundStream found;
    SoundStream nowhere;
    ASSERT_TRUE(CreateStream(device, found, "Base\\Music\\tone.ogg"));
    ASSERT_TRUE(CreateStream(device, nowhere, "Base\\Music\\nowhere.ogg"));
    EXPECT_EQ(Calls(), fake.TakeCalls());
    EXPECT_TRUE(found.valid);
    EXPECT_EQ(nullptr, found.stream);

    PlayStream(device, found, 90);
    std::string first = std::to_string(found.channel);
    EXPECT_EQ(Calls({"Stream_Open " + SOUND_DIR + "tone.ogg 0 0 0", "Stream_Play -1 T1 -> " + first,
                     "SetVolume " + first + " 90"}),
              fake.TakeCalls());
    // Played again without a stop: a second channel of the same stream.
    PlayStream(device, found, -1);
    std::string second = std::to_string(found.channel);
    EXPECT_EQ(Calls({"Stream_Play -1 T1 -> " + second}), fake.TakeCalls());
    EXPECT_EQ(2u, ChannelsOf(device).size());

    StopStream(device, found);
    EXPECT_EQ(-1, found.channel);
    PlayStream(device, found, -1);
    EXPECT_EQ(Calls({"Stream_Stop T1", "Stream_Play -1 T1 -> " + std::to_string(found.channel)}), fake.TakeCalls());

    // Found nowhere, the name goes to the library as it is; refused, the
    // record stays unopened and the next play tries again.
    fake.streamOpenResult = false;
    PlayStream(device, nowhere, -1);
    PlayStream(device, nowhere, -1);
    EXPECT_EQ(Calls({"Stream_Open Base\\Music\\nowhere.ogg 0 0 0", "Stream_Open Base\\Music\\nowhere.ogg 0 0 0"}),
              fake.TakeCalls());
    EXPECT_EQ(nullptr, nowhere.stream);

    // Opened ahead of its play, a stream plays without opening again.
    fake.streamOpenResult = true;
    SoundStream ahead;
    ASSERT_TRUE(CreateStream(device, ahead, "tone.wav"));
    EXPECT_TRUE(OpenStream(device, ahead));
    EXPECT_TRUE(OpenStream(device, ahead));
    EXPECT_EQ(Calls({"Stream_Open " + SOUND_DIR + "tone.wav 0 0 0"}), fake.TakeCalls());
    PlayStream(device, ahead, -1);
    EXPECT_EQ(Calls({"Stream_Play -1 T2 -> " + std::to_string(ahead.channel)}), fake.TakeCalls());
    CloseStream(device, ahead);
    fake.TakeCalls();

    CloseStream(device, found);
    CloseStream(device, nowhere);
    EXPECT_EQ(Calls({"Stream_Close T1"}), fake.TakeCalls());
    EXPECT_EQ(nullptr, found.stream);
    EXPECT_EQ(-1, found.channel);
}

// Archived sounds reach the library as bytes: samples are copied by it, a
// stream plays from the record's own copy after the entry is closed.
TEST(SoundArchiveTest, ArchivedSampleAndStreamPlayOnTheMixer)
{
    FreeArchives();
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildArchive({{SOUND_DIR + "tone.wav", ""}, {SOUND_DIR + "tone.flac", ""}}, PackLayout(), image,
                             error))
        << error;
    ArchiveSource source;
    source.image = image.data();
    source.size = static_cast<uint32_t>(image.size());
    ASSERT_TRUE(ParseArchive(source, "1"));

    const int savedChannels = GetSoundLibraryFormat().channels;
    const int savedRate = GetSoundLibraryFormat().mixRate;
    GetSoundLibraryFormat().channels = 4;
    GetSoundLibraryFormat().mixRate = 8000;
    testsupport::HandDrivenSound sound;
    ResourceHandle device;
    ASSERT_TRUE(OpenSoundDevice(device));
    ASSERT_EQ(FSOUND_GetOutput(), FSOUND_OUTPUT_NOSOUND);

    SoundSample sample;
    SoundStream stream;
    ASSERT_TRUE(LoadSample(device, sample, "Base\\Archived\\TONE.WAV"));
    ASSERT_TRUE(CreateStream(device, stream, "Base\\Archived\\tone.flac"));
    PlayStream(device, stream, -1);
    ASSERT_NE(nullptr, stream.memoryCopy);
    ASSERT_GE(stream.channel, 0);
    PlaySample(device, sample, 1, 255);
    ASSERT_GE(sample.channel, 0);

    std::vector<float> mixed = sound.Render(1000);
    float loudest = 0.0f;
    for (float value : mixed)
        loudest = std::max(loudest, std::fabs(value));
    EXPECT_GT(loudest, 0.3f);  // both tones at once
    EXPECT_TRUE(FSOUND_IsPlaying(stream.channel));
    mixed = sound.Render(1100);
    UpdateSoundDevice(device);
    RefreshSampleChannel(sample);
    EXPECT_TRUE(static_cast<CSoundDevice*>(device.object)->m_channels.empty());
    EXPECT_EQ(-1, sample.channel);

    FreeSample(device, sample);
    CloseStream(device, stream);
    EXPECT_EQ(nullptr, stream.memoryCopy);
    CloseSoundDevice(device);
    GetSoundLibraryFormat().channels = savedChannels;
    GetSoundLibraryFormat().mixRate = savedRate;
    FreeArchives();
}

}  // namespace
