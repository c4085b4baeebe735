// Text of the window stand-in: the program speaks the CP1252 code page,
// SDL speaks UTF-8 (window titles, message boxes, typed text).
#pragma once
#include <string>

namespace win32window {

// A null text gives an empty string.
std::string Cp1252ToUtf8(const char* text);
// Decodes UTF-8 text into CP1252 bytes; a malformed sequence gives '?'.
std::string Utf8ToCp1252(const char* text);

}  // namespace win32window
