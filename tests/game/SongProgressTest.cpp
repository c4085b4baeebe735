#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "../support/ImageTestStack.h"
#include "MenuTestSupport.h"
#include "app/Application.h"
#include "engine/SoundDevice.h"
#include "platform/fmod/FmodTesting.h"
#include "tests/support/ScratchDirectory.h"

namespace {

class SongProgression : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetSoundLibraryFormat().channels = 32;
        GetSoundLibraryFormat().mixRate = 44100;
        SetManualLoopbackForTesting(true);
        // In a folder of its own: cases running side by side share the current directory.
        wav = folder.Path() + "/song-part.wav";
        ASSERT_TRUE(WriteWav(wav, 4410));  // 0.1 s: five steps of 0.02 s
        screen = std::make_unique<TestGameScreen>(8);
        ASSERT_TRUE(OpenSoundDevice(screen->m_soundDevice));
    }
    void TearDown() override
    {
        screen.reset();
        SetManualLoopbackForTesting(false);
        GetSoundLibraryFormat().channels = 0;
    }
    void AddPart(int loop, int animup = 0)
    {
        const int index = screen->AddSound(wav.c_str());
        ASSERT_GE(index, 0);
        SongPart part;
        part.sample = &screen->m_samples[static_cast<size_t>(index)];
        part.loop = loop;
        part.animup = animup;
        screen->m_song.parts.push_back(part);
    }
    // One fixed step of the sound and the song check, the sound device
    // advanced by exactly one step of audio.
    void Step()
    {
        std::vector<float> mixed(882 * 2);
        RenderLoopbackForTesting(mixed.data(), 882);
        screen->CGameModule::Update(0.02f);
        screen->StepSong();
    }
    testsupport::ScratchDirectory folder;
    std::string wav;
    std::unique_ptr<TestGameScreen> screen;
};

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
        song.stripImages.push_back(image);
    }
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "at its start" : "three parts on");
        ASSERT_EQ(stack.Renderer()->BeginFrame(), 0);
        D3D8ClearCalls();
        song.RenderStrip();
        EXPECT_EQ(D3D8GetCallsOfKind(D3D8_CALL_SET_VIEWPORT).size(), 0u);
        EXPECT_EQ(D3D8CountCalls(D3D8_CALL_DRAW_INDEXED_PRIMITIVE), frame == 0 ? 4u : 3u);
        stack.Renderer()->EndFrame();
        for (CImage* image : song.stripImages)
            image->MoveBy(-3 * 160, 0, true);
    }
    song.DeleteStripImages();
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
    EXPECT_EQ(screen->m_song.index, 0);  // keeps looping without a request
    screen->m_song.RequestAdvance();
    screen->m_song.RequestAdvance();  // a second request changes nothing
    int steps = 0;
    while (screen->m_song.index == 0 && steps < 50) {
        Step();
        ++steps;
    }
    EXPECT_EQ(screen->m_song.index, 1);
    EXPECT_LE(steps, 7);  // at most one pass of five steps, plus the check
    EXPECT_EQ(screen->m_song.level, 1);

    // Past the last part the level rises and the song starts again.
    screen->m_song.RequestAdvance();
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(screen->m_song.index, 0);
    EXPECT_EQ(screen->m_song.level, 2);
    EXPECT_EQ(FallSpeed, 120.0f);  // exactly: 100 x 1.2 in double, stored as float
    screen->m_song.RequestAdvance();
    for (int i = 0; i < 10; ++i)
        Step();
    screen->m_song.RequestAdvance();
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(screen->m_song.level, 3);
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
    EXPECT_EQ(screen->m_song.index, 1);
    EXPECT_EQ(screen->m_revealedLayers, 2);  // 0 + 5, clamped to the last layer
    for (int i = 0; i < 8; ++i)
        Step();
    EXPECT_EQ(screen->m_song.level, 2);
    for (CImage* image : screen->m_backgroundLayers)
        delete image;
    screen->m_backgroundLayers.clear();
}

TEST_F(SongProgression, ASongWithoutPartsNeverLevelsUp)
{
    FallSpeed = 100.0f;
    screen->m_song.Start(screen->m_soundDevice);
    screen->m_song.RequestAdvance();
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_EQ(screen->m_song.level, 1);
    EXPECT_FALSE(screen->m_song.started);
    EXPECT_EQ(screen->m_revealedLayers, -1);  // no layers: nothing is drawn
    EXPECT_EQ(FallSpeed, 100.0f);
}

TEST(SongStrip, ScrollsExactlyOnePartWidth)
{
    SongProgress song;
    song.partWidth = 50;
    song.stripScale = 0.78125f;  // 800 x 600: 39.0625 pixels per part
    CImage* strip = new CImage();
    song.stripImages.push_back(strip);
    const float before = strip->GetX();
    float elapsed = 0.0f;
    for (int tick = 0; tick < 13; ++tick) {
        elapsed += 0.02f;
        ScrollSongStrip(0.02f, elapsed, &song);
    }
    EXPECT_FLOAT_EQ(strip->GetX() - before, -39.0f);
    EXPECT_EQ(song.scroll, 0.0f);
    song.DeleteStripImages();
}
