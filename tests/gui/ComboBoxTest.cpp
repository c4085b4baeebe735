// Combo boxes driven through their form: opening and closing, the capture
// while open, choosing an item, disabling, and the load errors.
#include <gtest/gtest.h>

#include "engine/SystemTimer.h"
#include "gui/Form.h"
#include "gui/Image.h"
#include "gui/controls/Button.h"
#include "gui/controls/ComboBox.h"
#include "gui/controls/ListBox.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/ControlsTestSupport.h"
#include "tests/support/LogCapture.h"

using formtest::EventLog;
using formtest::HostRecorder;
using testsupport::LogCapture;

namespace {

// combo.xml: "combo" at (100, 100), 200 x 24, its drop button at (276, 100)
// to (300, 124), its list's clip (100, 124) to (300, 184) with item forms
// a, b, c; "bare" the same 200 pixels lower with a Label without Image;
// the button "other" at (400, 100) to (480, 130).
class ComboBoxForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The controls stack must report ready before the fixture is loaded.
        ASSERT_TRUE(stack.Ready());
        ASSERT_TRUE(form.Load(controlstest::Fixture("combo.xml")));
        form.Show(0.0f);
        combo = dynamic_cast<CComboBox*>(form.GetControl("combo"));
        bare = dynamic_cast<CComboBox*>(form.GetControl("bare"));
        other = form.GetControl("other");
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(bare, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_NE(combo->GetList(), nullptr);
        // AddItem returns null on failure, which the asserts catch. The combo gets items 0..2 (a,
        // b, c in the fixture) and bare gets only item 0.
        for (int index : {0, 1, 2}) ASSERT_NE(combo->GetList()->AddItem(index), nullptr);
        ASSERT_NE(bare->GetList()->AddItem(0), nullptr);
        comboEvents.Attach(combo);
        otherEvents.Attach(other);
        // Tests shift m_lastTime to space clicks out or bunch them together, so the value is saved
        // here and put back in TearDown.
        savedTime = GetSystemTimer().m_lastTime;
    }
    void TearDown() override { GetSystemTimer().m_lastTime = savedTime; }

    void Click(int x, int y)
    {
        // Each Click first moves the timer on by 0.1, so back-to-back clicks are 0.1 apart unless
        // a test adjusts the time.
        GetSystemTimer().m_lastTime += 0.1;
        form.OnMouseDown(x, y);
        form.OnMouseUp(x, y);
    }

    controlstest::ControlsStack stack;
    HostRecorder host;
    CForm form;
    CComboBox* combo = nullptr;
    CComboBox* bare = nullptr;
    CControl* other = nullptr;
    EventLog comboEvents;
    EventLog otherEvents;
    double savedTime = 0.0;
};

}  // namespace

TEST_F(ComboBoxForm, LoadBuildsTheParts)
{
    // 276 is the drop button's left edge in the fixture, which shows it was placed in form
    // coordinates.
    EXPECT_EQ(combo->GetDropButton()->GetLeft(), 276);
    EXPECT_EQ(combo->GetDropButton()->GetParent(), combo);
    EXPECT_EQ(combo->GetList()->GetParent(), combo);
    // The clip top is 124, the combo's top 100 plus its height 24.
    EXPECT_EQ(combo->GetList()->GetClipTop(), 124);  // written in form coordinates
    ASSERT_NE(combo->GetLabelImage(), nullptr);
    // The label image sits at (104, 102), 4 and 2 pixels in from the combo's corner (100, 100).
    EXPECT_EQ(combo->GetLabelImage()->GetLeft(), 104);
    EXPECT_EQ(combo->GetLabelImage()->GetTop(), 102);
    EXPECT_EQ(bare->GetLabelImage(), nullptr);
    EXPECT_FALSE(combo->IsDropped());
    // -1 means nothing has been chosen yet.
    EXPECT_EQ(combo->m_selectedIndex, -1);
}

TEST_F(ComboBoxForm, OpenComboHoldsTheFormsMouse)
{
    // (280, 110) is inside the drop button, which spans x 276..299 and y 100..123.
    Click(280, 110);
    EXPECT_TRUE(combo->IsDropped());
    EXPECT_EQ(form.GetCaptured(), combo);

    // The other button hears nothing while the combo is open.
    form.OnMouseMove(410, 110);
    EXPECT_TRUE(otherEvents.events.empty());
    EXPECT_EQ(form.GetCaptured(), combo);

    Click(280, 110);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(form.GetCaptured(), nullptr);
    form.OnMouseMove(410, 110);
    EXPECT_EQ(otherEvents.Numbers(), std::vector<int>{EVENT_MOUSE_ENTER});
    // Opening and closing the list raise no events on the combo itself.
    EXPECT_TRUE(comboEvents.events.empty());
}

TEST_F(ComboBoxForm, PressOutsideClosesWithoutReachingOthers)
{
    Click(280, 110);
    ASSERT_TRUE(combo->IsDropped());
    // The press outside only closes the list: it reaches no other control, and OnMouseDown is
    // expected to return false.
    EXPECT_FALSE(form.OnMouseDown(410, 110));
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_TRUE(otherEvents.events.empty());
    // The matching release reaches nobody either, and it leaves the capture free.
    form.OnMouseUp(410, 110);
    EXPECT_EQ(form.GetCaptured(), nullptr);
    EXPECT_TRUE(comboEvents.events.empty());
}

TEST_F(ComboBoxForm, ChoosingAnItemShowsItAndCloses)
{
    Click(280, 110);
    Click(150, 150);  // item b at 144..164
    EXPECT_EQ(combo->GetLabelImage()->GetText(), "b");
    EXPECT_EQ(combo->m_selectedIndex, 1);
    EXPECT_EQ(comboEvents.Numbers(), std::vector<int>{EVENT_CHANGED});
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(form.GetCaptured(), nullptr);

    // A quick second click on the same spot meets a closed list.
    comboEvents.Clear();
    // Taking 0.05 off means Click's +0.1 puts this click only 0.05 after the last one. The list is
    // closed by then, so the press at (150, 150) falls outside the combo.
    GetSystemTimer().m_lastTime -= 0.05;
    Click(150, 150);
    EXPECT_TRUE(comboEvents.events.empty());
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->m_selectedIndex, 1);
}

TEST_F(ComboBoxForm, DoubleClickOnTheListIsNotPassedOn)
{
    Click(280, 110);
    // Absolute times fix the gap between the two clicks on item a. The first is at 50.0; the
    // second is at 50.2, because the Click in between sets the time to 50.1 and it is then
    // overwritten.
    GetSystemTimer().m_lastTime = 50.0;
    // (150, 130) is in row a, which runs from y 124 to 143.
    form.OnMouseDown(150, 130);  // item a
    form.OnMouseUp(150, 130);
    ASSERT_EQ(comboEvents.Numbers(), std::vector<int>{EVENT_CHANGED});

    // Opened again and clicked within the double-click time: the list raises
    // a double click, which the combo ignores, and stays open.
    comboEvents.Clear();
    Click(280, 110);
    GetSystemTimer().m_lastTime = 50.2;
    form.OnMouseDown(150, 130);
    form.OnMouseUp(150, 130);
    EXPECT_TRUE(comboEvents.events.empty());
    EXPECT_TRUE(combo->IsDropped());
    // After the ignored double click, the list stays open and keeps the form's capture.
    EXPECT_EQ(form.GetCaptured(), combo);
}

TEST_F(ComboBoxForm, ComboWithoutLabelImageStillChooses)
{
    // bare sits 200 pixels lower, so its drop button is at y 300..323 and its first row begins at
    // y 324; (150, 330) is item 0.
    Click(280, 310);
    ASSERT_TRUE(bare->IsDropped());
    EventLog bareEvents;
    bareEvents.Attach(bare);
    Click(150, 330);
    // Even without a label image the choice is stored and reported.
    EXPECT_EQ(bare->m_selectedIndex, 0);
    EXPECT_EQ(bareEvents.Numbers(), std::vector<int>{EVENT_CHANGED});
    EXPECT_FALSE(bare->IsDropped());
}

TEST_F(ComboBoxForm, DisabledComboDrawsNoLabelAndTakesNothing)
{
    CRenderer* renderer = stack.Renderer();
    // Own image, label, drop button.
    EXPECT_EQ(controlstest::CountDraws(renderer, [&] { combo->Render(); }), 3u);

    combo->Disable();
    // Disable is passed on to the drop button and to the list.
    EXPECT_EQ(combo->GetDropButton()->GetState(), STATE_DISABLED);
    EXPECT_EQ(combo->GetList()->GetState(), STATE_DISABLED);
    // Own and button images in their disabled state.
    EXPECT_EQ(controlstest::CountDraws(renderer, [&] { combo->Render(); }), 2u);
    // A disabled combo does not open when its drop button is clicked.
    Click(280, 110);
    EXPECT_FALSE(combo->IsDropped());

    combo->Enable();
    EXPECT_EQ(combo->GetState(), STATE_NORMAL);
    EXPECT_EQ(combo->GetDropButton()->GetState(), STATE_NORMAL);
    EXPECT_EQ(combo->GetList()->GetState(), STATE_NORMAL);
    Click(280, 110);
    EXPECT_TRUE(combo->IsDropped());
    // A second click closes the list again, as in OpenComboHoldsTheFormsMouse.
    Click(280, 110);
}

TEST_F(ComboBoxForm, MovingCarriesTheParts)
{
    // Moving by (10, 20) gives drop left 276+10=286, clip top 124+20=144, and label at 104+10=114
    // and 102+20=122.
    form.MoveBy(10, 20);
    EXPECT_EQ(combo->GetDropButton()->GetLeft(), 286);
    EXPECT_EQ(combo->GetList()->GetClipTop(), 144);
    EXPECT_EQ(combo->GetLabelImage()->GetLeft(), 114);
    EXPECT_EQ(combo->GetLabelImage()->GetTop(), 122);
}

TEST(ComboBox, MissingPartsFailTheLoad)
{
    // The three part snippets; each case below leaves one of them out, or supplies it empty.
    const std::string button = "<Button><Control type='BUTTON' x='10' y='0' width='10' height='10'/></Button>";
    const std::string list =
        "<ListBox><Control type='LISTBOX' x='0' y='10' width='50' height='50'><Forms/></Control></ListBox>";
    const std::string label = "<Label/>";
    const struct {
        std::string children;
        const char* message;
        // hasList says whether a list should remain after the failed load.
        bool hasList;
    } cases[] = {
        {list + label, "CComboBox: Did not find drop button control!\n", false},
        {button + label, "CComboBox: Did not find list box control\n", false},
        {button + "<ListBox/>" + label, "CComboBox: Did not find list box control\n", false},
        {button + list, "CComboBox: Did not find a label control\n", true},
    };
    // One form serves every case; each case gets its own LogCapture, so Contains sees only that
    // case's messages.
    HostRecorder host;
    CForm form;
    for (const auto& c : cases) {
        LogCapture log;
        auto parsed =
            formtest::ParseXml("<Control type='COMBOBOX' x='0' y='0' width='60' height='10'>" + c.children + "</Control>");
        CComboBox combo;
        // The expected message is also printed when a check fails, to name the case.
        EXPECT_FALSE(combo.Load(parsed->Root(), &form, nullptr)) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        // The list survives only where it loaded before the missing label; an empty ListBox
        // element counts as no list.
        EXPECT_EQ(combo.GetList() != nullptr, c.hasList) << c.message;
        // What is left of it survives the mouse.
        combo.OnMouseMove(5, 5);
        // (15, 5) falls in the drop button's rectangle, x 10..19, in the cases that have one.
        combo.OnMouseDown(15, 5);
        combo.OnMouseUp(15, 5);
        combo.Disable();
        combo.Enable();
        combo.MoveBy(1, 1);
    }
}
