// Cutting a text to the room of its label: the cut is byte for byte the one
// that measured every shorter start anew (tests/support/OldTextCut.h), over
// a table of texts, rooms and scales with blanks, glyphs of no or negative
// advance and sums past the int range; and it asks the font for at most two
// advances per character, however long the text. Breaking a text into
// lines: where the lines break and how a text too long for them is cut, the
// rules every break keeps over the same awkward glyphs, and one advance per
// character however long the text.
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

    // A font whose characters all advance 10 pixels.
    void LoadEvenFont()
    {
        std::string body;
        for (int id = 32; id < 127; ++id)
            body += "<char id='" + std::to_string(id) + "' x='0' y='0' width='4' height='10'/><spacing id='" +
                    std::to_string(id) + "' a='0' b='10' c='0'/>";
        m_folder.WritePng("Even.png", 64, 64);
        m_folder.Write("Even.xml", "<font>" + body + "</font>");
        testsupport::LogCapture quiet;
        m_even.Load(m_folder.File("Even.png").c_str());
    }

    imagetest::GraphicsStack m_stack;
    testsupport::ScratchDirectory m_folder;
    CFont m_font;
    CFont m_even;
};

std::string Joined(const std::vector<std::string>& lines, size_t count)
{
    std::string joined;
    for (size_t i = 0; i < count && i < lines.size(); ++i) joined += lines[i];
    return joined;
}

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

TEST_F(TextFitTest, LinesBreakAfterABlankOrASlashAndATextTooLongKeepsItsEnd)
{
    LoadEvenFont();
    ASSERT_EQ(m_even.GetTextWidth("abcdefghij", 1.0f), 100);
    struct Case {
        const char* text;
        float scale;
        int room;
        size_t maxLines;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits", 1.0f, 100, 5, {"fits"}},
        {"", 1.0f, 100, 5, {""}},
        {"abcdefghij", 1.0f, 100, 5, {"abcdefghij"}},
        {"abcdefghij", 1.0f, 100, 0, {}},
        // After the last blank or slash that leaves a line within the room.
        {"Folder: /home/al/Plindor", 1.0f, 100, 5, {"Folder: /", "home/al/", "Plindor"}},
        {"Reason: Not a directory", 1.0f, 100, 5, {"Reason: ", "Not a ", "directory"}},
        // A word longer than a line is cut where the room runs out, and a
        // slash that would be a line alone is no place to break.
        {"abcdefghijklmnopqrstuvwxy", 1.0f, 100, 5, {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"/abcdefghijklm", 1.0f, 100, 5, {"/abcdefghi", "jklm"}},
        // The room is that of the text at the scale; a character wider than
        // the room has a line of its own.
        {"abcdefg", 2.0f, 100, 5, {"abcde", "fg"}},
        {"ab", 20.0f, 100, 5, {"a", "b"}},
        // More than the lines allow: the last one holds "..." and the end,
        // from its first name or word.
        {"abcdefghijklmnopqrstuvwxy", 1.0f, 100, 2, {"abcdefghij", "...stuvwxy"}},
        {"/home/al/games/plindor/levels", 1.0f, 100, 2, {"/home/al/", ".../levels"}},
        {"a/b/c/d/e/f/g/h/i/j/k/l/m/n/o", 1.0f, 100, 1, {".../m/n/o"}},
        {"Reason: the disk is quite full", 1.0f, 100, 1, {"...full"}},
        // Room for the mark alone, or for nothing.
        {"abcdefghijklmnopqrstuvwxy", 1.0f, 30, 1, {"..."}},
        {"abcdefghijklmnopqrstuvwxy", 1.0f, 29, 1, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " scale " + std::to_string(c.scale) + " room " + std::to_string(c.room) +
                     " lines " + std::to_string(c.maxLines));
        EXPECT_EQ(BreakIntoLines(m_even, c.text, c.scale, c.room, c.maxLines), c.lines);
    }
}

// Over glyphs of no, negative and huge advance, every room and a few line
// counts: the lines are never more than allowed, each fits the room (but a
// lone character too wide for it), a line ends at a blank or slash unless
// it holds none or one more character would not fit, and the lines put
// together are the text, or its start and then "..." and its end.
TEST_F(TextFitTest, EveryBreakKeepsItsRules)
{
    const std::vector<std::string> texts = {
        "",
        "a",
        "   ",
        "hello world",
        "/home/someone/a rather long/folder name/Plindor",
        "two  blanks   and three   ",
        "zzz zzz",
        "ab~~~~cd~~ef gh/ij~~kl",
        "~~~~~~~~",
        "so###far and # away",
        "a long title that goes on and on with words of every kind in it",
    };
    int checked = 0;
    for (const std::string& text : texts) {
        for (float scale : {1.0f, 0.78125f, 2.0f}) {
            for (size_t maxLines : {1u, 2u, 3u, 5u}) {
                for (int room = -4; room <= 160; room += 3) {
                    SCOPED_TRACE("text \"" + text + "\" scale " + std::to_string(scale) + " lines " +
                                 std::to_string(maxLines) + " room " + std::to_string(room));
                    const std::vector<std::string> lines = BreakIntoLines(m_font, text, scale, room, maxLines);
                    ASSERT_GE(lines.size(), 1u);
                    ASSERT_LE(lines.size(), maxLines);
                    const bool cut = Joined(lines, lines.size()) != text;
                    const size_t whole = cut ? lines.size() - 1 : lines.size();
                    size_t at = 0;
                    for (size_t i = 0; i < whole; ++i) {
                        const std::string& line = lines[i];
                        ASSERT_EQ(text.compare(at, line.size(), line), 0) << "line " << i;
                        at += line.size();
                        if (line.size() > 1) {
                            EXPECT_LE(m_font.GetTextWidth(line, scale), room) << line;
                        }
                        if (at == text.size() || line.size() < 2) continue;
                        const bool atBreak = line.back() == ' ' || line.back() == '/';
                        const bool holdsBreak = line.find_first_of(" /", 1) != std::string::npos;
                        const bool full = m_font.GetTextWidth(line + text[at], scale) > room;
                        EXPECT_TRUE(atBreak || (full && !holdsBreak)) << "line " << i << ": " << line;
                    }
                    if (cut) {
                        const std::string& last = lines.back();
                        if (!last.empty()) {
                            ASSERT_EQ(last.compare(0, 3, "..."), 0) << last;
                            EXPECT_LE(m_font.GetTextWidth(last, scale), room) << last;
                            const std::string end = last.substr(3);
                            ASSERT_LE(at + end.size(), text.size()) << last;
                            EXPECT_EQ(text.compare(text.size() - end.size(), end.size(), end), 0) << last;
                        }
                    }
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 5000);
}

TEST_F(TextFitTest, BreakingALongTextAsksForOneAdvancePerCharacter)
{
    std::string text;
    while (text.size() < 200000) text += "/a user level/whose folder goes on ";
    for (int room : {0, 120, 1 << 30})
        for (size_t maxLines : {1u, 5u, 1000u}) {
            CountingFont counting{m_font};
            const std::vector<std::string> lines = BreakIntoLinesWith(counting, text, 1.0f, room, maxLines);
            EXPECT_LE(counting.calls, static_cast<long long>(text.size()) + 3) << room << " " << maxLines;
            EXPECT_LE(lines.size(), maxLines);
        }
}

}  // namespace
