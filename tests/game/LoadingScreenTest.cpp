// The loading screen over the real GUI system and its committed form:
// progress pictures per percentage, the pointer while it is shown, and a
// screen whose module file is missing.
#include <gtest/gtest.h>

#include "app/MainLoop.h"
#include "game/LoadingScreen.h"
#include "MenuTestSupport.h"

namespace {

class LoadingScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        screen.SetResourceFile(LOADING_SCREEN_RESOURCES);
        SetModule(MODULE_LOADING_SCREEN, &screen);
    }
    void TearDown() override { SetModule(MODULE_LOADING_SCREEN, nullptr); }

    // How many pictures, counted from p0 without gaps, are lit; -1 when
    // the lit ones are not a leading run or a picture is missing.
    int LitPictures()
    {
        int lit = 0;
        bool gap = false;
        for (int i = 0; i < 10; ++i) {
            CControl* picture = stack.Gui()->GetControl("Loading", ("p" + std::to_string(i)).c_str());
            if (picture == nullptr) return -1;
            const bool on = picture->GetState() != STATE_DISABLED;
            if (on && gap) return -1;
            if (on) ++lit; else gap = true;
        }
        return lit;
    }

    testsupport::GuiStack stack{menutest::GameGui()};
    CLoadingScreen screen;
};

TEST_F(LoadingScreenTest, PictureIIsLitExactlyWhenProgressExceedsTenTimesI)
{
    ASSERT_EQ(screen.m_forms.size(), 1u);
    ASSERT_TRUE(screen.m_forms[0].valid);
    // The level load's own sequence, then the 0 of the next load.
    const struct {
        int percent;
        int lit;
    } cases[] = {{0, 0}, {20, 2}, {30, 3}, {50, 5}, {90, 9}, {95, 10}, {100, 10}, {0, 0}, {1, 1}, {10, 1}, {11, 2}};
    for (const auto& c : cases) {
        screen.m_progress = c.percent;
        screen.Render();
        EXPECT_EQ(LitPictures(), c.lit) << "at " << c.percent << " %";
    }
}

TEST_F(LoadingScreenTest, ShownWithoutPointerAndHiddenWithIt)
{
    CGUISystem* gui = stack.Gui();
    ShowLoadingScreen();
    EXPECT_FALSE(gui->m_pointerShown);
    EXPECT_TRUE(stack.FormVisible(screen.m_forms[0]));
    EXPECT_TRUE(gui->IsModal(screen.m_forms[0].index));

    HideLoadingScreen();
    EXPECT_TRUE(gui->m_pointerShown);
    stack.Settle();
    EXPECT_FALSE(stack.FormVisible(screen.m_forms[0]));
    // The screen is driven only from outside: it never joins the active list.
    EXPECT_TRUE(GetModuleTable().active.empty());
}

TEST(LoadingScreenWithoutData, OnlyTogglesThePointerAndStillDraws)
{
    testsupport::GuiStack stack{menutest::GameGui()};
    if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
    CLoadingScreen screen;
    screen.SetResourceFile("Base\\LoadingScreen\\missing.xml");
    SetModule(MODULE_LOADING_SCREEN, &screen);
    EXPECT_TRUE(screen.m_forms.empty());
    screen.Resume();
    EXPECT_FALSE(stack.Gui()->m_pointerShown);
    screen.m_progress = 50;
    screen.Render();
    screen.Hide();
    EXPECT_TRUE(stack.Gui()->m_pointerShown);
    SetModule(MODULE_LOADING_SCREEN, nullptr);
}

}  // namespace
