/*
 * Builds a node tree from a flat bone list by matching parent names, hands each node's matrix to
 * the register callback, and evaluates the tree at a time. Animate recurses depth first: each node
 * samples its position and rotation keys, adds its base pose, writes a local matrix and multiplies
 * it by its parent's matrix. The parent's matrix is already current because it is evaluated first,
 * so Animate is meant to be called on the root.
 */
#include "render/BoneNode.h"

#include <cmath>  // Required for: sinf, cosf

#include "render/Skeleton.h"

namespace {

// The key at or before t and the one after it, walking in document order;
// outside the keys both are the first or the last.
void FindKeys(const std::vector<CAnimKey>& keys, float t, const CAnimKey*& prev, const CAnimKey*& next)
{
    // Both start at the ends, so a t outside the keys leaves them equal: with keys at 0, 1 and 2,
    // t = 1.5 gives 1 and 2, t = 5 gives 2 and 2, and t = -1 gives 0 and 0.
    prev = &keys.front();
    next = &keys.back();
    for (const CAnimKey& key : keys) {
        if (key.time <= t) {
            prev = &key;
        }
        // The earliest later key wins, and a later key of the same time replaces it.
        if (key.time > t && key.time <= next->time) {
            next = &key;
        }
    }
}

CAnimKey Sample(const std::vector<CAnimKey>& keys, float t)
{
    CAnimKey result;
    if (keys.empty()) {
        return result;  // no offset
    }
    const CAnimKey* prev = nullptr;
    const CAnimKey* next = nullptr;
    FindKeys(keys, t, prev, next);
    // Equal keys copy that key, so past either end the end key's values hold.
    prev->Interpolate(*next, t, result);
    return result;
}

}  // namespace

CBoneNode::CBoneNode() { D3DXMatrixIdentity(&m_matrix); }

bool CBoneNode::Build(const std::vector<BoneDesc>& bones, const std::string& name, BoneRegisterFn callback,
                      size_t& nodesLeft)
{
    std::vector<const std::string*> path;
    return BuildPath(bones, name, callback, path, nodesLeft);
}

bool CBoneNode::BuildPath(const std::vector<BoneDesc>& bones, const std::string& name, BoneRegisterFn callback,
                          std::vector<const std::string*>& path, size_t& nodesLeft)
{
    for (size_t i = 0; i < bones.size(); ++i) {
        // Every bone of this name registers this one node's matrix, so duplicate names share a
        // matrix.
        if (bones[i].name == name && callback != nullptr) {
            callback(&m_matrix, static_cast<int>(i));
        }
    }
    bool complete = true;
    // path holds the names from the root down to this node; it is popped before returning, so
    // siblings see only their ancestors.
    path.push_back(&name);
    for (const BoneDesc& bone : bones) {
        if (bone.parent != name) {
            continue;
        }
        bool onPath = false;
        for (const std::string* built : path) {
            onPath = onPath || *built == bone.name;
        }
        if (onPath) {
            continue;  // a parent cycle: the name is already being built above
        }
        // path.size() counts this node, so at most BONE_MAX_DEPTH - 1 levels hang below the root;
        // nodesLeft counts built children only, not the root.
        if (path.size() >= BONE_MAX_DEPTH || nodesLeft == 0) {
            complete = false;
            continue;
        }
        --nodesLeft;
        std::unique_ptr<CBoneNode> child(new CBoneNode());
        child->m_parent = this;
        // A cut anywhere below makes the whole result false, while the siblings are still built.
        complete = child->BuildPath(bones, bone.name, callback, path, nodesLeft) && complete;
        m_children.push_back(std::move(child));
    }
    path.pop_back();
    LoadKeys(bones, name);
    return complete;
}

void CBoneNode::LoadKeys(const std::vector<BoneDesc>& bones, const std::string& name)
{
    for (const BoneDesc& bone : bones) {
        if (bone.name != name) {
            continue;
        }
        for (const BoneKey& key : bone.positionKeys) {
            m_positionKeys.emplace_back(key.time, key.x, key.y, key.z);
        }
        for (const BoneKey& key : bone.rotationKeys) {
            m_rotationKeys.emplace_back(key.time, key.x, key.y, key.z);
        }
        m_x = bone.x;
        m_y = bone.y;
        m_z = bone.z;
        m_rotX = bone.rotX;
        m_rotY = bone.rotY;
        m_rotZ = bone.rotZ;
    }
}

void CBoneNode::GetStartTime(float& t) const
{
    for (const CAnimKey& key : m_rotationKeys) {
        if (key.time < t) t = key.time;
    }
    for (const CAnimKey& key : m_positionKeys) {
        if (key.time < t) t = key.time;
    }
    for (const std::unique_ptr<CBoneNode>& child : m_children) {
        child->GetStartTime(t);
    }
}

void CBoneNode::Animate(float t)
{
    if (m_rotationKeys.empty()) {
        D3DXMatrixIdentity(&m_matrix);
        return;
    }
    // An empty position list samples as zero, leaving only the base offset.
    const CAnimKey p = Sample(m_positionKeys, t);
    const CAnimKey r = Sample(m_rotationKeys, t);

    const float ax = r.x + m_rotX;
    const float ay = r.y + m_rotY;
    const float az = r.z + m_rotZ;
    const float cx = cosf(ax), sx = sinf(ax);
    const float cy = cosf(ay), sy = sinf(ay);
    const float cz = cosf(az), sz = sinf(az);

    // RotationZ(az) x RotationY(-ay) x RotationX(ax), then the offset.
    D3DXMATRIX& m = m_matrix;
    m._11 = cy * cz;
    m._12 = -sx * sy * cz + cx * sz;
    m._13 = cx * sy * cz + sx * sz;
    m._14 = 0.0f;
    m._21 = -cy * sz;
    m._22 = sx * sy * sz + cx * cz;
    m._23 = -cx * sy * sz + sx * cz;
    m._24 = 0.0f;
    m._31 = -sy;
    m._32 = -sx * cy;
    m._33 = cx * cy;
    m._34 = 0.0f;
    // Row four carries the translation: with all angles zero the rotation part is the identity and
    // this row is the key offset plus the base pose.
    m._41 = p.x + m_x;
    m._42 = p.y + m_y;
    m._43 = p.z + m_z;
    m._44 = 1.0f;

    // Row-vector order, local times parent; the parent was evaluated just before this call, so its
    // matrix is current at t.
    if (m_parent != nullptr) {
        D3DXMatrixMultiply(&m_matrix, &m_matrix, &m_parent->m_matrix);
    }
    for (const std::unique_ptr<CBoneNode>& child : m_children) {
        child->Animate(t);
    }
}
