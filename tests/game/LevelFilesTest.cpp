// The shipped level files: every element the loader insists on is there,
// every file they name exists under data/ with a base name found nowhere
// else (the archives look files up by base name), the song parts are whole
// bars of the level's tempo, the real load of each level succeeds, and its
// squares and score text reach the screen.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "app/ModuleTable.h"
#include "game/GameScreen.h"
#include "game/StartUp.h"
#include "platform/d3d8/D3D8Testing.h"
#include "render/DeviceLayer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SaveFrame.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ScratchRegistry.h"

namespace {

namespace fs = std::filesystem;

const std::string DATA_DIR = std::string(PLINDOR_SOURCE_DIR) + "/data";
const char* const LEVEL_FILES[] = {"Base/Ninja.xml", "Base/Robot.xml", "Base/BasePak.xml"};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Level files name their files the way the game does: relative to data/,
// with backslashes.
fs::path DataFile(const std::string& name)
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return fs::path(DATA_DIR) / path;
}

// Number of files under data/ per lower-case base name.
const std::map<std::string, int>& BaseNameCounts()
{
    static const std::map<std::string, int> counts = [] {
        std::map<std::string, int> result;
        for (const auto& entry : fs::recursive_directory_iterator(DATA_DIR))
            if (entry.is_regular_file()) ++result[Lower(entry.path().filename().string())];
        return result;
    }();
    return counts;
}

void CollectTextures(const TiXmlElement* element, std::vector<std::string>& out)
{
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (child->ValueStr() == "Image" && child->Attribute("texture") != nullptr)
            out.push_back(child->Attribute("texture"));
        CollectTextures(child, out);
    }
}

class LevelFile : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const std::string path = DATA_DIR + "/" + GetParam();
        ASSERT_TRUE(document.LoadFile(path.c_str())) << path << ": " << document.ErrorDesc();
        pak = document.FirstChildElement("PAK");
        ASSERT_NE(pak, nullptr);
        level = pak->FirstChildElement("Level");
        ASSERT_NE(level, nullptr);
    }
    const TiXmlElement* Path(std::initializer_list<const char*> names) const
    {
        const TiXmlElement* at = level;
        for (const char* name : names) {
            at = at != nullptr ? at->FirstChildElement(name) : nullptr;
        }
        return at;
    }

    TiXmlDocument document;
    const TiXmlElement* pak = nullptr;
    const TiXmlElement* level = nullptr;
};

TEST_P(LevelFile, HasEveryElementTheLoaderRequires)
{
    const TiXmlElement* settings = pak->FirstChildElement("Settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(settings->FirstChildElement("Origin1"), nullptr);
    EXPECT_NE(settings->FirstChildElement("Origin2"), nullptr);
    for (const char* name : {"Block0", "Block1", "Timer", "Frozen0", "Frozen1"})
        EXPECT_NE(Path({"Images", name, "Image"}), nullptr) << name;
    for (const char* name : {"Combo0", "Combo1"}) {
        int images = 0;
        for (const TiXmlElement* image = Path({"Images", name, "Image"}); image != nullptr;
             image = image->NextSiblingElement("Image"))
            ++images;
        EXPECT_EQ(images, 4) << name << " needs one image per corner";
    }
    // Not required by the loader, but a shipped level without them would
    // play without effects, texts, music or sounds.
    for (const char* name : {"Combo", "Remove10", "Remove16", "Remove20", "Remove24", "TileRemove0", "TileRemove1"}) {
        const TiXmlElement* effect = Path({"SFX", name});
        ASSERT_NE(effect, nullptr) << name;
        double age = 0.0;
        EXPECT_NE(effect->Attribute("age", &age), nullptr) << name;
        EXPECT_GT(age, 0.0) << name << " would never go back to its pool";
    }
    EXPECT_NE(Path({"Display", "Score", "Image"}), nullptr);
    EXPECT_NE(Path({"Display", "Level", "Image"}), nullptr);
    EXPECT_NE(Path({"Display", "Song", "Once", "Image"}), nullptr);
    EXPECT_NE(Path({"Display", "Song", "Loop", "Image"}), nullptr);
    EXPECT_NE(Path({"Background", "Static", "Image"}), nullptr);
    EXPECT_NE(Path({"Foreground", "Static", "Image"}), nullptr);
    for (const char* name : {"Rotate", "Move", "Drop", "Remove10", "Remove16", "Remove20", "Remove24", "Remove0"}) {
        const TiXmlElement* sound = Path({"Sounds", name});
        ASSERT_NE(sound, nullptr) << name;
        EXPECT_NE(sound->Attribute("file"), nullptr) << name;
    }
}

TEST_P(LevelFile, NamesOnlyFilesThatExistWithAUniqueBaseName)
{
    std::vector<std::string> names;
    CollectTextures(level, names);
    for (const TiXmlElement* sound = Path({"Sounds"})->FirstChildElement(); sound != nullptr;
         sound = sound->NextSiblingElement())
        names.push_back(sound->Attribute("file") != nullptr ? sound->Attribute("file") : "");
    for (const TiXmlElement* sample = Path({"Song", "Sample"}); sample != nullptr;
         sample = sample->NextSiblingElement("Sample"))
        names.push_back(sample->Attribute("file") != nullptr ? sample->Attribute("file") : "");
    ASSERT_GT(names.size(), 30u);
    for (const std::string& name : names) {
        const fs::path path = DataFile(name);
        EXPECT_TRUE(fs::is_regular_file(path)) << name;
        const auto found = BaseNameCounts().find(Lower(path.filename().string()));
        ASSERT_NE(found, BaseNameCounts().end()) << name;
        EXPECT_EQ(found->second, 1) << name << ": base name used more than once under data/";
    }
}

// The sweep crosses the board in `repeat` beats; the parts must loop on a
// bar line of the same tempo, or the music drifts against the line.
TEST_P(LevelFile, SongPartsAreWholeBarsOfTheLevelTempo)
{
    const TiXmlElement* song = Path({"Song"});
    ASSERT_NE(song, nullptr);
    double bpm = 0.0;
    double repeat = 0.0;
    ASSERT_NE(song->Attribute("bpm", &bpm), nullptr);
    ASSERT_NE(song->Attribute("repeat", &repeat), nullptr);
    ASSERT_GT(bpm, 0.0);
    ASSERT_GT(repeat, 0.0);
    int parts = 0;
    for (const TiXmlElement* sample = Path({"Song", "Sample"}); sample != nullptr;
         sample = sample->NextSiblingElement("Sample"), ++parts) {
        const std::string file = DataFile(sample->Attribute("file")).string();
        SF_INFO info = {};
        SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
        ASSERT_NE(sound, nullptr) << file << ": " << sf_strerror(nullptr);
        sf_close(sound);
        const double bar = info.samplerate * 60.0 * 4.0 / bpm;
        const double bars = static_cast<double>(info.frames) / bar;
        EXPECT_NEAR(bars, std::round(bars), 1e-6) << file;
        const double seconds = static_cast<double>(info.frames) / info.samplerate;
        EXPECT_GE(seconds, 8.0) << file;
        EXPECT_LE(seconds, 16.0) << file;
    }
    EXPECT_GE(parts, 3);
}

INSTANTIATE_TEST_SUITE_P(Shipped, LevelFile, ::testing::ValuesIn(LEVEL_FILES));

// The real load, with the lookup finding the files from data/.
class LevelLoad : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        inside = std::make_unique<testsupport::CurrentDirectory>(DATA_DIR);
        ASSERT_TRUE(inside->Changed());
    }
    void TearDown() override
    {
        inside.reset();
        CurrentLevelPath = savedLevel;
    }

    testsupport::GuiStack stack{menutest::GameGui()};
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    std::string savedLevel = CurrentLevelPath;
};

TEST_P(LevelLoad, OpensWithoutAnErrorAndFindsEveryFile)
{
    testsupport::LogCapture log;
    CurrentLevelPath = GetParam();
    auto* screen = new CGameScreen();
    SetModule(MODULE_GAME, screen);
    screen->Open(MODULE_GAME);

    EXPECT_EQ(screen->m_errorText, "");
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("Could not"), std::string::npos) << message;
    EXPECT_TRUE(screen->m_comboFx.enabled);
    EXPECT_TRUE(screen->m_tileRemoveWhiteFx.enabled);
    EXPECT_TRUE(screen->m_remove24Fx.enabled);
    EXPECT_EQ(screen->m_backgroundLayers.size(), 4u);
    EXPECT_GE(screen->m_foregroundLayers.size(), 1u);
    EXPECT_NE(screen->m_scoreImage, nullptr);
    EXPECT_NE(screen->m_levelImage, nullptr);
    EXPECT_EQ(screen->m_song.Parts().size(), 4u);
    EXPECT_EQ(screen->m_song.Strip().Images().size(), 4u);
    EXPECT_GT(TimerSpeed, 0.0f);
    if (screen->m_soundDevice.valid) {
        for (const GameSound& sound : screen->m_sounds)
            EXPECT_GE(sound.sampleIndex, 0);
    }

    screen->Exit();
    SetModule(MODULE_GAME, nullptr);
    delete screen;
}

INSTANTIATE_TEST_SUITE_P(Shipped, LevelLoad, ::testing::Values("Base\\Ninja.xml", "Base\\Robot.xml"));

// The pixel columns a strip image covers: from its leftmost to its
// rightmost vertex, pixel centres on whole numbers, the right edge
// excluded.
struct Columns {
    int first = 0;
    int end = 0;
};

Columns CoveredColumns(const CImage& image)
{
    float left = image.GetVertex(0).x;
    float right = left;
    for (uint32_t v = 1; v < image.GetVertexCount(); ++v) {
        left = std::min(left, image.GetVertex(v).x);
        right = std::max(right, image.GetVertex(v).x);
    }
    return {static_cast<int>(std::ceil(left)), static_cast<int>(std::ceil(right))};
}

struct StripCase {
    const char* level;
    int width;
};

class StripLayout : public LevelLoad {};

// The strip is drawn without a clip, so the shipped levels lay it out to
// show nothing outside the box it fills on the screen at its start: through
// every scroll of a whole round of the song (the last one sliding the strip
// back), at every screen size, each part shows only inside that box, or not
// at all.
TEST_P(StripLayout, PartsStayInTheirBoxOrOffTheScreen)
{
    for (const int width : {512, 640, 800, 1024}) {
        SCOPED_TRACE(std::string(GetParam()) + " at " + std::to_string(width));
        ApplyResolution(width, width * 3 / 4);
        CurrentLevelPath = GetParam();
        auto screen = std::make_unique<CGameScreen>();
        SetModule(MODULE_GAME, screen.get());
        screen->Open(MODULE_GAME);
        ASSERT_EQ(screen->m_errorText, "");
        SongProgress& song = screen->m_song;
        const std::vector<CImage*>& strip = song.Strip().Images();
        ASSERT_EQ(strip.size(), song.Parts().size());
        ASSERT_GE(song.Parts().size(), 2u);
        // The columns of the screen a part shows on.
        auto shown = [width](const CImage& image) {
            const Columns c = CoveredColumns(image);
            return Columns{std::max(c.first, 0), std::min(c.end, width)};
        };
        Columns box = shown(*strip[0]);
        for (const CImage* image : strip) {
            box.first = std::min(box.first, shown(*image).first);
            box.end = std::max(box.end, shown(*image).end);
        }
        ASSERT_LT(box.first, box.end);
        const Columns start = CoveredColumns(*strip[0]);
        // The parts play no sound here: each advance goes through at once.
        std::vector<SongPart> silent = song.Parts();
        for (SongPart& part : silent)
            part.sample = nullptr;
        song.SetParts(silent);
        int checks = 0;
        for (size_t advance = 0; advance < song.Parts().size(); ++advance) {
            song.RequestAdvance(screen->m_soundDevice);
            song.Step(screen->m_soundDevice);
            ASSERT_TRUE(song.Strip().Scrolling());
            for (float elapsed = 0.02f; song.Strip().Scrolling() && elapsed < 1.0f; elapsed += 0.02f) {
                ScrollSongStrip(0.02f, elapsed, &song.Strip());
                for (size_t i = 0; i < strip.size(); ++i) {
                    const Columns c = shown(*strip[i]);
                    const bool offScreen = c.first >= c.end;
                    const bool inside = c.first >= box.first && c.end <= box.end;
                    EXPECT_TRUE(inside || offScreen) << "part " << i << " on columns " << c.first << " to " << c.end
                                                     << " after advance " << advance + 1;
                    ++checks;
                }
            }
        }
        EXPECT_GT(checks, 0);
        EXPECT_EQ(song.Level(), 2);
        EXPECT_EQ(CoveredColumns(*strip[0]).first, start.first) << "the round ends where it began";
        screen->Exit();
        SetModule(MODULE_GAME, nullptr);
    }
    ApplyResolution(1024, 768);
}

INSTANTIATE_TEST_SUITE_P(Shipped, StripLayout, ::testing::Values("Base\\Ninja.xml", "Base\\Robot.xml"));

// The loaded level drawn offscreen with the GL device.
class LevelScreenshot : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no GL device";
        inside = std::make_unique<testsupport::CurrentDirectory>(DATA_DIR);
        ASSERT_TRUE(inside->Changed());
        ApplyResolution(1024, 768);
    }
    void TearDown() override
    {
        inside.reset();
        CurrentLevelPath = savedLevel;
    }
    std::vector<uint32_t> Frame(CGameModule& module, const std::string& name)
    {
        std::vector<uint32_t> pixels;
        if (stack.Renderer()->BeginFrame() != 0) return pixels;
        module.Render();
        D3D8ReadBackBuffer(GetDevice(), &pixels, &width, &height);
        stack.Renderer()->EndFrame();
        stack.Renderer()->Present();
        // PLINDOR_LEVEL_SHOTS names a folder for the frames, to look at them.
        if (const char* folder = std::getenv("PLINDOR_LEVEL_SHOTS")) {
            testsupport::SaveFramePng(std::string(folder) + "/" + name + ".png", pixels, width, height);
        }
        return pixels;
    }
    int Brightness(const std::vector<uint32_t>& pixels, int x, int y) const
    {
        const uint32_t p = pixels[size_t(y) * width + size_t(x)];
        return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
    }

    testsupport::ScratchRegistry registry;
    testsupport::GuiStack stack{menutest::GameGui(D3D8_BACKEND_GL)};
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    std::string savedLevel = CurrentLevelPath;
    UINT width = 0;
    UINT height = 0;
};

TEST_P(LevelScreenshot, BlackAndWhiteSquaresAndTheScoreAreReadable)
{
    CurrentLevelPath = GetParam();
    auto* screen = new CGameScreen();
    SetModule(MODULE_GAME, screen);
    screen->Open(MODULE_GAME);
    ASSERT_EQ(screen->m_errorText, "");
    const int colours[2] = {COLOR_BLACK, COLOR_WHITE};
    for (int c = 0; c < 2; ++c) {
        BoardCell& cell = screen->Cell(c, 0);
        cell.colour = colours[c];
        cell.value = 5.0f;
        cell.RefreshSprite();
    }
    const std::string name = std::string(GetParam()).substr(5, 5);
    const std::vector<uint32_t> pixels = Frame(*screen, name);
    ASSERT_EQ(width, 1024u);
    ASSERT_EQ(height, 768u);

    // Row 0 lies at y 640 to 680; the face of a square away from its bevel
    // and its trim.
    const int black = Brightness(pixels, 180 + 12, 640 + 30);
    const int white = Brightness(pixels, 220 + 12, 640 + 30);
    const int empty = Brightness(pixels, 180 + 6 * 40 + 12, 640 + 30);
    EXPECT_LT(black, 90);
    EXPECT_GT(white, 170);
    // On the dark well a black square reads by its lit bevel.
    EXPECT_GT(Brightness(pixels, 180 + 2, 640 + 20), empty + 30) << "the black square does not stand out";
    int bright = 0;
    for (int y = 334; y < 378; ++y)
        for (int x = 836; x < 1012; ++x)
            if (Brightness(pixels, x, y) > 200) ++bright;
    EXPECT_GT(bright, 100) << "no score text";

    screen->Exit();
    SetModule(MODULE_GAME, nullptr);
    delete screen;
}

INSTANTIATE_TEST_SUITE_P(Shipped, LevelScreenshot, ::testing::Values("Base\\Ninja.xml", "Base\\Robot.xml"));

}  // namespace
