// CP1252 <-> Unicode for the window stand-in's texts.
#include "platform/win32/Cp1252.h"

#include <SDL.h>  // Required for: Uint32

namespace win32window {

namespace {

// Code points of 0x80-0x9F; 0 where the code page leaves the byte undefined
// (those bytes map to the C1 control of the same number).
const unsigned short CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// '?' for a character the code page cannot hold, as the system's conversion.
unsigned char UnicodeToCp1252(Uint32 cp)
{
    // Bytes below 0x80 and from 0xA0 to 0xFF share their numbers with Unicode, so those code
    // points map straight to the same byte.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return (unsigned char)cp;
    for (int i = 0; i < 32; ++i) {
        // An undefined slot matches only its own C1 control, so 0x81 goes back to byte 0x81, just
        // as Cp1252ToUnicode hands it out.
        if (CP1252_HIGH[i] == cp || (CP1252_HIGH[i] == 0 && cp == 0x80u + i))
            return (unsigned char)(0x80 + i);
    }
    return '?';
}

Uint32 Cp1252ToUnicode(unsigned char c)
{
    // For example, 0x80 gives 0x20AC, while 0x81 has 0 in the table and stays 0x81.
    if (c >= 0x80 && c < 0xA0)
        return CP1252_HIGH[c - 0x80] ? CP1252_HIGH[c - 0x80] : c;
    return c;
}

}  // namespace

std::string Cp1252ToUtf8(const char* text)
{
    std::string out;
    if (!text)
        return out;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        Uint32 cp = Cp1252ToUnicode(*p);
        // Every code point here is below 0x10000, so three bytes always suffice; 0x20AC becomes E2
        // 82 AC.
        if (cp < 0x80) {
            out += (char)cp;
        } else if (cp < 0x800) {
            out += (char)(0xC0 | (cp >> 6));
            out += (char)(0x80 | (cp & 0x3F));
        } else {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string Utf8ToCp1252(const char* text)
{
    std::string out;
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        Uint32 cp;
        int extra;
        // The lead byte sets how many continuation bytes follow and supplies the top bits of the
        // code point.
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            // A stray continuation or unknown lead byte becomes one '?' and only that byte is
            // skipped.
            out += '?';
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            // The terminator fails this test, so a sequence cut off by the end of the text stops
            // here without reading past it.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        // Four-byte code points lie beyond the code page and come back from UnicodeToCp1252 as
        // '?'.
        out += ok ? (char)UnicodeToCp1252(cp) : '?';
    }
    return out;
}

}  // namespace win32window
