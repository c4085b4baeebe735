/*
 * Builds a skeleton's node tree from a list of bone records and fills its bone-matrix table
 * through a registration callback that writes into whichever skeleton is being bound. Bind sets
 * the file-level pointer, builds the tree, clears the pointer, then evaluates at the earliest key
 * time.
 */
#include "render/Skeleton.h"

#include "engine/Log.h"

namespace {

// The skeleton whose table RegisterBoneMatrix fills.
CSkeleton* BindingSkeleton = nullptr;

}  // namespace

void RegisterBoneMatrix(D3DXMATRIX* matrix, int boneIndex)
{
    // Calls made while no skeleton is binding, or with an index outside the table, change nothing.
    if (BindingSkeleton == nullptr || boneIndex < 0 ||
        static_cast<size_t>(boneIndex) >= BindingSkeleton->m_table.size()) {
        return;
    }
    BindingSkeleton->m_table[boneIndex] = matrix;
}

void CSkeleton::Bind(const std::vector<BoneDesc>& bones)
{
    // BindingSkeleton is set before the empty check, so the empty path must clear it again before
    // returning.
    BindingSkeleton = this;
    if (bones.empty()) {
        BindingSkeleton = nullptr;
        return;
    }
    // All entries start null, so bones that Build never registers keep a null matrix pointer.
    m_table.assign(bones.size(), nullptr);
    m_table[0] = &m_root.m_matrix;
    // Every parentless bone builds into the one root node.
    size_t nodesLeft = BONE_MAX_NODES;
    // Build comes before `&& complete`, so every root bone is still built after an earlier one was
    // cut short.
    bool complete = true;
    for (const BoneDesc& bone : bones) {
        if (bone.parent.empty()) {
            m_root.m_parent = nullptr;
            complete = m_root.Build(bones, bone.name, &RegisterBoneMatrix, nodesLeft) && complete;
        }
    }
    if (!complete) {
        WriteLogEntry(LOG_ERROR, 2, "Skeleton cut at %d levels or %d nodes\n", static_cast<int>(BONE_MAX_DEPTH),
                      static_cast<int>(BONE_MAX_NODES));
    }
    BindingSkeleton = nullptr;
    Evaluate(GetStartTime());
}

float CSkeleton::GetStartTime() const
{
    // 9999 stays the result when no node lowers it during the walk.
    float t = 9999.0f;
    m_root.GetStartTime(t);
    return t;
}

void CSkeleton::Evaluate(float t) { m_root.Animate(t); }
