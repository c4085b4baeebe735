// fontgen: renders a TrueType font into the game's bitmap font format: a
// power-of-two PNG of white glyphs whose alpha is the anti-aliased coverage,
// and the spacing file beside it (root `font`, `char` rectangles and
// `spacing` a/b/c advances per character code).
//
// Glyph cells are one full line tall with the glyph at its baseline, since
// the engine draws every glyph from the top of the line. Pen positions and
// the a offsets are whole pixels, so text drawn at scale 1 lands texel for
// texel on the screen; no a is negative, so no glyph reaches left of its pen.
// Thin glyphs get clear columns beside them, and dots a wider ink, so that
// they survive the smaller screen sizes.
//
//   fontgen <font.ttf> <line height in pixels> <output base path>
// writes <base>.png and <base>.xml.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>  // Required for: glyph rasterising
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>  // Required for: stbi_write_png

namespace {

// Character codes of the font and the Unicode code points they show: every
// printable code of Windows-1252, the code page the game's texts are drawn
// in: ASCII 32 to 126, the signs at 128 to 159 (five of those codes are
// unassigned) and the Latin-1 letters and signs at 160 to 255, which are
// their own code points.
struct CodeMapping {
    int code;
    int codepoint;
};

std::vector<CodeMapping> CharacterSet()
{
    std::vector<CodeMapping> set;
    for (int code = 32; code <= 126; ++code) {
        set.push_back({code, code});
    }
    const CodeMapping cp1252[] = {
        {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
        {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
        {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
        {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
        {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178},
    };
    for (const CodeMapping& mapping : cp1252) {
        set.push_back(mapping);
    }
    for (int code = 0xA0; code <= 0xFF; ++code) {
        set.push_back({code, code});
    }
    return set;
}

struct GlyphOut {
    int code = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int a = 0;
    int b = 0;
    int c = 0;
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    int bitmapTop = 0;  // row of the bitmap's top inside the cell
    std::vector<unsigned char> bitmap;
};

bool ReadFile(const char* path, std::vector<unsigned char>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    unsigned char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    std::fclose(file);
    return !bytes.empty();
}

int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value) {
        result *= 2;
    }
    return result;
}

// Shelf packing in code order with a gap around every cell, so that linear
// filtering at other scales never pulls in a neighbour. False when the
// glyphs do not fit the width.
bool Pack(std::vector<GlyphOut>& glyphs, int textureWidth, int lineHeight, int& usedHeight)
{
    const int gap = 2;
    int penX = gap;
    int penY = gap;
    for (GlyphOut& glyph : glyphs) {
        if (glyph.width == 0) {
            continue;
        }
        if (glyph.width + 2 * gap > textureWidth) {
            return false;
        }
        if (penX + glyph.width + gap > textureWidth) {
            penX = gap;
            penY += lineHeight + gap;
        }
        glyph.x = penX;
        glyph.y = penY;
        penX += glyph.width + gap;
    }
    usedHeight = penY + lineHeight + gap;
    return true;
}

// Glyphs are drawn scaled down at the smaller screen sizes (0.625 at 640
// x 480, 0.5 at 512) with one filtered sample per pixel, so a pixel samples
// the cell only every 1.6 to 2 texels, wherever the pen's fraction puts the
// samples. A glyph three texels wide or less gets a quad one pixel wide
// there: its one sample may land on the clear edge of the cell, and the
// glyph vanishes (a full stop, the stem of an I). A cell at least
// MIN_CELL_COLUMNS wide, padded with clear columns, gets two samples, so a
// thin stem at worst dims instead of vanishing; the padding changes
// nothing at full size. A dot is too small for that to keep it bright: its
// ink is made MIN_DOT_COLUMNS wide by repeating its strongest column, which
// makes it one column wider at full size too.
const int MIN_CELL_COLUMNS = 4;
const int MIN_DOT_COLUMNS = 4;
// A dot: a glyph whose ink lies in bands of rows no taller than this (the
// full stop, the colon, the comma and the semicolon).
const int MAX_DOT_ROWS = 4;

int Coverage(const GlyphOut& glyph, int column, int row)
{
    return glyph.bitmap[static_cast<size_t>(row) * glyph.bitmapWidth + column];
}

bool IsDot(const GlyphOut& glyph)
{
    int band = 0;
    for (int row = 0; row < glyph.bitmapHeight; ++row) {
        bool inked = false;
        for (int column = 0; column < glyph.bitmapWidth; ++column) {
            inked = inked || Coverage(glyph, column, row) != 0;
        }
        band = inked ? band + 1 : 0;
        if (band > MAX_DOT_ROWS) {
            return false;
        }
    }
    return true;
}

// Rebuilds the bitmap `width` columns wide: column c of the old one goes to
// the columns that place(c) gives (first and count), clear elsewhere.
template <typename Place>
void Rebuild(GlyphOut& glyph, int width, Place place)
{
    std::vector<unsigned char> wide(static_cast<size_t>(width) * glyph.bitmapHeight, 0);
    for (int row = 0; row < glyph.bitmapHeight; ++row) {
        for (int column = 0; column < glyph.bitmapWidth; ++column) {
            int first = 0;
            int count = 0;
            place(column, first, count);
            for (int k = 0; k < count; ++k) {
                wide[static_cast<size_t>(row) * width + first + k] =
                    static_cast<unsigned char>(Coverage(glyph, column, row));
            }
        }
    }
    glyph.bitmap.swap(wide);
    glyph.bitmapWidth = width;
}

void WidenDot(GlyphOut& glyph)
{
    if (glyph.bitmapWidth >= MIN_DOT_COLUMNS || !IsDot(glyph)) {
        return;
    }
    int strongest = 0;
    int strongestSum = -1;
    for (int column = 0; column < glyph.bitmapWidth; ++column) {
        int sum = 0;
        for (int row = 0; row < glyph.bitmapHeight; ++row) {
            sum += Coverage(glyph, column, row);
        }
        if (sum > strongestSum) {
            strongestSum = sum;
            strongest = column;
        }
    }
    const int copies = MIN_DOT_COLUMNS - glyph.bitmapWidth;
    Rebuild(glyph, MIN_DOT_COLUMNS, [&](int column, int& first, int& count) {
        first = column <= strongest ? column : column + copies;
        count = column == strongest ? copies + 1 : 1;
    });
}

// Pads the cell with clear columns to MIN_CELL_COLUMNS, as evenly as the
// glyph's offset from its pen allows (a never goes below 0): returns the
// columns added on the left.
int PadCell(GlyphOut& glyph, int a)
{
    if (glyph.bitmapWidth >= MIN_CELL_COLUMNS) {
        return 0;
    }
    const int extra = MIN_CELL_COLUMNS - glyph.bitmapWidth;
    const int left = extra / 2 < a ? extra / 2 : a;
    Rebuild(glyph, MIN_CELL_COLUMNS, [&](int column, int& first, int& count) {
        first = column + left;
        count = 1;
    });
    return left;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontgen <font.ttf> <line height in pixels> <output base path>\n");
        return 2;
    }
    const std::string fontPath = argv[1];
    const int requestedHeight = std::atoi(argv[2]);
    const std::string base = argv[3];
    if (requestedHeight < 6 || requestedHeight > 256) {
        std::fprintf(stderr, "fontgen: line height must be 6 to 256 pixels\n");
        return 2;
    }

    std::vector<unsigned char> fontBytes;
    if (!ReadFile(fontPath.c_str(), fontBytes)) {
        std::fprintf(stderr, "fontgen: cannot read %s\n", fontPath.c_str());
        return 1;
    }
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, fontBytes.data(), stbtt_GetFontOffsetForIndex(fontBytes.data(), 0))) {
        std::fprintf(stderr, "fontgen: %s is not a font stbtt can read\n", fontPath.c_str());
        return 1;
    }

    const float scale = stbtt_ScaleForPixelHeight(&font, static_cast<float>(requestedHeight));
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
    const int baseline = static_cast<int>(std::lround(ascent * scale));
    const int lineHeight = baseline + static_cast<int>(std::ceil(-descent * scale));

    std::vector<GlyphOut> glyphs;
    for (const CodeMapping& mapping : CharacterSet()) {
        if (stbtt_FindGlyphIndex(&font, mapping.codepoint) == 0) {
            std::fprintf(stderr, "fontgen: %s has no glyph for U+%04X (code %d)\n", fontPath.c_str(),
                         mapping.codepoint, mapping.code);
            return 1;
        }
        GlyphOut glyph;
        glyph.code = mapping.code;
        int advance = 0;
        int leftBearing = 0;
        stbtt_GetCodepointHMetrics(&font, mapping.codepoint, &advance, &leftBearing);
        const int advancePixels = static_cast<int>(std::lround(advance * scale));

        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        stbtt_GetCodepointBitmapBox(&font, mapping.codepoint, scale, scale, &x0, &y0, &x1, &y1);
        glyph.bitmapWidth = x1 - x0;
        glyph.bitmapHeight = y1 - y0;
        if (glyph.bitmapWidth > 0 && glyph.bitmapHeight > 0) {
            glyph.bitmap.assign(static_cast<size_t>(glyph.bitmapWidth) * glyph.bitmapHeight, 0);
            stbtt_MakeCodepointBitmap(&font, glyph.bitmap.data(), glyph.bitmapWidth, glyph.bitmapHeight,
                                      glyph.bitmapWidth, scale, scale, mapping.codepoint);
            // The ink starts at the pen or right of it, never left of it:
            // a text that begins at the window's edge shows its first glyph
            // whole. A glyph that overhangs to the left moves right instead.
            glyph.a = x0 > 0 ? x0 : 0;
            WidenDot(glyph);
            glyph.a -= PadCell(glyph, glyph.a);
            glyph.width = glyph.bitmapWidth;
        } else {
            glyph.bitmapWidth = glyph.bitmapHeight = 0;
        }
        glyph.bitmapTop = baseline + y0;
        glyph.height = lineHeight;
        glyph.b = glyph.width;
        // The advance stays the font's own, whatever moved or widened the ink.
        glyph.c = advancePixels - glyph.a - glyph.b;
        glyphs.push_back(glyph);
    }

    // Smallest power-of-two texture, squarest first.
    int textureWidth = 0;
    int textureHeight = 0;
    for (int width = 64; width <= 4096 && textureWidth == 0; width *= 2) {
        int used = 0;
        if (Pack(glyphs, width, lineHeight, used) && NextPowerOfTwo(used) <= width) {
            textureWidth = width;
            textureHeight = NextPowerOfTwo(used);
        }
    }
    if (textureWidth == 0) {
        std::fprintf(stderr, "fontgen: glyphs do not fit a 4096 texture\n");
        return 1;
    }
    int used = 0;
    Pack(glyphs, textureWidth, lineHeight, used);

    // White everywhere; the coverage goes into alpha. Transparent texels stay
    // white too, so filtering at the edges never darkens the glyphs.
    std::vector<unsigned char> pixels(static_cast<size_t>(textureWidth) * textureHeight * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
    }
    // The accents of some capitals (À, Å, Š) reach a row above the line at
    // the GUI font's size: such a row is folded into the line's first row
    // (the stronger coverage wins), so the accent keeps its ink without
    // making the line, and every text's layout, a row taller.
    for (const GlyphOut& glyph : glyphs) {
        for (int row = 0; row < glyph.bitmapHeight; ++row) {
            const int cellRow = std::clamp(glyph.bitmapTop + row, 0, lineHeight - 1);
            for (int column = 0; column < glyph.bitmapWidth; ++column) {
                const unsigned char coverage = glyph.bitmap[static_cast<size_t>(row) * glyph.bitmapWidth + column];
                const size_t at = (static_cast<size_t>(glyph.y + cellRow) * textureWidth + glyph.x + column) * 4;
                pixels[at + 3] = std::max(pixels[at + 3], coverage);
            }
        }
    }

    const std::string pngPath = base + ".png";
    if (!stbi_write_png(pngPath.c_str(), textureWidth, textureHeight, 4, pixels.data(), textureWidth * 4)) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", pngPath.c_str());
        return 1;
    }

    const std::string xmlPath = base + ".xml";
    FILE* xml = std::fopen(xmlPath.c_str(), "w");
    if (xml == nullptr) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", xmlPath.c_str());
        return 1;
    }
    std::fprintf(xml, "<?xml version=\"1.0\" ?>\n");
    std::fprintf(xml, "<!-- Generated by tools/fontgen: %d px line, texture %d x %d. -->\n", lineHeight,
                 textureWidth, textureHeight);
    std::fprintf(xml, "<font>\n");
    for (const GlyphOut& glyph : glyphs) {
        std::fprintf(xml, "    <char id=\"%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" />\n", glyph.code, glyph.x,
                     glyph.y, glyph.width, glyph.height);
    }
    for (const GlyphOut& glyph : glyphs) {
        std::fprintf(xml, "    <spacing id=\"%d\" a=\"%d\" b=\"%d\" c=\"%d\" />\n", glyph.code, glyph.a, glyph.b,
                     glyph.c);
    }
    std::fprintf(xml, "</font>\n");
    const bool ok = std::fclose(xml) == 0;
    if (!ok) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", xmlPath.c_str());
        return 1;
    }
    std::printf("fontgen: %s (%d x %d, line %d px, %zu glyphs)\n", pngPath.c_str(), textureWidth, textureHeight,
                lineHeight, glyphs.size());
    return 0;
}
