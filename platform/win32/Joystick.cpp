// Multimedia joystick calls over SDL. Each id keeps the SDL device it opened,
// and opens the device again when another one now sits at that index of SDL's
// list (after unplugging and plugging in).
#include "platform/win32/Joystick.h"

#include <SDL2/SDL.h>  // Required for: SDL joystick and game controller API
#include <algorithm>   // Required for: std::min
#include <cstring>     // Required for: memset, strncpy

namespace {

const UINT JOYSTICK_IDS = 16;
const UINT AXIS_MAX = 65535;
const UINT AXIS_CENTRE = 32768;

struct OpenDevice {
    SDL_JoystickID instance = -1;
    SDL_GameController* pad = nullptr;
    SDL_Joystick* stick = nullptr;
};

OpenDevice g_devices[JOYSTICK_IDS];

// SDL's joystick subsystem comes up on the first call; false when it cannot.
bool EnsureJoystickSubsystem()
{
    static int state = 0;  // 0 not tried, 1 up, -1 unavailable
    if (state == 0) {
        // The multimedia calls read the device whether or not the window has
        // the focus; SDL drops joystick input of unfocused windows otherwise.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        state = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 ? 1 : -1;
    }
    return state == 1;
}

void CloseDevice(OpenDevice& device)
{
    if (device.pad != nullptr) {
        SDL_GameControllerClose(device.pad);
    } else if (device.stick != nullptr) {
        SDL_JoystickClose(device.stick);
    }
    device = OpenDevice();
}

// The open device behind the id, or null when nothing is plugged in there.
OpenDevice* DeviceForId(UINT id)
{
    // Pulls in new values, plugged and unplugged devices when nothing pumps events.
    SDL_GameControllerUpdate();
    OpenDevice& device = g_devices[id];
    if (static_cast<int>(id) >= SDL_NumJoysticks()) {
        CloseDevice(device);
        return nullptr;
    }
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(static_cast<int>(id));
    bool attached = device.stick != nullptr && SDL_JoystickGetAttached(device.stick);
    if (instance != device.instance || !attached) {
        CloseDevice(device);
        if (SDL_IsGameController(static_cast<int>(id))) {
            device.pad = SDL_GameControllerOpen(static_cast<int>(id));
            if (device.pad != nullptr) {
                device.stick = SDL_GameControllerGetJoystick(device.pad);
            }
        } else {
            device.stick = SDL_JoystickOpen(static_cast<int>(id));
        }
        if (device.stick == nullptr) {
            CloseDevice(device);
            return nullptr;
        }
        device.instance = instance;
    }
    return &device;
}

UINT AxisToRange(Sint16 value)
{
    return static_cast<UINT>(static_cast<int>(value) + static_cast<int>(AXIS_CENTRE));
}

// A pressed direction pad pushes the axis to its end stop, as a stick would.
void ApplyDirections(bool left, bool right, bool up, bool down, JOYINFO& info)
{
    if (left) {
        info.wXpos = 0;
    } else if (right) {
        info.wXpos = AXIS_MAX;
    }
    if (up) {
        info.wYpos = 0;
    } else if (down) {
        info.wYpos = AXIS_MAX;
    }
}

void ReadPad(SDL_GameController* pad, JOYINFO& info)
{
    info.wXpos = AxisToRange(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
    info.wYpos = AxisToRange(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    info.wZpos = AXIS_CENTRE;
    ApplyDirections(SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0,
                    SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0,
                    SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0,
                    SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0, info);
    const SDL_GameControllerButton buttons[4] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B,
                                                 SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y};
    for (UINT i = 0; i < 4; ++i) {
        if (SDL_GameControllerGetButton(pad, buttons[i]) != 0) {
            info.wButtons |= 1u << i;
        }
    }
}

void ReadStick(SDL_Joystick* stick, JOYINFO& info)
{
    int axes = SDL_JoystickNumAxes(stick);
    info.wXpos = axes > 0 ? AxisToRange(SDL_JoystickGetAxis(stick, 0)) : AXIS_CENTRE;
    info.wYpos = axes > 1 ? AxisToRange(SDL_JoystickGetAxis(stick, 1)) : AXIS_CENTRE;
    info.wZpos = axes > 2 ? AxisToRange(SDL_JoystickGetAxis(stick, 2)) : AXIS_CENTRE;
    if (SDL_JoystickNumHats(stick) > 0) {
        Uint8 hat = SDL_JoystickGetHat(stick, 0);
        ApplyDirections((hat & SDL_HAT_LEFT) != 0, (hat & SDL_HAT_RIGHT) != 0, (hat & SDL_HAT_UP) != 0,
                        (hat & SDL_HAT_DOWN) != 0, info);
    }
    int buttons = std::min(SDL_JoystickNumButtons(stick), 4);
    for (int i = 0; i < buttons; ++i) {
        if (SDL_JoystickGetButton(stick, i) != 0) {
            info.wButtons |= 1u << i;
        }
    }
}

}  // namespace

UINT joyGetNumDevs()
{
    return EnsureJoystickSubsystem() ? JOYSTICK_IDS : 0;
}

MMRESULT joyGetDevCapsA(UINT_PTR joyId, LPJOYCAPSA caps, UINT capsSize)
{
    if (caps == nullptr || capsSize < sizeof(JOYCAPSA) || joyId >= JOYSTICK_IDS) {
        return JOYERR_PARMS;
    }
    if (!EnsureJoystickSubsystem()) {
        return MMSYSERR_NODRIVER;
    }
    OpenDevice* device = DeviceForId(static_cast<UINT>(joyId));
    if (device == nullptr) {
        return JOYERR_PARMS;
    }
    memset(caps, 0, sizeof(JOYCAPSA));
    caps->wMid = SDL_JoystickGetVendor(device->stick);
    caps->wPid = SDL_JoystickGetProduct(device->stick);
    const char* name = SDL_JoystickName(device->stick);
    if (name != nullptr) {
        strncpy(caps->szPname, name, MAXPNAMELEN - 1);
    }
    caps->wXmax = AXIS_MAX;
    caps->wYmax = AXIS_MAX;
    caps->wZmax = AXIS_MAX;
    caps->wNumButtons = device->pad != nullptr ? 4 : static_cast<UINT>(std::min(SDL_JoystickNumButtons(device->stick), 4));
    caps->wPeriodMin = 10;
    caps->wPeriodMax = 1000;
    caps->wMaxAxes = 3;
    caps->wNumAxes = device->pad != nullptr ? 2 : static_cast<UINT>(std::min(SDL_JoystickNumAxes(device->stick), 3));
    caps->wMaxButtons = 4;
    return JOYERR_NOERROR;
}

MMRESULT joyGetPos(UINT joyId, LPJOYINFO info)
{
    if (info == nullptr || joyId >= JOYSTICK_IDS) {
        return JOYERR_PARMS;
    }
    if (!EnsureJoystickSubsystem()) {
        return MMSYSERR_NODRIVER;
    }
    OpenDevice* device = DeviceForId(joyId);
    if (device == nullptr) {
        return JOYERR_UNPLUGGED;
    }
    JOYINFO result = {AXIS_CENTRE, AXIS_CENTRE, AXIS_CENTRE, 0};
    if (device->pad != nullptr) {
        ReadPad(device->pad, result);
    } else {
        ReadStick(device->stick, result);
    }
    *info = result;
    return JOYERR_NOERROR;
}
