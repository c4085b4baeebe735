// Deliberately no <cstdlib>: these definitions take the place of the C
// library's rand and srand at link time.
#include "platform/win32/Types.h"

namespace {
unsigned int g_randState = 1;
}

extern "C" int rand()
{
    g_randState = g_randState * 214013u + 2531011u;
    return static_cast<int>((g_randState >> 16) & 0x7FFFu);
}

extern "C" void srand(unsigned int seed)
{
    g_randState = seed;
}

unsigned int Win32RandState()
{
    return g_randState;
}
