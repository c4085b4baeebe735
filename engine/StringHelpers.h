// Character-position helpers on std::string. Positions and counts are ints
// counted from 0; out-of-range positions and counts are clipped, never
// indexed (an empty result or an unchanged string).
#pragma once
#include <string>

// The characters at positions pos .. pos + n - 1 that exist in the string.
std::string StrMid(const std::string& s, int pos, int n);
// The first n characters (all of them when n exceeds the length).
std::string StrLeft(const std::string& s, int n);
// The last n characters (all of them when n exceeds the length).
std::string StrRight(const std::string& s, int n);
// Inserts text at pos; a position beyond the end appends, a negative one
// puts the text in front.
void StrInsert(std::string& s, int pos, const std::string& text);
// Removes the one character at pos; a position outside the string leaves it
// unchanged.
void StrDelete(std::string& s, int pos);
