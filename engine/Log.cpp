/*
 * Writes the runtime log as one HTML page. CreateLogFile opens the file and writes a header, and
 * CloseRuntimeLog writes a footer and closes it. Each WriteLogEntry formats its message, hands the
 * plain text to the capture function if one is set, then wraps it in markup built from the style
 * bits. The file pointer is the shared state: while it is null, entries are only captured.
 */
#include "engine/Log.h"

#include <cstdarg>  // Required for: va_list
#include <cstdio>   // Required for: FILE, vsnprintf
#include <cstdlib>  // Required for: atexit

namespace {

// The open log, or null for no log; CloseRuntimeLog resets it, so a later CreateLogFile can open a
// new one.
FILE* g_logFile = nullptr;
// Keeps CloseRuntimeLog registered with atexit only once, however often OpenRuntimeLog is called.
bool g_exitHandlerSet = false;
LogCaptureFn g_capture = nullptr;
void* g_captureUser = nullptr;

// WriteLogEntry passes the whole low byte, so a mix of colour bits such as 3 falls to the default.
const char* ColourDigits(LogStyle code)
{
    switch (code) {
    case LOG_BLACK: return "000000";
    case LOG_WHITE: return "ffffff";
    case LOG_RED: return "ff0000";
    case LOG_GREEN: return "00ff00";
    case LOG_BLUE: return "0000ff";
    default: return "000000";  // no caller uses another code
    }
}

struct Emphasis {
    LogStyle bit;
    const char* open;
    const char* close;
};

// Writes message text so that a browser shows it as written: markup
// characters from file names, level titles and the like become entities,
// while the fragment's own tags are written around it unchanged.
void WriteEscaped(FILE* f, const char* text)
{
    // run marks plain characters not yet written; they go out in one fwrite when a markup
    // character is met, and the tail after the loop. Example: "a<b" writes "a", "&lt;", then "b".
    const char* run = text;
    for (const char* p = text; *p != '\0'; ++p) {
        const char* entity = nullptr;
        switch (*p) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        // Ordinary characters only extend the run.
        default: continue;
        }
        std::fwrite(run, 1, static_cast<size_t>(p - run), f);
        std::fputs(entity, f);
        run = p + 1;
    }
    std::fputs(run, f);
}

const Emphasis kEmphasis[] = {
    {LOG_ITALIC, "<i>", "</i>"},          {LOG_BOLD, "<b>", "</b>"},
    {LOG_UNDERLINE, "<u>", "</u>"},       {LOG_STRIKE, "<strike>", "</strike>"},
    {LOG_SUB, "<sub>", "</sub>"},         {LOG_SUP, "<sup>", "</sup>"},
    {LOG_LIST_ITEM, "<li>", "</li>"},
};

}  // namespace

void OpenRuntimeLog(const char* fileName)
{
    if (!g_exitHandlerSet) {
        g_exitHandlerSet = true;
        // The footer is then written at exit even when nothing calls CloseRuntimeLog.
        std::atexit(CloseRuntimeLog);
    }
    CreateLogFile(fileName);
}

void CreateLogFile(const char* fileName)
{
    // A call while a log is open is ignored, so each file gets its header exactly once.
    if (fileName == nullptr || fileName[0] == '\0' || g_logFile != nullptr)
        return;
    g_logFile = std::fopen(fileName, "w");
    if (g_logFile == nullptr)
        return;
    std::fputs("<html>\n", g_logFile);
    std::fputs("<body bgcolor=\"#B8C2D3\" text=\"#000000\" link=\"#3366FF\" vlink=\"#00CCFF\">\n", g_logFile);
    std::fputs("<pre><p align=\"center\"><font size=\"5\" face=\"arial\" color=\"#BB0000\">QUib runtime log</font></p><hr>\n",
               g_logFile);
    std::fputs("<pre><font face=\"arial\">\n", g_logFile);
    std::fflush(g_logFile);
}

void CloseRuntimeLog()
{
    if (g_logFile == nullptr)
        return;
    std::fputs("<hr>\n", g_logFile);
    std::fputs("<pre><p align=\"center\"><font size=\"1\" face=\"arial\">Plindor engine runtime log - end of session</p>\n",
               g_logFile);
    std::fputs("</pre></font></body></html>\n", g_logFile);
    std::fclose(g_logFile);
    g_logFile = nullptr;
}

void SetLogCapture(LogCaptureFn fn, void* user)
{
    g_capture = fn;
    g_captureUser = user;
}

void WriteLogEntry(LogStyle style, int level, const char* format, ...)
{
    // vsnprintf cuts longer messages at 1023 characters and always terminates the buffer.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    // The capture gets the text before escaping and styling, and gets it even when no log is open.
    if (g_capture != nullptr)
        g_capture(style, level, message, g_captureUser);
    if (g_logFile == nullptr)
        return;

    FILE* f = g_logFile;
    if (style & LOG_RULE_BEFORE)
        std::fputs("<hr>", f);
    std::fputs("<font ", f);
    const LogStyle colour = style & 0xFF;
    if (colour != 0)
        std::fprintf(f, "color=\"#%s\"", ColourDigits(colour));
    // Size bits 8-11 map 1, 2, 4 and other values to font sizes 1, 2, 3 and 4; LOG_SIZE_3 (0x400)
    // gives a field of 4 and size 3.
    const LogStyle size = (style >> 8) & 0xF;
    if (size != 0) {
        int digit = size == 1 ? 1 : size == 2 ? 2 : size == 4 ? 3 : 4;
        std::fprintf(f, "size=\"%d\"", digit);
    }
    std::fputs(">", f);
    for (const Emphasis& e : kEmphasis)
        if (style & e.bit)
            std::fputs(e.open, f);
    if (style & LOG_ALIGN_CENTER)
        std::fputs("<p align=\"center\">", f);
    if (style & LOG_ALIGN_RIGHT)
        std::fputs("<p align=\"right\">", f);
    // LOG_PROGRESS carries LOG_INDENT_1, so its count is 1 and eight blanks precede the text.
    const unsigned indents = (style >> 24) & 0xF;
    for (unsigned i = 0; i < indents; ++i)
        std::fputs("        ", f);
    WriteEscaped(f, message);
    // Any of bits 12-15 closes the paragraph that either align bit opened.
    if (style & 0xF000)
        std::fputs("</p>", f);
    for (const Emphasis& e : kEmphasis)
        if (style & e.bit)
            std::fputs(e.close, f);
    std::fputs("</font>", f);
    if (style & LOG_RULE_AFTER)
        std::fputs("<hr>", f);
    // Flushing each entry keeps the file complete up to the last message if the program stops.
    std::fflush(f);
}
