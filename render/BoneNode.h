// One node of a model's skeleton: its keys, base pose and the model-space
// matrix of its last evaluation (row vectors: the node's own transform is
// applied first, its parent's after it).
#pragma once
#include <memory>  // Required for: std::unique_ptr
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "platform/d3dx8/D3DX8.h"
#include "render/AnimKey.h"

struct BoneDesc;

// Called for every bone a node stands for: the node's matrix and the bone index.
typedef void (*BoneRegisterFn)(D3DXMATRIX* matrix, int boneIndex);

// Limits of one skeleton's node tree. Bones that share a name multiply the
// nodes below them, and a long chain of parents nests as deep as it is long;
// a tree is cut where it would grow past either limit.
const size_t BONE_MAX_DEPTH = 256;
const size_t BONE_MAX_NODES = 65536;

class CBoneNode {
public:
    CBoneNode();  // identity matrix, no keys, base pose zero
    virtual ~CBoneNode() = default;
    CBoneNode(const CBoneNode&) = delete;
    CBoneNode& operator=(const CBoneNode&) = delete;

    // Makes this node stand for every bone called `name`: registers their
    // indices, builds a child for every bone whose parent is `name` (depth
    // first) and takes their keys and base pose. A bone whose name already
    // stands on the path from the root is not built again, so a cycle of
    // parent names ends. Children count against nodesLeft and stop at
    // BONE_MAX_DEPTH; false when the tree was cut.
    bool Build(const std::vector<BoneDesc>& bones, const std::string& name, BoneRegisterFn callback,
               size_t& nodesLeft);

    // Appends the keys of every bone called `name` and takes its base pose
    // (a later bone of the name overwrites it).
    void LoadKeys(const std::vector<BoneDesc>& bones, const std::string& name);

    // Lowers t to every key time of this node and its descendants.
    void GetStartTime(float& t) const;

    // Evaluates the node and its children at t. A node without rotation keys
    // becomes the identity and its children are left as they are.
    void Animate(float t);

    CBoneNode* m_parent = nullptr;
    std::vector<std::unique_ptr<CBoneNode>> m_children;
    D3DXMATRIX m_matrix;
    std::vector<CAnimKey> m_positionKeys;
    std::vector<CAnimKey> m_rotationKeys;
    float m_x = 0.0f, m_y = 0.0f, m_z = 0.0f;
    float m_rotX = 0.0f, m_rotY = 0.0f, m_rotZ = 0.0f;

private:
    bool BuildPath(const std::vector<BoneDesc>& bones, const std::string& name, BoneRegisterFn callback,
                   std::vector<const std::string*>& path, size_t& nodesLeft);
};
