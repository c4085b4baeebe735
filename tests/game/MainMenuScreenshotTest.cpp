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
    static bool Near(uint32_t pixel, uint32_t colour, int tolerance)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((pixel >> shift) & 0xFF);
            const int b = static_cast<int>((colour >> shift) & 0xFF);
            if (std::abs(a - b) > tolerance) return false;
        }
        return true;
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
    // The version text starts at (0, 0): the V's left stroke lies on the
    // window's second column, lit over the backdrop's grid line there.
    EXPECT_GT(At(pixels, 1, 4) & 0xFF, 200u);
    EXPECT_LT(At(pixels, 1, 30) & 0xFF, 100u);

    // The help form in place of the main form.
    stack.Click("MainMenu", "Help");
    stack.Settle();
    Frame(menu);
    stack.Click("Help", "OK");
    stack.Settle();
    stack.Click("MainMenu", "Scores");
    stack.Settle();
    Frame(menu);

    // The loading screen at half way, with five pictures lit: each lit
    // cell is one even patch of the accent colour (a white picture tinted),
    // the unlit ones are not.
    menu.m_loadingScreen->Resume();
    stack.Settle();
    menu.m_loadingScreen->m_progress = 50;
    const std::vector<uint32_t> loading = Frame(*menu.m_loadingScreen);
    for (int cell = 0; cell < 10; ++cell) {
        const int left = 262 + cell * 50 + 8;
        const int top = 384 + 8;
        int accent = 0;
        for (int y = top + 1; y < top + 19; ++y)
            for (int x = left + 1; x < left + 27; ++x)
                accent += Near(At(loading, x, y), 0xE0A040u, 8) ? 1 : 0;
        if (cell < 5)
            EXPECT_EQ(accent, 26 * 18) << "lit cell " << cell;
        else
            EXPECT_EQ(accent, 0) << "unlit cell " << cell;
    }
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

// A text drawn at the window's top-left corner shows its first glyph whole
// at every screen size: the glyph at (0, 0) has the pixels it has away from
// the edges, since no glyph of the font reaches left of its pen. The
// version text begins with V; T and J lean left in the font the glyphs are
// made from. (The row on the glyph's bottom edge is left out: the quad ends
// exactly on pixel centres there, wherever it stands.)
TEST_F(MenuScreenshot, AGlyphAtTheCornerIsDrawnWhole)
{
    const int away = 40;
    const std::string first(MENU_VERSION_TEXT, 1);
    CFont* font = IGraphicsManager::GetDefaultFont();
    ASSERT_NE(font, nullptr);
    for (float scale : {1.0f, 800.0f / 1024.0f, 640.0f / 1024.0f, 512.0f / 1024.0f}) {
        for (const std::string& glyph : {first, std::string("T"), std::string("J")}) {
            SCOPED_TRACE(glyph + " at scale " + std::to_string(scale));
            std::vector<uint32_t> pixels;
            ASSERT_EQ(stack.Renderer()->BeginFrame(), 0);
            stack.Renderer()->Clear(0xFF000000u, 0.0f);
            stack.Gui()->DrawGUIText(nullptr, 0, 0, 0xFFFFFFFFu, glyph.c_str(), scale);
            stack.Gui()->DrawGUIText(nullptr, away, away, 0xFFFFFFFFu, glyph.c_str(), scale);
            D3D8ReadBackBuffer(GetDevice(), &pixels, &width, &height);
            stack.Renderer()->EndFrame();
            const int rows = static_cast<int>(static_cast<float>(font->GetMaxGlyphHeight()) * scale);
            // The glyph away from the edges, against the one in the corner
            // (black where that one would lie off the window).
            int lit = 0;
            int differing = 0;
            for (int y = 0; y < rows; ++y)
                for (int x = -away; x < away; ++x) {
                    const uint32_t corner = x >= 0 ? At(pixels, x, y) : 0u;
                    lit += corner != 0 ? 1 : 0;
                    differing += corner != At(pixels, x + away, y + away) ? 1 : 0;
                }
            EXPECT_GT(lit, 8);
            EXPECT_EQ(differing, 0);
        }
    }
}

// The GUI font scaled for the smaller screens, a thin glyph alone at every
// fraction of a pixel that spaces before it give its pen: a dot (the full
// stops of the version text, a colon) stays bright; a thin stem (an I, an
// l) may dim, but never vanishes. (The version text once read "V1.3 0.2"
// at 640 x 480.)
TEST_F(MenuScreenshot, ThinGlyphsSurviveEverySmallerScreen)
{
    CFont* font = IGraphicsManager::GetDefaultFont();
    ASSERT_NE(font, nullptr);
    const struct {
        int screenWidth;
        const char* glyphs;
        int brightest;  // the dimmest the glyph may come out, of 255
    } cases[] = {
        {800, ".,:;", 150}, {640, ".,:;", 150}, {512, ".,:;", 120},
        {800, "!|Iil", 40},  {640, "!|Iil", 40},  {512, "!|Iil", 40},
    };
    const int x0 = 20;
    const int y0 = 100;
    for (const auto& c : cases) {
        const float scale = static_cast<float>(c.screenWidth) / 1024.0f;
        for (const char glyph : std::string(c.glyphs)) {
            for (int spaces = 0; spaces < 8; ++spaces) {
                const std::string text = std::string(static_cast<size_t>(spaces), ' ') + glyph;
                SCOPED_TRACE("'" + text + "' at " + std::to_string(c.screenWidth));
                ASSERT_EQ(stack.Renderer()->BeginFrame(), 0);
                stack.Renderer()->Clear(0xFF000000u, 0.0f);
                stack.Gui()->DrawGUIText(nullptr, x0, y0, 0xFFFFFFFFu, text.c_str(), scale);
                std::vector<uint32_t> pixels;
                D3D8ReadBackBuffer(GetDevice(), &pixels, &width, &height);
                stack.Renderer()->EndFrame();
                const int pen = x0 + static_cast<int>(static_cast<float>(spaces * font->GetCharAdvance(' ')) * scale);
                int brightest = 0;
                for (int y = y0; y < y0 + font->GetMaxGlyphHeight(); ++y)
                    for (int x = pen - 2; x < pen + 10; ++x)
                        brightest = std::max(brightest, static_cast<int>(At(pixels, x, y) & 0xFF));
                EXPECT_GE(brightest, c.brightest);
            }
        }
    }
}

}  // namespace
