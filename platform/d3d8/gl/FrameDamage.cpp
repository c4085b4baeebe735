// The comparison of recorded frames: which pixels a frame changes against
// the one shown before it.
#include "platform/d3d8/gl/FrameDamage.h"

#include <algorithm>  // Required for: std::min, std::max
#include <cmath>      // Required for: std::floor, std::ceil

void MergeRects(std::vector<ScreenRect>& rects, size_t most)
{
    static constexpr LONG gap = 8;
    auto near = [](const ScreenRect& a, const ScreenRect& b) {
        return a.x1 <= b.x2 + gap && b.x1 <= a.x2 + gap && a.y1 <= b.y2 + gap && b.y1 <= a.y2 + gap;
    };
    if (rects.size() > 256) {
        ScreenRect all;
        for (const ScreenRect& r : rects)
            all = Union(all, r);
        rects.assign(1, all);
        return;
    }
    for (;;) {
        bool merged = false;
        for (size_t i = 0; i < rects.size() && !merged; i++) {
            for (size_t j = i + 1; j < rects.size(); j++) {
                if (near(rects[i], rects[j])) {
                    rects[i] = Union(rects[i], rects[j]);
                    rects.erase(rects.begin() + (long)j);
                    merged = true;
                    break;
                }
            }
        }
        if (merged)
            continue;
        if (rects.size() <= most)
            return;
        size_t bi = 0, bj = 1;
        long long best = -1;
        for (size_t i = 0; i < rects.size(); i++) {
            for (size_t j = i + 1; j < rects.size(); j++) {
                const long long extra = (long long)Union(rects[i], rects[j]).Area() - rects[i].Area() - rects[j].Area();
                if (best < 0 || extra < best) {
                    best = extra;
                    bi = i;
                    bj = j;
                }
            }
        }
        rects[bi] = Union(rects[bi], rects[bj]);
        rects.erase(rects.begin() + (long)bj);
    }
}

bool FrameIsSelfContained(const FrameRecord& frame, const ScreenRect& buffer, bool hasDepth, bool hasStencil)
{
    if (frame.ops.empty() || !frame.ops[0].clear)
        return false;
    const RecordedOp& first = frame.ops[0];
    if (!(first.flags & D3DCLEAR_TARGET) || !SameRect(first.bounds, buffer))
        return false;
    if (hasDepth && !(first.flags & D3DCLEAR_ZBUFFER)) {
        for (const DrawState& s : frame.states)
            if (s.render[D3DRS_ZENABLE] || s.render[D3DRS_ZWRITEENABLE])
                return false;
    }
    if (hasStencil && !(first.flags & D3DCLEAR_STENCIL)) {
        for (const DrawState& s : frame.states)
            if (s.render[D3DRS_STENCILENABLE])
                return false;
    }
    return true;
}

// The pixels where the new frame's draws differ from the shown frame's:
// both lists are walked together, skipping a few unmatched ops on either
// side to find the next pair that matches; the bounds of every op
// without a partner are damaged.
std::vector<ScreenRect> FrameDamage(const FrameRecord& now, const FrameRecord& shown)
{
    std::vector<ScreenRect> damage;
    const size_t lookAhead = 16;
    size_t i = 0, j = 0;
    // An op drawn only over some tiles can change only those.
    auto add = [&damage](const RecordedOp& op) {
        if (op.invisible)
            return;
        if (op.tiles.empty()) {
            if (!op.bounds.Empty())
                damage.push_back(op.bounds);
            return;
        }
        for (const ScreenRect& tile : op.tiles) {
            const ScreenRect r = Intersect(tile, op.bounds);
            if (!r.Empty())
                damage.push_back(r);
        }
    };
    while (i < now.ops.size() && j < shown.ops.size()) {
        if (now.SameOp(i, shown, j)) {
            i++;
            j++;
            continue;
        }
        bool synced = false;
        for (size_t d = 1; d <= lookAhead && !synced; d++) {
            if (i + d < now.ops.size() && now.SameOp(i + d, shown, j)) {
                for (size_t k = i; k < i + d; k++)
                    add(now.ops[k]);
                i += d;
                synced = true;
            } else if (j + d < shown.ops.size() && now.SameOp(i, shown, j + d)) {
                for (size_t k = j; k < j + d; k++)
                    add(shown.ops[k]);
                j += d;
                synced = true;
            }
        }
        if (!synced) {
            add(now.ops[i++]);
            add(shown.ops[j++]);
        }
    }
    for (; i < now.ops.size(); i++)
        add(now.ops[i]);
    for (; j < shown.ops.size(); j++)
        add(shown.ops[j]);
    return damage;
}

namespace {

// The scaled pixels [*lo, *hi) along one axis that read a pixel of
// [from, to). Scaled pixel t samples at s = (t + 0.5) * source / target - 0.5
// and reads pixels floor(s) and floor(s) + 1, so it reads the span when
// from - 1 <= s < to; one scaled pixel more on each side allows for the
// rounding of s.
void ScaledSpan(LONG from, LONG to, LONG source, LONG target, LONG* lo, LONG* hi)
{
    const double scale = (double)target / (double)source;
    *lo = std::max<LONG>(0, (LONG)std::floor(((double)from - 0.5) * scale - 0.5) - 1);
    *hi = std::min<LONG>(target, (LONG)std::ceil(((double)to + 0.5) * scale - 0.5) + 1);
}

}  // namespace

std::vector<ScreenRect> ScaledDamage(const std::vector<ScreenRect>& changed, LONG fromW, LONG fromH, LONG toW,
                                     LONG toH)
{
    std::vector<ScreenRect> out;
    if (fromW <= 0 || fromH <= 0 || toW <= 0 || toH <= 0)
        return out;
    const ScreenRect source = {0, 0, fromW, fromH};
    for (const ScreenRect& r : changed) {
        const ScreenRect c = Intersect(r, source);
        if (c.Empty())
            continue;
        ScreenRect scaled;
        ScaledSpan(c.x1, c.x2, fromW, toW, &scaled.x1, &scaled.x2);
        ScaledSpan(c.y1, c.y2, fromH, toH, &scaled.y1, &scaled.y2);
        if (!scaled.Empty())
            out.push_back(scaled);
    }
    return out;
}
