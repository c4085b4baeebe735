// The GUI system's display of its forms: showing, hiding and the one fade
// that may run at a time, the drawing order and the modal list, the active
// form, and the fixed step that drives the pointer countdown, the text
// cursors, the visible forms and the fade.
#include "gui/GUISystem.h"

#include "gui/Form.h"
#include "gui/FormOrder.h"
#include "gui/GUIPointers.h"
#include "render/Renderer.h"

int CGUISystem::Scaled(int value) const { return static_cast<int>(value * m_scale + 0.5f); }

bool CGUISystem::FadeRunning() const { return GetForm(m_fadingForm.index) != nullptr; }

void CGUISystem::CancelLeadOut(int index)
{
    CForm* form = m_forms[index];
    if (!form->IsVisible() || form->GetLeadOutCountdown() <= 0.0f) return;
    if (m_fadingForm.index == index) {
        m_fadingForm = ResourceHandle(-1, false);
        m_fadeCountdown = 0.0f;
    }
    // Running the form's own clock to the end of its lead-out leaves it
    // hidden, so that the next Show replays the lead-in.
    const float rest = form->GetLeadOutCountdown() > form->GetLeadInCountdown() ? form->GetLeadOutCountdown()
                                                                                : form->GetLeadInCountdown();
    form->Update(rest);
}

void CGUISystem::BringToFront(int index) { m_order->BringToFront(index, GetForm(index)); }

void CGUISystem::RemoveFromZOrder(int index) { m_order->RemoveFromZOrder(index, GetForm(index)); }

void CGUISystem::PushModal(int index) { m_order->PushModal(index); }

void CGUISystem::RemoveModal(int index) { m_order->RemoveModal(index); }

bool CGUISystem::IsModal(int index) const { return m_order->IsModal(index); }

int CGUISystem::GetTopModal() const { return m_order->GetTopModal(); }

const std::vector<int>& CGUISystem::GetZOrder() const { return m_order->GetZOrder(); }

const std::vector<int>& CGUISystem::GetModalForms() const { return m_order->GetModalForms(); }

CForm* CGUISystem::GetActiveForm() const { return m_order->GetActive(); }

void CGUISystem::ShowForm(ResourceHandle form)
{
    if (!NamesLoadedForm(form)) return;
    CancelLeadOut(form.index);
    m_forms[form.index]->Show(0.0f);
    BringToFront(form.index);
    OnMouseMove();
}

void CGUISystem::ShowFormAtNoDelay(ResourceHandle form, int x, int y)
{
    if (!NamesLoadedForm(form)) return;
    CancelLeadOut(form.index);
    m_forms[form.index]->SetPosition(Scaled(x), Scaled(y), 0.0f);
    BringToFront(form.index);
    OnMouseMove();
}

void CGUISystem::ShowFormAt(ResourceHandle form, int x, int y, bool modal)
{
    if (form.index < 0 || !NamesLoadedForm(form)) return;
    CancelLeadOut(form.index);
    const float delay = FadeRunning() ? m_forms[m_fadingForm.index]->GetLeadOutLength() : 0.0f;
    m_forms[form.index]->SetPosition(Scaled(x), Scaled(y), delay);
    BringToFront(form.index);
    if (modal) PushModal(form.index);
    HoverAfterShow(form.index);
}

void CGUISystem::ShowFormCentred(ResourceHandle form)
{
    int x = 0;
    int y = 0;
    if (RendererInstance != nullptr && m_scale > 0.0f) {
        const float w = static_cast<float>(RendererInstance->GetScreenWidth());
        const float h = static_cast<float>(RendererInstance->GetScreenHeight());
        x = static_cast<int>(w / m_scale / 2.0f - GetFormWidth(form) / 2.0f);
        y = static_cast<int>(h / m_scale / 2.0f - GetFormHeight(form) / 2.0f);
    }
    ShowFormAt(form, x, y, true);
}

void CGUISystem::HoverAfterShow(int index)
{
    if (CForm* shown = GetForm(index)) shown->OnMouseMove(m_mouseX, m_mouseY);
    for (size_t i = 0; i < m_forms.size(); ++i) {
        CForm* other = m_forms[i];
        if (static_cast<int>(i) != index && other != nullptr && other->IsVisible())
            other->OnMouseMove(GUI_MOUSE_AWAY, GUI_MOUSE_AWAY);
    }
}

void CGUISystem::HideForm(ResourceHandle form, bool fade)
{
    if (!NamesLoadedForm(form)) return;
    CForm* f = m_forms[form.index];
    f->ClearCapture();
    // An invisible form has nothing to fade: it is only taken off the lists.
    if (fade && f->IsVisible() && f->GetLeadOutLength() > 0.0f) {
        if (FadeRunning()) CloseFormNow(m_fadingForm);
        if (!NamesLoadedForm(form)) return;  // a hover callback unloaded it
        m_fadingForm = ResourceHandle(form.index, true);
        m_fadeCountdown = f->GetLeadOutLength();
        f->Hide();
        return;
    }
    // Without a fade a form with a lead-out goes at once as well: closing it
    // alone would leave it visible and taking keys for good.
    if (f->IsVisible() && f->GetLeadOutLength() > 0.0f) {
        if (f->GetLeadOutCountdown() <= 0.0f) f->Hide();
        if (!NamesLoadedForm(form)) return;  // a hide callback unloaded it
        CancelLeadOut(form.index);
    }
    CloseFormNow(form);
}

void CGUISystem::CloseFormNow(ResourceHandle form)
{
    if (!NamesLoadedForm(form)) return;
    CForm* f = m_forms[form.index];
    f->ClearCapture();
    RemoveFromZOrder(form.index);
    RemoveModal(form.index);
    if (!(f->GetLeadOutLength() > 0.0f)) f->Hide();
    OnMouseMove();
}

void CGUISystem::ActivateForm(CForm* form)
{
    CForm* active = m_order->GetActive();
    if (form == nullptr || form == active) return;
    const int index = GetFormIndex(form);
    if (index < 0) return;
    if (active != nullptr) active->ClearCapture();
    m_order->SetActive(form);
    BringToFront(index);
}

void CGUISystem::DeactivateForm(CForm* form)
{
    if (form == nullptr || form != m_order->GetActive()) return;
    form->ClearCapture();
    m_order->SetActive(nullptr);
}

void CGUISystem::Update(float step)
{
    if (m_pointerHideDelay > 0.0f && m_pointerCountdown >= 0.0f) m_pointerCountdown -= step;
    m_pointers->Update(step);
    for (size_t i = 0; i < m_forms.size(); ++i) {
        CForm* form = m_forms[i];
        if (form != nullptr && form->IsVisible()) form->Update(step);
    }
    if (m_fadeCountdown > 0.0f) {
        m_fadeCountdown -= step;
        if (m_fadeCountdown <= 0.0f) {
            m_fadeCountdown = 0.0f;
            const ResourceHandle fading = m_fadingForm;
            m_fadingForm = ResourceHandle(-1, false);
            if (NamesLoadedForm(fading)) CloseFormNow(fading);
        }
    }
}
