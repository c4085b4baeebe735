// The pending batch of consecutive draws.
#include "platform/d3d8/gl/GlBatch.h"

#include <new>  // Required for: std::bad_alloc

// Append either adds the whole op or throws with the batch as it was, so on the fallback path the
// batch holds only earlier ops.
void CGlBatch::Add(const FrameRecord& frame, const RecordedOp& op, GLenum mode)
{
    try {
        Append(frame, op);
        m_mode = mode;
    } catch (const std::bad_alloc&) {
        // The earlier ops are drawn first, under the mode they were added with, so draws reach the
        // screen in their recorded order.
        Draw();
        m_mode = mode;
        // The frame's indices count from the op's first vertex.
        const size_t v = op.firstVertex;
        DrawArrays(mode, &frame.positions[v * 4], &frame.colours[v], &frame.texCoords[v * 2],
                   &frame.indices[op.firstIndex], op.indexCount);
        return;
    }
    // Strips and fans chain primitives through shared vertices, so two joined would make
    // primitives across the seam; the batch is left empty after each such add.
    if (m_mode != GL_TRIANGLES && m_mode != GL_LINES && m_mode != GL_POINTS)
        Draw();
}

void CGlBatch::Append(const FrameRecord& frame, const RecordedOp& op)
{
    // Sizes before the op: its indices are renumbered past the vertices already held, e.g. with 6
    // vertices held, the op's index 0 becomes 6.
    const size_t indices = m_indices.size(), vertices = m_colours.size();
    try {
        m_indices.resize(indices + op.indexCount);
        const uint32_t* in = &frame.indices[op.firstIndex];
        for (UINT i = 0; i < op.indexCount; i++)
            m_indices[indices + i] = in[i] + (uint32_t)vertices;
        m_positions.insert(m_positions.end(), frame.positions.begin() + (long)op.firstVertex * 4,
                           frame.positions.begin() + (long)(op.firstVertex + op.vertexCount) * 4);
        m_colours.insert(m_colours.end(), frame.colours.begin() + op.firstVertex,
                         frame.colours.begin() + op.firstVertex + op.vertexCount);
        m_texCoords.insert(m_texCoords.end(), frame.texCoords.begin() + (long)op.firstVertex * 2,
                           frame.texCoords.begin() + (long)(op.firstVertex + op.vertexCount) * 2);
    } catch (const std::bad_alloc&) {
        // Shrinking needs no memory.
        m_indices.resize(indices);
        m_positions.resize(vertices * 4);
        m_colours.resize(vertices);
        m_texCoords.resize(vertices * 2);
        // Rethrown with every array back at its size before the op, so Add can draw the op alone.
        throw;
    }
}

void CGlBatch::Draw()
{
    // An empty batch makes no GL call, so flushing where nothing is pending costs nothing.
    if (m_indices.empty())
        return;
    DrawArrays(m_mode, m_positions.data(), m_colours.data(), m_texCoords.data(), m_indices.data(), m_indices.size());
    Clear();
}

void CGlBatch::Clear()
{
    m_indices.clear();
    m_positions.clear();
    m_colours.clear();
    m_texCoords.clear();
}

void CGlBatch::DrawArrays(GLenum mode, const float* positions, const uint32_t* colours, const float* texCoords,
                          const uint32_t* indices, size_t indexCount) const
{
    // Client-side arrays: per vertex, 4 floats of position, 4 RGBA colour bytes and 2 floats of
    // texture coordinate, read by GL during glDrawElements.
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glEnableClientState(GL_COLOR_ARRAY);
    gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.glVertexPointer(4, GL_FLOAT, 0, positions);
    gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    gl.glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    gl.glDrawElements(mode, (GLsizei)indexCount, GL_UNSIGNED_INT, indices);
}
