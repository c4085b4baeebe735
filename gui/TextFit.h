// Cutting a one-line text to the room of its label: the text itself when it
// fits, else its longest start that fits with the cut mark "..." after it
// (blanks before the mark dropped, so that it follows the last word), else
// the mark alone when it fits, else nothing. Widths are those of
// CFont::GetTextWidth. The cut is linear in the text's length: the width of
// each start comes from a running sum of the advances, never from measuring
// the start again.
#pragma once
#include <string>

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
// The length of the longest start of the text that fits the room (0 when
// none does), found in one pass.
size_t FittingLength(const CFont& font, const std::string& text, float scale, int room);
// The length of the longest end of the text that fits the room after the
// lead, a text drawn before it (0 when none does), found in one pass.
size_t FittingEndLength(const CFont& font, const std::string& lead, const std::string& text, float scale, int room);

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
