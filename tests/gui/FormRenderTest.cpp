// Drawing forms: nothing during the show delay, the captured control on
// top, and a whole form of simple controls drawn with the game's own style
// and font on the GL device (the frame is saved as forms-showcase.png in the
// test's working directory).
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/ArchiveFile.h"
#include "gui/Form.h"
#include "gui/Image.h"
#include "gui/controls/Label.h"
#include "render/IndexBuffer.h"
#include "render/SpriteRenderStates.h"
#include "render/VertexBuffer.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SaveFrame.h"

using namespace formtest;
using testsupport::LogCapture;

namespace {

// Vertex buffers bound for each draw of the frame drawn by `draw`.
template <class Draw>
std::vector<const void*> DrawnBuffers(CRenderer* renderer, Draw draw)
{
    EXPECT_EQ(renderer->BeginFrame(), 0);
    D3D8ClearCalls();
    draw();
    std::vector<const void*> drawn;
    const void* bound = nullptr;
    for (const D3D8Call& call : D3D8GetCalls()) {
        if (call.kind == D3D8_CALL_SET_STREAM_SOURCE) bound = call.object;
        if (call.kind == D3D8_CALL_DRAW_INDEXED_PRIMITIVE) drawn.push_back(bound);
    }
    renderer->EndFrame();
    return drawn;
}

const void* BufferOf(const CControl* control, int state, int slot = 0)
{
    const CImage* image = control->GetImage(state, slot);
    return image ? image->GetVertexBuffer().m_buffer : nullptr;
}

}  // namespace

TEST(FormRender, NothingDuringTheDelayThenTheLeadIn)
{
    imagetest::GraphicsStack stack;
    ASSERT_TRUE(stack.Ready());
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("leadin.xml")));
    form.Show(0.5f);
    // The button's and the box's lead-in images, then the button's normal one.
    const size_t drawsPerStep[] = {0, 0, 0, 2, 2, 1};
    for (size_t step = 0; step < 6; ++step) {
        form.Update(0.125f);
        EXPECT_EQ(DrawnBuffers(stack.Renderer(), [&] { form.Render(); }).size(), drawsPerStep[step])
            << "after step " << step + 1;
    }
}

TEST(FormRender, CapturedControlIsDrawnLast)
{
    imagetest::GraphicsStack stack;
    ASSERT_TRUE(stack.Ready());
    HostRecorder host;
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("controls.xml")));
    form.Show(0.0f);
    CControl* ok = form.GetControl("ok");
    CControl* pic = form.GetControl("pic");

    std::vector<const void*> drawn = DrawnBuffers(stack.Renderer(), [&] { form.Render(); });
    ASSERT_EQ(drawn.size(), 3u);  // form image, button, picture
    EXPECT_EQ(drawn[1], BufferOf(ok, STATE_NORMAL));
    EXPECT_EQ(drawn[2], BufferOf(pic, STATE_NORMAL));

    ASSERT_TRUE(form.OnMouseDown(110, 110));
    drawn = DrawnBuffers(stack.Renderer(), [&] { form.Render(); });
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1], BufferOf(pic, STATE_NORMAL));
    EXPECT_EQ(drawn[2], BufferOf(ok, STATE_DOWN));
    form.OnMouseUp(110, 110);
}

namespace {

class FormShowcase : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no GL device";
        const std::string gui = std::string(PLINDOR_SOURCE_DIR) + "/data/Base/GUI/";
        ASSERT_TRUE(AddSearchPath(gui.c_str()));
        ASSERT_TRUE(IGraphicsManager::AddFont("GuiFont.png"));
        ASSERT_TRUE(styles.LoadFile((gui + "PlindorStyle.xml").c_str()));
        const TiXmlElement* root = styles.FirstChildElement("Styles");
        ASSERT_NE(root, nullptr);
        for (const TiXmlElement* style = root->FirstChildElement("Style"); style;
             style = style->NextSiblingElement("Style"))
            ASSERT_TRUE(IGraphicsManager::AddStyle(style));
    }
    void TearDown() override { FreeArchives(); }

    // Draws one frame of the form and reads it back.
    std::vector<uint32_t> Frame(CForm& form)
    {
        std::vector<uint32_t> pixels;
        if (stack.Renderer()->BeginFrame() != 0) return pixels;
        stack.Renderer()->Clear(0xFF000000, 1.0f);
        // The GUI's own drawing states, as the GUI system sets them around its forms.
        CRenderer* r = stack.Renderer();
        r->PushStates();
        r->ResetStates();
        SetSpriteRenderStates(*r);
        form.Render();
        r->PopStates();
        D3D8ReadBackBuffer(GetDevice(), &pixels, &width, &height);
        stack.Renderer()->EndFrame();
        stack.Renderer()->Present();
        return pixels;
    }

    uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const
    {
        return pixels[size_t(y) * width + size_t(x)];
    }

    // True when any pixel of the rectangle differs between the two frames.
    bool Differs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int l, int t, int r, int bt) const
    {
        for (int y = t; y < bt; ++y)
            for (int x = l; x < r; ++x)
                if (At(a, x, y) != At(b, x, y)) return true;
        return false;
    }

    // True when any pixel of the rectangle differs from the colour.
    bool HasOtherThan(const std::vector<uint32_t>& pixels, uint32_t colour, int l, int t, int r, int b) const
    {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                if (At(pixels, x, y) != colour) return true;
        return false;
    }

    imagetest::GraphicsStack stack{D3D8_BACKEND_GL};
    TiXmlDocument styles;
    UINT width = 0;
    UINT height = 0;
};

}  // namespace

TEST_F(FormShowcase, LoadsShowsReactsAndDraws)
{
    HostRecorder host;
    LogCapture log;
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("showcase.xml")));
    for (const auto& e : log.Entries()) EXPECT_NE(e.style, LOG_ERROR) << e.message;
    ASSERT_EQ(form.GetControlCount(), 6u);
    CControl* ok = form.GetControl("ok");
    CControl* sound = form.GetControl("sound");
    EXPECT_EQ(form.GetControl("status")->GetText(), "Ready");
    EXPECT_FLOAT_EQ(form.GetLeadInLength(), 0.25f);

    form.Show(0.0f);
    EXPECT_EQ(ok->GetState(), STATE_LEADIN);
    const std::vector<uint32_t> leadIn = Frame(form);
    form.Update(0.125f);
    form.Update(0.125f);
    ASSERT_FALSE(form.IsBusy());
    EXPECT_EQ(ok->GetState(), STATE_NORMAL);
    const std::vector<uint32_t> shown = Frame(form);
    ASSERT_EQ(shown.size(), size_t(width) * height);
    ASSERT_EQ(width, 1024u);

    EventLog events;
    events.Attach(ok);
    events.Attach(sound);
    form.OnMouseMove(300, 400);
    form.OnMouseDown(300, 400);
    form.OnMouseUp(300, 400);
    form.OnMouseDown(240, 260);
    form.OnMouseUp(240, 260);
    static_cast<CLabel*>(form.GetControl("status"))->SetText("Clicked");
    EXPECT_EQ(events.Numbers(), (std::vector<int>{EVENT_MOUSE_ENTER, EVENT_PRESSED, EVENT_CLICKED,
                                                  EVENT_MOUSE_ENTER, EVENT_TOGGLED}));
    EXPECT_EQ(ok->GetState(), STATE_OVER);
    EXPECT_EQ(sound->GetState(), STATE_SELECTED);
    const std::vector<uint32_t> clicked = Frame(form);
    ASSERT_EQ(clicked.size(), shown.size());
    testsupport::SaveFramePng(PLINDOR_SHOTS_DIR "/forms-showcase.png", clicked, width, height);

    const uint32_t background = At(shown, 100, 100);
    const uint32_t panel = At(shown, 400, 340);  // the window's centre, on no control
    EXPECT_NE(panel, background);
    EXPECT_EQ(At(clicked, 400, 340), panel);
    EXPECT_EQ(At(shown, 700, 500), background);  // outside the form
    EXPECT_TRUE(HasOtherThan(shown, panel, 216, 156, 316, 176));   // the title text
    EXPECT_TRUE(HasOtherThan(shown, panel, 470, 220, 518, 268));   // the picture
    EXPECT_TRUE(HasOtherThan(shown, panel, 470, 300, 518, 348));   // the icon
    EXPECT_TRUE(Differs(leadIn, shown, 230, 380, 370, 420));       // lead-in frame, then button with text
    EXPECT_TRUE(Differs(shown, clicked, 230, 380, 370, 420));      // hover frame
    EXPECT_TRUE(Differs(shown, clicked, 230, 250, 254, 274));      // checked box
    EXPECT_TRUE(Differs(shown, clicked, 230, 200, 530, 224));      // new label text
    EXPECT_FALSE(Differs(shown, clicked, 470, 220, 518, 348));     // pictures unchanged
}
