// Bitmap fonts: names from the path, the spacing file, glyph quads and text
// measurement, against the real texture manager over the recording device.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image.h>  // Required for: stbi_load (from libstb)
#include <tinyxml.h>        // Required for: TiXmlDocument

#include "engine/ArchiveFile.h"
#include "engine/XmlAttributes.h"
#include "render/Font.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchDirectory.h"

using imagetest::GraphicsStack;
using testsupport::LogCapture;
using testsupport::ScratchDirectory;

namespace {

class FontTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_stack.Ready()); }

    // Writes <name>.png (width x height) and <name>.xml with the body inside
    // a font root, and loads the font from the png path.
    void LoadFont(CFont& font, const std::string& name, const std::string& body, int width = 256, int height = 128)
    {
        m_folder.WritePng(name + ".png", width, height);
        m_folder.Write(name + ".xml", "<font>" + body + "</font>");
        EXPECT_EQ(font.Load(m_folder.File(name + ".png").c_str()), 1);
    }

    GraphicsStack m_stack;
    ScratchDirectory m_folder;
};

TEST_F(FontTest, NamesComeFromThePathAfterTheLastBackslash)
{
    struct Case {
        const char* path;
        const char* textureName;
        const char* fontName;
    };
    const Case cases[] = {
        {"Base\\GUI\\Arial14.png", "Arial14.png", "Arial14"},
        {"Plain.png", "Plain.png", "Plain"},
        {"Dir\\ab", "ab", "ab"},  // too short for an extension: nothing stripped
        {"", "", ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        CFont font;
        EXPECT_EQ(font.Load(c.path), 1) << c.path;
        EXPECT_EQ(font.GetTextureName(), c.textureName) << c.path;
        EXPECT_EQ(font.GetName(), c.fontName) << c.path;
    }
}

TEST_F(FontTest, SpacingFileIsParsedAsAtoiReadsIt)
{
    CFont font;
    LogCapture log;
    LoadFont(font, "parse",
             "<char id='65' x='10' y='20' width='7' height='13'/>"
             "<char id='66' x='1' y='2' width='12abc' />"  // no height; width reads 12
             "<char id='67' x='1' y='1' width='1' height='5'/>"
             "<char id='67' x='30' y='40' width='3' height='9'/>"  // later one wins
             "<char id='-1' x='5' y='5' width='5' height='90'/>"   // ignored, no height counted
             "<char id='256' x='5' y='5' width='5' height='91'/>"
             "<char id='200' x='100' y='0' width='4' height='4'/>"
             "<spacing id='65' a='1' b='7' c='2'/>"
             "<spacing id='66' a='-2' c='3'/>"
             "<spacing id='256' a='9' b='9' c='9'/>"
             "<spacing id='200' a='0' b='4' c='1'/>"
             "<other id='68' x='1'/>");
    EXPECT_TRUE(log.Messages().empty());

    const Glyph& a = font.GetGlyph('A');
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.y, 20);
    EXPECT_EQ(a.width, 7);
    EXPECT_EQ(a.height, 13);
    EXPECT_EQ(font.GetCharAdvance('A'), 10);

    const Glyph& b = font.GetGlyph('B');
    EXPECT_EQ(b.width, 12);
    EXPECT_EQ(b.height, 0);
    EXPECT_EQ(font.GetCharAdvance('B'), 1);

    EXPECT_EQ(font.GetGlyph('C').x, 30);
    EXPECT_EQ(font.GetGlyph('C').height, 9);
    EXPECT_EQ(font.GetGlyph('D').x, 0);
    EXPECT_EQ(font.GetMaxGlyphHeight(), 13);  // both C records count, -1 and 256 do not

    // Codes above 127 index their own glyphs, whether passed as char or not.
    const char high = static_cast<char>(200);
    EXPECT_EQ(font.GetGlyph(static_cast<unsigned char>(high)).x, 100);
    EXPECT_EQ(font.GetCharAdvance(high), 5);
    EXPECT_EQ(font.GetTextWidth(std::string(2, high), 1.0f), 10);
    EXPECT_EQ(font.GetCharAdvance(static_cast<unsigned char>(255)), 0);
}

TEST_F(FontTest, SpacingProblemsAreLoggedAndTheFontKeepsWhatItRead)
{
    struct Case {
        const char* name;
        const char* xml;  // null: no spacing file at all
        std::vector<std::string> messages;
        int advanceOfA;
    };
    const std::string missing = m_folder.File("nospacing.xml");
    const std::string wrongRoot = m_folder.File("wrongroot.xml");
    const Case cases[] = {
        {"nospacing", nullptr, {"Font did not find spacing file: " + missing + "\n"}, 0},
        {"wrongroot", "<fnt><char id='65' width='3'/></fnt>", {"Wrong format in font spacing file: " + wrongRoot + "\n"}, 0},
        {"nochars", "<font><spacing id='65' a='1' b='2' c='3'/></font>", {"Font failed to find char data in xml!\n"}, 6},
        {"nospacings", "<font><char id='65' width='3' height='4'/></font>", {"Font failed to find spacing data in xml!\n"}, 0},
        {"empty", "<font/>", {"Font failed to find char data in xml!\n", "Font failed to find spacing data in xml!\n"}, 0},
    };
    for (const Case& c : cases) {
        m_folder.WritePng(std::string(c.name) + ".png", 16, 16);
        if (c.xml != nullptr) {
            m_folder.Write(std::string(c.name) + ".xml", c.xml);
        }
        LogCapture log;
        CFont font;
        EXPECT_EQ(font.Load(m_folder.File(std::string(c.name) + ".png").c_str()), 1);
        EXPECT_EQ(log.Messages(), c.messages) << c.name;
        EXPECT_EQ(font.GetCharAdvance('A'), c.advanceOfA) << c.name;
        EXPECT_EQ(font.GetTextWidth("AAA", 1.0f), 3 * c.advanceOfA) << c.name;
    }
}

TEST_F(FontTest, GlyphQuadScalesTheRectangleButNotTheOffsetOrTextureCoordinates)
{
    CFont font;
    LoadFont(font, "quad", "<char id='65' x='64' y='32' width='5' height='7'/><spacing id='65' a='1' b='5' c='1'/>");
    ASSERT_FLOAT_EQ(font.GetTextureWidth(), 256.0f);
    ASSERT_FLOAT_EQ(font.GetTextureHeight(), 128.0f);

    GlyphQuad quad;
    font.GetGlyphQuad(quad, 'A', 2.0f);
    const float expected[4][4] = {
        {0.5f, -0.5f, 0.25f, 0.25f},
        {10.5f, -0.5f, 69.0f / 256.0f, 0.25f},
        {0.5f, 14.0f, 0.25f, 39.0f / 128.0f},
        {10.5f, 14.0f, 69.0f / 256.0f, 39.0f / 128.0f},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad.corners[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(quad.corners[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(quad.corners[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(quad.corners[i].v, expected[i][3]) << i;
    }

    // Sizes truncate toward zero: 5 x 1.5 = 7.5 gives 7.
    font.GetGlyphQuad(quad, 'A', 1.5f);
    EXPECT_FLOAT_EQ(quad.corners[1].x, 7.5f);
    EXPECT_FLOAT_EQ(quad.corners[2].y, 10.0f);
}

TEST_F(FontTest, TextWidthSumsAdvancesAndTruncatesTheScaledSum)
{
    CFont font;
    LoadFont(font, "width",
             "<spacing id='32' a='0' b='0' c='4'/><spacing id='65' a='1' b='5' c='2'/>"
             "<spacing id='66' a='0' b='4' c='1'/><spacing id='10' a='0' b='3' c='0'/>");
    EXPECT_EQ(font.GetTextWidth("", 1.0f), 0);
    EXPECT_EQ(font.GetTextWidth(static_cast<const char*>(nullptr), 1.0f), 0);
    EXPECT_EQ(font.GetTextWidth("A B", 1.0f), 17);
    EXPECT_EQ(font.GetTextWidth("AB\n", 1.0f), 16);  // a line feed is measured like any glyph
    EXPECT_EQ(font.GetTextWidth("AAB", 1.5f), 31);  // 21 x 1.5 = 31.5
    EXPECT_EQ(font.GetTextWidth(std::string("AAB"), 1.5f), 31);
}

TEST_F(FontTest, AbsurdNumbersAreKeptWhereTextMeasuresWithoutOverflow)
{
    // a + b + c near INT_MAX wrapped the advance negative, and the menu's
    // labels, measured and aligned with it, vanished.
    CFont font;
    LogCapture log;
    LoadFont(font, "absurd",
             "<char id='65' x='2147483647' y='-2147483648' width='2147483647' height='99999999999'/>"
             "<spacing id='65' a='2147483000' b='2147483000' c='2147483000'/>"
             "<spacing id='66' a='-2147483000' b='-2147483000' c='-2147483000'/>"
             "<spacing id='67' a='1' b='5' c='2'/>");
    const Glyph& a = font.GetGlyph('A');
    EXPECT_EQ(a.x, DATA_INT_LIMIT);
    EXPECT_EQ(a.y, -DATA_INT_LIMIT);
    EXPECT_EQ(a.width, DATA_INT_LIMIT);
    EXPECT_EQ(a.height, DATA_INT_LIMIT);
    EXPECT_EQ(font.GetCharAdvance('A'), 3 * DATA_INT_LIMIT);
    EXPECT_EQ(font.GetCharAdvance('B'), -3 * DATA_INT_LIMIT);
    EXPECT_EQ(font.GetCharAdvance('C'), 8);  // ordinary numbers read as before

    const std::string many(1000, 'A');
    EXPECT_EQ(font.GetTextWidth(many, 1.0f), INT_MAX);
    EXPECT_EQ(font.GetTextWidth(std::string(1000, 'B').c_str(), 1.0f), INT_MIN);
    EXPECT_EQ(font.GetTextWidth("AB", 2.0f), 0);
    GlyphQuad quad;
    font.GetGlyphQuad(quad, 'A', 100.0f);
    EXPECT_GT(quad.corners[1].x, quad.corners[0].x);  // scaled without wrapping
}

// The fonts the game ships, as its GUI file lists them, hold a glyph for
// every sign Windows-1252 prints: the game draws every text one byte a sign
// in that code page, so a letter without a glyph drops out of a modder's
// title ("Café" showed as "Caf"). Every printable code advances the pen;
// every one but the two spaces has a rectangle inside the texture with ink
// in it. The five codes the code page leaves unassigned stay empty.
TEST_F(FontTest, EveryShippedFontHoldsEveryPrintableWindows1252Sign)
{
    const std::string folder = std::string(PLINDOR_SOURCE_DIR) + "/data/Base/GUI/";
    ASSERT_TRUE(AddSearchPath(folder.c_str()));
    TiXmlDocument gui;
    ASSERT_TRUE(gui.LoadFile((folder + "gui.xml").c_str()));
    const TiXmlElement* fonts = gui.RootElement() != nullptr ? gui.RootElement()->FirstChildElement("Fonts") : nullptr;
    ASSERT_NE(fonts, nullptr);
    const auto unassigned = [](int code) {
        return code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D;
    };
    int fontsChecked = 0;
    for (const TiXmlElement* entry = fonts->FirstChildElement("Font"); entry != nullptr;
         entry = entry->NextSiblingElement("Font")) {
        const char* file = entry->Attribute("file");
        ASSERT_NE(file, nullptr);
        SCOPED_TRACE(file);
        LogCapture log;
        CFont font;
        font.Load(file);
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        int width = 0;
        int height = 0;
        int channels = 0;
        const std::unique_ptr<unsigned char, void (*)(void*)> pixels(
            stbi_load((folder + file).c_str(), &width, &height, &channels, 4), stbi_image_free);
        ASSERT_NE(pixels, nullptr);
        const unsigned char* rgba = pixels.get();
        ASSERT_EQ(font.GetTextureWidth(), float(width));
        ASSERT_EQ(font.GetTextureHeight(), float(height));
        const auto inked = [&](const Glyph& g) {
            int texels = 0;
            for (int y = g.y; y < g.y + g.height; ++y)
                for (int x = g.x; x < g.x + g.width; ++x) texels += rgba[(size_t(y) * width + x) * 4 + 3] > 0 ? 1 : 0;
            return texels;
        };
        int drawn = 0;
        for (int code = 32; code <= 255; ++code) {
            const Glyph& g = font.GetGlyph(static_cast<unsigned char>(code));
            if (code == 127 || unassigned(code)) {
                EXPECT_EQ(font.GetCharAdvance(static_cast<unsigned char>(code)), 0) << "code " << code;
                continue;
            }
            EXPECT_GT(font.GetCharAdvance(static_cast<unsigned char>(code)), 0) << "code " << code;
            if (code == 0x20 || code == 0xA0) continue;  // the space and the no-break space have no ink
            ASSERT_GT(g.width, 0) << "code " << code;
            ASSERT_GT(g.height, 0) << "code " << code;
            ASSERT_GE(g.x, 0) << "code " << code;
            ASSERT_GE(g.y, 0) << "code " << code;
            ASSERT_LE(g.x + g.width, width) << "code " << code;
            ASSERT_LE(g.y + g.height, height) << "code " << code;
            EXPECT_GT(inked(g), 0) << "code " << code << " has an empty picture";
            ++drawn;
        }
        EXPECT_EQ(drawn, 94 + 27 + 95);  // ASCII, 128 to 159 and 160 to 255, without the spaces
        ++fontsChecked;
    }
    EXPECT_GE(fontsChecked, 2);
}

}  // namespace
