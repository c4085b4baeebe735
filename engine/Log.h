// The runtime log: one HTML page ("output.html" for the game), a fixed header
// when it opens, one styled fragment per message flushed at once, and a fixed
// footer at program exit. Every message of the program goes through
// WriteLogEntry; nothing else prints.
#pragma once
#include <cstdint>  // Required for: uint32_t

typedef uint32_t LogStyle;

// Colour code, bits 0-7 (exactly one).
const LogStyle LOG_BLACK = 1;
const LogStyle LOG_WHITE = 2;
const LogStyle LOG_RED = 4;
const LogStyle LOG_GREEN = 8;
const LogStyle LOG_BLUE = 16;
// Font size, bits 8-11 (exactly one).
const LogStyle LOG_SIZE_1 = 0x100;
const LogStyle LOG_SIZE_2 = 0x200;
const LogStyle LOG_SIZE_3 = 0x400;
const LogStyle LOG_SIZE_4 = 0x800;
// Paragraph alignment; any of bits 12-15 closes a paragraph after the text.
const LogStyle LOG_ALIGN_RIGHT = 0x1000;
const LogStyle LOG_ALIGN_CENTER = 0x2000;
// Emphasis and list item.
const LogStyle LOG_ITALIC = 0x10000;
const LogStyle LOG_BOLD = 0x20000;
const LogStyle LOG_UNDERLINE = 0x40000;
const LogStyle LOG_STRIKE = 0x80000;
const LogStyle LOG_SUB = 0x100000;
const LogStyle LOG_SUP = 0x200000;
const LogStyle LOG_LIST_ITEM = 0x400000;
// Indent count, bits 24-27: eight blanks each.
const LogStyle LOG_INDENT_1 = 0x1000000;
// Horizontal rules.
const LogStyle LOG_RULE_BEFORE = 0x10000000;
const LogStyle LOG_RULE_AFTER = 0x20000000;

// Styles in use.
const LogStyle LOG_ERROR = LOG_RED | LOG_BOLD | LOG_LIST_ITEM;  // 0x420004
const LogStyle LOG_PROGRESS = LOG_WHITE | LOG_INDENT_1;         // 0x1000002

// On the first call arranges for CloseRuntimeLog at program exit, then
// CreateLogFile with the name.
void OpenRuntimeLog(const char* fileName);

// Creates the log file and writes the header. Does nothing for a null or
// empty name or when a log is already open; a file that cannot be created
// leaves the program without a log.
void CreateLogFile(const char* fileName);

// Writes the footer and closes the file; afterwards there is no log.
void CloseRuntimeLog();

// Formats the message (cut to 1023 characters) and, when a log is open,
// writes its styled fragment and flushes. The message text is written with
// &, <, > and " as HTML entities, so that text from outside (file names,
// level titles) never becomes markup; the fragment's own tags stay. The
// level (2 errors, 1 progress) does not filter anything.
void WriteLogEntry(LogStyle style, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Test seam: every formatted message (before styling) is also handed to the
// capture function while one is set. Pass null to stop capturing.
using LogCaptureFn = void (*)(LogStyle style, int level, const char* message, void* user);
void SetLogCapture(LogCaptureFn fn, void* user);
