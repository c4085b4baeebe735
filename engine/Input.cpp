/*
 * Turns keyboard keys and joystick 0 into per-step action values. UpdateInput first gathers a raw
 * on/off flag for each action. Each InputAction then reads 1.0 on a step it fires and 0.0
 * otherwise, and repeatDelay spaces out the repeats of a held input. The joystick only counts once
 * InitJoystick has succeeded. BindAction sets each action's key, and SetKeyStateFunction sets the
 * key reader.
 */
#include "engine/Input.h"

#include "platform/win32/Win32.h"

InputAction InputActions[INPUT_ACTION_COUNT];
JoystickInput JoystickState;

namespace {

short SystemKeyState(int virtualKey)
{
    return static_cast<short>(GetAsyncKeyState(virtualKey));
}

// Key reader used by UpdateInput; SetKeyStateFunction swaps it, and null restores the system one.
KeyStateFunction g_keyState = SystemKeyState;

// Raw inputs of actions 0 to 5 from joystick 0; false when it cannot be read.
void ReadJoystick(bool raw[INPUT_ACTION_COUNT])
{
    JOYINFO info = {};
    if (joyGetPos(JOYSTICKID1, &info) != JOYERR_NOERROR) {
        return;
    }
    // Inside the low to high band an axis counts as centred and raises neither of its two actions.
    if (info.wXpos < JoystickState.xLow) {
        raw[0] = true;
    } else if (info.wXpos > JoystickState.xHigh) {
        raw[1] = true;
    }
    if (info.wYpos < JoystickState.yLow) {
        raw[2] = true;
    } else if (info.wYpos > JoystickState.yHigh) {
        raw[3] = true;
    }
    if ((info.wButtons & JOY_BUTTON1) != 0) {
        raw[4] = true;
    }
    if ((info.wButtons & JOY_BUTTON2) != 0) {
        raw[5] = true;
    }
}

}  // namespace

void InitJoystick(int joystickId)
{
    if (joyGetNumDevs() == 0 || joystickId < 0) {
        return;
    }
    UINT id = static_cast<UINT>(joystickId);
    JOYINFO info = {};
    if (joyGetPos(id, &info) == JOYERR_UNPLUGGED) {
        return;
    }
    // Thresholds from an unfilled record would make every poll a deflection.
    JOYCAPSA caps = {};
    if (joyGetDevCapsA(id, &caps, sizeof(caps)) != JOYERR_NOERROR) {
        return;
    }
    // Each threshold lies halfway between the centre and an end: for a 0 to 65535 axis the centre
    // is 32767, xLow 16383 and xHigh 49151.
    uint16_t xCentre = static_cast<uint16_t>((caps.wXmin + caps.wXmax) / 2);
    uint16_t yCentre = static_cast<uint16_t>((caps.wYmin + caps.wYmax) / 2);
    JoystickState.xLow = static_cast<uint16_t>((xCentre + caps.wXmin) / 2);
    JoystickState.xHigh = static_cast<uint16_t>((xCentre + caps.wXmax) / 2);
    JoystickState.yLow = static_cast<uint16_t>((yCentre + caps.wYmin) / 2);
    JoystickState.yHigh = static_cast<uint16_t>((yCentre + caps.wYmax) / 2);
    JoystickState.present = true;
}

void UpdateInput(float step)
{
    bool raw[INPUT_ACTION_COUNT] = {};
    if (JoystickState.present) {
        ReadJoystick(raw);
    }
    // Every key is asked every step, so a press between two polls is seen once.
    for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
        if (g_keyState(InputActions[i].keyCode) != 0) {
            raw[i] = true;
        }
    }
    for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
        InputAction& action = InputActions[i];
        // With repeatDelay 0.5 and step 0.25, a held input fires on steps 1 and 4, because the
        // countdown runs 0.5, 0.25, 0 between them.
        action.value = 0.0f;
        if (action.countdown > 0.0f) {
            // The input is not looked at while the delay runs.
            action.countdown -= step;
            if (action.countdown < 0.0f) {
                action.countdown = 0.0f;
            }
        } else if (raw[i]) {
            if (!action.latch) {
                action.value = 1.0f;
            }
            action.countdown = action.repeatDelay;
        } else {
            // Releasing the input clears latch, which while set keeps a firing step at value 0.
            action.latch = false;
        }
    }
}

void BindAction(int index, const InputBinding& binding)
{
    // Out-of-range indexes are ignored, and the action's countdown and latch are kept as they are.
    if (index < 0 || index >= INPUT_ACTION_COUNT) {
        return;
    }
    InputActions[index].repeatDelay = binding.repeatDelay;
    InputActions[index].keyCode = binding.keyCode;
}

void SetKeyStateFunction(KeyStateFunction function)
{
    g_keyState = function != nullptr ? function : SystemKeyState;
}
