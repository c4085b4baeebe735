// The kept backdrop: the leading draws of a frame that stayed the same over
// several frames (the level's backdrop layers under an animated one), drawn
// once into a framebuffer of their own. A rectangle drawn again then starts
// from a copy of it instead of drawing those layers again; the pixels are
// the same, each made by the same draws in the same order.
#pragma once
#include <cstddef>     // Required for: size_t
#include <functional>  // Required for: the device's replay

#include "platform/d3d8/gl/FrameDamage.h"
// After the Win32 types, whose APIENTRY it replaces.
#include "platform/d3d8/gl/GlRenderTarget.h"

class CGlBackdrop {
public:
    explicit CGlBackdrop(const GlFunctions& gl) : gl(gl) {}

    // How many leading ops of `frame` the backdrop holds drawn (0: none),
    // learnt against the frame shown before it. When a longer run has held
    // for a while it is drawn anew first, by `draw` (the frame's ops before
    // the given one, into the bound framebuffer); the back
    // buffer is bound again afterwards.
    size_t Keep(const FrameRecord& frame, const FrameRecord& shown, const GlRenderTarget& buffer,
                const std::function<void(size_t end)>& draw);
    // Copies the backdrop's pixels (and depth and stencil) within the clip
    // into the back buffer; the scissor test is on afterwards.
    void CopyInto(const ScreenRect& clip, const GlRenderTarget& buffer);
    // Drops the framebuffer and what it holds (with the context current).
    void Destroy();

private:
    bool MakeBuffer(const GlRenderTarget& buffer);

    const GlFunctions& gl;
    GlRenderTarget m_target;
    // The frame it was drawn from and how many of its leading ops it holds;
    // the frames counted while a run of leading ops stays the same, with the
    // shortest run.
    FrameRecord m_frame;
    size_t m_count = 0;
    size_t m_run = 0, m_stable = 0;
};
