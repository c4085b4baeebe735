// The analyses of a recorded draw and what an upload tells about a texture.
#include "platform/d3d8/gl/GlDrawAnalysis.h"

#include <algorithm>  // Required for: std::min, std::max, std::fill
#include <cmath>      // Required for: std::floor, std::ceil, std::fabs, std::round, std::isfinite

namespace {

// Pixels a draw must cover before its transparent tiles are looked for.
const LONG TILED_DRAW_MIN_AREA = 128 * 128;

// Whether the alpha that stage 0 produces is 1 for every fragment, and
// whether it is 0 wherever the texture's alpha is 0.
struct AlphaSources {
    bool alwaysOne = false;
    bool zeroWithTexture = false;
};

AlphaSources StageAlpha(const DrawState& s, bool textureOpaque, bool diffuseOpaque)
{
    AlphaSources out;
    const DWORD colourOp = s.stage[D3DTSS_COLOROP];
    DWORD op = s.stage[D3DTSS_ALPHAOP];
    DWORD args[2] = {s.stage[D3DTSS_ALPHAARG1], s.stage[D3DTSS_ALPHAARG2]};
    if (colourOp == D3DTOP_DISABLE || op == D3DTOP_DISABLE) {
        op = D3DTOP_SELECTARG1;
        args[0] = D3DTA_DIFFUSE;
    }
    auto one = [&](DWORD arg) {
        if (arg & D3DTA_COMPLEMENT)
            return false;
        switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_TEXTURE:
            return textureOpaque;
        case D3DTA_TFACTOR:
            return (s.render[D3DRS_TEXTUREFACTOR] >> 24) == 0xffu;
        case D3DTA_DIFFUSE:
        case D3DTA_CURRENT:
        case D3DTA_TEMP:
            return diffuseOpaque;
        default:
            return false;
        }
    };
    auto texture = [](DWORD arg) { return (arg & (D3DTA_SELECTMASK | D3DTA_COMPLEMENT)) == D3DTA_TEXTURE; };
    switch (op) {
    case D3DTOP_SELECTARG1:
        out.alwaysOne = one(args[0]);
        out.zeroWithTexture = texture(args[0]);
        break;
    case D3DTOP_SELECTARG2:
        out.alwaysOne = one(args[1]);
        out.zeroWithTexture = texture(args[1]);
        break;
    case D3DTOP_MODULATE:
        out.alwaysOne = one(args[0]) && one(args[1]);
        out.zeroWithTexture = texture(args[0]) || texture(args[1]);
        break;
    default:
        break;
    }
    return out;
}

// Whether the alpha test passes an alpha of exactly 1, and fails one of 0.
bool AlphaTestPassesOne(DWORD func, DWORD ref)
{
    ref &= 0xffu;
    switch (func) {
    case D3DCMP_ALWAYS:
    case D3DCMP_GREATEREQUAL:
        return true;
    case D3DCMP_GREATER:
    case D3DCMP_NOTEQUAL:
        return ref < 0xffu;
    case D3DCMP_EQUAL:
    case D3DCMP_LESSEQUAL:
        return ref == 0xffu;
    default:
        return false;
    }
}

bool AlphaTestFailsZero(DWORD func, DWORD ref)
{
    ref &= 0xffu;
    switch (func) {
    case D3DCMP_GREATER:
    case D3DCMP_NEVER:
        return true;
    case D3DCMP_GREATEREQUAL:
    case D3DCMP_EQUAL:
        return ref > 0;
    case D3DCMP_NOTEQUAL:
    case D3DCMP_LESS:
        return ref == 0;
    default:
        return false;
    }
}

// Whether blending with these states gives the source colour itself when
// the source alpha is 1.
bool BlendKeepsOpaqueSource(const DrawState& s)
{
    const DWORD src = s.render[D3DRS_SRCBLEND], dst = s.render[D3DRS_DESTBLEND];
    const DWORD op = s.render[D3DRS_BLENDOP];
    if (op != D3DBLENDOP_ADD && op != 0)
        return false;
    if (src == D3DBLEND_BOTHSRCALPHA)
        return true;
    return (src == D3DBLEND_SRCALPHA || src == D3DBLEND_ONE) && (dst == D3DBLEND_INVSRCALPHA || dst == D3DBLEND_ZERO);
}

// The texel tiles (bits) that the sampling footprint of each pixel along
// one axis can reach: pixel centres p (back-buffer pixels) map to texel
// coordinate a + b * p. The footprint is widened by a texel on each side,
// so rounding in the rasteriser cannot reach past it. False when the
// mapping leaves the texture in a way this does not follow.
bool FootprintTiles(LONG from, LONG to, double a, double b, UINT size, DWORD address, DWORD borderAlpha,
                    std::vector<uint64_t>* masks)
{
    masks->assign((size_t)std::max<LONG>(0, to - from), 0);
    for (LONG p = from; p < to; p++) {
        const double s = a + b * ((double)p + 0.5) - 0.5;
        long long t0 = (long long)std::floor(s) - 1, t1 = (long long)std::floor(s) + 2;
        uint64_t mask = 0;
        if (t0 < 0 || t1 >= (long long)size) {
            if (address == D3DTADDRESS_WRAP) {
                if (t1 - t0 + 1 >= (long long)size)
                    return false;
            } else if (address == D3DTADDRESS_CLAMP || (address == D3DTADDRESS_BORDER && borderAlpha == 0)) {
                t0 = std::max<long long>(t0, 0);
                t1 = std::min<long long>(t1, (long long)size - 1);
                if (t0 > t1)
                    continue;  // only the transparent border
            } else {
                return false;
            }
        }
        for (long long t = t0; t <= t1; t++) {
            const long long w = ((t % (long long)size) + (long long)size) % (long long)size;
            mask |= 1ull << (w / TILE_SIZE);
        }
        (*masks)[(size_t)(p - from)] = mask;
    }
    return true;
}

}  // namespace

void LearnTexels(CStandInTexture* texture, const std::vector<uint32_t>& texels)
{
    static uint64_t nextContent = 0;
    const UINT w = texture->m_width, h = texture->m_height;
    const UINT columns = (w + TILE_SIZE - 1) / TILE_SIZE, rows = (h + TILE_SIZE - 1) / TILE_SIZE;
    // First, as it may find no memory: the texture then keeps what it knew.
    texture->m_tileVisible.assign((size_t)columns * rows, 0);
    texture->m_tileColumns = columns;
    texture->m_tileRows = rows;
    texture->m_contentId = ++nextContent;
    bool opaque = true;
    for (uint32_t texel : texels)
        opaque = opaque && (texel >> 24) == 0xffu;
    texture->m_opaque = opaque;
    if (opaque) {
        std::fill(texture->m_tileVisible.begin(), texture->m_tileVisible.end(), 1);
        return;
    }
    for (UINT y = 0; y < h; y++) {
        const uint32_t* row = &texels[(size_t)y * w];
        uint8_t* tiles = &texture->m_tileVisible[(size_t)(y / TILE_SIZE) * texture->m_tileColumns];
        for (UINT x = 0; x < w; x++)
            if (row[x] >> 24)
                tiles[x / TILE_SIZE] = 1;
    }
}

ScreenRect DrawBounds(const DrawState& s, const DrawGeometry& g, const ScreenRect& clip)
{
    if (!s.pretransformed || g.vertexCount == 0)
        return clip;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    bool finite = true;
    for (UINT v = 0; v < g.vertexCount; v++) {
        const float* p = &g.positions[(size_t)v * 4];
        const float x = p[0] / p[3], y = p[1] / p[3];
        finite = finite && std::isfinite(x) && std::isfinite(y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (!finite || !(maxX - minX < 1e6f) || !(maxY - minY < 1e6f) || !(std::fabs(minX) < 1e6f) ||
        !(std::fabs(minY) < 1e6f))
        return clip;
    const LONG margin =
        s.type == D3DPT_TRIANGLELIST || s.type == D3DPT_TRIANGLESTRIP || s.type == D3DPT_TRIANGLEFAN ? 1 : 2;
    return Intersect(clip, ScreenRect{(LONG)std::floor(minX) - margin, (LONG)std::floor(minY) - margin,
                                      (LONG)std::ceil(maxX) + margin, (LONG)std::ceil(maxY) + margin});
}

bool StraightRectangle(const DrawState& s, const DrawGeometry& g, TexelMapping* mapping)
{
    if (!s.texture || !s.pretransformed || s.type != D3DPT_TRIANGLELIST || g.vertexCount != 4 || g.indexCount != 6)
        return false;
    const float* p = g.positions;
    const float* t = g.texCoords;
    const uint32_t* idx = g.indices;
    float xs[2] = {p[0], p[0]}, ys[2] = {p[1], p[1]};
    for (int v = 0; v < 4; v++) {
        if (p[v * 4 + 3] != 1.0f)
            return false;
        xs[0] = std::min(xs[0], p[v * 4]);
        xs[1] = std::max(xs[1], p[v * 4]);
        ys[0] = std::min(ys[0], p[v * 4 + 1]);
        ys[1] = std::max(ys[1], p[v * 4 + 1]);
    }
    if (!(xs[1] > xs[0]) || !(ys[1] > ys[0]))
        return false;
    float us[2] = {0, 0}, vs[2] = {0, 0};
    int corners = 0;
    for (int v = 0; v < 4; v++) {
        const int cx = p[v * 4] == xs[0] ? 0 : p[v * 4] == xs[1] ? 1 : -1;
        const int cy = p[v * 4 + 1] == ys[0] ? 0 : p[v * 4 + 1] == ys[1] ? 1 : -1;
        if (cx < 0 || cy < 0 || (corners & (1 << (cy * 2 + cx))))
            return false;
        corners |= 1 << (cy * 2 + cx);
        us[cx] = t[v * 2];
        vs[cy] = t[v * 2 + 1];
    }
    // Texture coordinates must depend on x alone and y alone.
    for (int v = 0; v < 4; v++) {
        const int cx = p[v * 4] == xs[0] ? 0 : 1;
        const int cy = p[v * 4 + 1] == ys[0] ? 0 : 1;
        if (t[v * 2] != us[cx] || t[v * 2 + 1] != vs[cy])
            return false;
    }
    // Two triangles that share a diagonal cover the rectangle once.
    int shared = 0, sharedMask = 0;
    for (int a = 0; a < 3; a++)
        for (int b = 3; b < 6; b++)
            if (idx[a] == idx[b] && !(sharedMask & (1 << idx[a]))) {
                shared++;
                sharedMask |= 1 << idx[a];
            }
    if (shared != 2 || idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2] || idx[3] == idx[4] ||
        idx[4] == idx[5] || idx[3] == idx[5])
        return false;
    int diagonal[2], n = 0;
    for (int v = 0; v < 4; v++)
        if (sharedMask & (1 << v))
            diagonal[n++] = v;
    if (p[diagonal[0] * 4] == p[diagonal[1] * 4] || p[diagonal[0] * 4 + 1] == p[diagonal[1] * 4 + 1])
        return false;

    // Texel coordinate along each axis = a + b * window coordinate.
    const double tw = s.texture->m_width, th = s.texture->m_height;
    mapping->bx = (double)(us[1] - us[0]) * tw / (double)(xs[1] - xs[0]);
    mapping->ax = (double)us[0] * tw - mapping->bx * xs[0];
    mapping->by = (double)(vs[1] - vs[0]) * th / (double)(ys[1] - ys[0]);
    mapping->ay = (double)vs[0] * th - mapping->by * ys[0];
    return true;
}

bool OneTexelPerPixel(const TexelMapping& m)
{
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-4; };
    return std::fabs(m.bx - 1.0) < 1e-6 && std::fabs(m.by - 1.0) < 1e-6 && whole(m.ax) && whole(m.ay);
}

AlphaSkips AlphaAnalysis(const DrawState& s, bool diffuseOpaque, const TexelMapping* rectangle, const ScreenRect& area)
{
    AlphaSkips out;
    const DWORD* rs = s.render.data();
    const bool textureOpaque = !s.texture || s.texture->m_opaque;
    const AlphaSources alpha = StageAlpha(s, textureOpaque, diffuseOpaque);
    if (alpha.alwaysOne) {
        out.noBlend = rs[D3DRS_ALPHABLENDENABLE] && BlendKeepsOpaqueSource(s);
        out.noAlphaTest = rs[D3DRS_ALPHATESTENABLE] && AlphaTestPassesOne(rs[D3DRS_ALPHAFUNC], rs[D3DRS_ALPHAREF]);
    }
    // Small images gain nothing from being cut into tiles.
    if (!rectangle || area.Area() < TILED_DRAW_MIN_AREA || !alpha.zeroWithTexture || !rs[D3DRS_ALPHATESTENABLE] ||
        !AlphaTestFailsZero(rs[D3DRS_ALPHAFUNC], rs[D3DRS_ALPHAREF]) || textureOpaque || area.Empty() ||
        s.texture->m_tileColumns > 64 || s.texture->m_tileRows > 64)
        return out;
    const TexelMapping& m = *rectangle;
    // Window coordinate of pixel p's centre is p + 0.5 along both axes.
    std::vector<uint64_t> columns, rows;
    const DWORD borderAlpha = s.stage[D3DTSS_BORDERCOLOR] >> 24;
    if (!FootprintTiles(area.x1, area.x2, m.ax, m.bx, s.texture->m_width, s.stage[D3DTSS_ADDRESSU], borderAlpha,
                        &columns) ||
        !FootprintTiles(area.y1, area.y2, m.ay, m.by, s.texture->m_height, s.stage[D3DTSS_ADDRESSV], borderAlpha,
                        &rows))
        return out;
    // Runs of pixels reaching the same tiles, along each axis.
    struct Run {
        LONG from, to;
        uint64_t mask;
    };
    auto runs = [](const std::vector<uint64_t>& masks, LONG start) {
        std::vector<Run> out;
        for (size_t i = 0; i < masks.size(); i++) {
            if (!out.empty() && out.back().mask == masks[i])
                out.back().to++;
            else
                out.push_back({start + (LONG)i, start + (LONG)i + 1, masks[i]});
        }
        return out;
    };
    const std::vector<Run> columnRuns = runs(columns, area.x1), rowRuns = runs(rows, area.y1);
    const UINT tileColumns = s.texture->m_tileColumns;
    std::vector<ScreenRect> rects;
    for (const Run& row : rowRuns) {
        ScreenRect open;
        bool isOpen = false;
        for (const Run& column : columnRuns) {
            bool visible = false;
            for (UINT tr = 0; tr < s.texture->m_tileRows && !visible; tr++) {
                if (!(row.mask >> tr & 1))
                    continue;
                for (UINT tc = 0; tc < tileColumns && !visible; tc++)
                    visible = (column.mask >> tc & 1) && s.texture->m_tileVisible[(size_t)tr * tileColumns + tc];
            }
            if (visible && isOpen && open.x2 == column.from) {
                open.x2 = column.to;
            } else if (visible) {
                if (isOpen)
                    rects.push_back(open);
                open = {column.from, row.from, column.to, row.to};
                isOpen = true;
            }
        }
        if (isOpen)
            rects.push_back(open);
    }
    // Join rectangles of neighbouring rows that line up.
    std::vector<ScreenRect> joined;
    for (const ScreenRect& r : rects) {
        bool merged = false;
        for (ScreenRect& j : joined) {
            if (j.x1 == r.x1 && j.x2 == r.x2 && j.y2 == r.y1) {
                j.y2 = r.y2;
                merged = true;
                break;
            }
        }
        if (!merged)
            joined.push_back(r);
    }
    if (joined.empty()) {
        out.invisible = true;
    } else if (joined.size() <= 32 && !(joined.size() == 1 && SameRect(joined[0], area))) {
        out.tiles = std::move(joined);
    }
    return out;
}
