// The message box: button sets and icons, lines kept from an earlier box,
// centring on a scaled screen, answering, and the failures that leave the
// box unshown.
#include <gtest/gtest.h>

#include "tests/support/GuiStack.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/LogCapture.h"

using testsupport::GuiStack;

namespace {

// Answers are recorded by a plain callback function, so the results go to a global, which SetUp
// clears before each test.
std::vector<int> g_answers;
void Answer(int result) { g_answers.push_back(result); }

// Shown flags of Yes, No, Cancel, Ok, EMark, QMark, Stop.
std::vector<bool> Shown(CGUISystem& gui)
{
    std::vector<bool> out;
    for (const char* name : {"Yes", "No", "Cancel", "Ok", "EMark", "QMark", "Stop"})
        out.push_back(gui.GetControl("Box", name)->IsVisible());
    return out;
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stack.Ready());
        // Each test starts with the box loaded from msgbox.xml on an 800 x 600 screen.
        ASSERT_TRUE(stack.Gui()->LoadMessageBox(testsupport::GuiFixture("msgbox.xml").c_str()));
        g_answers.clear();
    }
    GuiStack stack{800, 600};
};

}  // namespace

TEST_F(MessageBoxTest, ButtonSetsAndIcons)
{
    struct Case {
        int buttons;
        int icon;
        std::vector<bool> shown;
    };
    // Each row starts from the state the row before left; 0 and 4 change no
    // buttons, 0 and 5 no icons.
    const Case cases[] = {
        {MSGBOX_OK, MSGBOX_ICON_EXCLAMATION, {false, false, false, true, true, false, false}},
        {MSGBOX_YESNO, MSGBOX_ICON_QUESTION, {true, true, false, false, false, true, false}},
        {0, MSGBOX_ICON_STOP, {true, true, false, false, false, false, true}},
        {MSGBOX_YESNOCANCEL, 0, {true, true, true, false, false, false, true}},
        {4, MSGBOX_ICON_NONE, {true, true, true, false, false, false, false}},
        {MSGBOX_OK, 5, {false, false, false, true, false, false, false}},
    };
    for (const Case& c : cases) {
        // ShowMessageBox returns true for every row, including the values 4 and 5.
        EXPECT_TRUE(stack.Gui()->ShowMessageBox(Answer, c.buttons, c.icon, "T"));
        EXPECT_EQ(Shown(*stack.Gui()), c.shown) << "buttons " << c.buttons << " icon " << c.icon;
    }
}

TEST_F(MessageBoxTest, NullLinesKeepTheirTextAndANullTitleIsEmpty)
{
    ASSERT_TRUE(stack.Gui()->ShowMessageBox(Answer, MSGBOX_OK, MSGBOX_ICON_NONE, "First", "one", "two"));
    // The second call gives a null title and no second line: the title is emptied, Line1 takes the
    // new text, and Line2 keeps the earlier box's text.
    ASSERT_TRUE(stack.Gui()->ShowMessageBox(Answer, MSGBOX_OK, MSGBOX_ICON_NONE, nullptr, "uno"));
    EXPECT_EQ(stack.Gui()->GetControl("Box", "Title")->GetText(), "");
    EXPECT_EQ(stack.Gui()->GetControl("Box", "Line1")->GetText(), "uno");
    EXPECT_EQ(stack.Gui()->GetControl("Box", "Line2")->GetText(), "two");
}

TEST_F(MessageBoxTest, CentredOnAScaledScreen)
{
    stack.Gui()->SetScale(0.78125f);
    ASSERT_TRUE(stack.Gui()->ShowMessageBox(Answer, MSGBOX_OK, MSGBOX_ICON_NONE, "T"));
    CForm* box = stack.Form(stack.Gui()->GetMessageBoxForm());
    EXPECT_EQ(box->GetX(), 244);  // layout 312 = 800 / 0.78125 / 2 - 400 / 2
    EXPECT_EQ(box->GetY(), 222);  // layout 284 = 600 / 0.78125 / 2 - 200 / 2
    EXPECT_EQ(stack.Gui()->GetTopModal(), stack.Gui()->GetMessageBoxForm().index);
}

TEST_F(MessageBoxTest, OkHidesFirstThenAnswersOnce)
{
    ResourceHandle lower = stack.Load("lower.xml");
    // A lower form is shown first, so the box opens over another form.
    stack.Gui()->ShowFormAt(lower, 0, 0, false);
    ASSERT_TRUE(stack.Gui()->ShowMessageBox(Answer, MSGBOX_OK, MSGBOX_ICON_EXCLAMATION, "T", "line"));
    CForm* box = stack.Form(stack.Gui()->GetMessageBoxForm());
    // The click lands at offset (350, 180) inside the box; the recorded OK answer shows that it
    // hits the Ok button.
    const int x = box->GetX() + 350;
    const int y = box->GetY() + 180;
    GuiStack::Click(x, y);
    EXPECT_EQ(g_answers, (std::vector<int>{MSGBOX_RESULT_OK}));
    EXPECT_FALSE(box->IsVisible());
    // After answering, the box is hidden and the top modal is cleared to -1.
    EXPECT_EQ(stack.Gui()->GetTopModal(), -1);

    // The closed box is still the active form: it must not answer again.
    GuiStack::Down();
    GuiStack::Up();
    EXPECT_EQ(g_answers.size(), 1u);
}

TEST_F(MessageBoxTest, FailuresLeaveTheBoxUnshown)
{
    testsupport::LogCapture log;
    CGUISystem bare;  // not the instance; has no box
    EXPECT_FALSE(bare.ShowMessageBox(Answer, MSGBOX_OK, MSGBOX_ICON_NONE, "T"));
    EXPECT_TRUE(log.Contains("CGUISystem: User asked for a Message box before valid form was loaded.\n"));
    bare.HideMessageBox();
    EXPECT_TRUE(log.Contains("CGUISystem: User tried to hide a Message box before valid form was loaded.\n"));

    // msgbox-nocancel.xml lacks a Cancel button, and loading it replaces the first box, whose Ok
    // control is then gone.
    ASSERT_TRUE(stack.Gui()->LoadMessageBox(testsupport::GuiFixture("msgbox-nocancel.xml").c_str()));
    EXPECT_EQ(stack.Gui()->GetControl("Box", "Ok"), nullptr);  // the first box was unloaded
    // Showing fails and logs the same error on every try, not only the first.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(stack.Gui()->ShowMessageBox(Answer, MSGBOX_OK, MSGBOX_ICON_NONE, "T"));
        EXPECT_TRUE(log.Contains("CGUISytem: message box error; No 'Cancel' button"));
    }
    EXPECT_FALSE(stack.Form(stack.Gui()->GetMessageBoxForm())->IsVisible());
    // A failed load leaves no box: the handle index becomes -1.
    EXPECT_FALSE(stack.Gui()->LoadMessageBox(testsupport::GuiFixture("missing.xml").c_str()));
    EXPECT_EQ(stack.Gui()->GetMessageBoxForm().index, -1);
}
