// The form table and form display: slot reuse, lookups, the one fade that
// may run, show delays behind a fade, lead-outs cancelled by a new show,
// scaled positions, the modal list and captures dropped on hiding.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/GuiStack.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/LogCapture.h"

using testsupport::GuiStack;

namespace {

// True only when the index appears exactly once in the z-order, so a duplicate entry fails as
// well.
bool InZOrder(const CGUISystem& gui, int index)
{
    const std::vector<int>& z = gui.GetZOrder();
    return std::count(z.begin(), z.end(), index) == 1;
}

}  // namespace

TEST(GUIFormTable, UnloadedSlotsAreReusedAndLookupsLogOnce)
{
    GuiStack stack;
    ASSERT_TRUE(stack.Ready());
    testsupport::LogCapture log;
    // A lookup made before any form is loaded logs this distinct message. back() is the newest
    // entry.
    stack.Gui()->GetControl("Lower", "low");
    EXPECT_EQ(log.Entries().back().message,
              "CGUISystem: User requested control pointer without any loaded forms. (Form: \"Lower\", Control: "
              "\"low\")\n");

    // Loading the same file twice takes two separate slots, so the three loads fill slots 0, 1 and
    // 2.
    ResourceHandle a = stack.Load("lower.xml");
    ResourceHandle b = stack.Load("upper.xml");
    ResourceHandle c = stack.Load("lower.xml");
    ASSERT_EQ(c.index, 2);
    // Unloading marks the handle invalid but leaves its index unchanged.
    stack.Gui()->UnloadForm(b);
    EXPECT_FALSE(b.valid);
    EXPECT_EQ(b.index, 1);
    stack.Gui()->UnloadForm(b);  // already invalid: nothing happens
    // The next load reuses freed slot 1 instead of appending slot 3.
    ResourceHandle d = stack.Load("modal.xml");
    EXPECT_EQ(d.index, 1);
    // The reused slot is back in the z-order exactly once, and there is one entry for each of the
    // three live forms.
    EXPECT_TRUE(InZOrder(*stack.Gui(), 1));
    EXPECT_EQ(stack.Gui()->GetZOrder().size(), 3u);

    // Two forms of one name: the lower slot wins.
    EXPECT_EQ(stack.Gui()->GetControl("Lower", "low")->GetForm(), stack.Form(a));
    // Upper's slot now holds another form, so the lookup logs form-not-found.
    EXPECT_EQ(stack.Gui()->GetControl("Upper", "up"), nullptr);
    EXPECT_EQ(log.Entries().back().message,
              "CGUISystem: Requested form not found, NULL pointer returned. (Form: \"Upper\", Control: \"up\")\n");

    formtest::EventLog events;
    ASSERT_TRUE(stack.Gui()->SetControlCallback("Lower", "low", formtest::EventLog::Record, &events));
    // Passing null for both the callback and the user pointer still reports success, yet the
    // control keeps the earlier user pointer.
    EXPECT_TRUE(stack.Gui()->SetControlCallback("Lower", "low", nullptr, nullptr));
    EXPECT_EQ(stack.Gui()->GetControl("Lower", "low")->GetUser(), &events);
    EXPECT_FALSE(stack.Gui()->SetControlCallback("Lower", "none", formtest::EventLog::Record, &events));

    EXPECT_EQ(stack.Gui()->GetFormWidth(a), 200);
    EXPECT_EQ(stack.Gui()->GetFormHeight(a), 100);
    // A handle that is marked valid but points past the table gets this value from the size query,
    // and unloading it leaves the handle untouched.
    ResourceHandle none(7, true);
    EXPECT_EQ(stack.Gui()->GetFormWidth(none), 1);
    stack.Gui()->UnloadForm(none);
    EXPECT_TRUE(none.valid);
}

TEST(GUIFormTable, FreeWrappersWithoutAGUISystemDoNothing)
{
    // The free wrappers are called with no GUI system created.
    ASSERT_EQ(GetGUISystem(), nullptr);
    ResourceHandle form = GUILoadForm(testsupport::GuiFixture("lower.xml").c_str());
    // Loading gives a handle with index -1. The show, hide and draw wrappers are simply called,
    // and the edit-line accessors report failure.
    EXPECT_EQ(form.index, -1);
    GUIShowForm(ResourceHandle(0, true));
    GUIShowFormAt(ResourceHandle(0, true), 0, 0, true);
    GUIHideForm(ResourceHandle(0, true), true);
    GUIDrawText(nullptr, 0, 0, 0xFFFFFFFF, "x", 1.0f);
    std::string text;
    EXPECT_FALSE(GetEditLineText("Edit", "Input", text));
    EXPECT_FALSE(SetEditLineText("Edit", "Input", "x"));
}

class GUIFade : public ::testing::Test {
protected:
    // Two copies of the fade form, each with a 0.5 lead-out, and a plain form. a is shown modal
    // and b is shown non-modal, both at once.
    void SetUp() override
    {
        ASSERT_TRUE(stack.Ready());
        a = stack.Load("fade.xml");
        b = stack.Load("fade.xml");
        plain = stack.Load("lower.xml");
        ASSERT_FLOAT_EQ(stack.Form(a)->GetLeadOutLength(), 0.5f);
        stack.Gui()->ShowFormAt(a, 0, 0, true);
        stack.Gui()->ShowFormAt(b, 0, 0, false);
    }
    GuiStack stack;
    ResourceHandle a, b, plain;
};

TEST_F(GUIFade, SecondFadeClosesTheFirstAndShowFormAtWaitsTheFullLeadOut)
{
    stack.Gui()->HideForm(a, true);
    EXPECT_EQ(stack.Gui()->GetFadingForm(), a.index);
    EXPECT_TRUE(stack.Gui()->IsModal(a.index));  // a fading modal form stays modal until closed
    // a is halfway through its lead-out.
    stack.Gui()->Update(0.25f);

    // Starting a second fade closes a at once, removing it from the z-order and from the modal
    // list, and b begins a full 0.5 countdown.
    stack.Gui()->HideForm(b, true);
    EXPECT_FALSE(InZOrder(*stack.Gui(), a.index));
    EXPECT_FALSE(stack.Gui()->IsModal(a.index));
    EXPECT_EQ(stack.Gui()->GetFadingForm(), b.index);
    EXPECT_FLOAT_EQ(stack.Gui()->GetFadeCountdown(), 0.5f);
    // b has 0.25 seconds left.
    stack.Gui()->Update(0.25f);

    stack.Gui()->ShowFormAt(plain, 0, 0, false);
    EXPECT_FLOAT_EQ(stack.Form(plain)->GetLeadInCountdown(), 0.5f);  // full length, not the 0.25 left

    // The countdown reaches exactly 0 in this step and closes the form.
    stack.Gui()->Update(0.25f);
    EXPECT_EQ(stack.Gui()->GetFadingForm(), -1);
    EXPECT_FALSE(InZOrder(*stack.Gui(), b.index));
    EXPECT_FALSE(stack.Form(b)->IsVisible());

    // With no fade running, the next show has no lead-in countdown.
    stack.Gui()->HideForm(plain, false);
    stack.Gui()->ShowForm(plain);
    EXPECT_FLOAT_EQ(stack.Form(plain)->GetLeadInCountdown(), 0.0f);
}

TEST_F(GUIFade, ShowingAFadingFormCancelsTheFadeAndKeepsItShown)
{
    stack.Gui()->HideForm(a, true);
    stack.Gui()->Update(0.25f);
    // Showing the fading form again ends the fade, moves the form to the top of the modal list,
    // and clears its lead-out countdown.
    stack.Gui()->ShowFormAt(a, 0, 0, true);
    EXPECT_EQ(stack.Gui()->GetFadingForm(), -1);
    EXPECT_EQ(stack.Gui()->GetModalForms().back(), a.index);
    EXPECT_FLOAT_EQ(stack.Form(a)->GetLeadOutCountdown(), 0.0f);
    // Eight steps of 0.25 seconds run far past the 0.5 lead-out, and the form stays visible, so
    // the cancelled fade does not resume.
    for (int i = 0; i < 8; ++i) stack.Gui()->Update(0.25f);
    EXPECT_TRUE(stack.Form(a)->IsVisible());
    EXPECT_TRUE(InZOrder(*stack.Gui(), a.index));
}

TEST_F(GUIFade, FormClosedEarlyAndShownAgainReplaysItsLeadIn)
{
    stack.Gui()->HideForm(a, true);
    stack.Gui()->HideForm(b, true);  // closes a early; its lead-out still runs
    ASSERT_TRUE(stack.Form(a)->IsVisible());
    // Shown again while its lead-out still runs, a returns to the z-order, and the remaining
    // lead-out never hides it.
    stack.Gui()->ShowForm(a);
    EXPECT_TRUE(InZOrder(*stack.Gui(), a.index));
    for (int i = 0; i < 8; ++i) stack.Gui()->Update(0.25f);
    EXPECT_TRUE(stack.Form(a)->IsVisible());
}

TEST_F(GUIFade, HidingAnInvisibleFormStartsNoFade)
{
    stack.Gui()->HideForm(a, true);
    // Two 0.25 steps finish a's 0.5 fade.
    for (int i = 0; i < 2; ++i) stack.Gui()->Update(0.25f);
    ASSERT_FALSE(stack.Form(a)->IsVisible());
    stack.Gui()->HideForm(b, true);
    // Hiding the already hidden a must not take the fade away from b.
    stack.Gui()->HideForm(a, true);
    EXPECT_EQ(stack.Gui()->GetFadingForm(), b.index);
}

TEST_F(GUIFade, UnloadingTheFadingFormEndsTheFade)
{
    stack.Gui()->HideForm(a, true);
    // Unloading the fading form also clears the fade.
    stack.Gui()->UnloadForm(a);
    EXPECT_EQ(stack.Gui()->GetFadingForm(), -1);
    ResourceHandle again = stack.Load("fade.xml");  // refills the slot
    ASSERT_EQ(again.index, 0);
    stack.Gui()->ShowForm(again);
    // With no fade left over, the refilled slot shows and stays in the z-order.
    stack.Gui()->Update(0.5f);
    EXPECT_TRUE(stack.Form(again)->IsVisible());
    EXPECT_TRUE(InZOrder(*stack.Gui(), again.index));
}

TEST_F(GUIFade, ModalListHoldsEachFormOnceAndPositionsAreScaled)
{
    stack.Gui()->ShowFormAt(b, 0, 0, true);
    stack.Gui()->ShowFormAt(a, 0, 0, true);
    EXPECT_EQ(stack.Gui()->GetModalForms(), (std::vector<int>{b.index, a.index}));
    // Showing b modal again moves it to the end instead of adding it twice, and the last entry is
    // the top modal.
    stack.Gui()->ShowFormAt(b, 0, 0, true);
    EXPECT_EQ(stack.Gui()->GetModalForms(), (std::vector<int>{a.index, b.index}));
    EXPECT_EQ(stack.Gui()->GetTopModal(), b.index);

    stack.Gui()->SetScale(0.78125f);
    stack.Gui()->ShowFormAt(plain, 100, 100, false);
    // 100 × 0.78125 = 78.125, which becomes 78.
    EXPECT_EQ(stack.Form(plain)->GetX(), 78);
    stack.Gui()->ShowFormAtNoDelay(plain, 0, 10);
    // 10 × 0.78125 = 7.8125, which becomes 8, so scaled positions are rounded to nearest rather
    // than truncated.
    EXPECT_EQ(stack.Form(plain)->GetY(), 8);
}

TEST(GUIDisplay, HidingOrClosingAFormDropsItsCapture)
{
    GuiStack stack;
    ASSERT_TRUE(stack.Ready());
    ResourceHandle lower = stack.Load("lower.xml");
    stack.Gui()->ShowFormAt(lower, 0, 0, false);
    // A press at (50, 20) captures a control of the lower form.
    GuiStack::Move(50, 20);
    GuiStack::Down();
    ASSERT_NE(stack.Form(lower)->GetCaptured(), nullptr);
    // Hiding clears that capture and the active form, and the form is already invisible when
    // HideForm returns.
    stack.Gui()->HideForm(lower, true);
    EXPECT_EQ(stack.Form(lower)->GetCaptured(), nullptr);
    EXPECT_EQ(stack.Gui()->GetActiveForm(), nullptr);
    EXPECT_FALSE(stack.Form(lower)->IsVisible());
}

TEST(GUIDisplay, HidingWithoutAFadeHidesAFormWithALeadOutAtOnce)
{
    GuiStack stack;
    ASSERT_TRUE(stack.Ready());
    ResourceHandle form = stack.Load("fade-edit.xml");
    ASSERT_FLOAT_EQ(stack.Form(form)->GetLeadOutLength(), 0.5f);
    std::string text;

    // Shown, and also in the middle of its own fade: either way the hide
    // without fade ends it at once.
    for (bool fading : {false, true}) {
        SCOPED_TRACE(fading ? "during its fade" : "shown");
        stack.Gui()->ShowFormAt(form, 0, 0, true);
        ASSERT_TRUE(SetEditLineText("FadeEdit", "Input", ""));
        GuiStack::Click(150, 110);
        GuiStack::Type("ab");
        // This pass first starts the form's own fade and runs it halfway.
        if (fading) {
            stack.Gui()->HideForm(form, true);
            stack.Gui()->Update(0.25f);
            ASSERT_EQ(stack.Gui()->GetFadingForm(), form.index);
        }
        // A hide without a fade ends the form at once: it leaves the z-order, the modal list and
        // any fade.
        stack.Gui()->HideForm(form, false);
        EXPECT_FALSE(stack.Form(form)->IsVisible());
        EXPECT_FALSE(InZOrder(*stack.Gui(), form.index));
        EXPECT_FALSE(stack.Gui()->IsModal(form.index));
        EXPECT_EQ(stack.Gui()->GetFadingForm(), -1);
        // Keys typed after the hide never reach the edit line. After two more seconds the form is
        // still hidden, and the text is still "ab".
        GuiStack::Type("cd");
        for (int i = 0; i < 100; ++i) stack.Gui()->Update(0.02f);
        EXPECT_FALSE(stack.Form(form)->IsVisible());
        ASSERT_TRUE(GetEditLineText("FadeEdit", "Input", text));
        EXPECT_EQ(text, "ab");
    }

    // Shown again it comes back in its normal state, and its lead-out, when
    // a fade runs it, still ends hidden.
    stack.Gui()->ShowFormAt(form, 0, 0, false);
    // Shown again, the control is back in its normal state.
    EXPECT_EQ(stack.Gui()->GetControl("FadeEdit", "fb")->GetState(), STATE_NORMAL);
    stack.Gui()->HideForm(form, true);
    EXPECT_TRUE(stack.Form(form)->IsVisible());
    // Twenty-five steps of 0.02 cover the 0.5 lead-out, after which the form is hidden and out of
    // the z-order.
    for (int i = 0; i < 25; ++i) stack.Gui()->Update(0.02f);
    EXPECT_FALSE(stack.Form(form)->IsVisible());
    EXPECT_FALSE(InZOrder(*stack.Gui(), form.index));
}
