// Fitting a text to the room of its label. Cutting a one-line text: the
// text itself when it fits, else its longest start that fits with the cut
// mark "..." after it (blanks before the mark dropped, so that it follows
// the last word), else the mark alone when it fits, else nothing. Breaking
// a text into a few lines: see BreakIntoLines. Widths are those of
// CFont::GetTextWidth. Both are linear in the text's length: the width of
// each piece comes from running sums of the advances, never from measuring
// the piece again.
#pragma once
#include <string>
#include <vector>

#include "render/Font.h"

class CLabel;

// Follows a text that was cut.
extern const char* const TEXT_CUT_MARK;

// Where a label lays out its text: the font and scale of its first Normal
// image (a text image) and the width of that image's rectangle.
struct LabelTextRoom {
    const CFont* font = nullptr;
    float scale = 1.0f;
    int room = 0;
};
// False when the label has no text image with a font.
bool GetLabelTextRoom(const CLabel& label, LabelTextRoom& out);

std::string CutTextToWidth(const CFont& font, const std::string& text, float scale, int room);
// The text as the label can show it: whole when it fits, else cut as above;
// unchanged for a label without a text image.
std::string CutTextToLabel(const CLabel& label, const std::string& text);

// The text on at most maxLines lines of the room (none for 0). Each line is
// the longest start of what is left that fits, taken back to just after its
// last blank or slash when it has one; a character wider than the room gets
// a line of its own. Without a cut the lines put together are the text.
// When the text needs more lines, the last one holds the cut mark and the
// longest end of the text that fits after it, begun at a slash or after a
// blank where it can be: a folder keeps its first and its last names
// (".../Plindor"). An empty text is one empty line.
std::vector<std::string> BreakIntoLines(const CFont& font, const std::string& text, float scale, int room,
                                        size_t maxLines);

// The same over any font type that offers GetCharAdvance (unsigned char).
// It asks for at most two advances per character of the text and one per
// character of the mark.
template <class Font>
std::string CutTextToWidthWith(const Font& font, const std::string& text, float scale, int room)
{
    const auto advance = [&font](char ch) -> long long {
        return font.GetCharAdvance(static_cast<unsigned char>(ch));
    };
    long long whole = 0;
    for (char ch : text) whole += advance(ch);
    if (CFont::WidthOfAdvanceSum(whole, scale) <= room) return text;

    long long mark = 0;
    for (const char* p = TEXT_CUT_MARK; *p != '\0'; ++p) mark += advance(*p);
    // The starts in the order of their length, longest first: each one
    // character shorter than the one before, then without trailing blanks;
    // `start` holds the sum of the advances of text[0, length).
    size_t length = text.size();
    long long start = whole;
    while (length > 0) {
        --length;
        start -= advance(text[length]);
        while (length > 0 && text[length - 1] == ' ') {
            --length;
            start -= advance(' ');
        }
        if (CFont::WidthOfAdvanceSum(start + mark, scale) <= room) return text.substr(0, length) + TEXT_CUT_MARK;
    }
    return CFont::WidthOfAdvanceSum(mark, scale) <= room ? std::string(TEXT_CUT_MARK) : std::string();
}

// BreakIntoLines over any font type that offers GetCharAdvance (unsigned
// char). It asks for one advance per character of the text and one per
// character of the mark; every width after that is the difference of two
// sums of one running sum.
template <class Font>
std::vector<std::string> BreakIntoLinesWith(const Font& font, const std::string& text, float scale, int room,
                                            size_t maxLines)
{
    std::vector<std::string> lines;
    if (maxLines == 0) return lines;
    const size_t size = text.size();
    // sums[i]: the advances of text[0, i).
    std::vector<long long> sums(size + 1, 0);
    for (size_t i = 0; i < size; ++i) sums[i + 1] = sums[i] + font.GetCharAdvance(static_cast<unsigned char>(text[i]));
    const auto fits = [&](long long lead, size_t from, size_t to) {
        return CFont::WidthOfAdvanceSum(lead + sums[to] - sums[from], scale) <= room;
    };
    const auto breaksBefore = [&text](size_t at) { return text[at - 1] == ' ' || text[at - 1] == '/'; };

    size_t start = 0;
    while (lines.size() + 1 < maxLines && start < size && !fits(0, start, size)) {
        // What is left does not fit: the line ends before the first
        // character that no longer fits, which is before the text's end.
        size_t end = start + 1;
        while (end < size && fits(0, start, end + 1)) ++end;
        // Back to the last blank or slash, unless that leaves the line
        // nothing but it.
        size_t at = end;
        while (at > start + 1 && !breaksBefore(at)) --at;
        if (at > start + 1) end = at;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    if (start >= size) {
        if (lines.empty()) lines.emplace_back();
        return lines;
    }
    if (fits(0, start, size)) {
        lines.push_back(text.substr(start));
        return lines;
    }

    long long mark = 0;
    for (const char* p = TEXT_CUT_MARK; *p != '\0'; ++p) mark += font.GetCharAdvance(static_cast<unsigned char>(*p));
    // The longest end of what is left that fits after the mark; shorter
    // ends may fit where a longer one does not, so every one is measured.
    size_t from = size;
    for (size_t at = size; at > start + 1;) {
        --at;
        if (fits(mark, at, size)) from = at;
    }
    if (from == size) {
        lines.push_back(CFont::WidthOfAdvanceSum(mark, scale) <= room ? std::string(TEXT_CUT_MARK) : std::string());
        return lines;
    }
    // Begun at the first name or word of that end.
    for (size_t at = from; at < size; ++at) {
        if ((text[at] == '/' && at + 1 < size) || text[at - 1] == ' ') {
            from = at;
            break;
        }
    }
    lines.push_back(TEXT_CUT_MARK + text.substr(from));
    return lines;
}
