// Buttons driven through their form with scripted mouse sequences.
#include <gtest/gtest.h>

#include "gui/Form.h"
#include "gui/controls/Button.h"
#include "tests/gui/FormTestSupport.h"

using namespace formtest;

namespace {

enum MouseOp { MOVE, DOWN, UP };

// One scripted mouse action and what must hold right after it: the button's state, the exact event
// numbers logged by this step alone, and whether the form's capture points at this button.
struct Step {
    MouseOp op;
    int x, y;
    int state;                // of the button afterwards
    std::vector<int> events;  // raised by this step
    bool captured;            // the button holds the form's capture afterwards
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

class ButtonSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(form.Load(Fixture("controls.xml")));
        // The form is shown before any mouse input reaches it, so its controls are live when each
        // test starts.
        form.Show(0.0f);
        button = form.GetControl("ok");
        ASSERT_NE(button, nullptr);
        // Attached once here, so every test's log collects the button's events from the first
        // mouse call on.
        events.Attach(button);
    }

    void Run(const Sequence& sequence)
    {
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            // Cleared before each call, so step.events is compared only with what this one call
            // raised, not with earlier steps.
            events.Clear();
            switch (step.op) {
            case MOVE: form.OnMouseMove(step.x, step.y); break;
            case DOWN: form.OnMouseDown(step.x, step.y); break;
            case UP: form.OnMouseUp(step.x, step.y); break;
            }
            // Placed after the mouse call but before the checks, so each failure below names the
            // sequence and the step index.
            SCOPED_TRACE(std::string(sequence.name) + ", step " + std::to_string(i));
            EXPECT_EQ(button->GetState(), step.state);
            EXPECT_EQ(events.Numbers(), step.events);
            // Compares identities, so it is true only when the form's captured control is this
            // exact button.
            EXPECT_EQ(form.GetCaptured() == button, step.captured);
        }
    }

    // Members are built in declaration order and destroyed in reverse, so host exists before form
    // and outlives it.
    HostRecorder host;
    CForm form;
    CControl* button = nullptr;
    EventLog events;
};

}  // namespace

// The button "ok" covers (100, 100) to (180, 130).
TEST_F(ButtonSequence, ScriptedMouseSequences)
{
    // Inside the button means x 100..179 and y 100..129. The scripts expect a leave on every
    // outside move while the button holds the capture; after a release outside, one more outside
    // move logs a leave and later moves log none. A release over the button without a press gives
    // OVER with no enter event.
    const Sequence sequences[] = {
        {"press, out, in, release",
         {{MOVE, 110, 110, STATE_OVER, {EVENT_MOUSE_ENTER}, false},
          {DOWN, 110, 110, STATE_DOWN, {EVENT_PRESSED}, true},
          {MOVE, 300, 300, STATE_DOWN, {EVENT_MOUSE_LEAVE}, true},
          {MOVE, 310, 300, STATE_DOWN, {EVENT_MOUSE_LEAVE}, true},
          {MOVE, 120, 110, STATE_DOWN, {}, true},
          {UP, 120, 110, STATE_OVER, {EVENT_CLICKED}, false}}},
        {"release outside",
         {{MOVE, 110, 110, STATE_OVER, {EVENT_MOUSE_ENTER}, false},
          {DOWN, 110, 110, STATE_DOWN, {EVENT_PRESSED}, true},
          {MOVE, 300, 300, STATE_DOWN, {EVENT_MOUSE_LEAVE}, true},
          {UP, 300, 300, STATE_NORMAL, {}, false},
          {MOVE, 310, 300, STATE_NORMAL, {EVENT_MOUSE_LEAVE}, false},
          {MOVE, 320, 300, STATE_NORMAL, {}, false}}},
        {"release without a press",
         {{UP, 110, 110, STATE_OVER, {}, false}, {MOVE, 300, 300, STATE_NORMAL, {}, false}}},
        {"press without a move first",
         {{DOWN, 150, 120, STATE_DOWN, {EVENT_PRESSED}, true},
          {UP, 150, 120, STATE_OVER, {EVENT_CLICKED}, false}}},
    };
    // All sequences share one form and button, so each one has to end with the button unhovered.
    for (const Sequence& sequence : sequences) {
        Run(sequence);
        form.OnMouseMove(9999, 9999);  // leave, so the next sequence starts clear
        // A second far move, because the scripts show that one outside move can still log a leave;
        // the asserts below then require a fully cleared button.
        form.OnMouseMove(9999, 9999);
        // ASSERT stops the loop here, because every later script assumes a NORMAL start.
        ASSERT_EQ(button->GetState(), STATE_NORMAL);
        ASSERT_FALSE(button->IsHovered());
    }
}

namespace {

// The callback receives the control, an event number and the user pointer; it acts only on the
// click and ignores every other event.
void DisableOnClick(CControl* control, int event, void*)
{
    if (event == EVENT_CLICKED) control->Disable();
}

}  // namespace

TEST_F(ButtonSequence, DisableInsideTheClickCallbackSticks)
{
    button->SetCallback(DisableOnClick, nullptr);
    form.OnMouseDown(110, 110);
    form.OnMouseUp(110, 110);
    // Disable called from inside the click callback must stand: the state stays DISABLED rather
    // than the OVER that a click leaves in the scripts above.
    EXPECT_EQ(button->GetState(), STATE_DISABLED);
    EXPECT_EQ(form.GetCaptured(), nullptr);
    EXPECT_FALSE(button->IsPressed());

    // A disabled button hears nothing from its form.
    events.Attach(button);
    form.OnMouseMove(120, 120);
    form.OnMouseDown(120, 120);
    // Empty means neither the move over the button nor the press reached it.
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(button->GetState(), STATE_DISABLED);
}
