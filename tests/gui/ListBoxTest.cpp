// List boxes: loading, adding and laying out item forms, scrolling, clicks
// and double clicks, sorting, the selected text and clipped drawing.
#include <gtest/gtest.h>

#include "engine/SystemTimer.h"
#include "gui/Form.h"
#include "gui/Image.h"
#include "gui/controls/ListBox.h"
#include "gui/controls/ScrollBar.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/ControlsTestSupport.h"
#include "tests/support/LogCapture.h"

using formtest::EventLog;
using formtest::HostRecorder;
using formtest::LoadControl;
using testsupport::LogCapture;

namespace {

// Item forms by index: 0 a, 1 b, 2 c, 3 plain (no ItemText), 4 missing; all
// 20 pixels high. Clip (15, 25) to (165, 75); scroll bar at (190, 20).
const char* LIST_XML =
    "<Control type='LISTBOX' name='list' x='10' y='20' width='200' height='100'"
    "         clipx='5' clipy='5' clipwidth='150' clipheight='50'>"
    "<Normal><Image type='S' width='200' height='100'/></Normal>"
    "<Disabled><Image type='S' width='200' height='100'/></Disabled>"
    "<Forms><Form name='item-a.xml'/><Form/><Form name='item-b.xml'/><Form name='item-c.xml'/>"
    "<Form name='item-plain.xml'/><Form name='missing.xml'/></Forms>"
    "<Highlight><Image type='S' width='150' height='20'/></Highlight>"
    "<VScroll><Control type='SCROLLBAR' x='180' y='0' width='16' height='100'>"
    "<Button1><Control type='BUTTON' width='16' height='16'/></Button1>"
    "<Button2><Control type='BUTTON' width='16' height='20'/></Button2>"
    "<Button3><Control type='BUTTON' width='16' height='16'/></Button3>"
    "</Control></VScroll>"
    "</Control>";

// Indices into the loaded Forms list, where the nameless <Form/> is skipped, so ITEM_B is 1 even
// though item-b.xml is the third Form element in the XML.
enum { ITEM_A, ITEM_B, ITEM_C, ITEM_PLAIN, ITEM_MISSING };

// Each test gets a freshly loaded list owned by the form owner, with its events recorded. The
// system timer's last time is saved here and restored in TearDown, because Click and several tests
// overwrite it to drive double-click timing.
class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp ends the test before its body runs, so no test uses a list
        // built on a stack that failed to start.
        ASSERT_TRUE(stack.Ready());
        list = LoadControl<CListBox>(LIST_XML, &owner);
        events.Attach(list.get());
        savedTime = GetSystemTimer().m_lastTime;
    }
    void TearDown() override { GetSystemTimer().m_lastTime = savedTime; }

    void Add(std::initializer_list<int> indices)
    {
        // ASSERT_NE returns only from this helper, not from the calling test, so a failed add
        // leaves fewer items, and the streamed index names the one that failed.
        for (int index : indices) ASSERT_NE(list->AddItem(index), nullptr) << index;
    }
    std::vector<std::string> ItemNames() const
    {
        std::vector<std::string> names;
        // Names come from the item forms themselves, so sorted order can be compared as text.
        for (size_t i = 0; i < list->GetItemCount(); ++i) names.push_back(list->GetItem(i)->GetName());
        return names;
    }
    // The press at (x, y) at timer time t, then its release.
    bool Click(int x, int y, double t)
    {
        // The timer is set before the press because the press selects and raises the change or
        // double-click event; the release only ends the capture.
        GetSystemTimer().m_lastTime = t;
        const bool taken = list->OnMouseDown(x, y);
        list->OnMouseUp(x, y);
        return taken;
    }

    // Members are destroyed in reverse order, so events, list and owner go before host and the
    // stack they run on.
    controlstest::ControlsStack stack;
    HostRecorder host;
    CForm owner;
    std::unique_ptr<CListBox> list;
    EventLog events;
    double savedTime = 0.0;
};

}  // namespace

TEST_F(ListBoxTest, LoadReadsClipNamesAndParts)
{
    // Clip edges are the list's position plus the clip offsets: 10 + 5 = 15, 20 + 5 = 25, 15 + 150
    // = 165 and 25 + 50 = 75. The bar sits at 10 + 180 = 190 and 20 + 0 = 20, and its track start
    // of 36 matches the bar top plus the 16-high first button.
    EXPECT_EQ(list->GetClipLeft(), 15);
    EXPECT_EQ(list->GetClipTop(), 25);
    EXPECT_EQ(list->GetClipRight(), 165);
    EXPECT_EQ(list->GetClipBottom(), 75);
    EXPECT_EQ(list->GetVisibleHeight(), 50);
    EXPECT_EQ(list->GetItemFormNames(),
              (std::vector<std::string>{"item-a.xml", "item-b.xml", "item-c.xml", "item-plain.xml", "missing.xml"}));
    EXPECT_NE(list->GetHighlight(), nullptr);
    ASSERT_NE(list->GetScrollBar(), nullptr);
    EXPECT_EQ(list->GetScrollBar()->GetParent(), list.get());
    EXPECT_EQ(list->GetScrollBar()->GetLeft(), 190);
    EXPECT_EQ(list->GetScrollBar()->GetTop(), 20);
    EXPECT_EQ(list->GetScrollBar()->GetTrackStart(), 36);
    // With no items there is nothing to scroll, so the bar starts inactive and nothing is
    // selected.
    EXPECT_FALSE(list->IsScrollBarActive());
    EXPECT_EQ(list->m_selectedIndex, -1);
    EXPECT_EQ(list->GetItemCount(), 0u);
}

TEST_F(ListBoxTest, ListWithoutFormsFailsToLoad)
{
    LogCapture log;
    // A list with no Forms element fails to load and logs an error, and AddItem on the unloaded
    // list returns null.
    auto parsed = formtest::ParseXml("<Control type='LISTBOX' name='bad' width='10' height='10'/>");
    CListBox bad;
    EXPECT_FALSE(bad.Load(parsed->Root(), &owner, nullptr));
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries().back().message, "Trying to load a list box without any form names!");
    EXPECT_EQ(log.Entries().back().style, LOG_ERROR);
    EXPECT_EQ(bad.AddItem(0), nullptr);
}

TEST_F(ListBoxTest, ItemsStackAndActivateTheScrollBar)
{
    // The same checks run twice to show that Clear resets content height, offset, selection and
    // bar state, so a refill lays out exactly like the first fill.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first fill" : "after Clear");
        Add({ITEM_A, ITEM_B, ITEM_C});
        // Three 20-high items give 60 of content in a 50-high clip, so the bar ranges over 0..60 -
        // 50 = 10, steps by one item height (20) and pages by four (80).
        EXPECT_EQ(list->GetContentHeight(), 60);
        EXPECT_TRUE(list->IsScrollBarActive());
        CScrollBar* bar = list->GetScrollBar();
        EXPECT_EQ(bar->m_minimum, 0);
        EXPECT_EQ(bar->m_maximum, 10);
        EXPECT_FLOAT_EQ(bar->m_value, 0.0f);
        EXPECT_EQ(bar->m_step, 20);
        EXPECT_EQ(bar->m_page, 80);
        for (size_t i = 0; i < 3; ++i) {
            // The third item's top lies inside the clip: it is placed, and the
            // viewport cuts its lower part.
            EXPECT_TRUE(list->GetItem(i)->IsVisible()) << i;
            EXPECT_EQ(list->GetItem(i)->GetX(), 15) << i;
            // Items stack down from the clip's top-left corner at y = 25, 45 and 65.
            EXPECT_EQ(list->GetItem(i)->GetY(), 25 + 20 * static_cast<int>(i)) << i;
        }
        // A selection is set only so that Clear's reset to -1 can be seen.
        list->m_selectedIndex = 1;
        list->Clear();
        EXPECT_EQ(list->GetItemCount(), 0u);
        EXPECT_EQ(list->GetContentHeight(), 0);
        EXPECT_EQ(list->GetScrollOffset(), 0);
        EXPECT_EQ(list->m_selectedIndex, -1);
        EXPECT_FALSE(list->IsScrollBarActive());
    }
}

TEST_F(ListBoxTest, ItemsThatCannotBeAddedLeaveTheListAlone)
{
    Add({ITEM_A});
    LogCapture log;
    // Indices past the five names, or below zero, are refused without logging; only a name whose
    // form fails to load writes the message, which is checked absent first so that it cannot be
    // left over from Add.
    EXPECT_EQ(list->AddItem(5), nullptr);
    EXPECT_EQ(list->AddItem(-1), nullptr);
    EXPECT_FALSE(log.Contains("GUI::CListBox: Failed to load ListItem form missing.xml\n"));
    EXPECT_EQ(list->AddItem(ITEM_MISSING), nullptr);
    EXPECT_TRUE(log.Contains("GUI::CListBox: Failed to load ListItem form missing.xml\n"));
    // None of the failures adds an item or any content height: one item, 20 high, remains.
    EXPECT_EQ(list->GetItemCount(), 1u);
    EXPECT_EQ(list->GetContentHeight(), 20);
}

TEST_F(ListBoxTest, ScrollingMovesAndHidesItems)
{
    Add({ITEM_A, ITEM_B, ITEM_C, ITEM_A, ITEM_B});  // 100 high, range 0..50
    CScrollBar* bar = list->GetScrollBar();
    ASSERT_EQ(bar->m_maximum, 50);

    // The bar value is truncated to an integer offset: 7.6 gives 7, which moves item 0 from 25 to
    // 25 - 7 = 18.
    bar->m_value = 7.6f;
    bar->RaiseEvent(EVENT_CHANGED);
    EXPECT_EQ(list->GetScrollOffset(), 7);
    EXPECT_EQ(list->GetItem(0)->GetY(), 18);

    // At offset 25 the items sit at 0, 20, 40, 60 and 80. Only those overlapping clip rows 25..75
    // are shown, so item 1 (20..40) is visible though its top is above the clip, while item 0
    // (0..20) and item 4 (80..100) are hidden.
    bar->m_value = 25.0f;
    bar->RaiseEvent(EVENT_CHANGED);
    const bool visible[] = {false, true, true, true, false};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(list->GetItem(i)->IsVisible(), visible[i]) << i;
    EXPECT_EQ(list->GetItem(1)->GetY(), 20);
    EXPECT_EQ(list->GetItem(3)->GetY(), 60);

    // Other events of the bar do not scroll.
    bar->m_value = 0.0f;
    bar->RaiseEvent(EVENT_CLICKED);
    EXPECT_EQ(list->GetScrollOffset(), 25);

    // A click below the thumb pages by four items' heights.
    bar->m_value = 0.0f;
    // The thumb is placed for value 0 and the offset brought back to 0 first, so the page is
    // measured from the top.
    bar->PlaceThumb();
    bar->RaiseEvent(EVENT_CHANGED);
    ASSERT_TRUE(list->OnMouseDown(198, 100));
    list->OnMouseUp(198, 100);
    // A page of 80 from 0 would pass the range, so the offset stops at the maximum of 50, and item
    // 4 lands at 25 + 80 - 50 = 55.
    EXPECT_EQ(list->GetScrollOffset(), 50);
    EXPECT_EQ(list->GetItem(4)->GetY(), 55);
}


TEST_F(ListBoxTest, ScalingAFilledListKeepsItsItemsUnderTheClip)
{
    Add({ITEM_A, ITEM_B, ITEM_C, ITEM_A, ITEM_B});  // 100 high, range 0..50
    CScrollBar* bar = list->GetScrollBar();
    bar->m_value = 25.0f;
    bar->RaiseEvent(EVENT_CHANGED);

    // Clip (15, 25)-(165, 75) becomes (8, 13)-(83, 38); items are 10 high,
    // so the range is 25 and the offset 25 becomes 13.
    list->Scale(0.5f);
    EXPECT_EQ(list->GetClipLeft(), 8);
    EXPECT_EQ(list->GetClipTop(), 13);
    EXPECT_EQ(list->GetClipBottom(), 38);
    EXPECT_EQ(list->GetContentHeight(), 50);
    EXPECT_EQ(list->GetScrollOffset(), 13);
    EXPECT_EQ(bar->m_maximum, 25);
    EXPECT_FLOAT_EQ(bar->m_value, 13.0f);
    // The step follows the scaled item height of 10.
    EXPECT_EQ(bar->m_step, 10);
    const bool visible[] = {false, true, true, true, false};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->GetItem(i)->IsVisible(), visible[i]);
        if (!visible[i]) continue;
        const CControl* text = list->GetItem(i)->GetControl("ItemText");
        EXPECT_EQ(text->GetLeft(), 8);
        // Each text's top is the clip top minus the offset plus i item heights: item 1 at 13 - 13
        // + 10 = 10 and item 3 at 30. Hidden items are skipped.
        EXPECT_EQ(text->GetTop(), 13 - 13 + 10 * static_cast<int>(i));
        EXPECT_EQ(text->GetWidth(), 50);
        EXPECT_EQ(text->GetHeight(), 10);
    }

    // An item added now loads at the list's scale; a press in its row picks it.
    CForm* added = list->AddItem(ITEM_C);
    ASSERT_NE(added, nullptr);
    // The sixth item adds 10 scaled pixels, giving content of 60, so the range grows to 60 - 25 =
    // 35, which the value 35 below reaches.
    EXPECT_EQ(list->GetContentHeight(), 60);
    EXPECT_EQ(added->GetControl("ItemText")->GetHeight(), 10);
    bar->m_value = 35.0f;
    bar->RaiseEvent(EVENT_CHANGED);
    // At offset 35 the sixth item's text top is 13 - 35 + 5 * 10 = 28, and a press one row below
    // that, inside the clip, selects index 5.
    EXPECT_EQ(added->GetControl("ItemText")->GetTop(), 13 - 35 + 50);
    EXPECT_TRUE(Click(20, 13 - 35 + 50 + 1, 1.0));
    EXPECT_EQ(list->m_selectedIndex, 5);
}
TEST_F(ListBoxTest, ClicksSelectInsideTheClip)
{
    Add({ITEM_A, ITEM_B, ITEM_C});  // items at 25, 45, 65; bar active at x 190..205
    // Per press: the clip's top row and left column do not select, while its bottom row does. A
    // press on an item's top row (item 1 at y 45) is not taken. Presses right of the clip, up to
    // the bar, still pick the item at that height, and a press on the bar's button is taken
    // without selecting.
    const struct {
        const char* label;
        int x, y;
        bool taken;
        int selected;
    } cases[] = {
        {"inside item 0", 20, 30, true, 0},
        {"top row of item 1", 20, 45, false, -1},
        {"clip top row", 20, 25, false, -1},
        {"clip left column", 15, 30, false, -1},
        {"clip bottom row reaches item 2", 20, 75, true, 2},
        {"below the clip", 20, 76, false, -1},
        {"right of the clip, left of the bar", 189, 50, true, 1},
        {"on the bar's button", 198, 30, true, -1},
    };
    double t = 100.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        list->m_selectedIndex = -1;
        events.Clear();
        // Each press comes 10 seconds after the last, so no pair of cases counts as a double
        // click.
        GetSystemTimer().m_lastTime = t += 10.0;
        EXPECT_EQ(list->OnMouseDown(c.x, c.y), c.taken);
        EXPECT_EQ(list->m_selectedIndex, c.selected);
        // A change event is raised only when the press selects an item.
        EXPECT_EQ(events.Numbers(), c.selected >= 0 ? std::vector<int>{EVENT_CHANGED} : std::vector<int>{});
        // A taken press captures the pointer to the list, and the release always frees it.
        EXPECT_EQ(owner.GetCaptured() == list.get(), c.taken);
        list->OnMouseUp(c.x, c.y);
        EXPECT_EQ(owner.GetCaptured(), nullptr);
    }
}

TEST_F(ListBoxTest, DoubleClicksWithinTheSystemTime)
{
    Add({ITEM_A, ITEM_B});
    // The click times below assume a 0.5 second double-click window.
    ASSERT_DOUBLE_EQ(CSystemTimer::GetDoubleClickSeconds(), 0.5);
    const struct {
        int item;
        double time;
        int event;
    } clicks[] = {
        {0, 1.0, EVENT_CHANGED},       {0, 1.2, EVENT_DOUBLE_CLICK}, {0, 1.3, EVENT_CHANGED},
        {1, 1.4, EVENT_DOUBLE_CLICK},  // another item counts as well
        {1, 1.5, EVENT_CHANGED},       {1, 1.5, EVENT_CHANGED},      // one frame: no double click
        {1, 2.0, EVENT_CHANGED},       {1, 2.6, EVENT_CHANGED},      // 0.5 s and more apart
    };
    // The table shows that a press after a double click starts over (1.3 is a plain change). A
    // second press at the same time is not a double click, and neither are presses 0.5 s or more
    // apart, so the window excludes both ends.
    for (const auto& c : clicks) {
        events.Clear();
        // y = 30 + 20 * item lands 5 pixels into the item's row, since items start at 25.
        EXPECT_TRUE(Click(20, 30 + 20 * c.item, c.time));
        EXPECT_EQ(events.Numbers(), std::vector<int>{c.event}) << "at " << c.time;
        EXPECT_EQ(list->m_selectedIndex, c.item);
    }
}

TEST_F(ListBoxTest, SortDescendsByFormNameAndKeepsTies)
{
    // Items added as b, a, c come out as c, b, a: names compare in descending order.
    Add({ITEM_B, ITEM_A, ITEM_C});
    list->m_selectedIndex = 2;
    list->SortByName();
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(list->m_selectedIndex, 2);  // not adjusted
    // Sorting lays the items out again in their new order, from the clip top in steps of 20.
    EXPECT_EQ(list->GetItem(0)->GetY(), 25);
    EXPECT_EQ(list->GetItem(2)->GetY(), 65);

    list->Clear();
    Add({ITEM_A, ITEM_B, ITEM_A});
    // The two a forms are kept by pointer to show that the sort is stable: the earlier a stays
    // ahead of the later one.
    CForm* firstA = list->GetItem(0);
    CForm* secondA = list->GetItem(2);
    list->SortByName();
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"b", "a", "a"}));
    EXPECT_EQ(list->GetItem(1), firstA);
    EXPECT_EQ(list->GetItem(2), secondA);
}

TEST_F(ListBoxTest, SelectedTextComesFromItemText)
{
    Add({ITEM_A, ITEM_B, ITEM_PLAIN});
    // With nothing selected (-1) the text is empty.
    EXPECT_EQ(list->GetSelectedText(), "");
    list->m_selectedIndex = 1;
    EXPECT_EQ(list->GetSelectedText(), "b");
    list->m_selectedIndex = 7;  // written by an owner past the end
    EXPECT_EQ(list->GetSelectedText(), "");

    LogCapture log;
    // The plain form has no ItemText control, so the text is empty and exactly one log entry
    // naming ItemText is written.
    list->m_selectedIndex = 2;
    EXPECT_EQ(list->GetSelectedText(), "");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("ItemText"), std::string::npos);
}

TEST_F(ListBoxTest, FillFlagDefersLayoutToTheNextDraw)
{
    // A nonzero fill flag makes AddItem skip layout, leaving the bar's step at 1 until Render lays
    // the items out and clears the flag.
    list->m_fillFlag = 1;
    Add({ITEM_A, ITEM_B, ITEM_C});
    EXPECT_EQ(list->GetScrollBar()->m_step, 1);  // no layout yet
    controlstest::CountDraws(stack.Renderer(), [&] { list->Render(); });
    EXPECT_EQ(list->m_fillFlag, 0);
    EXPECT_EQ(list->GetScrollBar()->m_step, 20);
}

TEST_F(ListBoxTest, DrawsItemsThroughTheClipViewport)
{
    Add({ITEM_A, ITEM_A, ITEM_A});
    CRenderer* renderer = stack.Renderer();
    // The list's own image and the three item labels.
    EXPECT_EQ(controlstest::CountDraws(renderer, [&] { list->Render(); }), 4u);
    // A frame is begun by hand so that the device calls made by one Render can be read.
    ASSERT_EQ(renderer->BeginFrame(), 0);
    D3D8ClearCalls();
    list->Render();
    const std::vector<D3D8Call> viewports = D3D8GetCallsOfKind(D3D8_CALL_SET_VIEWPORT);
    // Render sets two viewports: first the clip as x, y, width, height (15, 25, 150, 50), then one
    // as wide as the screen. It leaves the renderer's viewport stack at its single entry.
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(viewports[0].args, viewports[0].args + 4),
              (std::vector<uint32_t>{15, 25, 150, 50}));
    EXPECT_EQ(viewports[1].args[2], renderer->GetScreenWidth());
    EXPECT_EQ(renderer->GetViewportStack().size(), 1u);
    renderer->EndFrame();

    // The highlight goes behind the selected item.
    list->m_selectedIndex = 1;
    // The highlight adds one draw and is moved to the selected item's row, item 1 at (15, 45).
    EXPECT_EQ(controlstest::CountDraws(renderer, [&] { list->Render(); }), 5u);
    EXPECT_EQ(list->GetHighlight()->GetTop(), 45);
    EXPECT_EQ(list->GetHighlight()->GetLeft(), 15);

    // Disabled: its own images only.
    list->Disable();
    // Disabling also disables the scroll bar, and a disabled list draws only its Disabled image,
    // with no viewport change.
    EXPECT_EQ(list->GetScrollBar()->GetState(), STATE_DISABLED);
    EXPECT_EQ(controlstest::CountDraws(renderer, [&] { list->Render(); }), 1u);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_SET_VIEWPORT), 0u);
    list->Enable();
    EXPECT_EQ(list->GetScrollBar()->GetState(), STATE_NORMAL);
}

TEST_F(ListBoxTest, MovingCarriesClipBarAndItems)
{
    Add({ITEM_A, ITEM_B, ITEM_C});
    // MoveBy shifts everything by (10, 5): clip left 15 + 10 = 25, bottom 75 + 5 = 80, bar left
    // 200, track start 36 + 5 = 41, and item 2 at (25, 65 + 5 = 70).
    list->MoveBy(10, 5);
    EXPECT_EQ(list->GetClipLeft(), 25);
    EXPECT_EQ(list->GetClipBottom(), 80);
    EXPECT_EQ(list->GetScrollBar()->GetLeft(), 200);
    EXPECT_EQ(list->GetScrollBar()->GetTrackStart(), 41);
    EXPECT_EQ(list->GetItem(2)->GetX(), 25);
    EXPECT_EQ(list->GetItem(2)->GetY(), 70);

    list->SetPosition(100, 200);
    // SetPosition re-derives the clip from the new corner: 100 + 5 = 105, 200 + 5 = 205, right 105
    // + 150 = 255 and bottom 205 + 50 = 255. Item 0 sits at the new clip top.
    EXPECT_EQ(list->GetClipLeft(), 105);
    EXPECT_EQ(list->GetClipTop(), 205);
    EXPECT_EQ(list->GetClipRight(), 255);
    EXPECT_EQ(list->GetClipBottom(), 255);
    EXPECT_EQ(list->GetScrollBar()->GetLeft(), 100);
    EXPECT_EQ(list->GetItem(0)->GetY(), 205);
}
