/*
 * Wires the combo's parts together. Load builds the drop button and the list, registers
 * OnDropButton and OnListPick on them with the combo as user data, and loads the label image.
 * Mouse input reaches the combo, which passes it on to the button and, only while open, to the
 * list. The handlers then open or close the list and fill in the label. Moving, scaling, enabling
 * and drawing are passed on to each part that exists.
 */
#include "gui/controls/ComboBox.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include "engine/Log.h"
#include "gui/Image.h"
#include "gui/controls/Button.h"
#include "gui/controls/ListBox.h"

CComboBox::CComboBox()
    : m_selectedIndex(-1), m_dropButton(nullptr), m_list(nullptr), m_labelImage(nullptr), m_dropped(0)
{
    Reset();
}

CComboBox::~CComboBox()
{
    delete m_list;
    delete m_dropButton;
    delete m_labelImage;
}

bool CComboBox::Load(const TiXmlElement* element, CForm* form, CControl* parent)
{
    if (!CControl::Load(element, form, parent)) return false;
    if (!element) return false;

    // The button is made before its element is checked, so even a failed load leaves a non-null
    // button.
    delete m_dropButton;
    m_dropButton = new CButton();
    const TiXmlElement* button = element->FirstChildElement("Button");
    if (!button) {
        WriteLogEntry(LOG_ERROR, 2, "CComboBox: Did not find drop button control!\n");
        return false;
    }
    // A Button without a Control leaves an empty button that never reacts.
    if (const TiXmlElement* control = button->FirstChildElement("Control")) {
        m_dropButton->Load(control, form, this);
        m_dropButton->SetCallback(OnDropButton, this);
        // The button is shifted by the combo's corner, so its own coordinates count from that
        // corner.
        m_dropButton->MoveBy(m_left, m_top);
    }

    const TiXmlElement* list = element->FirstChildElement("ListBox");
    const TiXmlElement* listControl = list ? list->FirstChildElement("Control") : nullptr;
    if (!listControl) {
        WriteLogEntry(LOG_ERROR, 2, "CComboBox: Did not find list box control\n");
        return false;
    }
    // The list keeps the form coordinates it was written with.
    delete m_list;
    m_list = new CListBox();
    m_list->Load(listControl, form, this);
    m_list->SetCallback(OnListPick, this);

    const TiXmlElement* label = element->FirstChildElement("Label");
    if (!label) {
        WriteLogEntry(LOG_ERROR, 2, "CComboBox: Did not find a label control\n");
        return false;
    }
    if (const TiXmlElement* image = label->FirstChildElement("Image")) {
        delete m_labelImage;
        m_labelImage = new CImage();
        m_labelImage->Load(image);
        m_labelImage->MoveBy(m_left, m_top, true);
    }
    return true;
}

void CComboBox::OnDropButton(CControl*, int event, void* user)
{
    CComboBox* combo = static_cast<CComboBox*>(user);
    if (event != EVENT_CLICKED || !combo) return;
    // Each click flips the list: opening takes the capture and closing gives it up.
    combo->m_dropped = combo->m_dropped ? 0 : 1;
    if (combo->m_dropped)
        combo->SetCapture();
    else
        combo->ReleaseCapture();
}

void CComboBox::OnListPick(CControl*, int event, void* user)
{
    CComboBox* combo = static_cast<CComboBox*>(user);
    if (event != EVENT_CHANGED || !combo || !combo->m_list) return;
    CListBox* list = combo->m_list;
    // A cleared selection only empties the label. The chosen index stays, no event is raised and
    // the list stays open.
    if (list->m_selectedIndex == -1) {
        if (combo->m_labelImage) combo->m_labelImage->SetText("");
        return;
    }
    if (combo->m_labelImage) combo->m_labelImage->SetText(list->GetSelectedText());
    // The index is stored before EVENT_CHANGED is raised, so a handler reading m_selectedIndex
    // sees the new choice.
    combo->m_selectedIndex = list->m_selectedIndex;
    combo->RaiseEvent(EVENT_CHANGED);
    combo->m_dropped = 0;
    combo->ReleaseCapture();
}

bool CComboBox::OnMouseMove(int x, int y)
{
    bool result = false;
    if (HitTest(x, y)) {
        ApplyPointer();
        result = true;
    }
    // While open the combo keeps the capture, so every move of its form
    // comes here.
    if (m_dropped) {
        SetCapture();
        result = true;
    }
    if (m_dropButton && m_dropButton->OnMouseMove(x, y)) result = true;
    if (m_dropped && m_list && m_list->OnMouseMove(x, y)) result = true;
    return result;
}

bool CComboBox::OnMouseDown(int x, int y)
{
    // The capture is dropped first. A press the button takes lets the button take the capture, and
    // a press that neither part takes closes the list without taking it back.
    ReleaseCapture();
    if (m_dropButton && m_dropButton->OnMouseDown(x, y)) return true;
    if (m_dropped && m_list && m_list->OnMouseDown(x, y)) return true;
    m_dropped = 0;
    return false;
}

void CComboBox::OnMouseUp(int x, int y)
{
    ReleaseCapture();
    // Traced for a closed combo: the button's release raises EVENT_CLICKED, OnDropButton opens the
    // list and takes the capture, and the list then gets the same release.
    if (m_dropButton) m_dropButton->OnMouseUp(x, y);
    if (m_dropped && m_list) m_list->OnMouseUp(x, y);
    // The parts may have freed the capture while handling the release, so an open combo takes it
    // back.
    if (m_dropped) SetCapture();
}

void CComboBox::Render()
{
    if (!m_visible) return;
    CControl::Render();
    if (m_state != STATE_DISABLED && m_labelImage) m_labelImage->Render();
    if (m_dropButton) m_dropButton->Render();
    // The list is drawn last so that it lies over the button and the label.
    if (m_dropped && m_list) m_list->Render();
}

void CComboBox::MoveBy(int dx, int dy)
{
    CControl::MoveBy(dx, dy);
    if (m_list) m_list->MoveBy(dx, dy);
    if (m_labelImage) m_labelImage->MoveBy(dx, dy, true);
    if (m_dropButton) m_dropButton->MoveBy(dx, dy);
}

void CComboBox::SetPosition(int x, int y)
{
    CControl::SetPosition(x, y);
    // Unlike MoveBy, this places every part at the same point, without the offsets that Load gave
    // the button and the label.
    if (m_list) m_list->SetPosition(x, y);
    if (m_labelImage) m_labelImage->SetPosition(x, y, true);
    if (m_dropButton) m_dropButton->SetPosition(x, y);
}

void CComboBox::Scale(float factor)
{
    CControl::Scale(factor);
    if (m_dropButton) m_dropButton->Scale(factor);
    if (m_list) m_list->Scale(factor);
    if (m_labelImage) m_labelImage->Rescale(factor);
}

void CComboBox::Enable()
{
    // Only the Disabled state is lifted, but the parts are enabled whatever the combo's state.
    if (m_state == STATE_DISABLED) m_state = STATE_NORMAL;
    if (m_list) m_list->Enable();
    if (m_dropButton) m_dropButton->Enable();
}

void CComboBox::Disable()
{
    m_state = STATE_DISABLED;
    if (m_list) m_list->Disable();
    if (m_dropButton) m_dropButton->Disable();
}
