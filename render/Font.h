// Bitmap fonts: one texture of glyph images plus a table of 256 glyph records
// read from the XML spacing file beside it (the texture path with its last
// four characters replaced by ".xml"). Fonts are created and deleted only by
// IGraphicsManager; a text image keeps a pointer to its font and a copy of the
// font's texture handle, so the font must outlive it.
#pragma once
#include <cstdint>
#include <string>

#include "engine/ResourceHandle.h"

// One character's rectangle in the font texture and its advance a + b + c;
// a is also the horizontal offset of the glyph quad from the pen. All zero for
// a character the spacing file does not describe.
struct Glyph {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
};

// One corner: pixels relative to the pen at the top of the line, and texture
// coordinates.
struct GlyphCorner {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

// Corners in the order top-left, top-right, bottom-left, bottom-right.
struct GlyphQuad {
    GlyphCorner corners[4];
};

const int FONT_GLYPH_COUNT = 256;

class CFont {
public:
    CFont();
    virtual ~CFont();

    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Loads the texture and the spacing file. Always returns 1: a missing
    // texture is reported by the texture manager, spacing problems are logged
    // here, and whatever was read is kept.
    int Load(const char* path);

    // The character's quad at the given scale (the a offset is not scaled,
    // texture coordinates do not depend on the scale).
    void GetGlyphQuad(GlyphQuad& out, unsigned char ch, float scale) const;
    // a + b + c of the character's glyph; may be 0 or negative.
    int GetCharAdvance(unsigned char ch) const;
    // Sum of the advances of every character (one line, no kerning) times the
    // scale, truncated toward zero.
    int GetTextWidth(const char* text, float scale) const;
    int GetTextWidth(const std::string& text, float scale) const;
    // The width GetTextWidth gives a text whose advances add up to `sum`:
    // the sum held to the int range, times the scale, truncated toward zero
    // and held to the int range again. Measuring the starts of a text from
    // running sums of its advances gives each start's width in one pass.
    static int WidthOfAdvanceSum(long long sum, float scale);

    // A copy of the texture handle; the caller takes no reference.
    ResourceHandle GetTexture() const { return m_texture; }

    const Glyph& GetGlyph(unsigned char ch) const { return m_glyphs[ch]; }
    int GetMaxGlyphHeight() const { return m_maxGlyphHeight; }
    float GetTextureWidth() const { return m_textureWidth; }
    float GetTextureHeight() const { return m_textureHeight; }
    const std::string& GetTextureName() const { return m_textureName; }
    const std::string& GetName() const { return m_name; }

private:
    void LoadSpacing(const std::string& spacingPath);

    Glyph m_glyphs[FONT_GLYPH_COUNT];
    int m_maxGlyphHeight = 0;
    float m_textureWidth = 0.0f;
    float m_textureHeight = 0.0f;
    std::string m_textureName;
    std::string m_name;
    ResourceHandle m_texture;
};
