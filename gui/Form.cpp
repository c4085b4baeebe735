/*
 * Loads a form from an XML file in the archive, owns its images and controls, and runs it. Running
 * covers showing and hiding with optional delay, lead-in and lead-out timing, per-frame updates
 * and rendering, and dispatch of mouse and keyboard input to the active controls. Position is kept
 * by moving every control, every image and the cached hit rectangle together. Control callbacks
 * run inside the dispatch methods and may unload the form, so each dispatch holds a CFormDispatch
 * guard and Destroy defers the delete until the outermost guard ends. Form events go to one
 * callback together with its user pointer.
 */
#include "gui/Form.h"

#include <tinyxml.h>  // Required for: TiXmlDocument, TiXmlElement

#include "engine/ArchiveFile.h"
#include "engine/Log.h"
#include "gui/Control.h"
#include "gui/FormHost.h"
#include "gui/Image.h"
#include "gui/controls/Button.h"
#include "gui/controls/CheckBox.h"
#include "gui/controls/ComboBox.h"
#include "gui/controls/EditLine.h"
#include "gui/controls/FormDrag.h"
#include "gui/controls/Label.h"
#include "gui/controls/ListBox.h"
#include "gui/controls/PictureBox.h"
#include "gui/controls/RenderWindow.h"
#include "gui/controls/ScrollBar.h"

// Marks the form as inside one of its own dispatches for the guard's life.
// When the outermost guard ends and the form was destroyed meanwhile (a
// control callback unloaded it), the form is deleted here, after every
// control and form member that ran under the guard has returned.
class CFormDispatch {
public:
    // The depth counts nested dispatches, for example Hide being called from a click callback that
    // runs inside OnMouseUp.
    explicit CFormDispatch(CForm* form) : m_form(form) { ++m_form->m_dispatchDepth; }
    ~CFormDispatch()
    {
        // Only the outermost guard deletes. The delete happens as the dispatching method leaves
        // its scope, after its last statement has run.
        if (--m_form->m_dispatchDepth == 0 && m_form->m_destroyPending) delete m_form;
    }
    CFormDispatch(const CFormDispatch&) = delete;
    CFormDispatch& operator=(const CFormDispatch&) = delete;

private:
    CForm* m_form;
};

namespace {

// Type words, compared case-sensitively in this order; "DUMMY" is a plain
// control that only shows its images.
struct ControlType {
    const char* word;
    CControl* (*create)();
};

template <class T>
CControl* CreateControl()
{
    return new T();
}

// Each entry pairs a type word with a factory for a new control. A type word missing from this
// table makes Load skip that Control element.
const ControlType CONTROL_TYPES[] = {
    {"BUTTON", CreateControl<CButton>},     {"DUMMY", CreateControl<CControl>},
    {"SCROLLBAR", CreateControl<CScrollBar>}, {"PICTUREBOX", CreateControl<CPictureBox>},
    {"EDITLINE", CreateControl<CEditLine>},  {"CHECKBOX", CreateControl<CCheckBox>},
    {"LISTBOX", CreateControl<CListBox>},   {"LABEL", CreateControl<CLabel>},
    {"COMBOBOX", CreateControl<CComboBox>},  {"FORMDRAG", CreateControl<CFormDrag>},
    {"RENDERWND", CreateControl<CRenderWindow>},
};

CControl* CreateControlOfType(const char* type)
{
    if (!type) return nullptr;
    for (const ControlType& entry : CONTROL_TYPES) {
        if (std::string(type) == entry.word) return entry.create();
    }
    return nullptr;
}

// Bounds of the content; the running minimum starts at 9999 and the maximum
// at -9999, so an empty form spans -19998.
struct ContentBounds {
    int left = 9999;
    int top = 9999;
    int right = -9999;
    int bottom = -9999;

    void Add(int l, int t, int r, int b)
    {
        if (l < left) left = l;
        if (t < top) top = t;
        if (r > right) right = r;
        if (b > bottom) bottom = b;
    }
};

// Controls and images count alike, each through its left, top, right and bottom.
ContentBounds MeasureContent(const std::vector<CControl*>& controls, const std::vector<CImage*>& images)
{
    ContentBounds bounds;
    for (const CControl* control : controls)
        bounds.Add(control->GetLeft(), control->GetTop(), control->GetRight(), control->GetBottom());
    for (const CImage* image : images)
        bounds.Add(image->GetLeft(), image->GetTop(), image->GetRight(), image->GetBottom());
    return bounds;
}

}  // namespace

// The form starts hidden at origin 0,0, so a first SetPosition moves it by the full target offset.
CForm::CForm()
    : m_x(0),
      m_y(0),
      m_width(0),
      m_height(0),
      m_scale(1.0f),
      m_leadOutLength(0.0f),
      m_leadInLength(0.0f),
      m_leadInCountdown(0.0f),
      m_leadOutCountdown(0.0f),
      m_visible(false),
      m_callback(nullptr),
      m_user(nullptr),
      m_captured(nullptr),
      m_hasContent(false),
      m_hitLeft(0),
      m_hitTop(0),
      m_hitRight(0),
      m_hitBottom(0),
      m_dispatchDepth(0),
      m_destroyPending(false)
{
}

CForm::~CForm()
{
    // The capture is dropped before the controls it may point at are deleted.
    m_captured = nullptr;
    for (CControl* control : m_controls) delete control;
    m_controls.clear();
    for (CImage* image : m_images) delete image;
    m_images.clear();
}

// Use this instead of delete for a form that may be inside a dispatch. Inside one it only flags
// the form, and the outermost CFormDispatch then deletes it.
void CForm::Destroy(CForm* form)
{
    if (!form) return;
    if (form->m_dispatchDepth > 0) {
        form->m_destroyPending = true;
        return;
    }
    delete form;
}

bool CForm::Load(const std::string& fileName)
{
    WriteLogEntry(0, 2, "GUISys Loading form.. [%s]\n", fileName.c_str());

    ArchiveFile file;
    TiXmlDocument document;
    // Every exit path below closes the archive file.
    if (!LoadXmlDocument(file, document, fileName.c_str())) {
        CloseArchiveFile(file);
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("FORM");
    if (!root) {
        CloseArchiveFile(file);
        return false;
    }

    const TiXmlElement* name = root->FirstChildElement("Name");
    // An unnamed form is logged but still loads, and its name stays as it was.
    if (!name) {
        WriteLogEntry(LOG_ERROR, 2, "Trying to load an unnamed form!\n");
    } else if (const char* text = name->Attribute("name")) {
        m_name = text;
    }

    if (const TiXmlElement* images = root->FirstChildElement("Images")) {
        for (const TiXmlElement* element = images->FirstChildElement("Image"); element;
             element = element->NextSiblingElement("Image")) {
            CImage* image = new CImage();
            // The image is stored before it loads, so a failed image is still owned and freed by
            // the destructor. Loading stops at the first failure, and the controls are then never
            // read.
            m_images.push_back(image);
            if (!image->Load(element)) {
                WriteLogEntry(LOG_ERROR, 2, "CGUISystem::CForm:  Could not load all form images.\n");
                CloseArchiveFile(file);
                return false;
            }
        }
    }

    if (const TiXmlElement* controls = root->FirstChildElement("Controls")) {
        for (const TiXmlElement* element = controls->FirstChildElement("Control"); element;
             element = element->NextSiblingElement("Control")) {
            const char* type = element->Attribute("type");
            CControl* control = CreateControlOfType(type);
            if (!control) {
                WriteLogEntry(LOG_ERROR, 2, "GUISystem::Form : Load - Unknown control type %s\n",
                              type ? type : "");
                continue;
            }
            // A control that reports a failure stays: it shows what it loaded.
            control->Load(element, this, nullptr);
            m_controls.push_back(control);
            // The form's lead-in and lead-out lengths are the longest among its controls; lead-ins
            // of 0.3 and 0.8 give 0.8.
            if (control->GetLeadInTime() > m_leadInLength) m_leadInLength = control->GetLeadInTime();
            if (control->GetLeadOutTime() > m_leadOutLength) m_leadOutLength = control->GetLeadOutTime();
        }
    }

    m_width = GetWidth();
    m_height = GetHeight();
    // The hit rectangle is measured in file coordinates before any move. MoveBy and Scale adjust
    // it from then on instead of measuring again.
    const ContentBounds bounds = MeasureContent(m_controls, m_images);
    // Empty bounds are inverted, so this flag is what keeps ContainsPoint from accepting points on
    // an empty form.
    m_hasContent = !m_controls.empty() || !m_images.empty();
    m_hitLeft = bounds.left;
    m_hitTop = bounds.top;
    m_hitRight = bounds.right;
    m_hitBottom = bounds.bottom;
    WriteLogEntry(0, 2, "Form loading finished\n");
    CloseArchiveFile(file);
    return true;
}

int CForm::GetWidth() const
{
    // Measured fresh on each call from the current rectangles, unlike the stored hit rectangle.
    const ContentBounds bounds = MeasureContent(m_controls, m_images);
    return bounds.right - bounds.left;
}

int CForm::GetHeight() const
{
    const ContentBounds bounds = MeasureContent(m_controls, m_images);
    return bounds.bottom - bounds.top;
}

bool CForm::ContainsPoint(int x, int y) const
{
    // Negative coordinates lie off the client area; an empty form has no area.
    if (x < 0 || y < 0 || !m_hasContent) return false;
    // The edges are inclusive. Content spanning 10 to 50 accepts x = 50, which a control's HitTest
    // over the same span rejects.
    return x >= m_hitLeft && x <= m_hitRight && y >= m_hitTop && y <= m_hitBottom;
}

CControl* CForm::GetControlAt(size_t index) const
{
    return index < m_controls.size() ? m_controls[index] : nullptr;
}

void CForm::Show(float delay)
{
    // Showing a visible form does nothing, so a running lead-in is not restarted.
    if (m_visible) return;
    // A delay of 0.5 and a lead-in of 1.0 start the countdown at 1.5. While it stays above 1.0,
    // the form neither renders nor updates.
    m_leadInCountdown = delay + m_leadInLength;
    for (CControl* control : m_controls) control->StartLeadIn();
    RestartImages();
    m_visible = true;
}

void CForm::Hide()
{
    if (!m_visible) return;
    // The guard is needed because the hiding callback may unload the form.
    CFormDispatch dispatch(this);
    FireEvent(FORM_EVENT_HIDING);
    // With a lead-out the form stays visible, and Update finishes the hide, raising HIDDEN, once
    // the countdown runs out.
    if (m_leadOutLength > 0.0f) {
        m_leadOutCountdown = m_leadOutLength;
        for (CControl* control : m_controls) control->StartLeadOut();
        return;
    }
    FireEvent(FORM_EVENT_HIDDEN);
    m_visible = false;
}

void CForm::SetPosition(int x, int y, float delay)
{
    // The move is relative: a form at 100,50 sent to 120,40 moves by 20,-10, and the form is then
    // shown.
    MoveBy(x - m_x, y - m_y);
    Show(delay);
}

void CForm::MoveBy(int dx, int dy)
{
    for (CControl* control : m_controls) control->MoveBy(dx, dy);
    for (CImage* image : m_images) image->MoveBy(dx, dy, true);
    m_x += dx;
    m_y += dy;
    m_hitLeft += dx;
    m_hitRight += dx;
    m_hitTop += dy;
    m_hitBottom += dy;
}

void CForm::Update(float step)
{
    CFormDispatch dispatch(this);
    if (m_leadInCountdown > 0.0f) {
        // Continuing from 1.5, a step of 0.6 drops the countdown to 0.9, below 1.0, so DELAY_OVER
        // fires on that crossing step only. With no delay it never fires.
        const bool delayRunning = m_leadInCountdown > m_leadInLength;
        m_leadInCountdown -= step;
        // While the delay runs, images do not animate and controls do not update.
        if (m_leadInCountdown > m_leadInLength) return;
        if (delayRunning) FireEvent(FORM_EVENT_DELAY_OVER);
        if (m_leadInCountdown <= 0.0f) {
            // Only active controls finish their lead-in.
            for (CControl* control : m_controls)
                if (control->IsActive()) control->EndLeadIn();
            FireEvent(FORM_EVENT_SHOWN);
        }
    }

    for (CImage* image : m_images) image->Animate(step);

    if (m_leadOutCountdown > 0.0f) {
        m_leadOutCountdown -= step;
        // When the lead-out ends, the form hides and skips control updates for that frame; images
        // have already animated.
        if (m_leadOutCountdown <= 0.0f) {
            FireEvent(FORM_EVENT_HIDDEN);
            m_visible = false;
            return;
        }
    }

    for (CControl* control : m_controls)
        if (control->IsActive()) control->Update(step);
}

void CForm::Render()
{
    // Nothing is drawn while the delay runs.
    if (m_leadInCountdown > m_leadInLength) return;
    for (CImage* image : m_images) image->Render();
    for (CControl* control : m_controls)
        if (control != m_captured) control->Render();
    // The captured control is drawn last, so it lies on top of the others.
    if (m_captured) m_captured->Render();
}

// Input is ignored during the delay, the lead-in and the lead-out.
bool CForm::IsBusy() const { return m_leadInCountdown > 0.0f || m_leadOutCountdown > 0.0f; }

bool CForm::OnMouseDown(int x, int y)
{
    if (IsBusy()) return false;
    CFormDispatch dispatch(this);
    // A captured control receives every press, wherever it lands.
    if (CControl* captured = m_captured) return captured->OnMouseDown(x, y);

    bool taken = false;
    // Every active control is offered the press, without stopping at the first taker.
    for (CControl* control : m_controls) {
        if (control->IsActive() && control->OnMouseDown(x, y)) taken = true;
    }
    if (taken) return true;
    // A press on the form's area but on no control still counts as taken. It activates the form
    // with the host unless a callback has already destroyed the form.
    if (!ContainsPoint(x, y)) return false;
    if (!m_destroyPending) FormHostActivateForm(this);
    return true;
}

bool CForm::OnMouseMove(int x, int y)
{
    if (IsBusy()) return false;
    CFormDispatch dispatch(this);
    if (CControl* captured = m_captured) {
        if (captured->OnMouseMove(x, y)) return true;
        // While captured, a move counts as taken when the control takes it or when the point lies
        // inside the form.
        return ContainsPoint(x, y);
    }

    bool taken = false;
    for (CControl* control : m_controls) {
        if (control->IsActive() && control->OnMouseMove(x, y)) taken = true;
    }
    return taken || ContainsPoint(x, y);
}

void CForm::OnMouseUp(int x, int y)
{
    if (IsBusy()) return;
    CFormDispatch dispatch(this);
    if (CControl* captured = m_captured) {
        captured->OnMouseUp(x, y);
        return;
    }
    // Every active control sees the release, so each can end its own press.
    for (CControl* control : m_controls)
        if (control->IsActive()) control->OnMouseUp(x, y);
}

void CForm::OnChar(unsigned char ch)
{
    if (IsBusy()) return;
    CFormDispatch dispatch(this);
    // Every active control sees every character; no focus is chosen here.
    for (CControl* control : m_controls)
        if (control->IsActive()) control->OnChar(ch);
}

void CForm::OnKeyUp(unsigned char key)
{
    if (IsBusy()) return;
    CFormDispatch dispatch(this);
    for (CControl* control : m_controls)
        if (control->IsActive()) control->OnKeyUp(key);
}

void CForm::Scale(float factor)
{
    for (CImage* image : m_images) image->Rescale(factor);
    for (CControl* control : m_controls) control->Scale(factor);
    // The hit area scales like the control rectangles (images keep their
    // unscaled width, so they cannot be measured again).
    m_hitLeft = static_cast<int>(m_hitLeft * factor + 0.5f);
    m_hitTop = static_cast<int>(m_hitTop * factor + 0.5f);
    m_hitRight = static_cast<int>(m_hitRight * factor + 0.5f);
    m_hitBottom = static_cast<int>(m_hitBottom * factor + 0.5f);
}

CControl* CForm::GetControl(const std::string& name)
{
    // Unnamed controls cannot be found, not even by the empty name.
    if (!name.empty()) {
        for (CControl* control : m_controls)
            if (control->GetName() == name) return control;
    }
    // The miss is logged, including for the empty name, and null is returned.
    WriteLogEntry(LOG_ERROR, 2,
                  "CGUISystem::CForm: Requested control not found, NULL pointer returned. (Form: \"%s\", "
                  "Control: \"%s\" )",
                  m_name.c_str(), name.c_str());
    return nullptr;
}

void CForm::SetCapture(CControl* control)
{
    // A new capture replaces any earlier one without releasing it.
    m_captured = control;
    // A form on its way out must not become the host's active form again.
    if (!m_destroyPending) FormHostActivateForm(this);
}

void CForm::ReleaseCapture(CControl* control)
{
    // Releasing a control that does not hold the capture does nothing.
    if (!control || m_captured != control) return;
    m_captured = nullptr;
    if (!m_destroyPending) FormHostDeactivateForm(this);
}

void CForm::RestartImages()
{
    for (CImage* image : m_images) image->RestartAnimation();
}

void CForm::FireEvent(int event)
{
    // Without a callback, form events are dropped.
    if (m_callback) m_callback(event, m_user);
}

void CForm::SetCallback(FormCallback callback, void* user)
{
    m_callback = callback;
    m_user = user;
}
