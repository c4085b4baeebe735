// The three analyses by which the GL device skips work that cannot change a
// pixel, each with its own table of draws: a slip here draws wrong pixels,
// so each rule's edges are cases of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3d8/gl/GlDrawAnalysis.h"

namespace {

// A draw's states as the device records them: stage 0 modulating the
// texture with the vertex colour, pre-transformed, a triangle list.
DrawState MakeState(CStandInTexture* texture)
{
    // Everything is zeroed, then blend factors and alpha function are filled in. Alpha blending
    // and the alpha test stay off until a test sets them.
    DrawState s = {};
    s.render.fill(0);
    s.stage.fill(0);
    s.render[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
    s.render[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    s.render[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    s.render[D3DRS_ALPHAFUNC] = D3DCMP_GREATER;
    s.render[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    s.stage[D3DTSS_COLOROP] = D3DTOP_MODULATE;
    s.stage[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s.stage[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    s.stage[D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
    s.stage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    s.stage[D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
    s.stage[D3DTSS_ADDRESSU] = D3DTADDRESS_CLAMP;
    s.stage[D3DTSS_ADDRESSV] = D3DTADDRESS_CLAMP;
    // The viewport is 1024 by 768, the same as the clip most bounds cases use.
    s.viewport = {0, 0, 1024, 768, 0.0f, 1.0f};
    // The texture may be null, for draws without one.
    s.texture = texture;
    s.type = D3DPT_TRIANGLELIST;
    s.pretransformed = true;
    return s;
}

// Vertices of a rectangle in GL window coordinates (pixel centres on
// halves), corners clockwise from the top left, with their texture
// coordinates, and the two triangles over it.
struct Quad {
    // Four floats per vertex (x, y, z, w) and two texture coordinates per vertex.
    std::vector<float> positions;
    std::vector<float> texCoords;
    std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};

    // x and y are multiplied by w and w is stored, so dividing by w gives back the same pixel
    // position. With w = 2, corner (10, 20) is stored as (20, 40, 0, 2).
    Quad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1, float w = 1)
    {
        const float corners[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
        for (const auto& c : corners) {
            positions.insert(positions.end(), {c[0] * w, c[1] * w, 0.0f, w});
            texCoords.insert(texCoords.end(), {c[2], c[3]});
        }
    }

    // The geometry points into this Quad's vectors, so the Quad must outlive it and stay unresized
    // while it is used.
    DrawGeometry Geometry() const
    {
        DrawGeometry g;
        g.positions = positions.data();
        g.texCoords = texCoords.data();
        g.indices = indices.data();
        g.vertexCount = static_cast<UINT>(positions.size() / 4);
        g.indexCount = static_cast<UINT>(indices.size());
        return g;
    }
};

bool Same(const ScreenRect& a, const ScreenRect& b)
{
    return SameRect(a, b);
}

// The fixture keeps every texture it makes and releases each one in TearDown.
class GlDrawAnalysis : public ::testing::Test {
protected:
    // A texture of this size whose texels are opaque where `visible` says.
    CStandInTexture* Texture(UINT width, UINT height, bool (*visible)(UINT x, UINT y))
    {
        // Every texel is the same grey; only alpha differs, FF where `visible` holds and 00
        // elsewhere, so the analyses can only tell texels apart by alpha.
        auto* texture = new CStandInTexture(nullptr, width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        std::vector<uint32_t> texels(size_t(width) * height);
        for (UINT y = 0; y < height; y++)
            for (UINT x = 0; x < width; x++)
                texels[size_t(y) * width + x] = visible(x, y) ? 0xFF808080u : 0x00808080u;
        LearnTexels(texture, texels);
        m_textures.push_back(texture);
        return texture;
    }
    void TearDown() override
    {
        for (CStandInTexture* texture : m_textures)
            texture->Release();
    }
    std::vector<CStandInTexture*> m_textures;
};

bool Everywhere(UINT, UINT) { return true; }
bool Nowhere(UINT, UINT) { return false; }
// Opaque in columns 0..127, which is the left half of a 256-wide texture.
bool LeftHalf(UINT x, UINT) { return x < 128; }

TEST_F(GlDrawAnalysis, BoundsAreTheVerticesWidenedWithinTheClip)
{
    const ScreenRect clip = {0, 0, 1024, 768};
    struct Case {
        const char* what;
        Quad quad;
        D3DPRIMITIVETYPE type;
        bool pretransformed;
        ScreenRect clip;
        ScreenRect bounds;
    } cases[] = {
        {"a triangle list: a pixel more each way", Quad(10, 20, 74, 52), D3DPT_TRIANGLELIST, true, clip, {9, 19, 75, 53}},
        {"fractions round outwards", Quad(10.25f, 20.75f, 73.5f, 51.1f), D3DPT_TRIANGLELIST, true, clip, {9, 19, 75, 53}},
        {"lines and points reach two pixels", Quad(10, 20, 74, 52), D3DPT_LINELIST, true, clip, {8, 18, 76, 54}},
        {"held to the clip", Quad(-40, -40, 2000, 30), D3DPT_TRIANGLELIST, true, {0, 0, 640, 480}, {0, 0, 640, 31}},
        {"w divides the positions", Quad(10, 20, 74, 52, 0, 0, 1, 1, 2), D3DPT_TRIANGLELIST, true, clip, {9, 19, 75, 53}},
        {"transformed vertices: the whole clip", Quad(10, 20, 74, 52), D3DPT_TRIANGLELIST, false, clip, clip},
        {"far out of range: the whole clip", Quad(10, 20, 3e7f, 52), D3DPT_TRIANGLELIST, true, clip, clip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawState s = MakeState(nullptr);
        s.type = c.type;
        s.pretransformed = c.pretransformed;
        const ScreenRect got = DrawBounds(s, c.quad.Geometry(), c.clip);
        EXPECT_TRUE(Same(got, c.bounds)) << got.x1 << "," << got.y1 << " " << got.x2 << "," << got.y2;
    }
    Quad bad(10, 20, 74, 52);
    // A NaN in one position makes the bounds the whole clip, as with vertices far out of range.
    bad.positions[0] = std::nanf("");
    EXPECT_TRUE(Same(DrawBounds(MakeState(nullptr), bad.Geometry(), clip), clip)) << "a position that is no number";
}

TEST_F(GlDrawAnalysis, TexelsMeetPixelsOnlyOnAStraightRectangleAtTheirOwnSize)
{
    // The 64x32 texture on the 64x32-pixel quad below is at its own size.
    CStandInTexture* texture = Texture(64, 32, Everywhere);
    Quad rotated(10, 20, 74, 52);
    // u follows y and v follows x: the texture turned on its side.
    rotated.texCoords = {0, 0, 0, 1, 1, 1, 1, 0};
    Quad edgeShared(10, 20, 74, 52);
    // With indices 0,1,2 and 0,1,3 both triangles lean on edge 0-1, so together they do not cover
    // the rectangle.
    edgeShared.indices = {0, 1, 2, 0, 1, 3};  // the triangles share an edge, not the diagonal
    Quad otherDiagonal(10, 20, 74, 52);
    // Split along the 1-3 diagonal instead, this still covers the rectangle.
    otherDiagonal.indices = {0, 1, 3, 1, 2, 3};
    struct Case {
        const char* what;
        Quad quad;
        CStandInTexture* texture;
        bool rectangle;
        bool oneToOne;
    } cases[] = {
        {"at its size on whole pixels", Quad(10, 20, 74, 52), texture, true, true},
        {"through the other diagonal", otherDiagonal, texture, true, true},
        {"a part of the texture at its size", Quad(10, 20, 42, 36, 0.5f, 0.5f, 1, 1), texture, true, true},
        {"twice its size", Quad(10, 20, 138, 84), texture, true, false},
        {"half a pixel off", Quad(10.5f, 20, 74.5f, 52), texture, true, false},
        {"mirrored", Quad(10, 20, 74, 52, 1, 0, 0, 1), texture, true, false},
        {"turned on its side", rotated, texture, false, false},
        {"triangles over one edge", edgeShared, texture, false, false},
        {"with a w of 2", Quad(10, 20, 74, 52, 0, 0, 1, 1, 2), texture, false, false},
        {"without a texture", Quad(10, 20, 74, 52), nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TexelMapping mapping;
        const bool rectangle = StraightRectangle(MakeState(c.texture), c.quad.Geometry(), &mapping);
        EXPECT_EQ(rectangle, c.rectangle);
        // OneTexelPerPixel is only asked about when StraightRectangle produced a mapping.
        if (rectangle) {
            EXPECT_EQ(OneTexelPerPixel(mapping), c.oneToOne);
        }
    }
    // A triangle fan of the same corners is not a list of two triangles.
    DrawState fan = MakeState(texture);
    fan.type = D3DPT_TRIANGLEFAN;
    TexelMapping mapping;
    EXPECT_FALSE(StraightRectangle(fan, Quad(10, 20, 74, 52).Geometry(), &mapping));
}

TEST_F(GlDrawAnalysis, AlphaSkipsBlendingAndTestsOnlyWhereTheyCannotChangeAPixel)
{
    CStandInTexture* opaque = Texture(16, 16, Everywhere);
    CStandInTexture* clear = Texture(16, 16, Nowhere);
    struct Case {
        const char* what;
        CStandInTexture* texture;
        bool diffuseOpaque;
        DWORD srcBlend, destBlend, alphaFunc, alphaRef;
        bool noBlend, noAlphaTest;
    } cases[] = {
        {"opaque texels and colours", opaque, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_GREATER, 0, true, true},
        {"no texture, opaque colours", nullptr, true, D3DBLEND_ONE, D3DBLEND_ZERO, D3DCMP_GREATEREQUAL, 0x80, true, true},
        {"a colour with alpha", opaque, false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_GREATER, 0, false, false},
        {"texels with alpha", clear, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_GREATER, 0, false, false},
        {"added light, opaque", opaque, true, D3DBLEND_ONE, D3DBLEND_ONE, D3DCMP_GREATER, 0, false, true},
        {"a test that an alpha of 1 fails", opaque, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_LESS, 0x80, true,
         false},
        {"a test for one alpha value", opaque, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_EQUAL, 0x80, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawState s = MakeState(c.texture);
        s.render[D3DRS_ALPHABLENDENABLE] = TRUE;
        s.render[D3DRS_ALPHATESTENABLE] = TRUE;
        s.render[D3DRS_SRCBLEND] = c.srcBlend;
        s.render[D3DRS_DESTBLEND] = c.destBlend;
        s.render[D3DRS_ALPHAFUNC] = c.alphaFunc;
        s.render[D3DRS_ALPHAREF] = c.alphaRef;
        // With no mapping, the analysis yields no tiles and never calls the draw invisible.
        const AlphaSkips skips = AlphaAnalysis(s, c.diffuseOpaque, nullptr, {0, 0, 16, 16});
        EXPECT_EQ(skips.noBlend, c.noBlend);
        EXPECT_EQ(skips.noAlphaTest, c.noAlphaTest);
        EXPECT_FALSE(skips.invisible);
        EXPECT_TRUE(skips.tiles.empty());
        // Nothing switched on is nothing to switch off.
        s.render[D3DRS_ALPHABLENDENABLE] = FALSE;
        s.render[D3DRS_ALPHATESTENABLE] = FALSE;
        const AlphaSkips off = AlphaAnalysis(s, c.diffuseOpaque, nullptr, {0, 0, 16, 16});
        EXPECT_FALSE(off.noBlend || off.noAlphaTest);
    }
}

TEST_F(GlDrawAnalysis, AlphaLeavesOutTheTilesOfALargeImageThatShowNothing)
{
    CStandInTexture* half = Texture(256, 256, LeftHalf);
    CStandInTexture* clear = Texture(256, 256, Nowhere);
    CStandInTexture* opaque = Texture(256, 256, Everywhere);
    struct Case {
        const char* what;
        CStandInTexture* texture;
        Quad quad;
        bool alphaTest;
        bool invisible;
        LONG tilesReach;  // the right edge of the tiles; 0: drawn everywhere
    } cases[] = {
        {"the left half shows", half, Quad(0, 0, 256, 256), true, false, 128 + 1},
        {"moved, the tiles move along", half, Quad(100, 50, 356, 306), true, false, 100 + 128 + 1},
        {"nothing shows", clear, Quad(0, 0, 256, 256), true, true, 0},
        {"without the alpha test every texel draws", half, Quad(0, 0, 256, 256), false, false, 0},
        {"an opaque image draws whole", opaque, Quad(0, 0, 256, 256), true, false, 0},
        {"too small to be worth cutting", half, Quad(0, 0, 64, 64, 0, 0, 0.25f, 0.25f), true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawState s = MakeState(c.texture);
        s.render[D3DRS_ALPHATESTENABLE] = c.alphaTest;
        TexelMapping mapping;
        ASSERT_TRUE(StraightRectangle(s, c.quad.Geometry(), &mapping));
        // The area is the widened bounds clipped: Quad(0,0,256,256) gives x 0..257, so the tiles
        // must end between 129 and 193.
        const ScreenRect area = DrawBounds(s, c.quad.Geometry(), {0, 0, 1024, 768});
        const AlphaSkips skips = AlphaAnalysis(s, true, &mapping, area);
        EXPECT_EQ(skips.invisible, c.invisible);
        if (c.tilesReach == 0) {
            EXPECT_TRUE(skips.tiles.empty());
            continue;
        }
        ASSERT_FALSE(skips.tiles.empty());
        ScreenRect all;
        for (const ScreenRect& tile : skips.tiles)
            all = Union(all, tile);
        // Every pixel the visible texels can reach is kept, with a texel of
        // filtering to spare, and the transparent half is left out.
        EXPECT_EQ(all.x1, area.x1);
        EXPECT_GE(all.x2, c.tilesReach);
        EXPECT_LT(all.x2, area.x2 - 64);
        EXPECT_EQ(all.y1, area.y1);
        EXPECT_EQ(all.y2, area.y2);
    }
}

}  // namespace
