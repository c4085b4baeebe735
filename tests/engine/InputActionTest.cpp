// The eight input actions: repeat delay, latch and the keyboard contract
// (held now, or pressed since the last query). The step logic runs against a
// scripted keyboard; one test goes through the stand-in's real key state, fed
// by SDL key events through the message pump.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>  // Required for: pushing key events into the pump

#include <vector>

#include "engine/Input.h"
#include "platform/win32/Win32.h"

namespace {

const float STEP = 0.02f;

// GetAsyncKeyState's contract over a scripted keyboard.
bool g_held[256];
bool g_tapped[256];

short ScriptedKeyState(int key)
{
    short state = static_cast<short>((g_held[key] ? 0x8000 : 0) | (g_tapped[key] ? 1 : 0));
    g_tapped[key] = false;
    return state;
}

class InputActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (InputAction& action : InputActions) {
            action = InputAction();
        }
        JoystickState = JoystickInput();
        for (int i = 0; i < 256; ++i) {
            g_held[i] = g_tapped[i] = false;
        }
        SetKeyStateFunction(ScriptedKeyState);
    }
    void TearDown() override { SetKeyStateFunction(nullptr); }

    // The 1-based steps, out of `steps`, on which the action fired.
    std::vector<int> FiringSteps(int action, int steps)
    {
        std::vector<int> fired;
        for (int step = 1; step <= steps; ++step) {
            UpdateInput(STEP);
            if (InputActions[action].value == 1.0f) {
                fired.push_back(step);
            }
        }
        return fired;
    }
};

TEST_F(InputActionTest, HeldKeyRepeatsAfterItsDelay)
{
    struct Case {
        float delay;
        std::vector<int> fired;
    } cases[] = {
        {0.15f, {1, 10, 19}},  // eight steps count the delay down, the next one fires
        {0.05f, {1, 5, 9, 13, 17}},
        {0.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        SetUp();
        BindAction(0, {c.delay, VK_LEFT});
        g_held[VK_LEFT] = true;
        EXPECT_EQ(FiringSteps(0, 20), c.fired);
    }
}

TEST_F(InputActionTest, TapBetweenTwoPollsFiresOnce)
{
    BindAction(1, {0.0f, VK_RIGHT});
    g_tapped[VK_RIGHT] = true;
    EXPECT_EQ(FiringSteps(1, 5), std::vector<int>{1});
}

TEST_F(InputActionTest, LatchHoldsUntilTheKeyIsUpAfterTheCountdown)
{
    BindAction(2, {0.15f, VK_UP});
    InputAction& action = InputActions[2];
    g_held[VK_UP] = true;
    UpdateInput(STEP);
    ASSERT_EQ(action.value, 1.0f);
    action.latch = true;

    // Held: the countdown runs out and restarts, but a latched action never fires.
    EXPECT_TRUE(FiringSteps(2, 30).empty());
    EXPECT_TRUE(action.latch);

    // Released while counting down: not noticed, the latch stays. A latched
    // attempt restarts the countdown, so wait for one and let go then.
    for (int guard = 0; action.countdown != action.repeatDelay && guard < 10; ++guard) {
        UpdateInput(STEP);
    }
    ASSERT_EQ(action.countdown, action.repeatDelay);
    g_held[VK_UP] = false;
    while (action.countdown > 0.0f) {
        UpdateInput(STEP);
        EXPECT_TRUE(action.latch);
    }
    // Up on a step after the countdown: cleared; the next press fires at once.
    UpdateInput(STEP);
    EXPECT_FALSE(action.latch);
    g_held[VK_UP] = true;
    UpdateInput(STEP);
    EXPECT_EQ(action.value, 1.0f);
}

TEST_F(InputActionTest, BindActionSetsDelayAndKeyOnlyAndIgnoresBadIndices)
{
    InputActions[3].value = 1.0f;
    InputActions[3].countdown = 0.07f;
    InputActions[3].latch = true;
    BindAction(3, {0.25f, VK_DOWN});
    EXPECT_EQ(InputActions[3].repeatDelay, 0.25f);
    EXPECT_EQ(InputActions[3].keyCode, VK_DOWN);
    EXPECT_EQ(InputActions[3].value, 1.0f);
    EXPECT_EQ(InputActions[3].countdown, 0.07f);
    EXPECT_TRUE(InputActions[3].latch);

    for (int index : {-1, 8, 1000}) {
        BindAction(index, {9.0f, VK_SPACE});
    }
    for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
        if (i != 3) {
            EXPECT_EQ(InputActions[i].keyCode, 65) << i;
            EXPECT_EQ(InputActions[i].repeatDelay, 0.0f) << i;
        }
    }
}

TEST_F(InputActionTest, StandInKeyStateSeesHeldKeysAndTapsFromThePump)
{
    SetKeyStateFunction(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "InputActionTest";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "InputActionTest", "input", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Win32ResetMessageQueue();

    auto pushKey = [](Uint32 type, SDL_Keycode key) {
        SDL_Event event = {};
        event.type = type;
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    };

    BindAction(5, {0.0f, VK_SPACE});
    BindAction(1, {0.0f, VK_RIGHT});
    // Space is tapped between two polls; right is pressed and held.
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    pushKey(SDL_KEYUP, SDLK_SPACE);
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    UpdateInput(STEP);
    EXPECT_EQ(InputActions[5].value, 1.0f);
    EXPECT_EQ(InputActions[1].value, 1.0f);
    UpdateInput(STEP);
    EXPECT_EQ(InputActions[5].value, 0.0f) << "a tap fires once";
    EXPECT_EQ(InputActions[1].value, 1.0f) << "a held key keeps firing";
    pushKey(SDL_KEYUP, SDLK_RIGHT);
    UpdateInput(STEP);
    EXPECT_EQ(InputActions[1].value, 0.0f);

    DestroyWindow(window);
    Win32ResetMessageQueue();
}

}  // namespace
