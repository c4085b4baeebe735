// Draws the GUI's pointer art into one small PNG: the arrow pointer (hotspot
// at its tip, 1, 1) at 0, 0 in a 32 x 32 cell, and the text caret (2 x 20) at
// 32, 0. Colours follow the GUI palette: light body, dark outline, amber caret.
//   guiart <output.png>
#include <cmath>
#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

const int WIDTH = 64;
const int HEIGHT = 32;

struct Canvas {
    std::vector<unsigned char> rgba = std::vector<unsigned char>(WIDTH * HEIGHT * 4, 0);
    void Put(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a)
    {
        if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) return;
        unsigned char* p = &rgba[(size_t(y) * WIDTH + x) * 4];
        p[0] = static_cast<unsigned char>(r);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(b);
        p[3] = static_cast<unsigned char>(a);
    }
};

// The arrow: a triangle from the tip down the left edge, with a short tail.
bool InArrow(double x, double y)
{
    // Head: tip (1,1), left edge to (1,19), right edge to (13,14).
    if (y >= 1 && y <= 19 && x >= 1) {
        const double right = 1 + (y - 1) * (12.0 / 13.0);
        const double bottomCut = 19 - (x - 1) * (5.0 / 12.0);
        if (x <= right && y <= bottomCut) return true;
    }
    // Tail: a slanted bar from (6,14) to (10,22).
    const double t = (y - 14) / 8.0;
    if (t >= 0 && t <= 1) {
        const double cx = 6.5 + 4.0 * t;
        if (std::fabs(x - cx) <= 1.6) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: guiart <output.png>\n");
        return 1;
    }
    Canvas canvas;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            if (InArrow(cx, cy)) {
                // Outline where a neighbour lies outside the shape.
                const bool edge = !InArrow(cx - 1.2, cy) || !InArrow(cx + 1.2, cy) || !InArrow(cx, cy - 1.2) ||
                                  !InArrow(cx, cy + 1.2);
                if (edge)
                    canvas.Put(x, y, 0x0E, 0x14, 0x1C, 255);
                else
                    canvas.Put(x, y, 0xF2, 0xF0, 0xE8, 255);
            } else if (InArrow(cx - 1.5, cy - 1.5)) {
                canvas.Put(x, y, 0, 0, 0, 90);  // soft shadow
            }
        }
    }
    for (int y = 0; y < 20; ++y)
        for (int x = 32; x < 34; ++x) canvas.Put(x, y, 0xE0, 0xA0, 0x40, 255);
    if (!stbi_write_png(argv[1], WIDTH, HEIGHT, 4, canvas.rgba.data(), WIDTH * 4)) {
        std::fprintf(stderr, "guiart: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
