// The composite controls under the GUI scale: at every scale the game uses
// (and 1.5 above it), each part of a list box, combo box, scroll bar and
// render window lands where a plain control loaded at the part's unscaled
// place lands (composite-twins.xml), drawn and hit-tested alike, and presses
// routed through the GUI system at the scaled places reach the parts.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/SystemTimer.h"
#include "gui/Form.h"
#include "gui/GUISystem.h"
#include "gui/Image.h"
#include "gui/controls/Button.h"
#include "gui/controls/ComboBox.h"
#include "gui/controls/ListBox.h"
#include "gui/controls/RenderWindow.h"
#include "gui/controls/ScrollBar.h"
#include "tests/support/ControlsTestSupport.h"

namespace {

struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

Rect RectOf(const CControl* c) { return {c->GetLeft(), c->GetTop(), c->GetRight(), c->GetBottom()}; }

// Bounding box of an image's vertices, in vertex coordinates.
struct Box {
    float left, top, right, bottom;
};

Box BoxOf(const CImage& image)
{
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    for (uint32_t i = 0; i < image.GetVertexCount(); ++i) {
        const ImageVertex& v = image.GetVertex(i);
        box.left = std::min(box.left, v.x);
        box.top = std::min(box.top, v.y);
        box.right = std::max(box.right, v.x);
        box.bottom = std::max(box.bottom, v.y);
    }
    return box;
}

// Every vertex of `part` where the same vertex of `twin` is.
void ExpectSameVertices(const CImage* part, const CImage* twin, const char* what)
{
    ASSERT_NE(part, nullptr) << what;
    ASSERT_NE(twin, nullptr) << what;
    ASSERT_EQ(part->GetVertexCount(), twin->GetVertexCount()) << what;
    ASSERT_GT(part->GetVertexCount(), 0u) << what;
    for (uint32_t i = 0; i < part->GetVertexCount(); ++i) {
        EXPECT_FLOAT_EQ(part->GetVertex(i).x, twin->GetVertex(i).x) << what << " vertex " << i;
        EXPECT_FLOAT_EQ(part->GetVertex(i).y, twin->GetVertex(i).y) << what << " vertex " << i;
    }
}

const CImage* NormalImage(const CControl* c) { return c->GetImage(STATE_NORMAL, 0); }

class CompositeScale : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stack.Ready());
        savedTime = GetSystemTimer().m_lastTime;
        gui.SetScale(GetParam());
        composites = gui.LoadForm(controlstest::Fixture("composites.xml").c_str());
        twins = gui.LoadForm(controlstest::Fixture("composite-twins.xml").c_str());
        ASSERT_TRUE(composites.valid);
        ASSERT_TRUE(twins.valid);
        combo = dynamic_cast<CComboBox*>(Part("combo"));
        list = dynamic_cast<CListBox*>(Part("list"));
        bar = dynamic_cast<CScrollBar*>(Part("bar"));
        hbar = dynamic_cast<CScrollBar*>(Part("hbar"));
        view = dynamic_cast<CRenderWindow*>(Part("view"));
        ASSERT_TRUE(combo && list && bar && hbar && view);
        ASSERT_TRUE(combo->GetDropButton() && combo->GetList() && combo->GetLabelImage());
        ASSERT_TRUE(list->GetScrollBar() && bar->GetThumb() && hbar->GetThumb());
    }
    void TearDown() override { GetSystemTimer().m_lastTime = savedTime; }

    CControl* Part(const char* name) { return gui.GetForm(composites.index)->GetControl(name); }
    CControl* Twin(const char* name) { return gui.GetForm(twins.index)->GetControl(name); }

    // A control and its twin: the same rectangle and the same drawing.
    void ExpectLikeTwin(const CControl* part, const char* twinName)
    {
        const CControl* twin = Twin(twinName);
        ASSERT_NE(twin, nullptr) << twinName;
        EXPECT_EQ(RectOf(part), RectOf(twin)) << twinName;
        if (NormalImage(twin)) ExpectSameVertices(NormalImage(part), NormalImage(twin), twinName);
    }
    // A thumb is placed by position, which puts its images on its corner
    // (half a pixel inside, as at scale 1): drawn where it is hit.
    void ExpectThumbAt(const CButton* thumb, const char* twinName)
    {
        const CControl* twin = Twin(twinName);
        ASSERT_NE(twin, nullptr) << twinName;
        EXPECT_EQ(thumb->GetLeft(), twin->GetLeft()) << twinName;
        EXPECT_EQ(thumb->GetTop(), twin->GetTop()) << twinName;
        const Box drawn = BoxOf(*NormalImage(thumb));
        EXPECT_FLOAT_EQ(drawn.left, thumb->GetLeft() + 0.5f) << twinName;
        EXPECT_FLOAT_EQ(drawn.top, thumb->GetTop() + 0.5f) << twinName;
    }

    // Mouse messages through the GUI system's routing.
    void MoveTo(int x, int y) { gui.HandleMessage({nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)}); }
    void Click(int x, int y)
    {
        // Far apart in time, so that no two clicks make a double click.
        GetSystemTimer().m_lastTime += 10.0;
        MoveTo(x, y);
        gui.HandleMessage({nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0});
        gui.HandleMessage({nullptr, WM_LBUTTONUP, 0, 0});
    }

    controlstest::ControlsStack stack;
    CGUISystem gui;
    ResourceHandle composites;
    ResourceHandle twins;
    CComboBox* combo = nullptr;
    CListBox* list = nullptr;
    CScrollBar* bar = nullptr;
    CScrollBar* hbar = nullptr;
    CRenderWindow* view = nullptr;
    double savedTime = 0.0;
};

}  // namespace

TEST_P(CompositeScale, PartsLandWhereTheirPlainTwinsLand)
{
    ExpectLikeTwin(combo, "combo");
    ExpectLikeTwin(combo->GetDropButton(), "drop");
    ExpectLikeTwin(combo->GetList(), "choices");
    ExpectSameVertices(combo->GetLabelImage(), NormalImage(Twin("label")), "label");
    EXPECT_EQ(combo->GetLabelImage()->GetTextDesc()->left, Twin("label")->GetImage(STATE_NORMAL, 0)->GetTextDesc()->left);

    ExpectLikeTwin(list, "list");
    const Rect clip{list->GetClipLeft(), list->GetClipTop(), list->GetClipRight(), list->GetClipBottom()};
    EXPECT_EQ(clip, RectOf(Twin("listClip")));
    EXPECT_EQ(list->GetVisibleHeight(), clip.bottom - clip.top);
    CScrollBar* listBar = list->GetScrollBar();
    ExpectLikeTwin(listBar, "listBar");
    ExpectLikeTwin(listBar->GetButton1(), "listUp");
    ExpectLikeTwin(listBar->GetButton3(), "listDown");
    ExpectThumbAt(listBar->GetThumb(), "listThumb");
    EXPECT_EQ(RectOf(listBar->GetThumb()), RectOf(Twin("listThumb")));

    for (CScrollBar* b : {bar, hbar}) {
        const std::string name = b == bar ? "bar" : "hbar";
        SCOPED_TRACE(name);
        ExpectLikeTwin(b, name.c_str());
        ExpectLikeTwin(b->GetButton1(), (name + "Up").c_str());
        ExpectLikeTwin(b->GetButton3(), (name + "Down").c_str());
        ExpectThumbAt(b->GetThumb(), (name + "Thumb").c_str());
        EXPECT_EQ(RectOf(b->GetThumb()), RectOf(Twin((name + "Thumb").c_str())));
        const CControl* atStart = Twin((name + "Thumb").c_str());
        const CControl* atEnd = Twin((name + "ThumbAtEnd").c_str());
        EXPECT_EQ(b->GetTrackStart(), b->IsVertical() ? atStart->GetTop() : atStart->GetLeft());
        EXPECT_EQ(b->GetTrackEnd(), b->IsVertical() ? atEnd->GetTop() : atEnd->GetLeft());
        EXPECT_EQ(b->GetCrossPosition(), b->IsVertical() ? atStart->GetLeft() : atStart->GetTop());
        b->SetValue(b->m_maximum);
        ExpectThumbAt(b->GetThumb(), (name + "ThumbAtEnd").c_str());
    }

    // The render window shows its target over exactly its rectangle, from a
    // target made for the scaled size.
    ExpectLikeTwin(view, "view");
    const Box drawn = BoxOf(view->GetTargetImage());
    EXPECT_FLOAT_EQ(drawn.left, view->GetLeft() - 0.5f);
    EXPECT_FLOAT_EQ(drawn.top, view->GetTop() - 0.5f);
    EXPECT_FLOAT_EQ(drawn.right, view->GetRight() - 0.5f);
    EXPECT_FLOAT_EQ(drawn.bottom, view->GetBottom() - 0.5f);
    const int targetWidth = stack.Textures()->GetTextureWidth(view->GetRenderTarget());
    const int targetHeight = stack.Textures()->GetTextureHeight(view->GetRenderTarget());
    EXPECT_EQ(targetWidth, RenderTargetSide(view->GetWidth()));
    EXPECT_EQ(targetHeight, RenderTargetSide(view->GetHeight()));
    float maxU = 0.0f;
    for (uint32_t i = 0; i < view->GetTargetImage().GetVertexCount(); ++i)
        maxU = std::max(maxU, view->GetTargetImage().GetVertex(i).u);
    EXPECT_FLOAT_EQ(maxU, static_cast<float>(view->GetWidth()) / static_cast<float>(targetWidth));
}

TEST_P(CompositeScale, PressesAtTheScaledPlacesReachTheParts)
{
    gui.ShowForm(composites);

    // Combo: the drop button answers at its scaled corner; an item added
    // after scaling is picked in its scaled row.
    for (int index : {0, 1, 2}) ASSERT_NE(combo->GetList()->AddItem(index), nullptr);
    const CButton* drop = combo->GetDropButton();
    Click(drop->GetRight(), drop->GetTop());  // one pixel right of it: outside
    EXPECT_FALSE(combo->IsDropped());
    Click(drop->GetLeft(), drop->GetTop());
    ASSERT_TRUE(combo->IsDropped());
    CListBox* choices = combo->GetList();
    const int itemHeight = choices->GetItemHeight(choices->GetItem(1));
    EXPECT_EQ(itemHeight, static_cast<int>(20 * GetParam() + 0.5f));
    Click(choices->GetClipLeft() + 1, choices->GetClipTop() + itemHeight + 1);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->m_selectedIndex, 1);
    EXPECT_EQ(combo->GetLabelImage()->GetText(), "b");

    // List: each item sits in its row, its label drawn there, and each row
    // answers a press; the bar's far button scrolls by one item, or to the
    // end of the content when that is nearer.
    for (int index : {0, 1, 2}) ASSERT_NE(list->AddItem(index), nullptr);
    ASSERT_TRUE(list->IsScrollBarActive());
    EXPECT_EQ(list->GetContentHeight(), 3 * itemHeight);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int top = list->GetClipTop() + i * itemHeight;
        const CControl* text = list->GetItem(static_cast<size_t>(i))->GetControl("ItemText");
        EXPECT_EQ(text->GetLeft(), list->GetClipLeft());
        EXPECT_EQ(text->GetTop(), top);
        EXPECT_EQ(text->GetHeight(), itemHeight);
        Click(list->GetClipLeft() + 1, top + 1);
        EXPECT_EQ(list->m_selectedIndex, i);
    }
    const CButton* listDown = list->GetScrollBar()->GetButton3();
    Click(listDown->GetRight() - 1, listDown->GetBottom() - 1);
    const int range = list->GetContentHeight() - list->GetVisibleHeight();
    EXPECT_EQ(list->GetScrollBar()->m_maximum, range);
    EXPECT_FLOAT_EQ(list->GetScrollBar()->m_value, static_cast<float>(std::min(itemHeight, range)));
    EXPECT_EQ(list->GetScrollOffset(), std::min(itemHeight, range));

    // Scroll bars: the far button at its scaled corner, nothing just past
    // the bar's end, a page in the track beyond the thumb.
    for (CScrollBar* b : {bar, hbar}) {
        SCOPED_TRACE(b == bar ? "bar" : "hbar");
        const CButton* down = b->GetButton3();
        Click(down->GetLeft(), down->GetTop());
        EXPECT_FLOAT_EQ(b->m_value, 1.0f);
        if (b->IsVertical())
            Click(down->GetLeft(), down->GetBottom());
        else
            Click(down->GetRight(), down->GetTop());
        EXPECT_FLOAT_EQ(b->m_value, 1.0f);
        const CButton* thumb = b->GetThumb();
        if (b->IsVertical())
            Click(thumb->GetLeft() + 1, thumb->GetBottom() + 1);
        else
            Click(thumb->GetRight() + 1, thumb->GetTop() + 1);
        EXPECT_FLOAT_EQ(b->m_value, 11.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(GuiScales, CompositeScale, ::testing::Values(0.5f, 0.625f, 0.78125f, 1.0f, 1.5f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return "x" + std::to_string(static_cast<int>(info.param * 100000.0f + 0.5f));
                         });
