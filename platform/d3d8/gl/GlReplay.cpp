// Drawing a recorded frame into the back buffer: whole, or only where it
// differs from the frame shown before, from a copy of the kept backdrop where
// it holds the leading draws.
#include <algorithm>  // Required for: std::min

#include "platform/d3d8/gl/GlDevice.h"
#include "platform/d3d8/gl/GlStateMapping.h"

// Draws what the frame has recorded so far, whole, before something it
// reads changes or the back buffer is read; the frame is then drawn
// whole and the next one too.
void CGlDevice::DrawRecordedNow()
{
    if (m_frame.ops.empty())
        return;
    if (!MakeCurrent())
        return;
    Replay(m_frame, nullptr);
    m_frame.Clear();
    m_frameSplit = true;
    m_shownValid = false;
}

// Draws the frame into the back buffer. When the back buffer holds the
// last shown frame and both are self-contained, only the rectangles
// where they differ are drawn again (the whole list under a scissor);
// otherwise everything is drawn. False when no pixel changed.
bool CGlDevice::FinishFrame()
{
    bool changed = true;
    m_changed.assign(1, BufferRect());
    const bool selfContained =
        !m_frameSplit && FrameIsSelfContained(m_frame, BufferRect(), m_target.depth != 0, m_target.stencil);
    if (m_frame.ops.empty() && !m_frameSplit) {
        changed = false;  // nothing drawn: the back buffer is as it was
    } else if (selfContained && m_shownValid && !m_options.drawFramesWhole) {
        std::vector<ScreenRect> damage = FrameDamage(m_frame, m_shown);
        MergeRects(damage, 8);
        LONG area = 0;
        for (const ScreenRect& r : damage)
            area += r.Area();
        if (damage.empty()) {
            changed = false;
        } else {
            const size_t from = m_backdrop.Keep(m_frame, m_shown, m_target,
                                                [this](size_t end) { Replay(m_frame, nullptr, end); });
            if (area * 10 >= BufferRect().Area() * 7) {
                ReplayFrom(m_frame, nullptr, from);
            } else {
                for (const ScreenRect& r : damage)
                    ReplayFrom(m_frame, &r, from);
                m_changed = damage;
            }
        }
    } else {
        Replay(m_frame, nullptr);
    }
    if (!m_frame.ops.empty() || m_frameSplit) {
        if (selfContained) {
            std::swap(m_shown, m_frame);
            m_shownValid = true;
        } else {
            m_shownValid = false;
        }
    }
    m_frame.Clear();
    m_frameSplit = false;
    return changed;
}

// Draws the ops from the given one on, within the clip, over a copy of
// the kept backdrop when it holds the ops before it.
void CGlDevice::ReplayFrom(const FrameRecord& frame, const ScreenRect* clip, size_t first)
{
    if (first == 0) {
        Replay(frame, clip);
        return;
    }
    const ScreenRect c = clip ? Intersect(*clip, BufferRect()) : BufferRect();
    if (c.Empty())
        return;
    m_batch.Draw();
    m_backdrop.CopyInto(c, m_target);
    m_cache.Invalidate();
    Replay(frame, &c, SIZE_MAX, first);
}

// Draws the ops of the frame (those before `end`, or all) from `first`
// on, within the clip when one is given.
void CGlDevice::Replay(const FrameRecord& frame, const ScreenRect* clip, size_t end, size_t first)
{
    const ScreenRect all = BufferRect();
    const ScreenRect limit = clip ? Intersect(*clip, all) : all;
    end = std::min(end, frame.ops.size());
    for (size_t index = first; index < end; index++) {
        const RecordedOp& op = frame.ops[index];
        if (op.clear) {
            ReplayClear(op, limit);
            continue;
        }
        // A draw wholly outside the clip cannot change a pixel in it.
        if (!m_options.drawFramesWhole && (op.invisible || Intersect(op.bounds, limit).Empty()))
            continue;
        const DrawState& s = frame.states[op.state];
        if (op.tiles.empty() || m_options.drawFramesWhole) {
            DrawOp(frame, op, s, limit);
        } else {
            for (const ScreenRect& tile : op.tiles) {
                const ScreenRect r = Intersect(tile, limit);
                if (!r.Empty())
                    DrawOp(frame, op, s, r);
            }
        }
    }
    m_batch.Draw();
}

void CGlDevice::ReplayClear(const RecordedOp& op, const ScreenRect& limit)
{
    m_batch.Draw();
    GLbitfield mask = 0;
    if (op.flags & D3DCLEAR_TARGET)
        mask |= GL_COLOR_BUFFER_BIT;
    if ((op.flags & D3DCLEAR_ZBUFFER) && m_target.depth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((op.flags & D3DCLEAR_STENCIL) && m_target.stencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (!mask)
        return;
    gl.glClearColor(ByteToFloat(op.colour, 16), ByteToFloat(op.colour, 8), ByteToFloat(op.colour, 0),
                    ByteToFloat(op.colour, 24));
    gl.glClearDepth(op.z);
    gl.glClearStencil((GLint)op.stencil);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, !m_target.alphaLocked);
    gl.glDepthMask(GL_TRUE);
    const ScreenRect view = ViewportRect(op.viewport);
    if (op.rects.empty()) {
        m_target.Scissor(gl, Intersect(view, limit));
        gl.glClear(mask);
    } else {
        for (const D3DRECT& r : op.rects) {
            m_target.Scissor(gl, Intersect(Intersect(view, ScreenRect{r.x1, r.y1, r.x2, r.y2}), limit));
            gl.glClear(mask);
        }
    }
    m_cache.Invalidate();  // masks and scissor changed
}

// One recorded draw within the clip, joined to the pending batch when its
// state allows.
void CGlDevice::DrawOp(const FrameRecord& frame, const RecordedOp& op, const DrawState& s, const ScreenRect& clip)
{
    ApplyStates(s, op, clip);
    m_batch.Add(frame, op, PrimitiveMode(s.type));
}

// Sets GL to the draw's states, first drawing the pending batch when they
// differ from what it was made with.
void CGlDevice::ApplyStates(const DrawState& s, const RecordedOp& op, const ScreenRect& clip)
{
    CStandInTexture* texture = s.texture;
    const GLuint name = texture ? texture->m_backendName : m_white;
    // The states as drawn: what a draw cannot change is switched off.
    m_cache.Prepare(s, op, !m_options.drawFramesWhole);
    const bool same = m_cache.Holds(s, clip);
    if (!same || name != m_cache.BoundTexture() || PrimitiveMode(s.type) != m_batch.Mode())
        m_batch.Draw();
    m_cache.BindTexture(name);
    if (texture)
        m_cache.ApplySampler(texture);
    if (!same)
        m_cache.Apply(s, clip, m_target);
}
