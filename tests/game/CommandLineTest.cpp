/*
 * Checks the start-up's command-line parser, the screen layout that ApplyResolution derives for
 * each supported width, and the notice shown when a fullscreen mode is missing. Each parsed case
 * is checked field by field against a table row. The layout test sets global values and restores
 * 1024 x 768 before it ends, so later tests see the default.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/StartUp.h"

TEST(CommandLine, GrammarTable)
{
    struct Case {
        const char* text;
        bool launcher;
        int width;
        bool fullScreen;
        bool direct;
        const char* level;
        const char* song;
    };
    // Rows to note: "64" still opens the launcher, "5120T" expects width 512 and no fullscreen,
    // lowercase "1024t" is not fullscreen, and "-a$b" keeps "a$b" as the level while also giving
    // "b" as the song.
    const Case cases[] = {
        {"", true, 1024, false, false, "", ""},
        {"64", true, 1024, false, false, "", ""},
        {"1024T", false, 1024, true, false, "", ""},
        {"800F", false, 800, false, false, "", ""},
        {"640T", false, 640, true, false, "", ""},
        {"abc", false, 1024, false, false, "", ""},
        {"Tab", false, 1024, true, false, "", ""},
        {"5120T", false, 512, false, false, "", ""},
        {"1024t", false, 1024, false, false, "", ""},
        {"1024F -Base\\Robot.xml", false, 1024, false, true, "Base\\Robot.xml", ""},
        {"1024F -Base\\Robot.xml $x.wav", false, 1024, false, true, "Base\\Robot.xml", "x.wav"},
        {"1024F -a$b", false, 1024, false, true, "a$b", "b"},
        {"1024F $x.wav", false, 1024, false, false, "", "x.wav"},
        {"1024F -", false, 1024, false, true, "", ""},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.text);
        EXPECT_EQ(line.startLauncher, c.launcher) << c.text;
        // A launcher start leaves the other fields unspecified, so only the flag is compared.
        if (c.launcher)
            continue;
        EXPECT_EQ(line.width, c.width) << c.text;
        // Height always follows as width * 3 / 4, for example 800 gives 600.
        EXPECT_EQ(line.height, c.width * 3 / 4) << c.text;
        EXPECT_EQ(line.fullScreen, c.fullScreen) << c.text;
        EXPECT_EQ(line.directPlay, c.direct) << c.text;
        EXPECT_EQ(line.level, c.level) << c.text;
        EXPECT_EQ(line.song, c.song) << c.text;
    }
}

TEST(CommandLine, LayoutValuesForEveryWidth)
{
    struct Case {
        int width;
        int cell;
        int timerOffset;
        ScreenPoint preview;
        ScreenPoint board;
    };
    // Each value is the 1024 layout scaled by width / 1024 and rounded to nearest. For 800 the
    // scale is 0.78125, so the cell is 31.25 and becomes 31, and the board's y is 468.75 and
    // becomes 469.
    const Case cases[] = {
        {512, 20, 20, {10, 40}, {90, 300}},
        {640, 25, 25, {13, 50}, {113, 375}},
        {800, 31, 31, {16, 63}, {141, 469}},
        {1024, 40, 40, {20, 80}, {180, 600}},
    };
    for (const Case& c : cases) {
        ApplyResolution(c.width, c.width * 3 / 4);
        EXPECT_EQ(ScreenHeight, c.width * 3 / 4);
        EXPECT_FLOAT_EQ(ResolutionScale, c.width / 1024.0f);
        EXPECT_EQ(CellWidth, c.cell) << c.width;
        EXPECT_EQ(CellHeight, c.cell) << c.width;
        EXPECT_EQ(TimerImageOffset, c.timerOffset) << c.width;
        EXPECT_EQ(PreviewOrigin.x, c.preview.x) << c.width;
        EXPECT_EQ(PreviewOrigin.y, c.preview.y) << c.width;
        EXPECT_EQ(BoardOrigin.x, c.board.x) << c.width;
        EXPECT_EQ(BoardOrigin.y, c.board.y) << c.width;
    }
    // The layout values are globals, so the default resolution is put back here.
    ApplyResolution(1024, 768);
}

TEST(CommandLine, FullScreenNoticeNamesTheMode)
{
    EXPECT_EQ(FullScreenMissingText(800),
              "This computer does not support a fullscreen video mode of 800 x 600 as required for "
              "\"Medium Resolution\". \nPlease try an alternative resolution or running in a desktop window.");
    // At width 512 the expected text gives no mode size and no resolution name.
    EXPECT_EQ(FullScreenMissingText(512),
              "This computer does not support a fullscreen video mode as required. \nPlease try an "
              "alternative resolution or running in a desktop window.");
}
