// Umbrella of the Win32 stand-in: the subset of the Windows API that the engine,
// the game and the launcher call, implemented over SDL2 and POSIX.
#pragma once
#include "platform/win32/Types.h"
#include "platform/win32/Window.h"
#include "platform/win32/Time.h"
#include "platform/win32/Files.h"
#include "platform/win32/Resources.h"
#include "platform/win32/Joystick.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Mutex.h"
#include "platform/win32/Process.h"
#include "platform/win32/Runtime.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Menu.h"
