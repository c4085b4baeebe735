// The cut of a text to a width as it was before it became linear, kept as
// the reference that the linear cut must match byte for byte: one character
// off the end at a time, trailing blanks dropped, the whole start measured
// again each time (so it takes time in the square of the text's length).
#pragma once
#include <string>

#include "render/Font.h"

namespace testsupport {

inline std::string OldTextCut(const CFont& font, const std::string& text, float scale, int room)
{
    if (font.GetTextWidth(text, scale) <= room)
        return text;
    const std::string mark = "...";
    std::string start = text;
    while (!start.empty()) {
        start.pop_back();
        while (!start.empty() && start.back() == ' ')
            start.pop_back();
        if (font.GetTextWidth(start + mark, scale) <= room)
            return start + mark;
    }
    return font.GetTextWidth(mark, scale) <= room ? mark : std::string();
}

}  // namespace testsupport
