// What a recorded draw can skip without changing a pixel, learnt once when it
// is recorded, in three analyses: the pixels it can reach on the screen; the
// rectangle with the texture laid straight on it, where texels may meet
// pixel centres one to one (linear filtering then gives the texels
// themselves); and what alpha makes unneeded or invisible (blending and the
// alpha test where the colours are opaque, the tiles of a large image that
// show only fully transparent texels). Plain arithmetic: no GL here, so each
// analysis can be tested on its own.
#pragma once
#include <cstdint>  // Required for: texel words
#include <vector>   // Required for: texels and tiles

#include "platform/d3d8/core/StandInObjects.h"
#include "platform/d3d8/gl/FrameDamage.h"

// Side of the square texel tiles whose transparency a texture records.
constexpr UINT TILE_SIZE = 32;

// Notes on the texture what its texels (ARGB words, rows top to bottom, of
// level 0) tell: a new content number, whether every texel is opaque, and
// which tiles hold a texel that is not fully transparent.
void LearnTexels(CStandInTexture* texture, const std::vector<uint32_t>& texels);

// A draw's vertices as the device records them: positions in GL window
// coordinates (x, y, z, w; pixel centres on halves), texture coordinates and
// indices into these vertices.
struct DrawGeometry {
    const float* positions = nullptr;
    const float* texCoords = nullptr;
    const uint32_t* indices = nullptr;
    UINT vertexCount = 0, indexCount = 0;
};

// The pixels the draw can change: the bounds of pre-transformed vertices
// widened by a pixel (two for points and lines, which reach further), within
// the clip; the whole clip for other vertices or positions out of range.
ScreenRect DrawBounds(const DrawState& s, const DrawGeometry& g, const ScreenRect& clip);

// How texel coordinates follow window coordinates over a rectangle:
// texel = a + b * window coordinate, along each axis.
struct TexelMapping {
    double ax = 0, bx = 0, ay = 0, by = 0;
};

// Whether the draw is a textured, pre-transformed rectangle on the screen
// (two triangles of four corners sharing a diagonal) whose texture
// coordinates depend on x alone and y alone; its mapping then.
bool StraightRectangle(const DrawState& s, const DrawGeometry& g, TexelMapping* mapping);
// One texel per pixel, each pixel centre on a texel centre.
bool OneTexelPerPixel(const TexelMapping& m);

struct AlphaSkips {
    bool noBlend = false;      // blending would give the source colour
    bool noAlphaTest = false;  // every fragment passes the alpha test
    bool invisible = false;    // every fragment is discarded
    std::vector<ScreenRect> tiles;  // draw only there; empty: everywhere
};

// What alpha makes unneeded or invisible for a draw whose vertex colours
// are all opaque or not; the transparent tiles are looked for only on a
// straight rectangle (its mapping given) that covers a large area.
AlphaSkips AlphaAnalysis(const DrawState& s, bool diffuseOpaque, const TexelMapping* rectangle,
                         const ScreenRect& area);
