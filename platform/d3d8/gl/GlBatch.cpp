// The pending batch of consecutive draws.
#include "platform/d3d8/gl/GlBatch.h"

void CGlBatch::Add(const FrameRecord& frame, const RecordedOp& op, GLenum mode)
{
    const size_t first = m_indices.size();
    const uint32_t base = (uint32_t)m_colours.size();
    m_indices.resize(first + op.indexCount);
    const uint32_t* in = &frame.indices[op.firstIndex];
    for (UINT i = 0; i < op.indexCount; i++)
        m_indices[first + i] = in[i] + base;
    m_positions.insert(m_positions.end(), frame.positions.begin() + (long)op.firstVertex * 4,
                       frame.positions.begin() + (long)(op.firstVertex + op.vertexCount) * 4);
    m_colours.insert(m_colours.end(), frame.colours.begin() + op.firstVertex,
                     frame.colours.begin() + op.firstVertex + op.vertexCount);
    m_texCoords.insert(m_texCoords.end(), frame.texCoords.begin() + (long)op.firstVertex * 2,
                       frame.texCoords.begin() + (long)(op.firstVertex + op.vertexCount) * 2);
    m_mode = mode;
    if (m_mode != GL_TRIANGLES && m_mode != GL_LINES && m_mode != GL_POINTS)
        Draw();
}

void CGlBatch::Draw()
{
    if (m_indices.empty())
        return;
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glEnableClientState(GL_COLOR_ARRAY);
    gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.glVertexPointer(4, GL_FLOAT, 0, m_positions.data());
    gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_colours.data());
    gl.glTexCoordPointer(2, GL_FLOAT, 0, m_texCoords.data());
    gl.glDrawElements(m_mode, (GLsizei)m_indices.size(), GL_UNSIGNED_INT, m_indices.data());
    Clear();
}

void CGlBatch::Clear()
{
    m_indices.clear();
    m_positions.clear();
    m_colours.clear();
    m_texCoords.clear();
}
