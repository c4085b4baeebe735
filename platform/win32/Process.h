// Process start of the Win32 stand-in: the C runtime's _spawnl. A program
// name ending in ".exe" names the file without the suffix; a name without a
// directory part is taken from the current directory. No shell and no PATH
// search take part, so an argument can never change what is run.
#pragma once
#include "platform/win32/Types.h"

#define _P_WAIT 0
#define _P_NOWAIT 1
#define _P_OVERLAY 2

// The argument list ends with a null pointer. _P_NOWAIT returns the child's
// process id, _P_WAIT its exit code, _P_OVERLAY does not return on success;
// -1 on failure.
intptr_t _spawnl(int mode, const char* path, const char* arg0, ...);
