// The comparison of new pixels with a kept picture: the tiles where a pixel
// really changed, as few rectangles, and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/d3d8/gl/PixelChanges.h"

namespace {

const LONG T = CPixelChanges::TILE;
// Not a whole number of tiles either way.
const LONG WIDTH = 5 * T + 7;
const LONG HEIGHT = 3 * T + 3;

// The rectangle's pixels of a whole picture, as the comparison takes them.
std::vector<uint32_t> Rows(const std::vector<uint32_t>& picture, const ScreenRect& r, bool bottomUp)
{
    std::vector<uint32_t> rows;
    const LONG h = r.y2 - r.y1;
    for (LONG i = 0; i < h; i++) {
        const LONG y = bottomUp ? r.y2 - 1 - i : r.y1 + i;
        rows.insert(rows.end(), picture.begin() + y * WIDTH + r.x1, picture.begin() + y * WIDTH + r.x2);
    }
    return rows;
}

bool Inside(const std::vector<ScreenRect>& rects, LONG x, LONG y)
{
    for (const ScreenRect& r : rects)
        if (x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2)
            return true;
    return false;
}

class PixelChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        picture.assign((size_t)(WIDTH * HEIGHT), 0xff102030u);
        changes.Reset(WIDTH, HEIGHT);
        Show({0, 0, WIDTH, HEIGHT});
        // A picture taken in for the first time counts as changed everywhere.
        const std::vector<ScreenRect> first = changes.TakeChanged();
        LONG area = 0;
        for (const ScreenRect& r : first)
            area += r.Area();
        EXPECT_EQ(area, WIDTH * HEIGHT);
    }

    void Show(const ScreenRect& r, bool bottomUp = false)
    {
        const std::vector<uint32_t> rows = Rows(picture, r, bottomUp);
        changes.Compare(r, rows.data(), bottomUp);
    }

    std::vector<uint32_t> picture;
    CPixelChanges changes;
};

TEST_F(PixelChangesTest, OnlyTheTilesOfChangedPixelsAreNamed)
{
    // Compared again unchanged: nothing.
    Show({0, 0, WIDTH, HEIGHT});
    EXPECT_TRUE(changes.TakeChanged().empty());

    // One pixel, then three in a column of tiles, then one in the ragged
    // corner tile; read bottom row first as GL gives them.
    const struct {
        std::vector<std::pair<LONG, LONG>> pixels;
        std::vector<ScreenRect> expected;
    } cases[] = {
        {{{T + 3, 2}}, {{T, 0, 2 * T, T}}},
        {{{2 * T, 0}, {2 * T + 5, T + 1}, {2 * T + 1, 2 * T + 2}}, {{2 * T, 0, 3 * T, 3 * T}}},
        {{{WIDTH - 1, HEIGHT - 1}}, {{5 * T, 3 * T, WIDTH, HEIGHT}}},
        {{{0, 0}, {T, 0}, {0, T}}, {{0, 0, 2 * T, T}, {0, T, T, 2 * T}}},
    };
    for (const auto& c : cases) {
        for (const auto& p : c.pixels)
            picture[(size_t)(p.second * WIDTH + p.first)] ^= 0x00010000u;
        Show({0, 0, WIDTH, HEIGHT}, true);
        const std::vector<ScreenRect> got = changes.TakeChanged();
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_TRUE(SameRect(got[i], c.expected[i])) << got[i].x1 << "," << got[i].y1 << " " << got[i].x2 << ","
                                                         << got[i].y2;
    }
    // What was taken is forgotten.
    EXPECT_TRUE(changes.TakeChanged().empty());
}

TEST_F(PixelChangesTest, PartsComparedAloneKeepTheWholePicture)
{
    std::mt19937 random(5u);
    for (int round = 0; round < 100; round++) {
        // Some pixels change; the parts compared cover them, in pieces.
        std::vector<std::pair<LONG, LONG>> changed;
        for (int k = 0; k < 1 + (int)(random() % 6); k++) {
            const LONG x = (LONG)(random() % WIDTH), y = (LONG)(random() % HEIGHT);
            picture[(size_t)(y * WIDTH + x)] += 1 + (uint32_t)(random() % 1000);
            changed.push_back({x, y});
        }
        const LONG split = (LONG)(random() % WIDTH);
        Show({0, 0, split, HEIGHT}, round % 2 == 0);
        Show({split, 0, WIDTH, HEIGHT}, round % 2 == 1);
        const std::vector<ScreenRect> got = changes.TakeChanged();
        for (const auto& p : changed)
            ASSERT_TRUE(Inside(got, p.first, p.second)) << "round " << round;
        // Every tile named holds a changed pixel, and no two rectangles overlap.
        for (size_t i = 0; i < got.size(); i++) {
            for (LONG ty = got[i].y1; ty < got[i].y2; ty += T) {
                for (LONG tx = got[i].x1; tx < got[i].x2; tx += T) {
                    bool any = false;
                    for (const auto& p : changed)
                        any = any || (p.first / T == tx / T && p.second / T == ty / T);
                    ASSERT_TRUE(any) << "round " << round;
                }
            }
            for (size_t j = i + 1; j < got.size(); j++)
                ASSERT_TRUE(Intersect(got[i], got[j]).Empty());
        }
        // The kept picture is the new one: the same pixels again are no change.
        Show({0, 0, WIDTH, HEIGHT});
        ASSERT_TRUE(changes.TakeChanged().empty()) << "round " << round;
    }
}

TEST_F(PixelChangesTest, ARectangleOutsideThePictureIsIgnored)
{
    const std::vector<uint32_t> rows((size_t)(4 * T * 4 * T), 0xffffffffu);
    changes.Compare({WIDTH - T, 0, WIDTH + 3 * T, 4 * T}, rows.data(), false);
    changes.Compare({-1, 0, 4 * T - 1, 4 * T}, rows.data(), false);
    EXPECT_TRUE(changes.TakeChanged().empty());
}

}  // namespace
