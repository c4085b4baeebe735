/*
 * Drags the form that owns this handle: a press on the handle captures the pointer and records
 * where it was, each later move shifts the form by the pointer's change, and release ends the
 * drag.
 */
#include "gui/controls/FormDrag.h"

#include "gui/Form.h"

CFormDrag::CFormDrag() : m_lastX(0), m_lastY(0) { Reset(); }

bool CFormDrag::OnMouseDown(int x, int y)
{
    if (!HitTest(x, y)) return false;
    RaiseEvent(EVENT_PRESSED);
    m_pressed = 1;
    SetState(STATE_DOWN);
    SetCapture();
    m_lastX = x;
    m_lastY = y;
    return true;
}

bool CFormDrag::OnMouseMove(int x, int y)
{
    if (HitTest(x, y)) ApplyPointer();
    if (!m_pressed) return false;
    // The delta comes from the previous event's point, so the form follows the pointer even though
    // the handle moves with it.
    if (m_form) m_form->MoveBy(x - m_lastX, y - m_lastY);
    m_lastX = x;
    m_lastY = y;
    return true;
}

void CFormDrag::OnMouseUp(int, int)
{
    if (!m_pressed) return;
    m_pressed = 0;
    ReleaseCapture();
    SetState(STATE_OVER);
}
