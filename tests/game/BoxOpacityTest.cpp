// The game's boxes hide what lies behind them: the message box over the main
// menu and the name entry over a game's board, drawn by the GL device at
// every width the game runs at. Inside the box, the picture is the same
// whether the box stands over the screen it belongs to, or alone over black
// or over white; before the box is shown, that part of the screen is busy
// (buttons and their texts, the board and its timer line), so a box that
// let some of it through would differ. PLINDOR_BOX_SHOTS names a folder to keep the
// frames in, for a look.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GlScreenWorld.h"
#include "render/SpriteRenderStates.h"
#include "tests/support/PictureDiff.h"
#include "tests/support/SaveFrame.h"
#include "tests/support/ScratchRegistry.h"

namespace {

const uint32_t BLACK = 0xFF000000u;
const uint32_t WHITE = 0xFFFFFFFFu;
// What may come through the box at most, per channel of 255: rounding.
const int SEE_THROUGH_BOUND = 2;
// The least luma range the screen behind the box shows there.
const int BUSY_BEHIND = 60;

int Luma(uint32_t p)
{
    return (static_cast<int>((p >> 16) & 0xFF) * 299 + static_cast<int>((p >> 8) & 0xFF) * 587 +
            static_cast<int>(p & 0xFF) * 114) /
           1000;
}

struct Rect {
    int x0, y0, x1, y1;  // screen pixels, right and bottom exclusive
};

// The panel of a form: its first image (the window frame), in layout units
// relative to the form.
bool PanelOfForm(const std::string& file, Rect& panel)
{
    TiXmlDocument document;
    if (!document.LoadFile(file.c_str())) return false;
    const TiXmlElement* images = document.RootElement() ? document.RootElement()->FirstChildElement("Images") : nullptr;
    const TiXmlElement* frame = images ? images->FirstChildElement("Image") : nullptr;
    if (frame == nullptr) return false;
    int x = 0, y = 0, w = 0, h = 0;
    frame->QueryIntAttribute("x", &x);
    frame->QueryIntAttribute("y", &y);
    frame->QueryIntAttribute("width", &w);
    frame->QueryIntAttribute("height", &h);
    panel = {x, y, x + w, y + h};
    return w > 0 && h > 0;
}

class BoxOpacity : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        world = std::make_unique<menutest::GlScreenWorld>(GetParam());
        if (!world->Ready()) GTEST_SKIP() << "no GL device";
        stack = &world->Stack();
        ASSERT_TRUE(world->Enter(std::string(PLINDOR_SOURCE_DIR) + "/data"));
    }
    void TearDown() override { world.reset(); }

    // One frame drawn by `draw`, read back; kept under the name when
    // PLINDOR_BOX_SHOTS is set.
    std::vector<uint32_t> Frame(const std::function<void()>& draw, const std::string& name)
    {
        std::vector<uint32_t> pixels = world->Frame(draw);
        width = world->Width();
        height = world->Height();
        if (const char* folder = std::getenv("PLINDOR_BOX_SHOTS"))
            testsupport::SaveFramePng(std::string(folder) + "/" + name + std::to_string(GetParam()) + ".png", pixels,
                                      width, height);
        return pixels;
    }
    // The box alone over a clear colour, with the GUI's render states.
    std::vector<uint32_t> BoxOver(CForm& box, uint32_t colour, const std::string& name)
    {
        return Frame([&] {
            CRenderer* renderer = stack->Renderer();
            renderer->Clear(colour, 1.0f);
            renderer->PushStates();
            renderer->ResetStates();
            SetSpriteRenderStates(*renderer);
            box.Render();
            renderer->PopStates();
        }, name);
    }

    // The panel of a form shown at its place on the screen (in pixels),
    // less the frame's rounded corners (8 texels of its 16 x 16 cells) and
    // the pixel its edges blend into.
    Rect OnScreen(const CForm& form, const Rect& panel) const
    {
        const float s = ResolutionScale;
        const int inset = static_cast<int>(8.0f * s) + 2;
        return {form.GetX() + static_cast<int>(panel.x0 * s) + inset, form.GetY() + static_cast<int>(panel.y0 * s) + inset,
                form.GetX() + static_cast<int>(panel.x1 * s) - inset, form.GetY() + static_cast<int>(panel.y1 * s) - inset};
    }

    // The luma range of the screen inside the rectangle.
    int Contrast(const std::vector<uint32_t>& pixels, const Rect& r) const
    {
        int low = 255;
        int high = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                const int l = Luma(pixels[size_t(y) * width + size_t(x)]);
                low = std::min(low, l);
                high = std::max(high, l);
            }
        return high - low;
    }

    // Inside the rectangle, the box over its own screen, over black and
    // over white: the same picture within the bound.
    void ExpectNothingComesThrough(CForm& box, const std::vector<uint32_t>& overScreen, const Rect& r)
    {
        const std::vector<uint32_t> overBlack = BoxOver(box, BLACK, box.GetName() + "-over-black");
        const std::vector<uint32_t> overWhite = BoxOver(box, WHITE, box.GetName() + "-over-white");
        ASSERT_EQ(overScreen.size(), size_t(width) * height);
        ASSERT_EQ(overBlack.size(), overScreen.size());
        ASSERT_EQ(overWhite.size(), overScreen.size());
        ASSERT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= int(width) && r.y1 <= int(height) && r.x0 < r.x1 &&
                    r.y0 < r.y1);
        const struct {
            const char* name;
            const std::vector<uint32_t>* pixels;
        } others[] = {{"over white", &overWhite}, {"over its screen", &overScreen}};
        for (const auto& other : others) {
            int through = 0;
            int worst = 0;
            int firstX = -1, firstY = -1;
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x) {
                    const size_t at = size_t(y) * width + size_t(x);
                    const int d = testsupport::ChannelDistance(overBlack[at], (*other.pixels)[at]);
                    worst = std::max(worst, d);
                    if (d > SEE_THROUGH_BOUND && through++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                }
            EXPECT_EQ(through, 0) << "the box " << other.name << " differs from the box over black in " << through
                                  << " pixels, first at (" << firstX << ", " << firstY << "), by up to " << worst;
        }
    }

    testsupport::ScratchRegistry registry;
    std::unique_ptr<menutest::GlScreenWorld> world;
    testsupport::GuiStack* stack = nullptr;
    UINT width = 0;
    UINT height = 0;
};

// The box a link of the menu shows when no program opens web pages, over
// the menu's buttons.
TEST_P(BoxOpacity, TheMessageBoxHidesTheMenu)
{
    const std::string file = testsupport::DataPath("GUI") + "MsgBox.xml";
    ASSERT_TRUE(stack->Gui()->LoadMessageBox(file.c_str()));
    CMainMenuScreen menu;
    menutest::OpenMainMenu(menu);
    stack->Settle();
    const std::vector<uint32_t> before = Frame([&] { menu.Render(); }, "menu");

    stack->Gui()->ShowMessageBox(nullptr, MSGBOX_OK, MSGBOX_ICON_EXCLAMATION, "Cannot open the page",
                                 "No program to open web pages", "was found on this system", "", "", "");
    stack->Settle();
    CForm* box = stack->Gui()->GetForm(stack->Gui()->GetMessageBoxForm().index);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsVisible());
    Rect panel{};
    ASSERT_TRUE(PanelOfForm(file, panel));
    const Rect r = OnScreen(*box, panel);
    ASSERT_GE(Contrast(before, r), BUSY_BEHIND) << "the menu behind the box is not busy there";
    ExpectNothingComesThrough(*box, Frame([&] { menu.Render(); }, "menu-with-box"), r);
    menu.Exit();
}

// The name entry of a game that is over, over the board with its timer
// line and pieces.
TEST_P(BoxOpacity, TheNameEntryHidesTheBoard)
{
    LoadPercentage = 0.0;  // no stress banner
    CurrentLevelPath = "Base\\Robot.xml";
    CGameScreen screen;
    SetModule(MODULE_GAME, &screen);
    screen.Open(MODULE_GAME);
    ASSERT_EQ(screen.m_errorText, "");
    for (int step = 0; step < 50; ++step) screen.Update(MODULE_STEP);  // the line moves into the board
    const std::vector<uint32_t> before = Frame([&] { screen.Render(); }, "board");

    ASSERT_GE(screen.m_forms.size(), 2u);
    GUIShowFormAt(screen.m_forms[1], 0, 0, true);
    stack->Settle();
    CForm* entry = stack->Gui()->GetForm(screen.m_forms[1].index);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->GetName(), "EnterName");
    Rect panel{};
    ASSERT_TRUE(PanelOfForm(testsupport::DataPath("Game") + "game_entername.xml", panel));
    const Rect r = OnScreen(*entry, panel);
    ASSERT_GE(Contrast(before, r), BUSY_BEHIND) << "the board behind the box is not busy there";
    ExpectNothingComesThrough(*entry, Frame([&] { screen.Render(); }, "board-with-box"), r);
    screen.Exit();
    SetModule(MODULE_GAME, nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryWidth, BoxOpacity, ::testing::Values(640, 800, 1024),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
