// The game's own screens from the shipped data, drawn by the GL device at
// every width the game runs at: the pictures that fill the screen reach its
// first and last column and row, so that no pixel there shows the colour the
// screen is cleared with. The art holds the clear colours of its screens, so
// each frame is drawn twice, over black and over white: a pixel that some
// opaque picture covers is the same in both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "app/MainLoop.h"
#include "game/GameScreen.h"
#include "game/LoadingScreen.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "platform/d3d8/D3D8Testing.h"
#include "render/DeviceLayer.h"
#include "tests/support/SaveFrame.h"
#include "tests/support/ScratchDirectory.h"

namespace {

const std::string DATA_DIR = std::string(PLINDOR_SOURCE_DIR) + "/data";
const uint32_t BLACK = 0xFF000000u;
const uint32_t WHITE = 0xFFFFFFFFu;

enum Screen { ROBOT, NINJA, MAIN_MENU, LOADING };

struct EdgeCase {
    Screen screen;
    int width;
};

std::string CaseName(const EdgeCase& c)
{
    static const char* const NAMES[] = {"Robot", "Ninja", "MainMenu", "Loading"};
    return NAMES[c.screen] + std::to_string(c.width);
}

class ScreenEdges : public ::testing::TestWithParam<EdgeCase> {
protected:
    void SetUp() override
    {
        ApplyResolution(GetParam().width, GetParam().width * 3 / 4);
        testsupport::GuiStack::Setup setup = menutest::GameGui(D3D8_BACKEND_GL);
        setup.width = ScreenWidth;
        setup.height = ScreenHeight;
        stack = std::make_unique<testsupport::GuiStack>(setup);
        if (!stack->Ready()) GTEST_SKIP() << "no GL device";
        stack->Gui()->SetScale(ResolutionScale);
        inside = std::make_unique<testsupport::CurrentDirectory>(DATA_DIR);
        ASSERT_TRUE(inside->Changed());
    }
    void TearDown() override
    {
        inside.reset();
        stack.reset();
        CurrentLevelPath = savedLevel;
        LoadPercentage = savedLoad;
        MainMenuInstance = nullptr;
        ApplyResolution(1024, 768);
    }

    // One frame of the module cleared with the colour, read back;
    // PLINDOR_EDGE_SHOTS names a folder to keep it in, for a look.
    std::vector<uint32_t> Frame(CGameModule& module, uint32_t clear)
    {
        std::vector<uint32_t> pixels;
        module.m_colour = clear;
        CRenderer* renderer = stack->Renderer();
        if (renderer->BeginFrame() != 0) return pixels;
        module.Render();
        D3D8ReadBackBuffer(GetDevice(), &pixels, &width, &height);
        renderer->EndFrame();
        if (const char* folder = std::getenv("PLINDOR_EDGE_SHOTS"))
            testsupport::SaveFramePng(std::string(folder) + "/" + CaseName(GetParam()) +
                                          (clear == BLACK ? "-black" : "-white") + ".png",
                                      pixels, width, height);
        return pixels;
    }

    // The module's frame over black and over white; fails for every edge of
    // the screen where the two differ.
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
    }

    std::unique_ptr<testsupport::GuiStack> stack;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    std::string savedLevel = CurrentLevelPath;
    double savedLoad = LoadPercentage;
    UINT width = 0;
    UINT height = 0;
};

TEST_P(ScreenEdges, TheFirstFrameCoversEveryEdgePixel)
{
    const EdgeCase& c = GetParam();
    if (c.screen == ROBOT || c.screen == NINJA) {
        LoadPercentage = 0.0;  // no stress banner
        CurrentLevelPath = c.screen == ROBOT ? "Base\\Robot.xml" : "Base\\Ninja.xml";
        CGameScreen screen;
        SetModule(MODULE_GAME, &screen);
        screen.Open(MODULE_GAME);
        ASSERT_EQ(screen.m_errorText, "");
        screen.Update(MODULE_STEP);
        ExpectEdgesCovered(screen);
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
    for (Screen screen : {ROBOT, NINJA, MAIN_MENU, LOADING})
        for (int width : {512, 640, 800, 1024}) cases.push_back({screen, width});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ScreenEdges, ::testing::ValuesIn(EveryScreenAtEveryWidth()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return CaseName(info.param); });

}  // namespace
