// CComboBox: the drop-down choice ("COMBOBOX"), built from a drop button,
// a list shown only while dropped down, and a text image that shows the
// chosen item's text. A click on the button opens or closes the list; a
// click on an item copies its text to the label, closes the list and raises
// EVENT_CHANGED. While dropped down the combo keeps its form's mouse
// capture, so a press anywhere else closes it. The owner fills the choices
// through the list part.
#pragma once
#include <cstdint>  // Required for: int32_t, uint8_t

#include "gui/Control.h"

class CButton;
class CImage;
class CListBox;

class CComboBox : public CControl {
public:
    CComboBox();
    // Deletes the list, the drop button and the label image.
    ~CComboBox() override;

    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    // The base load, then the Button, ListBox and Label parts. False, logged,
    // when one of them is missing; the combo keeps the parts it has.
    bool Load(const TiXmlElement* element, CForm* form, CControl* parent) override;
    void MoveBy(int dx, int dy) override;
    void SetPosition(int x, int y) override;
    void Enable() override;
    void Disable() override;
    void Render() override;
    // Scales the combo with its drop button, list and label image.
    void Scale(float factor) override;

    // Handlers registered on the parts (user = the combo).
    static void OnDropButton(CControl* control, int event, void* user);
    static void OnListPick(CControl* control, int event, void* user);

    // Null while the part is missing.
    CButton* GetDropButton() const { return m_dropButton; }
    CListBox* GetList() const { return m_list; }
    CImage* GetLabelImage() const { return m_labelImage; }
    bool IsDropped() const { return m_dropped != 0; }

    // The list index of the item chosen last; -1 before the first choice.
    int32_t m_selectedIndex;

private:
    CButton* m_dropButton;
    CListBox* m_list;
    CImage* m_labelImage;
    uint8_t m_dropped;
};
