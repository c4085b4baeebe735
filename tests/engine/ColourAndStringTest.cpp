/*
 * Table-driven checks of colour-text parsing and of the string cut, insert and delete helpers,
 * each case giving its input beside the expected result. Together they fix how out-of-range
 * positions and counts are clamped or ignored, and how unusual characters in a colour are read.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Colour.h"
#include "engine/StringHelpers.h"

TEST(ParseColour, Table)
{
    struct Case {
        const char* text;
        uint32_t expected;
    };
    // Eight hex digits after the two-character prefix are read as red, green, blue and alpha, and
    // returned with alpha on top: 0xFF0000FF gives 0xFFFF0000. Null gives 0xCCCCCCFF, and short or
    // empty text gives 0xFFFFFFFF.
    const Case cases[] = {
        {nullptr, 0xCCCCCCFFu},
        {"0xFF00", 0xFFFFFFFFu},
        {"", 0xFFFFFFFFu},
        {"0xFF0000FF", 0xFFFF0000u},
        {"0x00FF0080", 0x8000FF00u},
        {"0xff0000ff", 0xFFFF0000u},
        {"0x00ff0080", 0x8000FF00u},
        {"zzFF0000FF", 0xFFFF0000u},          // the prefix is not looked at
        {"0xFF0000FF123", 0xFFFF0000u},       // beyond the tenth ignored
        {"0xQRSTUVWX", 0x78123456u},          // Q..X lowered by 32 are the digits 1..8
        {"0xPPPPPPPP", 0x00000000u},          // P counts as 0
        {"0xgggggggg", 0x00000000u},          // small letters after f count 0
        {"0x\xC0\xC0\xC0\xC0\xC0\xC0\xC0\xC0", 0x00000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseColour(c.text), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(StringHelpers, CutTable)
{
    const std::string abc = "abc";
    EXPECT_EQ(StrRight(abc, 5), "abc");
    EXPECT_EQ(StrRight(abc, 2), "bc");
    EXPECT_EQ(StrRight(abc, 0), "");
    // Counts past the length clamp to it, and zero or negative counts give an empty result.
    EXPECT_EQ(StrRight(abc, -3), "");
    EXPECT_EQ(StrLeft(abc, 0), "");
    EXPECT_EQ(StrLeft(abc, 2), "ab");
    EXPECT_EQ(StrLeft(abc, 99), "abc");
    EXPECT_EQ(StrMid(abc, 1, 5), "bc");
    EXPECT_EQ(StrMid(abc, 3, 1), "");
    // Start -2 with length 3 covers only index 0, giving a. A huge length clamps without
    // overflowing.
    EXPECT_EQ(StrMid(abc, -2, 3), "a");
    EXPECT_EQ(StrMid(abc, 1, 0), "");
    EXPECT_EQ(StrMid(abc, 1, 2147483647), "bc");
    EXPECT_EQ(StrMid(std::string(), 0, 4), "");
}

TEST(StringHelpers, InsertAndDeleteTable)
{
    struct Insert {
        const char* start;
        int pos;
        const char* expected;
    };
    // Positions clamp to the range 0 to the string length, so 7 appends and -4 prepends.
    const Insert inserts[] = {
        {"ac", 1, "abc"}, {"ac", 2, "acb"}, {"ac", 7, "acb"}, {"ac", 0, "bac"}, {"ac", -4, "bac"}, {"", 0, "b"},
    };
    for (const Insert& c : inserts) {
        std::string s = c.start;
        StrInsert(s, c.pos, "b");
        EXPECT_EQ(s, c.expected) << c.start << " at " << c.pos;
    }
    struct Delete {
        const char* start;
        int pos;
        const char* expected;
    };
    // Positions outside the string leave it unchanged.
    const Delete deletes[] = {
        {"abc", 0, "bc"}, {"abc", 1, "ac"}, {"abc", 2, "ab"}, {"abc", 3, "abc"},
        {"abc", -1, "abc"}, {"", 0, ""}, {"", -1, ""}, {"a", 0, ""},
    };
    for (const Delete& c : deletes) {
        std::string s = c.start;
        StrDelete(s, c.pos);
        EXPECT_EQ(s, c.expected) << c.start << " at " << c.pos;
    }
}
