/*
 * Substring, insert and delete by int position, all routed through StrMid, which clips ranges
 * instead of indexing out of bounds.
 */
#include "engine/StringHelpers.h"

std::string StrMid(const std::string& s, int pos, int n)
{
    const long long length = static_cast<long long>(s.size());
    long long first = pos;
    // Computed in long long so that pos + n cannot overflow int. Example: "hello", pos -2, n 4
    // clips to 0..2 and gives "he".
    long long last = static_cast<long long>(pos) + n;  // one past the end
    if (first < 0)
        first = 0;
    if (last > length)
        last = length;
    if (n <= 0 || first >= last)
        return std::string();
    return s.substr(static_cast<size_t>(first), static_cast<size_t>(last - first));
}

std::string StrLeft(const std::string& s, int n)
{
    return StrMid(s, 0, n);
}

std::string StrRight(const std::string& s, int n)
{
    // For "hello" and n 3, start is 2 and the result is "llo".
    const long long start = static_cast<long long>(s.size()) - n;
    if (n <= 0)
        return std::string();
    if (start <= 0)
        return s;
    return StrMid(s, static_cast<int>(start), n);
}

void StrInsert(std::string& s, int pos, const std::string& text)
{
    const int length = static_cast<int>(s.size());
    if (pos == 0) {
        s = text + s;
    } else if (pos == length) {
        s += text;
    } else {
        s = StrLeft(s, pos) + text + StrRight(s, length - pos);
    }
}

void StrDelete(std::string& s, int pos)
{
    const int length = static_cast<int>(s.size());
    // An empty string skips this branch; pos 0 then gives StrRight with -1, which is empty.
    if (pos == length - 1 && length > 0) {
        s.pop_back();
    } else if (pos == 0) {
        s = StrRight(s, length - 1);
    } else {
        s = StrLeft(s, pos) + StrRight(s, length - pos - 1);
    }
}
