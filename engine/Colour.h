// Colour text of the XML files: "0x" then eight hex digits RRGGBBAA, turned
// into a Direct3D ARGB word.
#pragma once
#include <cstdint>  // Required for: uint32_t

// Never fails: null gives 0xCCCCCCFF, text shorter than 10 characters
// 0xFFFFFFFF; the first two characters are not looked at.
uint32_t ParseColour(const char* text);
