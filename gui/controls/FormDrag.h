// CFormDrag: a drag handle ("FORMDRAG"): pressing it and moving the mouse
// moves its whole form, images and controls (the handle included).
#pragma once
#include <cstdint>  // Required for: int32_t

#include "gui/Control.h"

class CFormDrag : public CControl {
public:
    CFormDrag();

    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;

private:
    int32_t m_lastX;
    int32_t m_lastY;
};
