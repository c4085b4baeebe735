// CForm: one panel of the GUI, read from one FORM file: a name, images drawn
// behind, and controls. A form runs its own show delay, lead-in and lead-out
// (their lengths come from the controls' LeadIn and LeadOut images), passes
// input to its active controls, keeps the control holding the mouse capture
// and draws itself with that control on top.
//
// Control callbacks run inside the form's input dispatch and may unload the
// form itself: owners delete forms through CForm::Destroy, which waits until
// the form's outermost dispatch has returned.
#pragma once
#include <cstddef>  // Required for: size_t
#include <string>
#include <vector>

class CControl;
class CImage;

enum FormEvent {
    FORM_EVENT_DELAY_OVER = 0,  // the show delay has run out
    FORM_EVENT_SHOWN = 1,       // the lead-in has ended
    FORM_EVENT_HIDING = 2,      // a hide began
    FORM_EVENT_HIDDEN = 3,      // the form became invisible
};

typedef void (*FormCallback)(int event, void* user);

class CForm {
public:
    CForm();
    // Deletes every control and every image.
    virtual ~CForm();

    // Deletes the form at once, or, when called while the form is inside one
    // of its own dispatches (input, update, hide), as soon as the outermost
    // of them returns. Until then the form no longer asks its host to
    // activate it. Null is ignored. The caller must not use the form again.
    static void Destroy(CForm* form);

    // False when the file cannot be read, has no FORM root, or an image
    // fails to load; the caller deletes the partly built form.
    bool Load(const std::string& fileName);

    // Nothing when already visible; otherwise starts the delay and lead-in.
    void Show(float delay);
    // Nothing when not visible; otherwise starts the lead-out, or hides at
    // once when the form has none.
    void Hide();
    // Moves the origin to (x, y), then Show with the delay.
    void SetPosition(int x, int y, float delay);
    void MoveBy(int dx, int dy);

    void Update(float step);
    void Render();

    // True when the form took the press or the position.
    bool OnMouseDown(int x, int y);
    bool OnMouseMove(int x, int y);
    void OnMouseUp(int x, int y);
    void OnChar(unsigned char ch);
    void OnKeyUp(unsigned char key);

    // Scales every image and control; origin and stored size stay.
    void Scale(float factor);

    // First control with exactly this name; null (and a log line) otherwise,
    // also for the empty name.
    CControl* GetControl(const std::string& name);
    size_t GetControlCount() const { return m_controls.size(); }
    // The control at a list position; null outside the list.
    CControl* GetControlAt(size_t index) const;

    // Extent of the current content (controls and images), computed now.
    int GetWidth() const;
    int GetHeight() const;
    // Extent computed once at the end of loading, before any scaling.
    int GetLoadedWidth() const { return m_width; }
    int GetLoadedHeight() const { return m_height; }
    // True when the point lies inside the content's bounds as loaded, then
    // moved and scaled with the form (edges included). An empty form and
    // negative coordinates are never inside.
    bool ContainsPoint(int x, int y) const;

    // Called by CControl::SetCapture and CControl::ReleaseCapture.
    void SetCapture(CControl* control);
    void ReleaseCapture(CControl* control);
    // Drops the capture without telling the host (the host does this when
    // another form becomes active).
    void ClearCapture() { m_captured = nullptr; }
    CControl* GetCaptured() const { return m_captured; }

    void RestartImages();
    // Calls the form callback with the event, when one is set.
    void FireEvent(int event);
    void SetCallback(FormCallback callback, void* user);

    // Busy while the show delay, the lead-in or the lead-out runs.
    bool IsBusy() const;
    bool IsVisible() const { return m_visible; }
    bool IsDestroyPending() const { return m_destroyPending; }
    const std::string& GetName() const { return m_name; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    // Always 1: scaling works on the geometry, not on this value.
    float GetScale() const { return m_scale; }
    float GetLeadInLength() const { return m_leadInLength; }
    float GetLeadOutLength() const { return m_leadOutLength; }
    float GetLeadInCountdown() const { return m_leadInCountdown; }
    float GetLeadOutCountdown() const { return m_leadOutCountdown; }

private:
    friend class CFormDispatch;

    CForm(const CForm&) = delete;
    CForm& operator=(const CForm&) = delete;

    std::vector<CControl*> m_controls;
    std::vector<CImage*> m_images;
    int m_x;
    int m_y;
    int m_width;
    int m_height;
    float m_scale;
    float m_leadOutLength;
    float m_leadInLength;
    float m_leadInCountdown;
    float m_leadOutCountdown;
    std::string m_name;
    bool m_visible;
    FormCallback m_callback;
    void* m_user;
    CControl* m_captured;
    // The hit area: content bounds at load, moved and scaled with the form.
    bool m_hasContent;
    int m_hitLeft;
    int m_hitTop;
    int m_hitRight;
    int m_hitBottom;
    // Dispatch nesting depth and the deferred deletion it guards.
    int m_dispatchDepth;
    bool m_destroyPending;
};
