// CFormOrder: the GUI system's drawing order of form slots (bottom to top),
// its modal list (oldest to newest; the last is the top modal form) and its
// active form. It holds slot indices and one form pointer only; the GUI
// system resolves slots to forms and decides when the lists change (see
// GUISystemDisplay.cpp). Each list holds an index at most once.
#pragma once
#include <vector>

class CForm;

class CFormOrder {
public:
    // Puts a newly loaded slot on top of the drawing order without making
    // it active.
    void Append(int index);
    // Moves the slot to the top; its form, when not null, becomes active.
    void BringToFront(int index, CForm* form);
    // Takes the slot out of the drawing order; when its form is the active
    // one, there is no active form any more.
    void RemoveFromZOrder(int index, const CForm* form);

    // Moves the slot to the end of the modal list (it becomes the top one).
    void PushModal(int index);
    void RemoveModal(int index);
    bool IsModal(int index) const;
    // The newest modal slot, or -1.
    int GetTopModal() const;

    // The lists, read again as a walk goes: callbacks started by the walk
    // may change them.
    const std::vector<int>& GetZOrder() const { return m_zOrder; }
    const std::vector<int>& GetModalForms() const { return m_modalForms; }

    CForm* GetActive() const { return m_active; }
    void SetActive(CForm* form) { m_active = form; }
    // Clears the active form when it is this one (a form about to go).
    void Forget(const CForm* form);
    // Empties both lists and clears the active form.
    void Clear();

private:
    std::vector<int> m_zOrder;
    std::vector<int> m_modalForms;
    CForm* m_active = nullptr;
};
