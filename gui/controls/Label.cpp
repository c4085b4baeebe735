/*
 * A text-only control: it copies the element's text into its first Normal image and, on hover,
 * only sets the pointer.
 */
#include "gui/controls/Label.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include "gui/Image.h"

CLabel::CLabel() { Reset(); }

bool CLabel::Load(const TiXmlElement* element, CForm* form, CControl* parent)
{
    CControl::Load(element, form, parent);
    if (element) {
        const char* text = element->Attribute("text");
        if (text && *text) SetText(text);
    }
    return true;
}

bool CLabel::OnMouseMove(int x, int y)
{
    if (!HitTest(x, y)) return false;
    ApplyPointer();
    return true;
}

void CLabel::SetText(const std::string& text)
{
    // Only slot 0 of the Normal state changes, so images of other states keep the text they loaded
    // with.
    if (CImage* image = m_images[STATE_NORMAL][0]) image->SetText(text);
}
