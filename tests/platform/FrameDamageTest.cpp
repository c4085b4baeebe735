// The comparison of recorded frames, on its own: which rectangles change
// between the frame shown and the next one. Frames here are made of opaque
// fills, so a tiny software painter can tell which pixels really differ;
// every such pixel must lie in the damage, and a small change must give
// small damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/d3d8/gl/FrameDamage.h"

namespace {

// The buffer is 64 by 48 pixels, and BUFFER spans it. Paint, Covered and CoveredArea all walk this
// grid, so nothing outside it counts as a changed or damaged pixel in these tests.
const LONG WIDTH = 64;
const LONG HEIGHT = 48;
const ScreenRect BUFFER = {0, 0, WIDTH, HEIGHT};

// Builds a frame the way the device records one: each op with its state
// and four vertices on the corners of its rectangle.
class Frame {
public:
    // A clear over the whole buffer records no rectangles. A partial clear records its bounds as
    // its only rectangle, so an empty list stands for the whole buffer.
    Frame& Clear(D3DCOLOR colour, DWORD flags = D3DCLEAR_TARGET, ScreenRect bounds = BUFFER)
    {
        RecordedOp op;
        op.clear = true;
        op.flags = flags;
        op.colour = colour;
        // Every op's viewport is the full buffer, so only an op's bounds (or tiles) limit what it
        // paints.
        op.viewport = {0, 0, (DWORD)WIDTH, (DWORD)HEIGHT, 0.0f, 1.0f};
        if (!SameRect(bounds, BUFFER))
            op.rects.push_back({bounds.x1, bounds.y1, bounds.x2, bounds.y2});
        op.bounds = bounds;
        m_record.ops.push_back(op);
        return *this;
    }

    // A quad filling r with colour; `blend` stands for any state that
    // differs between two otherwise equal draws.
    Frame& Fill(ScreenRect r, uint32_t colour, DWORD blend = FALSE)
    {
        // The alpha-blend flag is the only state that varies between fills, so two fills that
        // differ only in `blend` record different states and paint different values.
        DrawState state{};
        state.render[D3DRS_ALPHABLENDENABLE] = blend;
        state.viewport = {0, 0, (DWORD)WIDTH, (DWORD)HEIGHT, 0.0f, 1.0f};
        state.type = D3DPT_TRIANGLELIST;
        state.pretransformed = true;
        // A state is appended only when it differs from the last one, so a run of fills with the
        // same blend shares one state index.
        if (m_record.states.empty() || !m_record.states.back().SameAs(state))
            m_record.states.push_back(state);
        RecordedOp op;
        op.state = (uint32_t)m_record.states.size() - 1;
        // firstVertex and firstIndex are taken before appending, so each op addresses its own four
        // vertices and six indices in the arrays shared by the whole record.
        op.firstVertex = (uint32_t)m_record.colours.size();
        op.vertexCount = 4;
        op.firstIndex = (uint32_t)m_record.indices.size();
        op.indexCount = 6;
        // Corners go clockwise from the top left: (x1,y1), (x2,y1), (x2,y2), (x1,y2). Each
        // position is x, y, z = 0, w = 1, pre-transformed.
        const float xs[4] = {(float)r.x1, (float)r.x2, (float)r.x2, (float)r.x1};
        const float ys[4] = {(float)r.y1, (float)r.y1, (float)r.y2, (float)r.y2};
        for (int v = 0; v < 4; v++) {
            m_record.positions.insert(m_record.positions.end(), {xs[v], ys[v], 0.0f, 1.0f});
            // All four vertices get the same colour, and Paint reads only the first one's.
            m_record.colours.push_back(colour);
            m_record.texCoords.insert(m_record.texCoords.end(), {0.0f, 0.0f});
        }
        // The same six indices are appended for every quad, not offset by firstVertex; the
        // triangles split the quad along the 0-2 diagonal.
        m_record.indices.insert(m_record.indices.end(), {0, 1, 2, 0, 2, 3});
        // Bounds are clipped to the buffer, so a rectangle that runs past the edge only damages
        // pixels inside it.
        op.bounds = Intersect(r, BUFFER);
        m_record.ops.push_back(op);
        return *this;
    }

    // The last op draws only over these parts of its rectangle.
    Frame& OnlyTiles(std::vector<ScreenRect> tiles)
    {
        // Acts on the op added last, so call it right after Fill. Tiles are stored unclipped;
        // Paint intersects each with the op's bounds.
        m_record.ops.back().tiles = std::move(tiles);
        return *this;
    }

    Frame& Invisible()
    {
        // Paint skips an invisible op, so adding one changes no pixel and should give no damage.
        m_record.ops.back().invisible = true;
        return *this;
    }

    const FrameRecord& Record() const { return m_record; }

    // The picture the frame paints over a buffer that starts black: one
    // word per pixel naming what covers it last.
    std::vector<uint64_t> Paint() const
    {
        // Start value 0 is black. A clear writes bit 40 above its colour, and a fill writes blend
        // << 32 above its colour. So clear colour 0 (1 << 40), fill colour 0 (0) and fill colour 2
        // with blend TRUE (0x1_00000002) are all distinct.
        std::vector<uint64_t> pixels((size_t)(WIDTH * HEIGHT), 0);
        auto fill = [&pixels](const ScreenRect& r, uint64_t value) {
            const ScreenRect c = Intersect(r, BUFFER);
            for (LONG y = c.y1; y < c.y2; y++)
                for (LONG x = c.x1; x < c.x2; x++)
                    pixels[(size_t)(y * WIDTH + x)] = value;
        };
        for (const RecordedOp& op : m_record.ops) {
            if (op.clear) {
                // A clear paints its whole bounds with its colour; its flags play no part here.
                fill(op.bounds, 1ull << 40 | op.colour);
                continue;
            }
            if (op.invisible)
                continue;
            const uint64_t value = (uint64_t)m_record.states[op.state].render[D3DRS_ALPHABLENDENABLE] << 32 |
                                   m_record.colours[op.firstVertex];
            // An untiled op fills its bounds. A tiled op fills only each tile cut to its bounds,
            // so the loop below does nothing when there are no tiles.
            if (op.tiles.empty())
                fill(op.bounds, value);
            for (const ScreenRect& tile : op.tiles)
                fill(Intersect(tile, op.bounds), value);
        }
        return pixels;
    }

private:
    FrameRecord m_record;
};

// Half-open test: x1 and y1 are inside, x2 and y2 are not. An empty damage list covers no pixel.
bool Covered(const std::vector<ScreenRect>& damage, LONG x, LONG y)
{
    for (const ScreenRect& r : damage)
        if (x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2)
            return true;
    return false;
}

// Pixels that differ between the two pictures and lie outside the damage.
int MissedPixels(const Frame& now, const Frame& shown, const std::vector<ScreenRect>& damage)
{
    const std::vector<uint64_t> a = now.Paint(), b = shown.Paint();
    int missed = 0;
    for (LONG y = 0; y < HEIGHT; y++)
        for (LONG x = 0; x < WIDTH; x++)
            missed += a[(size_t)(y * WIDTH + x)] != b[(size_t)(y * WIDTH + x)] && !Covered(damage, x, y);
    return missed;
}

// Counts each buffer pixel once, however many rectangles cover it, and ignores parts outside the
// buffer. For example {B, B_MOVED} gives 64 + 64 = 128, since the two do not meet.
LONG CoveredArea(const std::vector<ScreenRect>& damage)
{
    LONG area = 0;
    for (LONG y = 0; y < HEIGHT; y++)
        for (LONG x = 0; x < WIDTH; x++)
            area += Covered(damage, x, y);
    return area;
}

// BACK is the whole buffer. A, B, B_MOVED, C and D are pairwise disjoint, so moving or reordering
// one of them never uncovers another.
const ScreenRect BACK = {0, 0, 64, 48};
const ScreenRect A = {2, 2, 10, 10};
const ScreenRect B = {20, 4, 28, 12};
const ScreenRect B_MOVED = {24, 30, 32, 38};
const ScreenRect C = {40, 20, 50, 30};
const ScreenRect D = {4, 30, 12, 40};

// The shown frame that every case compares against: a black clear, a grey backdrop over all of it,
// then A, B and C in colours 1, 2 and 3. It is rebuilt on each call.
Frame Base()
{
    Frame f;
    f.Clear(0xff000000).Fill(BACK, 0xff202020).Fill(A, 1).Fill(B, 2).Fill(C, 3);
    return f;
}

struct DamageCase {
    const char* name;
    Frame now;
    // The pixels the damage should cover, no more: the union of these.
    std::vector<ScreenRect> expected;
};

TEST(FrameDamage, ChangedOpsAloneAreDamaged)
{
    // A and B in the other order paint the same pixels, yet the expected damage is exactly B: only
    // the op that moved in the sequence is damaged, not the one it passed.
    Frame swapped;
    swapped.Clear(0xff000000).Fill(BACK, 0xff202020).Fill(B, 2).Fill(A, 1).Fill(C, 3);
    Frame reordered;  // B and C overlap; drawn the other way round
    // nearC overlaps C in the square x 40..44, y 16..24... more precisely x 40..44, y 20..24.
    // overlapBefore draws nearC after C and reordered draws it before, so those 16 pixels change
    // colour.
    const ScreenRect nearC = {36, 16, 44, 24};
    Frame overlapBefore = Base();
    overlapBefore.Fill(nearC, 4);
    reordered.Clear(0xff000000).Fill(BACK, 0xff202020).Fill(A, 1).Fill(B, 2).Fill(nearC, 4).Fill(C, 3);
    const DamageCase cases[] = {
        {"nothing changed", Base(), {}},
        {"a sprite moved",
         Frame().Clear(0xff000000).Fill(BACK, 0xff202020).Fill(A, 1).Fill(B_MOVED, 2).Fill(C, 3),
         {B, B_MOVED}},
        {"a sprite recoloured", Frame().Clear(0xff000000).Fill(BACK, 0xff202020).Fill(A, 1).Fill(B, 9).Fill(C, 3), {B}},
        {"a state changed", Frame().Clear(0xff000000).Fill(BACK, 0xff202020).Fill(A, 1).Fill(B, 2, TRUE).Fill(C, 3),
         {B}},
        {"a sprite added in the middle",
         Frame().Clear(0xff000000).Fill(BACK, 0xff202020).Fill(A, 1).Fill(D, 5).Fill(B, 2).Fill(C, 3),
         {D}},
        {"a sprite removed", Frame().Clear(0xff000000).Fill(BACK, 0xff202020).Fill(A, 1).Fill(C, 3), {B}},
        {"a sprite added at the end", Base().Fill(D, 5), {D}},
        {"two sprites swapped", swapped, {B}},  // they do not overlap: A keeps its pixels
        {"an invisible draw added", Base().Fill(D, 5).Invisible(), {}},
        {"a tiled draw added", Base().Fill({0, 0, 64, 16}, 6).OnlyTiles({{0, 0, 8, 8}, {32, 8, 40, 16}}),
         {{0, 0, 8, 8}, {32, 8, 40, 16}}},
        {"the clear colour changed",
         Frame().Clear(0xff0000ff).Fill(BACK, 0xff202020).Fill(A, 1).Fill(B, 2).Fill(C, 3),
         {BUFFER}},
    };
    // Each case checks three things: no changed pixel is missed, the damage covers as many pixels
    // as `expected`, and each damage rectangle has its top-left and bottom-right pixels inside
    // `expected`. With an empty `expected`, any damage rectangle at all fails the corner check.
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // For the clear-colour case the backdrop hides the clear, so no pixel differs, yet the
        // expected damage is the whole buffer.
        const std::vector<ScreenRect> damage = FrameDamage(c.now.Record(), Base().Record());
        EXPECT_EQ(MissedPixels(c.now, Base(), damage), 0);
        EXPECT_EQ(CoveredArea(damage), CoveredArea(c.expected));
        for (const ScreenRect& r : damage)
            EXPECT_TRUE(Covered(c.expected, r.x1, r.y1) && Covered(c.expected, r.x2 - 1, r.y2 - 1));
    }
    // Order matters where draws overlap.
    const std::vector<ScreenRect> damage = FrameDamage(reordered.Record(), overlapBefore.Record());
    // For an overlapping reorder, only two things are asked: no changed pixel is missed, and some
    // damage is reported. The exact area is not checked.
    EXPECT_EQ(MissedPixels(reordered, overlapBefore, damage), 0);
    EXPECT_GT(CoveredArea(damage), 0);
}

// Random edits of a random frame (moves, recolours, state changes, inserts,
// removals, swaps, more than the comparison looks ahead): no pixel that
// changes is ever left out.
TEST(FrameDamage, NoChangedPixelIsMissedUnderRandomEdits)
{
    // A fixed seed makes every round reproducible from the round number printed on failure.
    std::mt19937 random(20240601u);
    auto anyRect = [&random]() {
        // x runs 0..59, y runs 0..43, and w and h run 1..24, so a rectangle can reach x = 83 or y
        // = 67, past the buffer; Fill clips its bounds.
        const LONG x = (LONG)(random() % (WIDTH - 4)), y = (LONG)(random() % (HEIGHT - 4));
        const LONG w = 1 + (LONG)(random() % 24), h = 1 + (LONG)(random() % 24);
        return ScreenRect{x, y, x + w, y + h};
    };
    struct Item {
        ScreenRect rect;
        uint32_t colour;
        DWORD blend;
    };
    // One clear, then one fill per item in order; neighbouring items with the same blend share a
    // state.
    auto build = [](const std::vector<Item>& items) {
        Frame f;
        f.Clear(0xff000000);
        for (const Item& item : items)
            f.Fill(item.rect, item.colour, item.blend);
        return f;
    };
    for (int round = 0; round < 300; round++) {
        std::vector<Item> shownItems;
        // Between 1 and 40 items, with colours 0..5, so unrelated items often share a colour and a
        // blend of 0 or 1.
        const size_t count = 1 + random() % 40;
        for (size_t i = 0; i < count; i++)
            shownItems.push_back({anyRect(), (uint32_t)(random() % 6), (DWORD)(random() % 2)});
        std::vector<Item> nowItems = shownItems;
        const int edits = 1 + (int)(random() % 4);
        for (int e = 0; e < edits; e++) {
            // The position is chosen before the kind of edit. For an empty list it is 0, and every
            // kind but insertion then does nothing.
            const size_t at = nowItems.empty() ? 0 : random() % nowItems.size();
            switch (random() % 6) {
            case 0:
                if (!nowItems.empty())
                    nowItems[at].rect = anyRect();
                break;
            case 1:
                if (!nowItems.empty())
                    nowItems[at].colour = (uint32_t)(random() % 6);
                break;
            case 2:
                if (!nowItems.empty())
                    nowItems[at].blend ^= 1;
                break;
            case 3: {
                // One insertion in three puts 20 items at the same spot, all with blend 0.
                const size_t inserted = random() % 3 == 0 ? 20 : 1;  // past the look-ahead too
                for (size_t k = 0; k < inserted; k++)
                    nowItems.insert(nowItems.begin() + (long)std::min(at, nowItems.size()),
                                    {anyRect(), (uint32_t)(random() % 6), 0});
                break;
            }
            case 4:
                if (!nowItems.empty())
                    nowItems.erase(nowItems.begin() + (long)at);
                break;
            default:
                // Swaps the item with the next one; the last item wraps round to the first.
                if (nowItems.size() > 1)
                    std::swap(nowItems[at], nowItems[(at + 1) % nowItems.size()]);
                break;
            }
        }
        const Frame shown = build(shownItems), now = build(nowItems);
        std::vector<ScreenRect> damage = FrameDamage(now.Record(), shown.Record());
        ASSERT_EQ(MissedPixels(now, shown, damage), 0) << "round " << round;
        // Merged for drawing, the damage still covers every changed pixel.
        MergeRects(damage, 8);
        // After merging down to at most 8 rectangles, the damage must still cover every changed
        // pixel.
        ASSERT_EQ(MissedPixels(now, shown, damage), 0) << "round " << round << ", merged";
    }
}

TEST(FrameDamage, MergedRectanglesAreFewDisjointAndCoverTheirInputs)
{
    std::mt19937 random(7u);
    // Input counts run from 1 up to far past the limit of 8.
    for (size_t inputs : {1u, 2u, 5u, 30u, 300u}) {
        for (int round = 0; round < 20; round++) {
            std::vector<ScreenRect> rects;
            for (size_t i = 0; i < inputs; i++) {
                const LONG x = (LONG)(random() % 1000), y = (LONG)(random() % 700);
                // Rectangles lie in a 1000 by 700 area, 1 to 60 pixels wide and high, so
                // MergeRects is tested apart from the frame buffer.
                rects.push_back({x, y, x + 1 + (LONG)(random() % 60), y + 1 + (LONG)(random() % 60)});
            }
            const std::vector<ScreenRect> before = rects;
            MergeRects(rects, 8);
            SCOPED_TRACE(testing::Message() << inputs << " rectangles, round " << round);
            // Merging must keep at most 8 rectangles, give at least one for non-empty input, and
            // make them pairwise disjoint.
            ASSERT_LE(rects.size(), 8u);
            ASSERT_FALSE(rects.empty());
            for (size_t i = 0; i < rects.size(); i++)
                for (size_t j = i + 1; j < rects.size(); j++)
                    ASSERT_TRUE(Intersect(rects[i], rects[j]).Empty());
            // Each input must lie wholly inside a single output (its intersection with that output
            // is itself), not merely inside the union of several.
            for (const ScreenRect& in : before) {
                bool inside = false;
                for (const ScreenRect& out : rects)
                    inside = inside || SameRect(Intersect(in, out), in);
                ASSERT_TRUE(inside);
            }
        }
    }
    // Far-apart rectangles, fewer than the limit, stay as they are.
    std::vector<ScreenRect> apart = {{0, 0, 10, 10}, {100, 100, 110, 110}};
    // Two far-apart squares, fewer than the limit, come back as two, and the first keeps its place
    // and size.
    MergeRects(apart, 8);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_TRUE(SameRect(apart[0], ScreenRect{0, 0, 10, 10}));
}

// A picture scaled with a linear filter: every scaled pixel whose two taps
// along each axis reach a changed pixel lies in the scaled damage, and the
// damage is not much larger than the changed rectangle scaled.
TEST(FrameDamage, ScaledDamageHoldsEveryPixelTheFilterTakesFromAChange)
{
    // The sizes cover upscales, one-to-one, a downscale from 1024x768 to 800x600, and uneven
    // ratios such as 512x384 to 1366x1024.
    const struct {
        LONG fromW, fromH, toW, toH;
    } sizes[] = {
        {640, 480, 1440, 1080}, {800, 600, 1440, 1080}, {1024, 768, 1440, 1080}, {640, 480, 1920, 1440},
        {1024, 768, 1920, 1440}, {1024, 768, 1024, 768}, {1024, 768, 800, 600},   {512, 384, 1366, 1024},
    };
    // The taps of scaled pixel t along one axis, clamped to the picture.
    auto taps = [](LONG t, LONG source, LONG target, LONG* a, LONG* b) {
        // s is the source coordinate of target pixel centre t, and the taps are floor(s) and
        // floor(s) + 1, clamped. For 640 to 1440: t = 0 gives s = 0.5 * 640 / 1440 - 0.5 ≈ -0.28,
        // so both taps clamp to 0; t = 3 gives s ≈ 1.06, so the taps are 1 and 2.
        const double s = ((double)t + 0.5) * (double)source / (double)target - 0.5;
        *a = std::max<LONG>(0, std::min<LONG>(source - 1, (LONG)std::floor(s)));
        *b = std::max<LONG>(0, std::min<LONG>(source - 1, (LONG)std::floor(s) + 1));
    };
    auto reads = [&taps](LONG t, LONG from, LONG to, LONG source, LONG target) {
        LONG a = 0, b = 0;
        taps(t, source, target, &a, &b);
        // True when either tap falls in [from, to).
        return (a >= from && a < to) || (b >= from && b < to);
    };
    std::mt19937 random(99u);
    for (const auto& size : sizes) {
        for (int round = 0; round < 200; round++) {
            SCOPED_TRACE(testing::Message() << size.fromW << "x" << size.fromH << " to " << size.toW << "x"
                                            << size.toH << ", round " << round);
            // The rectangle starts anywhere in the source, is up to 80 pixels wide and high, and
            // is clipped to the picture.
            const LONG x = (LONG)(random() % size.fromW), y = (LONG)(random() % size.fromH);
            // Now and then a rectangle on an edge or the whole picture.
            ScreenRect r = {x, y, std::min(size.fromW, x + 1 + (LONG)(random() % 80)),
                            std::min(size.fromH, y + 1 + (LONG)(random() % 80))};
            // Round 1 of each ten touches the left edge, round 2 the bottom edge, and round 3
            // alone covers the whole picture.
            if (round % 10 == 1)
                r.x1 = 0;
            if (round % 10 == 2)
                r.y2 = size.fromH;
            if (round == 3)
                r = {0, 0, size.fromW, size.fromH};
            const std::vector<ScreenRect> damage = ScaledDamage({r}, size.fromW, size.fromH, size.toW, size.toH);
            // One changed rectangle inside the picture gives exactly one scaled rectangle, and it
            // lies within the target.
            ASSERT_EQ(damage.size(), 1u);
            const ScreenRect& d = damage[0];
            ASSERT_TRUE(SameRect(Intersect(d, ScreenRect{0, 0, size.toW, size.toH}), d));
            // The two axes are checked apart: each column whose taps read r's columns must lie in
            // d's columns, and likewise for rows.
            for (LONG t = 0; t < size.toW; t++) {
                if (reads(t, r.x1, r.x2, size.fromW, size.toW)) {
                    ASSERT_TRUE(t >= d.x1 && t < d.x2) << "column " << t;
                }
            }
            for (LONG t = 0; t < size.toH; t++) {
                if (reads(t, r.y1, r.y2, size.fromH, size.toH)) {
                    ASSERT_TRUE(t >= d.y1 && t < d.y2) << "row " << t;
                }
            }
            const double sx = (double)size.toW / size.fromW, sy = (double)size.toH / size.fromH;
            // The slack is 4 source pixels scaled, plus 4. For 640 to 1440, sx = 2.25, so a
            // 10-pixel-wide change allows (LONG)(22.5 + 9 + 4) = 35 columns.
            EXPECT_LE(d.x2 - d.x1, (LONG)((double)(r.x2 - r.x1) * sx + 4 * sx + 4));
            EXPECT_LE(d.y2 - d.y1, (LONG)((double)(r.y2 - r.y1) * sy + 4 * sy + 4));
        }
    }
    // Nothing changed, or nothing inside the picture: nothing to scale.
    EXPECT_TRUE(ScaledDamage({}, 640, 480, 1440, 1080).empty());
    // x1 = 700 lies past a width of 640, so nothing is inside the picture.
    EXPECT_TRUE(ScaledDamage({{700, 10, 720, 20}}, 640, 480, 1440, 1080).empty());
    // One scaled rectangle for each changed one inside the picture.
    EXPECT_EQ(ScaledDamage({{0, 0, 10, 10}, {700, 0, 710, 10}, {11, 0, 20, 10}}, 640, 480, 1440, 1080).size(), 2u);
}

TEST(FrameDamage, AFrameIsSelfContainedWhenItsFirstOpClearsWhatItsDrawsRead)
{
    // The frame is taken by value and its record copied, so depth test is switched on in every
    // state without touching the frame.
    auto depthDraw = [](Frame f) {
        FrameRecord record = f.Record();
        for (DrawState& s : record.states)
            s.render[D3DRS_ZENABLE] = TRUE;
        return record;
    };
    auto stencilDraw = [](Frame f) {
        FrameRecord record = f.Record();
        for (DrawState& s : record.states)
            s.render[D3DRS_STENCILENABLE] = TRUE;
        return record;
    };
    // hasDepth and hasStencil say whether those buffers exist. Without a depth buffer, a draw that
    // tests depth needs no depth clear, as the "no depth buffer to read" case expects.
    const struct {
        const char* name;
        FrameRecord frame;
        bool hasDepth, hasStencil, expected;
    } cases[] = {
        {"empty", Frame().Record(), false, false, false},
        {"draw first", Frame().Fill(A, 1).Clear(0).Record(), false, false, false},
        {"whole clear", Frame().Clear(0).Fill(A, 1).Record(), false, false, true},
        {"part cleared", Frame().Clear(0, D3DCLEAR_TARGET, {0, 0, 32, 48}).Fill(A, 1).Record(), false, false, false},
        {"depth cleared only", Frame().Clear(0, D3DCLEAR_ZBUFFER).Fill(A, 1).Record(), true, false, false},
        {"depth read, not cleared", depthDraw(Frame().Clear(0).Fill(A, 1)), true, false, false},
        {"depth read and cleared", depthDraw(Frame().Clear(0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER).Fill(A, 1)), true,
         false, true},
        {"no depth buffer to read", depthDraw(Frame().Clear(0).Fill(A, 1)), false, false, true},
        {"stencil read, not cleared", stencilDraw(Frame().Clear(0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER).Fill(A, 1)),
         true, true, false},
        {"stencil read and cleared",
         stencilDraw(Frame().Clear(0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL).Fill(A, 1)), true, true,
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameIsSelfContained(c.frame, BUFFER, c.hasDepth, c.hasStencil), c.expected) << c.name;
}

}  // namespace
