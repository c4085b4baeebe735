#include "gui/controls/CheckBox.h"

CCheckBox::CCheckBox() : m_savedState(STATE_NORMAL) { Reset(); }

bool CCheckBox::OnMouseDown(int x, int y)
{
    if (!HitTest(x, y)) return false;
    m_pressed = 1;
    RaiseEvent(EVENT_MOUSE_ENTER);
    SetCapture();
    return true;
}

void CCheckBox::OnMouseUp(int x, int y)
{
    ReleaseCapture();
    if (HitTest(x, y) && m_pressed) {
        if (m_state == STATE_NORMAL) {
            SetState(STATE_SELECTED);
            RaiseEvent(EVENT_TOGGLED);
        } else if (m_state == STATE_SELECTED) {
            SetState(STATE_NORMAL);
            RaiseEvent(EVENT_TOGGLED);
        }
    }
    m_pressed = 0;
}

bool CCheckBox::OnMouseMove(int x, int y)
{
    if (HitTest(x, y)) {
        ApplyPointer();
        if (!m_hovered) {
            m_hovered = 1;
            RaiseEvent(EVENT_MOUSE_ENTER);
        }
        return true;
    }
    // Leaving drops the press, so coming back and releasing does not toggle.
    m_pressed = 0;
    m_hovered = 0;
    return false;
}

void CCheckBox::Disable()
{
    if (m_state == STATE_DISABLED) return;
    // Only checked or unchecked is worth restoring; a transition state
    // (such as the form's lead-in) would otherwise stick after enabling.
    m_savedState = (m_state == STATE_SELECTED) ? STATE_SELECTED : STATE_NORMAL;
    SetState(STATE_DISABLED);
}

void CCheckBox::Enable()
{
    if (m_state == STATE_DISABLED) SetState(m_savedState);
}
