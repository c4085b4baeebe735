// The whole GUI on the GL device at 640 x 480: the game's own GUI file and
// skin, a panel with buttons, labels, a check box and an edit line, and the
// message box, driven by mouse and keyboard messages. The last frame is
// saved as gui-screenshot.png in the screenshots folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/ArchiveFile.h"
#include "gui/controls/CheckBox.h"
#include "gui/controls/EditLine.h"
#include "tests/support/GuiStack.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/gui/RealGuiFixture.h"
#include "tests/support/LogCapture.h"

using testsupport::GuiStack;

namespace {

std::vector<int> g_answers;
void Answer(int result) { g_answers.push_back(result); }
int g_clicks = 0;
void Clicked(CControl*, int event, void*)
{
    if (event == EVENT_CLICKED) ++g_clicks;
}

class GUIScreenshot : public guitest::RealGuiFixture {
protected:
    void SetUp() override
    {
        RealGuiFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(gui->LoadMessageBox("Base\\GUI\\MsgBox.xml"));
    }
};

}  // namespace

TEST_F(GUIScreenshot, PanelAndMessageBoxUnderMouseAndKeyboard)
{
    testsupport::LogCapture log;
    const std::string panelFile = testsupport::GuiFixture("tree/panel.xml");
    ResourceHandle panel = gui->LoadForm(panelFile.c_str());
    ASSERT_TRUE(panel.valid);
    for (const auto& e : log.Entries()) EXPECT_NE(e.style, LOG_ERROR) << e.message;
    ASSERT_TRUE(gui->SetControlCallback("Panel", "Start", Clicked, nullptr));
    g_answers.clear();
    g_clicks = 0;

    gui->ShowFormAt(panel, 0, 0, true);
    gui->Update(0.02f);
    const std::vector<uint32_t> empty = Frame();
    ASSERT_EQ(empty.size(), size_t(640) * 480);

    // Type a name, tick the box, press Start.
    GuiStack::Click(S(420), S(216));
    GuiStack::Type("Tolvin");
    GuiStack::Click(S(166), S(296));
    GuiStack::Click(S(390), S(584));
    EXPECT_EQ(g_clicks, 1);
    std::string name;
    ASSERT_TRUE(GetEditLineText("Panel", "PlayerName", name));
    EXPECT_EQ(name, "Tolvin");
    EXPECT_TRUE(static_cast<CCheckBox*>(gui->GetControl("Panel", "Sound"))->GetState() == STATE_SELECTED);

    GuiStack::Move(S(420), S(216));
    const std::vector<uint32_t> typed = Frame();
    EXPECT_TRUE(Differs(empty, typed, S(400), S(200), S(560), S(232)));  // the name and the caret
    EXPECT_TRUE(Differs(empty, typed, S(150), S(280), S(182), S(312)));  // the tick

    ASSERT_TRUE(gui->ShowMessageBox(Answer, MSGBOX_YESNO, MSGBOX_ICON_QUESTION, "Really quit?",
                                    "Your name is kept.", "Press Yes to leave the game."));
    gui->Update(0.02f);
    GuiStack::Move(330, 250);
    const std::vector<uint32_t> boxed = Frame();
    Save(boxed, "gui-screenshot.png");
    EXPECT_TRUE(Differs(typed, boxed, 200, 180, 440, 300));
    // The pointer's light body lies just right of and below the mouse.
    const uint32_t body = At(boxed, 334, 258);
    EXPECT_GT((body >> 16) & 0xFF, 0xC0u);

    // Yes answers 1; the panel's Start took nothing while the box was open.
    CForm* box = gui->GetForm(gui->GetMessageBoxForm().index);
    GuiStack::Click(box->GetX() + S(80), box->GetY() + S(190));
    EXPECT_EQ(g_answers, (std::vector<int>{MSGBOX_RESULT_YES}));
    EXPECT_EQ(g_clicks, 1);
    EXPECT_FALSE(box->IsVisible());
}
