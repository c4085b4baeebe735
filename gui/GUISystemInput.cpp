// The GUI system's input routing: the window hook, the mouse position,
// hover, presses and releases by drawing order, modal list and active form,
// and keys and characters to every visible form.
#include "gui/GUISystem.h"

#include "gui/Form.h"
#include "gui/FormOrder.h"
#include "gui/GUIPointers.h"
#include "render/MainWindow.h"

// Forwards only while GUISystemInstance is set, and returns 0 whatever the GUI did with the
// message.
LRESULT CGUISystem::MessageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (GUISystemInstance != nullptr) GUISystemInstance->HandleMessage({window, message, wParam, lParam});
    return 0;
}

void CGUISystem::HandleMessage(const GUIMessage& message)
{
    switch (message.message) {
    case WM_CHAR:
        // Only the low byte of wParam reaches the forms, so a character code 0x263A arrives as
        // 0x3A.
        OnChar(static_cast<unsigned char>(message.wParam & 0xFF));
        break;
    case WM_KEYUP:
        OnKeyUp(static_cast<unsigned char>(message.wParam & 0xFF));
        break;
    case WM_MOUSEMOVE: {
        // lParam packs the client position with x in the low 16 bits and y in the high 16; y goes
        // through a signed shift so positions above the client area stay negative, e.g. 0xFFF60064
        // gives x 100, y -10.
        const uint32_t packed = static_cast<uint32_t>(message.lParam);
        m_mouseX = static_cast<int>(packed & 0xFFFF);
        m_mouseY = static_cast<int>(static_cast<int32_t>(packed)) >> 16;
        // Back over the client area the GUI pointer may be drawn again in place of the system
        // cursor.
        MouseOutsideClient = false;
        CMainWindow::HideSystemCursor();
        OnMouseMove();
        break;
    }
    // Over the frame the stored position is not updated; only the cursor choice and the flag that
    // stops Render drawing the GUI pointer change.
    case WM_NCMOUSEMOVE:
        CMainWindow::ShowSystemCursor();
        MouseOutsideClient = true;
        break;
    case WM_LBUTTONDOWN:
        OnMouseDown();
        break;
    case WM_LBUTTONUP:
        OnMouseUp();
        break;
    default:
        break;
    }
}

// Each move restarts the pointer-hide countdown from m_pointerHideDelay. If the newest modal form
// takes the move, the walk ends there and no other form is told.
void CGUISystem::OnMouseMove()
{
    m_pointerCountdown = m_pointerHideDelay;
    MovePointers();
    m_pointers->SelectFirstPointer();

    const int topModal = GetTopModal();
    if (topModal >= 0) {
        CForm* modal = GetForm(topModal);
        if (modal != nullptr && modal->OnMouseMove(m_mouseX, m_mouseY)) return;
    }

    CForm* taker = nullptr;
    const std::vector<int>& zOrder = m_order->GetZOrder();
    for (int i = static_cast<int>(zOrder.size()) - 1; i >= 0; --i) {
        // zOrder is a reference to the live list, so the index is rechecked on each pass after
        // callbacks that may have removed forms.
        if (i >= static_cast<int>(zOrder.size())) continue;  // a callback shortened the list
        const int slot = zOrder[i];
        CForm* form = GetForm(slot);
        if (form == nullptr || IsModal(slot) || !form->IsVisible()) continue;
        if (form->OnMouseMove(m_mouseX, m_mouseY)) {
            taker = form;
            break;
        }
    }
    // Only when some non-modal form took the move are all other visible forms, modal ones
    // included, sent the away position; if none took it, nobody is.
    if (taker == nullptr) return;
    for (size_t i = 0; i < m_forms.size(); ++i) {
        CForm* form = m_forms[i];
        if (form != nullptr && form != taker && form->IsVisible()) form->OnMouseMove(GUI_MOUSE_AWAY, GUI_MOUSE_AWAY);
    }
}

void CGUISystem::OnMouseDown()
{
    // With a modal form up, only the newest one is asked and the press ends there whether it takes
    // it or not.
    const int topModal = GetTopModal();
    if (topModal >= 0 && topModal < GetSlotCount()) {
        if (CForm* modal = m_forms[topModal]) modal->OnMouseDown(m_mouseX, m_mouseY);
        return;
    }
    // An active form that is no longer shown (a box that just closed) must
    // not answer a press a second time.
    CForm* asked = nullptr;
    CForm* active = m_order->GetActive();
    if (active != nullptr && active->IsVisible()) {
        asked = active;
        if (asked->OnMouseDown(m_mouseX, m_mouseY)) return;
    }
    // The active form has had its chance: asking it again would press its
    // controls twice.
    const std::vector<int>& zOrder = m_order->GetZOrder();
    // Front to back, skipping modal forms and the active form already asked; the first form that
    // takes the press ends the walk.
    for (int i = static_cast<int>(zOrder.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(zOrder.size())) continue;
        const int slot = zOrder[i];
        CForm* form = GetForm(slot);
        if (form == nullptr || form == asked || IsModal(slot) || !form->IsVisible()) continue;
        if (form->OnMouseDown(m_mouseX, m_mouseY)) return;
    }
}

void CGUISystem::OnMouseUp()
{
    // Releases go only to the active form, whether or not it is still visible or under the mouse.
    if (CForm* active = m_order->GetActive()) active->OnMouseUp(m_mouseX, m_mouseY);
}

void CGUISystem::OnKeyUp(unsigned char key)
{
    // Keys reach every visible form in slot order, not just the active or modal one.
    for (size_t i = 0; i < m_forms.size(); ++i) {
        CForm* form = m_forms[i];
        if (form != nullptr && form->IsVisible()) form->OnKeyUp(key);
    }
}

void CGUISystem::OnChar(unsigned char ch)
{
    for (size_t i = 0; i < m_forms.size(); ++i) {
        CForm* form = m_forms[i];
        if (form != nullptr && form->IsVisible()) form->OnChar(ch);
    }
}
