// CScrollBar: the scroll bar ("SCROLLBAR"), a real value between an integer
// minimum and maximum, built from three buttons: button 1 at the near end
// (decrement by the step), button 2 the thumb that slides along the track,
// button 3 at the far end (increment). A press in the track beside the thumb
// moves by the page; dragging the thumb moves continuously. Every change
// raises EVENT_CHANGED; the owner reads m_value and writes the range, page
// and step directly (the list box does). The buttons have the bar as their
// parent, so their capture goes to the bar's outermost owner.
#pragma once
#include <cstdint>  // Required for: int32_t, uint8_t

#include "gui/Control.h"

class CButton;

class CScrollBar : public CControl {
public:
    CScrollBar();
    // Deletes the three buttons.
    ~CScrollBar() override;

    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    // The base load, the orientation and the three buttons (Button1..3, each
    // with a Control child, relative to the bar). False, logged, when a
    // button is missing or fails to load; the bar then reacts to nothing.
    bool Load(const TiXmlElement* element, CForm* form, CControl* parent) override;
    void MoveBy(int dx, int dy) override;
    void Enable() override;
    void Disable() override;
    void Render() override;
    // Scales the bar, its three buttons and the track with the form, then
    // places the thumb for the value again; value and range stay.
    void Scale(float factor) override;

    // Clamps v into minimum..maximum and places the thumb; raises nothing.
    void SetValue(int v);
    // Places the thumb's leading edge for the current value.
    void PlaceThumb();

    // Handlers registered on the buttons (user = the bar).
    static void OnDecrement(CControl* control, int event, void* user);
    static void OnThumb(CControl* control, int event, void* user);
    static void OnIncrement(CControl* control, int event, void* user);

    // Null until loaded.
    CButton* GetButton1() const { return m_button1; }
    CButton* GetThumb() const { return m_button2; }
    CButton* GetButton3() const { return m_button3; }
    bool IsVertical() const { return m_vertical != 0; }
    bool IsDragging() const { return m_dragging != 0; }
    int GetTrackStart() const { return m_trackStart; }
    int GetTrackEnd() const { return m_trackEnd; }
    int GetCrossPosition() const { return m_crossPosition; }
    int GetThumbPosition() const { return m_thumbPosition; }

    // The press position of the latest CScrollBar::OnMouseDown of any bar.
    static int s_pressX;
    static int s_pressY;

    // Written by the owner.
    int32_t m_minimum;
    int32_t m_maximum;
    int32_t m_page;
    int32_t m_step;
    // Read by the owner; stays within minimum..maximum.
    float m_value;

private:
    bool HasButtons() const { return m_button1 && m_button2 && m_button3; }

    CButton* m_button1;
    CButton* m_button2;
    CButton* m_button3;
    int32_t m_trackStart;
    int32_t m_trackEnd;
    int32_t m_crossPosition;
    int32_t m_thumbPosition;
    int32_t m_dragX;
    int32_t m_dragY;
    float m_trackLength;
    uint8_t m_dragging;
    uint8_t m_vertical;
};
