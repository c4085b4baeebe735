// Both shipped levels played with scripted keys for a fixed number of steps
// on the GL device at 640, 800 and 1024 pixels wide, from the start and again
// with every background layer shown. Every presented frame is hashed and
// compared with the hashes recorded in tests/fixtures/frames/LevelFrames.txt,
// so that a change in the drawing path that alters a single pixel the player
// sees fails here.
//
// PLINDOR_FRAMES_RECORD=1 writes the hashes of this run into the fixture (to
// record after a deliberate change of the picture); PLINDOR_FRAMES_DUMP=folder
// writes the first frames that differ as PNG files, to look at them.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "app/MainLoop.h"
#include "engine/Input.h"
#include "game/GameScreen.h"
#include "game/StartUp.h"
#include "platform/win32/Win32.h"
#include "tests/support/SaveFrame.h"
#include "tests/support/ScratchDirectory.h"

namespace {

const std::string FRAME_DATA_DIR = std::string(PLINDOR_SOURCE_DIR) + "/data";
const std::string HASH_FILE = std::string(PLINDOR_FIXTURES) + "/frames/LevelFrames.txt";
const int STEPS_PER_PHASE = 200;
const int MAX_DUMPS = 4;

// 128 bits from two independent 64-bit lanes over the ARGB words.
std::string FrameHash(const std::vector<uint32_t>& pixels, UINT width, UINT height)
{
    uint64_t a = 0x9E3779B97F4A7C15ull ^ width;
    uint64_t b = 0xC2B2AE3D27D4EB4Full ^ height;
    for (uint32_t p : pixels) {
        a = (a ^ p) * 0x100000001B3ull;
        b = (b + p * 0x9E3779B97F4A7C15ull);
        b = ((b << 31) | (b >> 33)) * 0x87C37B91114253D5ull;
    }
    a ^= a >> 29;
    b ^= b >> 32;
    char text[40];
    std::snprintf(text, sizeof(text), "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
}

std::map<std::string, std::string> ReadHashes()
{
    std::map<std::string, std::string> hashes;
    std::ifstream in(HASH_FILE);
    std::string key;
    std::string hash;
    while (in >> key >> hash)
        hashes[key] = hash;
    return hashes;
}

// A scripted player: walks each new piece to a column of its own pattern,
// turns it now and then and drops it. It only holds keys.
struct FrameKeys {
    int held = -1;
    int pieces = 0;
    int target = -1;
    int gap = 0;
    void Advance(const CGameScreen& screen)
    {
        const bool waiting = screen.m_pieceRow == 11 && screen.m_spawnDelay > 0.0f;
        if (waiting && target < 0) {
            target = (pieces * 5 + 3) % 15;
            ++pieces;
        }
        if (gap > 0) {
            --gap;
            held = -1;
            return;
        }
        if (target < 0) {
            held = -1;
        } else if (screen.m_pieceColumn > target) {
            held = VK_LEFT;
        } else if (screen.m_pieceColumn < target) {
            held = VK_RIGHT;
        } else if (pieces % 3 == 0) {
            held = VK_UP;  // one turn, then the drop
            pieces++;
            gap = 2;
        } else {
            held = VK_DOWN;
            if (!waiting)
                target = -1;
        }
    }
};
FrameKeys* g_frameKeys = nullptr;

short FrameKeyState(int key)
{
    return g_frameKeys != nullptr && key == g_frameKeys->held ? static_cast<short>(0x8000) : 0;
}

// The loaded screen with its pieces drawn again from a fixed seed (the load
// seeds from the clock). The two square pools are built again as the load
// builds them, because a sprite's rounded size depends on where it stood
// when the screen size was applied.
class FrameGameScreen : public CGameScreen {
public:
    bool Reseed(unsigned seed, const std::string& levelFile)
    {
        TiXmlDocument level;
        if (!level.LoadFile(levelFile.c_str()))
            return false;
        const TiXmlElement* images = TiXmlHandle(&level).FirstChild("PAK").FirstChild("Level").FirstChild("Images").ToElement();
        const TiXmlElement* block0 = images != nullptr ? TiXmlHandle(const_cast<TiXmlElement*>(images)).FirstChild("Block0").FirstChild("Image").ToElement() : nullptr;
        const TiXmlElement* block1 = images != nullptr ? TiXmlHandle(const_cast<TiXmlElement*>(images)).FirstChild("Block1").FirstChild("Image").ToElement() : nullptr;
        if (block0 == nullptr || block1 == nullptr)
            return false;
        for (Piece& piece : m_pieces)
            for (Square& square : piece.squares)
                square.image = nullptr;
        m_blackSquares.Clear();
        m_whiteSquares.Clear();
        m_blackSquares.Fill("BlackSquares", SQUARE_POOL_SIZE, block0);
        m_whiteSquares.Fill("WhiteSquares", SQUARE_POOL_SIZE, block1);
        srand(seed);
        for (int i = 0; i < 4; ++i)
            RandomizePiece(m_pieces[i]);
        NextPiece();
        m_blackSquares.Rescale(ResolutionScale);
        m_whiteSquares.Rescale(ResolutionScale);
        for (int i = 0; i < 4; ++i)
            m_pieces[i].PlaceImages(PreviewOrigin.x, PreviewOrigin.y + i * 3 * CellHeight);
        return true;
    }
};

struct FrameCase {
    const char* level;
    int width;
};

std::string CaseName(const FrameCase& c)
{
    return std::string(c.level).substr(5, std::string(c.level).size() - 9) + std::to_string(c.width);
}

class LevelFrames : public ::testing::TestWithParam<FrameCase> {
protected:
    void SetUp() override
    {
        const FrameCase& c = GetParam();
        ApplyResolution(c.width, c.width * 3 / 4);
        graphics = std::make_unique<imagetest::GraphicsStack>(D3D8_BACKEND_GL, ScreenWidth, ScreenHeight);
        if (!graphics->Ready()) GTEST_SKIP() << "no GL device";
        for (const char* folder : {"GUI", "Game"})
            AddSearchPath(testsupport::DataPath(folder).c_str());
        gui = std::make_unique<CGUISystem>();
        IGraphicsManager::AddFont("GuiFont.png");
        IGraphicsManager::AddFont("DisplayFont.png");
        if (styles.LoadFile((testsupport::DataPath("GUI") + "PlindorStyle.xml").c_str())) {
            if (const TiXmlElement* root = styles.FirstChildElement("Styles")) {
                for (const TiXmlElement* style = root->FirstChildElement("Style"); style != nullptr;
                     style = style->NextSiblingElement("Style"))
                    IGraphicsManager::AddStyle(style);
            }
        }
        gui->SetScale(ResolutionScale);
        inside = std::make_unique<testsupport::CurrentDirectory>(FRAME_DATA_DIR);
        ASSERT_TRUE(inside->Changed());
        D3D8KeepPresentedFrames(true);
    }
    void TearDown() override
    {
        D3D8KeepPresentedFrames(false);
        SetKeyStateFunction(nullptr);
        g_frameKeys = nullptr;
        inside.reset();
        gui.reset();
        ResetModuleTable();
        FreeArchives();
        graphics.reset();
        CurrentLevelPath = savedLevel;
        LoadPercentage = savedLoad;
        ApplyResolution(1024, 768);
    }

    // One step as the main loop runs it, then its frame; the presented
    // picture's hash.
    std::string StepAndDraw(FrameGameScreen& screen, FrameKeys& keys)
    {
        keys.Advance(screen);
        gui->Update(MODULE_STEP);
        UpdateInput(MODULE_STEP);
        screen.Update(MODULE_STEP);
        CRenderer* renderer = graphics->Renderer();
        if (renderer->BeginFrame() != 0)
            return "no-frame";
        screen.Render();
        renderer->EndFrame();
        renderer->Present();
        UINT width = 0;
        UINT height = 0;
        if (!D3D8GetPresentedFrame(&last, &width, &height))
            return "no-picture";
        lastWidth = width;
        lastHeight = height;
        return FrameHash(last, width, height);
    }

    void Dump(const std::string& name)
    {
        const char* folder = std::getenv("PLINDOR_FRAMES_DUMP");
        if (folder == nullptr || dumps >= MAX_DUMPS)
            return;
        ++dumps;
        testsupport::SaveFramePng(std::string(folder) + "/" + name + ".png", last, lastWidth, lastHeight);
    }

    std::unique_ptr<imagetest::GraphicsStack> graphics;
    std::unique_ptr<CGUISystem> gui;
    TiXmlDocument styles;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    std::string savedLevel = CurrentLevelPath;
    double savedLoad = LoadPercentage;
    std::vector<uint32_t> last;
    UINT lastWidth = 0;
    UINT lastHeight = 0;
    int dumps = 0;
};

TEST_P(LevelFrames, EveryFrameMatchesTheRecordedPicture)
{
    const FrameCase& c = GetParam();
    const std::string name = CaseName(c);
    LoadPercentage = 0.0;  // the stress banner depends on the machine
    CurrentLevelPath = c.level;
    auto screen = std::make_unique<FrameGameScreen>();
    SetModule(MODULE_GAME, screen.get());
    screen->Open(MODULE_GAME);
    ASSERT_EQ(screen->m_errorText, "");
    std::string levelFile = FRAME_DATA_DIR + "/" + c.level;
    std::replace(levelFile.begin(), levelFile.end(), '\\', '/');
    ASSERT_TRUE(screen->Reseed(4242u + static_cast<unsigned>(c.width), levelFile));
    ASSERT_EQ(screen->m_backgroundLayers.size(), 4u);

    FrameKeys keys;
    g_frameKeys = &keys;
    SetKeyStateFunction(FrameKeyState);

    const char* record = std::getenv("PLINDOR_FRAMES_RECORD");
    const bool recording = record != nullptr && record[0] == '1';
    std::map<std::string, std::string> hashes = ReadHashes();
    std::vector<std::string> frames;
    int differing = 0;
    for (int phase = 0; phase < 2; ++phase) {
        if (phase == 1)
            screen->m_revealedLayers = static_cast<int>(screen->m_backgroundLayers.size()) - 1;
        for (int step = 0; step < STEPS_PER_PHASE; ++step) {
            const std::string key = name + "/" + std::to_string(frames.size());
            frames.push_back(StepAndDraw(*screen, keys));
            if (recording)
                continue;
            const auto found = hashes.find(key);
            ASSERT_NE(found, hashes.end()) << "no recorded hash for " << key;
            if (found->second != frames.back()) {
                if (differing == 0)
                    ADD_FAILURE() << key << " differs from the recorded picture";
                ++differing;
                Dump(name + "-" + std::to_string(frames.size() - 1));
            }
        }
    }
    SetKeyStateFunction(nullptr);
    g_frameKeys = nullptr;
    EXPECT_EQ(differing, 0) << name << ": frames that differ";

    if (recording) {
        for (size_t i = 0; i < frames.size(); ++i)
            hashes[name + "/" + std::to_string(i)] = frames[i];
        std::ofstream out(HASH_FILE);
        for (const auto& entry : hashes)
            out << entry.first << ' ' << entry.second << '\n';
    }

    // The game's own drawing must not have been skipped: the last frame is
    // not one flat colour.
    ASSERT_FALSE(last.empty());
    size_t other = 0;
    for (uint32_t p : last)
        other += (p & 0xFFFFFFu) != (last[0] & 0xFFFFFFu);
    EXPECT_GT(other, last.size() / 4);

    screen->Exit();
    SetModule(MODULE_GAME, nullptr);
}

const FrameCase FRAME_CASES[] = {
    {"Base\\Robot.xml", 640},  {"Base\\Robot.xml", 800},  {"Base\\Robot.xml", 1024},
    {"Base\\Ninja.xml", 640},  {"Base\\Ninja.xml", 800},  {"Base\\Ninja.xml", 1024},
};

INSTANTIATE_TEST_SUITE_P(Shipped, LevelFrames, ::testing::ValuesIn(FRAME_CASES),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return CaseName(info.param); });

}  // namespace
