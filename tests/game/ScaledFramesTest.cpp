// In full screen the back buffer is scaled to the display, and a present
// filters again only the pixels that the frame's changes reach. Both shipped
// levels are played here at 640, 800 and 1024 pixels wide in full screen on
// a 1920 x 1080 display, through every reveal of the background layers, and
// every frame presented that way must equal the same frame scaled whole.
//
// The display must exist before the video system starts, so each case runs
// its body in a child process: this test program started again for that one
// case, on a virtual display of its own.
#include <gtest/gtest.h>

#include <SDL.h>  // Required for: SDL_PushEvent

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "LevelFramesSupport.h"
#include "platform/win32/WindowInternal.h"
#include "tests/support/Processes.h"

namespace {

const char* CHILD_VARIABLE = "PLINDOR_SCALED_FRAMES_CHILD";
const int DISPLAY_WIDTH = 1920;
const int DISPLAY_HEIGHT = 1080;
const int STEPS_PER_REVEAL = 60;

struct ScaledCase {
    const char* level;
    int width;
};

std::string CaseName(const ScaledCase& c)
{
    return std::string(c.level).substr(5, std::string(c.level).size() - 9) + std::to_string(c.width) + "T";
}

void PrintTo(const ScaledCase& c, std::ostream* out)
{
    *out << CaseName(c);
}

class ScaledLevelFrames : public ::testing::TestWithParam<ScaledCase> {
protected:
    // The window lost its picture, as when it is exposed or restored: the
    // next present gives it the whole picture, scaled whole.
    void LosePicture()
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        event.window.windowID = SDL_GetWindowID(Win32GetSdlWindow(world.graphics->Window()->GetHandle()));
        SDL_PushEvent(&event);
        SDL_FlushEvent(SDL_WINDOWEVENT);  // the device has seen it; nothing pumps the queue here
    }

    void RunCase(const ScaledCase& c);

    levelframes::FrameWorld world;
};

void ScaledLevelFrames::RunCase(const ScaledCase& c)
{
    if (!world.Open(c.width))
        GTEST_SKIP() << "no GL device";
    CRenderer* renderer = world.graphics->Renderer();
    ASSERT_TRUE(renderer->ChooseDisplayMode(static_cast<UINT>(ScreenWidth), static_cast<UINT>(ScreenHeight)));
    renderer->SwitchDisplayMode();
    ASSERT_TRUE(world.LoadLevel(c.level, 777u + static_cast<unsigned>(c.width)));
    CGameScreen& screen = *world.screen;

    std::vector<uint32_t> changedOnly, whole, previous;
    UINT w = 0, h = 0;
    int moving = 0;
    const int layers = static_cast<int>(screen.m_backgroundLayers.size());
    for (int revealed = 0; revealed < layers; ++revealed) {
        screen.m_revealedLayers = revealed;
        for (int step = 0; step < STEPS_PER_REVEAL; ++step) {
            SCOPED_TRACE(testing::Message() << "layers shown " << revealed + 1 << ", step " << step);
            ASSERT_TRUE(world.Step());
            ASSERT_TRUE(D3D8GetPresentedFrame(GetDevice(), &changedOnly, &w, &h));
            ASSERT_EQ(w, static_cast<UINT>(DISPLAY_WIDTH));
            ASSERT_EQ(h, static_cast<UINT>(DISPLAY_HEIGHT));
            // The same back buffer presented again, scaled whole.
            LosePicture();
            ASSERT_EQ(renderer->Present(), D3D_OK);
            ASSERT_TRUE(D3D8GetPresentedFrame(GetDevice(), &whole, &w, &h));
            ASSERT_EQ(whole.size(), changedOnly.size());
            size_t differing = 0;
            for (size_t i = 0; i < whole.size(); ++i)
                differing += whole[i] != changedOnly[i];
            ASSERT_EQ(differing, 0u);
            moving += !previous.empty() && previous != whole;
            previous.swap(whole);
        }
    }
    // The picture moved: the path that presents only what changed had work.
    EXPECT_GT(moving, STEPS_PER_REVEAL * layers / 2);
    // Bars left and right of a 4:3 picture scaled to the display's height.
    const SDL_Rect picture = Win32LetterboxRect(DISPLAY_WIDTH, DISPLAY_HEIGHT, ScreenWidth, ScreenHeight);
    EXPECT_EQ(picture.h, DISPLAY_HEIGHT);
    EXPECT_EQ(previous[static_cast<size_t>(DISPLAY_HEIGHT / 2) * DISPLAY_WIDTH] & 0xFFFFFFu, 0u);
    EXPECT_EQ(previous[static_cast<size_t>(DISPLAY_HEIGHT / 2 + 1) * DISPLAY_WIDTH - 1] & 0xFFFFFFu, 0u);
}

TEST_P(ScaledLevelFrames, EachFramePresentedWhereItChangedEqualsTheFrameScaledWhole)
{
    if (std::getenv(CHILD_VARIABLE) != nullptr) {
        RunCase(GetParam());
        return;
    }
    testsupport::VirtualDisplay display(DISPLAY_WIDTH, DISPLAY_HEIGHT);
    if (display.Display().empty())
        GTEST_SKIP() << "no virtual display (Xvfb)";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    int status = -1;
    const std::string output = testsupport::RunProgram(
        {testsupport::SelfPath(), filter},
        testsupport::EnvironmentWith({std::string(CHILD_VARIABLE) + "=1", "SDL_VIDEODRIVER=x11",
                                      "DISPLAY=" + display.Display()}),
        &status, true);
    ASSERT_EQ(status, 0) << output;
    if (output.find("[  SKIPPED ]") != std::string::npos)
        GTEST_SKIP() << "the case skipped in its own process:\n" << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

const ScaledCase SCALED_CASES[] = {
    {"Base\\Robot.xml", 640}, {"Base\\Robot.xml", 800}, {"Base\\Robot.xml", 1024},
    {"Base\\Ninja.xml", 640}, {"Base\\Ninja.xml", 800}, {"Base\\Ninja.xml", 1024},
};

INSTANTIATE_TEST_SUITE_P(Shipped, ScaledLevelFrames, ::testing::ValuesIn(SCALED_CASES),
                         [](const ::testing::TestParamInfo<ScaledCase>& info) { return CaseName(info.param); });

}  // namespace
