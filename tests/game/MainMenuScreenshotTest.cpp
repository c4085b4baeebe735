// The menu and the game's forms drawn offscreen with the GL device: the
// backdrop texture, the panels and the version text reach the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/LoadingScreen.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "MenuTestSupport.h"
#include "platform/d3d8/D3D8Testing.h"
#include "render/DeviceLayer.h"
#include "render/Font.h"
#include "render/GraphicsManager.h"
#include "tests/support/SaveFrame.h"
#include "tests/support/ScratchRegistry.h"

namespace {

class MenuScreenshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no GL device";
        ApplyResolution(1024, 768);
    }

    std::vector<uint32_t> Frame(CGameModule& module)
    {
        std::vector<uint32_t> pixels;
        if (stack.Renderer()->BeginFrame() != 0) return pixels;
        module.Render();
        D3D8ReadBackBuffer(GetDevice(), &pixels, &width, &height);
        stack.Renderer()->EndFrame();
        stack.Renderer()->Present();
        // PLINDOR_MENU_SHOTS names a folder for the frames, to look at them.
        if (const char* folder = std::getenv("PLINDOR_MENU_SHOTS")) {
            testsupport::SaveFramePng(std::string(folder) + "/shot" + std::to_string(shots++) + ".png", pixels, width,
                                      height);
        }
        return pixels;
    }
    uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const
    {
        return pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF;
    }
    // Pixels of the rectangle that differ from the colour.
    int Other(const std::vector<uint32_t>& pixels, uint32_t colour, int l, int t, int r, int b) const
    {
        int count = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                if (At(pixels, x, y) != colour) ++count;
        return count;
    }

    testsupport::ScratchRegistry registry;
    testsupport::GuiStack stack{menutest::GameGui(D3D8_BACKEND_GL)};
    UINT width = 0;
    UINT height = 0;
    int shots = 0;
};

TEST_F(MenuScreenshot, TheMenuDrawsItsBackdropPanelAndVersion)
{
    CMainMenuScreen menu;
    menutest::OpenMainMenu(menu);
    stack.Settle();
    const std::vector<uint32_t> pixels = Frame(menu);
    ASSERT_EQ(width, 1024u);
    // The backdrop's grid line at x = 64 is lighter than the space beside it.
    const uint32_t line = At(pixels, 64, 20);
    const uint32_t space = At(pixels, 96, 20);
    EXPECT_NE(line, space);
    EXPECT_NE(space, 0x141C26u);  // not just the clear colour
    // The panel and the version text in the top-left corner.
    EXPECT_GT(Other(pixels, space, 360, 180, 660, 630), 1000);
    EXPECT_GT(Other(pixels, At(pixels, 150, 8), 0, 0, 150, 18), 20);

    // The help form in place of the main form.
    stack.Click("MainMenu", "Help");
    stack.Settle();
    Frame(menu);
    stack.Click("Help", "OK");
    stack.Settle();
    stack.Click("MainMenu", "Scores");
    stack.Settle();
    Frame(menu);

    // The loading screen at half way, with five pictures lit.
    menu.m_loadingScreen->Resume();
    stack.Settle();
    menu.m_loadingScreen->m_progress = 50;
    const std::vector<uint32_t> loading = Frame(*menu.m_loadingScreen);
    EXPECT_NE(At(loading, 262 + 4 * 50 + 22, 384 + 18), At(loading, 262 + 5 * 50 + 22, 384 + 18));
    menu.m_loadingScreen->Hide();
    stack.Settle();

    // The game's four forms, each over the menu.
    CGameModule game;
    game.SetResourceFile("Base\\Game\\GameResources.xml");
    game.Open(MODULE_GAME);
    ASSERT_EQ(game.m_forms.size(), 4u);
    for (size_t i = 0; i < game.m_forms.size(); ++i) {
        GUIShowFormAt(game.m_forms[i], i == 0 ? 256 : 0, i == 0 ? 300 : 0, true);
        stack.Settle();
        Frame(menu);
        GUIHideForm(game.m_forms[i], false);
        stack.Settle();
    }
    game.Exit();
    menu.Exit();
    MainMenuInstance = nullptr;
}

// The GUI font scaled for 640 x 480: every full stop of a line reaches the
// screen, wherever the fractional pen puts it (the version text once read
// "V1.3 0.2").
TEST_F(MenuScreenshot, ScaledTextKeepsEveryNarrowGlyph)
{
    const float scale = 640.0f / 1024.0f;
    CFont* font = IGraphicsManager::FindFont("GuiFont");
    ASSERT_NE(font, nullptr);
    const std::string text = "1.1.1.1.1.1.1.1.";
    ASSERT_EQ(stack.Renderer()->BeginFrame(), 0);
    stack.Renderer()->Clear(0xFF000000u, 0.0f);
    stack.Gui()->DrawGUIText("GuiFont", 0, 100, 0xFFFFFFFFu, text.c_str(), scale);
    std::vector<uint32_t> pixels;
    D3D8ReadBackBuffer(GetDevice(), &pixels, &width, &height);
    stack.Renderer()->EndFrame();
    float pen = 0.0f;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '.') {
            // The dot's own columns: past the digit before it, short of the next.
            int brightest = 0;
            for (int x = static_cast<int>(pen) + 1; x < static_cast<int>(pen) + 4; ++x)
                for (int y = 100; y < 100 + 14; ++y)
                    brightest = std::max(brightest, static_cast<int>(At(pixels, x, y) & 0xFF));
            EXPECT_GT(brightest, 160) << "full stop " << i / 2 << " at pen " << pen;
        }
        pen += static_cast<float>(font->GetCharAdvance(c)) * scale;
    }
}

}  // namespace
