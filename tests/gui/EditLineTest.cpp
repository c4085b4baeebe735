// The edit line: typing and editing keys, the character limit, caret
// placement by clicks and at scale, password masks, read-only lines, Enter,
// text written from outside and a line without any font.
#include <gtest/gtest.h>

#include "gui/Image.h"
#include "gui/controls/EditLine.h"
#include "tests/support/GuiStack.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/LogCapture.h"

using testsupport::GuiStack;

namespace {

// Each test builds a fresh form on a ready GUI stack. Line places a 200-by-24 edit line at x 100
// in the Fixed font, so caret positions below grow by 10 per glyph.
class EditLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stack.Ready());
        form.reset(new CForm());
    }
    // The extra attributes are added to the tag, so an empty string gives the defaults.
    std::unique_ptr<CEditLine> Line(const std::string& attributes)
    {
        return formtest::LoadControl<CEditLine>(
            "<Control type=\"EDITLINE\" name=\"Input\" x=\"100\" y=\"10\" width=\"200\" height=\"24\" font=\"Fixed\" " +
                attributes + "/>",
            form.get());
    }
    GuiStack stack;
    std::unique_ptr<CForm> form;
};

}  // namespace

TEST_F(EditLineTest, TypingScript)
{
    auto line = Line("");
    formtest::EventLog events;
    events.Attach(line.get());
    // The click gives the line focus. Without focus the line ignores typed characters, as the
    // outside press in ClicksAndCaretPositions shows.
    ASSERT_TRUE(line->OnMouseDown(150, 20));
    struct Step {
        char kind;  // c: character, k: key
        int code;
        const char* text;
        int caret;
    };
    // Each step feeds one character or key code, then checks the resulting text and caret. The
    // keys are known here only by their effect: 36 sends the caret to 0 and 46 deletes the
    // character after it. Character 8 deletes the one before, 9 and 200 are dropped, and 159 is
    // inserted.
    const Step script[] = {
        {'c', 'a', "a", 1},  {'c', 'b', "ab", 2},      {'c', 8, "a", 1},     {'k', 36, "a", 0},
        {'k', 46, "", 0},    {'c', 8, "", 0},          {'c', 9, "", 0},      {'c', 200, "", 0},
        {'c', 'x', "x", 1},  {'c', 'y', "xy", 2},      {'k', 37, "xy", 1},   {'c', 'z', "xzy", 2},
        {'k', 35, "xzy", 3}, {'k', 39, "xzy", 3},      {'k', 36, "xzy", 0},  {'k', 37, "xzy", 0},
        {'k', 46, "zy", 0},  {'k', 65, "zy", 0},       {'c', 159, "\x9fzy", 1},
    };
    for (const Step& s : script) {
        if (s.kind == 'c')
            line->OnChar(s.code);
        else
            line->OnKeyUp(s.code);
        EXPECT_EQ(line->m_text, s.text) << s.kind << " " << s.code;
        EXPECT_EQ(line->GetCaretIndex(), s.caret) << s.kind << " " << s.code;
    }
    // EVENT_CHANGED fires only when the text really changes. The nine edits are a, b, the first 8,
    // the first 46, x, y, z, the second 46 and 159. Caret moves and edits on an empty line raise
    // nothing.
    int changed = 0;
    for (int e : events.Numbers()) changed += e == EVENT_CHANGED;
    EXPECT_EQ(changed, 9);
}

TEST_F(EditLineTest, MaxChars)
{
    // Seventy characters are typed for each case. A missing, zero or 300 limit falls back to 64
    // and 3 is kept. A limit of -1 is reported as is but lets no character in.
    const struct {
        const char* attribute;
        int limit;
        size_t typed;
    } cases[] = {{"", 64, 64}, {"maxchars=\"0\"", 64, 64}, {"maxchars=\"300\"", 64, 64},
                 {"maxchars=\"3\"", 3, 3}, {"maxchars=\"-1\"", -1, 0}};
    for (const auto& c : cases) {
        auto line = Line(c.attribute);
        EXPECT_EQ(line->GetMaxChars(), c.limit) << c.attribute;
        line->OnMouseDown(150, 20);
        for (int i = 0; i < 70; ++i) line->OnChar('q');
        EXPECT_EQ(line->m_text.size(), c.typed) << c.attribute;
    }
}

TEST_F(EditLineTest, ClicksAndCaretPositions)
{
    auto line = Line("");
    line->SetText("abc");
    // With "abc" at x 100, a click must land more than one glyph width (10) past the left edge to
    // pass a glyph. A click at 110 stays at 0, 111 moves to 1, and 200 is clamped to the text
    // length 3.
    const struct {
        int x;
        int caret;
    } clicks[] = {{105, 0}, {110, 0}, {111, 1}, {121, 2}, {200, 3}};
    for (const auto& c : clicks) {
        ASSERT_TRUE(line->OnMouseDown(c.x, 20));
        EXPECT_EQ(line->GetCaretIndex(), c.caret) << "x " << c.x;
    }
    // HOME and then two RIGHTs put the caret after two glyphs: 99 + 2 * 10 = 119.
    line->OnKeyUp(EDITLINE_KEY_HOME);
    line->OnKeyUp(EDITLINE_KEY_RIGHT);
    line->OnKeyUp(EDITLINE_KEY_RIGHT);
    EXPECT_EQ(line->GetCaretX(), 119);

    line->Scale(1.5f);  // the line is now at 150 .. 450
    ASSERT_EQ(line->GetLeft(), 150);
    // Scaling widens glyphs to 15. A click at 165 (15 past the left edge) still gives 0 and 166
    // gives 1. One RIGHT then puts the caret at 149 + 2 * 15 = 179.
    line->OnMouseDown(165, 20);
    EXPECT_EQ(line->GetCaretIndex(), 0);
    line->OnMouseDown(166, 20);
    EXPECT_EQ(line->GetCaretIndex(), 1);
    line->OnKeyUp(EDITLINE_KEY_RIGHT);
    EXPECT_EQ(line->GetCaretX(), 179);

    // A press outside takes the focus away.
    EXPECT_FALSE(line->OnMouseDown(10, 200));
    EXPECT_FALSE(line->HasFocus());
    // Without focus the character is ignored.
    line->OnChar('z');
    EXPECT_EQ(line->m_text, "abc");
}

TEST_F(EditLineTest, PasswordMasks)
{
    // Both "True" and "t" count as true, with and without a mask attribute. The image holds
    // GetMask once for each of the eleven letters.
    for (const char* attributes : {"password=\"True\"", "password=\"t\" mask=\"35\""}) {
        auto line = Line(attributes);
        ASSERT_TRUE(line->IsPassword());
        line->SetText("secret word");
        line->OnMouseDown(105, 20);
        EXPECT_EQ(line->GetCaretIndex(), 0);
        EXPECT_EQ(line->GetCaretX(), 99 + 110);  // after the eleventh mask
        EXPECT_EQ(line->GetTextImage()->GetText(), std::string(11, static_cast<char>(line->GetMask())));
    }
    EXPECT_FALSE(Line("password=\"false\"")->IsPassword());
}

TEST_F(EditLineTest, ReadOnlyLineRaisesNothing)
{
    auto line = Line("readonly=\"True\"");
    formtest::EventLog events;
    events.Attach(line.get());
    // A read-only line claims no mouse input, so it never takes focus. Neither typing nor Enter
    // changes its text or raises an event.
    EXPECT_FALSE(line->OnMouseMove(150, 20));
    EXPECT_FALSE(line->OnMouseDown(150, 20));
    line->OnChar('a');
    line->OnKeyUp(EDITLINE_KEY_ENTER);
    EXPECT_TRUE(events.events.empty());
    EXPECT_TRUE(line->m_text.empty());
}

TEST_F(EditLineTest, EnterOnAnEmptyLineRaisesAndDropsTheFocus)
{
    auto line = Line("");
    formtest::EventLog events;
    events.Attach(line.get());
    line->OnMouseDown(150, 20);
    line->OnKeyUp(EDITLINE_KEY_ENTER);
    // Enter on an empty line raises only EVENT_ENTER_KEY, with no EVENT_CHANGED.
    EXPECT_EQ(events.Numbers(), (std::vector<int>{EVENT_ENTER_KEY}));
    EXPECT_FALSE(line->HasFocus());
}

TEST_F(EditLineTest, TextFromOutsideKeepsTheCaretInside)
{
    auto line = Line("");
    line->OnMouseDown(150, 20);
    // SetText puts the caret back at 0 even while the line has focus.
    line->SetText("hello");
    EXPECT_EQ(line->GetCaretIndex(), 0);
    line->OnKeyUp(EDITLINE_KEY_END);
    // Writing m_text directly leaves the caret at 5, and RebuildText clamps it to the new length
    // 2. The backspace then removes "i", the delete at the end removes nothing, and the image
    // follows the text.
    line->m_text = "hi";
    line->RebuildText();
    EXPECT_EQ(line->GetCaretIndex(), 2);
    line->OnChar(8);
    line->OnKeyUp(EDITLINE_KEY_DELETE);
    EXPECT_EQ(line->m_text, "h");
    EXPECT_EQ(line->GetTextImage()->GetText(), "h");
}

// Without any font the line still edits its text. It builds no text image and keeps the caret at
// 99 whatever the text, and Render is called with no image.
TEST(EditLineNoFont, DrawsAndMeasuresNothing)
{
    imagetest::GraphicsStack graphics;
    ASSERT_TRUE(graphics.Ready());
    testsupport::LogCapture log;
    CForm form;
    auto line = formtest::LoadControl<CEditLine>(
        "<Control type=\"EDITLINE\" name=\"Input\" x=\"100\" y=\"10\" width=\"200\" height=\"24\" font=\"None\"/>",
        &form);
    EXPECT_TRUE(log.Contains("CGUISystem::CEditLine : Could not find font (None) or default font"));
    line->SetText("abc");
    EXPECT_EQ(line->GetTextImage(), nullptr);
    ASSERT_TRUE(line->OnMouseDown(150, 20));
    line->OnChar('d');
    EXPECT_EQ(line->m_text, "abcd");
    EXPECT_EQ(line->GetCaretX(), 99);
    line->Render();
}
