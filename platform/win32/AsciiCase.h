// Case-blind comparison of names the Win32 way: only ASCII letters fold, so
// the result never depends on the locale.
#pragma once

#include <cstddef>
#include <string>

inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when b (terminated) holds the same characters as a, letters of either
// case matching.
inline bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size(); ++i) {
        if (b[i] == '\0' || LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return b[i] == '\0';
}
