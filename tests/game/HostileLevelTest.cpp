// A user level as a hostile player might write it, loaded by the real level
// loader: absurd numbers stay within the layout's range and file names that
// climb out of the game folder are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/MainLoop.h"
#include "app/ModuleTable.h"
#include "engine/SoundDevice.h"
#include "engine/XmlAttributes.h"
#include "game/GameScreen.h"
#include "game/StartUp.h"
#include "gui/Image.h"
#include "render/TextureManager.h"
#include "MenuTestSupport.h"
#include "game/MainMenuScreen.h"
#include "platform/fmod/FmodTesting.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ScratchRegistry.h"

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

// ---- Levels whose few bytes would expand to gigabytes or minutes --------
//
// Each row is the README's example level with one part made huge, in a game
// folder that holds the game's own data; the files are made here. The level
// is started from the menu as a player starts it: it either loads and plays,
// or fails with the "Load error!" box naming the part, and the menu comes
// back either way.

// tone.flac (8000 Hz) with its header's sample count set to the given one: a
// file whose header states a long sound, as a FLAC of hours of silence does.
std::string FlacClaiming(uint64_t frames)
{
    std::string flac = ReadFixture("sound/tone.flac");
    // STREAMINFO follows "fLaC" and its block header; its last 36 bits before
    // the MD5 sum are the sample count.
    if (flac.size() < 26) return flac;
    flac[21] = static_cast<char>((static_cast<unsigned char>(flac[21]) & 0xF0) | ((frames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) flac[22 + static_cast<size_t>(i)] = static_cast<char>((frames >> (24 - 8 * i)) & 0xFF);
    return flac;
}

// A flat grey PNG.
std::string FlatPng(int side)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(side) * static_cast<size_t>(side), 0x80);
    std::string png;
    stbi_write_png_to_func([](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    }, &png, side, side, 1, pixels.data(), side);
    return png;
}

// The README's example level with `what` put in place of the text `from` up
// to and including `to` (or before `to` when `from` is empty).
std::string ExampleWith(const std::string& from, const std::string& to, const std::string& what)
{
    std::string level = ReadFixture("userlevels/Mods/Moonrise/Moonrise.xml");
    const size_t end = level.find(to);
    if (end == std::string::npos) return level;
    if (from.empty()) return level.insert(end, what);
    const size_t start = level.find(from);
    if (start == std::string::npos || start > end) return level;
    return level.replace(start, end + to.size() - start, what);
}

std::string Repeated(int count, const std::function<std::string(int)>& line)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += line(i);
    return text;
}

class OversizedLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        std::error_code error;
        std::filesystem::create_directory_symlink(testsupport::DataPath(""), std::filesystem::path(game.Path()) / "Base",
                                                  error);
        ASSERT_FALSE(error) << error.message();
        inside = std::make_unique<testsupport::CurrentDirectory>(game.Path());
        ASSERT_TRUE(inside->Changed());
        GetSoundLibraryFormat().channels = 32;
        GetSoundLibraryFormat().mixRate = 44100;
        SetManualLoopbackForTesting(true);
        menutest::OpenMainMenu(menu);
        stack.Settle();
    }
    void TearDown() override
    {
        if (MainMenuInstance == &menu) {
            menu.Exit();
            delete menu.m_gameScreen;
            menu.m_gameScreen = nullptr;
            MainMenuInstance = nullptr;
        }
        SetManualLoopbackForTesting(false);
        GetSoundLibraryFormat().channels = 0;
        inside.reset();
        CurrentLevelPath = savedLevel;
    }
    // One fixed step of the main loop with its audio.
    void Step()
    {
        std::vector<float> mixed(882 * 2);
        RenderLoopbackForTesting(mixed.data(), 882);
        UpdateModules(MODULE_STEP);
    }

    testsupport::ScratchRegistry registry;
    testsupport::ScratchDirectory game;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    testsupport::GuiStack stack{menutest::GameGui()};
    CMainMenuScreen menu;
    std::string savedLevel = CurrentLevelPath;
};

TEST_F(OversizedLevel, LoadsWithinItsBudgetsOrFailsNamingThePartAndTheMenuComesBack)
{
    const std::string big = "Mods\\Big\\";
    struct Row {
        const char* what;
        std::function<void()> write;     // the level's own files
        std::string level;               // the level file
        std::string error;               // the load's error text, empty when it plays
        std::function<void(const CGameScreen&)> check;  // what the load left, before the game ends
    };
    const Row rows[] = {
        {"a song part whose header states three hours",
         [&] { game.Write("Mods/Big/silence.flac", FlacClaiming(uint64_t(3) * 3600 * 8000)); },
         ExampleWith("", "    <Sample file=\"Base\\Music\\robot_song_part2.ogg\"",
                     "    <Sample file=\"Mods\\Big\\silence.flac\" use=\"loop\" />\n  "),
         "Sound over 10 min: silence.flac", nullptr},
        {"a song part of unknown length, longer than ten minutes",
         [&] { game.Write("Mods/Big/endless.ogg", ReadFixture("sound/limits/cut-long.ogg")); },
         ExampleWith("", "    <Sample file=\"Base\\Music\\robot_song_part2.ogg\"",
                     "    <Sample file=\"Mods\\Big\\endless.ogg\" use=\"loop\" />\n  "),
         "Sound over 10 min: endless.ogg", nullptr},
        {"one shipped song part named by 2000 Sample lines", [] {},
         ExampleWith("<Sample", "use=\"once\" animup=\"0\" />",
                     Repeated(2000, [](int) { return "<Sample file=\"Base\\Music\\robot_song_part1.ogg\" />\n"; })),
         "",
         [](const CGameScreen& screen) {
             ASSERT_EQ(screen.m_song.parts.size(), 2000u);
             for (const SongPart& part : screen.m_song.parts)
                 ASSERT_EQ(part.sample->sample, screen.m_song.parts[0].sample->sample) << "decoded more than once";
             EXPECT_GE(GetSampleChannelOf(screen.m_song.parts[0].sample), 0) << "the song does not play";
         }},
        {"40 flat 4096 x 4096 layers",
         [&] {
             const std::string png = FlatPng(4096);
             for (int i = 0; i < 40; ++i) game.Write("Mods/Big/layer" + std::to_string(i) + ".png", png);
         },
         ExampleWith("<Static>\n        <Position", "</Static>",
                     "<Static>\n" + Repeated(40, [](int i) {
                         return "<Image type=\"S\" texture=\"Mods\\Big\\layer" + std::to_string(i) +
                                ".png\" width=\"1024\" height=\"768\" />\n";
                     }) + "</Static>"),
         // Four of 64 MB fill the budget; the fifth passes it.
         "Textures over 256 MB: layer4.png",
         [](const CGameScreen&) {
             int big = 0;
             for (int i = 0; i < TextureManagerInstance->GetSlotCount(); ++i)
                 if (const TextureEntry* entry = TextureManagerInstance->GetEntry(i))
                     big += entry->name.find("layer") != std::string::npos;
             EXPECT_EQ(big, 4);
         }},
        {"3000 images in one effect", [] {},
         ExampleWith("", "  </Level>",
                     "    <SFX><Combo age=\"1\">" + Repeated(3000, [](int) {
                         return std::string("<Image type=\"S\" texture=\"Base\\Robot\\robot_block_black.png\" "
                                            "width=\"40\" height=\"40\" />");
                     }) + "</Combo></SFX>\n"),
         "Over 64 images in <Combo>",
         [](const CGameScreen& screen) { EXPECT_TRUE(screen.m_comboFx.allItems.empty()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.write();
        game.Write("Mods/Big/Big.xml", row.level);
        CurrentLevelPath = big + "Big.xml";
        imagetest::LogCapture log;
        menu.StartGame();
        CGameScreen* screen = menu.m_gameScreen;
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->m_errorText, row.error);
        if (row.check) row.check(*screen);
        if (row.error.empty()) {
            for (int i = 0; i < 50; ++i) Step();
            EXPECT_FALSE(screen->m_closeRequested);
            screen->RequestClose();
        } else {
            EXPECT_EQ(log.Count(row.error), 1) << "the log names the refusal";
        }
        Step();
        stack.Settle();
        if (!row.error.empty()) {
            EXPECT_TRUE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
            EXPECT_EQ(stack.LabelText("MsgBox", "Title"), "Load error!");
            EXPECT_EQ(stack.LabelText("MsgBox", "Line1"), row.error);
            stack.Click("MsgBox", "Ok");
            stack.Settle();
        }
        EXPECT_TRUE(stack.FormVisible(menu.m_forms[MENU_FORM_MAIN])) << "the menu did not come back";
    }
}

}  // namespace
