// The game's own screens from the shipped data, drawn by the GL device at
// every width the game runs at: the pictures that fill the screen reach its
// first and last column and row, so that no pixel there shows the colour the
// screen is cleared with. The art holds the clear colours of its screens, so
// each frame is drawn twice, over black and over white: a pixel that some
// opaque picture covers is the same in both. On the level screens the
// bracket of the song strip's first slot stands on the left edge: the
// screen's first column shows it as the next one does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GlScreenWorld.h"
#include "MenuTestSupport.h"
#include "app/MainLoop.h"
#include "game/GameScreen.h"
#include "game/LoadingScreen.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "platform/d3d8/D3D8Testing.h"
#include "render/DeviceLayer.h"
#include "tests/support/PictureDiff.h"
#include "tests/support/SaveFrame.h"
#include "tests/support/ScratchDirectory.h"

namespace {

const std::string DATA_DIR = std::string(PLINDOR_SOURCE_DIR) + "/data";
const uint32_t BLACK = 0xFF000000u;
const uint32_t WHITE = 0xFFFFFFFFu;
// The bracket's left side: the accent colour of the game's art, from row
// 696 to 736 of the 1024 x 768 layout (tools/levelgen draws it).
const uint32_t BRACKET = 0xE0A040u;
const int BRACKET_TOP = 696;
const int BRACKET_BOTTOM = 736;

// MOONRISE is the README's user level, kept as a fixture.
enum Screen { ROBOT, NINJA, MOONRISE, MAIN_MENU, LOADING };

struct EdgeCase {
    Screen screen;
    int width;
};

std::string CaseName(const EdgeCase& c)
{
    static const char* const NAMES[] = {"Robot", "Ninja", "Moonrise", "MainMenu", "Loading"};
    return NAMES[c.screen] + std::to_string(c.width);
}

class ScreenEdges : public ::testing::TestWithParam<EdgeCase> {
protected:
    void SetUp() override
    {
        world = std::make_unique<menutest::GlScreenWorld>(GetParam().width);
        if (!world->Ready()) GTEST_SKIP() << "no GL device";
        stack = &world->Stack();
        std::string folder = DATA_DIR;
        if (GetParam().screen == MOONRISE) {
            // A game folder of its own: a user level's files must lie inside it.
            game = std::make_unique<testsupport::ScratchDirectory>("game");
            folder = game->Path();
            std::error_code error = menutest::LinkGameData(folder);
            ASSERT_FALSE(error) << error.message();
            std::filesystem::copy(std::string(PLINDOR_FIXTURES) + "/userlevels/Mods", folder + "/Mods",
                                  std::filesystem::copy_options::recursive, error);
            ASSERT_FALSE(error) << error.message();
        }
        ASSERT_TRUE(world->Enter(folder));
    }
    void TearDown() override { world.reset(); }

    // One frame of the module cleared with the colour, read back;
    // PLINDOR_EDGE_SHOTS names a folder to keep it in, for a look.
    std::vector<uint32_t> Frame(CGameModule& module, uint32_t clear)
    {
        module.m_colour = clear;
        std::vector<uint32_t> pixels = world->Frame([&] { module.Render(); });
        width = world->Width();
        height = world->Height();
        if (const char* folder = std::getenv("PLINDOR_EDGE_SHOTS"))
            testsupport::SaveFramePng(std::string(folder) + "/" + CaseName(GetParam()) +
                                          (clear == BLACK ? "-black" : "-white") + ".png",
                                      pixels, width, height);
        return pixels;
    }

    // The module's frame over black and over white; fails for every edge of
    // the screen where the two differ. Keeps the frame over black in shot.
    void ExpectEdgesCovered(CGameModule& module)
    {
        const std::vector<uint32_t> black = Frame(module, BLACK);
        const std::vector<uint32_t> white = Frame(module, WHITE);
        ASSERT_EQ(width, UINT(ScreenWidth));
        ASSERT_EQ(height, UINT(ScreenHeight));
        ASSERT_EQ(black.size(), size_t(width) * height);
        ASSERT_EQ(white.size(), black.size());
        const int w = static_cast<int>(width);
        const int h = static_cast<int>(height);
        const struct {
            const char* name;
            int x0, y0, dx, dy, count;
        } edges[] = {
            {"first column", 0, 0, 0, 1, h},
            {"last column", w - 1, 0, 0, 1, h},
            {"first row", 0, 0, 1, 0, w},
            {"last row", 0, h - 1, 1, 0, w},
        };
        for (const auto& edge : edges) {
            int uncovered = 0;
            int first = -1;
            for (int i = 0; i < edge.count; ++i) {
                const size_t at = size_t(edge.y0 + i * edge.dy) * width + size_t(edge.x0 + i * edge.dx);
                if ((black[at] & 0xFFFFFFu) != (white[at] & 0xFFFFFFu) && uncovered++ == 0) first = i;
            }
            EXPECT_EQ(uncovered, 0) << edge.name << " shows the clear colour, first at " << first;
        }
        shot = black;
    }

    // In the rows of the bracket's left side, inside its rounded ends, the
    // screen's first two columns show the bracket's colour.
    void ExpectBracketOnTheEdge()
    {
        ASSERT_EQ(shot.size(), size_t(width) * height);
        const auto near = [](uint32_t a, uint32_t b) { return testsupport::ChannelDistance(a, b) <= 24; };
        const int top = int(std::ceil(BRACKET_TOP * ResolutionScale)) + 1;
        const int bottom = int(BRACKET_BOTTOM * ResolutionScale) - 1;
        ASSERT_LT(top, bottom);
        int offColumn1 = 0;
        int unlike = 0;
        int first = -1;
        for (int y = top; y <= bottom; ++y) {
            const uint32_t column0 = shot[size_t(y) * width];
            const uint32_t column1 = shot[size_t(y) * width + 1];
            offColumn1 += near(column1, BRACKET) ? 0 : 1;
            if (!near(column0, column1) && unlike++ == 0) first = y;
        }
        EXPECT_EQ(offColumn1, 0) << "the bracket is not in column 1 of rows " << top << " to " << bottom;
        EXPECT_EQ(unlike, 0) << "column 0 is not drawn like column 1 beside the bracket, first in row " << first
                             << " of " << top << " to " << bottom;
    }

    std::unique_ptr<testsupport::ScratchDirectory> game;  // outlives the world, which leaves it
    std::unique_ptr<menutest::GlScreenWorld> world;
    testsupport::GuiStack* stack = nullptr;
    std::vector<uint32_t> shot;
    UINT width = 0;
    UINT height = 0;
};

TEST_P(ScreenEdges, TheFirstFrameCoversEveryEdgePixel)
{
    const EdgeCase& c = GetParam();
    if (c.screen == ROBOT || c.screen == NINJA || c.screen == MOONRISE) {
        static const char* const LEVELS[] = {"Base\\Robot.xml", "Base\\Ninja.xml", "Mods\\Moonrise\\Moonrise.xml"};
        LoadPercentage = 0.0;  // no stress banner
        CurrentLevelPath = LEVELS[c.screen];
        CGameScreen screen;
        SetModule(MODULE_GAME, &screen);
        screen.Open(MODULE_GAME);
        ASSERT_EQ(screen.m_errorText, "");
        screen.Update(MODULE_STEP);
        ExpectEdgesCovered(screen);
        ExpectBracketOnTheEdge();
        screen.Exit();
        SetModule(MODULE_GAME, nullptr);
    } else if (c.screen == MAIN_MENU) {
        CMainMenuScreen menu;
        menutest::OpenMainMenu(menu);
        stack->Settle();
        ExpectEdgesCovered(menu);
        menu.Exit();
    } else {
        CLoadingScreen loading;
        loading.SetResourceFile(LOADING_SCREEN_RESOURCES);
        SetModule(MODULE_LOADING_SCREEN, &loading);
        loading.Open(MODULE_LOADING_SCREEN);
        loading.Resume();
        stack->Settle();
        ExpectEdgesCovered(loading);
        loading.Exit();
        SetModule(MODULE_LOADING_SCREEN, nullptr);
    }
}

std::vector<EdgeCase> EveryScreenAtEveryWidth()
{
    std::vector<EdgeCase> cases;
    for (Screen screen : {ROBOT, NINJA, MOONRISE, MAIN_MENU, LOADING})
        for (int width : {512, 640, 800, 1024}) cases.push_back({screen, width});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ScreenEdges, ::testing::ValuesIn(EveryScreenAtEveryWidth()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return CaseName(info.param); });

}  // namespace
