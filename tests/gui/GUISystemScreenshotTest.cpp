// The whole GUI on the GL device at 640 x 480: the game's own GUI file and
// skin, a panel with buttons, labels, a check box and an edit line, and the
// message box, driven by mouse and keyboard messages. The last frame is
// saved as gui-screenshot.png in the test's working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stb/stb_image_write.h>  // Required for: stbi_write_png (from libstb)

#include "engine/ArchiveFile.h"
#include "gui/controls/CheckBox.h"
#include "gui/controls/EditLine.h"
#include "tests/fixtures/gui/GUITestSupport.h"
#include "tests/gui/FormTestSupport.h"

using guitest::GuiStack;

namespace {

std::vector<int> g_answers;
void Answer(int result) { g_answers.push_back(result); }
int g_clicks = 0;
void Clicked(CControl*, int event, void*)
{
    if (event == EVENT_CLICKED) ++g_clicks;
}

class GUIScreenshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!graphics.Ready()) GTEST_SKIP() << "no GL device";
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous = here;
        ASSERT_EQ(chdir((std::string(PLINDOR_SOURCE_DIR) + "/data").c_str()), 0);
        gui.reset(new CGUISystem());
        ASSERT_EQ(gui->Init("Base\\GUI\\gui.xml"), 1);
        ASSERT_TRUE(gui->LoadMessageBox("Base\\GUI\\MsgBox.xml"));
        gui->SetScale(640.0f / 1024.0f);
    }
    void TearDown() override
    {
        gui.reset();
        FreeArchives();
        if (!previous.empty()) {
            EXPECT_EQ(chdir(previous.c_str()), 0);
        }
    }

    std::vector<uint32_t> Frame()
    {
        std::vector<uint32_t> pixels;
        CRenderer* r = graphics.Renderer();
        if (r->BeginFrame() != 0) return pixels;
        r->Clear(0xFF101820, 1.0f);
        gui->Render();
        D3D8ReadBackBuffer(GetDevice(), &pixels, &width, &height);
        r->EndFrame();
        r->Present();
        return pixels;
    }
    uint32_t At(const std::vector<uint32_t>& p, int x, int y) const { return p[size_t(y) * width + size_t(x)]; }
    bool Differs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int l, int t, int r, int bt) const
    {
        for (int y = t; y < bt; ++y)
            for (int x = l; x < r; ++x)
                if (At(a, x, y) != At(b, x, y)) return true;
        return false;
    }
    void Save(const std::vector<uint32_t>& pixels, const char* file) const
    {
        std::vector<unsigned char> rgba(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            rgba[i * 4 + 0] = (pixels[i] >> 16) & 0xFF;
            rgba[i * 4 + 1] = (pixels[i] >> 8) & 0xFF;
            rgba[i * 4 + 2] = pixels[i] & 0xFF;
            rgba[i * 4 + 3] = 0xFF;
        }
        stbi_write_png(file, int(width), int(height), 4, rgba.data(), int(width) * 4);
    }
    // Layout units to screen pixels at 0.625.
    static int S(int v) { return static_cast<int>(v * 0.625f + 0.5f); }

    imagetest::GraphicsStack graphics{D3D8_BACKEND_GL, 640, 480};
    std::unique_ptr<CGUISystem> gui;
    std::string previous;
    UINT width = 0;
    UINT height = 0;
};

}  // namespace

TEST_F(GUIScreenshot, PanelAndMessageBoxUnderMouseAndKeyboard)
{
    formtest::LogCapture log;
    const std::string panelFile = guitest::Fixture("tree/panel.xml");
    ResourceHandle panel = gui->LoadForm(panelFile.c_str());
    ASSERT_TRUE(panel.valid);
    for (const auto& e : log.entries) EXPECT_NE(e.style, LOG_ERROR) << e.message;
    ASSERT_TRUE(gui->SetControlCallback("Panel", "Start", Clicked, nullptr));
    g_answers.clear();
    g_clicks = 0;

    gui->ShowFormAt(panel, 0, 0, true);
    gui->Update(0.02f);
    const std::vector<uint32_t> empty = Frame();
    ASSERT_EQ(empty.size(), size_t(640) * 480);

    // Type a name, tick the box, press Start.
    GuiStack::Click(S(420), S(216));
    GuiStack::Type("Tolvin");
    GuiStack::Click(S(166), S(296));
    GuiStack::Click(S(390), S(584));
    EXPECT_EQ(g_clicks, 1);
    std::string name;
    ASSERT_TRUE(GetEditLineText("Panel", "PlayerName", name));
    EXPECT_EQ(name, "Tolvin");
    EXPECT_TRUE(static_cast<CCheckBox*>(gui->GetControl("Panel", "Sound"))->GetState() == STATE_SELECTED);

    GuiStack::Move(S(420), S(216));
    const std::vector<uint32_t> typed = Frame();
    EXPECT_TRUE(Differs(empty, typed, S(400), S(200), S(560), S(232)));  // the name and the caret
    EXPECT_TRUE(Differs(empty, typed, S(150), S(280), S(182), S(312)));  // the tick

    ASSERT_TRUE(gui->ShowMessageBox(Answer, MSGBOX_YESNO, MSGBOX_ICON_QUESTION, "Really quit?",
                                    "Your name is kept.", "Press Yes to leave the game."));
    gui->Update(0.02f);
    GuiStack::Move(330, 250);
    const std::vector<uint32_t> boxed = Frame();
    Save(boxed, PLINDOR_SHOTS_DIR "/gui-screenshot.png");
    EXPECT_TRUE(Differs(typed, boxed, 200, 180, 440, 300));
    // The pointer's light body lies just right of and below the mouse.
    const uint32_t body = At(boxed, 334, 258);
    EXPECT_GT((body >> 16) & 0xFF, 0xC0u);

    // Yes answers 1; the panel's Start took nothing while the box was open.
    CForm* box = gui->GetForm(gui->GetMessageBoxForm().index);
    GuiStack::Click(box->GetX() + S(80), box->GetY() + S(190));
    EXPECT_EQ(g_answers, (std::vector<int>{MSGBOX_RESULT_YES}));
    EXPECT_EQ(g_clicks, 1);
    EXPECT_FALSE(box->IsVisible());
}
