// Vertex and index buffer records: layouts from the FVF, bounds, and the
// life of a record with the renderer (creation, failure, release).
#include <gtest/gtest.h>

#include <cstring>

#include "render/IndexBuffer.h"
#include "render/VertexBuffer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RendererHarness.h"

namespace {

// One expected layout per FVF: the stride, the offsets of the normal, diffuse and specular parts
// (0 where a part is absent), up to four texture-set offsets, and the set count the record
// reports.
struct LayoutCase {
    DWORD fvf;
    UINT stride, normal, diffuse, specular;
    UINT sets[4];
    UINT setCount;
};

// Offsets follow the vertex in order: for 0x144 the transformed position takes 16 bytes, diffuse
// sits at 16 and takes 4, and the one set sits at 20 and takes 8, so the stride is 28; for 0x0D2
// the position takes 12, normal is at 12, diffuse at 24, specular at 28, and the stride is 32; in
// the last row eight 8-byte sets after a 16-byte position give 16 + 64 = 80.
const LayoutCase LAYOUTS[] = {
    {0x144, 28, 0, 16, 0, {20, 0, 0, 0}, 1},   // images: XYZRHW, diffuse, one set
    {0x142, 24, 0, 12, 0, {16, 0, 0, 0}, 1},   // particles: XYZ, diffuse, one set
    {0x112, 32, 12, 0, 0, {24, 0, 0, 0}, 1},   // meshes: XYZ, normal, one set
    {0x002, 12, 0, 0, 0, {0, 0, 0, 0}, 0},     // position only
    {0x0D2, 32, 12, 24, 28, {0, 0, 0, 0}, 0},  // XYZ, normal, diffuse, specular
    {0x4C4, 56, 0, 16, 20, {24, 32, 40, 48}, 4},
    {0x804, 80, 0, 0, 0, {16, 24, 32, 40}, 4},  // eight sets: all take room, four get offsets
};

TEST(BufferLayout, StrideAndOffsetsFollowTheFvf) {
    for (const LayoutCase& c : LAYOUTS) {
        SCOPED_TRACE(testing::Message() << "fvf 0x" << std::hex << c.fvf);
        // Every output starts at 99, so an offset the layout leaves out must be written as 0 and
        // not merely left untouched.
        UINT normal = 99, diffuse = 99, specular = 99, sets[4] = {99, 99, 99, 99};
        EXPECT_EQ(CVertexBuffer::ComputeLayout(c.fvf, &normal, &diffuse, &specular, sets), c.stride);
        EXPECT_EQ(normal, c.normal);
        EXPECT_EQ(diffuse, c.diffuse);
        EXPECT_EQ(specular, c.specular);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(sets[i], c.sets[i]) << "set " << i;
    }
}

TEST(BufferLayout, CreateStoresTheLayoutAndSetCount) {
    RendererHarness h(D3D8_BACKEND_RECORDING);
    ASSERT_TRUE(h.Start());
    for (const LayoutCase& c : LAYOUTS) {
        SCOPED_TRACE(testing::Message() << "fvf 0x" << std::hex << c.fvf);
        CVertexBuffer vb;
        // Each pass makes a three-vertex record on the same renderer, and the record is destroyed
        // when the pass ends.
        ASSERT_TRUE(vb.Create(3, c.fvf, D3DUSAGE_WRITEONLY));
        EXPECT_EQ(vb.m_stride, c.stride);
        EXPECT_EQ(vb.m_fvf, c.fvf);
        EXPECT_EQ(vb.m_vertexCount, 3u);
        EXPECT_EQ(vb.m_diffuseOffset, c.diffuse);
        EXPECT_EQ(vb.GetTextureSetCount(), c.setCount);
        // The CPU shadow copy spans exactly vertexCount * stride bytes, for example 3 * 28 = 84
        // for 0x144, and the device buffer checked below has the same size in the default pool.
        EXPECT_EQ(vb.m_shadowEnd, vb.m_shadow + 3 * c.stride);
        D3DVERTEXBUFFER_DESC desc;
        ASSERT_EQ(vb.m_buffer->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Size, 3 * c.stride);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    }
}

// Writes three floats at the start of vertex i in the shadow copy; position comes first in every
// layout above, so offset i * stride holds for any FVF.
void PutPosition(CVertexBuffer& vb, UINT i, float x, float y, float z) {
    float p[3] = {x, y, z};
    std::memcpy(vb.m_shadow + i * vb.m_stride, p, sizeof p);
}

TEST(BufferBounds, CoverEveryVertexAndStartInvertedWhenEmpty) {
    RendererHarness h(D3D8_BACKEND_RECORDING);
    ASSERT_TRUE(h.Start());

    CVertexBuffer vb;
    ASSERT_TRUE(vb.Create(3, 0x144, 0));
    PutPosition(vb, 0, 4000.0f, 0.0f, 0.5f);
    PutPosition(vb, 1, -10.0f, 20.0f, 0.0f);
    PutPosition(vb, 2, 5.0f, -3500.0f, 1.0f);
    D3DVECTOR lo, hi;
    // 4000 and -3500 lie outside the ±3000 starting box, so these checks show the box grows to the
    // real extremes and is not clamped by its start values.
    vb.GetBoundingBox(lo, hi);
    EXPECT_FLOAT_EQ(hi.x, 4000.0f);
    EXPECT_FLOAT_EQ(lo.x, -10.0f);
    EXPECT_FLOAT_EQ(hi.y, 20.0f);
    EXPECT_FLOAT_EQ(lo.y, -3500.0f);
    EXPECT_FLOAT_EQ(lo.z, 0.0f);
    EXPECT_FLOAT_EQ(hi.z, 1.0f);
    // The bounding walk leaves the record's cursor at the end of the shadow data.
    EXPECT_EQ(vb.m_walk, vb.m_shadowEnd);

    // A record that was never created has no vertices, so the box keeps its inverted start, lo at
    // 3000 and hi at -3000, which any real vertex would replace.
    CVertexBuffer empty;
    empty.GetBoundingBox(lo, hi);
    EXPECT_FLOAT_EQ(lo.x, 3000.0f);
    EXPECT_FLOAT_EQ(lo.y, 3000.0f);
    EXPECT_FLOAT_EQ(lo.z, 3000.0f);
    EXPECT_FLOAT_EQ(hi.x, -3000.0f);
    EXPECT_FLOAT_EQ(hi.y, -3000.0f);
    EXPECT_FLOAT_EQ(hi.z, -3000.0f);
}

TEST(BufferLife, RecreateReleasesTheOldBufferFirst) {
    RendererHarness h(D3D8_BACKEND_RECORDING);
    ASSERT_TRUE(h.Start());
    // The count is taken here so the harness's own device objects are left out of it.
    const int baseline = D3D8LiveObjectCount();

    CVertexBuffer vb;
    CIndexBuffer ib;
    ASSERT_TRUE(vb.Create(4, 0x144, 0));
    ASSERT_TRUE(ib.Create(6));
    // Calling Create again on a live record must free the old device buffer and keep the record
    // registered once, giving two records, two live objects and one list entry each.
    ASSERT_TRUE(vb.Create(8, 0x142, 0));
    ASSERT_TRUE(ib.Create(12));
    EXPECT_EQ(D3D8LiveObjectCount(), baseline + 2);
    EXPECT_EQ(h.renderer->GetVertexBufferList().size(), 1u);
    EXPECT_EQ(h.renderer->GetIndexBufferList().size(), 1u);
    EXPECT_EQ(vb.m_vertexCount, 8u);
    EXPECT_EQ(ib.m_indexCount, 12u);

    vb.Release();
    ib.Release();
    vb.Release();  // twice: nothing more to release
    ib.Release();
    EXPECT_EQ(D3D8LiveObjectCount(), baseline);
    EXPECT_TRUE(h.renderer->GetVertexBufferList().empty());
    EXPECT_TRUE(h.renderer->GetIndexBufferList().empty());
    // Release also clears the record's fields, so a released record reads as if it had never been
    // created.
    EXPECT_EQ(vb.m_buffer, nullptr);
    EXPECT_EQ(vb.m_stride, 0u);
}

TEST(BufferLife, FailedCreationLeavesNoShadowAndNoCount) {
    RendererHarness h(D3D8_BACKEND_RECORDING);
    ASSERT_TRUE(h.Start());
    testsupport::LogCapture log;

    // The next device call of each kind is scripted to fail with E_OUTOFMEMORY.
    D3D8ScriptResults(D3D8_CALL_CREATE_VERTEX_BUFFER, {E_OUTOFMEMORY});
    D3D8ScriptResults(D3D8_CALL_CREATE_INDEX_BUFFER, {E_OUTOFMEMORY});
    CVertexBuffer vb;
    CIndexBuffer ib;
    EXPECT_FALSE(vb.Create(4, 0x144, 0));
    EXPECT_FALSE(ib.Create(6));
    // On failure the record keeps no shadow memory, no count and no list entry, so nothing later
    // walks it or restores it.
    EXPECT_EQ(vb.m_shadow, nullptr);
    EXPECT_EQ(vb.m_shadowEnd, nullptr);
    EXPECT_EQ(vb.m_vertexCount, 0u);
    EXPECT_EQ(ib.m_shadow, nullptr);
    EXPECT_EQ(ib.m_indexCount, 0u);
    EXPECT_TRUE(h.renderer->GetVertexBufferList().empty());
    EXPECT_TRUE(h.renderer->GetIndexBufferList().empty());
    EXPECT_EQ(log.Count("Failed to Create Vertex Buffer!"), 1);
    EXPECT_EQ(log.Messages().size(), 1u);  // index buffers fail silently

    // Writers and uploads on such a record do nothing.
    h.renderer->UploadVertices(&vb, 0, 0);
    h.renderer->UploadIndices(&ib, 0, 0);
    EXPECT_EQ(log.Messages().size(), 1u);
    vb.Release();
    ib.Release();

    // Not restored after a reset either.
    h.renderer->RestoreDeviceResources();
    EXPECT_EQ(vb.m_buffer, nullptr);
}

TEST(BufferLife, NoRendererMeansNoBuffer) {
    // Runs without a harness, so the global renderer must be absent; creation then fails and both
    // records stay empty.
    ASSERT_EQ(RendererInstance, nullptr);
    CVertexBuffer vb;
    CIndexBuffer ib;
    EXPECT_FALSE(vb.Create(4, 0x144, 0));
    EXPECT_FALSE(ib.Create(6));
    EXPECT_EQ(vb.m_shadow, nullptr);
    EXPECT_EQ(vb.m_vertexCount, 0u);
    EXPECT_EQ(ib.m_indexCount, 0u);
}

TEST(BufferLife, DestroyAllResourcesLeavesNothingForTheRecords) {
    const int before = D3D8LiveObjectCount();
    {
        RendererHarness h(D3D8_BACKEND_RECORDING);
        ASSERT_TRUE(h.Start());
        CVertexBuffer vb;
        CIndexBuffer ib;
        ASSERT_TRUE(vb.Create(4, 0x144, 0));
        ASSERT_TRUE(ib.Create(6));
        // Destroying every resource through the renderer also empties each registered record, as
        // the checks below show.
        h.renderer->DestroyAllResources();
        EXPECT_EQ(vb.m_shadow, nullptr);
        EXPECT_EQ(vb.m_buffer, nullptr);
        EXPECT_EQ(vb.m_vertexCount, 0u);
        EXPECT_EQ(ib.m_shadow, nullptr);
        EXPECT_TRUE(h.renderer->GetVertexBufferList().empty());
        // The records' own release and destructor find nothing left.
        h.renderer->DestroyVertexBuffer(&vb);
        vb.Release();
    }
    // Once the harness is gone the count must be back at its value from before the harness
    // started, so neither the records nor the renderer leaked a device object.
    EXPECT_EQ(D3D8LiveObjectCount(), before);
}

}  // namespace
