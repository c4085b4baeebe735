// libFuzzer target: a font's spacing file, then every glyph measured and
// cut into its quad at a few scales.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "render/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzsupport::TakeInput("Fuzz.xml", data, size)) {
        return 0;
    }
    CFont font;
    font.Load("Fuzz.png");  // no texture: the glyphs come from Fuzz.xml alone
    std::string every;
    for (int ch = 1; ch < FONT_GLYPH_COUNT; ++ch) {
        every += static_cast<char>(ch);
    }
    for (float scale : {0.625f, 1.0f, 2.5f}) {
        font.GetTextWidth(every, scale);
        GlyphQuad quad;
        for (int ch = 0; ch < FONT_GLYPH_COUNT; ++ch) {
            font.GetGlyphQuad(quad, static_cast<unsigned char>(ch), scale);
        }
    }
    return 0;
}
