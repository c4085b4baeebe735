/*
 * A GUI control: a rectangle in screen pixels plus, for each state, up to CONTROL_IMAGE_SLOTS
 * images that it owns. Load reads the rectangle from the control's own element and the per-state
 * image sets from it or from a named predefine, and LoadImages offsets each image to the
 * rectangle's top-left. Render and Update act on the current state's images, and SetState restarts
 * the animations of the state left and the state entered. MoveBy, SetPosition and Scale keep the
 * rectangle and images together. Mouse events go to one callback with its user pointer, and
 * capture passes up to the topmost parent, then to the form.
 */
#include "gui/Control.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include "engine/Log.h"
#include "engine/XmlAttributes.h"
#include "gui/Form.h"
#include "gui/FormHost.h"
#include "gui/Image.h"
#include "render/GraphicsManager.h"

namespace {

// State elements in the order they are read, with their log lines.
struct StateElement {
    int state;
    const char* element;
    const char* message;
};

// The order sets only the order of the log lines, since each entry loads into its own state's
// slots.
const StateElement STATE_ELEMENTS[] = {
    {STATE_DISABLED, "Disabled", ": Loading disabled images "},
    {STATE_NORMAL, "Normal", ": Loading normal images "},
    {STATE_OVER, "Over", ": Loading mouse over images "},
    {STATE_DOWN, "Down", ": Loading mouse down images "},
    {STATE_SELECTED, "Selected", ": Loading selected images "},
    {STATE_LEADIN, "LeadIn", ": Loading lead-in images "},
    {STATE_LEADOUT, "LeadOut", ": Loading lead-out images "},
};

bool IsStateIndex(int state) { return state >= 0 && state < CONTROL_STATE_COUNT; }

// For example, edge 100 at factor 0.78125 gives 78.125 + 0.5 = 78.625, which truncates to 78.
int ScaleEdge(int32_t edge, float factor) { return static_cast<int>(edge * factor + 0.5f); }

}  // namespace

CControl::CControl()
    : m_parent(nullptr),
      m_form(nullptr),
      m_left(0),
      m_top(0),
      m_right(0),
      m_bottom(0),
      m_state(STATE_NORMAL),
      m_pressed(0),
      m_visible(1),
      m_hovered(0),
      m_lastClickTime(0.0),
      m_callback(nullptr),
      m_user(nullptr)
{
    for (auto& state : m_images)
        for (CImage*& image : state) image = nullptr;
}

CControl::~CControl() { FreeImages(); }

void CControl::Reset()
{
    // The images are deleted, but the name, the pointer and cursor names and the rectangle stay.
    FreeImages();
    m_parent = nullptr;
    m_form = nullptr;
    m_state = STATE_NORMAL;
    m_pressed = 0;
    m_visible = 1;
    m_hovered = 0;
    m_lastClickTime = 0.0;
    m_callback = nullptr;
    m_user = nullptr;
}

void CControl::OnKeyUp(int) {}

void CControl::OnChar(int) {}

bool CControl::OnMouseMove(int, int) { return false; }

bool CControl::OnMouseDown(int, int) { return false; }

void CControl::OnMouseUp(int, int) {}

bool CControl::Load(const TiXmlElement* element, CForm* form, CControl* parent)
{
    m_form = form;
    m_parent = parent;
    WriteLogEntry(LOG_INDENT_1, 2, "Loading control:  ");
    // A null element still counts as loaded: the control keeps a zero rectangle and no images.
    if (!element) {
        WriteLogEntry(LOG_ITALIC, 2, "unnamed!");
        WriteLogEntry(0, 2, ": Done!\n");
        return true;
    }

    if (const char* name = element->Attribute("name")) {
        m_name = name;
        WriteLogEntry(0, 2, "%s", m_name.c_str());
    } else {
        WriteLogEntry(LOG_ITALIC, 2, "unnamed!");
    }
    if (const char* pointer = element->Attribute("pointer")) m_pointerName = pointer;
    if (const char* cursor = element->Attribute("cursor")) m_cursorName = cursor;
    const char* define = element->Attribute("define");

    // Kept within the range the layout can add up and scale.
    const int x = ReadClampedIntAttribute(element, "x");
    const int y = ReadClampedIntAttribute(element, "y");
    const int width = ReadClampedIntAttribute(element, "width");
    const int height = ReadClampedIntAttribute(element, "height");
    m_left = x;
    m_top = y;
    m_right = x + width;
    m_bottom = y + height;

    // A predefine supplies only the state image sets; the attributes above
    // always come from the control's own element.
    const TiXmlElement* source = element;
    // A define that names no known predefine falls back to the control's own element.
    if (define) {
        if (const TiXmlElement* predefine = IGraphicsManager::FindPredefine(define)) source = predefine;
    }

    for (const StateElement& entry : STATE_ELEMENTS) {
        const TiXmlElement* stateElement = source->FirstChildElement(entry.element);
        if (!stateElement) continue;
        WriteLogEntry(0, 2, "%s", entry.message);
        LoadImages(entry.state, stateElement);
    }
    WriteLogEntry(0, 2, ": Done!\n");
    return true;
}

void CControl::LoadImages(int state, const TiXmlElement* element)
{
    if (!IsStateIndex(state) || !element) return;
    CImage** slots = m_images[state];
    int slot = 0;
    while (slot < CONTROL_IMAGE_SLOTS && slots[slot]) ++slot;

    for (const TiXmlElement* child = element->FirstChildElement("Image");
         child && slot < CONTROL_IMAGE_SLOTS; child = child->NextSiblingElement("Image")) {
        CImage* image = new CImage();
        // An image that fails to load still takes its slot and draws what it has.
        image->Load(child);
        // Each image is moved by the control's top-left, so its own position counts from the
        // control: x = 100 and an image at 5 end at 105.
        image->MoveBy(m_left, m_top, true);
        slots[slot++] = image;
    }
}

void CControl::FreeImages()
{
    for (auto& state : m_images) {
        for (CImage*& image : state) {
            delete image;
            // Nulling each slot makes a second FreeImages harmless, which happens when the
            // destructor runs after Reset.
            image = nullptr;
        }
    }
}

CImage* CControl::GetImage(int state, int slot) const
{
    if (!IsStateIndex(state) || slot < 0 || slot >= CONTROL_IMAGE_SLOTS) return nullptr;
    return m_images[state][slot];
}

void CControl::SetImage(int state, int slot, CImage* image)
{
    if (!IsStateIndex(state) || slot < 0 || slot >= CONTROL_IMAGE_SLOTS) {
        // The control owns any image handed in. One it cannot place is deleted, and one replacing
        // another deletes the old image unless it is the same pointer.
        delete image;
        return;
    }
    if (m_images[state][slot] != image) delete m_images[state][slot];
    m_images[state][slot] = image;
}

void CControl::MoveBy(int dx, int dy)
{
    m_left += dx;
    m_right += dx;
    m_top += dy;
    m_bottom += dy;
    for (auto& state : m_images)
        for (CImage* image : state)
            if (image) image->MoveBy(dx, dy, true);
}

void CControl::SetPosition(int x, int y)
{
    const int width = m_right - m_left;
    const int height = m_bottom - m_top;
    m_left = x;
    m_top = y;
    m_right = x + width;
    m_bottom = y + height;
    for (auto& state : m_images)
        for (CImage* image : state)
            if (image) image->SetPosition(x, y, true);
}

void CControl::Enable()
{
    // Only leaves the disabled state; a control in any other state keeps that state.
    if (m_state == STATE_DISABLED) m_state = STATE_NORMAL;
}

void CControl::Disable() { m_state = STATE_DISABLED; }

void CControl::Render()
{
    if (!m_visible || !IsStateIndex(m_state)) return;
    for (CImage* image : m_images[m_state]) {
        // Drawing stops at the first empty slot, so an image that SetImage puts after a gap is
        // neither drawn nor animated.
        if (!image) break;
        image->Render();
    }
}

void CControl::Scale(float factor)
{
    // Edges are scaled one by one, so the width can differ by one from the scaled width. Left 10
    // and right 15 at 0.5 give 5 and 8, a width of 3 rather than 2.5.
    m_bottom = ScaleEdge(m_bottom, factor);
    m_left = ScaleEdge(m_left, factor);
    m_right = ScaleEdge(m_right, factor);
    m_top = ScaleEdge(m_top, factor);
    for (auto& state : m_images)
        for (CImage* image : state)
            if (image) image->Rescale(factor);
}

bool CControl::HitTest(int x, int y) const
{
    // The test is half-open: points on the right and bottom edges are outside.
    return x >= m_left && x < m_right && y >= m_top && y < m_bottom;
}

void CControl::SetState(int state)
{
    // Setting the current state again does nothing, so its animations do not restart.
    if (state == m_state || !IsStateIndex(state)) return;
    const int old = m_state;
    m_state = state;
    for (int slot = 0; slot < CONTROL_IMAGE_SLOTS; ++slot) {
        if (IsStateIndex(old) && m_images[old][slot]) m_images[old][slot]->RestartAnimation();
        if (m_images[state][slot]) m_images[state][slot]->RestartAnimation();
    }
}

void CControl::Update(float dt)
{
    if (!m_visible || !IsStateIndex(m_state)) return;
    for (CImage* image : m_images[m_state]) {
        if (!image) break;
        image->Animate(dt);
    }
}

std::string CControl::GetText() const
{
    const CImage* image = m_images[STATE_NORMAL][0];
    return image ? image->GetText() : std::string();
}

void CControl::ApplyPointer() { FormHostSetPointer(m_pointerName); }

void CControl::SetCapture()
{
    // Capture goes to the topmost control in the parent chain, so the form holds the root control
    // rather than this child.
    if (m_parent)
        m_parent->SetCapture();
    else if (m_form)
        m_form->SetCapture(this);
}

void CControl::ReleaseCapture()
{
    if (m_parent)
        m_parent->ReleaseCapture();
    else if (m_form)
        m_form->ReleaseCapture(this);
}

float CControl::GetStateDuration(int state) const
{
    if (!IsStateIndex(state)) return 0.0f;
    float longest = 0.0f;
    // Scans every slot, gaps included, and returns 0 when the state has no images.
    for (const CImage* image : m_images[state]) {
        if (image && image->GetAnimationLength() > longest) longest = image->GetAnimationLength();
    }
    return longest;
}

float CControl::GetLeadInTime() const { return GetStateDuration(STATE_LEADIN); }

float CControl::GetLeadOutTime() const { return GetStateDuration(STATE_LEADOUT); }

// Without lead-in images the control goes straight to the normal state.
void CControl::StartLeadIn() { SetState(GetLeadInTime() > 0.0f ? STATE_LEADIN : STATE_NORMAL); }

void CControl::EndLeadIn() { SetState(STATE_NORMAL); }

void CControl::StartLeadOut()
{
    if (GetLeadOutTime() > 0.0f) SetState(STATE_LEADOUT);
}

void CControl::TrackHover(int x, int y)
{
    const bool inside = HitTest(x, y);
    // A move outside while hovered raises leave and returns before the pointer is set.
    if (m_hovered && !inside) {
        RaiseEvent(EVENT_MOUSE_LEAVE);
        return;
    }
    if (inside) {
        ApplyPointer();
        // Enter is raised only while m_hovered is 0, and the pointer is reapplied on every move
        // inside.
        if (!m_hovered) {
            RaiseEvent(EVENT_MOUSE_ENTER);
            m_hovered = 1;
        }
    }
}

void CControl::SetCallback(ControlCallback callback, void* user)
{
    m_callback = callback;
    m_user = user;
}

void CControl::RaiseEvent(int event)
{
    // With no callback set, the event is dropped.
    if (m_callback) m_callback(this, event, m_user);
}
