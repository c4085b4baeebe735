// A user level as a hostile player might write it, loaded by the real level
// loader: absurd numbers stay within the layout's range and file names that
// climb out of the game folder are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/ModuleTable.h"
#include "engine/XmlAttributes.h"
#include "game/GameScreen.h"
#include "game/StartUp.h"
#include "gui/Image.h"
#include "render/TextureManager.h"
#include "MenuTestSupport.h"
#include "tests/support/ScratchDirectory.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFixture(const std::string& relative)
{
    return ReadFile(std::string(PLINDOR_FIXTURES) + "/" + relative);
}

bool Logged(const std::vector<std::string>& messages, const std::string& text)
{
    for (const std::string& message : messages)
        if (message == text) return true;
    return false;
}

class HostileLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        // <root>/game is the game folder; <root>/outside lies beside it.
        const std::string png = ReadFile(std::string(PLINDOR_SOURCE_DIR) + "/data/Base/Ninja/ninja_block_black.png");
        const std::string tone = ReadFixture("sound/tone.wav");
        root.Write("game/Mods/Evil/level.xml", ReadFixture("levels/hostile.xml"));
        root.Write("game/Mods/Evil/block.png", png);
        root.Write("game/Mods/Evil/tone.wav", tone);
        root.Write("outside/secret.png", png);
        root.Write("outside/tone.wav", tone);
        inside = std::make_unique<testsupport::CurrentDirectory>(root.Path() + "/game");
        ASSERT_TRUE(inside->Changed());
        ApplyResolution(1024, 768);
    }
    void TearDown() override
    {
        inside.reset();
        CurrentLevelPath = savedLevel;
        BoardOrigin = savedBoard;
        PreviewOrigin = savedPreview;
        TimerSpeed = savedSpeed;
    }

    testsupport::GuiStack stack{menutest::GameGui()};
    testsupport::ScratchDirectory root;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    std::string savedLevel = CurrentLevelPath;
    ScreenPoint savedBoard = BoardOrigin;
    ScreenPoint savedPreview = PreviewOrigin;
    float savedSpeed = TimerSpeed;
};

TEST_F(HostileLevel, LoadsWithinTheLayoutsRangeAndNeverLeavesTheGameFolder)
{
    imagetest::LogCapture log;
    TimerSpeed = 2.5f;
    CurrentLevelPath = "Mods\\Evil\\level.xml";
    auto* screen = new CGameScreen();
    SetModule(MODULE_GAME, screen);
    screen->Open(MODULE_GAME);
    ASSERT_EQ(screen->m_errorText, "");

    // Names that climb out were refused, with the level file named, and
    // looked up by their last component only: nothing outside was read.
    EXPECT_TRUE(Logged(log.messages,
                       "Refused a path that leaves the game folder: ..\\outside\\secret.png (in Mods\\Evil\\level.xml)\n"));
    EXPECT_TRUE(Logged(log.messages,
                       "Refused a path that leaves the game folder: ..\\outside\\tone.wav (in Mods\\Evil\\level.xml)\n"));
    const CTextureManager* textures = stack.Renderer() != nullptr ? TextureManagerInstance : nullptr;
    ASSERT_NE(textures, nullptr);
    bool outside = false;
    bool blockLoaded = false;
    for (int i = 0; i < textures->GetSlotCount(); ++i) {
        if (const TextureEntry* entry = textures->GetEntry(i)) {
            outside = outside || entry->name.find("outside") != std::string::npos;
            blockLoaded = blockLoaded || entry->name == "Mods\\Evil\\block.png";
        }
    }
    EXPECT_FALSE(outside);
    EXPECT_TRUE(blockLoaded);  // a name inside the game folder loads as before
    EXPECT_EQ(screen->m_sounds[0].sampleIndex, -1);
    if (screen->m_soundDevice.valid) {
        EXPECT_GE(screen->m_sounds[1].sampleIndex, 0);
    }

    // Numbers near the ends of the int range are held at the layout's range.
    // (Scaled by 1 at this size: value + 0.5, truncated toward zero.)
    EXPECT_EQ(BoardOrigin.x, DATA_INT_LIMIT);
    EXPECT_EQ(BoardOrigin.y, -DATA_INT_LIMIT + 1);
    EXPECT_EQ(PreviewOrigin.x, -DATA_INT_LIMIT + 1);
    EXPECT_EQ(PreviewOrigin.y, DATA_INT_LIMIT);
    EXPECT_EQ(TimerSpeed, 2.5f);  // an infinite tempo is no tempo
    EXPECT_EQ(screen->m_revealedLayers, DATA_INT_LIMIT);
    const SongProgress& song = screen->m_song;
    if (screen->m_soundDevice.valid) {
        ASSERT_EQ(song.parts.size(), 2u);
        EXPECT_EQ(song.parts[0].animup, DATA_INT_LIMIT);
        EXPECT_EQ(song.parts[1].animup, -DATA_INT_LIMIT);
        // Two parts share the strip's range.
        EXPECT_EQ(song.partWidth, DATA_INT_LIMIT / 2);
        ASSERT_EQ(song.stripImages.size(), 2u);
        const int first = song.stripImages[0]->GetLeft();
        EXPECT_NEAR(first, DATA_INT_LIMIT, 1);
        // (Pixel centres are rounded at these magnitudes.)
        EXPECT_NEAR(song.stripImages[1]->GetLeft() - first, DATA_INT_LIMIT / 2, 2);

        // The strip scrolls one part and, past the last part, slides back by
        // all of them: the sums of the widths stay in range.
        ScrollSongStrip(0.02f, 0.3f, &screen->m_song);
        EXPECT_NEAR(song.stripImages[0]->GetLeft(), first - DATA_INT_LIMIT / 2, 2);
        screen->m_song.started = true;
        screen->m_song.advanceRequested = true;
        screen->m_song.index = 1;
        screen->m_song.Step(screen->m_soundDevice);
        EXPECT_EQ(song.level, 2);
        EXPECT_NEAR(song.stripImages[0]->GetLeft(), first - DATA_INT_LIMIT / 2 + DATA_INT_LIMIT, 2);
    }
    for (const EffectAnimation* effect : screen->m_comboFx.allItems) {
        ASSERT_EQ(effect->images.size(), 1u);
        EXPECT_EQ(effect->images[0].offsetX, DATA_INT_LIMIT);
        EXPECT_EQ(effect->images[0].offsetY, -DATA_INT_LIMIT);
        EXPECT_EQ(effect->age, DATA_FLOAT_LIMIT);
        break;
    }

    screen->Exit();
    SetModule(MODULE_GAME, nullptr);
    delete screen;
}

}  // namespace
