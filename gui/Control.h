// CControl: the base of every GUI control, and itself the passive "DUMMY"
// control. A control shows the images of its current state (seven states, up
// to eight images each, loaded relative to the control's top-left corner),
// receives the mouse and keyboard from its form, raises events through one
// callback and takes the mouse capture through its outermost parent, which is
// the control its form knows.
#pragma once
#include <cstdint>  // Required for: int32_t
#include <string>

class CControl;
class CForm;
class CImage;
class TiXmlElement;

// The state of a control; each has its own image set, read from the child
// element of the same name (Normal, Disabled, Over, Down, Selected, LeadIn,
// LeadOut).
enum ControlState : int32_t {
    STATE_NORMAL = 0,
    STATE_DISABLED = 1,
    STATE_OVER = 2,
    STATE_DOWN = 3,
    STATE_SELECTED = 4,
    STATE_LEADIN = 5,
    STATE_LEADOUT = 6,
};

const int CONTROL_STATE_COUNT = 7;
const int CONTROL_IMAGE_SLOTS = 8;

// Every event number a control raises.
enum ControlEvent : int32_t {
    EVENT_MOUSE_ENTER = 1,
    EVENT_PRESSED = 2,
    EVENT_MOUSE_LEAVE = 4,
    EVENT_CLICKED = 5,
    EVENT_CHANGED = 100,
    EVENT_ENTER_KEY = 110,
    EVENT_TOGGLED = 125,
    EVENT_DOUBLE_CLICK = 200,
};

// Called synchronously at the moment of the event, inside the mouse or
// keyboard dispatch of the control's form. It may show or hide forms,
// enable or disable controls, and unload the form it belongs to.
typedef void (*ControlCallback)(CControl* control, int event, void* user);

class CControl {
public:
    CControl();
    virtual ~CControl();

    // Virtual operations in their fixed order.
    virtual void OnKeyUp(int key);
    virtual void OnChar(int ch);
    // True when the control took the position or the press.
    virtual bool OnMouseMove(int x, int y);
    virtual bool OnMouseDown(int x, int y);
    virtual void OnMouseUp(int x, int y);
    // Reads the Control element: attributes, rectangle and state image sets.
    // The base never fails; derived loads return false on their own errors.
    virtual bool Load(const TiXmlElement* element, CForm* form, CControl* parent);
    virtual void MoveBy(int dx, int dy);
    virtual void SetPosition(int x, int y);
    virtual void Enable();
    virtual void Disable();
    virtual void Render();
    virtual void Scale(float factor);

    // Puts every field except the rectangle and the strings back to its
    // value after construction.
    void Reset();

    // left <= x < right and top <= y < bottom.
    bool HitTest(int x, int y) const;
    // Changing to another state restarts the images of both states.
    void SetState(int state);
    int GetState() const { return m_state; }
    // Advances the current state's animations (the form calls it only for
    // active controls).
    void Update(float dt);
    // The text of the first Normal image; "" without one.
    std::string GetText() const;
    void ApplyPointer();
    void SetCapture();
    void ReleaseCapture();

    // Longest animation among the state's images; 0 without images.
    float GetStateDuration(int state) const;
    float GetLeadInTime() const;
    float GetLeadOutTime() const;
    void StartLeadIn();
    void EndLeadIn();
    void StartLeadOut();
    // Enter and leave events for hovering controls; the caller clears the
    // hovered flag after a leave.
    void TrackHover(int x, int y);

    // Reads up to eight Image children of the state element into the state's
    // slots; images that fail to load are kept.
    void LoadImages(int state, const TiXmlElement* element);
    // Deletes every image of every state and empties the slots.
    void FreeImages();

    // Stores the callback and the user pointer passed to it.
    void SetCallback(ControlCallback callback, void* user);
    ControlCallback GetCallback() const { return m_callback; }
    void* GetUser() const { return m_user; }
    // Calls the callback with the event, when one is set.
    void RaiseEvent(int event);

    // A control takes input and updates when visible and not disabled.
    bool IsActive() const { return m_visible && m_state != STATE_DISABLED; }
    bool IsVisible() const { return m_visible != 0; }
    void SetVisible(bool visible) { m_visible = visible ? 1 : 0; }
    bool IsPressed() const { return m_pressed != 0; }
    bool IsHovered() const { return m_hovered != 0; }

    const std::string& GetName() const { return m_name; }
    const std::string& GetPointerName() const { return m_pointerName; }
    const std::string& GetCursorName() const { return m_cursorName; }
    int GetLeft() const { return m_left; }
    int GetTop() const { return m_top; }
    int GetRight() const { return m_right; }
    int GetBottom() const { return m_bottom; }
    int GetWidth() const { return m_right - m_left; }
    int GetHeight() const { return m_bottom - m_top; }
    CForm* GetForm() const { return m_form; }
    CControl* GetParent() const { return m_parent; }
    // The image of a state in a slot; null for an empty slot or a bad index.
    CImage* GetImage(int state, int slot) const;

protected:
    // Replaces the image of a slot, deleting the one it held.
    void SetImage(int state, int slot, CImage* image);

    CImage* m_images[CONTROL_STATE_COUNT][CONTROL_IMAGE_SLOTS];
    CControl* m_parent;
    CForm* m_form;
    int32_t m_left;
    int32_t m_top;
    int32_t m_right;
    int32_t m_bottom;
    std::string m_name;
    std::string m_pointerName;
    std::string m_cursorName;
    int32_t m_state;
    uint8_t m_pressed;
    uint8_t m_visible;
    uint8_t m_hovered;
    double m_lastClickTime;
    ControlCallback m_callback;
    void* m_user;

private:
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;
};
