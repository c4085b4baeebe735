// Skeletons: the node tree built from parent names, the bone-matrix table,
// key selection and interpolation, and the pose matrices (row vectors, child
// matrix times parent matrix).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/AnimKey.h"
#include "render/Skeleton.h"
#include "tests/support/LogCapture.h"

namespace {

const float QUARTER_TURN = 1.5707963f;

BoneDesc Bone(const std::string& name, const std::string& parent)
{
    BoneDesc bone;
    bone.name = name;
    bone.parent = parent;
    return bone;
}

BoneKey Key(float time, float x, float y = 0.0f, float z = 0.0f)
{
    BoneKey key;
    key.time = time;
    key.x = x;
    key.y = y;
    key.z = z;
    return key;
}

void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, const char* label)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], 1e-5f) << label << " [" << r << "][" << c << "]";
        }
    }
}

// The angle about x that a pure x rotation matrix holds.
float AngleAboutX(const D3DXMATRIX& m) { return std::atan2(m._23, m._22); }

TEST(AnimKeyTest, InterpolatesLinearlyWithoutClamping)
{
    const CAnimKey a(1.0f, 0.0f, 10.0f, -2.0f);
    const CAnimKey b(3.0f, 4.0f, 20.0f, 2.0f);
    struct Case {
        float t, x, y, z;
    };
    const Case cases[] = {{1.0f, 0, 10, -2}, {2.0f, 2, 15, 0}, {3.0f, 4, 20, 2}, {5.0f, 8, 30, 6}, {0.0f, -2, 5, -4}};
    for (const Case& c : cases) {
        CAnimKey out;
        a.Interpolate(b, c.t, out);
        EXPECT_FLOAT_EQ(c.x, out.x) << c.t;
        EXPECT_FLOAT_EQ(c.y, out.y) << c.t;
        EXPECT_FLOAT_EQ(c.z, out.z) << c.t;
    }
    CAnimKey same;
    a.Interpolate(a, 7.0f, same);
    EXPECT_EQ(0.0f, same.x);
    EXPECT_EQ(10.0f, same.y);
}

TEST(AnimKeyTest, TwoKeysOfOneTimeGiveTheFirstInsteadOfDividingByZero)
{
    const CAnimKey a(1.0f, 0.5f, 0.0f, 0.0f);
    const CAnimKey b(1.0f, 0.9f, 0.0f, 0.0f);
    CAnimKey out;
    a.Interpolate(b, 0.0f, out);
    EXPECT_EQ(0.5f, out.x);
}

// A root bone with rotation keys about x at the given times and angles.
float RootAngleAt(const std::vector<BoneKey>& keys, float t)
{
    std::vector<BoneDesc> bones = {Bone("Root", "")};
    bones[0].rotationKeys = keys;
    CSkeleton skeleton;
    skeleton.Bind(bones);
    skeleton.Evaluate(t);
    EXPECT_TRUE(std::isfinite(skeleton.m_root.m_matrix._22));
    return AngleAboutX(skeleton.m_root.m_matrix);
}

TEST(SkeletonTest, KeySelectionAroundTheTime)
{
    const std::vector<BoneKey> sorted = {Key(0, 0), Key(1, QUARTER_TURN)};
    EXPECT_NEAR(QUARTER_TURN / 2, RootAngleAt(sorted, 0.5f), 1e-5f);
    EXPECT_NEAR(QUARTER_TURN, RootAngleAt(sorted, 2.0f), 1e-5f);  // after the last key
    EXPECT_NEAR(0.0f, RootAngleAt(sorted, -1.0f), 1e-5f);         // before the first

    // Out of time order, "prev" is the last key in the list at or before t:
    // at 1.5 that is the key of time 0, not the one of time 1.
    const std::vector<BoneKey> shuffled = {Key(1, 1.0f), Key(0, 0.0f), Key(2, 0.4f)};
    EXPECT_NEAR(0.3f, RootAngleAt(shuffled, 1.5f), 1e-5f);

    // Before every key, with the first key sharing its time with a later one.
    const std::vector<BoneKey> tied = {Key(1, 0.5f), Key(2, 2.0f), Key(1, 0.9f)};
    EXPECT_NEAR(0.5f, RootAngleAt(tied, 0.0f), 1e-5f);
}

TEST(SkeletonTest, ChildMatrixIsLocalTimesParent)
{
    std::vector<BoneDesc> bones = {Bone("Root", ""), Bone("Tip", "Root")};
    bones[0].rotationKeys = {Key(0, QUARTER_TURN)};
    bones[0].positionKeys = {Key(0, 1, 0, 0)};
    bones[1].rotationKeys = {Key(0, 0, 0, QUARTER_TURN)};
    bones[1].y = 2.0f;
    CSkeleton skeleton;
    skeleton.Bind(bones);
    ASSERT_EQ(2u, skeleton.GetTable().size());
    const D3DXMATRIX& root = *skeleton.GetTable()[0];
    const D3DXMATRIX& tip = *skeleton.GetTable()[1];

    // Root: a quarter turn about x, then (1, 0, 0).
    D3DXMATRIX rootExpected(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 0, 0, 1);
    ExpectMatrixNear(rootExpected, root, "root");

    // Tip, local: a quarter turn about z, then (0, 2, 0); in model space the
    // root's transform follows.
    D3DXMATRIX local(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1);
    D3DXMATRIX expected;
    D3DXMatrixMultiply(&expected, &local, &rootExpected);
    ExpectMatrixNear(expected, tip, "tip");

    // The tip's origin: (0, 2, 0) turned about x is (0, 0, 2), plus (1, 0, 0).
    D3DXVECTOR3 origin(0, 0, 0), moved;
    D3DXVec3TransformCoord(&moved, &origin, &tip);
    EXPECT_NEAR(1.0f, moved.x, 1e-5f);
    EXPECT_NEAR(0.0f, moved.y, 1e-5f);
    EXPECT_NEAR(2.0f, moved.z, 1e-5f);
}

TEST(SkeletonTest, RotationMatrixMatchesTheRotationProduct)
{
    std::vector<BoneDesc> bones = {Bone("Root", "")};
    bones[0].rotationKeys = {Key(0, 0.3f, 0.5f, 0.7f)};
    bones[0].rotX = 0.1f;
    bones[0].x = 4.0f;
    CSkeleton skeleton;
    skeleton.Bind(bones);

    D3DXMATRIX rz, ry, rx, product;
    D3DXMatrixRotationZ(&rz, 0.7f);
    D3DXMatrixRotationY(&ry, -0.5f);
    D3DXMatrixRotationX(&rx, 0.4f);
    D3DXMatrixMultiply(&product, &rz, &ry);
    D3DXMatrixMultiply(&product, &product, &rx);
    product._41 = 4.0f;
    ExpectMatrixNear(product, skeleton.m_root.m_matrix, "rotation");
}

TEST(SkeletonTest, NodesWithoutKeysAndStartTime)
{
    // Bones but no keys: start 9999, identity everywhere.
    std::vector<BoneDesc> bones = {Bone("Root", ""), Bone("Child", "Root")};
    bones[0].x = 5.0f;
    bones[1].x = 3.0f;
    CSkeleton skeleton;
    skeleton.Bind(bones);
    EXPECT_EQ(9999.0f, skeleton.GetStartTime());
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ExpectMatrixNear(identity, skeleton.m_root.m_matrix, "root");
    ExpectMatrixNear(identity, *skeleton.GetTable()[1], "child");

    // Rotation keys without position keys: no offset beyond the base.
    std::vector<BoneDesc> rotating = {Bone("Root", "")};
    rotating[0].rotationKeys = {Key(4, 0), Key(-2, 0)};
    rotating[0].positionKeys = {Key(3, 0)};
    rotating[0].z = 1.5f;
    CSkeleton other;
    other.Bind(rotating);
    EXPECT_EQ(-2.0f, other.GetStartTime());
    EXPECT_EQ(1.5f, other.m_root.m_matrix._43);

    CSkeleton empty;
    empty.Bind({});
    EXPECT_TRUE(empty.GetTable().empty());
}

// Nodes of the tree and its deepest level, walked without recursion.
void MeasureTree(const CBoneNode& root, size_t& nodes, size_t& depth)
{
    nodes = 0;
    depth = 0;
    std::vector<std::pair<const CBoneNode*, size_t>> stack = {{&root, 0}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        ++nodes;
        depth = std::max(depth, level);
        for (const std::unique_ptr<CBoneNode>& child : node->m_children)
            stack.push_back({child.get(), level + 1});
    }
}

TEST(SkeletonTest, TreesAreCutAtTheirDepthAndNodeLimits)
{
    // A chain of parents as long as the file likes nested the build, the
    // evaluation and the destruction that deep; names shared by two bones on
    // every level doubled the nodes level by level.
    std::vector<BoneDesc> chain = {Bone("B0", "")};
    for (int i = 1; i < 5000; ++i)
        chain.push_back(Bone("B" + std::to_string(i), "B" + std::to_string(i - 1)));
    std::vector<BoneDesc> doubling = {Bone("L0", "")};
    for (int level = 1; level <= 24; ++level) {
        doubling.push_back(Bone("L" + std::to_string(level), "L" + std::to_string(level - 1)));
        doubling.push_back(Bone("L" + std::to_string(level), "L" + std::to_string(level - 1)));
    }
    struct Case {
        const char* label;
        const std::vector<BoneDesc>& bones;
        size_t depth;
        size_t nodes;
    };
    const Case cases[] = {
        {"long chain", chain, BONE_MAX_DEPTH - 1, BONE_MAX_DEPTH},
        {"doubling names", doubling, 24, BONE_MAX_NODES + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::LogCapture log;
        CSkeleton skeleton;
        skeleton.Bind(c.bones);
        size_t nodes = 0;
        size_t depth = 0;
        MeasureTree(skeleton.m_root, nodes, depth);
        EXPECT_LE(depth, c.depth);
        EXPECT_EQ(nodes, c.nodes);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Skeleton cut at 256 levels or 65536 nodes\n"});
    }
}

TEST(SkeletonTest, TableAndTreeFromParentNames)
{
    std::vector<BoneDesc> bones = {
        Bone("A", ""),
        Bone("B", "A"),
        Bone("A", "B"),       // leads back to A: not built again below B
        Bone("C", "C"),       // its own parent: never reached
        Bone("D", "Nobody"),  // unknown parent: never reached
        Bone("E", ""),        // a second root shares the root node
    };
    bones[0].x = 1.0f;
    bones[5].x = 6.0f;
    bones[1].rotationKeys = {Key(0.5f, 0)};
    bones[5].rotationKeys = {Key(0.25f, 0)};
    CSkeleton skeleton;
    skeleton.Bind(bones);

    const BoneMatrixTable& table = skeleton.GetTable();
    ASSERT_EQ(6u, table.size());
    EXPECT_EQ(&skeleton.m_root.m_matrix, table[0]);
    EXPECT_EQ(&skeleton.m_root.m_matrix, table[2]);
    EXPECT_EQ(&skeleton.m_root.m_matrix, table[5]);
    EXPECT_EQ(nullptr, table[3]);
    EXPECT_EQ(nullptr, table[4]);
    ASSERT_EQ(1u, skeleton.m_root.m_children.size());
    const CBoneNode& b = *skeleton.m_root.m_children[0];
    EXPECT_EQ(&b.m_matrix, table[1]);
    EXPECT_EQ(&skeleton.m_root, b.m_parent);
    EXPECT_TRUE(b.m_children.empty());
    // The later root's base values stand; both roots' keys are kept.
    EXPECT_EQ(6.0f, skeleton.m_root.m_x);
    EXPECT_EQ(1u, skeleton.m_root.m_rotationKeys.size());
    EXPECT_EQ(0.25f, skeleton.GetStartTime());
}

}  // namespace
