// The control base: loading a Control element, states and their images,
// hit testing, scaling, hover tracking, capture and lead-in/out.
#include <gtest/gtest.h>

#include "gui/Control.h"
#include "gui/Form.h"
#include "gui/Image.h"
#include "render/GraphicsManager.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace formtest;
using testsupport::LogCapture;

namespace {

// A 10 x 10 type S image with no position, used to fill image sets.
const char* SPRITE = "<Image type=\"S\" width=\"10\" height=\"10\"/>";

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Counts a state's images from slot 0 up to the first empty slot; the CONTROL_IMAGE_SLOTS bound
// keeps it from reading past the slots, and any image after a gap is not counted.
int ImageCount(const CControl& control, int state)
{
    int count = 0;
    while (count < CONTROL_IMAGE_SLOTS && control.GetImage(state, count)) ++count;
    return count;
}

}  // namespace

TEST(ControlLoad, ReadsAttributesRectangleAndRelativeImages)
{
    CForm form;
    // Loads a DUMMY control at (100, 200), 40 x 30, with one Normal image offset by (5, 6) and one
    // Over image.
    auto control = LoadControl<CControl>(
        "<Control type=\"DUMMY\" name=\"box\" pointer=\"hand\" cursor=\"beam\" x=\"100\" y=\"200\" "
        "width=\"40\" height=\"30\"><Normal><Image type=\"S\" x=\"5\" y=\"6\" width=\"10\" height=\"10\"/>"
        "</Normal><Over>" + std::string(SPRITE) + "</Over></Control>",
        &form);

    EXPECT_EQ(control->GetName(), "box");
    EXPECT_EQ(control->GetPointerName(), "hand");
    EXPECT_EQ(control->GetCursorName(), "beam");
    EXPECT_EQ(control->GetForm(), &form);
    // No parent was passed to LoadControl, so there is none.
    EXPECT_EQ(control->GetParent(), nullptr);
    EXPECT_EQ(control->GetLeft(), 100);
    EXPECT_EQ(control->GetTop(), 200);
    // The right edge is x + width = 140, and the bottom is y + height = 230.
    EXPECT_EQ(control->GetRight(), 140);
    EXPECT_EQ(control->GetBottom(), 230);
    EXPECT_EQ(control->GetState(), STATE_NORMAL);
    // Image coordinates are relative to the control's corner (quads sit half
    // a pixel up and left of their rectangle).
    ASSERT_NE(control->GetImage(STATE_NORMAL, 0), nullptr);
    // X is 100 + 5 - 0.5 = 104.5 and y is 200 + 6 - 0.5 = 205.5.
    EXPECT_FLOAT_EQ(control->GetImage(STATE_NORMAL, 0)->GetX(), 104.5f);
    EXPECT_FLOAT_EQ(control->GetImage(STATE_NORMAL, 0)->GetY(), 205.5f);
    EXPECT_EQ(ImageCount(*control, STATE_OVER), 1);
    EXPECT_EQ(ImageCount(*control, STATE_DOWN), 0);
    EXPECT_EQ(control->GetText(), "");
}

TEST(ControlLoad, LogsProgressAndMarksUnnamedControls)
{
    LogCapture log;
    CForm form;
    auto control = LoadControl<CControl>(
        "<Control type=\"DUMMY\"><Normal>" + std::string(SPRITE) + "</Normal><Disabled>" + SPRITE +
            "</Disabled></Control>",
        &form);

    EXPECT_EQ(control->GetName(), "");
    std::vector<std::pair<LogStyle, std::string>> lines;
    for (const auto& e : log.Entries()) lines.emplace_back(e.style, e.message);
    // The XML lists Normal before Disabled, yet the log shows disabled images loading first, so
    // the loading order is set by the code, not the document. The italic marker appears only
    // because the control has no name.
    const std::vector<std::pair<LogStyle, std::string>> expected = {
        {LOG_INDENT_1, "Loading control:  "},
        {LOG_ITALIC, "unnamed!"},
        {0, ": Loading disabled images "},
        {0, ": Loading normal images "},
        {0, ": Done!\n"},
    };
    EXPECT_EQ(lines, expected);
}

TEST(ControlLoad, ResetFreesTheImagesOnce)
{
    CForm form;
    auto control = LoadControl<CControl>(
        "<Control name=\"c\" x=\"1\" width=\"10\" height=\"10\"><Normal>" + std::string(SPRITE) +
            "</Normal><Over>" + SPRITE + "</Over></Control>",
        &form);
    // Reset drops both image sets and the form pointer.
    control->Reset();
    EXPECT_EQ(control->GetImage(STATE_NORMAL, 0), nullptr);
    EXPECT_EQ(control->GetImage(STATE_OVER, 0), nullptr);
    EXPECT_EQ(control->GetForm(), nullptr);
    EXPECT_EQ(control->GetName(), "c");  // rectangle and strings stay
    // The right edge stays at 1 + 10 = 11.
    EXPECT_EQ(control->GetRight(), 11);
    // Destroying the control afterwards deletes nothing a second time.
}

TEST(ControlLoad, KeepsAtMostEightImagesPerState)
{
    CForm form;
    auto control = LoadControl<CControl>(
        "<Control type=\"DUMMY\" width=\"10\" height=\"10\"><Normal>" + Repeat(SPRITE, 10) +
            "</Normal></Control>",
        &form);
    // Of the ten sprites, only the first eight slots are filled.
    EXPECT_EQ(ImageCount(*control, STATE_NORMAL), 8);
}

TEST(ControlLoad, PredefineSuppliesOnlyTheImageSets)
{
    auto predefine = ParseXml(
        "<Predefine name=\"wide\"><Normal><Image type=\"S\" width=\"70\" height=\"10\"/></Normal>"
        "</Predefine>");
    // AddPredefine takes a non-const element, hence the const_cast. The predefine stays registered
    // until the Shutdown below, which runs after both loads.
    IGraphicsManager::AddPredefine("wide", const_cast<TiXmlElement*>(predefine->Root()));
    CForm form;
    auto control = LoadControl<CControl>(
        "<Control type=\"DUMMY\" name=\"own\" define=\"wide\" x=\"1\" y=\"2\" width=\"5\" height=\"5\">"
        "<Normal><Image type=\"S\" width=\"20\" height=\"10\"/></Normal></Control>",
        &form);
    auto fallback = LoadControl<CControl>(
        "<Control type=\"DUMMY\" define=\"missing\" width=\"5\" height=\"5\">"
        "<Normal><Image type=\"S\" width=\"20\" height=\"10\"/></Normal></Control>",
        &form);
    IGraphicsManager::Shutdown();

    EXPECT_EQ(control->GetName(), "own");
    // The name and the rectangle come from the control's own attributes: right = 1 + 5 = 6.
    EXPECT_EQ(control->GetRight(), 6);
    ASSERT_NE(control->GetImage(STATE_NORMAL, 0), nullptr);
    // The Normal set is the predefine's 70-wide image rather than the control's own 20-wide one.
    EXPECT_FLOAT_EQ(control->GetImage(STATE_NORMAL, 0)->GetWidth(), 70.0f);
    // The control's own image is not added as a second slot.
    EXPECT_EQ(control->GetImage(STATE_NORMAL, 1), nullptr);
    // With an unknown define, the control's own images are used.
    ASSERT_NE(fallback->GetImage(STATE_NORMAL, 0), nullptr);
    EXPECT_FLOAT_EQ(fallback->GetImage(STATE_NORMAL, 0)->GetWidth(), 20.0f);
}

TEST(ControlState, ChangingStateRestartsBothStatesImages)
{
    CForm form;
    const std::string looping =
        "<Image type=\"S\" width=\"10\" height=\"10\"><Animation><Frame timefrom=\"0\" timeto=\"1\" "
        "colorfrom=\"0xFFFFFF00\" colorto=\"0xFFFFFFFF\"/></Animation></Image>";
    auto control = LoadControl<CControl>("<Control type=\"DUMMY\" width=\"10\" height=\"10\"><Normal>" +
                                             looping + "</Normal><Over>" + looping + "</Over></Control>",
                                         &form);
    CImage* normal = control->GetImage(STATE_NORMAL, 0);
    CImage* over = control->GetImage(STATE_OVER, 0);
    // Both images are restarted, then one update of 0.5 is run.
    normal->RestartAnimation();
    over->RestartAnimation();
    control->Update(0.5f);
    EXPECT_NEAR(normal->GetAnimationTime(), 0.51, 1e-6);
    // The over image reads 0.01 without any update, which shows that a restart starts from 0.01
    // and that only the current state's images advance.
    EXPECT_NEAR(over->GetAnimationTime(), 0.01, 1e-6);  // only the current state animates

    // Setting the state the control already has restarts nothing, so normal stays at 0.51.
    control->SetState(STATE_NORMAL);
    EXPECT_NEAR(normal->GetAnimationTime(), 0.51, 1e-6);
    control->Update(0.25f);
    control->SetState(STATE_OVER);
    // Switching from normal to over restarts the images of both states, so normal goes back to
    // 0.01 from the 0.76 it reached.
    EXPECT_NEAR(normal->GetAnimationTime(), 0.01, 1e-6);
    EXPECT_NEAR(over->GetAnimationTime(), 0.01, 1e-6);
}

TEST(ControlState, EnableAndDisable)
{
    // A case gives the starting state, whether Disable runs before Enable, and the state expected
    // after Enable.
    struct Case {
        int start;
        bool disableFirst;
        int expected;
    };
    const Case cases[] = {
        {STATE_OVER, true, STATE_NORMAL},      // disable, enable: normal, not over
        {STATE_DOWN, false, STATE_DOWN},       // enable leaves other states alone
        {STATE_SELECTED, true, STATE_NORMAL},  // the base keeps nothing
        {STATE_NORMAL, false, STATE_NORMAL},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh control with no form, so no state carries over between cases.
        CControl control;
        control.SetState(c.start);
        if (c.disableFirst) {
            control.Disable();
            EXPECT_EQ(control.GetState(), STATE_DISABLED);
            EXPECT_FALSE(control.IsActive());
        }
        control.Enable();
        EXPECT_EQ(control.GetState(), c.expected) << "start " << c.start;
    }
}

TEST(ControlGeometry, HitTestExcludesRightAndBottom)
{
    CForm form;
    // box covers x 10..39 and y 20..59; flat has zero width.
    auto box = LoadControl<CControl>("<Control x=\"10\" y=\"20\" width=\"30\" height=\"40\"/>", &form);
    auto flat = LoadControl<CControl>("<Control x=\"10\" y=\"20\" width=\"0\" height=\"40\"/>", &form);
    EXPECT_TRUE(box->HitTest(10, 20));
    EXPECT_TRUE(box->HitTest(39, 59));
    // x 40 and y 60 equal left + width and top + height, so they lie outside.
    EXPECT_FALSE(box->HitTest(40, 30));
    EXPECT_FALSE(box->HitTest(20, 60));
    EXPECT_FALSE(box->HitTest(9, 30));
    // A zero-width control is never hit, even at its own left edge, x 10.
    for (int x = 8; x <= 12; ++x) EXPECT_FALSE(flat->HitTest(x, 30));
}

TEST(ControlGeometry, ScaleRoundsEachEdge)
{
    struct Case {
        int x, y, w, h;
        float factor;
        int left, top, right, bottom;
    };
    // Each edge is scaled and rounded on its own, halves upward. In case three, 100*0.625=62.5
    // becomes 63, 50*0.625=31.25 becomes 31, 180*0.625=112.5 becomes 113 and 80*0.625 gives 50. In
    // case two, 1.5 becomes 2 and 2.5 becomes 3, so the width shrinks from 2 to 1.
    const Case cases[] = {
        {10, 20, 100, 40, 1.5f, 15, 30, 165, 90},
        {3, 3, 2, 2, 0.5f, 2, 2, 3, 3},
        {100, 50, 80, 30, 0.625f, 63, 31, 113, 50},
    };
    for (const Case& c : cases) {
        CForm form;
        auto control = LoadControl<CControl>("<Control x=\"" + std::to_string(c.x) + "\" y=\"" +
                                                 std::to_string(c.y) + "\" width=\"" + std::to_string(c.w) +
                                                 "\" height=\"" + std::to_string(c.h) + "\"/>",
                                             &form);
        control->Scale(c.factor);
        EXPECT_EQ(control->GetLeft(), c.left);
        EXPECT_EQ(control->GetTop(), c.top);
        EXPECT_EQ(control->GetRight(), c.right);
        EXPECT_EQ(control->GetBottom(), c.bottom);
    }
}

TEST(ControlGeometry, MoveByKeepsOffsetsSetPositionDropsThem)
{
    CForm form;
    // A control at (100, 100), 50 x 20, whose Normal image is offset by x 10 and whose Over image
    // is offset by x 20.
    auto control = LoadControl<CControl>(
        "<Control x=\"100\" y=\"100\" width=\"50\" height=\"20\"><Normal>"
        "<Image type=\"S\" x=\"10\" y=\"5\" width=\"10\" height=\"10\"/></Normal>"
        "<Over><Image type=\"S\" x=\"20\" width=\"10\" height=\"10\"/></Over></Control>",
        &form);
    // After the move, left is 130 and bottom is 100 + 20 - 10 = 110, and the images stay 10 pixels
    // apart, as their offsets are.
    control->MoveBy(30, -10);
    EXPECT_EQ(control->GetLeft(), 130);
    EXPECT_EQ(control->GetBottom(), 110);
    EXPECT_EQ(control->GetImage(STATE_NORMAL, 0)->GetLeft(), 139);
    EXPECT_EQ(control->GetImage(STATE_OVER, 0)->GetLeft(), 149);

    // SetPosition keeps the 50 x 20 size but puts both images on the corner, whatever their
    // offsets.
    control->SetPosition(0, 0);
    EXPECT_EQ(control->GetRight(), 50);
    EXPECT_EQ(control->GetBottom(), 20);
    EXPECT_EQ(control->GetImage(STATE_NORMAL, 0)->GetLeft(), 0);
    EXPECT_EQ(control->GetImage(STATE_OVER, 0)->GetLeft(), 0);
}

TEST(ControlHover, EnterOnceLeaveWhileFlagIsSet)
{
    HostRecorder host;
    CForm form;
    auto control = LoadControl<CControl>(
        "<Control name=\"c\" pointer=\"hand\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>", &form);
    EventLog events;
    events.Attach(control.get());

    // The first inside call logs the enter and the second logs nothing; both outside calls log a
    // leave, because the hover flag is never cleared here. The host records the pointer name twice
    // over these four calls.
    control->TrackHover(5, 5);
    control->TrackHover(6, 6);
    control->TrackHover(50, 50);
    control->TrackHover(60, 60);  // the caller has not cleared the flag
    EXPECT_EQ(events.Numbers(), (std::vector<int>{EVENT_MOUSE_ENTER, EVENT_MOUSE_LEAVE, EVENT_MOUSE_LEAVE}));
    EXPECT_EQ(host.pointers, (std::vector<std::string>{"hand", "hand"}));

    // A default control that was never entered.
    CControl quiet;  // outside with the flag clear: nothing
    events.Attach(&quiet);
    events.Clear();
    quiet.TrackHover(50, 50);
    EXPECT_TRUE(events.events.empty());
}

TEST(ControlCapture, GoesThroughTheOutermostParentToTheForm)
{
    HostRecorder host;
    CForm form;
    auto outer = LoadControl<CControl>("<Control name=\"outer\" width=\"10\" height=\"10\"/>", &form);
    // Builds a chain part -> middle -> outer; only outer has no parent.
    auto middle = LoadControl<CControl>("<Control name=\"middle\"/>", &form, outer.get());
    auto part = LoadControl<CControl>("<Control name=\"part\"/>", &form, middle.get());

    // The innermost part asks for the capture, and the form ends up holding outer, with one
    // activation of the form recorded by the host.
    part->SetCapture();
    EXPECT_EQ(form.GetCaptured(), outer.get());
    EXPECT_EQ(host.activated, std::vector<CForm*>{&form});

    part->ReleaseCapture();
    EXPECT_EQ(form.GetCaptured(), nullptr);
    EXPECT_EQ(host.deactivated, std::vector<CForm*>{&form});

    // A release by a control that does not hold the capture changes nothing.
    outer->SetCapture();
    auto other = LoadControl<CControl>("<Control name=\"other\"/>", &form);
    other->ReleaseCapture();
    EXPECT_EQ(form.GetCaptured(), outer.get());
    // The release by "other" did not deactivate the form again.
    EXPECT_EQ(host.deactivated.size(), 1u);
    // Clears the capture outer still holds before the controls go out of scope.
    form.ClearCapture();
}

TEST(ControlLeadIn, StatesFollowTheLeadImages)
{
    CForm form;
    // A play-once animation lasting 0.75 seconds.
    const std::string timed =
        "<Image type=\"S\" width=\"10\" height=\"10\"><Animation playonce=\"t\"><Frame timefrom=\"0\" "
        "timeto=\"0.75\" colorfrom=\"0xFFFFFF00\" colorto=\"0xFFFFFFFF\"/></Animation></Image>";
    auto leads = LoadControl<CControl>("<Control width=\"10\" height=\"10\"><LeadIn>" + std::string(SPRITE) +
                                           timed + "</LeadIn><LeadOut>" + timed + "</LeadOut></Control>",
                                       &form);
    auto plain = LoadControl<CControl>("<Control width=\"10\" height=\"10\"/>", &form);

    // The lead-in time comes out at 0.75, the timed image's length; the untimed sprite in the same
    // set does not raise it.
    EXPECT_FLOAT_EQ(leads->GetLeadInTime(), 0.75f);
    EXPECT_FLOAT_EQ(leads->GetLeadOutTime(), 0.75f);
    EXPECT_FLOAT_EQ(plain->GetLeadInTime(), 0.0f);

    // StartLeadIn moves even a disabled control into LEADIN, and EndLeadIn then gives NORMAL, not
    // DISABLED.
    leads->Disable();
    leads->StartLeadIn();
    EXPECT_EQ(leads->GetState(), STATE_LEADIN);
    leads->EndLeadIn();
    EXPECT_EQ(leads->GetState(), STATE_NORMAL);
    leads->StartLeadOut();
    EXPECT_EQ(leads->GetState(), STATE_LEADOUT);

    plain->SetState(STATE_SELECTED);
    // Without lead images, StartLeadIn goes straight to NORMAL from SELECTED, while StartLeadOut
    // leaves OVER as it is.
    plain->StartLeadIn();
    EXPECT_EQ(plain->GetState(), STATE_NORMAL);
    plain->SetState(STATE_OVER);
    plain->StartLeadOut();
    EXPECT_EQ(plain->GetState(), STATE_OVER);
}
