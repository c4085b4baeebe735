// Draws the launcher's pictures into a folder (data/Launcher):
//   launcher_banner.png   300 x 70, 24 bits: the title over a night-blue
//                         gradient with a falling 2 x 2 piece of black and
//                         white squares on each side
//   launcher_icon32.png   32 x 32 and
//   launcher_icon16.png   16 x 16: a 2 x 2 piece, in the 16 standard colours
//
//   launcherart <DejaVuSans-Bold.ttf> <DejaVuSans.ttf> <output folder>
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A canvas of three bytes per pixel, zeroed at construction, so any pixel that is never painted
// stays black. Every drawing call below goes through Set or Blend, and both clip to the canvas, so
// text or pieces that overhang an edge are cut off instead of being written outside the buffer.
struct Image {
    int width, height;
    std::vector<unsigned char> rgb;
    Image(int w, int h) : width(w), height(h), rgb(size_t(w) * h * 3, 0) {}
    void Set(int x, int y, int r, int g, int b)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
        p[0] = (unsigned char)r;
        p[1] = (unsigned char)g;
        p[2] = (unsigned char)b;
    }
    // Moves each channel toward the colour by the fraction a, from 0 to 1. For example, a channel
    // at 100 blended toward 200 with a = 0.35 becomes 100 + 100 * 0.35 = 135, and the cast
    // truncates any fraction. With a = 1 the pixel takes the colour; with a = 0 it is left as it
    // was.
    void Blend(int x, int y, int r, int g, int b, float a)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
        p[0] = (unsigned char)(p[0] + (r - p[0]) * a);
        p[1] = (unsigned char)(p[1] + (g - p[1]) * a);
        p[2] = (unsigned char)(p[2] + (b - p[2]) * a);
    }
    void Fill(int x0, int y0, int w, int h, int r, int g, int b)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                Set(x, y, r, g, b);
    }
};

bool ReadFile(const char* path, std::vector<unsigned char>& out)
{
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return !out.empty();
}

// Text with its left edge at x and its baseline at y, in colour, blended.
void DrawText(Image& image, const std::vector<unsigned char>& font, const char* text, float pixels, int x, int y,
              int r, int g, int b, float spacing)
{
    // Reads the font at offset 0 of the file and builds it again on every call. The pen is a float
    // so that fractional advances add up along the text; only the position each glyph is drawn at
    // is truncated.
    stbtt_fontinfo info;
    stbtt_InitFont(&info, font.data(), 0);
    const float scale = stbtt_ScaleForPixelHeight(&info, pixels);
    float pen = (float)x;
    for (const char* c = text; *c != '\0'; ++c) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, *c, &advance, &bearing);
        int w = 0, h = 0, ox = 0, oy = 0;
        // ox and oy place the bitmap relative to the pen and the baseline. oy is negative above
        // the baseline, so y + oy is the glyph's top row. Each coverage byte, from 0 to 255,
        // becomes the blend factor.
        unsigned char* glyph = stbtt_GetCodepointBitmap(&info, scale, scale, *c, &w, &h, &ox, &oy);
        for (int gy = 0; gy < h; ++gy)
            for (int gx = 0; gx < w; ++gx)
                image.Blend((int)pen + ox + gx, y + oy + gy, r, g, b, glyph[gy * w + gx] / 255.0f);
        stbtt_FreeBitmap(glyph, nullptr);
        pen += advance * scale + spacing;
    }
}

float TextWidth(const std::vector<unsigned char>& font, const char* text, float pixels, float spacing)
{
    stbtt_fontinfo info;
    stbtt_InitFont(&info, font.data(), 0);
    const float scale = stbtt_ScaleForPixelHeight(&info, pixels);
    float width = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, *c, &advance, &bearing);
        width += advance * scale + spacing;
    }
    // Adds up the same advances and spacing that DrawText uses, then drops the last spacing, so
    // only the gaps between characters count. Seven letters with spacing 2 add 12 pixels. The
    // width is taken from the advances, not from the ink.
    return width - spacing;
}

// One piece: 2 x 2 squares of the given colours (1 white, 0 black) with a thin rim.
void DrawPiece(Image& image, int x, int y, int cell, const int colours[4], int rim)
{
    // Cells are drawn top-left, top-right, bottom-left, bottom-right: i % 2 gives the column and i
    // / 2 the row. Each cell is filled grey, then its inside, inset by rim, is filled white or
    // black. This leaves a grey frame rim pixels wide, so neighbouring squares are 2 * rim apart.
    for (int i = 0; i < 4; ++i) {
        const int cx = x + (i % 2) * cell, cy = y + (i / 2) * cell;
        image.Fill(cx, cy, cell, cell, 128, 128, 128);
        const int v = colours[i] ? 255 : 0;
        image.Fill(cx + rim, cy + rim, cell - 2 * rim, cell - 2 * rim, v, v, v);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A wrong argument count exits with 2 and an unreadable font with 1. A failed PNG write also
    // returns 1, but prints no message.
    if (argc != 4) {
        std::fprintf(stderr, "usage: launcherart <bold.ttf> <regular.ttf> <output folder>\n");
        return 2;
    }
    std::vector<unsigned char> bold, regular;
    if (!ReadFile(argv[1], bold) || !ReadFile(argv[2], regular)) {
        std::fprintf(stderr, "launcherart: cannot read the fonts\n");
        return 1;
    }
    const std::string out = argv[3];

    Image banner(300, 70);
    for (int y = 0; y < banner.height; ++y) {
        // t runs from 0 on the top row to 1 on row 69, so the colour goes from 10,18,60 to
        // 30,48,130. Pixels on every tenth column or row get 10,12,18 more.
        const float t = y / float(banner.height - 1);
        for (int x = 0; x < banner.width; ++x) {
            // A faint grid of board cells over the gradient.
            const bool line = x % 10 == 0 || y % 10 == 0;
            banner.Set(x, y, int(10 + 20 * t) + (line ? 10 : 0), int(18 + 30 * t) + (line ? 12 : 0),
                       int(60 + 70 * t) + (line ? 18 : 0));
        }
    }
    // The sweeping timer line.
    for (int y = 0; y < banner.height; ++y)
        for (int dx = -2; dx <= 2; ++dx)
            banner.Blend(236 + dx, y, 120, 230, 255, dx == 0 ? 0.9f : 0.35f);
    // Left is white only at its top-left; right is white everywhere except its top-left. Left
    // spans 14 to 53 each way. Right spans columns 246 to 285 and rows 22 to 61, just right of the
    // timer line at 236.
    const int left[4] = { 1, 0, 0, 0 }, right[4] = { 0, 1, 1, 1 };
    DrawPiece(banner, 14, 14, 20, left, 2);
    DrawPiece(banner, 246, 22, 20, right, 2);
    const char* title = "PLINDOR";
    const float titleWidth = TextWidth(bold, title, 38, 2);
    // Centred on column 150, half the banner's width. The near-black shadow is drawn first, 2
    // pixels right and down, so the light title at baseline 42 lies over it.
    const int titleX = int(150 - titleWidth / 2);
    DrawText(banner, bold, title, 38, titleX + 2, 44, 0, 0, 20, 2);
    DrawText(banner, bold, title, 38, titleX, 42, 250, 250, 255, 2);
    const char* motto = "puzzle / action / music";
    const float mottoWidth = TextWidth(regular, motto, 12, 0.5f);
    DrawText(banner, regular, motto, 12, int(150 - mottoWidth / 2), 60, 150, 210, 255, 0.5f);
    if (!stbi_write_png((out + "/launcher_banner.png").c_str(), banner.width, banner.height, 3, banner.rgb.data(),
                        banner.width * 3))
        return 1;

    // Icons from the 16 standard colours only: navy ground, grey rim, black and white squares.
    for (int size : { 32, 16 }) {
        Image icon(size, size);
        icon.Fill(0, 0, size, size, 0, 0, 128);
        // At 32, cells are 12 and the 24-pixel piece is centred at offset 4, covering 4 to 27,
        // with the line at column 29. At 16, cells are 6, the piece covers 2 to 13 and the line is
        // at 14.
        const int cell = size == 32 ? 12 : 6, rim = 1;
        const int colours[4] = { 1, 0, 0, 1 };
        DrawPiece(icon, (size - 2 * cell) / 2, (size - 2 * cell) / 2, cell, colours, rim);
        for (int i = 0; i < size; ++i)
            icon.Set(size == 32 ? 29 : 14, i, 0, 255, 255);  // the timer line in cyan
        const std::string name = out + "/launcher_icon" + std::to_string(size) + ".png";
        if (!stbi_write_png(name.c_str(), size, size, 3, icon.rgb.data(), size * 3))
            return 1;
    }
    return 0;
}
