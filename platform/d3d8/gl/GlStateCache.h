// What GL holds of the states of the last draw made: the render and stage-0
// states as drawn, the viewport, the clip, the transforms and the bound
// texture, so that a draw changes GL only where its states differ. The
// device asks whether a draw's states are held (if not, it first draws what
// is pending under the old ones) and then applies them.
#pragma once
#include <array>  // Required for: state arrays

#include "platform/d3d8/core/StandInObjects.h"
#include "platform/d3d8/gl/FrameDamage.h"
// After the Win32 types, whose APIENTRY it replaces.
#include "platform/d3d8/gl/GlRenderTarget.h"

class CGlStateCache {
public:
    explicit CGlStateCache(const GlFunctions& gl) : gl(gl) {}

    // The states the draw is made with: with `shortcuts`, what the draw's
    // analysis found cannot change a pixel is switched off. Held until the
    // next Prepare.
    void Prepare(const DrawState& s, const RecordedOp& op, bool shortcuts);
    // Whether GL holds the prepared states with this clip.
    bool Holds(const DrawState& s, const ScreenRect& clip) const;
    // Sets GL to the prepared states, the draw's viewport and transforms and
    // the clip, in the back buffer given.
    void Apply(const DrawState& s, const ScreenRect& clip, const GlRenderTarget& buffer);
    // The prepared sampler values on the texture, bound.
    void ApplySampler(CStandInTexture* texture);

    GLuint BoundTexture() const { return m_boundTexture; }
    void BindTexture(GLuint name);
    // Something bound this name behind the cache's back (an upload).
    void NoteBound(GLuint name) { m_boundTexture = name; }
    // The texture is being deleted.
    void Forget(GLuint name);
    // GL's states were changed elsewhere: the next draw applies all.
    void Invalidate() { m_valid = false; }

private:
    void ApplyStageZero(DWORD factor);
    void SetupCombiner(bool alpha, DWORD op, DWORD arg1, DWORD arg2);

    const GlFunctions& gl;
    GLuint m_boundTexture = 0;
    bool m_valid = false;
    bool m_appliedPretransformed = true;
    std::array<DWORD, D3D8_RENDER_STATE_COUNT> m_appliedRender = {};
    std::array<DWORD, D3D8_STAGE_STATE_COUNT> m_appliedStage = {};
    D3DVIEWPORT8 m_appliedViewport = {};
    D3DMATRIX m_appliedTransforms[3] = {};
    ScreenRect m_appliedClip;
    std::array<DWORD, D3D8_RENDER_STATE_COUNT> m_effectiveRender = {};
    std::array<DWORD, D3D8_STAGE_STATE_COUNT> m_effectiveStage = {};
};
