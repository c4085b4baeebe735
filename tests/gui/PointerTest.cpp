// Mouse pointers and text cursors: hotspot placement, scaling, the hide
// delay, the window frame, pointer choice by control, the caret's blink and
// the cut texture name.
#include <gtest/gtest.h>

#include "engine/XmlAttributes.h"
#include "gui/Image.h"
#include "gui/MousePointer.h"
#include "gui/TextCursor.h"
#include "gui/controls/EditLine.h"
#include "render/TextureManager.h"
#include "tests/support/GuiStack.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/ScratchDirectory.h"

using testsupport::GuiStack;

namespace {

// Reads where the pointer's picture is drawn. Each pointer image's corner is the mouse position
// less that pointer's hotspot, so tests can read the hotspot off it.
int Left(const CMousePointer* pointer) { return pointer->GetImage()->GetLeft(); }
int Top(const CMousePointer* pointer) { return pointer->GetImage()->GetTop(); }

}  // namespace

TEST(Pointer, HotspotSitsOnTheMouseAlsoAfterScaling)
{
    GuiStack stack;
    ASSERT_TRUE(stack.Ready());
    // The stack's GUI file loads exactly two pointers. Index 0 is the arrow these checks follow.
    ASSERT_EQ(stack.Gui()->GetPointers().size(), 2u);
    const CMousePointer* arrow = stack.Gui()->GetPointers()[0];
    // Before any mouse message, the pointer's picture is parked at (-100, -100).
    EXPECT_EQ(Left(arrow), -100);
    EXPECT_EQ(Top(arrow), -100);
    GuiStack::Move(100, 100);
    // At mouse (100, 100) the corner is (92, 96). 100 - 92 and 100 - 96 give the arrow a hotspot
    // of (8, 4).
    EXPECT_EQ(Left(arrow), 92);
    EXPECT_EQ(Top(arrow), 96);
    EXPECT_EQ(Left(stack.Gui()->GetPointers()[1]), 100);  // every pointer moves

    // At scale 2 the corner is still 100 - 8 = 92. The hotspot offset is subtracted unscaled.
    stack.Gui()->SetScale(2.0f);
    GuiStack::Move(100, 100);
    EXPECT_EQ(Left(arrow), 92);  // the hotspot is not scaled
}

TEST(Pointer, HideDelayFrameAndChoice)
{
    GuiStack stack;
    ASSERT_TRUE(stack.Ready());
    // With a 0.5 s delay and 0.125 s steps, four updates bring the countdown to exactly 0 and the
    // pointer is still drawn. The fifth update takes it to -0.125 and hides it, and a fresh move
    // shows it again.
    stack.Gui()->m_pointerHideDelay = 0.5f;
    GuiStack::Move(100, 100);
    const int cursorDraws = 0;  // no caret is placed
    for (int step = 0; step < 4; ++step) {
        stack.Gui()->Update(0.125f);
        EXPECT_EQ(stack.DrawsOfOneFrame(), 1 + cursorDraws) << "step " << step;
    }
    stack.Gui()->Update(0.125f);  // the countdown goes below 0
    EXPECT_EQ(stack.DrawsOfOneFrame(), 0);
    GuiStack::Move(101, 100);
    EXPECT_EQ(stack.DrawsOfOneFrame(), 1);

    // A non-client mouse move, with the mouse over the window frame, hides the pointer. A later
    // move inside the client area brings it back.
    GuiStack::Send(WM_NCMOUSEMOVE);
    EXPECT_EQ(stack.DrawsOfOneFrame(), 0);
    GuiStack::Move(101, 100);
    // Clearing m_pointerShown suppresses the draw even right after a move.
    stack.Gui()->m_pointerShown = false;
    EXPECT_EQ(stack.DrawsOfOneFrame(), 0);
    stack.Gui()->m_pointerShown = true;

    // Pointers are chosen by name. An unknown name keeps the current choice, and an empty name
    // falls back to index 0.
    stack.Gui()->SetPointer("Hand");
    EXPECT_EQ(stack.Gui()->GetCurrentPointer(), 1);
    stack.Gui()->SetPointer("nothing");
    EXPECT_EQ(stack.Gui()->GetCurrentPointer(), 1);
    stack.Gui()->SetPointer("");
    EXPECT_EQ(stack.Gui()->GetCurrentPointer(), 0);
    // Drawing a frame leaves the renderer's current level as it found it.
    const int level = stack.Renderer()->GetCurrentLevel();
    stack.DrawsOfOneFrame();
    EXPECT_EQ(stack.Renderer()->GetCurrentLevel(), level);
}

TEST(Pointer, NoPointersDrawsNothing)
{
    imagetest::GraphicsStack graphics;
    ASSERT_TRUE(graphics.Ready());
    // A bare CGUISystem, never initialised, has no pointers. Render must then issue no indexed
    // draw at all.
    CGUISystem gui;
    GuiStack::Move(5, 5);
    ASSERT_EQ(graphics.Renderer()->BeginFrame(), 0);
    D3D8ClearCalls();
    gui.Render();
    for (const D3D8Call& call : D3D8GetCalls()) EXPECT_NE(call.kind, D3D8_CALL_DRAW_INDEXED_PRIMITIVE);
    graphics.Renderer()->EndFrame();
}

TEST(TextCursor, BlinksEveryHalfSecondFromOn)
{
    GuiStack stack;
    ASSERT_TRUE(stack.Ready());
    ResourceHandle edit = stack.Load("edit.xml");
    stack.Gui()->ShowFormAt(edit, 0, 0, false);
    GuiStack::Click(150, 110);
    ASSERT_EQ(stack.Gui()->GetCurrentTextCursor(), 0);
    const CTextCursor* caret = stack.Gui()->GetTextCursors()[0];
    ASSERT_TRUE(caret->IsActive());
    EXPECT_EQ(caret->GetImage()->GetLeft(), 99);
    EXPECT_EQ(caret->GetImage()->GetTop(), 100);

    // At 0, 0.25, 0.5 (not yet above the period), 0.75, 1.0 and 1.25 s.
    const bool expected[] = {true, true, true, false, false, true};
    // Each reading is taken before its update, so the six readings fall at 0, 0.25, ..., 1.25 s of
    // accumulated time.
    for (bool on : expected) {
        EXPECT_EQ(caret->IsBlinkOn(), on);
        stack.Gui()->Update(0.25f);
    }
}

TEST(TextCursor, ShortNamedLinesShowNoCursorAndHidingStopsIt)
{
    GuiStack stack;
    ASSERT_TRUE(stack.Ready());
    ResourceHandle edit = stack.Load("edit.xml");
    stack.Gui()->ShowFormAt(edit, 0, 0, false);
    // The line at y = 310 has a short name, so clicking it selects no text cursor (index -1).
    GuiStack::Click(150, 310);  // "abc"
    EXPECT_EQ(stack.Gui()->GetCurrentTextCursor(), -1);
    // At (-5, -5) the pointer is culled, and with no caret the frame draws nothing.
    GuiStack::Move(-5, -5);
    EXPECT_EQ(stack.DrawsOfOneFrame(), 0);  // pointer off screen is culled, no caret

    GuiStack::Click(150, 110);  // "Input" names the caret again
    EXPECT_EQ(stack.Gui()->GetCurrentTextCursor(), 0);
    // Enter ends editing and deactivates the caret.
    GuiStack::Key(EDITLINE_KEY_ENTER);
    EXPECT_FALSE(stack.Gui()->GetTextCursors()[0]->IsActive());
}

TEST(Pointer, TextureNameIsCutTo63Characters)
{
    imagetest::GraphicsStack graphics;
    ASSERT_TRUE(graphics.Ready());
    testsupport::ScratchDirectory scratch;
    std::string base = scratch.Path() + "/";
    // The stem is sized so that base + stem + ".png" is exactly POINTER_TEXTURE_NAME_MAX
    // characters long.
    const size_t stem = POINTER_TEXTURE_NAME_MAX - base.size() - 4;
    const std::string name = std::string(stem, 'p') + ".png";
    const std::string path = scratch.WritePng(name, 8, 8);
    ASSERT_EQ(path.size(), POINTER_TEXTURE_NAME_MAX);
    // Seven extra characters follow the real path. Loading must cut them off so that the 8 x 8
    // file is still found.
    auto xml = formtest::ParseXml("<Pointer name=\"P\" texture=\"" + path + "1234567\" width=\"8\" height=\"8\"/>");
    CMousePointer pointer;
    ASSERT_TRUE(pointer.Load(xml->Root()));
    EXPECT_GT(pointer.GetTexture().index, 0);
    EXPECT_EQ(graphics.Textures()->GetTextureWidth(pointer.GetTexture()), 8);
}

// Numbers at and past the ends of the int range are held at the layout's
// range: the picture's edges and the hotspot's offset stay sums that fit.
TEST(Pointer, AbsurdNumbersAreKeptWithinTheLayoutsRange)
{
    imagetest::GraphicsStack graphics;
    ASSERT_TRUE(graphics.Ready());
    auto pointerXml = formtest::ParseXml(
        "<Pointer name=\"P\" x=\"2147483647\" y=\"-2147483648\" width=\"-2147483648\" height=\"99999999999\""
        " hotspotx=\"-2147483648\" hotspoty=\"99999999999\"/>");
    CMousePointer pointer;
    ASSERT_TRUE(pointer.Load(pointerXml->Root()));
    // Hotspots outside the layout range are held at ±DATA_INT_LIMIT.
    EXPECT_EQ(pointer.GetHotspotX(), -DATA_INT_LIMIT);
    EXPECT_EQ(pointer.GetHotspotY(), DATA_INT_LIMIT);
    // (Pixel centres are rounded at these magnitudes.)
    EXPECT_NEAR(pointer.GetImage()->GetRight(), -DATA_INT_LIMIT - 100, 1);
    EXPECT_NEAR(pointer.GetImage()->GetBottom(), DATA_INT_LIMIT - 100, 1);
    // The corner is the mouse less the hotspot: LIMIT - (-LIMIT) = 2·LIMIT across and -LIMIT -
    // LIMIT = -2·LIMIT down.
    pointer.MoveTo(DATA_INT_LIMIT, -DATA_INT_LIMIT);
    EXPECT_NEAR(pointer.GetImage()->GetLeft(), 2 * DATA_INT_LIMIT, 1);
    EXPECT_NEAR(pointer.GetImage()->GetTop(), -2 * DATA_INT_LIMIT, 1);

    auto cursorXml = formtest::ParseXml(
        "<Cursor name=\"C\" x=\"-2147483648\" y=\"2147483647\" width=\"2147483647\" height=\"-99999999999\"/>");
    CTextCursor cursor;
    ASSERT_TRUE(cursor.Load(cursorXml->Root()));
    // The cursor's right and bottom edges come out at its clamped width and height.
    EXPECT_NEAR(cursor.GetImage()->GetRight(), DATA_INT_LIMIT, 1);
    EXPECT_NEAR(cursor.GetImage()->GetBottom(), -DATA_INT_LIMIT, 1);
    // Placing and rescaling at the limit carry no expectations. The test only requires that they
    // complete.
    cursor.PlaceAt(DATA_INT_LIMIT, 0);
    cursor.Rescale(0.5f);
}
