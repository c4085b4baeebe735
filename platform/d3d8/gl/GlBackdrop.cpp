// The kept backdrop of leading draws that stay the same.
#include "platform/d3d8/gl/GlBackdrop.h"

#include <algorithm>  // Required for: std::min

namespace {

// Frames a run of leading draws must stay the same before it is kept drawn.
const size_t BACKDROP_STEADY_FRAMES = 8;

}  // namespace

size_t CGlBackdrop::Keep(const FrameRecord& frame, const FrameRecord& shown, const GlRenderTarget& buffer,
                         const std::function<void(size_t end)>& draw)
{
    // The run of leading ops the frame shares with the last one, and
    // the shortest such run over the frames counted.
    size_t same = 0;
    while (same < frame.ops.size() && same < shown.ops.size() && frame.SameOp(same, shown, same))
        same++;
    if (same < 2) {
        m_run = 0;
    } else {
        m_stable = m_run == 0 ? same : std::min(m_stable, same);
        m_run++;
    }
    bool kept = m_count > 0 && m_count <= frame.ops.size();
    for (size_t i = 0; kept && i < m_count; i++)
        kept = frame.SameOp(i, m_frame, i);
    if (!kept)
        m_count = 0;
    // Drawn again when a longer run has held for a while.
    if (m_run >= BACKDROP_STEADY_FRAMES && m_stable > m_count && MakeBuffer(buffer)) {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_target.fbo);
        draw(m_stable);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, buffer.fbo);
        m_frame = frame;
        m_count = m_stable;
        m_run = 0;
    }
    return m_count;
}

bool CGlBackdrop::MakeBuffer(const GlRenderTarget& buffer)
{
    if (m_target.fbo)
        return true;
    // Depth and stencil as the backdrop's draws left them, too.
    const bool complete =
        m_target.Make(gl, (GLsizei)buffer.width, (GLsizei)buffer.height, buffer.depthFormat, buffer.stencil);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, buffer.fbo);
    if (!complete)
        Destroy();
    return complete;
}

void CGlBackdrop::CopyInto(const ScreenRect& c, const GlRenderTarget& buffer)
{
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_target.fbo);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, buffer.fbo);
    const GLint y1 = (GLint)(buffer.height - c.y2), y2 = (GLint)(buffer.height - c.y1);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (buffer.depth)
        mask |= GL_DEPTH_BUFFER_BIT | (buffer.stencil ? GL_STENCIL_BUFFER_BIT : 0);
    gl.glBlitFramebuffer((GLint)c.x1, y1, (GLint)c.x2, y2, (GLint)c.x1, y1, (GLint)c.x2, y2, mask, GL_NEAREST);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, buffer.fbo);
    gl.glEnable(GL_SCISSOR_TEST);
}

void CGlBackdrop::Destroy()
{
    m_target.Free(gl);
    m_count = 0;
    m_run = 0;
    m_frame.Clear();
}
