// Meshes: reading Mesh elements, the vertex and index data they upload, the
// bounding sphere and rigid skinning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "platform/d3d8/D3D8Testing.h"
#include "render/MaterialManager.h"
#include "render/Mesh.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/LogCapture.h"

namespace {

using testsupport::LogCapture;

// Two triangles over four vertices. The last index, 65539, is beyond 16 bits and is stored as
// 65539 - 65536 = 3. Vertex 2 has bone -1, and vertex 3 has no bone attribute.
const char* TWO_TRIANGLES =
    "<Mesh name='Quad' triangles='2' vertices='4'>"
    "<Triangles><Triangle v1='0' v2='1' v3='2'/><Triangle v1='2' v2='1' v3='65539'/></Triangles>"
    "<Vertices>"
    "<Vertex x='0' y='0' z='0' nx='0' ny='0' nz='1' tu='0' tv='1' bone='0'/>"
    "<Vertex x='1' y='0' z='0' nx='0' ny='1' nz='0' tu='1' tv='1' bone='0'/>"
    "<Vertex x='0' y='1' z='0' nx='1' ny='0' nz='0' tu='0' tv='0' bone='-1'/>"
    "<Vertex x='2' y='4' z='4' nx='0' ny='0' nz='-1' tu='0.5' tv='0.25'/>"
    "</Vertices><Bones/></Mesh>";

class MeshTest : public ::testing::Test {
protected:
    // Meshes register their materials with this manager, so it is live for every test.
    void SetUp() override
    {
        ASSERT_TRUE(m_stack.Ready());
        ASSERT_TRUE(CreateMaterialManager(m_manager));
    }
    void TearDown() override { DestroyMaterialManager(m_manager); }

    // The document is a fixture member that is cleared and reparsed on each call; Load receives
    // its root element, which is null when the text holds none.
    bool Load(CMesh& mesh, const std::string& xml, const MaterialDesc& material, const ResourceHandle& manager)
    {
        m_document.Clear();
        m_document.Parse(xml.c_str());
        return mesh.Load(m_document.RootElement(), material, manager);
    }

    // The device's copy of one float of vertex i at a byte offset.
    static float DeviceFloat(const CMesh& mesh, UINT vertex, UINT offset)
    {
        // Copies the whole vertex buffer as the device holds it, so checks see what was uploaded
        // rather than the mesh's own arrays. memcpy reads the float from an offset that need not
        // be aligned.
        const std::vector<uint8_t> bytes = D3D8GetVertexBufferBytes(mesh.m_buffer);
        float value = 0.0f;
        // Vertex v starts at v times m_stride bytes, so the stride of the loaded format decides
        // where each field lies.
        std::memcpy(&value, bytes.data() + vertex * mesh.m_stride + offset, sizeof(value));
        return value;
    }
    static uint32_t DeviceWord(const CMesh& mesh, UINT vertex, UINT offset)
    {
        const std::vector<uint8_t> bytes = D3D8GetVertexBufferBytes(mesh.m_buffer);
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + vertex * mesh.m_stride + offset, sizeof(value));
        return value;
    }

    imagetest::GraphicsStack m_stack;
    ResourceHandle m_manager;
    TiXmlDocument m_document;
};

struct ParseFailure {
    const char* label;
    const char* xml;
    const char* message;  // null: nothing logged
};

// Zero or negative counts and a missing vertices attribute fail silently, while missing children
// and too few Triangle elements are logged. A triangles value past the int range is read as
// 2147483647. Vertex messages end in a newline and triangle messages do not.
const ParseFailure PARSE_FAILURES[] = {
    {"no triangles", "<Mesh triangles='0' vertices='3'><Triangles/><Vertices/></Mesh>", nullptr},
    {"no vertex count", "<Mesh triangles='1'><Triangles/><Vertices/></Mesh>", nullptr},
    {"negative count", "<Mesh triangles='1' vertices='-3'><Triangles/><Vertices/></Mesh>", nullptr},
    {"no Triangles child", "<Mesh triangles='1' vertices='3'><Vertices/></Mesh>", "No triangles!!"},
    {"too few triangles",
     "<Mesh triangles='2' vertices='3'><Triangles><Triangle v1='0' v2='1' v3='2'/></Triangles><Vertices/></Mesh>",
     "Not enough triangles loaded!! [1 of 2]"},
    {"no Vertices child",
     "<Mesh triangles='1' vertices='3'><Triangles><Triangle/></Triangles></Mesh>", "No vertices!"},
    {"triangle count far beyond those held",
     "<Mesh triangles='2147483647' vertices='3'><Triangles><Triangle/></Triangles><Vertices/></Mesh>",
     "Not enough triangles loaded!! [1 of 2147483647]"},
    {"vertex count beyond 16-bit indices and those held",
     "<Mesh triangles='1' vertices='65537'><Triangles><Triangle/></Triangles><Vertices><Vertex/></Vertices></Mesh>",
     "Not enough vertices loaded!! [1 of 65537]\n"},
    {"count past the int range", "<Mesh triangles='99999999999' vertices='1'><Triangles><Triangle/></Triangles>"
     "<Vertices><Vertex/></Vertices></Mesh>", "Not enough triangles loaded!! [1 of 2147483647]"},
};

TEST_F(MeshTest, UnreadableElementsFailWithTheirMessage)
{
    for (const ParseFailure& c : PARSE_FAILURES) {
        // A fresh capture for each row keeps messages from earlier rows out of this one.
        LogCapture log;
        CMesh mesh;
        EXPECT_FALSE(Load(mesh, c.xml, MaterialDesc(), m_manager)) << c.label;
        if (c.message == nullptr) {
            EXPECT_TRUE(log.Messages().empty()) << c.label;
        } else {
            EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages()) << c.label;
        }
        // A failed load leaves the mesh without a vertex buffer.
        EXPECT_EQ(nullptr, mesh.m_buffer) << c.label;
    }
}

TEST_F(MeshTest, ShortVertexListIsLoggedAndTheRestAreEmpty)
{
    LogCapture log;
    CMesh mesh;
    // A short vertex list is logged but does not fail the load: the missing vertices are zero with
    // bone -1.
    ASSERT_TRUE(Load(mesh,
                     "<Mesh triangles='1' vertices='3'><Triangles><Triangle v1='0' v2='1' v3='2'/>"
                     "<Triangle v1='9' v2='9' v3='9'/></Triangles>"
                     "<Vertices><Vertex x='5' y='6' z='7' bone='2'/></Vertices></Mesh>",
                     MaterialDesc(), m_manager));
    EXPECT_EQ(std::vector<std::string>{"Not enough vertices loaded!! [1 of 3]\n"}, log.Messages());
    EXPECT_EQ((std::vector<int>{2, -1, -1}), mesh.m_boneIndices);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), mesh.m_positions[2]);
    // The surplus triangle was ignored.
    EXPECT_EQ(3, mesh.m_indexCount);
    // Indices are 16-bit little-endian, two bytes each, so 0, 1, 2 become 0 0 1 0 2 0.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 1, 0, 2, 0}), D3D8GetIndexBufferBytes(mesh.m_indexBuffer.m_buffer));
}

TEST_F(MeshTest, UploadsPositionNormalColourAndTexture)
{
    MaterialDesc material;
    material.name = "Lit";
    // The texture file does not exist, yet the format still counts one texture set because it
    // follows the names.
    material.textureNames[0] = "missing.png";
    material.flags = MATERIAL_VERTEX_COLOUR;
    material.diffuse = 0x80112233;
    material.transparency = 0.5f;
    CMesh mesh;
    ASSERT_TRUE(Load(mesh, TWO_TRIANGLES, material, m_manager));

    EXPECT_EQ("Quad", mesh.m_name);
    EXPECT_TRUE(mesh.m_material.valid);
    // 0x152 is position 0x2, normal 0x10, diffuse 0x40 and one texture set 0x100.
    ASSERT_EQ(DWORD(0x152), mesh.m_fvf);
    ASSERT_EQ(36u, mesh.m_stride);  // position 12, normal 12, colour 4, one set 8
    EXPECT_EQ(4u, mesh.m_vertexCount);
    // The fields sit at these offsets: position at 0, normal at 12, colour at 24, and texture
    // coordinates at 28 and 32.
    EXPECT_EQ(4.0f, DeviceFloat(mesh, 3, 8));           // z of vertex 3
    EXPECT_EQ(-1.0f, DeviceFloat(mesh, 3, 12 + 8));     // nz of vertex 3
    // The transparency becomes the alpha byte: 0.5 x 255 = 127.
    EXPECT_EQ(0x7F112233u, DeviceWord(mesh, 3, 24));
    EXPECT_EQ(0.5f, DeviceFloat(mesh, 3, 28));
    EXPECT_EQ(0.25f, DeviceFloat(mesh, 3, 32));

    // Indices in triangle order, cut to 16 bits.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 1, 0, 2, 0, 2, 0, 1, 0, 3, 0}),
              D3D8GetIndexBufferBytes(mesh.m_indexBuffer.m_buffer));
}

TEST_F(MeshTest, VertexFormatFollowsTheMaterialOrItsAbsence)
{
    // No colour flag and no texture: position and normal only.
    CMesh plain;
    ASSERT_TRUE(Load(plain, TWO_TRIANGLES, MaterialDesc(), m_manager));
    EXPECT_EQ(DWORD(0x12), plain.m_fvf);
    EXPECT_EQ(24u, plain.m_stride);
    EXPECT_EQ(1.0f, DeviceFloat(plain, 1, 12 + 4));  // ny of vertex 1

    // No manager: position and the packed colour of the default material.
    MaterialDesc fallback;
    fallback.diffuse = 0xCCCCCCFF;
    fallback.transparency = 1.0f;
    CMesh bare;
    // A default handle names no manager, so no material entry is made and the mesh falls back to
    // position plus colour.
    ASSERT_TRUE(Load(bare, TWO_TRIANGLES, fallback, ResourceHandle()));
    EXPECT_FALSE(bare.m_material.valid);
    EXPECT_EQ(DWORD(0x42), bare.m_fvf);
    EXPECT_EQ(16u, bare.m_stride);
    // The colour is the diffuse RGB CCCCFF with transparency 1.0 as alpha: 1.0 x 255 = 0xFF,
    // giving 0xFFCCCCFF.
    EXPECT_EQ(0xFFCCCCFFu, DeviceWord(bare, 0, 12));
    // Vertex 3's x sits at offset 0 of its 16-byte slot.
    EXPECT_EQ(2.0f, DeviceFloat(bare, 3, 0));
}

TEST_F(MeshTest, BoundingSphereIsTheBoxMidpoint)
{
    CMesh mesh;
    ASSERT_TRUE(Load(mesh,
                     "<Mesh triangles='1' vertices='2'><Triangles><Triangle/></Triangles><Vertices>"
                     "<Vertex x='0' y='0' z='0'/><Vertex x='2' y='4' z='-4'/></Vertices></Mesh>",
                     MaterialDesc(), m_manager));
    // The box runs from (0, 0, -4) to (2, 4, 0), so the centre is (1, 2, -2). The radius is half
    // the diagonal: sqrt(4 + 16 + 16) / 2 = 3.
    EXPECT_FLOAT_EQ(3.0f, mesh.m_boundingRadius);
    EXPECT_NEAR(1.0f, mesh.m_boundingCentre.x, 1e-5f);
    EXPECT_NEAR(2.0f, mesh.m_boundingCentre.y, 1e-5f);
    EXPECT_NEAR(-2.0f, mesh.m_boundingCentre.z, 1e-5f);

    CMesh single;
    ASSERT_TRUE(Load(single,
                     "<Mesh triangles='1' vertices='1'><Triangles><Triangle/></Triangles><Vertices>"
                     "<Vertex x='3' y='-1' z='2'/></Vertices></Mesh>",
                     MaterialDesc(), m_manager));
    // One vertex makes an empty box, with the centre on the vertex and radius 0.
    EXPECT_EQ(0.0f, single.m_boundingRadius);
    EXPECT_EQ(D3DXVECTOR3(3, -1, 2), single.m_boundingCentre);
}

TEST_F(MeshTest, BindingAndSkinningFollowEachVertexBone)
{
    CMesh mesh;
    ASSERT_TRUE(Load(mesh,
                     "<Mesh triangles='1' vertices='3'><Triangles><Triangle/></Triangles><Vertices>"
                     "<Vertex x='1' y='2' z='3' nx='1' bone='0'/>"
                     "<Vertex x='1' y='2' z='3' nx='1' bone='-1'/>"
                     "<Vertex x='1' y='2' z='3' nx='1' bone='4'/></Vertices></Mesh>",
                     MaterialDesc(), m_manager));

    // Bound at a pose that moves bone 0 by (1, 2, 3).
    D3DXMATRIX bindPose;
    D3DXMatrixTranslation(&bindPose, 1, 2, 3);
    // Slot 0 serves bone 0, slot 1 is null, and index 4 lies past this two-entry table.
    BoneMatrixTable table = {&bindPose, nullptr};
    // Binding moves each bound vertex into its bone's space by undoing the bind pose: (1, 2, 3)
    // minus (1, 2, 3) gives the origin.
    mesh.BindToSkeleton(table);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), mesh.m_positions[0]);
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), mesh.m_positions[1]);
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), mesh.m_positions[2]);  // bone 4 names no matrix

    // Posed by a quarter turn about z, then moved by (10, 0, 0): the normal
    // (1, 0, 0) turns to (0, 1, 0) and the position lands on the offset.
    D3DXMATRIX turn, move, pose;
    D3DXMatrixRotationZ(&turn, 1.5707963f);
    D3DXMatrixTranslation(&move, 10, 0, 0);
    // With row vectors, turn times move rotates first and then translates.
    D3DXMatrixMultiply(&pose, &turn, &move);
    table[0] = &pose;
    // Skin writes the posed vertices to the device buffer, so the checks read that buffer back
    // instead of m_positions.
    mesh.Skin(table);
    EXPECT_NEAR(10.0f, DeviceFloat(mesh, 0, 0), 1e-5f);
    EXPECT_NEAR(0.0f, DeviceFloat(mesh, 0, 4), 1e-5f);
    EXPECT_NEAR(0.0f, DeviceFloat(mesh, 0, 12), 1e-5f);
    // Offset 16 is ny, which the quarter turn makes 1.
    EXPECT_NEAR(1.0f, DeviceFloat(mesh, 0, 16), 1e-5f);
    // Unbound vertices keep what they were loaded with.
    for (UINT v = 1; v < 3; ++v) {
        EXPECT_EQ(1.0f, DeviceFloat(mesh, v, 0));
        EXPECT_EQ(3.0f, DeviceFloat(mesh, v, 8));
        EXPECT_EQ(1.0f, DeviceFloat(mesh, v, 12));
    }
}

TEST_F(MeshTest, DestroyingTheMeshGivesItsBuffersBack)
{
    // The counts are taken before loading, so the check allows for buffers that other code already
    // made.
    const size_t vertexBuffers = RendererInstance->GetVertexBufferList().size();
    const size_t indexBuffers = RendererInstance->GetIndexBufferList().size();
    {
        CMesh mesh;
        ASSERT_TRUE(Load(mesh, TWO_TRIANGLES, MaterialDesc(), m_manager));
        EXPECT_EQ(vertexBuffers + 1, RendererInstance->GetVertexBufferList().size());
        EXPECT_EQ(indexBuffers + 1, RendererInstance->GetIndexBufferList().size());
    }
    // Leaving the scope destroyed the mesh, which took both of its buffers out of the renderer's
    // lists.
    EXPECT_EQ(vertexBuffers, RendererInstance->GetVertexBufferList().size());
    EXPECT_EQ(indexBuffers, RendererInstance->GetIndexBufferList().size());
    // The material entry stays with the manager.
    EXPECT_NE(nullptr, CMaterialManager::FromHandle(m_manager)->GetEntry(0));
}

}  // namespace
