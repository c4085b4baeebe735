// CButton: the push button ("BUTTON"), also the part that combo boxes and
// scroll bars are built from. It raises EVENT_CLICKED when the left button
// goes down and comes up inside it; in between it holds the mouse capture, so
// the mouse may leave and come back.
#pragma once
#include "gui/Control.h"

class CButton : public CControl {
public:
    CButton();

    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
};
