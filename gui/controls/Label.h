// CLabel: a line of text ("LABEL"); its text is that of its first Normal
// image, a text image. It raises no events and takes no clicks.
#pragma once
#include <string>

#include "gui/Control.h"

class CLabel : public CControl {
public:
    CLabel();

    // The base load, then the `text` attribute when present and not empty.
    // Always true.
    bool Load(const TiXmlElement* element, CForm* form, CControl* parent) override;
    bool OnMouseMove(int x, int y) override;

    // Rebuilds the first Normal image with the text (only a text image
    // changes); ignored without a Normal image.
    void SetText(const std::string& text);
};
