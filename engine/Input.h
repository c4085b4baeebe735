// Play input is polled, not taken from window messages: once per fixed step
// the main loop calls UpdateInput, which reads the keyboard and joystick 0 and
// turns them into eight input actions. An action fires (value 1.0 for one step)
// while its key or joystick direction is held, then waits for its repeat delay;
// the game sets the latch after acting on a press so that one press acts once.
// Joystick 0 feeds actions 0 to 5: left, right, up, down, button 1, button 2.
#pragma once
#include <cstdint>  // Required for: uint16_t

const int INPUT_ACTION_COUNT = 8;

struct InputAction {
    float repeatDelay = 0.0f;  // seconds the action waits after firing
    int keyCode = 65;          // virtual-key code; the letter A until bound
    float value = 0.0f;        // 1.0 on a step on which the action fires
    float countdown = 0.0f;    // time left of the repeat delay
    bool latch = false;        // set by the user after acting; cleared once released
};

// What BindAction takes: the repeat delay and the key of an action.
struct InputBinding {
    float repeatDelay;
    int keyCode;
};

// The joystick thresholds that InitJoystick prepares: each direction needs a
// deflection past the halfway point between centre and end stop.
struct JoystickInput {
    bool present = false;
    uint16_t xLow = 0;
    uint16_t xHigh = 0;
    uint16_t yLow = 0;
    uint16_t yHigh = 0;
};

// The table of actions (index 0 to 7) and the joystick state.
extern InputAction InputActions[INPUT_ACTION_COUNT];
extern JoystickInput JoystickState;

// Prepares the joystick thresholds from the device's ranges. The joystick stays
// absent when there is no joystick driver, the device is unplugged or its
// capabilities cannot be read.
void InitJoystick(int joystickId);

// One poll: keyboard and joystick 0, then every action's firing, countdown and
// latch. Joystick 0 is polled whatever id InitJoystick was given.
void UpdateInput(float step);

// Sets an action's repeat delay and key; value, countdown and latch stay.
// Indices outside 0..7 are ignored.
void BindAction(int index, const InputBinding& binding);

// Test seam: the keyboard query UpdateInput uses (GetAsyncKeyState's contract:
// non-zero when the key is down or was pressed since the last query). Null puts
// GetAsyncKeyState back.
using KeyStateFunction = short (*)(int virtualKey);
void SetKeyStateFunction(KeyStateFunction function);
