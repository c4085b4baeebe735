/*
 * A scroll bar made of three buttons along a track: button 1 steps the value down, button 3 steps
 * it up, and button 2 is the thumb dragged between them. The value is a float held within
 * m_minimum to m_maximum, and PlaceThumb maps it linearly onto the track's pixels and moves the
 * thumb there. Clicks, page presses and drags each raise EVENT_CHANGED on the bar, while SetValue
 * does not. OnMouseDown records the press point in statics before the buttons see the press, and
 * OnThumb reads that point when the thumb raises EVENT_PRESSED.
 */
#include "gui/controls/ScrollBar.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include <cmath>  // Required for: std::isnan

#include "engine/Log.h"
#include "gui/controls/Button.h"

// One press point is shared by all bars and holds only the latest press.
int CScrollBar::s_pressX = 0;
int CScrollBar::s_pressY = 0;

namespace {

struct ButtonMessages {
    const char* element;
    const char* missing;
    const char* failed;
};

// The element name and log messages for each of the three buttons, in load order.
const ButtonMessages BUTTON_MESSAGES[3] = {
    {"Button1", "CGUISystem::CScrollBar : Could not find button 1", "CGUISystem::CScrollBar : Could not load button 1"},
    {"Button2", "CGUISystem::CScrollBar : Could not find button 2", "CGUISystem::CScrollBar : Could not load button 2"},
    {"Button3", "CGUISystem::CScrollBar : Could not find button 3", "CGUISystem::CScrollBar : Could not load button 3"},
};

}  // namespace

CScrollBar::CScrollBar()
    : m_minimum(0),
      m_maximum(100),
      m_page(10),
      m_step(1),
      m_value(0.0f),
      m_button1(nullptr),
      m_button2(nullptr),
      m_button3(nullptr),
      m_trackStart(0),
      m_trackEnd(0),
      m_crossPosition(0),
      m_thumbPosition(0),
      m_dragX(0),
      m_dragY(0),
      m_trackLength(0.0f),
      m_dragging(0),
      m_vertical(1)
{
    Reset();
}

CScrollBar::~CScrollBar()
{
    delete m_button1;
    delete m_button2;
    delete m_button3;
}

bool CScrollBar::Load(const TiXmlElement* element, CForm* form, CControl* parent)
{
    if (!CControl::Load(element, form, parent)) {
        WriteLogEntry(LOG_ERROR, 2, "CGUISystem::CScrollBar : Could not load base.");
        return false;
    }
    if (!element) return false;

    // The bar is vertical unless its orientation starts with H or h.
    m_vertical = 1;
    if (const char* orientation = element->Attribute("orientation")) {
        if (orientation[0] == 'H' || orientation[0] == 'h') m_vertical = 0;
    }

    // Writing through these pointers makes each member own its button as soon as it exists, so a
    // load that fails halfway leaves the button for the destructor.
    CButton** buttons[3] = {&m_button1, &m_button2, &m_button3};
    for (int i = 0; i < 3; ++i) {
        const TiXmlElement* holder = element->FirstChildElement(BUTTON_MESSAGES[i].element);
        const TiXmlElement* child = holder ? holder->FirstChildElement("Control") : nullptr;
        if (!child) {
            WriteLogEntry(LOG_ERROR, 2, "%s", BUTTON_MESSAGES[i].missing);
            // A missing button fails the whole load; buttons made so far stay and are deleted with
            // the bar.
            return false;
        }
        CButton* button = new CButton();
        *buttons[i] = button;
        if (!button->Load(child, form, this)) {
            WriteLogEntry(LOG_ERROR, 2, "%s", BUTTON_MESSAGES[i].failed);
            return false;
        }
    }

    // The button edges read so far are relative to the bar.
    if (m_vertical) {
        // The track leaves room for the thumb at its end; for example, a bar from 0 to 200 with
        // buttons ending at 20, 30 and 20 gives a track from 20 to 150.
        m_trackStart = m_top + m_button1->GetBottom();
        m_trackEnd = m_bottom - m_button2->GetBottom() - m_button3->GetBottom();
        m_crossPosition = m_left;
    } else {
        m_trackStart = m_left + m_button1->GetRight();
        m_trackEnd = m_right - m_button2->GetRight() - m_button3->GetRight();
        m_crossPosition = m_top;
    }
    // Button 1 moves to the bar's corner; PlaceThumb places button 2.
    m_button1->MoveBy(m_left, m_top);
    m_trackLength = static_cast<float>(m_trackEnd - m_trackStart);

    // Button 3 ends flush with the far end.
    if (m_vertical)
        m_button3->MoveBy(m_left, m_bottom - m_button3->GetBottom());
    else
        m_button3->MoveBy(m_right - m_button3->GetRight(), m_top);

    // Each button's events come back with this bar as the user pointer.
    m_button1->SetCallback(OnDecrement, this);
    m_button2->SetCallback(OnThumb, this);
    m_button3->SetCallback(OnIncrement, this);
    // Puts the thumb at the current value before any input arrives.
    PlaceThumb();
    return true;
}

void CScrollBar::SetValue(int v)
{
    // Clamped to the range; for example, a range of 0 to 100 and v 150 give 100.
    if (v < m_minimum) v = m_minimum;
    if (v > m_maximum) v = m_maximum;
    m_value = static_cast<float>(v);
    PlaceThumb();
}

void CScrollBar::PlaceThumb()
{
    // An empty range puts the thumb at the track start and avoids a division by zero.
    if (m_maximum == m_minimum) {
        m_thumbPosition = m_trackStart;
    } else {
        // Clamped before the conversion so that an owner's odd range cannot
        // overflow it; inside the track this equals truncating first.
        double position =
            m_trackStart + (static_cast<double>(m_value) - m_minimum) * m_trackLength / (m_maximum - m_minimum);
        // For example, track 20 to 150, range 0 to 100 and value 50 give 20 + 50 * 130 / 100 = 85.
        if (std::isnan(position) || position < m_trackStart) position = m_trackStart;
        if (position > m_trackEnd) position = m_trackEnd;
        m_thumbPosition = static_cast<int32_t>(position);
    }
    // Until Load has made the buttons, there is no thumb to move.
    if (!m_button2) return;
    // The thumb keeps the cross coordinate and takes the track position on the bar's axis.
    if (m_vertical)
        m_button2->SetPosition(m_crossPosition, m_thumbPosition);
    else
        m_button2->SetPosition(m_thumbPosition, m_crossPosition);
}

void CScrollBar::OnDecrement(CControl*, int event, void* user)
{
    CScrollBar* bar = static_cast<CScrollBar*>(user);
    if (event != EVENT_CLICKED || !bar) return;
    // Steps down by m_step and stops at the minimum; the event is raised even when the value was
    // already there.
    bar->m_value -= static_cast<float>(bar->m_step);
    if (bar->m_value < bar->m_minimum) bar->m_value = static_cast<float>(bar->m_minimum);
    bar->PlaceThumb();
    bar->RaiseEvent(EVENT_CHANGED);
}

void CScrollBar::OnIncrement(CControl*, int event, void* user)
{
    CScrollBar* bar = static_cast<CScrollBar*>(user);
    if (event != EVENT_CLICKED || !bar) return;
    // Same as the decrement, toward the maximum.
    bar->m_value += static_cast<float>(bar->m_step);
    if (bar->m_value > bar->m_maximum) bar->m_value = static_cast<float>(bar->m_maximum);
    bar->PlaceThumb();
    bar->RaiseEvent(EVENT_CHANGED);
}

void CScrollBar::OnThumb(CControl*, int event, void* user)
{
    CScrollBar* bar = static_cast<CScrollBar*>(user);
    if (!bar) return;
    // The thumb's press starts a drag from the point OnMouseDown stored, and its click ends the
    // drag.
    if (event == EVENT_PRESSED) {
        bar->m_dragX = s_pressX;
        bar->m_dragY = s_pressY;
        bar->m_dragging = 1;
    } else if (event == EVENT_CLICKED) {
        bar->m_dragging = 0;
    }
}

bool CScrollBar::OnMouseDown(int x, int y)
{
    // Stored before the buttons see the press, so a thumb press handled inside that call finds it.
    s_pressX = x;
    s_pressY = y;
    CButton* buttons[3] = {m_button1, m_button2, m_button3};
    for (CButton* button : buttons) {
        // A press on any button belongs to that button; only a press on the track between buttons
        // pages.
        if (button && button->OnMouseDown(x, y)) return true;
    }
    // Paging below needs the edges of all three buttons.
    if (!HasButtons()) return false;

    const CButton* thumb = m_button2;
    bool moved = false;
    if (m_vertical) {
        // A vertical press pages only within the thumb's column: between button 1 and the thumb it
        // pages back, between the thumb and button 3 it pages forward.
        if (thumb->GetLeft() < x && x <= thumb->GetRight()) {
            if (m_button1->GetBottom() < y && y <= thumb->GetTop()) {
                m_value -= static_cast<float>(m_page);
                moved = true;
            } else if (thumb->GetBottom() < y && y <= m_button3->GetTop()) {
                m_value += static_cast<float>(m_page);
                moved = true;
            }
        }
    } else if (thumb->GetTop() < y && y <= thumb->GetBottom()) {
        if (m_button1->GetRight() < x && x <= thumb->GetLeft()) {
            m_value -= static_cast<float>(m_page);
            moved = true;
        } else if (thumb->GetRight() < x && x <= m_button3->GetLeft()) {
            m_value += static_cast<float>(m_page);
            moved = true;
        }
    }
    // Presses elsewhere in the bar change nothing and return false.
    if (!moved) return false;

    if (m_value < m_minimum) m_value = static_cast<float>(m_minimum);
    if (m_value > m_maximum) m_value = static_cast<float>(m_maximum);
    PlaceThumb();
    // Capture keeps the release coming to the bar after a page press.
    SetCapture();
    RaiseEvent(EVENT_CHANGED);
    return true;
}

bool CScrollBar::OnMouseMove(int x, int y)
{
    if (HitTest(x, y)) ApplyPointer();

    // Without a drag, moves go to the buttons for their hover states, and the first button to
    // accept ends the search.
    if (!m_dragging) {
        CButton* buttons[3] = {m_button1, m_button2, m_button3};
        for (CButton* button : buttons) {
            if (button && button->OnMouseMove(x, y)) return true;
        }
        return false;
    }

    // The thumb still sees each move during a drag.
    if (m_button2) m_button2->OnMouseMove(x, y);
    // An empty range has nothing to drag through.
    if (m_maximum == m_minimum) return true;
    // For example, a 130-pixel track over a range of 0 to 100 is 1.3 pixels per unit, so a pointer
    // 13 pixels below the drag point raises the value by 10.
    const float pixelsPerUnit = m_trackLength / static_cast<float>(m_maximum - m_minimum);
    const float pixels = static_cast<float>(m_vertical ? m_dragY - y : m_dragX - x);
    float value = m_value - pixels / pixelsPerUnit;
    // A track of no length gives no pixels per unit.
    if (std::isnan(value)) return true;
    if (value > m_maximum)
        value = static_cast<float>(m_maximum);
    else if (value < m_minimum)
        value = static_cast<float>(m_minimum);
    // A move that leaves the clamped value unchanged keeps the old drag point and raises nothing.
    if (value == m_value) return true;

    // The drag point moves only with the value, so the thumb keeps its spot
    // under the pointer when the pointer comes back from beyond the track.
    m_value = value;
    m_dragX = x;
    m_dragY = y;
    PlaceThumb();
    RaiseEvent(EVENT_CHANGED);
    return true;
}

void CScrollBar::OnMouseUp(int x, int y)
{
    // Every button sees the release, so whichever took the press can finish it, and any drag ends
    // here.
    ReleaseCapture();
    CButton* buttons[3] = {m_button1, m_button2, m_button3};
    for (CButton* button : buttons) {
        if (button) button->OnMouseUp(x, y);
    }
    m_dragging = 0;
}

void CScrollBar::MoveBy(int dx, int dy)
{
    CControl::MoveBy(dx, dy);
    // The track ends follow the bar's axis, and the cross position follows the other axis.
    if (m_vertical) {
        m_trackStart += dy;
        m_trackEnd += dy;
        m_crossPosition += dx;
    } else {
        m_trackStart += dx;
        m_trackEnd += dx;
        m_crossPosition += dy;
    }
    CButton* buttons[3] = {m_button1, m_button2, m_button3};
    for (CButton* button : buttons) {
        if (button) button->MoveBy(dx, dy);
    }
}

void CScrollBar::Scale(float factor)
{
    CControl::Scale(factor);
    CButton* buttons[3] = {m_button1, m_button2, m_button3};
    for (CButton* button : buttons) {
        if (button) button->Scale(factor);
    }
    // Track ends are edges of the layout and round as the rectangles do.
    const auto scaleEdge = [factor](int32_t edge) { return static_cast<int32_t>(edge * factor + 0.5f); };
    m_trackStart = scaleEdge(m_trackStart);
    m_trackEnd = scaleEdge(m_trackEnd);
    m_crossPosition = scaleEdge(m_crossPosition);
    // The length is taken from the rounded ends, so PlaceThumb keeps the thumb within them.
    m_trackLength = static_cast<float>(m_trackEnd - m_trackStart);
    PlaceThumb();
}

void CScrollBar::Enable()
{
    // Only a Disabled bar goes back to Normal; a bar in another state keeps it.
    if (m_state == STATE_DISABLED) m_state = STATE_NORMAL;
    CButton* buttons[3] = {m_button1, m_button2, m_button3};
    for (CButton* button : buttons) {
        if (button) button->Enable();
    }
}

void CScrollBar::Disable()
{
    m_state = STATE_DISABLED;
    CButton* buttons[3] = {m_button1, m_button2, m_button3};
    for (CButton* button : buttons) {
        if (button) button->Disable();
    }
}

void CScrollBar::Render()
{
    if (!m_visible) return;
    // Buttons draw after the bar's own images, so they appear on top.
    CControl::Render();
    CButton* buttons[3] = {m_button1, m_button2, m_button3};
    for (CButton* button : buttons) {
        if (button) button->Render();
    }
}
