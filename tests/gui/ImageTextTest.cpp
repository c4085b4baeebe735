// Text images: layout from the font, alignment, rebuilding with SetText,
// and the limits of one line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gui/Image.h"
#include "render/Font.h"
#include "render/IndexBuffer.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/ScratchDirectory.h"

using imagetest::GraphicsStack;
using testsupport::ScratchDirectory;

namespace {

// Glyphs: 'A' 5 wide (advance 5), 'B' 6 wide with a = 1 (advance 7), the
// space advance 4, the line feed 3 wide, 0xE9 4 wide; all 13 high except B.
const char* TEXT_FONT_XML =
    "<font>"
    "<char id='65' x='0' y='0' width='5' height='13'/>"
    "<char id='66' x='10' y='0' width='6' height='10'/>"
    "<char id='10' x='20' y='0' width='3' height='13'/>"
    "<char id='233' x='30' y='16' width='4' height='13'/>"
    "<spacing id='65' a='0' b='5' c='0'/>"
    "<spacing id='66' a='1' b='6' c='0'/>"
    "<spacing id='32' a='0' b='0' c='4'/>"
    "<spacing id='10' a='0' b='3' c='0'/>"
    "<spacing id='233' a='0' b='4' c='1'/>"
    "</font>";

// Each test gets a ready graphics stack and a scratch folder holding a 128 x 64 PNG with
// TEXT_FONT_XML beside it under the same base name, and m_font loaded from that PNG; the u and v
// expectations below divide by that texture size.
class ImageTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_stack.Ready());
        m_folder.WritePng("text.png", 128, 64);
        m_folder.Write("text.xml", TEXT_FONT_XML);
        m_font.Load(m_folder.File("text.png").c_str());
        // The tallest glyph in TEXT_FONT_XML is 13, so this checks that the glyph table was read;
        // every expected glyph bottom and vertical alignment below depends on it.
        ASSERT_EQ(m_font.GetMaxGlyphHeight(), 13);
    }

    // IMAGE_TEXT is always ORed in, so the cases pass only alignment bits, and 0 means no
    // alignment flags at all.
    ImageDesc TextDesc(int left, int top, int right, int bottom, uint32_t flags, const std::string& text)
    {
        ImageDesc desc;
        desc.left = left;
        desc.top = top;
        desc.right = right;
        desc.bottom = bottom;
        desc.colour = 0xFFFFFFFF;
        desc.font = &m_font;
        desc.flags = IMAGE_TEXT | flags;
        desc.text = text;
        return desc;
    }

    GraphicsStack m_stack;
    ScratchDirectory m_folder;
    CFont m_font;
};

// Ten A glyphs are 50 wide in a 200-wide box at 100, so centre puts the pen at 100 + 200/2 - 50/2
// = 175 and right puts it at 300 - 50 = 250; vertically the box is 24 high and the text 13, so
// bottom gives 34 - 13 = 21, and middle gives 10 + 24/2 - 13/2 = 16 with each half truncated, one
// more than halving the difference.
TEST_F(ImageTextTest, AlignmentPlacesThePen)
{
    struct Case {
        const char* label;
        int left, top, right, bottom;
        uint32_t flags;
        const char* text;
        float penX, penY;
    };
    const Case cases[] = {
        {"left top", 100, 10, 300, 34, IMAGE_ALIGN_LEFT | IMAGE_ALIGN_TOP, "AAAAAAAAAA", 100, 10},
        {"no flags", 100, 10, 300, 34, 0, "AAAAAAAAAA", 100, 10},
        {"centre", 100, 10, 300, 34, IMAGE_ALIGN_CENTER, "AAAAAAAAAA", 175, 10},
        {"right", 100, 10, 300, 34, IMAGE_ALIGN_RIGHT, "AAAAAAAAAA", 250, 10},
        {"centre wins over right", 100, 10, 300, 34, IMAGE_ALIGN_CENTER | IMAGE_ALIGN_RIGHT, "AAAAAAAAAA", 175, 10},
        {"integer halves", 0, 10, 101, 34, IMAGE_ALIGN_CENTER, "B", 47, 10},
        {"middle", 0, 10, 100, 34, IMAGE_ALIGN_MIDDLE, "A", 0, 16},
        {"bottom", 0, 10, 100, 34, IMAGE_ALIGN_BOTTOM, "A", 0, 21},
        {"middle wins over bottom", 0, 10, 100, 34, IMAGE_ALIGN_MIDDLE | IMAGE_ALIGN_BOTTOM, "A", 0, 16},
    };
    for (const Case& c : cases) {
        CImage image;
        image.Create(TextDesc(c.left, c.top, c.right, c.bottom, c.flags, c.text));
        EXPECT_EQ(image.GetKind(), IMAGE_KIND_TEXT) << c.label;
        // This is an assert so that GetVertex(0) below is never read on an image that built no
        // vertices.
        ASSERT_GT(image.GetVertexCount(), 0u) << c.label;
        // The first glyph's top-left corner lies at the pen plus a - 0.5.
        const float a = static_cast<float>(m_font.GetGlyph(static_cast<unsigned char>(c.text[0])).a);
        EXPECT_FLOAT_EQ(image.GetVertex(0).x, c.penX + a - 0.5f) << c.label;
        EXPECT_FLOAT_EQ(image.GetVertex(0).y, c.penY - 0.5f) << c.label;
        // Position and size are the rectangle's, not the text's extent.
        EXPECT_FLOAT_EQ(image.GetX(), float(c.left)) << c.label;
        EXPECT_FLOAT_EQ(image.GetY(), float(c.top)) << c.label;
        EXPECT_FLOAT_EQ(image.GetWidth(), float(c.right - c.left)) << c.label;
        EXPECT_FLOAT_EQ(image.GetHeight(), float(c.bottom - c.top)) << c.label;
    }
}

// "A BA\n\xE9" is six bytes and the space is skipped, so five quads give 20 vertices and 30
// indices, six per quad.
TEST_F(ImageTextTest, OneQuadPerVisibleCharacterWithTheFontsGlyphs)
{
    CImage image;
    image.Create(TextDesc(10, 20, 200, 40, 0, "A BA\n\xE9"));
    ASSERT_EQ(image.GetVertexCount(), 20u);  // the space has no quad
    ASSERT_EQ(image.GetIndexCount(), 30u);
    EXPECT_EQ(image.GetTexture().index, m_font.GetTexture().index);

    struct Quad {
        float left, right, top, bottom, uLeft, vTop;
    };
    // Pen: A at 10, space +4, B at 19 (+1), A at 26, LF at 31, 0xE9 at 34.
    const Quad expected[5] = {
        {9.5f, 14.5f, 19.5f, 33.0f, 0.0f, 0.0f},
        {19.5f, 25.5f, 19.5f, 30.0f, 10.0f / 128.0f, 0.0f},
        {25.5f, 30.5f, 19.5f, 33.0f, 0.0f, 0.0f},
        {30.5f, 33.5f, 19.5f, 33.0f, 20.0f / 128.0f, 0.0f},  // a line feed draws glyph 10
        {33.5f, 37.5f, 19.5f, 33.0f, 30.0f / 128.0f, 16.0f / 64.0f},  // code 233 uses glyph 233
    };
    // Vertices come four per quad: top-left, top-right, bottom-left, bottom-right. Bottoms are
    // expected at top plus glyph height (20 + 13 = 33, or 30 for B) with no half-pixel shift,
    // while left, right and top carry -0.5.
    for (uint32_t k = 0; k < 5; ++k) {
        const ImageVertex& topLeft = image.GetVertex(4 * k);
        const ImageVertex& topRight = image.GetVertex(4 * k + 1);
        const ImageVertex& bottomLeft = image.GetVertex(4 * k + 2);
        const ImageVertex& bottomRight = image.GetVertex(4 * k + 3);
        EXPECT_FLOAT_EQ(topLeft.x, expected[k].left) << k;
        EXPECT_FLOAT_EQ(topRight.x, expected[k].right) << k;
        EXPECT_FLOAT_EQ(topLeft.y, expected[k].top) << k;
        EXPECT_FLOAT_EQ(bottomRight.y, expected[k].bottom) << k;
        EXPECT_FLOAT_EQ(bottomLeft.x, expected[k].left) << k;
        EXPECT_FLOAT_EQ(topLeft.u, expected[k].uLeft) << k;
        EXPECT_FLOAT_EQ(topLeft.v, expected[k].vTop) << k;
        // Quad k owns entries 6k to 6k + 5 of m_shadow, which form the two triangles (0,1,2) and
        // (1,3,2) offset by 4k.
        const WORD* indices = image.GetIndexBuffer().m_shadow;
        const WORD base = static_cast<WORD>(4 * k);
        const WORD pattern[6] = {base, WORD(base + 1), WORD(base + 2), WORD(base + 1), WORD(base + 3), WORD(base + 2)};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(indices[6 * k + i], pattern[i]) << k;
        }
    }
    // The stored text keeps the space and the line feed, even though the space built no quad.
    EXPECT_EQ(image.GetText(), "A BA\n\xE9");
}

TEST_F(ImageTextTest, ScaledGlyphsAndAFloatPen)
{
    CImage image;
    ImageDesc desc = TextDesc(0, 0, 100, 20, 0, "AB A");
    desc.scale = 1.5f;
    image.Create(desc);
    // "AB A" builds three quads, so vertex 1 is A's top-right, vertices 4 and 5 are B's top
    // corners, and vertex 8 is the second A's top-left.
    ASSERT_EQ(image.GetVertexCount(), 12u);
    // A: trunc(7.5) = 7 wide; the pen moves 7.5. B: a = 1 unscaled, 9 wide,
    // starting at the pen as it is (7.5), never rounded.
    EXPECT_FLOAT_EQ(image.GetVertex(1).x, 6.5f);
    EXPECT_FLOAT_EQ(image.GetVertex(4).x, 7.5f + 1.0f - 0.5f);
    EXPECT_FLOAT_EQ(image.GetVertex(5).x, 7.5f + 1.0f - 0.5f + 9.0f);
    EXPECT_FLOAT_EQ(image.GetVertex(2).y, 19.0f);  // trunc(13 x 1.5)
    // Pen after A (7.5), B (10.5), space (6): 24.
    EXPECT_FLOAT_EQ(image.GetVertex(8).x, 24.0f - 0.5f);
}

// An empty text and an all-space text both build no quads, and Render must then draw nothing
// without failing; SetText afterwards must still build four vertices.
TEST_F(ImageTextTest, EmptyAndBlankTextsBuildNoVerticesButKeepTheirText)
{
    for (const char* text : {"", "   "}) {
        CImage image;
        image.Create(TextDesc(0, 0, 100, 20, 0, text));
        EXPECT_EQ(image.GetKind(), IMAGE_KIND_TEXT);
        EXPECT_EQ(image.GetVertexCount(), 0u);
        EXPECT_EQ(image.GetText(), text);
        image.Render();  // draws nothing
        image.SetText("A");
        EXPECT_EQ(image.GetVertexCount(), 4u);
    }
}

// MoveBy moves the left edge from 10 to 15 and SetText lays out from there, so B's first x is 15 +
// 1 - 0.5; the colour comes from the description, not a reset to white.
TEST_F(ImageTextTest, SetTextRebuildsWhereTheImageNowIs)
{
    CImage image;
    ImageDesc desc = TextDesc(10, 20, 200, 40, IMAGE_ALIGN_LEFT, "A");
    desc.colour = 0x80FF0000;
    image.Create(desc);
    image.MoveBy(5, 0);
    image.SetText("BB");
    ASSERT_EQ(image.GetVertexCount(), 8u);
    EXPECT_FLOAT_EQ(image.GetVertex(0).x, 15.0f + 1.0f - 0.5f);
    EXPECT_FLOAT_EQ(image.GetVertex(0).y, 19.5f);
    EXPECT_EQ(image.GetVertex(0).colour, 0x80FF0000u);
    EXPECT_EQ(image.GetText(), "BB");

    // A scale applied later is kept for the rebuild.
    image.ScaleBy(2.0f, 2.0f);
    image.SetText("A");
    // After ScaleBy(2, 2), A's 5-wide glyph spans 10 between its top corners.
    EXPECT_FLOAT_EQ(image.GetVertex(1).x - image.GetVertex(0).x, 10.0f);

    // Other kinds have no text.
    CImage quad;
    ImageDesc quadDesc = desc;
    quadDesc.flags = IMAGE_QUAD;
    quad.Create(quadDesc);
    quad.SetText("A");
    EXPECT_EQ(quad.GetText(), "");
    EXPECT_EQ(quad.GetVertexCount(), 4u);
    EXPECT_EQ(quad.GetKind(), IMAGE_KIND_QUAD);
}

// Twenty A glyphs end at pen 100, so the last, bottom-right vertex would sit at y 13. A rotation
// of 0.0005 must still move it, by about 99.5 x 0.0005 (sin of so small an angle is nearly the
// angle).
TEST_F(ImageTextTest, TextsRotateWithoutAThreshold)
{
    CImage image;
    ImageDesc desc = TextDesc(0, 0, 100, 20, 0, "AAAAAAAAAAAAAAAAAAAA");
    desc.rotation = 0.0005f;
    image.Create(desc);
    const ImageVertex& last = image.GetVertex(image.GetVertexCount() - 1);
    EXPECT_NE(last.y, 13.0f);
    EXPECT_NEAR(last.y, 13.0f + 99.5f * 0.0005f, 1e-3f);
}

// 16383 quads give 65532 vertices, whose highest index 65531 fits a 16-bit WORD. The last quad's
// fifth index entry is base + 3, at 6 x 16382 + 4 = 6 x 16383 - 2. The whole 20000-character text
// is still stored.
TEST_F(ImageTextTest, AVeryLongTextIsCutSoThatIndicesFitSixteenBits)
{
    const std::string text(20000, 'A');
    CImage image;
    image.Create(TextDesc(0, 0, 100, 20, 0, text));
    ASSERT_EQ(image.GetVertexCount(), 4u * 16383u);
    ASSERT_EQ(image.GetIndexCount(), 6u * 16383u);
    const WORD* indices = image.GetIndexBuffer().m_shadow;
    EXPECT_EQ(indices[6 * 16383 - 2], 4 * 16382 + 3);  // the last quad's bottom-right
    EXPECT_EQ(image.GetText(), text);
}

}  // namespace
