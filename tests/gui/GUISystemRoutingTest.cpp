// Mouse and keyboard routing through the GUI's window hook: modal forms, the
// hover hand-over between forms, the active form and its releases, typing
// under a modal form, and the system cursor over the window frame.
#include <gtest/gtest.h>

#include "gui/controls/EditLine.h"
#include "tests/support/GuiStack.h"
#include "tests/gui/FormTestSupport.h"

using testsupport::GuiStack;
using formtest::EventLog;

namespace {

// Each test gets a fresh GuiStack with the lower, upper and modal forms loaded but not shown, and
// one event log hooked to the three named controls. Each test then shows only the forms it needs.
class GUIRouting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here stops SetUp, and gtest then skips the test body, so no test runs
        // against a stack that failed to start.
        ASSERT_TRUE(stack.Ready());
        lower = stack.Load("lower.xml");
        upper = stack.Load("upper.xml");
        modal = stack.Load("modal.xml");
        ASSERT_TRUE(lower.valid && upper.valid && modal.valid);
        low = stack.Gui()->GetControl("Lower", "low");
        up = stack.Gui()->GetControl("Upper", "up");
        mod = stack.Gui()->GetControl("Modal", "mod");
        events.Attach(low);
        events.Attach(up);
        events.Attach(mod);
    }

    // Returns every event logged since the last call and empties the log, so each check sees only
    // what its own step caused. Tests call it once right after showing forms to throw away
    // whatever showing produced.
    std::vector<std::pair<std::string, int>> Take()
    {
        auto out = events.events;
        events.Clear();
        return out;
    }

    GuiStack stack;
    ResourceHandle lower, upper, modal;
    CControl* low = nullptr;
    CControl* up = nullptr;
    CControl* mod = nullptr;
    EventLog events;
};

using Events = std::vector<std::pair<std::string, int>>;

}  // namespace

TEST_F(GUIRouting, ModalFormTakesEveryPressButBelowStillHovers)
{
    stack.Gui()->ShowFormAt(lower, 0, 0, false);
    stack.Gui()->ShowFormAt(modal, 0, 0, true);
    // Drops the events from showing the two forms, so the first check starts from an empty log.
    Take();

    // Over the lower form's button, far from the modal form.
    GuiStack::Move(50, 50);
    // Hover still reaches the control under the modal form when the pointer is away from the modal
    // form.
    EXPECT_EQ(Take(), (Events{{"low", EVENT_MOUSE_ENTER}}));
    GuiStack::Down();
    GuiStack::Up();
    // The press and release under a modal form produce no events, and the lower button is not left
    // pressed.
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(low->IsPressed());

    // (550, 520) lies over the modal form's control, which gets enter, pressed and clicked in that
    // order.
    GuiStack::Click(550, 520);
    // The modal form took the position, so the forms below hear nothing.
    EXPECT_EQ(Take(), (Events{{"mod", EVENT_MOUSE_ENTER},
                              {"mod", EVENT_PRESSED},
                              {"mod", EVENT_CLICKED}}));
}

TEST_F(GUIRouting, HigherFormTakesThePositionAndTheLowerControlLeaves)
{
    stack.Gui()->ShowFormAt(lower, 0, 0, false);
    stack.Gui()->ShowFormAt(upper, 0, 0, false);
    // The back of the z-order is the topmost form, which is the one shown last.
    ASSERT_EQ(stack.Gui()->GetZOrder().back(), upper.index);
    Take();

    GuiStack::Move(50, 20);
    EXPECT_EQ(Take(), (Events{{"low", EVENT_MOUSE_ENTER}}));
    GuiStack::Move(150, 75);  // both buttons lie here; the upper form is on top
    // The new control's enter is logged before the old control's leave.
    EXPECT_EQ(Take(), (Events{{"up", EVENT_MOUSE_ENTER}, {"low", EVENT_MOUSE_LEAVE}}));
}

TEST_F(GUIRouting, ReleaseAfterAnotherFormBecameActiveReachesNoOne)
{
    // Lower is shown second, so its button gets the press and becomes the captured control of its
    // form.
    stack.Gui()->ShowFormAt(upper, 0, 0, false);
    stack.Gui()->ShowFormAt(lower, 0, 0, false);
    GuiStack::Move(50, 20);
    GuiStack::Down();
    ASSERT_TRUE(low->IsPressed());
    ASSERT_EQ(stack.Form(lower)->GetCaptured(), low);
    Take();

    // Activating the other form drops the lower form's capture, so the release below has no
    // captured control to finish a click on.
    stack.Gui()->ActivateForm(stack.Form(upper));
    EXPECT_EQ(stack.Gui()->GetActiveForm(), stack.Form(upper));
    EXPECT_EQ(stack.Form(lower)->GetCaptured(), nullptr);
    GuiStack::Up();
    // Any leave or release events may appear; the only requirement is that none of them is a
    // click.
    for (const auto& e : Take()) EXPECT_NE(e.second, EVENT_CLICKED) << e.first;
}

TEST_F(GUIRouting, PressBeforeAnyMoveLiesOffEveryForm)
{
    stack.Gui()->ShowFormAt(lower, 0, 0, false);
    // With lower deactivated, no form is active, and the mouse has not moved from its start
    // position.
    stack.Gui()->DeactivateForm(stack.Form(lower));
    Take();
    EXPECT_EQ(stack.Gui()->GetMouseX(), GUI_MOUSE_START);
    EXPECT_EQ(stack.Gui()->GetMouseY(), GUI_MOUSE_START);
    // A press at the start position hits no form, so it neither logs anything nor reactivates
    // lower.
    GuiStack::Down();
    GuiStack::Up();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(stack.Gui()->GetActiveForm(), nullptr);
}

TEST_F(GUIRouting, ActiveFormIsAskedOnceAPress)
{
    stack.Gui()->ShowFormAt(lower, 0, 0, false);
    Take();
    // One click gives exactly one enter, one pressed and one clicked, so the press is not
    // delivered twice.
    GuiStack::Click(50, 20);
    EXPECT_EQ(Take(), (Events{{"low", EVENT_MOUSE_ENTER}, {"low", EVENT_PRESSED}, {"low", EVENT_CLICKED}}));
}

TEST_F(GUIRouting, MouseCoordinatesUnpackAsTheWindowPacksThem)
{
    // The check expects the x word back as 65535 while the y word comes back as -3.
    GuiStack::Send(WM_MOUSEMOVE, 0, GuiStack::Point(65535, -3));
    EXPECT_EQ(stack.Gui()->GetMouseX(), 65535);
    EXPECT_EQ(stack.Gui()->GetMouseY(), -3);
}

TEST_F(GUIRouting, FormsOutsideTheSlotTableAreNeverActivated)
{
    // This form was never loaded through the GUI, so it has no slot and its index is -1, the same
    // as for nullptr.
    CForm stranger;
    stack.Gui()->ShowFormAt(lower, 0, 0, false);
    EXPECT_EQ(stack.Gui()->GetFormIndex(&stranger), -1);
    EXPECT_EQ(stack.Gui()->GetFormIndex(nullptr), -1);
    // Activation ignores a form without a slot: the active form stays lower, and the z-order keeps
    // its three entries.
    stack.Gui()->ActivateForm(&stranger);
    EXPECT_EQ(stack.Gui()->GetActiveForm(), stack.Form(lower));
    EXPECT_EQ(stack.Gui()->GetZOrder().size(), 3u);
}

TEST_F(GUIRouting, WindowFrameShowsTheSystemCursor)
{
    // A move inside the client area clears the outside flag and leaves the system cursor hidden.
    GuiStack::Move(10, 10);
    EXPECT_FALSE(MouseOutsideClient);
    EXPECT_EQ(CMainWindow::GetInstance()->m_cursorShown, 0);
    // A non-client move sets the flag and shows the system cursor once; the next client move
    // clears the flag again.
    GuiStack::Send(WM_NCMOUSEMOVE);
    EXPECT_TRUE(MouseOutsideClient);
    EXPECT_EQ(CMainWindow::GetInstance()->m_cursorShown, 1);
    GuiStack::Move(10, 10);
    EXPECT_FALSE(MouseOutsideClient);
}

// This test builds its own stack instead of using the fixture, because it needs the edit form
// rather than the three routing forms.
TEST(GUIRoutingKeys, CharactersReachEditLinesUnderAModalForm)
{
    GuiStack stack;
    ASSERT_TRUE(stack.Ready());
    ResourceHandle edit = stack.Load("edit.xml");
    ResourceHandle modal = stack.Load("modal.xml");
    stack.Gui()->ShowFormAt(edit, 0, 0, false);
    // The click gives the edit line focus before the modal form opens, and characters still reach
    // it afterwards.
    GuiStack::Click(150, 110);
    stack.Gui()->ShowFormAt(modal, 0, 0, true);
    GuiStack::Type("hi");
    // Home puts the caret at the start, so "o" is inserted before "hi", giving "ohi".
    GuiStack::Key(EDITLINE_KEY_HOME);
    GuiStack::Type("o");
    std::string text;
    ASSERT_TRUE(GetEditLineText("Edit", "Input", text));
    EXPECT_EQ(text, "ohi");
    // Reading text fails for a control that is not an edit line.
    EXPECT_FALSE(GetEditLineText("Modal", "mod", text));  // a button, not an edit line
}
