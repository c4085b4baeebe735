// Models from MODEL files: materials, meshes, bones, binding and posing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/D3D8Testing.h"
#include "render/MaterialManager.h"
#include "render/Model.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/LogCapture.h"

namespace {

using testsupport::LogCapture;

// Builds the path of a model fixture from the fixtures directory given at build time plus its 3d
// folder.
std::string Fixture(const char* name) { return std::string(PLINDOR_FIXTURES) + "/3d/" + name; }

D3DXVECTOR3 DevicePosition(const CMesh& mesh, UINT vertex, UINT offset = 0)
{
    // The device buffer's bytes are copied out whole, so the read needs no lock on the mesh's
    // buffer.
    const std::vector<uint8_t> bytes = D3D8GetVertexBufferBytes(mesh.m_buffer);
    float v[3] = {};
    // Vertex data is found at vertex times the mesh's stride plus offset bytes. Offset 0 gives the
    // position. With the position in the first 12 bytes, offset 12 gives the normal in layouts
    // that carry one.
    std::memcpy(v, bytes.data() + vertex * mesh.m_stride + offset, sizeof(v));
    return D3DXVECTOR3(v[0], v[1], v[2]);
}

void ExpectNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, const char* label)
{
    // Each component is compared within 1e-5, and the label says which vertex or space failed.
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << label;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << label;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << label;
}

class ModelTest : public ::testing::Test {
protected:
    // Every test gets a ready graphics stack and its own material manager. TearDown destroys the
    // manager, so no material entry carries over between tests.
    void SetUp() override
    {
        ASSERT_TRUE(m_stack.Ready());
        ASSERT_TRUE(CreateMaterialManager(m_manager));
    }
    void TearDown() override { DestroyMaterialManager(m_manager); }

    imagetest::GraphicsStack m_stack;
    ResourceHandle m_manager;
};

TEST_F(ModelTest, LoadsMeshesMaterialsAndBones)
{
    CModel model;
    ASSERT_TRUE(model.Load(Fixture("arm.xml").c_str(), m_manager));
    ASSERT_EQ(2u, model.m_meshes.size());
    const CMesh& arm = *model.m_meshes[0];
    const CMesh& loose = *model.m_meshes[1];

    // Skin: diffuse, one texture, flags 0x12.
    EXPECT_EQ(DWORD(0x152), arm.m_fvf);
    // The mesh keeps only an index into the manager, so the entry is looked up there. Its layout
    // 0x152 is position, normal, diffuse colour and one texture set in D3D FVF bits.
    const MaterialEntry* skin = CMaterialManager::FromHandle(m_manager)->GetEntry(arm.m_material.index);
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ("Skin", skin->name);
    EXPECT_EQ(0x12u, skin->flags);
    EXPECT_TRUE(skin->textures[0].valid);  // the built-in texture stands in

    // Material index 3 does not exist: the default, under the empty name.
    EXPECT_EQ(DWORD(0x12), loose.m_fvf);
    // The loose mesh's layout 0x12 is position and normal only, with no colour or texture
    // coordinates.
    EXPECT_EQ("", CMaterialManager::FromHandle(m_manager)->GetEntry(loose.m_material.index)->name);

    // Posed at the start time (0), every vertex is back where it was read.
    ExpectNear(D3DXVECTOR3(1, 2, 0), DevicePosition(arm, 0), "tip vertex");
    ExpectNear(D3DXVECTOR3(1, 0, 1), DevicePosition(arm, 1), "root vertex");
    ExpectNear(D3DXVECTOR3(7, 8, 9), DevicePosition(arm, 2), "unbound vertex");
    // ...while each bound vertex is kept in its bone's space.
    ExpectNear(D3DXVECTOR3(0, 0, 0), arm.m_positions[0], "tip, bone space");
    ExpectNear(D3DXVECTOR3(0, 0, 1), arm.m_positions[1], "root, bone space");
}

TEST_F(ModelTest, SetTimeSkinsThroughTheHierarchy)
{
    CModel model;
    ASSERT_TRUE(model.Load(Fixture("arm.xml").c_str(), m_manager));
    const CMesh& arm = *model.m_meshes[0];

    // A quarter turn of the root about x: (x, y, z) becomes (x, -z, y), then
    // moves by (1, 0, 0); the tip's vertex 2 up the root's y goes to z.
    model.SetTime(1.0f);
    // Tip: its bone-space origin sits 2 up the root's y, at (0,2,0). That becomes (0,0,2), plus
    // (1,0,0), giving (1,0,2). Root: (0,0,1) becomes (0,-1,0), plus (1,0,0), giving (1,-1,0).
    ExpectNear(D3DXVECTOR3(1, 0, 2), DevicePosition(arm, 0), "tip vertex");
    ExpectNear(D3DXVECTOR3(1, -1, 0), DevicePosition(arm, 1), "root vertex");
    ExpectNear(D3DXVECTOR3(7, 8, 9), DevicePosition(arm, 2), "unbound vertex");
    // Normals turn but are not moved. Tip (0,1,0) turns to (0,0,1), and root (0,0,1) turns to
    // (0,-1,0).
    ExpectNear(D3DXVECTOR3(0, 0, 1), DevicePosition(arm, 0, 12), "tip normal");
    ExpectNear(D3DXVECTOR3(0, -1, 0), DevicePosition(arm, 1, 12), "root normal");

    // Half way: an eighth of a turn.
    model.SetTime(0.5f);
    const float h = 0.70710678f;
    // Turning the tip's (0,2,0) by 45 degrees about x gives (0, 2h, 2h), then (1,0,0) is added.
    ExpectNear(D3DXVECTOR3(1, 2 * h, 2 * h), DevicePosition(arm, 0), "tip vertex at 0.5");
}

TEST_F(ModelTest, UnreadableFilesAreReported)
{
    struct Case {
        std::string file;
        std::string message;
    };
    const std::string missing = Fixture("no-such-model.xml");
    const std::string wrongRoot = Fixture("not-a-model.xml");
    // The two failures log different messages, and each case must log exactly that one message and
    // leave no meshes behind.
    const Case cases[] = {
        {missing, "Cannot locate model file: " + missing},
        {wrongRoot, "Cannot read model file: " + wrongRoot},
    };
    for (const Case& c : cases) {
        // A fresh capture per case keeps the first case's message out of the second's list.
        LogCapture log;
        CModel model;
        EXPECT_FALSE(model.Load(c.file.c_str(), m_manager)) << c.file;
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        EXPECT_TRUE(model.m_meshes.empty());
    }
}

TEST_F(ModelTest, FailingMeshKeepsEarlierMeshesAndSkipsTheBones)
{
    LogCapture log;
    CModel model;
    // Load stops at the failing mesh. The good mesh and the failing one both stay in the list, but
    // the skeleton is never read, so its table stays empty and its start time keeps 9999.
    EXPECT_FALSE(model.Load(Fixture("broken-mesh.xml").c_str(), m_manager));
    EXPECT_EQ(std::vector<std::string>{"No triangles!!"}, log.Messages());
    ASSERT_EQ(2u, model.m_meshes.size());
    EXPECT_EQ("Good", model.m_meshes[0]->m_name);
    EXPECT_EQ(1u, model.m_meshes[0]->m_vertexCount);
    EXPECT_TRUE(model.m_skeleton.GetTable().empty());
    EXPECT_EQ(9999.0f, model.m_skeleton.GetStartTime());
}

TEST_F(ModelTest, CountsBeyondWhatTheFileHoldsFailTheMesh)
{
    // Each claim once reserved its count (or three times it, which overflowed).
    struct Case {
        const char* file;
        const char* message;
    };
    // Both counts exceed what the file holds, so the mesh fails before a vertex buffer is made.
    // The vertex message ends in a newline and the triangle one does not, and the comparison is
    // exact.
    const Case cases[] = {
        {"huge-counts.xml", "Not enough vertices loaded!! [3 of 2147483647]\n"},
        {"huge-triangles.xml", "Not enough triangles loaded!! [1 of 715827883]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        CModel model;
        EXPECT_FALSE(model.Load(Fixture(c.file).c_str(), m_manager));
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        ASSERT_EQ(1u, model.m_meshes.size());
        // The failed mesh stays in the list with a null device buffer.
        EXPECT_EQ(nullptr, model.m_meshes[0]->m_buffer);
    }
}

TEST_F(ModelTest, WithoutManagerMeshesGetPositionAndColour)
{
    CModel model;
    // A default handle means no manager. Layout 0x42 is then position and diffuse colour only,
    // with no material, but skinning still poses the root vertex at (1,0,1).
    ASSERT_TRUE(model.Load(Fixture("arm.xml").c_str(), ResourceHandle()));
    EXPECT_EQ(DWORD(0x42), model.m_meshes[0]->m_fvf);
    EXPECT_FALSE(model.m_meshes[0]->m_material.valid);
    ExpectNear(D3DXVECTOR3(1, 0, 1), DevicePosition(*model.m_meshes[0], 1), "root vertex");
}

TEST(ModelWithoutRendererTest, LoadsAndBindsWithoutBuffers)
{
    // This test has no fixture, so no renderer exists. Load and SetTime must still work, and they
    // leave both shadow copies null.
    ASSERT_EQ(nullptr, RendererInstance);
    ResourceHandle manager;
    ASSERT_TRUE(CreateMaterialManager(manager));
    {
        CModel model;
        ASSERT_TRUE(model.Load(Fixture("arm.xml").c_str(), manager));
        const CMesh& arm = *model.m_meshes.at(0);
        EXPECT_EQ(nullptr, arm.m_shadow);
        EXPECT_EQ(nullptr, arm.m_indexBuffer.m_shadow);
        ExpectNear(D3DXVECTOR3(0, 0, 1), arm.m_positions[1], "root, bone space");
        model.SetTime(1.0f);
    }
    DestroyMaterialManager(manager);
}

}  // namespace
