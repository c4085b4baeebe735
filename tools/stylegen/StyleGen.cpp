// stylegen: draws the GUI's first style texture procedurally (a window
// frame, a button frame in four states and the three message-box icons) and
// writes the Style element that describes it.
//
// Frames are nine-slice sources: the corners are drawn at texel size and the
// edge and centre cells stretch, so every edge cell is uniform along the
// direction it stretches in and the centre is flat. Shapes are rendered with
// 4 x 4 supersampling for clean anti-aliased edges. The icon symbols come
// from DejaVu Sans Bold.
//
//   stylegen <DejaVuSans-Bold.ttf> <output base path>
// writes <base>.png and <base>.xml (a `Styles` element with one `Style`).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>  // Required for: icon symbols
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>  // Required for: stbi_write_png

namespace {

// The palette shared by the menu and the levels' GUI: deep blue-grey panels,
// a warm accent.
struct Colour {
    float r, g, b, a;
};
const Colour OUTLINE = {0.055f, 0.078f, 0.110f, 1.0f};      // #0E141C
// The window panel is opaque: a box over the menu or the board hides what
// lies behind it (a panel that let 6 % through left buttons and the timer
// line readable under the message boxes).
const Colour PANEL = {0.122f, 0.165f, 0.220f, 1.0f};        // #1F2A38
const Colour PANEL_RIM = {0.353f, 0.435f, 0.533f, 1.0f};    // #5A6F88
const Colour ACCENT = {0.878f, 0.627f, 0.251f, 1.0f};       // #E0A040
const Colour BUTTON = {0.204f, 0.278f, 0.369f, 1.0f};       // #34475E
const Colour BUTTON_HOVER = {0.267f, 0.376f, 0.494f, 1.0f}; // #44607E
const Colour BUTTON_DOWN = {0.149f, 0.212f, 0.290f, 1.0f};  // #26364A
const Colour BUTTON_OFF = {0.180f, 0.208f, 0.243f, 1.0f};   // #2E353E
const Colour HIGHLIGHT = {1.0f, 1.0f, 1.0f, 0.18f};
const Colour WHITE = {1.0f, 1.0f, 1.0f, 1.0f};
const Colour WARNING = {0.941f, 0.690f, 0.188f, 1.0f};      // #F0B030
const Colour QUESTION = {0.290f, 0.565f, 0.851f, 1.0f};     // #4A90D9
const Colour STOP = {0.816f, 0.251f, 0.251f, 1.0f};         // #D04040

const int TEXTURE_SIZE = 256;

class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * height, {1, 1, 1, 0}) {}

    // Paints `colour` over the pixels of the rectangle where `inside` holds,
    // weighted by the supersampled coverage (source-over).
    void Fill(int x0, int y0, int x1, int y1, const Colour& colour, const std::function<bool(float, float)>& inside)
    {
        for (int y = std::max(0, y0); y < std::min(m_height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(m_width, x1); ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        if (inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f)) {
                            ++hits;
                        }
                    }
                }
                if (hits > 0) {
                    Blend(x, y, colour, hits / 16.0f);
                }
            }
        }
    }

    // Paints a coverage bitmap (0-255) at (x, y).
    void Stamp(int x, int y, const std::vector<unsigned char>& coverage, int width, int height, const Colour& colour)
    {
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const unsigned char value = coverage[size_t(row) * width + column];
                if (value > 0 && x + column >= 0 && x + column < m_width && y + row >= 0 && y + row < m_height) {
                    Blend(x + column, y + row, colour, value / 255.0f);
                }
            }
        }
    }

    bool WritePng(const std::string& path) const
    {
        std::vector<unsigned char> bytes(m_pixels.size() * 4);
        for (size_t i = 0; i < m_pixels.size(); ++i) {
            const Colour& p = m_pixels[i];
            bytes[i * 4 + 0] = static_cast<unsigned char>(std::lround(std::clamp(p.r, 0.0f, 1.0f) * 255.0f));
            bytes[i * 4 + 1] = static_cast<unsigned char>(std::lround(std::clamp(p.g, 0.0f, 1.0f) * 255.0f));
            bytes[i * 4 + 2] = static_cast<unsigned char>(std::lround(std::clamp(p.b, 0.0f, 1.0f) * 255.0f));
            bytes[i * 4 + 3] = static_cast<unsigned char>(std::lround(std::clamp(p.a, 0.0f, 1.0f) * 255.0f));
        }
        return stbi_write_png(path.c_str(), m_width, m_height, 4, bytes.data(), m_width * 4) != 0;
    }

private:
    void Blend(int x, int y, const Colour& colour, float coverage)
    {
        Colour& d = m_pixels[size_t(y) * m_width + x];
        const float sa = colour.a * coverage;
        const float outA = sa + d.a * (1.0f - sa);
        if (outA <= 0.0f) {
            return;
        }
        d.r = (colour.r * sa + d.r * d.a * (1.0f - sa)) / outA;
        d.g = (colour.g * sa + d.g * d.a * (1.0f - sa)) / outA;
        d.b = (colour.b * sa + d.b * d.a * (1.0f - sa)) / outA;
        d.a = outA;
    }

    int m_width;
    int m_height;
    std::vector<Colour> m_pixels;
};

// Inside a rounded rectangle [x0, x1) x [y0, y1) with corner radius r.
std::function<bool(float, float)> RoundedRect(float x0, float y0, float x1, float y1, float r)
{
    return [=](float x, float y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1) {
            return false;
        }
        const float cx = std::clamp(x, x0 + r, x1 - r);
        const float cy = std::clamp(y, y0 + r, y1 - r);
        const float dx = x - cx;
        const float dy = y - cy;
        return dx * dx + dy * dy <= r * r;
    };
}

// Inside a rounded rectangle but outside another: a ring of thickness t.
std::function<bool(float, float)> RoundedRing(float x0, float y0, float x1, float y1, float r, float t)
{
    auto outer = RoundedRect(x0, y0, x1, y1, r);
    auto inner = RoundedRect(x0 + t, y0 + t, x1 - t, y1 - t, std::max(0.0f, r - t));
    return [=](float x, float y) { return outer(x, y) && !inner(x, y); };
}

// A nine-slice frame of 3 x 3 cells of `cell` texels at (x, y).
void DrawWindowFrame(Canvas& canvas, int x, int y, int cell)
{
    const float size = 3.0f * cell;
    const float x0 = float(x), y0 = float(y), x1 = x0 + size, y1 = y0 + size;
    canvas.Fill(x, y, x + 3 * cell, y + 3 * cell, PANEL, RoundedRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 7));
    canvas.Fill(x, y, x + 3 * cell, y + 3 * cell, OUTLINE, RoundedRing(x0, y0, x1, y1, 8, 1.5f));
    canvas.Fill(x, y, x + 3 * cell, y + 3 * cell, PANEL_RIM, RoundedRing(x0 + 1.5f, y0 + 1.5f, x1 - 1.5f, y1 - 1.5f, 6.5f, 1.5f));
    // Warm accent line inside the rim, and a soft highlight along the top.
    canvas.Fill(x, y, x + 3 * cell, y + 3 * cell, ACCENT, RoundedRing(x0 + 5, y0 + 5, x1 - 5, y1 - 5, 3.5f, 1.0f));
    canvas.Fill(x, y, x + 3 * cell, y + 3 * cell, HIGHLIGHT, [=](float px, float py) {
        return py >= y0 + 3 && py < y0 + 4 && px >= x0 + 8 && px < x1 - 8;
    });
}

void DrawButtonFrame(Canvas& canvas, int x, int y, int cell, const Colour& fill, const Colour& rim, bool highlight)
{
    const float size = 3.0f * cell;
    const float x0 = float(x), y0 = float(y), x1 = x0 + size, y1 = y0 + size;
    canvas.Fill(x, y, x + 3 * cell, y + 3 * cell, fill, RoundedRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 4.5f));
    canvas.Fill(x, y, x + 3 * cell, y + 3 * cell, OUTLINE, RoundedRing(x0, y0, x1, y1, 5.5f, 1.25f));
    canvas.Fill(x, y, x + 3 * cell, y + 3 * cell, rim, RoundedRing(x0 + 1.25f, y0 + 1.25f, x1 - 1.25f, y1 - 1.25f, 4.25f, 1.0f));
    if (highlight) {
        canvas.Fill(x, y, x + 3 * cell, y + 3 * cell, HIGHLIGHT, [=](float px, float py) {
            return py >= y0 + 2.5f && py < y0 + 3.5f && px >= x0 + 5 && px < x1 - 5;
        });
    }
}

// A glyph of the symbol font, centred in the box.
void DrawSymbol(Canvas& canvas, const stbtt_fontinfo& font, int codepoint, float pixelHeight, int boxX, int boxY,
                int boxSize, float dy, const Colour& colour)
{
    const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&font, codepoint, scale, scale, &x0, &y0, &x1, &y1);
    const int width = x1 - x0;
    const int height = y1 - y0;
    std::vector<unsigned char> coverage(size_t(width) * height, 0);
    stbtt_MakeCodepointBitmap(&font, coverage.data(), width, height, width, scale, scale, codepoint);
    const int x = boxX + (boxSize - width) / 2;
    const int y = boxY + (boxSize - height) / 2 + int(std::lround(dy));
    canvas.Stamp(x, y, coverage, width, height, colour);
}

void DrawWarningIcon(Canvas& canvas, const stbtt_fontinfo& font, int x, int y)
{
    // A rounded warning triangle with an exclamation mark.
    const float cx = x + 24.0f;
    auto triangle = [=](float inset) {
        return [=](float px, float py) {
            const float top = y + 4.0f + inset * 1.8f;
            const float bottom = y + 44.0f - inset;
            if (py < top || py > bottom) {
                return false;
            }
            const float halfWidth = (py - top) * 0.60f;
            return std::fabs(px - cx) <= halfWidth;
        };
    };
    canvas.Fill(x, y, x + 48, y + 48, OUTLINE, triangle(0.0f));
    canvas.Fill(x, y, x + 48, y + 48, WARNING, triangle(2.0f));
    DrawSymbol(canvas, font, '!', 30.0f, x, y, 48, 4.0f, OUTLINE);
}

void DrawQuestionIcon(Canvas& canvas, const stbtt_fontinfo& font, int x, int y)
{
    auto disc = [=](float r) {
        return [=](float px, float py) {
            const float dx = px - (x + 24.0f), dy = py - (y + 24.0f);
            return dx * dx + dy * dy <= r * r;
        };
    };
    canvas.Fill(x, y, x + 48, y + 48, OUTLINE, disc(21.0f));
    canvas.Fill(x, y, x + 48, y + 48, QUESTION, disc(19.0f));
    DrawSymbol(canvas, font, '?', 32.0f, x, y, 48, 0.0f, WHITE);
}

void DrawStopIcon(Canvas& canvas, int x, int y)
{
    // An octagon with a white cross.
    auto octagon = [=](float r) {
        return [=](float px, float py) {
            const float dx = std::fabs(px - (x + 24.0f)), dy = std::fabs(py - (y + 24.0f));
            return dx <= r && dy <= r && dx + dy <= r * 1.4142f;
        };
    };
    canvas.Fill(x, y, x + 48, y + 48, OUTLINE, octagon(21.0f));
    canvas.Fill(x, y, x + 48, y + 48, STOP, octagon(19.0f));
    auto cross = [=](float px, float py) {
        const float dx = px - (x + 24.0f), dy = py - (y + 24.0f);
        const float along1 = std::fabs(dx + dy) * 0.7071f, across1 = std::fabs(dx - dy) * 0.7071f;
        const float along2 = across1, across2 = along1;
        return (along1 <= 10.5f && across1 <= 2.6f) || (along2 <= 10.5f && across2 <= 2.6f);
    };
    canvas.Fill(x, y, x + 48, y + 48, WHITE, cross);
}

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

struct Rect {
    const char* name;
    int x, y, width, height;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: stylegen <DejaVuSans-Bold.ttf> <output base path>\n");
        return 2;
    }
    std::vector<unsigned char> fontBytes;
    stbtt_fontinfo font;
    if (!ReadFile(argv[1], fontBytes) ||
        !stbtt_InitFont(&font, fontBytes.data(), stbtt_GetFontOffsetForIndex(fontBytes.data(), 0))) {
        std::fprintf(stderr, "stylegen: cannot read the font %s\n", argv[1]);
        return 1;
    }
    const std::string base = argv[2];
    const size_t slash = base.find_last_of('/');
    const std::string textureName = (slash == std::string::npos ? base : base.substr(slash + 1)) + ".png";

    Canvas canvas(TEXTURE_SIZE, TEXTURE_SIZE);
    // Frames: cell sizes 16 (window) and 8 (buttons); icons 48 x 48.
    const Rect frames[] = {
        {"Window", 0, 0, 16, 16},
        {"Button", 64, 0, 8, 8},
        {"ButtonHover", 96, 0, 8, 8},
        {"ButtonDown", 128, 0, 8, 8},
        {"ButtonDisabled", 160, 0, 8, 8},
    };
    const Rect icons[] = {
        {"EMark", 0, 64, 48, 48},
        {"QMark", 64, 64, 48, 48},
        {"Stop", 128, 64, 48, 48},
    };
    DrawWindowFrame(canvas, frames[0].x, frames[0].y, frames[0].width);
    DrawButtonFrame(canvas, frames[1].x, frames[1].y, 8, BUTTON, PANEL_RIM, true);
    DrawButtonFrame(canvas, frames[2].x, frames[2].y, 8, BUTTON_HOVER, ACCENT, true);
    DrawButtonFrame(canvas, frames[3].x, frames[3].y, 8, BUTTON_DOWN, ACCENT, false);
    DrawButtonFrame(canvas, frames[4].x, frames[4].y, 8, BUTTON_OFF, OUTLINE, false);
    DrawWarningIcon(canvas, font, icons[0].x, icons[0].y);
    DrawQuestionIcon(canvas, font, icons[1].x, icons[1].y);
    DrawStopIcon(canvas, icons[2].x, icons[2].y);

    const std::string pngPath = base + ".png";
    if (!canvas.WritePng(pngPath)) {
        std::fprintf(stderr, "stylegen: cannot write %s\n", pngPath.c_str());
        return 1;
    }

    const std::string xmlPath = base + ".xml";
    FILE* xml = std::fopen(xmlPath.c_str(), "w");
    if (xml == nullptr) {
        std::fprintf(stderr, "stylegen: cannot write %s\n", xmlPath.c_str());
        return 1;
    }
    std::fprintf(xml, "<?xml version=\"1.0\" ?>\n");
    std::fprintf(xml, "<!-- Generated by tools/stylegen. The Style element goes into the Styles section of the GUI\n"
                      "     file. Frame width and height give one of the nine cells. Palette: panel #1F2A38,\n"
                      "     rim #5A6F88, outline #0E141C, accent #E0A040, button #34475E / #44607E / #26364A. -->\n");
    std::fprintf(xml, "<Styles>\n    <Style name=\"Base\">\n        <FrameStyles>\n");
    for (const Rect& r : frames) {
        std::fprintf(xml,
                     "            <Frame name=\"%s\" texture=\"%s\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" />\n",
                     r.name, textureName.c_str(), r.x, r.y, r.width, r.height);
    }
    std::fprintf(xml, "        </FrameStyles>\n        <IconStyles>\n");
    for (const Rect& r : icons) {
        std::fprintf(xml,
                     "            <Icon name=\"%s\" texture=\"%s\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" />\n",
                     r.name, textureName.c_str(), r.x, r.y, r.width, r.height);
    }
    std::fprintf(xml, "        </IconStyles>\n    </Style>\n</Styles>\n");
    if (std::fclose(xml) != 0) {
        std::fprintf(stderr, "stylegen: cannot write %s\n", xmlPath.c_str());
        return 1;
    }
    std::printf("stylegen: %s and %s\n", pngPath.c_str(), xmlPath.c_str());
    return 0;
}
