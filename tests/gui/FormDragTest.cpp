// The drag handle moves its whole form.
#include <gtest/gtest.h>

#include "gui/Form.h"
#include "gui/Image.h"
#include "tests/gui/FormTestSupport.h"

using namespace formtest;

// Pressing the handle captures it and raises EVENT_PRESSED, so the later moves sent to the form
// drag it. The pointer goes from (50, 20) to (80, 10).
TEST(FormDrag, DraggingMovesFormImagesAndControls)
{
    HostRecorder host;
    CForm form;
    ASSERT_TRUE(form.Load(Fixture("controls.xml")));
    form.Show(0.0f);
    CControl* drag = form.GetControl("drag");
    CControl* ok = form.GetControl("ok");
    CControl* pic = form.GetControl("pic");
    ASSERT_TRUE(drag && ok && pic);
    const int picLeft = pic->GetImage(STATE_NORMAL, 0)->GetLeft();
    EXPECT_TRUE(form.ContainsPoint(300, 305));  // the form image reaches down to 309
    EventLog events;
    events.Attach(drag);

    EXPECT_TRUE(form.OnMouseDown(50, 20));
    EXPECT_EQ(drag->GetState(), STATE_DOWN);
    EXPECT_EQ(form.GetCaptured(), drag);
    EXPECT_EQ(events.Numbers(), std::vector<int>{EVENT_PRESSED});
    form.OnMouseMove(60, 15);
    form.OnMouseMove(80, 10);  // (+30, -10) in two moves
    form.OnMouseUp(80, 10);

    // The form origin and every control and image shift by that offset: "ok" ends at (130, 90),
    // and the form's own image moves up 10 as well. Release returns the handle to STATE_OVER and
    // frees the capture.
    EXPECT_EQ(form.GetX(), 30);
    EXPECT_EQ(form.GetY(), -10);
    EXPECT_EQ(ok->GetLeft(), 130);
    EXPECT_EQ(ok->GetTop(), 90);
    EXPECT_EQ(drag->GetLeft(), 50);
    EXPECT_EQ(drag->GetTop(), 0);
    EXPECT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetLeft(), picLeft + 30);
    EXPECT_EQ(ok->GetImage(STATE_OVER, 0)->GetLeft(), 129);
    EXPECT_TRUE(form.ContainsPoint(300, 295));  // the form image moved up too
    EXPECT_FALSE(form.ContainsPoint(300, 305));
    EXPECT_EQ(drag->GetState(), STATE_OVER);
    EXPECT_EQ(form.GetCaptured(), nullptr);

    // Without a press a move drags nothing.
    form.OnMouseMove(100, 15);
    EXPECT_EQ(form.GetX(), 30);
}
