// Scroll bars: geometry from the buttons, value changes by step, page and
// drag through the bar's form, and the load errors.
#include <gtest/gtest.h>

#include "gui/Form.h"
#include "gui/controls/Button.h"
#include "gui/controls/ScrollBar.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/ControlsTestSupport.h"
#include "tests/support/LogCapture.h"

using formtest::EventLog;
using formtest::HostRecorder;
using formtest::LoadControl;
using testsupport::LogCapture;

namespace {

// The bar of scrollbar.xml: (100, 50), 16 x 200; buttons 1 and 3 of 16 x 16
// and a thumb of 16 x 20, all written at (0, 0). 148 pixels of track for
// the 100 units of the default range.
class ScrollBarForm : public ::testing::Test {
protected:
    // The form must load and be shown before the bar is looked up. The event log is attached to
    // the bar itself.
    void SetUp() override
    {
        ASSERT_TRUE(form.Load(controlstest::Fixture("scrollbar.xml")));
        form.Show(0.0f);
        bar = dynamic_cast<CScrollBar*>(form.GetControl("bar"));
        ASSERT_NE(bar, nullptr);
        events.Attach(bar);
    }

    // Sends both the press and the release through the form, so any capture the bar takes is
    // released again.
    void Click(int x, int y)
    {
        form.OnMouseDown(x, y);
        form.OnMouseUp(x, y);
    }

    HostRecorder host;
    CForm form;
    CScrollBar* bar = nullptr;
    EventLog events;
};

const char* HORIZONTAL_BAR =
    "<Control type='SCROLLBAR' name='h' x='50' y='100' width='200' height='16' orientation='%s'>"
    "<Button1><Control type='BUTTON' x='0' y='0' width='16' height='16'/></Button1>"
    "<Button2><Control type='BUTTON' x='0' y='0' width='20' height='16'/></Button2>"
    "<Button3><Control type='BUTTON' x='0' y='0' width='16' height='16'/></Button3>"
    "</Control>";

// The value "(none)" removes the attribute entirely. Any other value, including "", replaces the
// %s placeholder.
std::string BarWithOrientation(const std::string& orientation)
{
    std::string xml = HORIZONTAL_BAR;
    const size_t at = xml.find("%s");
    if (orientation == "(none)") {
        xml.replace(xml.find(" orientation='%s'"), std::string(" orientation='%s'").size(), "");
    } else {
        xml.replace(at, 2, orientation);
    }
    return xml;
}

}  // namespace

TEST_F(ScrollBarForm, LoadPlacesButtonsAndTrack)
{
    EXPECT_TRUE(bar->IsVertical());
    // The track starts at 50 + 16 (below button 1) and ends at 250 - 16 - 20 = 214, leaving room
    // for button 3 and the thumb. That gives 148 pixels of travel, and the cross position is the
    // bar's x.
    EXPECT_EQ(bar->GetTrackStart(), 66);
    EXPECT_EQ(bar->GetTrackEnd(), 214);
    EXPECT_EQ(bar->GetCrossPosition(), 100);
    EXPECT_EQ(bar->GetButton1()->GetLeft(), 100);
    EXPECT_EQ(bar->GetButton1()->GetTop(), 50);
    EXPECT_EQ(bar->GetButton3()->GetLeft(), 100);
    EXPECT_EQ(bar->GetButton3()->GetTop(), 234);
    EXPECT_EQ(bar->GetButton3()->GetBottom(), 250);
    EXPECT_EQ(bar->GetButton1()->GetParent(), bar);
    EXPECT_EQ(bar->m_minimum, 0);
    EXPECT_EQ(bar->m_maximum, 100);
    EXPECT_EQ(bar->m_page, 10);
    EXPECT_EQ(bar->m_step, 1);

    const struct {
        int value;
        int thumbTop;
    } cases[] = {{0, 66}, {50, 140}, {100, 214}, {-20, 66}, {250, 214}};
    for (const auto& c : cases) {
        bar->SetValue(c.value);
        EXPECT_EQ(bar->GetThumb()->GetLeft(), 100) << c.value;
        EXPECT_EQ(bar->GetThumb()->GetTop(), c.thumbTop) << c.value;
        EXPECT_EQ(bar->GetThumb()->GetBottom(), c.thumbTop + 20) << c.value;
    }
    EXPECT_TRUE(events.events.empty());  // SetValue raises nothing
}

TEST_F(ScrollBarForm, ButtonClicksStepAndAlwaysRaise)
{
    // Button 3 spans 234..250. Each click steps by 1 and raises a change, even at the minimum or
    // maximum where the value cannot move.
    for (int i = 0; i < 5; ++i) Click(108, 240);  // button 3
    EXPECT_FLOAT_EQ(bar->m_value, 5.0f);
    EXPECT_EQ(events.Numbers(), std::vector<int>(5, EVENT_CHANGED));
    EXPECT_EQ(form.GetCaptured(), nullptr);

    bar->SetValue(0);
    events.Clear();
    Click(108, 55);  // button 1 at the minimum
    EXPECT_FLOAT_EQ(bar->m_value, 0.0f);
    EXPECT_EQ(events.Numbers(), std::vector<int>{EVENT_CHANGED});

    bar->SetValue(100);
    events.Clear();
    Click(108, 240);
    EXPECT_FLOAT_EQ(bar->m_value, 100.0f);
    EXPECT_EQ(events.Numbers(), std::vector<int>{EVENT_CHANGED});
}

// Presses in the track move the value by the page of 10 toward the press, clamped to the range. A
// press on the thumb's bottom row, on the track's first row or on the thumb's left column is not
// taken. Only a taken press captures the bar.
TEST_F(ScrollBarForm, TrackPressMovesByThePage)
{
    // Thumb tops: value 0 -> 66, 5 -> 73, 50 -> 140, 95 -> 206.
    const struct {
        const char* label;
        int start;
        int x, y;
        float expected;
        bool taken;
    } cases[] = {
        {"below the thumb", 0, 108, 150, 10.0f, true},
        {"above the thumb", 50, 108, 100, 40.0f, true},
        {"below, clamped to the maximum", 95, 108, 230, 100.0f, true},
        {"above, clamped to the minimum", 5, 108, 70, 0.0f, true},
        {"thumb bottom row is outside", 50, 108, 160, 50.0f, false},
        {"track start row is outside", 50, 108, 66, 50.0f, false},
        {"thumb left column is outside", 50, 100, 100, 50.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bar->SetValue(c.start);
        events.Clear();
        EXPECT_EQ(bar->OnMouseDown(c.x, c.y), c.taken);
        EXPECT_FLOAT_EQ(bar->m_value, c.expected);
        EXPECT_EQ(events.Numbers(), c.taken ? std::vector<int>{EVENT_CHANGED} : std::vector<int>{});
        EXPECT_EQ(form.GetCaptured(), c.taken ? bar : nullptr);
        form.OnMouseUp(0, 0);
        EXPECT_EQ(form.GetCaptured(), nullptr);
    }
}

TEST_F(ScrollBarForm, DraggingTheThumbFollowsThePointer)
{
    // The thumb spans 66..86, so a press at 70 starts a drag.
    ASSERT_TRUE(form.OnMouseDown(108, 70));  // on the thumb at 66..86
    EXPECT_TRUE(bar->IsDragging());
    EXPECT_EQ(form.GetCaptured(), bar);

    // 37 pixels of 148 is 37/148 · 100 = 25 units, and the thumb top becomes 66 + 37 = 103.
    form.OnMouseMove(108, 107);  // 37 pixels down
    EXPECT_NEAR(bar->m_value, 25.0f, 1e-4);
    EXPECT_EQ(bar->GetThumb()->GetTop(), 103);
    EXPECT_EQ(events.Numbers(), std::vector<int>{EVENT_CHANGED});

    // Beyond the track end the value stays at the maximum and the drag point
    // stays where the maximum was reached.
    const struct {
        int y;
        float value;
        bool raised;
    } path[] = {{500, 100.0f, true}, {600, 100.0f, false}, {550, 100.0f, false}, {490, 100.0f - 10.0f / 1.48f, true}};
    for (const auto& step : path) {
        events.Clear();
        EXPECT_TRUE(form.OnMouseMove(108, step.y));
        EXPECT_NEAR(bar->m_value, step.value, 1e-3) << step.y;
        EXPECT_EQ(events.events.size(), step.raised ? 1u : 0u) << step.y;
    }

    // Releasing ends the drag, so later moves raise no events.
    form.OnMouseUp(108, 490);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(form.GetCaptured(), nullptr);
    events.Clear();
    form.OnMouseMove(108, 300);
    EXPECT_TRUE(events.events.empty());
}

TEST_F(ScrollBarForm, EmptyRangeKeepsThumbAtTrackStart)
{
    // With an empty range the thumb stays at the track start, and dragging neither changes the
    // value nor raises anything.
    bar->m_minimum = 20;
    bar->m_maximum = 20;
    bar->SetValue(20);
    EXPECT_EQ(bar->GetThumb()->GetTop(), 66);
    ASSERT_TRUE(form.OnMouseDown(108, 70));
    events.Clear();
    EXPECT_TRUE(form.OnMouseMove(108, 140));
    EXPECT_FLOAT_EQ(bar->m_value, 20.0f);
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(bar->GetThumb()->GetTop(), 66);
    form.OnMouseUp(108, 140);
}

TEST_F(ScrollBarForm, MovingAndDisablingReachTheButtons)
{
    // Moving the form moves the track and buttons too. The start is now 71, and value 50 puts the
    // thumb at 71 + 74 = 145.
    form.MoveBy(10, 5);
    EXPECT_EQ(bar->GetTrackStart(), 71);
    EXPECT_EQ(bar->GetTrackEnd(), 219);
    EXPECT_EQ(bar->GetCrossPosition(), 110);
    EXPECT_EQ(bar->GetButton3()->GetTop(), 239);
    bar->SetValue(50);
    EXPECT_EQ(bar->GetThumb()->GetLeft(), 110);
    EXPECT_EQ(bar->GetThumb()->GetTop(), 145);

    // Disable and Enable carry through to all three buttons.
    bar->Disable();
    for (CControl* part : {static_cast<CControl*>(bar), static_cast<CControl*>(bar->GetButton1()),
                           static_cast<CControl*>(bar->GetThumb()), static_cast<CControl*>(bar->GetButton3())})
        EXPECT_EQ(part->GetState(), STATE_DISABLED);
    bar->Enable();
    for (CControl* part : {static_cast<CControl*>(bar), static_cast<CControl*>(bar->GetButton1()),
                           static_cast<CControl*>(bar->GetThumb()), static_cast<CControl*>(bar->GetButton3())})
        EXPECT_EQ(part->GetState(), STATE_NORMAL);
}

TEST(ScrollBar, OrientationByFirstLetter)
{
    const struct {
        const char* orientation;
        bool vertical;
    } cases[] = {{"(none)", true}, {"Horizontal", false}, {"h", false}, {"vertical", true}, {"x", true}, {"", true}};
    CForm form;
    for (const auto& c : cases) {
        auto bar = LoadControl<CScrollBar>(BarWithOrientation(c.orientation), &form);
        EXPECT_EQ(bar->IsVertical(), c.vertical) << c.orientation;
    }
}

TEST(ScrollBar, HorizontalGeometryAndPress)
{
    CForm form;
    HostRecorder host;
    auto bar = LoadControl<CScrollBar>(BarWithOrientation("H"), &form);
    // Horizontally the same figures run along x: 50 + 16 = 66 and 250 - 16 - 20 = 214. The cross
    // position is y = 100.
    EXPECT_EQ(bar->GetTrackStart(), 66);
    EXPECT_EQ(bar->GetTrackEnd(), 214);
    EXPECT_EQ(bar->GetCrossPosition(), 100);
    EXPECT_EQ(bar->GetButton3()->GetLeft(), 234);
    EXPECT_EQ(bar->GetButton3()->GetTop(), 100);
    bar->SetValue(50);
    EXPECT_EQ(bar->GetThumb()->GetLeft(), 140);
    EXPECT_EQ(bar->GetThumb()->GetTop(), 100);

    // The thumb spans 140..160, so a press at x = 200 pages forward by 10.
    EXPECT_TRUE(bar->OnMouseDown(200, 108));  // right of the thumb
    EXPECT_FLOAT_EQ(bar->m_value, 60.0f);
    bar->OnMouseUp(200, 108);
}

TEST(ScrollBar, MissingButtonsFailTheLoad)
{
    const std::string b1 = "<Button1><Control type='BUTTON' width='16' height='16'/></Button1>";
    const std::string b2 = "<Button2><Control type='BUTTON' width='16' height='20'/></Button2>";
    const std::string b3 = "<Button3><Control type='BUTTON' width='16' height='16'/></Button3>";
    const struct {
        std::string children;
        const char* message;
    } cases[] = {
        {b2 + b3, "CGUISystem::CScrollBar : Could not find button 1"},
        {"<Button1/>" + b2 + b3, "CGUISystem::CScrollBar : Could not find button 1"},
        {b1 + b3, "CGUISystem::CScrollBar : Could not find button 2"},
        {b1 + b2, "CGUISystem::CScrollBar : Could not find button 3"},
    };
    CForm form;
    HostRecorder host;
    for (const auto& c : cases) {
        LogCapture log;
        auto parsed = formtest::ParseXml("<Control type='SCROLLBAR' x='0' y='0' width='16' height='100'>" +
                                         c.children + "</Control>");
        CScrollBar bar;
        EXPECT_FALSE(bar.Load(parsed->Root(), &form, nullptr)) << c.message;
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Entries().back().message, c.message);
        EXPECT_EQ(log.Entries().back().style, LOG_ERROR);

        // Such a bar takes nothing and survives every operation.
        EXPECT_FALSE(bar.OnMouseDown(8, 50));
        EXPECT_FALSE(bar.OnMouseMove(8, 50));
        bar.OnMouseUp(8, 50);
        bar.MoveBy(3, 3);
        bar.Disable();
        bar.Enable();
        bar.SetValue(10);
    }
}
