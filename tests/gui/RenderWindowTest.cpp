// Render windows: the target's power-of-two size, the quad that shows its
// corner, the scale attribute, drawing and the target's lifetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "gui/Form.h"
#include "gui/controls/RenderWindow.h"
#include "render/TextureManager.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/ControlsTestSupport.h"
#include "tests/support/LogCapture.h"

using formtest::LoadControl;

namespace {

// Builds a RENDERWND control at (40, 30) with the given size and a 20 x 20 normal image. Any extra
// attributes go into the control tag.
std::string Window(int width, int height, const std::string& extra = "")
{
    return "<Control type='RENDERWND' name='view' x='40' y='30' width='" + std::to_string(width) + "' height='" +
           std::to_string(height) + "' " + extra + "><Normal><Image type='S' width='20' height='20'/></Normal></Control>";
}

// Gives the largest u over the image's vertices, which is how far across the target the quad
// reaches. An image with no vertices yields 0.
float MaxU(const CImage& image)
{
    float most = 0.0f;
    for (uint32_t i = 0; i < image.GetVertexCount(); ++i) most = std::max(most, image.GetVertex(i).u);
    return most;
}

float MaxV(const CImage& image)
{
    float most = 0.0f;
    for (uint32_t i = 0; i < image.GetVertexCount(); ++i) most = std::max(most, image.GetVertex(i).v);
    return most;
}

}  // namespace

TEST(RenderWindow, TargetSidesArePowersOfTwoFrom32To1024)
{
    // A side becomes the smallest power of two at or above it, held to the range 32..1024. For
    // example, 33 → 64, 1500 → 1024, and 0 or -7 → 32.
    const int cases[][2] = {{32, 32}, {33, 64}, {100, 128}, {50, 64}, {1024, 1024}, {1500, 1024}, {0, 32}, {-7, 32}};
    for (const auto& c : cases) EXPECT_EQ(RenderTargetSide(c[0]), c[1]) << c[0];
}

TEST(RenderWindow, ShowsTheTopLeftCornerOfItsTarget)
{
    controlstest::ControlsStack stack;
    ASSERT_TRUE(stack.Ready());
    CForm form;
    auto window = LoadControl<CRenderWindow>(Window(100, 50), &form);
    const ResourceHandle target = window->GetRenderTarget();
    ASSERT_GE(target.index, 1);
    // A 100 x 50 window gets a 128 x 64 target and registers exactly one render target.
    EXPECT_EQ(stack.Textures()->GetTextureWidth(target), 128);
    EXPECT_EQ(stack.Textures()->GetTextureHeight(target), 64);
    EXPECT_EQ(stack.Renderer()->GetRenderTargetCount(), 1u);

    const CImage& image = window->GetTargetImage();
    EXPECT_EQ(image.GetTexture().index, target.index);
    // Quads sit on pixel centres: the control's corner less half a pixel.
    EXPECT_FLOAT_EQ(image.GetX(), 39.5f);
    EXPECT_FLOAT_EQ(image.GetY(), 29.5f);
    // The quad samples only 100/128 ≈ 0.78 of the width and 50/64 ≈ 0.78 of the height, which is
    // the corner the control covers.
    EXPECT_NEAR(MaxU(image), 100.0f / 128.0f, 0.01f);
    EXPECT_NEAR(MaxV(image), 50.0f / 64.0f, 0.01f);

    // Destroying the window frees the texture entry and its render target.
    window.reset();
    EXPECT_EQ(stack.Textures()->GetEntry(target.index), nullptr);
    EXPECT_EQ(stack.Renderer()->GetRenderTargetCount(), 0u);
}

TEST(RenderWindow, SmallScalesMeanOne)
{
    controlstest::ControlsStack stack;
    ASSERT_TRUE(stack.Ready());
    CForm form;
    const struct {
        const char* attribute;
        float scale;
    } cases[] = {{"", 1.0f}, {"scale='0.05'", 1.0f}, {"scale='0.1'", 0.1f}, {"scale='2.5'", 2.5f}, {"scale='-3'", 1.0f}};
    for (const auto& c : cases) {
        auto window = LoadControl<CRenderWindow>(Window(64, 64, c.attribute), &form);
        EXPECT_FLOAT_EQ(window->GetTargetImage().GetXScale(), c.scale) << c.attribute;
    }
}

TEST(RenderWindow, DrawsOnlyTheTargetAndMovesItOnlyWithMoveBy)
{
    controlstest::ControlsStack stack;
    ASSERT_TRUE(stack.Ready());
    CForm form;
    auto window = LoadControl<CRenderWindow>(Window(100, 50), &form);
    ASSERT_NE(window->GetImage(STATE_NORMAL, 0), nullptr);
    // The normal-state image is loaded, yet a render makes only one draw, the target quad. A
    // hidden window draws nothing.
    EXPECT_EQ(controlstest::CountDraws(stack.Renderer(), [&] { window->Render(); }), 1u);
    window->SetVisible(false);
    EXPECT_EQ(controlstest::CountDraws(stack.Renderer(), [&] { window->Render(); }), 0u);
    window->SetVisible(true);

    // MoveBy shifts the quad by (10, 20) from (39.5, 29.5). SetPosition moves the control but
    // leaves the quad at 49.5.
    window->MoveBy(10, 20);
    EXPECT_FLOAT_EQ(window->GetTargetImage().GetX(), 49.5f);
    EXPECT_FLOAT_EQ(window->GetTargetImage().GetY(), 49.5f);
    window->SetPosition(300, 300);
    EXPECT_EQ(window->GetLeft(), 300);
    EXPECT_FLOAT_EQ(window->GetTargetImage().GetX(), 49.5f);
}

TEST(RenderWindow, LoadsWithoutATarget)
{
    {
        // No texture manager at all.
        CForm form;
        // Outside any stack there is no texture manager, so acquiring a target yields index -1.
        // The load still succeeds without one.
        ASSERT_EQ(TextureManagerInstance, nullptr);
        EXPECT_EQ(AcquireRenderTarget(64, 64).index, -1);
        auto parsed = formtest::ParseXml(Window(64, 64));
        CRenderWindow window;
        EXPECT_TRUE(window.Load(parsed->Root(), &form, nullptr));
        EXPECT_EQ(window.GetRenderTarget().index, -1);
    }
    {
        // A manager that cannot make the target.
        controlstest::ControlsStack stack;
        ASSERT_TRUE(stack.Ready());
        testsupport::LogCapture log;
        // The next texture creation is scripted to fail. The load still succeeds, logs the
        // failure, and leaves both the target and the quad's texture at -1.
        D3D8ScriptResults(D3D8_CALL_CREATE_TEXTURE, {E_FAIL});
        CForm form;
        auto parsed = formtest::ParseXml(Window(64, 64));
        CRenderWindow window;
        EXPECT_TRUE(window.Load(parsed->Root(), &form, nullptr));
        EXPECT_EQ(window.GetRenderTarget().index, -1);
        EXPECT_TRUE(log.Contains("Texture Manager failed to create render target\n"));
        EXPECT_EQ(window.GetTargetImage().GetTexture().index, -1);
    }
}
