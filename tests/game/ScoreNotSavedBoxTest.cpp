// The lines of the box that says a score could not be saved, in a font
// whose characters all advance 10 pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ScoreNotSavedBox.h"
#include "render/Font.h"
#include "render/GraphicsManager.h"
#include "tests/support/GuiStack.h"

TEST(ScoreNotSavedBox, TextIsBrokenIntoLinesThatFitTheWidth)
{
    testsupport::GuiStack stack;
    if (!stack.Ready())
        GTEST_SKIP() << "no graphics device";
    const CFont* font = IGraphicsManager::GetDefaultFont();
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GetTextWidth("abcdefghij", 1.0f), 100);
    struct Case {
        const char* text;
        float scale;
        size_t maxLines;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits", 1.0f, 5, {"fits"}},
        {"", 1.0f, 5, {""}},
        {"abcdefghij", 1.0f, 5, {"abcdefghij"}},
        // After the last space or slash that leaves a line within the width.
        {"Folder: /home/al/Plindor", 1.0f, 5, {"Folder: /", "home/al/", "Plindor"}},
        {"Reason: Not a directory", 1.0f, 5, {"Reason: ", "Not a ", "directory"}},
        // A word longer than a line is cut where the width runs out.
        {"abcdefghijklmnopqrstuvwxy", 1.0f, 5, {"abcdefghij", "klmnopqrst", "uvwxy"}},
        // The width is that of the text at the scale.
        {"abcdefg", 2.0f, 5, {"abcde", "fg"}},
        // More than the lines allow: the last one cut and ended by dots.
        {"abcdefghijklmnopqrstuvwxy", 1.0f, 2, {"abcdefghij", "klmnopq..."}},
        {"a/b/c/d/e/f/g/h/i/j/k/l/m/n/o", 1.0f, 1, {"a/b/c/d..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BreakIntoLines(c.text, *font, c.scale, 100, c.maxLines), c.lines);
    }
}
