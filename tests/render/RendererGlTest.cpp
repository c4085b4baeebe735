// The renderer over the real GL device in an offscreen context: pixels read
// back from the back buffer after drawing quads the way images draw them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/RendererHarness.h"

namespace {

// These are the offscreen back buffer's size. Both read-back and Picture index rows by WIDTH.
const int WIDTH = 128;
const int HEIGHT = 96;

class RendererGlTest : public testing::Test {
protected:
    RendererGlTest() : h(D3D8_BACKEND_GL) {}
    // Each test starts inside a begun frame cleared to BACKGROUND at depth 1. Read ends the frame.
    void SetUp() override {
        ASSERT_TRUE(h.Start(WIDTH, HEIGHT));
        ASSERT_EQ(R().GetScreenWidth(), static_cast<UINT>(WIDTH));
        ASSERT_EQ(R().BeginFrame(), D3D_OK);
        ASSERT_EQ(R().Clear(BACKGROUND, 1.0f), D3D_OK);
    }
    void TearDown() override {
        // Textures are released here, while the quads free themselves through unique_ptr.
        for (IDirect3DTexture8* t : m_textures) t->Release();
    }
    CRenderer& R() { return *h.renderer; }

    // Ends the frame and reads the back buffer.
    void Read() {
        R().EndFrame();
        UINT w = 0, hgt = 0;
        // Pixels come back row-major as 32-bit values with red in bits 16-23, green in 8-15 and
        // blue in 0-7.
        ASSERT_TRUE(D3D8ReadBackBuffer(h.Device(), &m_pixels, &w, &hgt));
        ASSERT_EQ(w, static_cast<UINT>(WIDTH));
        ASSERT_EQ(hgt, static_cast<UINT>(HEIGHT));
    }
    // Callers keep x within 0..WIDTH-1 and y within 0..HEIGHT-1.
    DWORD At(int x, int y) const { return m_pixels[static_cast<size_t>(y) * WIDTH + x]; }
    // Colour channels only: the back buffer's alpha is not part of the picture.
    DWORD Rgb(int x, int y) const { return At(x, y) & 0xFFFFFF; }

    TestQuad* NewQuad() {
        // Quads are kept until the fixture ends, so any draw they made stays valid through Read.
        m_quads.emplace_back(new TestQuad());
        EXPECT_TRUE(m_quads.back()->Create());
        return m_quads.back().get();
    }
    template <typename Fn>
    IDirect3DTexture8* NewTexture(UINT w, UINT hgt, Fn texel) {
        // A failed texture is recorded as a test failure but still returned, as null.
        IDirect3DTexture8* t = MakeTestTexture(w, hgt, texel);
        EXPECT_NE(t, nullptr);
        if (t) m_textures.push_back(t);
        return t;
    }

    static constexpr DWORD BACKGROUND = 0xFF102030;
    RendererHarness h;
    std::vector<std::unique_ptr<TestQuad>> m_quads;
    std::vector<IDirect3DTexture8*> m_textures;
    std::vector<uint32_t> m_pixels;
};

// Every texel gets its own colour. For a 32x8 texture, red reaches 248 and green 112, so no
// channel spills into the next.
DWORD Texel(UINT x, UINT y) { return 0xFF000000u | ((x * 8) << 16) | ((y * 16) << 8) | (0x80 + x + y); }

TEST_F(RendererGlTest, PixelCentreRuleMapsTexelsExactly) {
    IDirect3DTexture8* texture = NewTexture(32, 8, Texel);
    TestQuad* quad = NewQuad();
    // Edges at half-pixel offsets cover pixels 10..41 and 20..27 exactly: 32 by 8, one pixel per
    // texel. The check also scans a border around the quad.
    quad->Set(9.5f, 19.5f, 41.5f, 27.5f, 0xFFFFFFFF);
    ASSERT_EQ(quad->Draw(texture), D3D_OK);
    Read();
    for (int y = 18; y < 30; ++y) {
        for (int x = 8; x < 44; ++x) {
            const bool inside = x >= 10 && x <= 41 && y >= 20 && y <= 27;
            const DWORD expected = inside ? Texel(x - 10, y - 20) : BACKGROUND;
            ASSERT_EQ(Rgb(x, y), expected & 0xFFFFFF) << "pixel " << x << "," << y;
        }
    }
}

TEST_F(RendererGlTest, NoTextureDrawsTheVertexColour) {
    TestQuad* quad = NewQuad();
    // -0.5..15.5 covers pixels 0..15 and -0.5..7.5 covers rows 0..7. Column 16 and row 8 stay
    // background.
    quad->Set(-0.5f, -0.5f, 15.5f, 7.5f, 0xFF20A0C0);
    ASSERT_EQ(quad->Draw(nullptr), D3D_OK);
    Read();
    EXPECT_EQ(Rgb(0, 0), 0x20A0C0u);
    EXPECT_EQ(Rgb(15, 7), 0x20A0C0u);
    EXPECT_EQ(Rgb(16, 7), BACKGROUND & 0xFFFFFF);
    EXPECT_EQ(Rgb(15, 8), BACKGROUND & 0xFFFFFF);
}

// The game screen's blend: BOTHSRCALPHA as source overrides the destination
// factor (here DESTALPHA) with the inverse source alpha.
TEST_F(RendererGlTest, BothSrcAlphaBlendsWithInverseSourceAlpha) {
    // The clear is pure blue, so the blend below can be read per channel.
    R().Clear(0xFF0000FF, 1.0f);
    R().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    R().SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    R().SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTALPHA);
    R().SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    R().SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    R().SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    TestQuad* quad = NewQuad();
    quad->Set(9.5f, 9.5f, 19.5f, 19.5f, 0x80FF0000);
    ASSERT_EQ(quad->Draw(nullptr), D3D_OK);
    Read();
    const DWORD p = At(12, 12);
    // Red 255 x 128/255 gives about 128. Blue keeps 255 x 127/255, about 127. Green is 0 in both.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 1);
    EXPECT_EQ((p >> 8) & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 1);
    EXPECT_EQ(Rgb(9, 9), 0x0000FFu);
}

TEST_F(RendererGlTest, AlphaTestGreaterThanZeroDropsTransparentTexels) {
    // Texel 0 is white with alpha 0, and texel 1 is opaque red.
    IDirect3DTexture8* texture = NewTexture(2, 1, [](UINT x, UINT) { return x == 0 ? 0x00FFFFFFu : 0xFFFF0000u; });
    TestQuad* tested = NewQuad();
    TestQuad* plain = NewQuad();
    tested->Set(9.5f, 9.5f, 11.5f, 10.5f, 0xFFFFFFFF);
    plain->Set(9.5f, 19.5f, 11.5f, 20.5f, 0xFFFFFFFF);

    // plain is drawn before the alpha test is turned on, so its transparent texel shows as white.
    ASSERT_EQ(plain->Draw(texture), D3D_OK);  // without the test both texels land
    R().SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    R().SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    R().SetRenderState(D3DRS_ALPHAREF, 0);
    ASSERT_EQ(tested->Draw(texture), D3D_OK);
    Read();
    EXPECT_EQ(Rgb(10, 10), BACKGROUND & 0xFFFFFF);
    EXPECT_EQ(Rgb(11, 10), 0xFF0000u);
    EXPECT_EQ(Rgb(10, 20), 0xFFFFFFu);
    EXPECT_EQ(Rgb(11, 20), 0xFF0000u);
}

TEST_F(RendererGlTest, ViewportClipsClearAndDrawing) {
    // The second viewport is cut to the first, so the full-screen quad lands only in x 40-49, y
    // 20-29. The clear fills only the first viewport.
    ASSERT_TRUE(R().PushViewport({20, 10, 30, 20, 0.0f, 1.0f}, true));  // x 20-49, y 10-29
    R().Clear(0xFF00FF00, 1.0f);
    ASSERT_TRUE(R().PushViewport({40, 20, 30, 30, 0.0f, 1.0f}, true));  // cut to x 40-49, y 20-29
    TestQuad* quad = NewQuad();
    quad->Set(-0.5f, -0.5f, WIDTH - 0.5f, HEIGHT - 0.5f, 0xFFFF0000);
    ASSERT_EQ(quad->Draw(nullptr), D3D_OK);
    R().PopViewport();
    R().PopViewport();
    Read();
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            DWORD expected = BACKGROUND & 0xFFFFFF;
            if (x >= 20 && x < 50 && y >= 10 && y < 30) expected = 0x00FF00;
            if (x >= 40 && x < 50 && y >= 20 && y < 30) expected = 0xFF0000;
            ASSERT_EQ(Rgb(x, y), expected) << "pixel " << x << "," << y;
        }
    }
}

TEST_F(RendererGlTest, CullingFollowsTheWindingOnScreen) {
    struct CullCase {
        DWORD mode;
        bool clockwiseDrawn;
        bool mirroredDrawn;
    };
    const CullCase cases[] = {
        {D3DCULL_CCW, true, false},
        {D3DCULL_CW, false, true},
        {D3DCULL_NONE, true, true},
    };
    std::vector<TestQuad*> quads;
    for (int i = 0; i < 3; ++i) {
        // The three cases sit side by side 20 pixels apart. The last argument reverses the winding
        // of the lower quad.
        TestQuad* cw = NewQuad();
        TestQuad* mirrored = NewQuad();
        cw->Set(9.5f + 20 * i, 9.5f, 19.5f + 20 * i, 19.5f, 0xFFFFFFFF);
        mirrored->Set(9.5f + 20 * i, 29.5f, 19.5f + 20 * i, 39.5f, 0xFFFFFFFF, true);
        R().SetRenderState(D3DRS_CULLMODE, cases[i].mode);
        cw->Draw(nullptr);
        mirrored->Draw(nullptr);
    }
    Read();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "cull mode " << cases[i].mode);
        // Each quad is sampled at its centre; white means it was drawn.
        EXPECT_EQ(Rgb(14 + 20 * i, 14) == 0xFFFFFFu, cases[i].clockwiseDrawn);
        EXPECT_EQ(Rgb(14 + 20 * i, 34) == 0xFFFFFFu, cases[i].mirroredDrawn);
    }
}

// --- The screenshot check -------------------------------------------------------

// The expected picture, drawn by hand.
class Picture {
public:
    // Picture holds RGB only; alpha is dropped on every write.
    explicit Picture(DWORD background) : m_pixels(WIDTH * HEIGHT, background & 0xFFFFFF) {}
    void Fill(int x0, int y0, int x1, int y1, DWORD rgb) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) m_pixels[y * WIDTH + x] = rgb & 0xFFFFFF;
    }
    // src * a + dst * (1 - a) per channel, a in 0..255.
    void Blend(int x0, int y0, int x1, int y1, DWORD rgb, int a) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                DWORD& d = m_pixels[y * WIDTH + x];
                DWORD out = 0;
                // Shifts 0, 8 and 16 cover blue, green and red.
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int s = (rgb >> shift) & 0xFF, t = (d >> shift) & 0xFF;
                    // Adding 127 rounds to nearest. For s 255, a 128 and t 0: (32640 + 127) / 255
                    // = 128.
                    out |= static_cast<DWORD>((s * a + t * (255 - a) + 127) / 255) << shift;
                }
                d = out;
            }
        }
    }
    DWORD At(int x, int y) const { return m_pixels[y * WIDTH + x]; }

private:
    std::vector<DWORD> m_pixels;
};

void WritePpm(const std::string& path, const std::vector<uint32_t>& pixels) {
    // If the file cannot be opened nothing is written, and the pixel check still runs.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
    for (uint32_t p : pixels) {
        // Each pixel is written as red, green, blue bytes taken from bits 16, 8 and 0.
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

TEST_F(RendererGlTest, SceneScreenshotShowsExactlyTheExpectedPixels) {
    const DWORD scene = 0xFF202040;
    // The menu clears depth to 0; drawing at z 0 must still show.
    R().Clear(scene, 0.0f);
    Picture expected(scene);

    // A checker texture, texel for pixel.
    auto checker = [](UINT x, UINT y) { return ((x / 4 + y / 4) % 2) ? 0xFFE0E0E0u : 0xFF404040u; };
    // Squares of 4x4 texels. The quad's 7.5..23.5 edges map the 16 texels onto pixels 8..23.
    IDirect3DTexture8* texture = NewTexture(16, 16, checker);
    TestQuad* textured = NewQuad();
    textured->Set(7.5f, 7.5f, 23.5f, 23.5f, 0xFFFFFFFF);
    textured->Draw(texture);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) expected.Fill(8 + x, 8 + y, 9 + x, 9 + y, checker(x, y));

    // The same texture tinted by the vertex colour (modulate).
    TestQuad* tinted = NewQuad();
    tinted->Set(7.5f, 31.5f, 23.5f, 47.5f, 0xFFFF0000);
    tinted->Draw(texture);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) expected.Fill(8 + x, 32 + y, 9 + x, 33 + y, checker(x, y) & 0xFF0000);

    // A coloured quad, then a half-transparent one over part of it, with the
    // game screen's blend states.
    TestQuad* solid = NewQuad();
    solid->Set(31.5f, 7.5f, 63.5f, 39.5f, 0xFF30C050);
    solid->Draw(nullptr);
    expected.Fill(32, 8, 64, 40, 0x30C050);

    // Pushing and popping the states confines the blend to the glass, so later quads draw opaque.
    R().PushStates();
    R().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    R().SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    R().SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTALPHA);
    R().SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    R().SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    TestQuad* glass = NewQuad();
    glass->Set(47.5f, 23.5f, 79.5f, 55.5f, 0x80FF8000);
    glass->Draw(nullptr);
    // Blend mixes into whatever Picture already holds, the solid quad or the scene colour. It must
    // follow that Fill, just as the glass draws after the solid quad.
    expected.Blend(48, 24, 80, 56, 0xFF8000, 0x80);
    R().PopStates();

    // A quad clipped by a viewport list-box style.
    ASSERT_TRUE(R().PushViewport({90, 10, 20, 30, 0.0f, 1.0f}, true));
    TestQuad* clipped = NewQuad();
    clipped->Set(69.5f, -0.5f, 127.5f, 95.5f, 0xFFFFFF00);
    clipped->Draw(nullptr);
    R().PopViewport();
    expected.Fill(90, 10, 110, 40, 0xFFFF00);

    Read();
    // Kept for a look by eye in the build tree (or where PLINDOR_SCREENSHOT_DIR says).
    const char* dir = std::getenv("PLINDOR_SCREENSHOT_DIR");
    WritePpm(std::string(dir ? dir : PLINDOR_SHOTS_DIR) + "/renderer_scene.ppm", m_pixels);

    // Every mismatch is counted, but only the first five are reported.
    int wrong = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            if (Rgb(x, y) == expected.At(x, y)) continue;
            if (++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": 0x" << std::hex << Rgb(x, y) << " expected 0x"
                              << expected.At(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
