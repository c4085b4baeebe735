// The framework's icons behind an HICON: the PNG images of one icon group.
// Internal to platform/mfc.
#pragma once
#include <vector>

#include "platform/win32/Types.h"

struct IconImage {
    const void* png;
    DWORD size;
};

struct IconData {
    std::vector<IconImage> images;  // largest first
};

inline IconData* IconFromHandle(HICON icon)
{
    return reinterpret_cast<IconData*>(icon);
}
