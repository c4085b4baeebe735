// Drawing a recorded frame into the back buffer: whole, or only where it
// differs from the frame shown before; the kept backdrop of leading draws
// that stay the same; and the pending run that joins consecutive draws of
// one state into one GL call.
#include <algorithm>  // Required for: std::min

#include "platform/d3d8/gl/GlDevice.h"
#include "platform/d3d8/gl/GlStateMapping.h"

namespace {

// Frames a run of leading draws must stay the same before it is kept drawn.
const size_t BACKDROP_STEADY_FRAMES = 8;

// Tests compare the device's frames with the same frames drawn whole.
bool g_drawWhole = false;

}  // namespace

void GlDrawFramesWhole(bool whole)
{
    g_drawWhole = whole;
}

bool GlDrawsFramesWhole()
{
    return g_drawWhole;
}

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
    const bool selfContained = !m_frameSplit && FrameIsSelfContained(m_frame, BufferRect(), m_depth != 0, m_hasStencil);
    if (m_frame.ops.empty() && !m_frameSplit) {
        changed = false;  // nothing drawn: the back buffer is as it was
    } else if (selfContained && m_shownValid && !g_drawWhole) {
        std::vector<ScreenRect> damage = FrameDamage(m_frame, m_shown);
        MergeRects(damage, 8);
        LONG area = 0;
        for (const ScreenRect& r : damage)
            area += r.Area();
        if (damage.empty()) {
            changed = false;
        } else {
            const size_t from = KeptBackdrop(m_frame);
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

// How many leading ops of the frame the kept backdrop holds drawn (0:
// none). Leading ops that stayed the same over several frames (the
// level's backdrop layers under an animated one) are drawn once into a
// buffer of their own; a redrawn rectangle then starts from a copy of
// it instead of drawing those layers again. The result is the same
// pixels: each is made by the same draws in the same order.
size_t CGlDevice::KeptBackdrop(const FrameRecord& frame)
{
    // The run of leading ops the frame shares with the last one, and
    // the shortest such run over the frames counted.
    size_t same = 0;
    while (same < frame.ops.size() && same < m_shown.ops.size() && frame.SameOp(same, m_shown, same))
        same++;
    if (same < 2) {
        m_backdropRun = 0;
    } else {
        m_backdropStable = m_backdropRun == 0 ? same : std::min(m_backdropStable, same);
        m_backdropRun++;
    }
    bool kept = m_backdropCount > 0 && m_backdropCount <= frame.ops.size();
    for (size_t i = 0; kept && i < m_backdropCount; i++)
        kept = frame.SameOp(i, m_backdropFrame, i);
    if (!kept)
        m_backdropCount = 0;
    // Drawn again when a longer run has held for a while.
    if (m_backdropRun >= BACKDROP_STEADY_FRAMES && m_backdropStable > m_backdropCount && BackdropBuffer()) {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_backdropFbo);
        Replay(frame, nullptr, m_backdropStable);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        m_backdropFrame = frame;
        m_backdropCount = m_backdropStable;
        m_backdropRun = 0;
    }
    return m_backdropCount;
}

bool CGlDevice::BackdropBuffer()
{
    if (m_backdropFbo)
        return true;
    gl.glGenFramebuffers(1, &m_backdropFbo);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_backdropFbo);
    gl.glGenRenderbuffers(1, &m_backdropColour);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_backdropColour);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, (GLsizei)m_params.BackBufferWidth,
                             (GLsizei)m_params.BackBufferHeight);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backdropColour);
    if (m_depth) {
        // Depth and stencil as the backdrop's draws left them, too.
        gl.glGenRenderbuffers(1, &m_backdropDepth);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_backdropDepth);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, m_depthFormat, (GLsizei)m_params.BackBufferWidth,
                                 (GLsizei)m_params.BackBufferHeight);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, m_hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                     GL_RENDERBUFFER, m_backdropDepth);
    }
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    if (!complete)
        DestroyBackdrop();
    return complete;
}

void CGlDevice::DestroyBackdrop()
{
    if (m_backdropFbo)
        gl.glDeleteFramebuffers(1, &m_backdropFbo);
    if (m_backdropColour)
        gl.glDeleteRenderbuffers(1, &m_backdropColour);
    if (m_backdropDepth)
        gl.glDeleteRenderbuffers(1, &m_backdropDepth);
    m_backdropFbo = m_backdropColour = m_backdropDepth = 0;
    m_backdropCount = 0;
    m_backdropRun = 0;
    m_backdropFrame.Clear();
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
    Flush();
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backdropFbo);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
    const GLint y1 = (GLint)(m_bufferHeight - c.y2), y2 = (GLint)(m_bufferHeight - c.y1);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (m_depth)
        mask |= GL_DEPTH_BUFFER_BIT | (m_hasStencil ? GL_STENCIL_BUFFER_BIT : 0);
    gl.glBlitFramebuffer((GLint)c.x1, y1, (GLint)c.x2, y2, (GLint)c.x1, y1, (GLint)c.x2, y2, mask, GL_NEAREST);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    gl.glEnable(GL_SCISSOR_TEST);
    m_stateValid = false;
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
        if (!g_drawWhole && (op.invisible || Intersect(op.bounds, limit).Empty()))
            continue;
        const DrawState& s = frame.states[op.state];
        if (op.tiles.empty() || g_drawWhole) {
            DrawOp(frame, op, s, limit);
        } else {
            for (const ScreenRect& tile : op.tiles) {
                const ScreenRect r = Intersect(tile, limit);
                if (!r.Empty())
                    DrawOp(frame, op, s, r);
            }
        }
    }
    Flush();
}

void CGlDevice::ReplayClear(const RecordedOp& op, const ScreenRect& limit)
{
    Flush();
    GLbitfield mask = 0;
    if (op.flags & D3DCLEAR_TARGET)
        mask |= GL_COLOR_BUFFER_BIT;
    if ((op.flags & D3DCLEAR_ZBUFFER) && m_depth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((op.flags & D3DCLEAR_STENCIL) && m_hasStencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (!mask)
        return;
    gl.glClearColor(ByteToFloat(op.colour, 16), ByteToFloat(op.colour, 8), ByteToFloat(op.colour, 0),
                    ByteToFloat(op.colour, 24));
    gl.glClearDepth(op.z);
    gl.glClearStencil((GLint)op.stencil);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, !m_alphaLocked);
    gl.glDepthMask(GL_TRUE);
    const ScreenRect view = ViewportRect(op.viewport);
    if (op.rects.empty()) {
        ScissorScreen(Intersect(view, limit));
        gl.glClear(mask);
    } else {
        for (const D3DRECT& r : op.rects) {
            ScissorScreen(Intersect(Intersect(view, ScreenRect{r.x1, r.y1, r.x2, r.y2}), limit));
            gl.glClear(mask);
        }
    }
    m_stateValid = false;  // masks and scissor changed
}

// One recorded draw within the clip, joined to the pending run when its
// state allows.
void CGlDevice::DrawOp(const FrameRecord& frame, const RecordedOp& op, const DrawState& s, const ScreenRect& clip)
{
    ApplyStates(s, op, clip);
    const size_t first = m_pendingIndices.size();
    const uint32_t base = (uint32_t)m_colours.size();
    m_pendingIndices.resize(first + op.indexCount);
    const uint32_t* in = &frame.indices[op.firstIndex];
    for (UINT i = 0; i < op.indexCount; i++)
        m_pendingIndices[first + i] = in[i] + base;
    m_positions.insert(m_positions.end(), frame.positions.begin() + (long)op.firstVertex * 4,
                       frame.positions.begin() + (long)(op.firstVertex + op.vertexCount) * 4);
    m_colours.insert(m_colours.end(), frame.colours.begin() + op.firstVertex,
                     frame.colours.begin() + op.firstVertex + op.vertexCount);
    m_texCoords.insert(m_texCoords.end(), frame.texCoords.begin() + (long)op.firstVertex * 2,
                       frame.texCoords.begin() + (long)(op.firstVertex + op.vertexCount) * 2);
    m_pendingMode = PrimitiveMode(s.type);
    // Only independent primitives can be joined with the next draw.
    if (m_pendingMode != GL_TRIANGLES && m_pendingMode != GL_LINES && m_pendingMode != GL_POINTS)
        Flush();
}

// Draws the pending run: consecutive draws with unchanged state go to GL
// as one call, which keeps the per-draw cost of a GUI frame low.
void CGlDevice::Flush()
{
    if (m_pendingIndices.empty())
        return;
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glEnableClientState(GL_COLOR_ARRAY);
    gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.glVertexPointer(4, GL_FLOAT, 0, m_positions.data());
    gl.glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_colours.data());
    gl.glTexCoordPointer(2, GL_FLOAT, 0, m_texCoords.data());
    gl.glDrawElements(m_pendingMode, (GLsizei)m_pendingIndices.size(), GL_UNSIGNED_INT, m_pendingIndices.data());
    m_pendingIndices.clear();
    m_positions.clear();
    m_colours.clear();
    m_texCoords.clear();
}
