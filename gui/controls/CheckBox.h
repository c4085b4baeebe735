// CCheckBox: the check box ("CHECKBOX"): checked is STATE_SELECTED,
// unchecked STATE_NORMAL. A click (press and release inside without leaving
// in between) toggles it and raises EVENT_TOGGLED; a disabled box keeps its
// checked state until it is enabled again.
#pragma once
#include <cstdint>  // Required for: int32_t

#include "gui/Control.h"

class CCheckBox : public CControl {
public:
    CCheckBox();

    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    void Enable() override;
    void Disable() override;

    bool IsChecked() const { return m_state == STATE_SELECTED; }
    int GetSavedState() const { return m_savedState; }

private:
    int32_t m_savedState;
};
