// Forms: loading FORM files, extents and hit area, show and hide timing,
// input dispatch and capture, and callbacks that destroy their own form.
#include <gtest/gtest.h>

#include "engine/XmlAttributes.h"
#include "gui/Form.h"
#include "gui/controls/Button.h"
#include "gui/controls/CheckBox.h"
#include "gui/controls/EditLine.h"
#include "gui/controls/FormDrag.h"
#include "gui/controls/Label.h"
#include "gui/controls/ListBox.h"
#include "gui/controls/PictureBox.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/LogCapture.h"

using namespace formtest;
using testsupport::LogCapture;

// Loads the controls fixture and checks that the controls come in file order, that each element
// picks its own class, and that every control points back to the form that loaded it.
TEST(FormLoad, ReadsNameImagesAndControlsInOrder)
{
    // Created before the form so that the messages written during Load are captured.
    LogCapture log;
    CForm form;
    const std::string path = Fixture("controls.xml");
    ASSERT_TRUE(form.Load(path));

    EXPECT_EQ(form.GetName(), "Controls");
    ASSERT_EQ(form.GetControlCount(), 7u);
    EXPECT_NE(dynamic_cast<CFormDrag*>(form.GetControlAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<CButton*>(form.GetControlAt(1)), nullptr);
    EXPECT_NE(dynamic_cast<CButton*>(form.GetControlAt(2)), nullptr);
    EXPECT_NE(dynamic_cast<CCheckBox*>(form.GetControlAt(3)), nullptr);
    EXPECT_NE(dynamic_cast<CPictureBox*>(form.GetControlAt(4)), nullptr);
    const CControl* dummy = form.GetControlAt(5);
    ASSERT_NE(dummy, nullptr);
    // The dynamic_cast checks used above would also pass for any subclass, so typeid is used to
    // require a plain CControl exactly.
    EXPECT_EQ(typeid(*dummy), typeid(CControl));
    EXPECT_NE(dynamic_cast<CLabel*>(form.GetControlAt(6)), nullptr);
    // An index one past the last control gives null instead of failing.
    EXPECT_EQ(form.GetControlAt(7), nullptr);
    for (size_t i = 0; i < form.GetControlCount(); ++i) EXPECT_EQ(form.GetControlAt(i)->GetForm(), &form);

    // Form image (19.5, 9.5) + (400, 300), drag handle (20, 10) to (420, 30),
    // picture box (200, 150) + (150, 75).
    EXPECT_EQ(form.GetLoadedWidth(), 420 - 19);
    // The expected sizes are far edge minus near edge. The image's edges at 19.5 and 9.5 + 300
    // count as 19 and 309, and the drag handle's right edge of 420 passes the image's 419.5. That
    // gives 401 by 300.
    EXPECT_EQ(form.GetLoadedHeight(), 309 - 9);
    // A freshly loaded form stays hidden and idle until Show is called.
    EXPECT_FALSE(form.IsVisible());
    EXPECT_FALSE(form.IsBusy());
    // The path appears between brackets, and the trailing newline has to match exactly.
    EXPECT_TRUE(log.Contains("GUISys Loading form.. [" + path + "]\n"));
    EXPECT_TRUE(log.Contains("Form loading finished\n"));
}

// This test is table driven, and each case gets its own log capture and form so that messages and
// controls from one file do not leak into the next.
TEST(FormLoad, FailuresReturnFalse)
{
    struct Case {
        const char* file;
        const char* message;  // the form's own message, if any
    };
    const Case cases[] = {
        {"missing.xml", nullptr},
        {"not-a-form.xml", nullptr},
        {"bad-image.xml", "CGUISystem::CForm:  Could not load all form images.\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        CForm form;
        // The file name is streamed into every failure so that a broken case can be identified.
        EXPECT_FALSE(form.Load(Fixture(c.file))) << c.file;
        EXPECT_EQ(form.GetControlCount(), 0u) << c.file;  // controls after a bad image are not read
        // Only LOG_ERROR entries are counted. A missing file or a document that is not a form must
        // produce no error from the form, and a bad image must produce exactly one.
        int errors = 0;
        for (const auto& e : log.Entries())
            if (e.style == LOG_ERROR) ++errors;
        EXPECT_EQ(errors, c.message ? 1 : 0) << c.file;
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message));
        }
    }
}

// Elements whose type word is not recognised are skipped with an error message, and loading still
// succeeds.
TEST(FormLoad, SkipsUnknownTypeWordsWithAMessage)
{
    LogCapture log;
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("unknown-types.xml")));
    // Only two of the fixture's elements become controls. The others are dropped with the messages
    // checked below.
    ASSERT_EQ(form.GetControlCount(), 2u);
    EXPECT_EQ(form.GetControlAt(0)->GetName(), "right");
    // Controls without a class of their own yet still load as plain controls.
    EXPECT_EQ(form.GetControlAt(1)->GetName(), "edit");
    EXPECT_TRUE(log.Contains("GUISystem::Form : Load - Unknown control type Button\n"));
    // An empty type word still logs the message, with nothing between "type " and the newline.
    EXPECT_TRUE(log.Contains("GUISystem::Form : Load - Unknown control type \n"));
    // As in the first test, the extent is written as far edge minus near edge, and it is taken
    // over what was loaded.
    EXPECT_EQ(form.GetLoadedWidth(), 60 - 5);
    EXPECT_EQ(form.GetLoadedHeight(), 70 - 6);
}

TEST(FormLoad, UnnamedAndEmptyForms)
{
    LogCapture log;
    CForm unnamed;
    ASSERT_TRUE(unnamed.Load(Fixture("unnamed.xml")));
    // A form without a name still loads, keeps an empty name and logs a warning.
    EXPECT_EQ(unnamed.GetName(), "");
    EXPECT_TRUE(log.Contains("Trying to load an unnamed form!\n"));
    ASSERT_EQ(unnamed.GetControlCount(), 1u);
    EXPECT_EQ(unnamed.GetControl(""), nullptr);  // an unnamed control cannot be found

    CForm empty;
    ASSERT_TRUE(empty.Load(Fixture("empty.xml")));
    // An empty form reports this fixed value for both extents. FormHitArea expects such a form to
    // take no press at all.
    EXPECT_EQ(empty.GetLoadedWidth(), -19998);
    EXPECT_EQ(empty.GetLoadedHeight(), -19998);
}

TEST(FormLoad, AbsurdNumbersAreKeptWithinTheLayoutsRange)
{
    // With a renderer, so that the images have vertices to move and scale.
    imagetest::GraphicsStack graphics;
    // Fails cleanly when no renderer can be built, rather than loading images that have no
    // vertices.
    ASSERT_TRUE(graphics.Ready());
    LogCapture log;
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("absurd-numbers.xml")));
    const CControl* far = form.GetControl("far");
    const CControl* near = form.GetControl("near");
    ASSERT_NE(far, nullptr);
    ASSERT_NE(near, nullptr);
    // A right edge of twice the limit shows that a position and a size are each held at the limit
    // and then added, so edges may reach twice the limit.
    EXPECT_EQ(far->GetLeft(), DATA_INT_LIMIT);
    EXPECT_EQ(far->GetRight(), 2 * DATA_INT_LIMIT);
    EXPECT_EQ(far->GetBottom(), 2 * DATA_INT_LIMIT);
    // Negative values are held at minus the limit rather than rejected, so this control's right
    // edge lies to the left of its left edge.
    EXPECT_EQ(near->GetLeft(), -DATA_INT_LIMIT);
    EXPECT_EQ(near->GetRight(), -2 * DATA_INT_LIMIT);
    // Whatever the edges are, both stored extents must still come out above zero.
    EXPECT_GT(form.GetLoadedWidth(), 0);
    EXPECT_GT(form.GetLoadedHeight(), 0);

    // The clip rectangle of a list box is a sum of two such numbers.
    const auto* list = dynamic_cast<const CListBox*>(form.GetControl("list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetClipLeft(), 2 * DATA_INT_LIMIT);
    EXPECT_EQ(list->GetClipTop(), -2 * DATA_INT_LIMIT);
    // The right and bottom clip edges add a third held number, which reaches three times the
    // limit.
    EXPECT_EQ(list->GetClipRight(), 3 * DATA_INT_LIMIT);
    EXPECT_EQ(list->GetClipBottom(), -3 * DATA_INT_LIMIT);
    // A negative visible height is kept as it is, held at minus the limit.
    EXPECT_EQ(list->GetVisibleHeight(), -DATA_INT_LIMIT);
    // An edit line's limit keeps its rules: a negative one stays, one above
    // 255 becomes 64, whatever the number's size.
    const auto* few = dynamic_cast<const CEditLine*>(form.GetControl("few"));
    const auto* many = dynamic_cast<const CEditLine*>(form.GetControl("many"));
    ASSERT_NE(few, nullptr);
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(few->GetMaxChars(), -DATA_INT_LIMIT);
    EXPECT_EQ(few->GetMask(), DATA_INT_LIMIT);
    EXPECT_EQ(many->GetMaxChars(), 64);
    // A picture's scale is held at the range of scales; one that is no
    // number reads 0, which leaves the picture no size.
    const CControl* big = form.GetControl("big");
    const CControl* nan = form.GetControl("nan");
    ASSERT_NE(big, nullptr);
    ASSERT_NE(nan, nullptr);
    // The right edge is the limit times the scale cap, truncated to int, so the scale is clamped
    // before it multiplies the size.
    EXPECT_EQ(big->GetRight(), static_cast<int>(DATA_INT_LIMIT * DATA_SCALE_LIMIT));
    // A zero-width picture has a right edge equal to its left edge.
    EXPECT_EQ(nan->GetRight(), nan->GetLeft());
    EXPECT_NE(form.GetControl("view"), nullptr);

    // Shown, animated through both keyframes and scaled, nothing leaves the range.
    form.Show(0.0f);
    // Sixty steps of 0.02 run about 1.2 seconds of animation.
    for (int i = 0; i < 60; ++i) form.Update(0.02f);
    form.Scale(0.625f);
    form.MoveBy(DATA_INT_LIMIT, -DATA_INT_LIMIT);
    // The scaled left edge is rounded to nearest by adding 0.5 before truncation, and then the
    // move of one limit is added. The result may pass the limit.
    EXPECT_EQ(far->GetLeft(), static_cast<int>(DATA_INT_LIMIT * 0.625f + 0.5f) + DATA_INT_LIMIT);
}

// Control lookup by name is case-sensitive, and a miss is logged once as an error naming both the
// form and the control.
TEST(FormLookup, GetControlIsExactAndLogsMisses)
{
    LogCapture log;
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("controls.xml")));
    EXPECT_EQ(form.GetControl("ok"), form.GetControlAt(1));
    // Clears the load messages so that only the miss is counted below.
    log.Clear();
    EXPECT_EQ(form.GetControl("OK"), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].style, LOG_ERROR);
    // Unlike the load messages, this one has no trailing newline.
    EXPECT_EQ(log.Entries()[0].message,
              "CGUISystem::CForm: Requested control not found, NULL pointer returned. (Form: \"Controls\", "
              "Control: \"OK\" )");
}

// The hit area is the content as it is now: it follows scaling and content
// that does not start at the origin, and an empty form has none.
TEST(FormHitArea, PressOnNoControlActivatesOnlyInsideTheContent)
{
    // The scale is applied before the form is shown, and taken is the expected result of a press
    // at (x, y).
    struct Case {
        const char* file;
        float scale;
        int x, y;
        bool taken;
    };
    const Case cases[] = {
        {"controls.xml", 1.0f, 300, 280, true},    // on the form image, on no control
        {"controls.xml", 1.0f, 420, 309, true},    // edges included
        {"controls.xml", 1.0f, 421, 200, false},
        {"controls.xml", 1.0f, 300, 310, false},
        {"controls.xml", 1.0f, 500, 500, false},
        {"controls.xml", 1.0f, -5, 20, false},     // negative coordinates are never inside
        {"controls.xml", 0.5f, 150, 100, true},
        {"controls.xml", 0.5f, 210, 155, true},
        {"controls.xml", 0.5f, 300, 200, false},   // inside the unscaled extent only
        {"unnamed.xml", 1.0f, 550, 420, true},     // content far from the origin
        {"unnamed.xml", 1.0f, 50, 20, false},      // inside the origin-based extent only
        {"empty.xml", 1.0f, 0, 0, false},
        {"empty.xml", 1.0f, 100, 100, false},
    };
    for (const Case& c : cases) {
        // A new host recorder for each case keeps the activation count per case.
        HostRecorder host;
        CForm form;
        ASSERT_TRUE(form.Load(Fixture(c.file)));
        if (c.scale != 1.0f) form.Scale(c.scale);
        // Shown with no delay, so the form is not busy; a busy form ignores input, as FormTiming
        // shows.
        form.Show(0.0f);
        const bool taken = form.OnMouseDown(c.x, c.y);
        EXPECT_EQ(taken, c.taken) << c.file << " at " << c.x << ", " << c.y << " scale " << c.scale;
        // A press that the form takes activates the form with the host exactly once. A press that
        // it refuses activates nothing.
        EXPECT_EQ(host.activated.size(), c.taken ? 1u : 0u) << c.file << " at " << c.x << ", " << c.y;
        // After the press, a move to the same point must report the same answer as the press did.
        EXPECT_EQ(form.OnMouseMove(c.x, c.y), c.taken) << c.file << " at " << c.x << ", " << c.y;
    }
}

TEST(FormTiming, DelayThenLeadInInBinarySteps)
{
    HostRecorder host;
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("leadin.xml")));
    // The fixture's lead lengths. The steps below depend on these values.
    ASSERT_FLOAT_EQ(form.GetLeadInLength(), 0.25f);
    ASSERT_FLOAT_EQ(form.GetLeadOutLength(), 0.5f);
    std::vector<int> fired;
    // The non-capturing lambda converts to the plain callback type, and the vector reaches it
    // through the user pointer.
    form.SetCallback([](int event, void* user) { static_cast<std::vector<int>*>(user)->push_back(event); },
                     &fired);
    CControl* ok = form.GetControl("ok");

    // The countdown starts at the delay plus the lead-in, 0.5 + 0.25 = 0.75, and the controls are
    // already in their lead-in state while the delay runs.
    form.Show(0.5f);
    EXPECT_TRUE(form.IsVisible());
    EXPECT_EQ(ok->GetState(), STATE_LEADIN);

    struct Step {
        float countdown;
        std::vector<int> events;
        bool busy;
    };
    // Each step subtracts 0.125, which is exact in binary float. At 0.25 the 0.5 delay is used up
    // and DELAY_OVER fires. At 0 SHOWN fires and the form stops being busy. A further step stays
    // at 0 and fires nothing.
    const Step steps[] = {
        {0.625f, {}, true},
        {0.5f, {}, true},
        {0.375f, {}, true},
        {0.25f, {FORM_EVENT_DELAY_OVER}, true},
        {0.125f, {}, true},
        {0.0f, {FORM_EVENT_SHOWN}, false},
        {0.0f, {}, false},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        fired.clear();
        form.Update(0.125f);
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_FLOAT_EQ(form.GetLeadInCountdown(), steps[i].countdown);
        EXPECT_EQ(fired, steps[i].events);
        EXPECT_EQ(form.IsBusy(), steps[i].busy);
        // A busy form ignores input, even a press on its button.
        EXPECT_EQ(form.OnMouseDown(20, 20), !steps[i].busy);
        // Releases every time so that the button is never left pressed into the next step.
        form.OnMouseUp(20, 20);
    }
    // The last release happens with the pointer still on the button, which leaves it hovered
    // rather than normal.
    EXPECT_EQ(ok->GetState(), STATE_OVER);
}

TEST(FormTiming, HideRunsTheLeadOutAndCanRestartIt)
{
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("leadin.xml")));
    std::vector<int> fired;
    form.SetCallback([](int event, void* user) { static_cast<std::vector<int>*>(user)->push_back(event); },
                     &fired);
    // Show(0) followed by 0.25 seconds completes the 0.25 lead-in. The events are then cleared to
    // drop SHOWN.
    form.Show(0.0f);
    form.Update(0.25f);
    fired.clear();

    form.Hide();
    // HIDING fires at once, and the form stays busy for the whole 0.5 lead-out.
    EXPECT_EQ(fired, std::vector<int>{FORM_EVENT_HIDING});
    EXPECT_EQ(form.GetControl("ok")->GetState(), STATE_LEADOUT);
    EXPECT_TRUE(form.IsBusy());
    form.Update(0.25f);
    form.Hide();  // still visible: raises the event again and restarts the countdown
    EXPECT_EQ(fired, (std::vector<int>{FORM_EVENT_HIDING, FORM_EVENT_HIDING}));
    EXPECT_FLOAT_EQ(form.GetLeadOutCountdown(), 0.5f);
    fired.clear();
    // Three steps cover 0.375 of the restarted 0.5, so the form is still visible. The fourth step
    // reaches 0.5 and raises HIDDEN.
    for (int i = 0; i < 3; ++i) form.Update(0.125f);
    EXPECT_TRUE(form.IsVisible());
    form.Update(0.125f);
    EXPECT_EQ(fired, std::vector<int>{FORM_EVENT_HIDDEN});
    EXPECT_FALSE(form.IsVisible());

    fired.clear();
    form.Hide();  // not visible: nothing
    EXPECT_TRUE(fired.empty());
}

TEST(FormTiming, NoDelayNoLeadsRaisesNothing)
{
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("controls.xml")));
    std::vector<int> fired;
    form.SetCallback([](int event, void* user) { static_cast<std::vector<int>*>(user)->push_back(event); },
                     &fired);
    form.Show(0.0f);
    form.Update(0.02f);
    // With no delay and no lead-in, showing raises no events at all, not even SHOWN.
    EXPECT_TRUE(fired.empty());
    form.Hide();
    // With no lead-out, Hide raises HIDING and HIDDEN within the same call and hides the form at
    // once.
    EXPECT_EQ(fired, (std::vector<int>{FORM_EVENT_HIDING, FORM_EVENT_HIDDEN}));
    EXPECT_FALSE(form.IsVisible());
}

TEST(FormInput, CapturedControlAloneGetsPressesAndReleases)
{
    HostRecorder host;
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("controls.xml")));
    form.Show(0.0f);
    CControl* ok = form.GetControl("ok");
    CControl* check = form.GetControl("check");
    // Both controls report into one log, so any event from either of them would show up.
    EventLog events;
    events.Attach(ok);
    events.Attach(check);

    // A press on the button captures it and makes the form the host's active form.
    ASSERT_TRUE(form.OnMouseDown(110, 110));
    ASSERT_EQ(form.GetCaptured(), ok);
    EXPECT_EQ(host.activated, std::vector<CForm*>{&form});
    events.Clear();
    // A press on the check box goes to the button only, which does not take it.
    EXPECT_FALSE(form.OnMouseDown(105, 155));
    EXPECT_TRUE(events.events.empty());
    // The release ends the capture, leaves both controls normal because the pointer is on neither,
    // and deactivates the form with the host.
    form.OnMouseUp(105, 155);
    EXPECT_EQ(ok->GetState(), STATE_NORMAL);
    EXPECT_EQ(check->GetState(), STATE_NORMAL);
    EXPECT_EQ(form.GetCaptured(), nullptr);
    EXPECT_EQ(host.deactivated, std::vector<CForm*>{&form});

    // Free again: every active control hears the release.
    form.GetControl("cancel")->SetState(STATE_OVER);
    // Without a capture, the release reaches each control. The button under the pointer becomes
    // hovered, and cancel, which is away from the pointer, returns to normal.
    form.OnMouseUp(110, 110);
    EXPECT_EQ(ok->GetState(), STATE_OVER);
    EXPECT_EQ(form.GetControl("cancel")->GetState(), STATE_NORMAL);
}

TEST(FormInput, ShowResetsEveryControl)
{
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("controls.xml")));
    // Even a disabled control comes back to the normal state when the form is shown.
    form.GetControl("ok")->Disable();
    form.GetControl("check")->SetState(STATE_SELECTED);
    form.Show(0.0f);
    EXPECT_EQ(form.GetControl("ok")->GetState(), STATE_NORMAL);
    EXPECT_EQ(form.GetControl("check")->GetState(), STATE_NORMAL);
}

TEST(FormPosition, SetPositionMovesThenShowsOnce)
{
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("controls.xml")));
    // On a hidden form, SetPosition both moves it and shows it. The button at (100, 100) inside
    // the form lands on (130, 140).
    form.SetPosition(30, 40, 0.0f);
    EXPECT_TRUE(form.IsVisible());
    EXPECT_EQ(form.GetControl("ok")->GetLeft(), 130);
    EXPECT_EQ(form.GetControl("ok")->GetTop(), 140);
    form.GetControl("ok")->SetState(STATE_OVER);
    form.SetPosition(0, 0, 0.0f);  // visible: only moved
    EXPECT_EQ(form.GetControl("ok")->GetLeft(), 100);
    EXPECT_EQ(form.GetControl("ok")->GetState(), STATE_OVER);
    // The form's own origin records the new position.
    EXPECT_EQ(form.GetX(), 0);

    form.Scale(2.0f);  // origin and stored size stay
    // The button's left edge of 100 doubles to 200 around the unchanged origin.
    EXPECT_EQ(form.GetControl("ok")->GetLeft(), 200);
    // The stored size stays at the loaded 420 - 19 and does not double.
    EXPECT_EQ(form.GetLoadedWidth(), 401);
    EXPECT_EQ(form.GetX(), 0);
}

// Callbacks may unload their own form: the owner destroys it through
// CForm::Destroy, and nothing of the form is touched after it is gone.
namespace {

// The destructor sets a flag owned by the caller, so deletion can be observed without touching the
// freed form.
class WatchedForm : public CForm {
public:
    explicit WatchedForm(bool* deleted) : m_deleted(deleted) {}
    ~WatchedForm() override { *m_deleted = true; }

private:
    // Points at the caller's flag, which must outlive the form.
    bool* m_deleted;
};

// This is the user data of DestroyFormOnEvent: the event that triggers destruction, the form to
// destroy, and a count of how often it was triggered.
struct DestroyOn {
    int event;
    CForm* form;
    int calls = 0;
};

void DestroyFormOnEvent(CControl*, int event, void* user)
{
    auto* destroy = static_cast<DestroyOn*>(user);
    if (event != destroy->event) return;
    ++destroy->calls;
    // Called from inside the form's own dispatch, so the form must not be deleted here yet.
    CForm::Destroy(destroy->form);
    EXPECT_TRUE(destroy->form->IsDestroyPending());  // still alive inside the dispatch
}

}  // namespace

TEST(FormDestroy, ControlCallbackDestroysItsOwnForm)
{
    struct Case {
        const char* name;
        int event;
    };
    // Covers a release that completes a click, a press, and the pointer entering the button.
    const Case cases[] = {{"click", EVENT_CLICKED}, {"press", EVENT_PRESSED}, {"enter", EVENT_MOUSE_ENTER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecorder host;
        bool deleted = false;
        // Allocated with new because CForm::Destroy deletes it.
        auto* form = new WatchedForm(&deleted);
        ASSERT_TRUE(form->Load(Fixture("controls.xml")));
        form->Show(0.0f);
        DestroyOn destroy{c.event, form};
        form->GetControl("ok")->SetCallback(DestroyFormOnEvent, &destroy);

        // A move, then a press, then a release on the button. Each later call runs only if the
        // form still exists, because calling into a deleted form is undefined.
        form->OnMouseMove(110, 110);
        if (!deleted) form->OnMouseDown(110, 110);
        if (!deleted) form->OnMouseUp(110, 110);

        // The callback triggered exactly once, and the form was deleted once the dispatch
        // returned.
        EXPECT_EQ(destroy.calls, 1);
        EXPECT_TRUE(deleted);
        // The press that destroyed the form did not make it the host's active form.
        if (c.event == EVENT_PRESSED) {
            EXPECT_TRUE(host.activated.empty());
        }
    }
}

TEST(FormDestroy, FormCallbackDestroysDuringUpdateAndHide)
{
    struct Target {
        CForm* form;
        int event;
    };
    // SHOWN is raised inside Update when the lead-in ends, and HIDING is raised inside Hide.
    const int events[] = {FORM_EVENT_SHOWN, FORM_EVENT_HIDING};
    for (int event : events) {
        bool deleted = false;
        auto* form = new WatchedForm(&deleted);
        ASSERT_TRUE(form->Load(Fixture("leadin.xml")));
        Target target{form, event};
        form->SetCallback(
            [](int fired, void* user) {
                auto* t = static_cast<Target*>(user);
                if (fired == t->event) CForm::Destroy(t->form);
            },
            &target);
        form->Show(0.0f);
        // Completes the 0.25 lead-in, so SHOWN fires from within Update.
        form->Update(0.25f);
        // Hide is reached only if the form survived Update, and it raises HIDING.
        if (!deleted) form->Hide();
        EXPECT_TRUE(deleted) << "event " << event;
    }
}

TEST(FormDestroy, OutsideADispatchDeletesAtOnce)
{
    bool deleted = false;
    CForm::Destroy(new WatchedForm(&deleted));
    EXPECT_TRUE(deleted);
    // Destroying null is expected to do nothing.
    CForm::Destroy(nullptr);
}
