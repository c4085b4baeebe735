#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "../support/ImageTestStack.h"
#include "MenuTestSupport.h"
#include "app/Application.h"
#include "engine/SoundDevice.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/SoundMixer.h"
#include "tests/support/AudioDriver.h"
#include "tests/support/HandDrivenSound.h"
#include "tests/support/ScratchDirectory.h"

namespace {

class SongProgression : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetSoundLibraryFormat().channels = 32;
        GetSoundLibraryFormat().mixRate = 44100;
        // In a folder of its own: cases running side by side share the current directory.
        wav = folder.Path() + "/song-part.wav";
        ASSERT_TRUE(WriteWav(wav, 4410));  // 0.1 s: five steps of 0.02 s
        screen = std::make_unique<TestGameScreen>(8);
        ASSERT_TRUE(OpenSoundDevice(screen->m_soundDevice));
    }
    void TearDown() override
    {
        screen.reset();
        GetSoundLibraryFormat().channels = 0;
    }
    void AddPart(int loop, int animup = 0, const std::string& file = "")
    {
        const int index = screen->AddSound((file.empty() ? wav : file).c_str());
        ASSERT_GE(index, 0);
        SongPart part;
        part.sample = &screen->m_samples[static_cast<size_t>(index)];
        part.loop = loop;
        part.animup = animup;
        parts.push_back(part);
        screen->m_song.SetParts(parts);
    }
    // One fixed step of the sound and the song check, the sound device
    // advanced by exactly one step of audio (kept in `heard`).
    void Step()
    {
        Hear(sound.Render(882));
        screen->CGameModule::Update(0.02f);
        screen->StepSong();
    }
    void Hear(const std::vector<float>& mixed) { heard.insert(heard.end(), mixed.begin(), mixed.end()); }
    // The frames heard (interleaved stereo).
    size_t Frames() const { return heard.size() / 2; }
    // Which frame of which counting part frame `i` holds (see
    // WriteCountingPart), whatever the gain it was heard at; 0 for silence.
    int CountAt(size_t i) const
    {
        const float flat = heard[2 * i + 1];
        return flat > 1e-6f ? static_cast<int>(std::lround(heard[2 * i] / flat * 16000.0f)) : 0;
    }
    testsupport::HandDrivenSound sound;
    testsupport::ScratchDirectory folder;
    std::string wav;
    std::unique_ptr<TestGameScreen> screen;
    std::vector<SongPart> parts;
    std::vector<float> heard;
};

// A stereo part whose every frame tells which part and which frame it is:
// `sign` x (`base` + the frame's place) on the left, and a flat right channel
// that tells the gain the frame was heard at (a pause fades a part out and
// in), so the mixed output can be read back.
bool WriteCountingPart(const std::string& path, int frames, int sign, int base = 1000)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        samples[2 * size_t(i)] = static_cast<int16_t>(sign * (base + i));
        samples[2 * size_t(i) + 1] = 16000;
    }
    return testsupport::WriteWavFile(path, 44100, 2, samples);
}

// Every strip image is drawn wherever the scroll has put it, with no clip:
// three parts on, the part wholly left of the screen is culled by its own
// image and the one across the screen's edge is drawn whole.
TEST(SongStrip, DrawsEveryImageWithoutAClip)
{
    imagetest::GraphicsStack stack;
    ASSERT_TRUE(stack.Ready());
    SongProgress song;
    for (int i = 0; i < 4; ++i) {
        ImageDesc desc;
        desc.left = 180 + i * 160;
        desc.top = 700;
        desc.right = desc.left + 154;
        desc.bottom = 732;
        desc.colour = 0xFFFFFFFFu;
        desc.flags = IMAGE_QUAD;
        CImage* image = new CImage();
        image->Create(desc);
        song.Strip().AddImage(image);
    }
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "at its start" : "three parts on");
        ASSERT_EQ(stack.Renderer()->BeginFrame(), 0);
        D3D8ClearCalls();
        song.Strip().Render();
        EXPECT_EQ(D3D8GetCallsOfKind(D3D8_CALL_SET_VIEWPORT).size(), 0u);
        EXPECT_EQ(D3D8CountCalls(D3D8_CALL_DRAW_INDEXED_PRIMITIVE), frame == 0 ? 4u : 3u);
        stack.Renderer()->EndFrame();
        for (CImage* image : song.Strip().Images())
            image->MoveBy(-3 * 160, 0, true);
    }
    song.Strip().DeleteImages();
}

}  // namespace

TEST_F(SongProgression, ALoopingPartEndsAfterItsPassOnceAdvanceIsRequested)
{
    AddPart(1);
    AddPart(1);
    FallSpeed = 100.0f;
    screen->m_song.Start(screen->m_soundDevice);
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_EQ(screen->m_song.Index(), 0);  // keeps looping without a request
    screen->m_song.RequestAdvance(screen->m_soundDevice);
    screen->m_song.RequestAdvance(screen->m_soundDevice);  // a second request changes nothing
    int steps = 0;
    while (screen->m_song.Index() == 0 && steps < 50) {
        Step();
        ++steps;
    }
    EXPECT_EQ(screen->m_song.Index(), 1);
    EXPECT_LE(steps, 7);  // at most one pass of five steps, plus the check
    EXPECT_EQ(screen->m_song.Level(), 1);

    // Past the last part the level rises and the song starts again.
    screen->m_song.RequestAdvance(screen->m_soundDevice);
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(screen->m_song.Index(), 0);
    EXPECT_EQ(screen->m_song.Level(), 2);
    EXPECT_EQ(FallSpeed, 120.0f);  // exactly: 100 x 1.2 in double, stored as float
    screen->m_song.RequestAdvance(screen->m_soundDevice);
    for (int i = 0; i < 10; ++i)
        Step();
    screen->m_song.RequestAdvance(screen->m_soundDevice);
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(screen->m_song.Level(), 3);
    EXPECT_EQ(FallSpeed, 144.0f);
}

TEST_F(SongProgression, OncePartsMoveOnByThemselvesAndRevealLayers)
{
    AddPart(0, 1);
    AddPart(0, 5);
    for (int i = 0; i < 3; ++i)
        screen->m_backgroundLayers.push_back(new CImage());
    screen->m_song.Start(screen->m_soundDevice);
    for (int i = 0; i < 8; ++i)
        Step();
    EXPECT_EQ(screen->m_song.Index(), 1);
    EXPECT_EQ(screen->m_revealedLayers, 2);  // 0 + 5, clamped to the last layer
    for (int i = 0; i < 8; ++i)
        Step();
    EXPECT_EQ(screen->m_song.Level(), 2);
    for (CImage* image : screen->m_backgroundLayers)
        delete image;
    screen->m_backgroundLayers.clear();
}

TEST_F(SongProgression, ASongWithoutPartsNeverLevelsUp)
{
    FallSpeed = 100.0f;
    screen->m_song.Start(screen->m_soundDevice);
    screen->m_song.RequestAdvance(screen->m_soundDevice);
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_EQ(screen->m_song.Level(), 1);
    EXPECT_FALSE(screen->m_song.Started());
    EXPECT_EQ(screen->m_revealedLayers, -1);  // no layers: nothing is drawn
    EXPECT_EQ(FallSpeed, 100.0f);
}

TEST(SongStrip, ScrollsExactlyOnePartWidth)
{
    CSongStrip song;
    song.SetPartWidth(50);
    song.SetScale(0.78125f);  // 800 x 600: 39.0625 pixels per part
    CImage* strip = new CImage();
    song.AddImage(strip);
    const float before = strip->GetX();
    song.StartScroll();
    float elapsed = 0.0f;
    for (int tick = 0; tick < 13; ++tick) {
        elapsed += 0.02f;
        ScrollSongStrip(0.02f, elapsed, &song);
    }
    EXPECT_FLOAT_EQ(strip->GetX() - before, -39.0f);
    EXPECT_EQ(song.Scroll(), 0.0f);
    EXPECT_FALSE(song.Scrolling());
    song.DeleteImages();
}

// The part that follows sounds from the frame after the last of the part
// before: nothing of either is skipped and no silence comes between them,
// however the parts' ends fall against the steps (4000 frames: mid-step),
// and the step that sees the end still moves the song on.
TEST_F(SongProgression, EachPartFollowsTheLastFrameOfThePartBefore)
{
    const std::string first = folder.Path() + "/first.wav";
    const std::string second = folder.Path() + "/second.wav";
    ASSERT_TRUE(WriteCountingPart(first, 4000, 1));
    ASSERT_TRUE(WriteCountingPart(second, 3000, -1));
    AddPart(1, 0, first);
    AddPart(0, 0, second);
    screen->m_song.Start(screen->m_soundDevice);
    for (int i = 0; i < 7; ++i)
        Step();
    screen->m_song.RequestAdvance(screen->m_soundDevice);
    int steps = 0;
    while (screen->m_song.Index() == 0 && steps < 20) {
        Step();
        ++steps;
    }
    ASSERT_EQ(screen->m_song.Index(), 1);
    for (int i = 0; i < 10; ++i)
        Step();
    // The whole output, read back: the first part's frames in order, pass
    // after pass, then the second's from its first, then (past the last part,
    // the song starting again) the first's again.
    std::vector<int> counts;
    for (size_t i = 0; i < Frames(); ++i)
        counts.push_back(CountAt(i));
    size_t at = 0;
    int passes = 0;
    for (; at < counts.size() && counts[at] > 0; ++at) {
        ASSERT_EQ(counts[at], 1000 + static_cast<int>(at % 4000)) << "frame " << at;
        passes = static_cast<int>(at / 4000) + 1;
    }
    EXPECT_GE(passes, 2);
    ASSERT_EQ(at % 4000, 0u) << "the first part was cut short";
    for (int i = 0; i < 3000; ++i, ++at) {
        ASSERT_LT(at, counts.size());
        ASSERT_EQ(counts[at], -(1000 + i)) << "frame " << i << " of the second part, at " << at;
    }
    ASSERT_LT(at, counts.size());
    EXPECT_EQ(counts[at], 1000) << "the song did not start again at once";
    EXPECT_EQ(screen->m_song.Level(), 2);
}

// A pause between the part being set to follow and the end of the part
// before keeps them together. A game that ends drops the part that was to
// follow while it still waits for its start (also when a pause has moved
// that start past where it was first set), and the music ends with the part
// it was in; once the part that follows has begun, it plays out to its end.
// The game's end comes where the game's step has it: after the step's
// sound update, before its song check.
TEST_F(SongProgression, APauseKeepsThePartsTogetherAndTheGamesEndDropsOnlyANextPartNotYetBegun)
{
    const std::string first = folder.Path() + "/first.wav";
    const std::string second = folder.Path() + "/second.wav";
    ASSERT_TRUE(WriteCountingPart(first, 4000, 1));
    ASSERT_TRUE(WriteCountingPart(second, 3000, -1));
    enum class End { None, BeforeTheNext, AfterAPause, OnceTheNextBegan };
    const struct {
        const char* what;
        bool pause;  // five steps of pause once the next part is set
        End end;
    } cases[] = {
        {"paused", true, End::None},
        {"game over before the next part", false, End::BeforeTheNext},
        {"game over past the first start, which the pause moved", true, End::AfterAPause},
        {"game over once the next part began", false, End::OnceTheNextBegan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        parts.clear();
        screen = std::make_unique<TestGameScreen>(8);
        ASSERT_TRUE(OpenSoundDevice(screen->m_soundDevice));
        AddPart(1, 0, first);
        AddPart(0, 0, second);
        screen->m_song.Start(screen->m_soundDevice);
        Step();
        screen->m_song.RequestAdvance(screen->m_soundDevice);
        Step();
        const int following = screen->m_song.FollowingChannel();
        ASSERT_GE(following, 0);
        const long long firstStart = GetSampleEndClock(*parts[0].sample);
        ASSERT_GT(firstStart, FSOUND_GetMixClock());
        if (c.pause) {
            PauseSoundDevice(screen->m_soundDevice);
            for (int i = 0; i < 5; ++i)
                Step();
            ResumeSoundDevice(screen->m_soundDevice);
        }
        const auto gameOver = [&] {
            screen->CGameModule::Update(0.02f);
            screen->m_song.Halt(screen->m_soundDevice);
            screen->StepSong();
        };
        if (c.end == End::BeforeTheNext) {
            gameOver();
        } else if (c.end == End::AfterAPause) {
            while (FSOUND_GetMixClock() <= firstStart)
                Step();
            ASSERT_FALSE(SampleChannelBegun(following));
            ASSERT_GE(GetSampleChannelOf(parts[0].sample), 0);
            gameOver();
        } else if (c.end == End::OnceTheNextBegan) {
            // The step in which the part before ends and the next begins.
            for (int i = 0; i < 10 && GetSampleChannelOf(parts[0].sample) >= 0; ++i) {
                Hear(sound.Render(882));
                screen->CGameModule::Update(0.02f);
                if (GetSampleChannelOf(parts[0].sample) >= 0)
                    screen->StepSong();
            }
            ASSERT_EQ(GetSampleChannelOf(parts[0].sample), -1);
            ASSERT_EQ(screen->m_song.Index(), 0);
            ASSERT_TRUE(SampleChannelBegun(following));
            screen->m_song.Halt(screen->m_soundDevice);
            screen->StepSong();
            EXPECT_EQ(GetSampleChannelOf(parts[1].sample), following) << "the part that plays out has no record";
        }
        for (int i = 0; i < 12; ++i)
            Step();
        std::vector<int> counts;
        for (size_t i = 0; i < Frames(); ++i)
            if (CountAt(i) != 0)
                counts.push_back(CountAt(i));
        ASSERT_GE(counts.size(), 4000u);
        for (size_t i = 0; i < 4000; ++i)
            ASSERT_EQ(counts[i], 1000 + static_cast<int>(i)) << "frame " << i;
        if (c.end == End::BeforeTheNext || c.end == End::AfterAPause) {
            EXPECT_EQ(counts.size(), 4000u) << "the next part played after the game's end";
            continue;
        }
        ASSERT_GE(counts.size(), 7000u);
        for (size_t i = 0; i < 3000; ++i)
            ASSERT_EQ(counts[4000 + i], -(1000 + static_cast<int>(i))) << "frame " << i << " of the next part";
        if (c.end == End::OnceTheNextBegan) {
            EXPECT_EQ(counts.size(), 7000u) << "the song went on after the game's end";
            EXPECT_FALSE(FSOUND_IsPlaying(following));
            continue;
        }
        // Silence only where the device was paused: none between the parts.
        size_t last = 0;
        while (last + 1 < Frames() && CountAt(last) != 4999)
            ++last;
        EXPECT_EQ(CountAt(last + 1), -1000);
        screen->m_song.Halt(screen->m_soundDevice);
    }
}

namespace {

// The song on the real-time path: the library's own mixer pulled by SDL's
// disk driver, which writes every frame it is handed, and the game's steps
// at their real pace of 0.02 s. Three parts (looping, once, looping) with
// advances earned now and then, round the song and on into the first part
// again: what the device was handed holds every pass of every part whole,
// one after the other, with no frame between them.
TEST(SongProgressionRealTime, EachPartFollowsThePartBeforeOnTheDevice)
{
    testsupport::ScratchDirectory folder("song");
    const std::string recording = folder.File("heard.raw");
    testsupport::ScopedAudioDriver driver("disk", recording);
    CSoundMixer mixer;
    IFmodApi* before = SetFmodApiForTesting(&mixer);
    GetSoundLibraryFormat().channels = 32;
    GetSoundLibraryFormat().mixRate = 44100;
    const int lengths[] = {4000, 3000, 2500};
    const int signs[] = {1, -1, 1};
    const int bases[] = {1000, 1000, 10000};  // every part known by its first frame
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(folder.File("part" + std::to_string(i) + ".wav"));
        ASSERT_TRUE(WriteCountingPart(files.back(), lengths[i], signs[i], bases[i]));
    }
    {
        TestGameScreen screen(8);
        ASSERT_TRUE(OpenSoundDevice(screen.m_soundDevice));
        std::vector<SongPart> parts;
        for (int i = 0; i < 3; ++i) {
            const int index = screen.AddSound(files[static_cast<size_t>(i)].c_str());
            ASSERT_GE(index, 0);
            SongPart part;
            part.sample = &screen.m_samples[static_cast<size_t>(index)];
            part.loop = i == 1 ? 0 : 1;
            parts.push_back(part);
        }
        screen.m_song.SetParts(parts);
        screen.FinishSoundLoads();
        screen.m_song.Start(screen.m_soundDevice);
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < 200 && !(screen.m_song.Level() == 2 && screen.m_song.Index() == 0); ++step) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * (step + 1)));
            screen.CGameModule::Update(0.02f);
            screen.StepSong();
            if (step % 9 == 4)
                screen.m_song.RequestAdvance(screen.m_soundDevice);
        }
        ASSERT_EQ(screen.m_song.Level(), 2) << "the song did not go round";
        // The game's end: the part playing plays out.
        screen.m_song.Halt(screen.m_soundDevice);
        for (int step = 0; step < 50 && GetSampleChannelOf(screen.m_song.CurrentPart()->sample) >= 0; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            SetSampleLoopMode(*screen.m_song.CurrentPart()->sample, SONG_ONCE);
            screen.CGameModule::Update(0.02f);
        }
        FSOUND_Close();
    }
    SetFmodApiForTesting(before);
    GetSoundLibraryFormat().channels = 0;

    const std::vector<float> heard = testsupport::ReadDiskAudio(recording);
    auto countAt = [&heard](size_t i) {
        const float flat = heard[2 * i + 1];
        return flat > 1e-6f ? static_cast<int>(std::lround(heard[2 * i] / flat * 16000.0f)) : 0;
    };
    const size_t frames = heard.size() / 2;
    size_t at = 0;
    while (at < frames && countAt(at) == 0)
        ++at;
    ASSERT_LT(at, frames) << "nothing was heard";
    // Pass after pass, each whole: a looping part again or the next part,
    // known by its first frame.
    int part = 0;
    std::vector<int> heardParts = {0};
    while (true) {
        for (int i = 0; i < lengths[part]; ++i, ++at) {
            ASSERT_LT(at, frames) << "part " << part << " cut at its frame " << i;
            ASSERT_EQ(countAt(at), signs[part] * (bases[part] + i)) << "frame " << at << ", part " << part;
        }
        if (at == frames || countAt(at) == 0)
            break;
        const int next = (part + 1) % 3;
        if (countAt(at) == signs[next] * bases[next]) {
            part = next;
            heardParts.push_back(part);
        } else {
            ASSERT_EQ(countAt(at), signs[part] * bases[part]) << "frame " << at << " begins no part";
            ASSERT_NE(part, 1) << "the part played once played again";
        }
    }
    const size_t ended = at;
    for (; at < frames; ++at)
        ASSERT_EQ(countAt(at), 0) << "frame " << at << " after the song's end at " << ended << ", parts heard "
                                  << heardParts.size();
    EXPECT_GE(heardParts.size(), 4u) << "the song did not go round into its first part again";
}

}  // namespace
