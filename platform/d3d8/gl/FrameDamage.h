// What a frame drew and where it differs from the frame before it. A frame's
// clears and draws are recorded with every state they are drawn with; two
// recorded frames are compared op by op, and the bounds of the ops that have
// no partner in the other frame are the pixels that change. Plain data and
// arithmetic: no GL here, so the comparison can be tested on its own.
#pragma once
#include <algorithm>  // Required for: std::min, std::max
#include <array>      // Required for: state arrays
#include <cstdint>    // Required for: fixed-size integers
#include <cstring>    // Required for: memcmp
#include <vector>     // Required for: the recorded ops

#include "platform/d3d8/D3D8.h"

class CStandInTexture;

// Pixels in back-buffer coordinates (top-left origin), right and bottom
// exclusive.
struct ScreenRect {
    LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool Empty() const { return x2 <= x1 || y2 <= y1; }
    LONG Area() const { return Empty() ? 0 : (x2 - x1) * (y2 - y1); }
};

inline ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b)
{
    return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

inline ScreenRect Union(const ScreenRect& a, const ScreenRect& b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

inline bool SameRect(const ScreenRect& a, const ScreenRect& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

inline ScreenRect ViewportRect(const D3DVIEWPORT8& v)
{
    return {(LONG)v.X, (LONG)v.Y, (LONG)v.X + (LONG)v.Width, (LONG)v.Y + (LONG)v.Height};
}

// Merges rectangles that overlap or nearly touch, then the pairs that cost
// the least extra area, until at most `most` are left; the result never
// overlaps.
void MergeRects(std::vector<ScreenRect>& rects, size_t most);

// Every state a recorded draw reaches GL with, as it was when it was made.
struct DrawState {
    std::array<DWORD, D3D8_RENDER_STATE_COUNT> render;
    std::array<DWORD, D3D8_STAGE_STATE_COUNT> stage;
    D3DVIEWPORT8 viewport;
    D3DMATRIX transforms[3];  // view, projection, world 0; zero for pre-transformed draws
    uint64_t textureId;       // the drawn texture's content; 0 for the white one
    CStandInTexture* texture;
    D3DPRIMITIVETYPE type;
    bool pretransformed;

    bool SameAs(const DrawState& o) const
    {
        return textureId == o.textureId && type == o.type && pretransformed == o.pretransformed &&
               render == o.render && stage == o.stage && memcmp(&viewport, &o.viewport, sizeof viewport) == 0 &&
               memcmp(transforms, o.transforms, sizeof transforms) == 0;
    }
};

// One Clear or draw of a frame.
struct RecordedOp {
    bool clear = false;
    // Clear.
    DWORD flags = 0;
    D3DCOLOR colour = 0;
    float z = 0.0f;
    DWORD stencil = 0;
    D3DVIEWPORT8 viewport = {};
    std::vector<D3DRECT> rects;
    // Draw: its state and its converted vertices and local indices.
    uint32_t state = 0;
    uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
    // The pixels the op can change.
    ScreenRect bounds;
    // Learnt from the vertices, states and texture when recorded.
    bool noBlend = false;      // blending would give the source colour
    bool noAlphaTest = false;  // every fragment passes the alpha test
    bool nearest = false;      // texels meet pixel centres one to one
    bool invisible = false;    // every fragment is discarded
    std::vector<ScreenRect> tiles;  // draw only there; empty: everywhere
};

// The draws of one frame, kept until the frame is shown and then as the
// picture the back buffer holds, to compare the next frame with.
struct FrameRecord {
    std::vector<DrawState> states;
    std::vector<RecordedOp> ops;
    std::vector<float> positions;  // 4 per vertex, GL window coordinates
    std::vector<uint32_t> colours;
    std::vector<float> texCoords;
    std::vector<uint32_t> indices;

    void Clear()
    {
        states.clear();
        ops.clear();
        positions.clear();
        colours.clear();
        texCoords.clear();
        indices.clear();
    }

    bool References(const CStandInTexture* texture) const
    {
        for (const DrawState& s : states)
            if (s.texture == texture)
                return true;
        return false;
    }

    bool SameOp(size_t i, const FrameRecord& other, size_t j) const
    {
        const RecordedOp& a = ops[i];
        const RecordedOp& b = other.ops[j];
        if (a.clear != b.clear)
            return false;
        if (a.clear) {
            return a.flags == b.flags && a.colour == b.colour && a.z == b.z && a.stencil == b.stencil &&
                   memcmp(&a.viewport, &b.viewport, sizeof a.viewport) == 0 && a.rects.size() == b.rects.size() &&
                   (a.rects.empty() || memcmp(a.rects.data(), b.rects.data(), a.rects.size() * sizeof(D3DRECT)) == 0);
        }
        return a.vertexCount == b.vertexCount && a.indexCount == b.indexCount &&
               states[a.state].SameAs(other.states[b.state]) &&
               memcmp(&positions[(size_t)a.firstVertex * 4], &other.positions[(size_t)b.firstVertex * 4],
                      (size_t)a.vertexCount * 4 * sizeof(float)) == 0 &&
               memcmp(&colours[a.firstVertex], &other.colours[b.firstVertex], (size_t)a.vertexCount * 4) == 0 &&
               memcmp(&texCoords[(size_t)a.firstVertex * 2], &other.texCoords[(size_t)b.firstVertex * 2],
                      (size_t)a.vertexCount * 2 * sizeof(float)) == 0 &&
               memcmp(&indices[a.firstIndex], &other.indices[b.firstIndex], (size_t)a.indexCount * 4) == 0;
    }
};

// Whether the back buffer's picture is wholly made by the frame: it begins
// by clearing every pixel of the buffer (and the depth and stencil a draw
// tests against, when the buffer has them).
bool FrameIsSelfContained(const FrameRecord& frame, const ScreenRect& buffer, bool hasDepth, bool hasStencil);

// The rectangles where the pixels of `now` can differ from those of `shown`
// when both are drawn over the same start (unmerged; they may overlap).
std::vector<ScreenRect> FrameDamage(const FrameRecord& now, const FrameRecord& shown);

// The pixels of the picture scaled from fromW x fromH to toW x toH with a
// linear filter that the changed rectangles (of the unscaled picture) can
// reach: each widened by the filter's reach and a scaled pixel more for
// rounding, mapped to the scaled picture and clipped to it, one for each
// changed rectangle inside the picture (neighbours' may overlap by their
// widening).
std::vector<ScreenRect> ScaledDamage(const std::vector<ScreenRect>& changed, LONG fromW, LONG fromH, LONG toW,
                                     LONG toH);
