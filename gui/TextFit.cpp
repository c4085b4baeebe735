#include "gui/TextFit.h"

const char* const TEXT_CUT_MARK = "...";

std::string CutTextToWidth(const CFont& font, const std::string& text, float scale, int room)
{
    return CutTextToWidthWith(font, text, scale, room);
}
