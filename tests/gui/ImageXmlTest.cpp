// Image elements: the four types, their messages, and keyframe animation.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include <tinyxml.h>

#include "engine/XmlAttributes.h"
#include "gui/Image.h"
#include "render/Font.h"
#include "render/GraphicsManager.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchDirectory.h"

using imagetest::GraphicsStack;
using testsupport::LogCapture;
using testsupport::ScratchDirectory;

namespace {

// Each test gets a graphics stack and a scratch folder with a 128 x 64 skin, a 64 x 64 font PNG
// whose XML defines only glyph 65, and a bad.png holding plain text, which cannot be decoded as an
// image.
class ImageXmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_stack.Ready());
        m_folder.WritePng("skin.png", 128, 64);
        m_folder.WritePng("font.png", 64, 64);
        m_folder.Write("font.xml",
                           "<font><char id='65' width='5' height='13'/><spacing id='65' b='5'/></font>");
        m_folder.Write("bad.png", "not an image");
    }
    // IGraphicsManager is reached through static calls, so shutting it down after every test keeps
    // the fonts and styles registered in one test out of the next.
    void TearDown() override { IGraphicsManager::Shutdown(); }

    // Registers one font and a style named Base, with the Window frame (8 x 8 at 0,0) and the Stop
    // icon (32 x 16 at 64,16), both on skin.png. In gtest an ASSERT in a helper ends only the
    // helper, so a caller keeps running after a failure here.
    void RegisterFontAndStyle()
    {
        ASSERT_TRUE(IGraphicsManager::AddFont(m_folder.File("font.png").c_str()));
        TiXmlDocument style;
        style.Parse(Expand("<Style name='Base'><FrameStyles>"
                           "<Frame name='Window' texture='{dir}/skin.png' x='0' y='0' width='8' height='8'/>"
                           "</FrameStyles><IconStyles>"
                           "<Icon name='Stop' texture='{dir}/skin.png' x='64' y='16' width='32' height='16'/>"
                           "</IconStyles></Style>")
                        .c_str());
        ASSERT_TRUE(IGraphicsManager::AddStyle(style.RootElement()));
    }

    std::string Expand(std::string xml) const
    {
        // Every {dir} is replaced with the scratch folder's path, and each search starts again
        // from the front of the string.
        for (size_t at = xml.find("{dir}"); at != std::string::npos; at = xml.find("{dir}")) {
            xml.replace(at, 5, m_folder.Path());
        }
        return xml;
    }

    // Loads the image from the XML (with {dir} expanded).
    bool Load(CImage& image, const std::string& xml)
    {
        // The document is cleared before each parse so nothing from the previous XML remains. It
        // belongs to the fixture, so the element passed to CImage::Load stays alive until the next
        // Load.
        m_document.Clear();
        m_document.Parse(Expand(xml).c_str());
        return image.Load(m_document.RootElement());
    }

    GraphicsStack m_stack;
    ScratchDirectory m_folder;
    TiXmlDocument m_document;
};

TEST_F(ImageXmlTest, TypesAndTheirMessages)
{
    RegisterFontAndStyle();
    struct Case {
        const char* xml;
        bool loaded;
        int kind;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"<Image x='1'/>", false, -1, {}},
        {"<Image type='X'/>", false, -1, {}},
        {"<Image type=''/>", false, -1, {}},
        {"<Image type='label' text='A'/>", true, IMAGE_KIND_TEXT, {}},
        {"<Image type='L' font='Nope' text='A'/>", true, IMAGE_KIND_TEXT,
         {"IGraphicsManager:  Could not find font 'Nope'."}},
        {"<Image type='i' style='Base' design='Stop' width='32' height='16'/>", true, IMAGE_KIND_QUAD, {}},
        {"<Image type='I' style='Nope' design='Stop'/>", false, -1,
         {"IGraphicsManager:  Could not find style 'Nope'.", "CGUISystem::CImage:  Could not find style (Nope)"}},
        {"<Image type='I' design='Stop'/>", false, -1, {"CGUISystem::CImage:  Could not find style ((none))"}},
        {"<Image type='I' style='Base' design='stop'/>", false, -1,
         {"GUISystem::CImage:  Could not find design (stop)"}},
        {"<Image type='f' style='Base' design='Window' width='40' height='40'/>", true, IMAGE_KIND_FRAME, {}},
        {"<Image type='F' style='Nope' design='Window'/>", false, -1,
         {"IGraphicsManager:  Could not find style 'Nope'.", "GUISystem::CImage:  Could not find style (Nope)"}},
        {"<Image type='F' style='Base'/>", false, -1, {"GUISystem::CImage:  Could not find design ((none))"}},
        {"<Image type='S' texture='{dir}/skin.png' width='16' height='16'/>", true, IMAGE_KIND_SPRITE, {}},
        {"<Image type='s'/>", true, IMAGE_KIND_SPRITE, {}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        CImage image;
        EXPECT_EQ(Load(image, c.xml), c.loaded) << c.xml;
        if (c.loaded) {
            EXPECT_EQ(image.GetKind(), c.kind) << c.xml;
        }
        EXPECT_EQ(log.Messages(), c.messages) << c.xml;
    }

    // While a font is registered, FindFont("x") still returns one, which is why the 'Nope' text
    // above loaded. After Shutdown no font remains, so a text image without a font attribute fails
    // and reports (none).
    LogCapture log;
    EXPECT_FALSE(IGraphicsManager::FindFont("x") == nullptr);
    IGraphicsManager::Shutdown();
    CImage image;
    // The log is cleared after Shutdown so that only Load's messages are compared.
    log.Clear();
    EXPECT_FALSE(Load(image, "<Image type='L' text='A'/>"));
    const std::vector<std::string> expected = {"GUISystem::CImage:  Could not find font ((none))"};
    EXPECT_EQ(log.Messages(), expected);
}

// The icon's u and v come from the Stop rectangle over the 128 x 64 skin: 64/128 = 0.5,
// (64+32)/128 = 0.75 and (16+16)/64 = 0.5. GetX is 10 - 0.5. color is read as RRGGBBAA and stored
// as AARRGGBB, so 0xFF0000FF becomes 0xFFFF0000.
TEST_F(ImageXmlTest, AttributesFillTheDescription)
{
    RegisterFontAndStyle();
    CImage icon;
    ASSERT_TRUE(Load(icon, "<Image type='I' style='Base' design='Stop' x='10' y='20' width='32' height='16'"
                           " color='0xFF0000FF'/>"));
    // The icon's rectangle on the style texture's size.
    EXPECT_FLOAT_EQ(icon.GetVertex(0).u, 0.5f);
    EXPECT_FLOAT_EQ(icon.GetVertex(3).u, 0.75f);
    EXPECT_FLOAT_EQ(icon.GetVertex(3).v, 0.5f);
    EXPECT_FLOAT_EQ(icon.GetX(), 9.5f);
    EXPECT_FLOAT_EQ(icon.GetWidth(), 32.0f);
    EXPECT_EQ(icon.GetVertex(0).colour, 0xFFFF0000u);

    CImage frame;
    // hollow 'true' skips two triangles and 'F' skips none; without a color attribute the vertices
    // are opaque white.
    ASSERT_TRUE(Load(frame, "<Image type='F' style='Base' design='Window' width='40' height='40' hollow='true'/>"));
    EXPECT_EQ(frame.GetSkippedTriangles(), 2);
    CImage solid;
    ASSERT_TRUE(Load(solid, "<Image type='F' style='Base' design='Window' width='40' height='40' hollow='F'/>"));
    EXPECT_EQ(solid.GetSkippedTriangles(), 0);
    EXPECT_EQ(solid.GetVertex(0).colour, 0xFFFFFFFFu);

    struct Align {
        const char* halign;
        const char* valign;
        uint32_t flags;
    };
    // halign takes R, C or L by first letter, and an empty value means left. valign takes T, and B
    // or bottom; c gives middle, while M falls back to top.
    const Align aligns[] = {
        {"R", "T", IMAGE_ALIGN_RIGHT | IMAGE_ALIGN_TOP},   {"r", "c", IMAGE_ALIGN_RIGHT | IMAGE_ALIGN_MIDDLE},
        {"Centre", "B", IMAGE_ALIGN_CENTER | IMAGE_ALIGN_BOTTOM}, {"L", "M", IMAGE_ALIGN_LEFT | IMAGE_ALIGN_TOP},
        {"", "bottom", IMAGE_ALIGN_LEFT | IMAGE_ALIGN_BOTTOM},
    };
    for (const Align& a : aligns) {
        CImage text;
        ASSERT_TRUE(Load(text, std::string("<Image type='L' text='A' halign='") + a.halign + "' valign='" + a.valign +
                                   "' width='100' height='30'/>"));
        ASSERT_NE(text.GetTextDesc(), nullptr);
        EXPECT_EQ(text.GetTextDesc()->flags, a.flags | IMAGE_TEXT) << a.halign << a.valign;
    }

    // A sprite's texture region has the rectangle's size and is its own.
    CImage sprite;
    // tu and tv give the region's corner and width and height give its size: 32/128 = 0.25 and
    // (32+32)/128 = 0.5.
    ASSERT_TRUE(Load(sprite, "<Image type='S' texture='{dir}/skin.png' x='5' y='6' tu='32' tv='16' width='32'"
                             " height='16' scale='2' rotation='0'/>"));
    EXPECT_FLOAT_EQ(sprite.GetVertex(0).u, 0.25f);
    EXPECT_FLOAT_EQ(sprite.GetVertex(3).u, 0.5f);
    EXPECT_FLOAT_EQ(sprite.GetXScale(), 2.0f);
    const int slot = sprite.GetTexture().index;
    ASSERT_GT(slot, 0);
    // Icons and the frame share the style's texture, the sprite holds one more.
    EXPECT_EQ(m_stack.Textures()->GetEntry(slot)->refCount, 3);

    // A sprite whose texture cannot be decoded ends on slot 0.
    CImage broken;
    // A texture that fails to decode still lets the sprite load, but the sprite draws slot 0.
    ASSERT_TRUE(Load(broken, "<Image type='S' texture='{dir}/bad.png' width='8' height='8'/>"));
    EXPECT_EQ(broken.GetTexture().index, 0);

    // A sprite without a texture draws slot 0, the built-in 8 x 8 picture,
    // its region measured on that picture; it takes no reference of it.
    CImage bare;
    // Over the 8 x 8 built-in picture, a 28 x 20 region spans u 3.5 and v 2.5; the colour is
    // reordered as above.
    ASSERT_TRUE(Load(bare, "<Image type='S' x='8' y='8' width='28' height='20' color='0xE0A040FF'/>"));
    EXPECT_EQ(bare.GetTexture().index, 0);
    EXPECT_FALSE(bare.GetTexture().valid);
    EXPECT_EQ(bare.GetKind(), IMAGE_KIND_SPRITE);
    EXPECT_EQ(bare.GetVertex(0).colour, 0xFFE0A040u);
    EXPECT_FLOAT_EQ(bare.GetVertex(3).u, 28.0f / 8.0f);
    EXPECT_FLOAT_EQ(bare.GetVertex(3).v, 20.0f / 8.0f);
}

// scale 1e30 is clamped to DATA_SCALE_LIMIT and the keyframe x -2147483648 to -DATA_FLOAT_LIMIT.
// 80 steps of 0.02 cover 1.6 s of a 1 s loop, through both frames, including the one only 1e-30
// long. The left edge must stay within twice DATA_INT_LIMIT at every step.
TEST_F(ImageXmlTest, AbsurdNumbersStayInsideTheLayoutsRange)
{
    // Positions and sizes near INT_MAX overflowed the rectangle's edges;
    // scales and keyframe values past the float range overflowed the
    // conversions of the positions they produce.
    CImage image;
    ASSERT_TRUE(Load(image, "<Image type='S' texture='{dir}/skin.png' x='2147483647' y='-2147483648'"
                            " width='2147483647' height='99999999999' scale='1e30' rotation='-1e39'>"
                            "<Animation><Frame timefrom='0' timeto='1e-30' xfrom='-1e39' xto='1e39'/>"
                            "<Frame timefrom='1e-30' timeto='1' xfrom='-2147483648' xto='2147483647'"
                            " yscalefrom='0' yscaleto='1e30' rotatefrom='0' rotateto='1e39'/>"
                            "</Animation></Image>"));
    EXPECT_FLOAT_EQ(image.GetXScale(), DATA_SCALE_LIMIT);
    EXPECT_FLOAT_EQ(image.GetKeyframes()[1].xStart, -DATA_FLOAT_LIMIT);
    for (int i = 0; i < 80; ++i) {
        image.Animate(0.02f);
        ASSERT_GE(image.GetLeft(), -2 * DATA_INT_LIMIT);
        ASSERT_LE(image.GetLeft(), 2 * DATA_INT_LIMIT);
    }
    // A rescale followed by a further move of DATA_INT_LIMIT must still leave the right edge under
    // four times the limit.
    image.Rescale(0.625f);
    image.MoveBy(DATA_INT_LIMIT, DATA_INT_LIMIT, true);
    EXPECT_LT(image.GetRight(), 4 * DATA_INT_LIMIT);

    // Ordinary numbers read exactly as before.
    CImage plain;
    ASSERT_TRUE(Load(plain, "<Image type='S' x='-12' y='7' width='30' height='20' scale='1.5'/>"));
    EXPECT_EQ(plain.GetLeft(), -12);
    EXPECT_FLOAT_EQ(plain.GetXScale(), 1.5f);
}

// Rates are (to - from) / span: scale 1 to 2 over 2 s gives 0.5, rotation 0 to 1 gives 0.5, and
// red 255 to 0 gives -127.5. alphaStart is the color's last byte, 255. The length is the latest
// timeto, 4, and 'True' turns on play-once while the animation starts running.
TEST_F(ImageXmlTest, KeyframesAreReadWithTheirRates)
{
    CImage image;
    ASSERT_TRUE(Load(image, "<Image type='S' width='10' height='10'><Animation playonce='True'>"
                            "<Frame timefrom='0' timeto='2' scalefrom='1' scaleto='2' rotatefrom='0' rotateto='1'"
                            " colorfrom='0xFFFFFFFF' colorto='0x00000000'/>"
                            "<Frame timefrom='2' timeto='3' scalefrom='1' scaleto='2' xscaleto='3'/>"
                            "<Frame timefrom='3' timeto='3' xfrom='0' xto='100'/>"
                            "<Frame timefrom='3' timeto='4' colorfrom='0xFFFFFFFF'/>"
                            "</Animation></Image>"));
    EXPECT_TRUE(image.IsPlayOnce());
    EXPECT_TRUE(image.IsRunning());
    EXPECT_FLOAT_EQ(image.GetAnimationLength(), 4.0f);
    const std::vector<ImageKeyframe>& keys = image.GetKeyframes();
    ASSERT_EQ(keys.size(), 4u);
    // scalefrom/scaleto drive both axes when the axis attributes are all 0.
    EXPECT_FLOAT_EQ(keys[0].xScaleStart, 1.0f);
    EXPECT_FLOAT_EQ(keys[0].xScaleRate, 0.5f);
    EXPECT_FLOAT_EQ(keys[0].yScaleRate, 0.5f);
    EXPECT_FLOAT_EQ(keys[0].rotationRate, 0.5f);
    EXPECT_FLOAT_EQ(keys[0].alphaStart, 255.0f);
    EXPECT_FLOAT_EQ(keys[0].redRate, -127.5f);
    // With xscaleto present they are ignored.
    EXPECT_FLOAT_EQ(keys[1].xScaleRate, 3.0f);
    EXPECT_FLOAT_EQ(keys[1].yScaleRate, 0.0f);
    EXPECT_FLOAT_EQ(keys[1].xScaleStart, 0.0f);
    // A zero span keeps only its times; one colour alone is not used.
    EXPECT_FLOAT_EQ(keys[2].xRate, 0.0f);
    EXPECT_FLOAT_EQ(keys[2].timeTo, 3.0f);
    EXPECT_FLOAT_EQ(keys[3].alphaStart, 0.0f);
    EXPECT_FLOAT_EQ(keys[3].alphaRate, 0.0f);
}

TEST_F(ImageXmlTest, LoopingKeyframesMoveTheImageAndWrap)
{
    CImage image;
    // x runs from 0 to 100 in the first second and back to 0 in the second; y has no rate, so it
    // must never change.
    ASSERT_TRUE(Load(image, "<Image type='S' x='0' y='40' width='10' height='10'><Animation>"
                            "<Frame timefrom='0' timeto='1' xfrom='0' xto='100'/>"
                            "<Frame timefrom='1' timeto='2' xfrom='100' xto='0'/>"
                            "</Animation></Image>"));
    const float y = image.GetY();
    image.Animate(0.5f);
    EXPECT_EQ(image.GetLeft(), 50);  // MoveTo (50, ...)
    EXPECT_FLOAT_EQ(image.GetY(), y);
    image.Animate(1.0f);  // 1.5: the second frame, x 50 again
    EXPECT_EQ(image.GetLeft(), 50);
    image.Animate(0.75f);  // 2.25 wraps to 0.25
    EXPECT_NEAR(image.GetAnimationTime(), 0.25, 1e-6);
    EXPECT_EQ(image.GetLeft(), 25);
    EXPECT_FLOAT_EQ(image.GetY(), y);

    // A step longer than the whole animation wraps once: 0.25 + 5 - 2 = 3.25,
    // no keyframe is active and nothing moves.
    image.Animate(5.0f);
    EXPECT_NEAR(image.GetAnimationTime(), 3.25, 1e-6);
    EXPECT_EQ(image.GetLeft(), 25);
    EXPECT_TRUE(image.IsRunning());

    // RestartAnimation goes back to 0 and steps 0.01.
    image.RestartAnimation();
    EXPECT_NEAR(image.GetAnimationTime(), 0.01, 1e-6);
    // 0.01 s into a 0-to-100 frame that lasts 1 s gives x 1.
    EXPECT_EQ(image.GetLeft(), 1);
}

// 0.9 s gives 90. The next step reaches 1.1, past the 1 s end, so the animation stops with its
// time clamped to 1.0 and x left at 90 rather than moved to 100. Later steps change nothing.
TEST_F(ImageXmlTest, PlayOnceStopsWithoutApplyingTheEndValues)
{
    CImage image;
    ASSERT_TRUE(Load(image, "<Image type='S' x='0' y='0' width='10' height='10'><Animation playonce='t'>"
                            "<Frame timefrom='0' timeto='1' xfrom='0' xto='100'/>"
                            "</Animation></Image>"));
    image.Animate(0.9f);
    EXPECT_EQ(image.GetLeft(), 90);
    image.Animate(0.2f);
    EXPECT_FALSE(image.IsRunning());
    EXPECT_DOUBLE_EQ(image.GetAnimationTime(), 1.0);
    EXPECT_EQ(image.GetLeft(), 90);
    image.Animate(0.5f);
    EXPECT_EQ(image.GetLeft(), 90);
}

// xfrom equals xto, so the x rate is 0 and x stays at its loaded 20, read back as 19.5 after the
// half-pixel shift, while rotation follows its rate to 0.5.
TEST_F(ImageXmlTest, ValuesWithoutARateAreLeftAlone)
{
    CImage image;
    ASSERT_TRUE(Load(image, "<Image type='S' x='20' y='30' width='10' height='10'><Animation>"
                            "<Frame timefrom='0' timeto='1' xfrom='300' xto='300' rotatefrom='0' rotateto='1'/>"
                            "</Animation></Image>"));
    image.Animate(0.5f);
    EXPECT_FLOAT_EQ(image.GetX(), 19.5f);
    EXPECT_NEAR(image.GetRotation(), 0.5f, 1e-6f);

    // A 0 to 0 frame alone: running, but nothing ever changes.
    CImage idle;
    // A frame from 0 to 0 gives an animation length of 0: the image counts as running, but no
    // keyframe ever applies.
    ASSERT_TRUE(Load(idle, "<Image type='S' x='20' y='30' width='10' height='10'><Animation>"
                           "<Frame timefrom='0' timeto='0' xfrom='0' xto='100'/></Animation></Image>"));
    EXPECT_TRUE(idle.IsRunning());
    idle.Animate(0.5f);
    idle.Animate(0.5f);
    EXPECT_FLOAT_EQ(idle.GetX(), 19.5f);
    EXPECT_EQ(idle.GetAnimationLength(), 0.0f);
}

// Alpha falls from 255 to 0 over the first second and red rises from 0 to 255 over the second.
// Channels are truncated, and the vertex colour is AARRGGBB.
TEST_F(ImageXmlTest, AlphaFadesFrom255To0)
{
    CImage image;
    ASSERT_TRUE(Load(image, "<Image type='S' width='10' height='10'><Animation>"
                            "<Frame timefrom='0' timeto='1' colorfrom='0xFFFFFFFF' colorto='0xFFFFFF00'/>"
                            "<Frame timefrom='1' timeto='2' colorfrom='0x000000FF' colorto='0xFF0000FF'/>"
                            "</Animation></Image>"));
    struct Step {
        float dt;
        uint32_t colour;
    };
    // The steps add up to 0.25, 0.5, 0.99 and 1.5 s; the 127.5 at 0.5 s also truncates, to 0x7F.
    const Step steps[] = {
        {0.25f, 0xBFFFFFFF},  // 255 - 63.75 = 191.25
        {0.25f, 0x7FFFFFFF},
        {0.49f, 0x02FFFFFF},  // 255 x 0.01 = 2.55
        {0.51f, 0xFF7F0000},  // 1.5 in the second frame: red 127.5
    };
    for (const Step& step : steps) {
        image.Animate(step.dt);
        EXPECT_EQ(image.GetVertex(0).colour, step.colour) << image.GetAnimationTime();
    }
}

// Scale falls from 1 to 0 over the first second and rises back over the second. Checking after
// every 0.01 s step catches a non-finite scale or vertex as the scale passes 0 at 1 s; the 199
// steps end at 1.99 s.
TEST_F(ImageXmlTest, ScaleThroughZeroRecovers)
{
    CImage image;
    ASSERT_TRUE(Load(image, "<Image type='S' x='10' y='10' width='20' height='20'><Animation>"
                            "<Frame timefrom='0' timeto='1' scalefrom='1' scaleto='0'/>"
                            "<Frame timefrom='1' timeto='2' scalefrom='0' scaleto='1'/>"
                            "</Animation></Image>"));
    // The unscaled corner is copied before any step, and the final position is measured from it.
    const ImageVertex corner = image.GetVertex(3);
    for (int i = 0; i < 199; ++i) {
        image.Animate(0.01f);
        ASSERT_TRUE(std::isfinite(image.GetXScale())) << i;
        ASSERT_TRUE(std::isfinite(image.GetVertex(3).x)) << i;
    }
    // At 1.99 the scale is back at 0.99 about the pivot (9.5, 9.5).
    EXPECT_NEAR(image.GetXScale(), 0.99f, 1e-3f);
    EXPECT_NEAR(image.GetVertex(3).x, 9.5f + (corner.x - 9.5f) * 0.99f, 0.05f);
    EXPECT_NEAR(image.GetVertex(3).y, 9.5f + (corner.y - 9.5f) * 0.99f, 0.05f);
}

// The first keyframe carries a frame image. While that keyframe is active, GetCurrentImage returns
// the child and Render draws it in place of the sprite.
TEST_F(ImageXmlTest, ChildImagesReplaceTheImageWhileTheirKeyframeIsActive)
{
    RegisterFontAndStyle();
    CImage image;
    ASSERT_TRUE(Load(image, "<Image type='S' width='10' height='10'><Animation>"
                            "<Frame timefrom='0' timeto='1'>"
                            "<Image type='F' style='Base' design='Window' width='40' height='40'/></Frame>"
                            "<Frame timefrom='1' timeto='2' xfrom='0' xto='100'/>"
                            "</Animation></Image>"));
    ASSERT_NE(image.GetKeyframes()[0].childImage, nullptr);
    image.Animate(0.5f);
    CImage* child = image.GetKeyframes()[0].childImage;
    EXPECT_EQ(image.GetCurrentImage(), child);

    // Render needs an open frame. Calls recorded earlier are cleared so that the one draw counted
    // is Render's; it draws the frame's 16 vertices, not the sprite's 4.
    ASSERT_EQ(m_stack.Renderer()->BeginFrame(), 0);
    D3D8ClearCalls();
    image.Render();
    const std::vector<D3D8Call> draws = D3D8GetCallsOfKind(D3D8_CALL_DRAW_INDEXED_PRIMITIVE);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[2], 16u);  // the child frame, not the image's own quad
    m_stack.Renderer()->EndFrame();

    // Later keyframes move the image itself; the child stays current.
    image.Animate(1.0f);
    EXPECT_EQ(image.GetCurrentImage(), child);
    EXPECT_EQ(image.GetLeft(), 50);

    // Rescaling reaches the child.
    image.Rescale(2.0f);
    EXPECT_FLOAT_EQ(child->GetX(), 0.5f);
    EXPECT_FLOAT_EQ(child->GetVertex(15).x, 79.5f);
}

// Two images with no vertices must animate colour, position and scale without touching a vertex:
// one whose load failed but kept its keyframe, and one with empty text.
TEST_F(ImageXmlTest, ImagesWithoutVerticesAnimateWithoutTouchingAVertex)
{
    RegisterFontAndStyle();
    const char* colourFrame =
        "<Animation><Frame timefrom='0' timeto='1' colorfrom='0xFFFFFFFF' colorto='0x000000FF' xfrom='0' xto='50'"
        " scalefrom='1' scaleto='2'/></Animation>";
    // A failed load keeps its keyframes.
    CImage failed;
    EXPECT_FALSE(Load(failed, std::string("<Image type='F' style='Nope' design='Window'>") + colourFrame + "</Image>"));
    ASSERT_EQ(failed.GetKeyframes().size(), 1u);
    EXPECT_EQ(failed.GetVertexCount(), 0u);
    failed.Animate(0.5f);
    failed.Animate(0.25f);
    EXPECT_TRUE(std::isfinite(failed.GetXScale()));
    failed.Render();

    CImage empty;
    ASSERT_TRUE(Load(empty, std::string("<Image type='L' text=''>") + colourFrame + "</Image>"));
    EXPECT_EQ(empty.GetVertexCount(), 0u);
    empty.Animate(0.5f);
    // SetText builds vertices in the middle of the animation, and the next step, at 0.75 s,
    // colours them: red, green and blue fall from 255 toward 0 and truncate to 0x3F, while alpha
    // stays 255.
    empty.SetText("A");
    EXPECT_EQ(empty.GetVertexCount(), 4u);
    empty.Animate(0.25f);
    EXPECT_EQ(empty.GetVertex(0).colour, 0xFF3F3F3Fu);  // 255 - 191.25 = 63.75
}

}  // namespace
