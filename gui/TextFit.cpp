#include "gui/TextFit.h"

#include "gui/Image.h"
#include "gui/controls/Label.h"

const char* const TEXT_CUT_MARK = "...";

bool GetLabelTextRoom(const CLabel& label, LabelTextRoom& out)
{
    const CImage* image = label.GetImage(STATE_NORMAL, 0);
    const ImageTextDesc* desc = image != nullptr ? image->GetTextDesc() : nullptr;
    if (desc == nullptr || desc->font == nullptr) return false;
    out.font = desc->font;
    out.scale = desc->scale != 0.0f ? desc->scale : 1.0f;
    out.room = desc->right - desc->left;
    return true;
}

std::string CutTextToWidth(const CFont& font, const std::string& text, float scale, int room)
{
    return CutTextToWidthWith(font, text, scale, room);
}

std::string CutTextToLabel(const CLabel& label, const std::string& text)
{
    LabelTextRoom room;
    if (!GetLabelTextRoom(label, room)) return text;
    return CutTextToWidth(*room.font, text, room.scale, room.room);
}

size_t FittingLength(const CFont& font, const std::string& text, float scale, int room)
{
    // Advances may be negative: a longer start can fit where a shorter one
    // does not, so every start is measured, each from the one before.
    size_t fitting = 0;
    long long sum = 0;
    for (size_t length = 1; length <= text.size(); ++length) {
        sum += font.GetCharAdvance(static_cast<unsigned char>(text[length - 1]));
        if (CFont::WidthOfAdvanceSum(sum, scale) <= room) fitting = length;
    }
    return fitting;
}

size_t FittingEndLength(const CFont& font, const std::string& lead, const std::string& text, float scale, int room)
{
    long long sum = 0;
    for (char ch : lead) sum += font.GetCharAdvance(static_cast<unsigned char>(ch));
    size_t fitting = 0;
    for (size_t length = 1; length <= text.size(); ++length) {
        sum += font.GetCharAdvance(static_cast<unsigned char>(text[text.size() - length]));
        if (CFont::WidthOfAdvanceSum(sum, scale) <= room) fitting = length;
    }
    return fitting;
}
