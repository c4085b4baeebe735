// Check boxes driven through their form, and their saved state.
#include <gtest/gtest.h>

#include "gui/Form.h"
#include "gui/controls/CheckBox.h"
#include "tests/gui/FormTestSupport.h"

using namespace formtest;

namespace {

// DISABLE and ENABLE call the box directly; x and y are ignored for them.
enum MouseOp { MOVE, DOWN, UP, DISABLE, ENABLE };

// There is no capture flag here; tests check the capture separately after Run.
struct Step {
    MouseOp op;
    int x, y;
    int state;
    std::vector<int> events;
};

class CheckBoxSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(form.Load(Fixture("controls.xml")));
        form.Show(0.0f);
        // dynamic_cast gives null when "check" is missing or is not a CCheckBox, and the assert
        // then stops the test.
        box = dynamic_cast<CCheckBox*>(form.GetControl("check"));
        ASSERT_NE(box, nullptr);
        events.Attach(box);
    }

    void Run(const char* name, const std::vector<Step>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            events.Clear();
            switch (step.op) {
            case MOVE: form.OnMouseMove(step.x, step.y); break;
            case DOWN: form.OnMouseDown(step.x, step.y); break;
            case UP: form.OnMouseUp(step.x, step.y); break;
            case DISABLE: box->Disable(); break;
            case ENABLE: box->Enable(); break;
            }
            SCOPED_TRACE(std::string(name) + ", step " + std::to_string(i));
            EXPECT_EQ(box->GetState(), step.state);
            EXPECT_EQ(events.Numbers(), step.events);
        }
    }

    HostRecorder host;
    CForm form;
    CCheckBox* box = nullptr;
    EventLog events;
};

}  // namespace

// The box "check" covers (100, 150) to (120, 170).
TEST_F(CheckBoxSequence, TwoClicksToggleTwice)
{
    // No move comes first, so the press itself logs the enter and keeps NORMAL; the toggle comes
    // on release. The second click, at (106, 156), still lies inside 100..119 by 150..169 and
    // toggles the box back.
    Run("two clicks", {{DOWN, 105, 155, STATE_NORMAL, {EVENT_MOUSE_ENTER}},
                       {UP, 105, 155, STATE_SELECTED, {EVENT_TOGGLED}},
                       {DOWN, 106, 156, STATE_SELECTED, {EVENT_MOUSE_ENTER}},
                       {UP, 106, 156, STATE_NORMAL, {EVENT_TOGGLED}}});
    // After a complete click the box no longer holds the form's capture.
    EXPECT_EQ(form.GetCaptured(), nullptr);
}

TEST_F(CheckBoxSequence, CheckedSurvivesDisableAndEnable)
{
    // While disabled, the box ignores press and release, with no events and no state change.
    // Enable then shows SELECTED again, so the checked value is kept apart from the displayed
    // state.
    Run("disable checked", {{DOWN, 105, 155, STATE_NORMAL, {EVENT_MOUSE_ENTER}},
                            {UP, 105, 155, STATE_SELECTED, {EVENT_TOGGLED}},
                            {DISABLE, 0, 0, STATE_DISABLED, {}},
                            {DOWN, 105, 155, STATE_DISABLED, {}},
                            {UP, 105, 155, STATE_DISABLED, {}},
                            {ENABLE, 0, 0, STATE_SELECTED, {}}});
}

TEST_F(CheckBoxSequence, PressLeaveReturnDoesNotToggle)
{
    // Unlike the button, leaving while pressed logs nothing; coming back logs a fresh enter, and a
    // release after the return does not toggle.
    Run("leave and return", {{DOWN, 105, 155, STATE_NORMAL, {EVENT_MOUSE_ENTER}},
                             {MOVE, 300, 300, STATE_NORMAL, {}},
                             {MOVE, 105, 155, STATE_NORMAL, {EVENT_MOUSE_ENTER}},
                             {UP, 105, 155, STATE_NORMAL, {}}});
    EXPECT_EQ(form.GetCaptured(), nullptr);
}

TEST_F(CheckBoxSequence, ReleaseOutsideFreesTheMouseAtOnce)
{
    // A second log on the button "ok" from the same fixture, to see whether the next move reaches
    // it.
    EventLog buttonEvents;
    buttonEvents.Attach(form.GetControl("ok"));
    Run("release outside", {{DOWN, 105, 155, STATE_NORMAL, {EVENT_MOUSE_ENTER}},
                            {UP, 300, 300, STATE_NORMAL, {}}});
    EXPECT_EQ(form.GetCaptured(), nullptr);
    // (110, 110) lies on the button "ok"; a single enter there shows that the box's capture ended
    // at the release outside.
    form.OnMouseMove(110, 110);
    EXPECT_EQ(buttonEvents.Numbers(), std::vector<int>{EVENT_MOUSE_ENTER});
}

TEST(CheckBoxLeadIn, DisabledDuringLeadInComesBackNormal)
{
    // This test uses no fixture class, because it loads leadin.xml instead of controls.xml.
    HostRecorder host;
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("leadin.xml")));
    CControl* box = form.GetControl("check");
    ASSERT_NE(box, nullptr);

    form.Show(0.0f);
    // Right after Show, the box is still in its lead-in.
    ASSERT_EQ(box->GetState(), STATE_LEADIN);
    box->Disable();
    // Four updates of 0.125 add up to 0.5 seconds, after which the form must no longer report
    // itself busy.
    for (int i = 0; i < 4; ++i) form.Update(0.125f);  // lead-in over; the disabled box is left alone
    ASSERT_FALSE(form.IsBusy());
    EXPECT_EQ(box->GetState(), STATE_DISABLED);
    box->Enable();
    // Enable after the lead-in has ended gives NORMAL, not LEADIN.
    EXPECT_EQ(box->GetState(), STATE_NORMAL);
}
