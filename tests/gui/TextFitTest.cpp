// Cutting a text to the room of its label: the cut is byte for byte the one
// that measured every shorter start anew (tests/support/OldTextCut.h), over
// a table of texts, rooms and scales with blanks, glyphs of no or negative
// advance and sums past the int range; and it asks the font for at most two
// advances per character, however long the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/TextFit.h"
#include "render/Font.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OldTextCut.h"
#include "tests/support/ScratchDirectory.h"

namespace {

// A font over the real one that counts the advances it is asked for.
struct CountingFont {
    const CFont& font;
    mutable long long calls = 0;
    int GetCharAdvance(unsigned char ch) const
    {
        ++calls;
        return font.GetCharAdvance(ch);
    }
};

class TextFitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_stack.Ready());
        // Advances: blank 4, '.' 3, letters 5 to 12, 'z' none, '~' back by 6,
        // '#' far too wide (a few of them pass the int range).
        std::string body;
        auto spacing = [&body](int id, int advance) {
            body += "<char id='" + std::to_string(id) + "' x='0' y='0' width='4' height='10'/>";
            body += "<spacing id='" + std::to_string(id) + "' a='0' b='" + std::to_string(advance) + "' c='0'/>";
        };
        spacing(' ', 4);
        spacing('.', 3);
        for (int c = 'a'; c < 'z'; ++c) spacing(c, 5 + (c - 'a') % 8);
        spacing('z', 0);
        spacing('~', -6);
        spacing('#', 1000000);
        m_folder.WritePng("Cut.png", 64, 64);
        m_folder.Write("Cut.xml", "<font>" + body + "</font>");
        testsupport::LogCapture quiet;
        m_font.Load(m_folder.File("Cut.png").c_str());
        ASSERT_EQ(m_font.GetCharAdvance('#'), 1000000);
    }

    imagetest::GraphicsStack m_stack;
    testsupport::ScratchDirectory m_folder;
    CFont m_font;
};

TEST_F(TextFitTest, TheCutIsTheOneThatMeasuredEveryStartAgain)
{
    const std::vector<std::string> texts = {
        "",
        "a",
        "...",
        "   ",
        "hello world",
        "two  blanks   and three   ",
        "a b c d e f g h",
        "zzz zzz",       // glyphs of no width
        "ab~~~~cd~~ef",  // glyphs that step back: widths rise and fall
        "~~~~~~~~",      // a text narrower than nothing
        "so###far",      // a few glyphs wider than any room
        "a long title that goes on and on with words of every kind in it",
    };
    const std::vector<float> scales = {1.0f, 1.5f, 0.625f, 2.0f, 0.78125f, 0.0f};
    int compared = 0;
    for (const std::string& text : texts) {
        for (float scale : scales) {
            // Every room from below nothing to past the whole text, and the
            // ends of the int range.
            std::vector<int> rooms = {-2147483647 - 1, 2147483647};
            const int whole = m_font.GetTextWidth(text, scale);
            const int top = whole < 40 ? 40 : (whole > 700 ? 700 : whole + 2);
            for (int room = -8; room <= top; ++room) rooms.push_back(room);
            for (int room : rooms) {
                ASSERT_EQ(CutTextToWidth(m_font, text, scale, room), testsupport::OldTextCut(m_font, text, scale, room))
                    << "text \"" << text << "\" scale " << scale << " room " << room;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 10000);

    // Starts whose advances add up past the int range measure as its end.
    const std::string wide = std::string(2200, '#') + " tail";
    ASSERT_EQ(m_font.GetTextWidth(wide, 1.0f), 2147483647);
    for (float scale : {1.0f, 0.5f})
        for (int room : {0, 9, 1000000, 2000000000, 2147483647})
            EXPECT_EQ(CutTextToWidth(m_font, wide, scale, room), testsupport::OldTextCut(m_font, wide, scale, room))
                << "scale " << scale << " room " << room;
}

TEST_F(TextFitTest, ALongTextAsksForAtMostTwoAdvancesPerCharacter)
{
    std::string text;
    while (text.size() < 200000) text += "a user level whose title goes on ";
    const struct {
        const char* name;
        int room;
    } cases[] = {{"nothing fits", 0}, {"only the mark fits", 9}, {"a short start fits", 120}, {"it all fits", 1 << 30}};
    for (const auto& c : cases) {
        CountingFont counting{m_font};
        const std::string cut = CutTextToWidthWith(counting, text, 1.0f, c.room);
        EXPECT_LE(counting.calls, 2 * static_cast<long long>(text.size()) + 3) << c.name;
        // The reference would take minutes here; the table above holds the
        // cut to it, this only to its shape.
        EXPECT_LE(m_font.GetTextWidth(cut, 1.0f), c.room) << c.name;
        if (cut.size() > 3 && cut != text) {
            EXPECT_EQ(cut.substr(cut.size() - 3), "...") << c.name;
            EXPECT_EQ(text.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0) << c.name;
        }
    }
}

}  // namespace
