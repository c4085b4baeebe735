// A user level as a hostile player might write it, loaded by the real level
// loader: absurd numbers stay within the layout's range and file names that
// climb out of the game folder are refused. And user levels with something
// hostile in place of one of their files (a FIFO, a socket, a folder, a
// device, a huge file): the menu's scan and the level's load come back, and
// the game goes on without that file; a link out of the game folder is
// followed.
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
#include "platform/d3d8/D3D8Testing.h"
#include "render/DeviceLayer.h"
#include "render/TextureManager.h"
#include "GameFolderMenu.h"
#include "MenuTestSupport.h"
#include "game/UserLevels.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/HostileLevels.h"
#include "game/MainMenuScreen.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/StbImageWrite.h"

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

// A scratch root whose folder "game" is the current directory while a case
// runs (beside it the case may lay out a folder outside the game folder);
// the program-wide values a level's load sets are put back afterwards.
template <typename Base>
class InGameFolder : public Base {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        png = ReadFile(std::string(PLINDOR_SOURCE_DIR) + "/data/Base/Ninja/ninja_block_black.png");
        tone = ReadFixture("sound/tone.wav");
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
    // Enters the game folder once the case has written its files.
    void Enter()
    {
        inside = std::make_unique<testsupport::CurrentDirectory>(root.Path() + "/game");
        ASSERT_TRUE(inside->Changed());
    }

    testsupport::GuiStack stack{menutest::GameGui()};
    testsupport::ScratchDirectory root;
    std::string png;   // a picture and a sound for the levels' files
    std::string tone;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    std::string savedLevel = CurrentLevelPath;
    ScreenPoint savedBoard = BoardOrigin;
    ScreenPoint savedPreview = PreviewOrigin;
    float savedSpeed = TimerSpeed;
};

class HostileLevel : public InGameFolder<::testing::Test> {
protected:
    void SetUp() override
    {
        InGameFolder::SetUp();
        if (IsSkipped()) return;
        root.Write("game/Mods/Evil/level.xml", ReadFixture("levels/hostile.xml"));
        root.Write("game/Mods/Evil/block.png", png);
        root.Write("game/Mods/Evil/tone.wav", tone);
        root.Write("outside/secret.png", png);
        root.Write("outside/tone.wav", tone);
        Enter();
    }
};

TEST_F(HostileLevel, LoadsWithinTheLayoutsRangeAndNeverLeavesTheGameFolder)
{
    testsupport::LogCapture log;
    TimerSpeed = 2.5f;
    CurrentLevelPath = "Mods\\Evil\\level.xml";
    auto* screen = new CGameScreen();
    SetModule(MODULE_GAME, screen);
    screen->Open(MODULE_GAME);
    ASSERT_EQ(screen->m_errorText, "");

    // Names that climb out were refused, with the level file named, and
    // looked up by their last component only: nothing outside was read.
    EXPECT_TRUE(Logged(log.Messages(),
                       "Refused a path that leaves the game folder: ..\\outside\\secret.png (in Mods\\Evil\\level.xml)\n"));
    EXPECT_TRUE(Logged(log.Messages(),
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
        ASSERT_EQ(song.Parts().size(), 2u);
        EXPECT_EQ(song.Parts()[0].animup, DATA_INT_LIMIT);
        EXPECT_EQ(song.Parts()[1].animup, -DATA_INT_LIMIT);
        // Two parts share the strip's range.
        const std::vector<CImage*>& strip = song.Strip().Images();
        EXPECT_EQ(song.Strip().PartWidth(), DATA_INT_LIMIT / 2);
        ASSERT_EQ(strip.size(), 2u);
        const int first = strip[0]->GetLeft();
        EXPECT_NEAR(first, DATA_INT_LIMIT, 1);
        // (Pixel centres are rounded at these magnitudes.)
        EXPECT_NEAR(strip[1]->GetLeft() - first, DATA_INT_LIMIT / 2, 2);

        // The strip scrolls one part and, past the last part, slides back by
        // all of them: the sums of the widths stay in range. (The parts
        // play no sound here, so each advance goes through at once.)
        ScrollSongStrip(0.02f, 0.3f, &screen->m_song.Strip());
        EXPECT_NEAR(strip[0]->GetLeft(), first - DATA_INT_LIMIT / 2, 2);
        std::vector<SongPart> silent = song.Parts();
        for (SongPart& part : silent)
            part.sample = nullptr;
        screen->m_song.SetParts(silent);
        for (int advance = 0; advance < 2; ++advance) {
            screen->m_song.RequestAdvance(screen->m_soundDevice);
            screen->m_song.Step(screen->m_soundDevice);
        }
        EXPECT_EQ(song.Level(), 2);
        EXPECT_NEAR(strip[0]->GetLeft(), first - DATA_INT_LIMIT / 2 + DATA_INT_LIMIT, 2);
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

// ---- One hostile thing in an otherwise sound user level ----

using testsupport::HostileKind;

// The parts of the user level in Mods\Lvl\ that a case can replace.
enum class LevelPart { About, Level, Texture, SongPart, Sound };

// The part's file name as the game names it, and on disk.
const char* PartName(LevelPart part)
{
    switch (part) {
    case LevelPart::About: return "Mods\\Lvl\\About.xml";
    case LevelPart::Level: return "Mods\\Lvl\\level.xml";
    case LevelPart::Texture: return "Mods\\Lvl\\block.png";
    case LevelPart::SongPart: return "Mods\\Lvl\\part.wav";
    case LevelPart::Sound: return "Mods\\Lvl\\click.wav";
    }
    return "";
}

std::string DiskName(LevelPart part)
{
    std::string name = PartName(part);
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// What the player gets. A level is listed by the menu unless its About
// file is what was replaced; it then loads with `loadError` ("" when it
// plays), and the part itself is loaded or not.
struct HostileCase {
    const char* name;
    LevelPart part;
    HostileKind kind;
    const char* loadError;  // null: the level is not listed
    bool partLoaded;
    std::string logged;  // a line the log holds, naming the part; empty: none is asked for
};

// The lines that say why the part was not read.
std::string NotRegular(LevelPart part)
{
    return std::string("Not a regular file, not read: ") + PartName(part) + "\n";
}
std::string TooLarge(LevelPart part)
{
    return std::string("XML file ") + PartName(part) + " is larger than 16 MB and was not read\n";
}

const char* const NO_FILE = "Could not open xml file";
const char* const NO_ROOT = "No <PAK> xml";

std::vector<HostileCase> HostileCases()
{
    using K = HostileKind;
    using P = LevelPart;
    std::vector<HostileCase> cases;
    // Whatever is no regular file, as any part: passed over as a missing file.
    for (K kind : {K::Fifo, K::Socket, K::Folder, K::Device}) {
        const std::string kindName = testsupport::HostileKindName(kind);
        cases.push_back({"About", P::About, kind, nullptr, false, NotRegular(P::About)});
        cases.push_back({"level file", P::Level, kind, NO_FILE, false, NotRegular(P::Level)});
        cases.push_back({"texture", P::Texture, kind, "", false, NotRegular(P::Texture)});
        cases.push_back({"song part", P::SongPart, kind, "", false, NotRegular(P::SongPart)});
        cases.push_back({"sound", P::Sound, kind, "", false, NotRegular(P::Sound)});
    }
    // A link to a sound file outside the game folder, as any part: followed,
    // and the file it leads to is read.
    cases.push_back({"About", P::About, K::LinkOut, "", true, ""});
    cases.push_back({"level file", P::Level, K::LinkOut, "", true, ""});
    cases.push_back({"texture", P::Texture, K::LinkOut, "", true, ""});
    cases.push_back({"song part", P::SongPart, K::LinkOut, "", true, ""});
    cases.push_back({"sound", P::Sound, K::LinkOut, "", true, ""});
    // XML far larger than any level: not read, so it holds no level (About)
    // and no root element (level file).
    cases.push_back({"About", P::About, K::Oversized, nullptr, false, TooLarge(P::About)});
    cases.push_back({"level file", P::Level, K::Oversized, NO_ROOT, false, TooLarge(P::Level)});
    return cases;
}

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name << " as " << testsupport::HostileKindName(c.kind);
}

class HostileUserLevel : public InGameFolder<::testing::TestWithParam<HostileCase>> {
protected:
    void SetUp() override
    {
        InGameFolder::SetUp();
        if (IsSkipped()) return;
        // <root>/outside holds sound copies of every part, where the links lead.
        const std::string about = "<About title=\"Lvl\" file=\"Mods\\Lvl\\level.xml\"/>";
        const std::string level = ReadFixture("levels/user-level.xml");
        for (const char* folder : {"game/Mods/Lvl/", "outside/"}) {
            root.Write(std::string(folder) + "About.xml", about);
            root.Write(std::string(folder) + "level.xml", level);
            root.Write(std::string(folder) + "block.png", png);
            root.Write(std::string(folder) + "part.wav", tone);
            root.Write(std::string(folder) + "loop.wav", tone);
            root.Write(std::string(folder) + "click.wav", tone);
        }
        Enter();
    }
    static bool TextureLoaded(const char* name)
    {
        for (int i = 0; i < TextureManagerInstance->GetSlotCount(); ++i)
            if (const TextureEntry* entry = TextureManagerInstance->GetEntry(i))
                if (entry->name == name) return true;
        return false;
    }
};

TEST_P(HostileUserLevel, TheMenuAndTheLoadComeBackAndTheGameGoesOn)
{
    const HostileCase& c = GetParam();
    const std::string outside = root.Path() + "/outside/" + DiskName(c.part).substr(DiskName(c.part).rfind('/') + 1);
    ASSERT_TRUE(testsupport::MakeHostile(DiskName(c.part), c.kind, outside));
    testsupport::LogCapture log;
    // Guards against a hang only; every case comes back at once.
    testsupport::HangGuard guard(root.Path(), 30.0);

    std::vector<ModInfo> mods;
    guard.Run([&] { mods = FindUserLevels(); });
    ASSERT_FALSE(guard.Hung()) << "the menu's scan waited";
    ASSERT_EQ(mods.size(), c.loadError != nullptr ? 1u : 0u);
    if (c.loadError == nullptr) {
        EXPECT_EQ(log.Count(c.logged), 1) << ::testing::PrintToString(log.Messages());
        return;
    }
    EXPECT_EQ(mods[0].title, "Lvl");

    CurrentLevelPath = mods[0].file;
    auto* screen = new CGameScreen();
    SetModule(MODULE_GAME, screen);
    guard.Run([&] { screen->Open(MODULE_GAME); });
    ASSERT_FALSE(guard.Hung()) << "the level's load waited";
    EXPECT_EQ(screen->m_errorText, c.loadError);
    // (Sounds are looked for only where a sound device opened.)
    const bool sound = screen->m_soundDevice.valid;
    const bool soundPart = c.part == LevelPart::SongPart || c.part == LevelPart::Sound;
    if ((sound || !soundPart) && !c.logged.empty()) {
        EXPECT_GE(log.Count(c.logged), 1) << ::testing::PrintToString(log.Messages());
    }
    if (screen->m_errorText.empty()) {
        // The rest of the level is there, and the game plays on.
        EXPECT_EQ(TextureLoaded(PartName(LevelPart::Texture)), c.part != LevelPart::Texture || c.partLoaded);
        if (sound) {
            EXPECT_EQ(screen->m_song.Parts().size(), c.part == LevelPart::SongPart && !c.partLoaded ? 1u : 2u);
            EXPECT_EQ(screen->m_sounds[0].sampleIndex >= 0, c.part != LevelPart::Sound || c.partLoaded);
        }
        EXPECT_FALSE(screen->m_closeRequested);
        guard.Run([&] {
            for (int i = 0; i < 50; ++i) screen->Update(0.02f);
        });
        EXPECT_FALSE(guard.Hung());
        EXPECT_FALSE(screen->m_closeRequested);
    }
    // The level's names stay in the game folder; a link on the way is no refusal.
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("Refused a path"), std::string::npos) << message;
    screen->Exit();
    SetModule(MODULE_GAME, nullptr);
    delete screen;
}

INSTANTIATE_TEST_SUITE_P(Parts, HostileUserLevel, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             std::string name = std::string(info.param.name) + "As" +
                                                testsupport::HostileKindName(info.param.kind);
                             std::string id;
                             bool upper = true;
                             for (char ch : name) {
                                 if (ch == ' ') {
                                     upper = true;
                                     continue;
                                 }
                                 id += upper && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
                                 upper = false;
                             }
                             return id;
                         });

// ---- Levels whose few bytes would expand to gigabytes or minutes --------
//
// Each row is the README's example level with one part made huge, in a game
// folder that holds the game's own data; the files are made here. The level
// is started from the menu as a player starts it: it either loads and plays,
// or fails with the "Load error!" box naming the part, and the menu comes
// back either way.

class OversizedLevel : public menutest::GameFolderMenu {};

TEST_F(OversizedLevel, PlaysWithoutWhatTheMachineCannotHoldAndTheMenuComesBack)
{
    const testsupport::LogCapture* rowLog = nullptr;  // the log of the row that runs
    struct Row {
        const char* what;
        testsupport::LevelFiles made;    // the level file and its own files
        std::string error;               // the load's error text, empty when it plays
        std::function<void(const CGameScreen&)> check;  // what the load left, before the game ends
        std::string logged = "";         // a line the load writes once, when it plays
    };
    const Row rows[] = {
        {"a song part whose header states three hours", testsupport::ThreeHourSongPart(), "",
         [](const CGameScreen& screen) {
             for (const SongPart& part : screen.m_song.Parts())
                 EXPECT_TRUE(part.sample->valid);
         },
         "CGameModule failed to load sound: Mods\\Big\\silence.flac\n"},
        {"a song part of unknown length, longer than ten minutes",
         {testsupport::ExampleWith("", "    <Sample file=\"Base\\Music\\robot_song_part2.ogg\"",
                                   "    <Sample file=\"Mods\\Big\\endless.ogg\" use=\"loop\" />\n  "),
          {{"Mods/Big/endless.ogg", ReadFixture("sound/limits/cut-long.ogg")}}},
         // Loaded, as its length is not known before it decodes; refused
         // then, it is left out as a part that did not load, and named.
         "",
         [](const CGameScreen& screen) {
             for (const SongPart& part : screen.m_song.Parts())
                 EXPECT_TRUE(part.sample->valid);
             EXPECT_EQ(screen.m_song.Parts().size(), screen.m_song.Strip().Images().size());
         },
         "CGameModule failed to load sound: Mods\\Big\\endless.ogg\n"},
        {"one shipped song part named by 2000 Sample lines", testsupport::OneSongPartTwoThousandTimes(), "",
         [](const CGameScreen& screen) {
             ASSERT_EQ(screen.m_song.Parts().size(), 2000u);
             // The library holds one decoded sound per file, the menu's and
             // the level's, not one per record (which would fill the sound
             // memory many times over).
             unsigned int held = 0;
             FSOUND_GetMemoryStats(&held, nullptr);
             EXPECT_LT(held, 64u << 20) << "decoded more than once";
             EXPECT_GE(GetSampleChannelOf(screen.m_song.Parts()[0].sample), 0) << "the song does not play";
         }},
        {"40 flat 4096 x 4096 layers", testsupport::FortyFlatLayers(),
         // The level plays: the layers that find no room on the card (256 MB,
         // 64 MB each, the menu's and the level's own pictures there too)
         // are missing pictures, each named in the log.
         "",
         [&](const CGameScreen&) {
             int big = 0;
             for (int i = 0; i < TextureManagerInstance->GetSlotCount(); ++i)
                 if (const TextureEntry* entry = TextureManagerInstance->GetEntry(i))
                     big += entry->name.find("layer") != std::string::npos;
             EXPECT_EQ(big, 3);
             int missing = 0;
             for (const std::string& line : rowLog->Messages())
                 missing += line.rfind("Texture Manager failed to create texture: ", 0) == 0 &&
                            line.find("layer") != std::string::npos;
             EXPECT_EQ(missing, 40 - big) << ::testing::PrintToString(rowLog->Messages());
             EXPECT_LE(D3D8TextureMemoryInUse(GetDevice()), D3D8_CARD_TEXTURE_MEMORY);
         }},
        {"eight ten-minute song parts at 192 kHz", testsupport::EightTenMinutePartsAt192kHz(),
         // The level plays with the parts that fit the sound memory (each
         // held at the mixing rate, not the file's), the rest left out with
         // the engine's own line; the memory never holds more than it has.
         "",
         [&](const CGameScreen& screen) {
             EXPECT_EQ(screen.m_song.Parts().size(), 5u);
             int left = 0;
             for (int i = 1; i <= testsupport::LONG_PARTS; ++i)
                 left += rowLog->Count("CGameModule failed to load sound: Mods\\Big\\part" + std::to_string(i) +
                                       ".flac\n");
             EXPECT_EQ(left, testsupport::LONG_PARTS - 5);
             unsigned int held = 0;
             unsigned int most = 0;
             FSOUND_GetMemoryStats(&held, &most);
             EXPECT_LE(most, FSOUND_SOUND_MEMORY_BYTES);
             EXPECT_GT(held, 5u * 105000000u) << "the parts that play are not held whole";
             EXPECT_GE(GetSampleChannelOf(screen.m_song.Parts()[0].sample), 0) << "the song does not play";
         }},
        {"3000 images in one effect", testsupport::EffectOfThreeThousandImages(),
         // The first 64 images of each effect are made, and the log says so once.
         "",
         [&](const CGameScreen& screen) {
             ASSERT_EQ(screen.m_comboFx.allItems.size(), 40u);
             for (const EffectAnimation* effect : screen.m_comboFx.allItems)
                 ASSERT_EQ(effect->images.size(), size_t(EFFECT_MAX_IMAGES));
             EXPECT_EQ(rowLog->Count("Effect <Combo> in Mods\\Big\\Big.xml has 3000 images; only the first 64 are loaded\n"),
                       1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(testsupport::WriteLevelFiles(game.Path(), row.made));
        CurrentLevelPath = testsupport::OVERSIZED_LEVEL_FILE;
        testsupport::LogCapture log;
        rowLog = &log;
        menu.StartGame();
        CGameScreen* screen = menu.m_gameScreen;
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->m_errorText, row.error);
        if (row.check) row.check(*screen);
        if (!row.logged.empty()) {
            EXPECT_EQ(log.Count(row.logged), 1) << "the log does not name what did not load";
        }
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
