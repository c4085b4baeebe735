// The game's own GUI art drawn for real: a nine-slice window frame, a
// message-box icon and a line of text in each font, rendered offscreen by the
// GL device with the GUI's render states and checked pixel by pixel against
// what the textures and spacing files say must land where. The frame is also
// written to images-screenshot.png in the working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb/stb_image.h>        // Required for: stbi_load (from libstb)
#include <tinyxml.h>

#include "engine/ArchiveFile.h"
#include "gui/Image.h"
#include "render/Font.h"
#include "render/GraphicsManager.h"
#include "render/SpriteRenderStates.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/SaveFrame.h"

using imagetest::GraphicsStack;

namespace {

const uint32_t BACKGROUND = 0xFF202830;
const int SCREEN_WIDTH = 640;
const int SCREEN_HEIGHT = 480;

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    bool Load(const std::string& path)
    {
        int channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
        if (pixels == nullptr) {
            return false;
        }
        rgba.assign(pixels, pixels + size_t(width) * height * 4);
        stbi_image_free(pixels);
        return true;
    }
    // Channel c (0 red .. 3 alpha) of texel (x, y), 0-255.
    float At(int x, int y, int c) const { return rgba[(size_t(y) * width + x) * 4 + c]; }
    // Texels of the glyph's rectangle whose alpha is above the value.
    int InkedTexels(const Glyph& g, float alpha) const
    {
        int texels = 0;
        for (int y = g.y; y < g.y + g.height; ++y)
            for (int x = g.x; x < g.x + g.width; ++x) texels += At(x, y, 3) > alpha ? 1 : 0;
        return texels;
    }
};

// src x alpha + background x (1 - alpha), as the GUI's blending does.
uint32_t OverBackground(float r, float g, float b, float a)
{
    const float alpha = a / 255.0f;
    const auto mix = [alpha](float source, int shift) {
        const float dest = float((BACKGROUND >> shift) & 0xFF);
        return uint32_t(std::lround(source * alpha + dest * (1.0f - alpha)));
    };
    return 0xFF000000u | (mix(r, 16) << 16) | (mix(g, 8) << 8) | mix(b, 0);
}

int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    }
    return worst;
}

class ImageScreenshotTest : public ::testing::Test {
protected:
    ImageScreenshotTest() : m_stack(D3D8_BACKEND_GL, SCREEN_WIDTH, SCREEN_HEIGHT) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_stack.Ready()) << "no GL device offscreen";
        m_data = std::string(PLINDOR_SOURCE_DIR) + "/data/Base/GUI/";
        ASSERT_TRUE(AddSearchPath(m_data.c_str()));
        ASSERT_TRUE(m_styleTexture.Load(m_data + "PlindorStyle.png"));
        ASSERT_TRUE(m_guiFontTexture.Load(m_data + "GuiFont.png"));
        ASSERT_TRUE(m_displayFontTexture.Load(m_data + "DisplayFont.png"));

        IGraphicsManager::Shutdown();
        ASSERT_TRUE(IGraphicsManager::AddFont("Base\\GUI\\GuiFont.png"));
        ASSERT_TRUE(IGraphicsManager::AddFont("Base\\GUI\\DisplayFont.png"));
        ASSERT_TRUE(m_styleDocument.LoadFile((m_data + "PlindorStyle.xml").c_str()));
        ASSERT_TRUE(IGraphicsManager::AddStyle(m_styleDocument.RootElement()->FirstChildElement("Style")));
    }
    void TearDown() override { IGraphicsManager::Shutdown(); }

    bool Load(CImage& image, const std::string& xml)
    {
        TiXmlDocument document;
        document.Parse(xml.c_str());
        return image.Load(document.RootElement());
    }

    uint32_t Pixel(int x, int y) const { return m_pixels[size_t(y) * m_width + x]; }

    // Number of pixels in the rectangle that differ from the expectation by
    // more than the tolerance; the first few are reported.
    template <typename Expected>
    int CountMismatches(const char* label, int x0, int y0, int x1, int y1, Expected expected, int tolerance = 3)
    {
        int mismatches = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint32_t want = expected(x, y);
                const uint32_t got = Pixel(x, y);
                if (ChannelDistance(want, got) > tolerance) {
                    if (++mismatches <= 5) {
                        ADD_FAILURE() << label << " at (" << x << ", " << y << "): expected " << std::hex << want
                                      << " got " << got << std::dec;
                    }
                }
            }
        }
        return mismatches;
    }

    // Checks a left-aligned line of text drawn with its pen at (penX, penY):
    // each glyph texel-exact across, and down with the quad's bottom edge at
    // the glyph height (sampled where the stretched quad puts each row).
    void CheckText(const char* label, const CFont& font, const Texture& texture, const std::string& text, int penX,
                   int penY)
    {
        float pen = float(penX);
        int glyphsChecked = 0;
        for (char ch : text) {
            const unsigned char code = static_cast<unsigned char>(ch);
            const Glyph& g = font.GetGlyph(code);
            if (code != ' ' && g.width > 0) {
                const int left = int(pen) + g.a;
                const auto expected = [&](int x, int y) {
                    const float t = (float(y - penY) + 0.5f) * float(g.height) / (float(g.height) + 0.5f) - 0.5f;
                    const int row = int(std::floor(t));
                    const float f = t - float(row);
                    const int column = g.x + (x - left);
                    const auto sample = [&](int r) {
                        return texture.At(column, g.y + std::clamp(r, 0, g.height - 1), 3);
                    };
                    const float alpha = sample(row) * (1.0f - f) + sample(row + 1) * f;
                    return OverBackground(255, 255, 255, alpha);
                };
                EXPECT_EQ(CountMismatches(label, left, penY, left + g.width, penY + g.height, expected, 6), 0)
                    << label << " glyph " << int(code);
                ++glyphsChecked;
            }
            pen += float(font.GetCharAdvance(code));
        }
        EXPECT_GT(glyphsChecked, 0);
        // Nothing drawn just past the end of the line.
        const int end = int(pen) + 2;
        for (int y = penY; y < penY + font.GetMaxGlyphHeight(); ++y) {
            EXPECT_EQ(Pixel(end, y), BACKGROUND) << label << " past the end at y " << y;
        }
    }

    GraphicsStack m_stack;
    std::string m_data;
    Texture m_styleTexture;
    Texture m_guiFontTexture;
    Texture m_displayFontTexture;
    TiXmlDocument m_styleDocument;
    std::vector<uint32_t> m_pixels;
    UINT m_width = 0;
    UINT m_height = 0;
};

TEST_F(ImageScreenshotTest, FrameIconAndTextLandOnTheirPixels)
{
    CImage frame;
    CImage icon;
    CImage uiText;
    CImage bigText;
    ASSERT_TRUE(Load(frame, "<Image type='F' style='Base' design='Window' x='20' y='20' width='300' height='200'/>"));
    ASSERT_TRUE(Load(icon, "<Image type='I' style='Base' design='EMark' x='40' y='60' width='48' height='48'/>"));
    const std::string uiLine = "Ninja & Robot: 1,234 pts \x80 \x97 OK?";
    const std::string bigLine = "Level 12 - 98,765";
    ASSERT_TRUE(Load(uiText, "<Image type='L' font='GuiFont' x='40' y='310' width='400' height='24'"
                             " text='Ninja &amp; Robot: 1,234 pts \x80 \x97 OK?'/>"));
    ASSERT_EQ(uiText.GetText(), uiLine);
    ASSERT_TRUE(Load(bigText, "<Image type='L' font='displayfont' x='40' y='250' width='560' height='48' text='" +
                                  bigLine + "'/>"));

    CRenderer* renderer = m_stack.Renderer();
    ASSERT_EQ(renderer->BeginFrame(), 0);
    renderer->Clear(BACKGROUND, 1.0f);
    renderer->PushStates();
    renderer->ResetStates();
    SetSpriteRenderStates(*renderer);
    frame.Render();
    icon.Render();
    uiText.Render();
    bigText.Render();
    renderer->PopStates();
    ASSERT_TRUE(D3D8ReadBackBuffer(GetDevice(), &m_pixels, &m_width, &m_height));
    renderer->EndFrame();
    ASSERT_EQ(m_width, UINT(SCREEN_WIDTH));
    ASSERT_EQ(m_height, UINT(SCREEN_HEIGHT));

    testsupport::SaveFramePng(PLINDOR_SHOTS_DIR "/images-screenshot.png", m_pixels, m_width, m_height);

    const Texture& style = m_styleTexture;
    const auto texel = [&style](int x, int y) {
        return OverBackground(style.At(x, y, 0), style.At(x, y, 1), style.At(x, y, 2), style.At(x, y, 3));
    };

    // Frame: corners texel for texel, 16 x 16 cells of the 48 x 48 source at (0, 0).
    EXPECT_EQ(CountMismatches("top-left corner", 20, 20, 36, 36, [&](int x, int y) { return texel(x - 20, y - 20); }),
              0);
    EXPECT_EQ(CountMismatches("bottom-right corner", 304, 204, 320, 220,
                              [&](int x, int y) { return texel(32 + x - 304, 32 + y - 204); }),
              0);
    EXPECT_EQ(CountMismatches("top-right corner", 304, 20, 320, 36,
                              [&](int x, int y) { return texel(32 + x - 304, y - 20); }),
              0);
    // Edges stretch along their length only; the centre is flat.
    EXPECT_EQ(CountMismatches("top edge", 40, 20, 300, 36, [&](int, int y) { return texel(24, y - 20); }), 0);
    EXPECT_EQ(CountMismatches("left edge", 20, 40, 36, 200, [&](int x, int) { return texel(x - 20, 24); }), 0);
    EXPECT_EQ(CountMismatches("centre", 36, 120, 304, 204, [&](int, int) { return texel(24, 24); }), 0);
    // Nothing outside it.
    for (int y = 20; y < 220; y += 7) {
        EXPECT_EQ(Pixel(19, y), BACKGROUND) << y;
        EXPECT_EQ(Pixel(320, y), BACKGROUND) << y;
    }
    EXPECT_EQ(Pixel(100, 19), BACKGROUND);
    EXPECT_EQ(Pixel(100, 220), BACKGROUND);

    // Icon: 48 x 48 texels from (0, 64), over the frame's centre.
    const uint32_t panel = Pixel(200, 150);
    const auto iconExpected = [&](int x, int y) {
        const int tx = x - 40;
        const int ty = 64 + y - 60;
        const float a = style.At(tx, ty, 3) / 255.0f;
        const auto mix = [&](int c, int shift) {
            return uint32_t(std::lround(style.At(tx, ty, c) * a + float((panel >> shift) & 0xFF) * (1.0f - a)));
        };
        return 0xFF000000u | (mix(0, 16) << 16) | (mix(1, 8) << 8) | mix(2, 0);
    };
    EXPECT_EQ(CountMismatches("icon", 40, 60, 88, 108, iconExpected), 0);

    // Text: each glyph where its spacing puts it.
    CFont* guiFont = IGraphicsManager::FindFont("GuiFont");
    CFont* displayFont = IGraphicsManager::FindFont("DisplayFont");
    ASSERT_NE(guiFont, nullptr);
    ASSERT_NE(displayFont, nullptr);
    ASSERT_NE(guiFont, displayFont);
    EXPECT_GE(guiFont->GetMaxGlyphHeight(), 16);
    EXPECT_LE(guiFont->GetMaxGlyphHeight(), 20);
    EXPECT_GE(displayFont->GetMaxGlyphHeight(), 38);
    EXPECT_LE(displayFont->GetMaxGlyphHeight(), 44);
    CheckText("ui font", *guiFont, m_guiFontTexture, uiLine, 40, 310);
    CheckText("display font", *displayFont, m_displayFontTexture, bigLine, 40, 250);
}

// A modder's title in Windows-1252: the é of "Café" (byte 0xE9) is drawn in
// each font at each screen size, and "Caf" before it as it is drawn alone.
// Against "Cafe", the é's box holds ink the e has not: its accent. At full
// size the é alone is checked texel for texel.
TEST_F(ImageScreenshotTest, TheLetterOfAWindows1252TitleIsDrawnInEveryFontAtEverySize)
{
    const int penX = 40;
    const int penY = 100;
    CRenderer* renderer = m_stack.Renderer();
    // The text alone, left-aligned with its pen at (penX, penY), read back.
    const auto draw = [&](CFont* font, const std::string& text, float scale) {
        ImageDesc desc;
        desc.left = penX;
        desc.top = penY;
        desc.right = SCREEN_WIDTH;
        desc.bottom = SCREEN_HEIGHT;
        desc.colour = 0xFFFFFFFF;
        desc.font = font;
        desc.scale = scale;
        desc.text = text;
        desc.flags = IMAGE_TEXT | IMAGE_ALIGN_LEFT | IMAGE_ALIGN_TOP;
        CImage image;
        image.Create(desc);
        m_pixels.clear();
        if (renderer->BeginFrame() != 0) return m_pixels;
        renderer->Clear(BACKGROUND, 1.0f);
        renderer->PushStates();
        renderer->ResetStates();
        SetSpriteRenderStates(*renderer);
        image.Render();
        renderer->PopStates();
        D3D8ReadBackBuffer(GetDevice(), &m_pixels, &m_width, &m_height);
        renderer->EndFrame();
        return m_pixels;
    };
    const std::string cafe = "Caf\xE9";
    const struct {
        const char* name;
        const Texture* texture;
    } fonts[] = {{"GuiFont", &m_guiFontTexture}, {"DisplayFont", &m_displayFontTexture}};
    for (const auto& f : fonts) {
        CFont* font = IGraphicsManager::FindFont(f.name);
        ASSERT_NE(font, nullptr) << f.name;
        const Glyph& e = font->GetGlyph(0xE9);
        ASSERT_GT(e.width, 0) << f.name << " has no glyph for 0xE9";
        for (const float scale : {1.0f, 800.0f / 1024.0f, 640.0f / 1024.0f}) {
            SCOPED_TRACE(std::string(f.name) + " at scale " + std::to_string(scale));
            const std::vector<uint32_t> caf = draw(font, "Caf", scale);
            const std::vector<uint32_t> plain = draw(font, "Cafe", scale);
            const std::vector<uint32_t> accented = draw(font, cafe, scale);
            ASSERT_EQ(accented.size(), size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
            ASSERT_EQ(caf.size(), accented.size());
            ASSERT_EQ(plain.size(), accented.size());
            if (scale == 1.0f) {
                // The é alone, texel for texel (beside the f, whose quad it
                // overlaps, the helper could not tell the two apart).
                draw(font, "\xE9", scale);
                CheckText("é", *font, *f.texture, "\xE9", penX, penY);
            }

            // The é's quad, as the text image lays it out.
            float pen = float(penX);
            for (const char ch : std::string("Caf")) pen += float(font->GetCharAdvance(static_cast<unsigned char>(ch))) * scale;
            const int left = int(std::floor(pen + float(e.a) - 0.5f));
            const int right = int(std::ceil(pen + float(e.a) - 0.5f + float(int(float(e.width) * scale)))) + 1;
            const int bottom = penY + int(float(e.height) * scale) + 1;
            int differentOutside = 0;
            int inkInBox = 0;
            int accent = 0;
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                for (int x = 0; x < SCREEN_WIDTH; ++x) {
                    const size_t at = size_t(y) * SCREEN_WIDTH + x;
                    const bool inBox = x >= left && x < right && y >= penY - 1 && y < bottom;
                    if (!inBox) {
                        differentOutside += accented[at] != caf[at] ? 1 : 0;
                        continue;
                    }
                    const int lit = ChannelDistance(accented[at], BACKGROUND);
                    inkInBox += lit > 64 ? 1 : 0;
                    accent += lit > 64 && ChannelDistance(plain[at], BACKGROUND) <= 16 ? 1 : 0;
                }
            }
            EXPECT_EQ(differentOutside, 0) << "\"Caf\" is not drawn as it is alone";
            EXPECT_GE(inkInBox, int(float(f.texture->InkedTexels(e, 96.0f)) * scale * scale / 3.0f)) << "no é drawn";
            EXPECT_GE(accent, 3) << "the é's box holds no accent over the e";
        }
    }
}

}  // namespace
