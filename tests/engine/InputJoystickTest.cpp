// Joystick 0 through the multimedia joystick stand-in, driven by SDL virtual
// joysticks: ranges and thresholds, unplugged devices, and joystick and
// keyboard feeding the actions together.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>  // Required for: virtual joysticks

#include "engine/Input.h"
#include "platform/win32/Win32.h"

namespace {

// Each step of the tests in this file is 20 ms.
const float STEP = 0.02f;

// Held flags for the scripted keyboard. There is no tap flag here, so a key counts as down only
// while its flag is set.
bool g_held[256];

// Mirrors GetAsyncKeyState with only the high "held now" bit, so the joystick tests never see a
// press recorded since the last query.
short ScriptedKeyState(int key)
{
    return g_held[key] ? static_cast<short>(0x8000) : 0;
}

class InputJoystickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (InputAction& action : InputActions) {
            action = InputAction();
        }
        JoystickState = JoystickInput();
        for (bool& held : g_held) {
            held = false;
        }
        SetKeyStateFunction(ScriptedKeyState);
        ASSERT_EQ(joyGetNumDevs(), 16u);
        // A real device would take index 0 and push the virtual one elsewhere, while every test
        // here reads joystick id 0.
        if (SDL_NumJoysticks() != 0) {
            GTEST_SKIP() << "a real joystick is plugged in";
        }
    }

    void TearDown() override
    {
        // Close before detaching. The unplug test clears these two fields itself so that TearDown
        // does not close or detach the device a second time.
        if (m_stick != nullptr) {
            SDL_JoystickClose(m_stick);
        }
        if (m_index >= 0) {
            SDL_JoystickDetachVirtual(m_index);
        }
        SetKeyStateFunction(nullptr);
    }

    // A virtual device at id 0, either a game controller or a plain stick with a hat.
    void Plug(SDL_JoystickType type, int axes, int buttons, int hats)
    {
        // With no real joysticks attached, the first virtual device gets index 0, which is the id
        // joyGetPos and InitJoystick read.
        m_index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        ASSERT_EQ(m_index, 0) << SDL_GetError();
        m_stick = SDL_JoystickOpen(m_index);
        ASSERT_NE(m_stick, nullptr);
    }

    SDL_Joystick* m_stick = nullptr;
    int m_index = -1;
};

TEST_F(InputJoystickTest, NothingPluggedInReportsUnpluggedAndStaysAbsent)
{
    JOYINFO info = {};
    EXPECT_EQ(joyGetPos(0, &info), static_cast<MMRESULT>(JOYERR_UNPLUGGED));
    EXPECT_EQ(JOYERR_UNPLUGGED, 167);
    JOYCAPSA caps = {};
    EXPECT_NE(joyGetDevCapsA(0, &caps, sizeof(caps)), static_cast<MMRESULT>(JOYERR_NOERROR));
    // Position reports unplugged and the caps call fails, so initialisation leaves the joystick
    // absent and UpdateInput uses keys only.
    InitJoystick(0);
    EXPECT_FALSE(JoystickState.present);

    // Keys alone still drive every action, buttons 1 and 2 included.
    BindAction(4, {0.0f, VK_UP});
    BindAction(5, {0.0f, VK_SPACE});
    g_held[VK_SPACE] = true;
    UpdateInput(STEP);
    // VK_UP is not held and there is no joystick, so action 4 stays at 0 while the held space key
    // fires action 5.
    EXPECT_EQ(InputActions[4].value, 0.0f);
    EXPECT_EQ(InputActions[5].value, 1.0f);
}

TEST_F(InputJoystickTest, BadArgumentsAreRefused)
{
    JOYINFO info = {};
    JOYCAPSA caps = {};
    // Id 16 equals the device count, one past the last valid id.
    EXPECT_EQ(joyGetPos(16, &info), static_cast<MMRESULT>(JOYERR_PARMS));
    EXPECT_EQ(joyGetPos(0, nullptr), static_cast<MMRESULT>(JOYERR_PARMS));
    EXPECT_EQ(joyGetDevCapsA(0, nullptr, sizeof(caps)), static_cast<MMRESULT>(JOYERR_PARMS));
    // A caps size even one byte short of the structure is refused.
    EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof(caps) - 1), static_cast<MMRESULT>(JOYERR_PARMS));

    // An id whose position fails without "unplugged" and whose caps fail: the
    // thresholds would come from an empty record, so the joystick stays absent.
    InitJoystick(16);
    EXPECT_FALSE(JoystickState.present);
}

TEST_F(InputJoystickTest, ControllerRangesGiveHalfwayThresholds)
{
    Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    JOYCAPSA caps = {};
    ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof(caps)), static_cast<MMRESULT>(JOYERR_NOERROR));
    EXPECT_EQ(caps.wXmin, 0u);
    EXPECT_EQ(caps.wXmax, 65535u);
    EXPECT_EQ(caps.wYmin, 0u);
    EXPECT_EQ(caps.wYmax, 65535u);

    InitJoystick(0);
    ASSERT_TRUE(JoystickState.present);
    // The thresholds sit halfway from the centre to each end of 0..65535: 65535/4 rounds down to
    // 16383 and 3*65535/4 rounds down to 49151.
    EXPECT_EQ(JoystickState.xLow, 16383);
    EXPECT_EQ(JoystickState.xHigh, 49151);
    EXPECT_EQ(JoystickState.yLow, 16383);
    EXPECT_EQ(JoystickState.yHigh, 49151);

    struct Case {
        Sint16 axis;
        UINT position;
    } cases[] = {{-32768, 0}, {0, 32768}, {32767, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        SDL_JoystickSetVirtualAxis(m_stick, SDL_CONTROLLER_AXIS_LEFTX, c.axis);
        SDL_JoystickSetVirtualAxis(m_stick, SDL_CONTROLLER_AXIS_LEFTY, c.axis);
        JOYINFO info = {};
        ASSERT_EQ(joyGetPos(0, &info), static_cast<MMRESULT>(JOYERR_NOERROR));
        EXPECT_EQ(info.wXpos, c.position);
        EXPECT_EQ(info.wYpos, c.position);
    }
}

TEST_F(InputJoystickTest, StickLeftAndRightArrowKeyFireInOneStep)
{
    Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    InitJoystick(0);
    ASSERT_TRUE(JoystickState.present);
    BindAction(0, {0.15f, VK_LEFT});
    BindAction(1, {0.15f, VK_RIGHT});
    BindAction(4, {0.0f, VK_UP});
    BindAction(5, {0.0f, VK_SPACE});

    // A full left deflection gives position 0, below xLow, so action 0 fires. In the same step the
    // keyboard's right arrow fires action 1.
    SDL_JoystickSetVirtualAxis(m_stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualButton(m_stick, SDL_CONTROLLER_BUTTON_B, 1);
    g_held[VK_RIGHT] = true;
    UpdateInput(STEP);
    EXPECT_EQ(InputActions[0].value, 1.0f);
    EXPECT_EQ(InputActions[1].value, 1.0f);
    EXPECT_EQ(InputActions[4].value, 0.0f);
    EXPECT_EQ(InputActions[5].value, 1.0f) << "button 2";

    // Centred again: a small deflection is not a direction.
    SDL_JoystickSetVirtualAxis(m_stick, SDL_CONTROLLER_AXIS_LEFTX, -10000);
    SDL_JoystickSetVirtualButton(m_stick, SDL_CONTROLLER_BUTTON_B, 0);
    // Controller A counts as joystick button 1 and drives action 4, while B drove action 5.
    SDL_JoystickSetVirtualButton(m_stick, SDL_CONTROLLER_BUTTON_A, 1);
    g_held[VK_RIGHT] = false;
    // Actions 0 and 1 have a 0.15 s repeat delay still counting down from the first step. Clearing
    // every countdown means a 0 below comes from the input, not from the delay.
    for (InputAction& action : InputActions) {
        action.countdown = 0.0f;
    }
    UpdateInput(STEP);
    EXPECT_EQ(InputActions[0].value, 0.0f);
    EXPECT_EQ(InputActions[4].value, 1.0f) << "button 1";
}

TEST_F(InputJoystickTest, PlainStickHatDrivesTheDirections)
{
    Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 1);
    InitJoystick(0);
    ASSERT_TRUE(JoystickState.present);
    // Right-down sets the right and down directions, so actions 1 and 3 fire and 0 and 2 do not.
    // Button index 0 is button 1, which fires action 4.
    SDL_JoystickSetVirtualHat(m_stick, 0, SDL_HAT_RIGHTDOWN);
    SDL_JoystickSetVirtualButton(m_stick, 0, 1);
    UpdateInput(STEP);
    EXPECT_EQ(InputActions[0].value, 0.0f);
    EXPECT_EQ(InputActions[1].value, 1.0f);
    EXPECT_EQ(InputActions[2].value, 0.0f);
    EXPECT_EQ(InputActions[3].value, 1.0f);
    EXPECT_EQ(InputActions[4].value, 1.0f);
}

TEST_F(InputJoystickTest, UnpluggingDuringPlaySkipsTheJoystick)
{
    Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    InitJoystick(0);
    SDL_JoystickSetVirtualAxis(m_stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    // The device is removed after its stick was pushed left. The fields are reset so that TearDown
    // skips it.
    SDL_JoystickClose(m_stick);
    m_stick = nullptr;
    SDL_JoystickDetachVirtual(m_index);
    m_index = -1;

    JOYINFO info = {};
    EXPECT_EQ(joyGetPos(0, &info), static_cast<MMRESULT>(JOYERR_UNPLUGGED));
    // The last position was full left, but action 0 stays at 0 because the failed position read
    // makes UpdateInput skip the joystick instead of reusing old values.
    UpdateInput(STEP);
    EXPECT_EQ(InputActions[0].value, 0.0f);
}

}  // namespace
