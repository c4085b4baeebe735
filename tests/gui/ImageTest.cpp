// Quads, frames and sprites: geometry, texture coordinates, transformations,
// culling and drawing through the renderer's binding records, against the
// real renderer and texture manager over the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gui/Image.h"
#include "render/IndexBuffer.h"
#include "render/VertexBuffer.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/ScratchDirectory.h"

using imagetest::GraphicsStack;
using testsupport::ScratchDirectory;

namespace {

// Takes a 32 x 16 source cell at (64, 0) of a 256 x 128 texture. The texture coordinates therefore
// run over u 0.25 to 0.375 and v 0 to 0.125.
ImageDesc QuadDesc(int left, int top, int right, int bottom)
{
    ImageDesc desc;
    desc.left = left;
    desc.top = top;
    desc.right = right;
    desc.bottom = bottom;
    desc.u = 64;
    desc.v = 0;
    desc.w = 32;
    desc.h = 16;
    desc.textureWidth = 256;
    desc.textureHeight = 128;
    desc.colour = 0xFF336699;
    desc.flags = IMAGE_QUAD;
    return desc;
}

// Frame source cells are 8 x 8 and start at (16, 32). Each of the four columns and four rows steps
// one cell through the texture.
ImageDesc FrameDesc(int left, int top, int right, int bottom, uint32_t extraFlags = 0)
{
    ImageDesc desc = QuadDesc(left, top, right, bottom);
    desc.u = 16;
    desc.v = 32;
    desc.w = 8;
    desc.h = 8;
    desc.flags = IMAGE_FRAME | extraFlags;
    return desc;
}

class ImageTest : public ::testing::Test {
protected:
    // The stack supplies the renderer and texture manager; the scratch folder holds the PNG files
    // written by the texture tests.
    void SetUp() override { ASSERT_TRUE(m_stack.Ready()); }

    // What the device holds for the image's vertices equals the shadow copy.
    static void ExpectUploaded(const CImage& image)
    {
        // Compares the bytes held by the device buffer with the image's shadow vertices. The sizes
        // must first agree at vertex count times stride.
        const CVertexBuffer& buffer = image.GetVertexBuffer();
        ASSERT_NE(buffer.m_buffer, nullptr);
        const std::vector<uint8_t> device = D3D8GetVertexBufferBytes(buffer.m_buffer);
        ASSERT_EQ(device.size(), size_t(buffer.m_vertexCount) * buffer.m_stride);
        EXPECT_EQ(std::memcmp(device.data(), buffer.m_shadow, device.size()), 0);
    }

    // Collects every vertex's x so a test can compare positions before and after a round of
    // scaling.
    static std::vector<float> Xs(const CImage& image)
    {
        std::vector<float> xs;
        for (uint32_t i = 0; i < image.GetVertexCount(); ++i) {
            xs.push_back(image.GetVertex(i).x);
        }
        return xs;
    }

    GraphicsStack m_stack;
    ScratchDirectory m_folder;
};

TEST_F(ImageTest, QuadGeometryAndTextureCoordinates)
{
    CImage image;
    image.Create(QuadDesc(10, 20, 42, 36));
    EXPECT_EQ(image.GetKind(), IMAGE_KIND_QUAD);
    ASSERT_EQ(image.GetVertexCount(), 4u);
    EXPECT_EQ(image.GetVertexBuffer().m_fvf, IMAGE_VERTEX_FVF);
    // 28 bytes is seven 4-byte fields: x, y, z, rhw, colour, u and v.
    EXPECT_EQ(image.GetVertexBuffer().m_stride, 28u);
    // Vertices sit half a pixel left of and above the rectangle, so left 10 gives 9.5.
    EXPECT_FLOAT_EQ(image.GetX(), 9.5f);
    EXPECT_FLOAT_EQ(image.GetY(), 19.5f);
    EXPECT_FLOAT_EQ(image.GetWidth(), 32.0f);
    EXPECT_FLOAT_EQ(image.GetHeight(), 16.0f);
    // The integer edges drop the half: 9.5 gives 9, 41.5 gives 41, and 35.5 gives 35.
    EXPECT_EQ(image.GetLeft(), 9);
    EXPECT_EQ(image.GetRight(), 41);
    EXPECT_EQ(image.GetBottom(), 35);

    // Vertex row + 2 x column: 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
    const float expected[4][4] = {
        {9.5f, 19.5f, 0.25f, 0.0f},
        {9.5f, 35.5f, 0.25f, 0.125f},
        {41.5f, 19.5f, 0.375f, 0.0f},
        {41.5f, 35.5f, 0.375f, 0.125f},
    };
    for (uint32_t i = 0; i < 4; ++i) {
        const ImageVertex& v = image.GetVertex(i);
        EXPECT_FLOAT_EQ(v.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v.u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v.v, expected[i][3]) << i;
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.colour, 0xFF336699u);
    }
    ExpectUploaded(image);
    const std::vector<uint8_t> indices = D3D8GetIndexBufferBytes(image.GetIndexBuffer().m_buffer);
    // The indices form two triangles over the row + 2 x column layout: 0-2-1 and 1-2-3.
    const uint16_t quadIndices[6] = {0, 2, 1, 1, 2, 3};
    ASSERT_EQ(indices.size(), sizeof(quadIndices));
    EXPECT_EQ(std::memcmp(indices.data(), quadIndices, sizeof(quadIndices)), 0);
}

TEST_F(ImageTest, FrameColumnsRowsAndSize)
{
    CImage image;
    image.Create(FrameDesc(0, 0, 100, 60));
    EXPECT_EQ(image.GetKind(), IMAGE_KIND_FRAME);
    // A 4 x 4 grid gives 16 vertices. Nine cells at two triangles each give 54 indices.
    ASSERT_EQ(image.GetVertexCount(), 16u);
    ASSERT_EQ(image.GetIndexCount(), 54u);
    // The columns are the left edge minus half a pixel, one 8-pixel cell in, one cell short of the
    // right edge, and the right edge: 100 - 8 - 0.5 = 91.5.
    const float columns[4] = {-0.5f, 7.5f, 91.5f, 99.5f};
    const float rows[4] = {-0.5f, 7.5f, 51.5f, 59.5f};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const ImageVertex& v = image.GetVertex(row + 4 * column);
            EXPECT_FLOAT_EQ(v.x, columns[column]);
            EXPECT_FLOAT_EQ(v.y, rows[row]);
            // Column 1 samples (16 + 8) / 256; row 2 samples (32 + 16) / 128.
            EXPECT_FLOAT_EQ(v.u, (16.0f + 8.0f * column) / 256.0f);
            EXPECT_FLOAT_EQ(v.v, (32.0f + 8.0f * row) / 128.0f);
        }
    }
    // To the inner edges of the right and bottom borders.
    EXPECT_FLOAT_EQ(image.GetWidth(), 92.0f);
    // The width spans -0.5 to 91.5, which is 92; the height spans -0.5 to 51.5, which is 52.
    EXPECT_FLOAT_EQ(image.GetHeight(), 52.0f);
    ExpectUploaded(image);

    // Narrower than two cells: overlapping corner columns, drawn as computed.
    CImage narrow;
    narrow.Create(FrameDesc(0, 0, 10, 60));
    // For a width of 10, column 1 sits at 7.5 but column 2 sits at 10 - 8 - 0.5 = 1.5, left of
    // column 1, and the frame is drawn that way.
    EXPECT_FLOAT_EQ(narrow.GetVertex(4).x, 7.5f);
    EXPECT_FLOAT_EQ(narrow.GetVertex(8).x, 1.5f);
}

TEST_F(ImageTest, BuildFlagsAndDescriptionDefaults)
{
    struct Case {
        const char* label;
        uint32_t flags;
        int kind;
        uint32_t vertices;
    };
    // The frame flag takes precedence over text and quad. Hollow with an alignment flag builds no
    // vertices, so its kind is not checked.
    const Case cases[] = {
        {"frame wins over text", IMAGE_FRAME | IMAGE_TEXT, IMAGE_KIND_FRAME, 16},
        {"frame wins over quad", IMAGE_FRAME | IMAGE_QUAD, IMAGE_KIND_FRAME, 16},
        {"quad", IMAGE_QUAD | IMAGE_ALIGN_CENTER, IMAGE_KIND_QUAD, 4},
        {"nothing to build", IMAGE_HOLLOW | IMAGE_ALIGN_RIGHT, -1, 0},
    };
    for (const Case& c : cases) {
        CImage image;
        ImageDesc desc = QuadDesc(0, 0, 40, 40);
        desc.flags = c.flags;
        image.Create(desc);
        EXPECT_EQ(image.GetVertexCount(), c.vertices) << c.label;
        if (c.kind >= 0) {
            EXPECT_EQ(image.GetKind(), c.kind) << c.label;
        }
    }

    // Scale 0 builds at 1; a texture size of 0 gives coordinates of 0.
    CImage image;
    ImageDesc desc = QuadDesc(10, 20, 42, 36);
    desc.textureWidth = 0;
    desc.textureHeight = 0;
    image.Create(desc);
    // The description's scale is left unset in QuadDesc.
    EXPECT_EQ(image.GetXScale(), 1.0f);
    EXPECT_EQ(image.GetYScale(), 1.0f);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image.GetVertex(i).u, 0.0f);
        EXPECT_EQ(image.GetVertex(i).v, 0.0f);
    }
}

TEST_F(ImageTest, RotationAndScaleBelowTheThresholdsAreRecordedButNotApplied)
{
    CImage image;
    ImageDesc desc = QuadDesc(10, 20, 42, 36);
    // Both values are below the thresholds, so vertex 3 stays at (41.5, 35.5) while the rotation
    // is still stored.
    desc.rotation = 0.0005f;
    desc.scale = 1.0005f;
    image.Create(desc);
    EXPECT_FLOAT_EQ(image.GetRotation(), 0.0005f);
    EXPECT_FLOAT_EQ(image.GetVertex(3).x, 41.5f);
    EXPECT_FLOAT_EQ(image.GetVertex(3).y, 35.5f);
    // A later SetRotation treats the recorded value as applied.
    image.SetRotation(0.0f);
    EXPECT_EQ(image.GetRotation(), 0.0f);
    EXPECT_NE(image.GetVertex(3).y, 35.5f);
    // Turning back by 0.0005 about the top-left pivot moves vertex 3 by its 32-pixel x offset
    // times the sine, which is about 0.016 upward.
    EXPECT_NEAR(image.GetVertex(3).y, 35.5f - 32.0f * 0.0005f, 1e-3f);

    // Above the thresholds they are applied, about the pivot.
    CImage turned;
    desc.rotation = 3.14159265f / 2.0f;
    desc.scale = 2.0f;
    // Zero offsets put the pivot on the top-left vertex (9.5, 19.5).
    desc.xOffset = 0.0f;
    desc.yOffset = 0.0f;
    turned.Create(desc);
    // The bottom-right corner (32, 16) from the pivot turns to (-16, 32), then doubles.
    EXPECT_NEAR(turned.GetVertex(3).x, 9.5f - 32.0f, 1e-3f);
    EXPECT_NEAR(turned.GetVertex(3).y, 19.5f + 64.0f, 1e-3f);
}

TEST_F(ImageTest, MovingTranslatesByRoundedWholePixels)
{
    CImage image;
    image.Create(QuadDesc(10, 20, 42, 36));
    // MoveTo places the top-left edge, so 12 becomes 12.5 after the half-pixel offset.
    image.MoveTo(12, 19);
    EXPECT_FLOAT_EQ(image.GetX(), 12.5f);
    EXPECT_FLOAT_EQ(image.GetVertex(0).x, 12.5f);
    image.MoveTo(7, 19);
    EXPECT_FLOAT_EQ(image.GetX(), 7.5f);
    // Vertex 2 keeps the 32-pixel width: 7.5 + 32 = 39.5. The y is unchanged because 19 matches
    // the current top.
    EXPECT_FLOAT_EQ(image.GetVertex(2).x, 39.5f);
    EXPECT_FLOAT_EQ(image.GetY(), 19.5f);

    // MoveTo does not refresh; SetPosition and MoveBy do, MoveBy (0, 0) does nothing.
    D3D8ClearCalls();
    image.MoveTo(0, 0);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_LOCK_VERTEX_BUFFER), 0u);
    image.MoveBy(0, 0);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_LOCK_VERTEX_BUFFER), 0u);
    // From (0, 0), moving by (3, -2) gives 3.5 and -1.5 and locks the vertex buffer exactly once.
    image.MoveBy(3, -2);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_LOCK_VERTEX_BUFFER), 1u);
    EXPECT_FLOAT_EQ(image.GetX(), 3.5f);
    EXPECT_FLOAT_EQ(image.GetY(), -1.5f);
    ExpectUploaded(image);
    image.SetPosition(100, 100);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_LOCK_VERTEX_BUFFER), 2u);
    EXPECT_FLOAT_EQ(image.GetX(), 100.5f);
}

TEST_F(ImageTest, RescaleSnapsToPixelCentresAndKeepsTheSize)
{
    CImage image;
    image.Create(QuadDesc(10, 20, 42, 36));
    // Positions are multiplied and then snapped: 9.5 x 1.25 = 11.875 becomes trunc(12.375) + 0.5 =
    // 12.5, and 41.5 x 1.25 = 51.875 becomes 52.5.
    image.Rescale(1.25f);
    EXPECT_FLOAT_EQ(image.GetX(), 12.5f);
    EXPECT_FLOAT_EQ(image.GetRescaleFactor(), 1.25f);
    EXPECT_FLOAT_EQ(image.GetVertex(2).x, 52.5f);
    EXPECT_FLOAT_EQ(image.GetVertex(0).y, 24.5f);  // trunc(24.375 + 0.5) + 0.5
    // The reported width stays 32, although the snapped vertices now span 40 pixels.
    EXPECT_FLOAT_EQ(image.GetWidth(), 32.0f);
    ExpectUploaded(image);
    // A second call stores the quotient.
    image.Rescale(2.5f);
    // 2.5 / 1.25 = 2.
    EXPECT_FLOAT_EQ(image.GetRescaleFactor(), 2.0f);
}

TEST_F(ImageTest, CullingAtTheScreenEdges)
{
    struct Case {
        const char* label;
        int left, top, right, bottom;
        bool culled;
    };
    // Vertices sit half a pixel left of and above the rectangle's edges.
    const Case cases[] = {
        {"right edge -0.5", -9, 10, 0, 20, true},
        {"bottom edge -0.5", 10, -9, 20, 0, true},
        {"left edge at the screen width", 1024, 10, 1030, 20, false},  // 1023.5
        {"left edge past the screen width", 1025, 10, 1030, 20, true},
        {"top edge past the screen height", 10, 769, 20, 780, true},
        {"on screen", 10, 10, 20, 20, false},
    };
    for (const Case& c : cases) {
        CImage image;
        D3D8ClearCalls();
        image.Create(QuadDesc(c.left, c.top, c.right, c.bottom));
        EXPECT_EQ(image.IsCulled(), c.culled) << c.label;
        // A culled image's vertices are not uploaded.
        EXPECT_EQ(D3D8CountCalls(D3D8_CALL_LOCK_VERTEX_BUFFER), c.culled ? 0u : 1u) << c.label;
    }

    // Right edge exactly 0: scaled by a half about x = -0.5, (0.5) lands on 0.
    CImage touching;
    ImageDesc desc = QuadDesc(-9, 10, 1, 20);
    desc.xOffset = 9.0f;
    touching.Create(desc);
    touching.ScaleBy(0.5f, 1.0f);
    EXPECT_FLOAT_EQ(touching.GetVertex(2).x, 0.0f);
    // A right edge of exactly 0 is kept, while -0.5 is culled.
    EXPECT_FALSE(touching.IsCulled());

    // Coming back on screen uploads the vertices.
    CImage back;
    back.Create(QuadDesc(-20, 10, -10, 20));
    ASSERT_TRUE(back.IsCulled());
    D3D8ClearCalls();
    // Moving from -20.5 by 100 brings the quad on screen, which triggers one upload.
    back.MoveBy(100, 0);
    EXPECT_FALSE(back.IsCulled());
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_LOCK_VERTEX_BUFFER), 1u);
    ExpectUploaded(back);
}

TEST_F(ImageTest, RenderBindsOnlyWhatDiffersAndSkipsTheHollowCentre)
{
    m_folder.WritePng("skin.png", 64, 64);
    ResourceHandle skin;
    ASSERT_TRUE(m_stack.Textures()->LoadTexture(skin, m_folder.File("skin.png")));

    ImageDesc desc = FrameDesc(0, 0, 100, 60);
    desc.texture = skin;
    CImage full;
    full.Create(desc);
    // This is the same frame with IMAGE_HOLLOW added, so it shares the texture and vertex format
    // but has its own buffers.
    desc.flags |= IMAGE_HOLLOW;
    CImage hollow;
    hollow.Create(desc);
    // The off-screen quad is culled and the empty image was never created, so neither of them
    // draws.
    ImageDesc offDesc = QuadDesc(-50, 0, -10, 10);
    offDesc.texture = skin;
    CImage offScreen;
    offScreen.Create(offDesc);
    CImage empty;

    ASSERT_EQ(m_stack.Renderer()->BeginFrame(), 0);
    D3D8ClearCalls();
    full.Render();
    hollow.Render();
    offScreen.Render();
    empty.Render();

    const std::vector<D3D8Call> draws = D3D8GetCallsOfKind(D3D8_CALL_DRAW_INDEXED_PRIMITIVE);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args[0], uint32_t(D3DPT_TRIANGLELIST));
    EXPECT_EQ(draws[0].args[2], 16u);  // vertex count
    // Nine cells give 18 triangles. The hollow frame leaves out the centre cell, which gives 16.
    EXPECT_EQ(draws[0].args[4], 18u);  // triangles
    EXPECT_EQ(draws[1].args[4], 16u);
    // Same texture and vertex format: set once; buffers differ: set twice.
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_SET_TEXTURE), 1u);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_SET_VERTEX_SHADER), 1u);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_SET_STREAM_SOURCE), 2u);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_SET_INDICES), 2u);
    EXPECT_EQ(m_stack.Renderer()->m_boundTextures[0], m_stack.Textures()->GetEntry(skin.index)->texture);

    // Drawn again in the same frame, nothing needs binding but the buffers.
    D3D8ClearCalls();
    // The hollow frame was the last one drawn, so its texture and buffers are still bound and only
    // the draw call is issued.
    hollow.Render();
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_SET_TEXTURE), 0u);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_SET_STREAM_SOURCE), 0u);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_DRAW_INDEXED_PRIMITIVE), 1u);

    // A handle that names no slot draws without a texture.
    ImageDesc noSlot = QuadDesc(0, 0, 10, 10);
    // The handle is marked valid but names no loaded slot, so the texture is bound as null.
    noSlot.texture = ResourceHandle(999, true);
    CImage untextured;
    untextured.Create(noSlot);
    D3D8ClearCalls();
    untextured.Render();
    const std::vector<D3D8Call> textures = D3D8GetCallsOfKind(D3D8_CALL_SET_TEXTURE);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].object, nullptr);
    m_stack.Renderer()->EndFrame();
    m_stack.Textures()->ReleaseTexture(skin);
}

TEST_F(ImageTest, SetTextureNeverKeepsAReleasedIndex)
{
    m_folder.WritePng("a.png", 8, 8);
    m_folder.WritePng("c.png", 16, 16);
    m_folder.Write("bad.png", "this is not an image");

    // A shared quad texture is never released by the image.
    ResourceHandle shared;
    ASSERT_TRUE(m_stack.Textures()->LoadTexture(shared, m_folder.File("a.png")));
    auto* image = new CImage();
    ImageDesc desc = QuadDesc(0, 0, 8, 8);
    desc.texture = shared;
    image->Create(desc);
    // Loading from a file makes the image a sprite with its own slot. The shared texture's count
    // stays at the test's single reference.
    EXPECT_TRUE(image->SetTexture(m_folder.File("c.png").c_str()));
    EXPECT_EQ(image->GetKind(), IMAGE_KIND_SPRITE);
    EXPECT_EQ(m_stack.Textures()->GetEntry(shared.index)->refCount, 1);
    const int spriteSlot = image->GetTexture().index;
    ASSERT_GT(spriteSlot, 0);
    EXPECT_EQ(m_stack.Textures()->GetTextureWidth(image->GetTexture()), 16);

    // An undecodable texture: the old reference goes, the handle ends on slot 0.
    image->SetTexture(m_folder.File("bad.png").c_str());
    // The failed load releases the sprite's slot and leaves the handle at index 0 instead of
    // keeping the freed number.
    EXPECT_EQ(image->GetTexture().index, 0);
    EXPECT_EQ(m_stack.Textures()->GetEntry(spriteSlot), nullptr);
    // Someone else gets the freed slot number; deleting the image leaves it alone.
    ResourceHandle other;
    ASSERT_TRUE(m_stack.Textures()->LoadTexture(other, m_folder.File("c.png")));
    // The freed slot number is reused by the next load. Because the image now holds index 0,
    // deleting it leaves the new owner's count at 1.
    EXPECT_EQ(other.index, spriteSlot);
    delete image;
    ASSERT_NE(m_stack.Textures()->GetEntry(other.index), nullptr);
    EXPECT_EQ(m_stack.Textures()->GetEntry(other.index)->refCount, 1);

    // A missing one behaves the same.
    CImage sprite;
    EXPECT_TRUE(sprite.SetTexture(m_folder.File("a.png").c_str()));
    // A missing file returns false and also leaves the handle at index 0.
    EXPECT_FALSE(sprite.SetTexture(m_folder.File("missing.png").c_str()));
    EXPECT_EQ(sprite.GetTexture().index, 0);
    m_stack.Textures()->ReleaseTexture(other);
    m_stack.Textures()->ReleaseTexture(shared);
}

TEST_F(ImageTest, AScaleThatReachesZeroCanBeScaledBack)
{
    CImage image;
    image.Create(QuadDesc(10, 20, 42, 36));
    const std::vector<float> before = Xs(image);
    // Setting a scale of zero keeps a finite, non-zero stored scale. This lets the later
    // SetScale(1) divide it back out and restore every x within 1e-3.
    image.SetScale(0.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(image.GetXScale()));
    EXPECT_NE(image.GetXScale(), 0.0f);
    image.SetScale(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(image.GetXScale(), 1.0f);
    const std::vector<float> after = Xs(image);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(after[i], before[i], 1e-3f) << i;
    }
    // Negative scales mirror and come back the same way.
    image.SetScale(-1.0f, 1.0f);
    // A scale of -1 mirrors about the pivot x of 9.5, so vertex 2 lands at 9.5 - 32.
    EXPECT_NEAR(image.GetVertex(2).x, 9.5f - 32.0f, 1e-3f);
    image.SetScale(1.0f, 1.0f);
    EXPECT_NEAR(image.GetVertex(2).x, 41.5f, 1e-3f);
}

}  // namespace
