// A model's bone hierarchy. Every parentless bone shares the one root node;
// the bone-matrix table points, per bone index, at the matrix of the node
// that stands for that bone (null where no node does).
#pragma once
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "render/BoneNode.h"
#include "render/Mesh.h"

// At most this many position keys and rotation keys are read per bone.
const int BONE_MAX_KEYS = 64;

struct BoneKey {
    float time = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The loader's record of one Bone element.
struct BoneDesc {
    std::string name;
    std::string parent;  // empty: a root bone
    std::vector<BoneKey> rotationKeys;
    std::vector<BoneKey> positionKeys;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rotX = 0.0f, rotY = 0.0f, rotZ = 0.0f;
};

class CSkeleton {
public:
    CSkeleton() = default;
    virtual ~CSkeleton() = default;
    CSkeleton(const CSkeleton&) = delete;
    CSkeleton& operator=(const CSkeleton&) = delete;

    // Builds the node tree and the table from the bones (bone index =
    // position in the list), then evaluates at the start time. Not
    // re-entrant: registration goes through one process-wide pointer.
    void Bind(const std::vector<BoneDesc>& bones);

    // The smallest key time in the tree; 9999 without keys.
    float GetStartTime() const;

    void Evaluate(float t);

    const BoneMatrixTable& GetTable() const { return m_table; }

    CBoneNode m_root;
    BoneMatrixTable m_table;
};

// Registration callback of Bind: table[boneIndex] := matrix of the skeleton
// being bound (indices outside its table are ignored).
void RegisterBoneMatrix(D3DXMATRIX* matrix, int boneIndex);
