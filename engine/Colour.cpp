#include "engine/Colour.h"

#include <cstring>  // Required for: strlen

namespace {

// The historical digit reading: codes above 'F' are first lowered by 32 (so
// a-f fold onto A-F, and Q-Y onto 1-9); what is still above 'F' counts 0.
uint32_t DigitValue(unsigned char c)
{
    int code = c;
    if (code > 70)
        code -= 32;
    if (code > 70)
        return 0;
    if (code >= 48 && code <= 57)
        return static_cast<uint32_t>(code - 48);
    if (code >= 65 && code <= 70)
        return static_cast<uint32_t>(code - 55);
    return 0;
}

}  // namespace

uint32_t ParseColour(const char* text)
{
    if (text == nullptr)
        return 0xCCCCCCFFu;
    if (std::strlen(text) < 10)
        return 0xFFFFFFFFu;
    uint32_t d[10];
    for (int i = 2; i < 10; ++i)
        d[i] = DigitValue(static_cast<unsigned char>(text[i]));
    const uint32_t red = d[2] * 16 + d[3];
    const uint32_t green = d[4] * 16 + d[5];
    const uint32_t blue = d[6] * 16 + d[7];
    const uint32_t alpha = d[8] * 16 + d[9];
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}
