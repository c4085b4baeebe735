/*
 * Checks the HTML runtime log. Each case opens a file, writes one entry, closes it and reads it
 * back, then compares the markup between the fixed header and footer. The comparisons cover style
 * flags, escaping of the message text and cutting of long text. A capture callback set with
 * SetLogCapture receives each message as it was formatted, before any escaping. It receives it
 * even when no log file is open.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/Log.h"

namespace {

// Binary mode keeps newlines exactly as written. A file that does not exist reads as an empty
// string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every opened log starts with exactly this text, and Fragment skips its length.
const char* kHeader =
    "<html>\n"
    "<body bgcolor=\"#B8C2D3\" text=\"#000000\" link=\"#3366FF\" vlink=\"#00CCFF\">\n"
    "<pre><p align=\"center\"><font size=\"5\" face=\"arial\" color=\"#BB0000\">QUib runtime log</font></p><hr>\n"
    "<pre><font face=\"arial\">\n";

// Writes one entry into a fresh log and returns what the entry added.
std::string Fragment(LogStyle style, const char* text)
{
    // The name is the same for every call, but the file is removed afterwards, so each entry
    // starts with a fresh log.
    const std::string path = "log-fragment.html";
    CreateLogFile(path.c_str());
    WriteLogEntry(style, 2, "%s", text);
    CloseRuntimeLog();
    const std::string all = ReadFile(path);
    std::remove(path.c_str());
    // The footer is searched for from the end, so the fragment is everything between the end of
    // the header and the start of the footer.
    const size_t footer = all.rfind("<hr>\n<pre><p align=\"center\"><font size=\"1\"");
    return all.substr(std::string(kHeader).size(), footer - std::string(kHeader).size());
}

}  // namespace

TEST(Log, HeaderAndFooterFrameTheEntries)
{
    CreateLogFile("log-frame.html");
    WriteLogEntry(0, 1, "hello\n");
    // A second CreateLogFile while a log is open is ignored, so no second file appears and the
    // entry stays in the first file.
    CreateLogFile("log-second.html");  // a log is open: ignored
    CloseRuntimeLog();
    const std::string all = ReadFile("log-frame.html");
    // rfind with start position 0 can only match at the beginning, so this checks that the file
    // starts with the header.
    EXPECT_EQ(all.rfind(kHeader, 0), 0u);
    EXPECT_NE(all.find("<font >hello\n</font>"), std::string::npos);
    EXPECT_NE(all.find("</pre></font></body></html>\n"), std::string::npos);
    std::ifstream second("log-second.html");
    EXPECT_FALSE(second.good());
    std::remove("log-frame.html");
}

TEST(Log, FragmentsForStyles)
{
    struct Case {
        LogStyle style;
        const char* expected;
    };
    // Fifteen indent levels at eight spaces each, the width LOG_PROGRESS shows for one level, give
    // 120 spaces.
    const std::string indent15(120, ' ');
    const Case cases[] = {
        {0, "<font >x</font>"},
        {LOG_ERROR, "<font color=\"#ff0000\"><b><li>x</b></li></font>"},
        {LOG_PROGRESS, "<font color=\"#ffffff\">        x</font>"},
        {LOG_BLUE | LOG_SIZE_3, "<font color=\"#0000ff\"size=\"3\">x</font>"},
        {LOG_SIZE_4, "<font size=\"4\">x</font>"},
        {LOG_ALIGN_CENTER | LOG_ALIGN_RIGHT, "<font ><p align=\"center\"><p align=\"right\">x</p></font>"},
        {0x4000, "<font >x</p></font>"},
        {LOG_ITALIC | LOG_UNDERLINE | LOG_STRIKE | LOG_SUB | LOG_SUP,
         "<font ><i><u><strike><sub><sup>x</i></u></strike></sub></sup></font>"},
        {LOG_RULE_BEFORE | LOG_RULE_AFTER | LOG_GREEN, "<hr><font color=\"#00ff00\">x</font><hr>"},
        {LOG_BLACK | LOG_SIZE_1, "<font color=\"#000000\"size=\"1\">x</font>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fragment(c.style, "x"), c.expected) << std::hex << c.style;
    EXPECT_EQ(Fragment(0x0F000000, "x"), "<font >" + indent15 + "x</font>");
}

TEST(Log, PercentSignsFromArgumentsAreWrittenUnchanged)
{
    // The text arrives through "%s", so its own percent signs are never treated as format
    // directives.
    EXPECT_EQ(Fragment(0, "100%s %d"), "<font >100%s %d</font>");
}

TEST(Log, OutsideTextIsEscapedInsideTheFragmentsOwnTags)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"title <b>bold</b>", "title &lt;b&gt;bold&lt;/b&gt;"},
        {"a & b", "a &amp; b"},
        {"say \"hi\"\n", "say &quot;hi&quot;\n"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fragment(LOG_ERROR, c.text), std::string("<font color=\"#ff0000\"><b><li>") + c.expected + "</b></li></font>")
            << c.text;

    // The capture sees the message as it was formatted.
    std::string captured;
    // The fragment escapes the angle brackets, but the capture receives the unescaped formatted
    // string.
    SetLogCapture([](LogStyle, int, const char* m, void* u) { *static_cast<std::string*>(u) = m; }, &captured);
    WriteLogEntry(0, 2, "No <PAK> xml");
    SetLogCapture(nullptr, nullptr);
    EXPECT_EQ(captured, "No <PAK> xml");
}

TEST(Log, LongMessagesAreCutAndEmptyNamesOpenNothing)
{
    const std::string longText(2000, 'a');
    // 2000 characters come out as 1023.
    EXPECT_EQ(Fragment(0, longText.c_str()), "<font >" + std::string(1023, 'a') + "</font>");

    // Neither an empty name nor a null name opens a log, so the entry below has no file to go to.
    CreateLogFile("");
    CreateLogFile(nullptr);
    struct Capture {
        std::string last;
    } capture;
    SetLogCapture([](LogStyle, int, const char* m, void* u) { static_cast<Capture*>(u)->last = m; }, &capture);
    WriteLogEntry(LOG_ERROR, 2, "no log %d", 5);  // only formats
    SetLogCapture(nullptr, nullptr);
    EXPECT_EQ(capture.last, "no log 5");
}
