// The pending batch of the GL device's replay: consecutive recorded draws
// made with one state, joined into one GL call, which keeps the per-draw
// cost of a GUI frame low. A draw's vertices are copied out of its frame's
// arrays and its indices renumbered to follow the ones before.
#pragma once
#include <cstdint>  // Required for: uint32_t
#include <vector>   // Required for: the batch's arrays

#include "platform/d3d8/gl/FrameDamage.h"
// After the Win32 types, whose APIENTRY it replaces.
#include "platform/d3d8/gl/GlFunctions.h"

class CGlBatch {
public:
    explicit CGlBatch(const GlFunctions& gl) : gl(gl) {}

    // The mode of what was added last (GL_TRIANGLES before anything was).
    GLenum Mode() const { return m_mode; }
    // Adds the op's vertices and indices, drawn as `mode`. A strip or a fan
    // is drawn at once: only independent primitives join the next draw.
    // Where the batch has no memory to grow, what it holds is drawn and the
    // op is drawn alone from the frame's own arrays: a draw never fails,
    // also where a texture's release draws what uses it.
    void Add(const FrameRecord& frame, const RecordedOp& op, GLenum mode);
    // Draws what was added as one GL call, under GL's current states, and
    // empties the batch.
    void Draw();
    // Empties the batch without drawing.
    void Clear();

private:
    // Copies the op in; throws std::bad_alloc, with nothing added, where
    // there is no memory for it.
    void Append(const FrameRecord& frame, const RecordedOp& op);
    // Draws indexed vertices from the arrays given.
    void DrawArrays(GLenum mode, const float* positions, const uint32_t* colours, const float* texCoords,
                    const uint32_t* indices, size_t indexCount) const;

    const GlFunctions& gl;
    GLenum m_mode = GL_TRIANGLES;
    std::vector<uint32_t> m_indices;
    std::vector<float> m_positions;
    std::vector<uint32_t> m_colours;
    std::vector<float> m_texCoords;
};
