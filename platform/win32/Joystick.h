// Win32 stand-in: the multimedia joystick calls, over SDL game controllers and
// joysticks. Joystick ids are the indices of SDL's device list (0 is the first
// device plugged in); joyGetNumDevs reports how many ids the driver supports,
// not how many devices are plugged in, as the original does. Axes read
// 0..65535 with the centre near 32767; a game controller's left stick and
// d-pad both drive x and y, its A, B, X, Y buttons are buttons 1 to 4.
#pragma once
#include "platform/win32/Types.h"

typedef UINT MMRESULT;
typedef uintptr_t UINT_PTR;  // a repeated identical typedef is harmless if Types.h adds it

#define JOYSTICKID1 0
#define JOYSTICKID2 1

// Result codes (the multimedia system's numbers).
#define JOYERR_NOERROR 0
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_INVALPARAM 11
#define JOYERR_BASE 160
#define JOYERR_PARMS (JOYERR_BASE + 5)      // 165: bad id or pointer
#define JOYERR_NOCANDO (JOYERR_BASE + 6)    // 166
#define JOYERR_UNPLUGGED (JOYERR_BASE + 7)  // 167: no device behind the id

// Button bits of JOYINFO::wButtons.
#define JOY_BUTTON1 0x0001
#define JOY_BUTTON2 0x0002
#define JOY_BUTTON3 0x0004
#define JOY_BUTTON4 0x0008

#define MAXPNAMELEN 32
#define MAX_JOYSTICKOEMVXDNAME 260

struct JOYINFO {
    UINT wXpos;
    UINT wYpos;
    UINT wZpos;
    UINT wButtons;
};
typedef JOYINFO* LPJOYINFO;

struct JOYCAPSA {
    WORD wMid;
    WORD wPid;
    CHAR szPname[MAXPNAMELEN];
    UINT wXmin;
    UINT wXmax;
    UINT wYmin;
    UINT wYmax;
    UINT wZmin;
    UINT wZmax;
    UINT wNumButtons;
    UINT wPeriodMin;
    UINT wPeriodMax;
    UINT wRmin;
    UINT wRmax;
    UINT wUmin;
    UINT wUmax;
    UINT wVmin;
    UINT wVmax;
    UINT wCaps;
    UINT wMaxAxes;
    UINT wNumAxes;
    UINT wMaxButtons;
    CHAR szRegKey[MAXPNAMELEN];
    CHAR szOEMVxD[MAX_JOYSTICKOEMVXDNAME];
};
typedef JOYCAPSA* LPJOYCAPSA;

// Number of joystick ids supported (16), or 0 when joysticks are unavailable.
UINT joyGetNumDevs();

// Fills the capabilities of the device behind the id. JOYERR_PARMS for an id
// out of range, a null record, a size smaller than the record or no device.
MMRESULT joyGetDevCapsA(UINT_PTR joyId, LPJOYCAPSA caps, UINT capsSize);

// Position and buttons 1 to 4 of the device now. JOYERR_PARMS for an id out of
// range or a null record, JOYERR_UNPLUGGED when no device is behind the id.
MMRESULT joyGetPos(UINT joyId, LPJOYINFO info);
