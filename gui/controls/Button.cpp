/*
 * Push-button behaviour on top of CControl's state and capture. A press inside raises
 * EVENT_PRESSED, shows Down and takes the capture. A release inside while pressed raises
 * EVENT_CLICKED, and a release elsewhere returns to Normal and frees the capture.
 */
#include "gui/controls/Button.h"

CButton::CButton() { Reset(); }

bool CButton::OnMouseDown(int x, int y)
{
    if (!HitTest(x, y)) return false;
    RaiseEvent(EVENT_PRESSED);
    m_pressed = 1;
    SetState(STATE_DOWN);
    SetCapture();
    return true;
}

bool CButton::OnMouseMove(int x, int y)
{
    TrackHover(x, y);
    if (HitTest(x, y)) {
        SetState(m_pressed ? STATE_DOWN : STATE_OVER);
        return true;
    }
    // While pressed, leaving the button keeps its Down look and the capture.
    if (m_pressed) return false;
    SetState(STATE_NORMAL);
    m_pressed = 0;
    m_hovered = 0;
    return false;
}

void CButton::OnMouseUp(int x, int y)
{
    if (HitTest(x, y)) {
        if (m_pressed) {
            RaiseEvent(EVENT_CLICKED);
            m_pressed = 0;
            ReleaseCapture();
            // The click callback may have disabled the button; that must stick.
            if (m_state != STATE_DISABLED) SetState(STATE_OVER);
        } else {
            SetState(STATE_OVER);
        }
        return;
    }
    SetState(STATE_NORMAL);
    if (m_pressed) {
        m_pressed = 0;
        ReleaseCapture();
    }
}
