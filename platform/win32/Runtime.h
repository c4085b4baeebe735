// C runtime bits of the Win32 stand-in. rand/srand are the 15-bit generator
// of the original runtime (state = state * 214013 + 2531011, result
// (state >> 16) & 0x7FFF), so seeded games replay identically; they replace
// the C library's pair for the whole program.
#pragma once
#include <cstdlib>  // Required for: the rand/srand declarations

#define RAND_MAX_WIN32 0x7FFF

// The generator's state, for tests that check the sequence.
unsigned int Win32RandState();
