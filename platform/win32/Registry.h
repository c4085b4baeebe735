// Win32 stand-in: Registry section (filled by its owner).
#pragma once
#include "platform/win32/Types.h"
