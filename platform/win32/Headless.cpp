#include "platform/win32/Headless.h"

#include <cstdlib>  // Required for: getenv
#include <cstring>  // Required for: strcmp

bool Win32RunsHeadless()
{
    const char* value = std::getenv("PLINDOR_HEADLESS");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}
