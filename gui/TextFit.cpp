/*
 * Binds the fitting templates of TextFit.h to CFont and adds the label form, which reads the font,
 * scale and width from the label's first Normal image and then cuts with them.
 */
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
    // A stored scale of 0 is read as 1, so the text is measured unscaled.
    out.scale = desc->scale != 0.0f ? desc->scale : 1.0f;
    // The room is the image's width, right minus left; its height plays no part.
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

std::vector<std::string> BreakIntoLines(const CFont& font, const std::string& text, float scale, int room,
                                        size_t maxLines)
{
    return BreakIntoLinesWith(font, text, scale, room, maxLines);
}
