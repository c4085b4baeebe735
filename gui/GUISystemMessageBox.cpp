// The GUI system's message box: a form with a title, five lines, four
// buttons and three icons, filled, centred and shown modal, and answered
// through its result callback.
#include "gui/GUISystem.h"

#include "engine/Log.h"
#include "gui/Form.h"
#include "gui/controls/Label.h"
#include "render/Renderer.h"

// The old box is unloaded first so its slot is free; since LoadForm takes the lowest empty slot,
// the new box may land in the same slot.
bool CGUISystem::LoadMessageBox(const char* file)
{
    if (m_messageBoxForm.index >= 0) {
        ResourceHandle old = m_messageBoxForm;
        UnloadForm(old);
    }
    m_messageBoxForm = LoadForm(file);
    // LoadForm returns {-1, true} for a null name; this turns every negative index into {-1,
    // false}, so a null name and a failed load look alike.
    if (m_messageBoxForm.index < 0) m_messageBoxForm = ResourceHandle(-1, false);
    return m_messageBoxForm.index >= 0;
}

// Exact-name search, first match wins, with no log entry.
CControl* CGUISystem::MessageBoxControl(const char* name) const
{
    CForm* form = GetForm(m_messageBoxForm.index);
    if (form == nullptr) return nullptr;
    // Looked up quietly: icons may be missing without a message.
    for (size_t i = 0; i < form->GetControlCount(); ++i) {
        CControl* control = form->GetControlAt(i);
        if (control->GetName() == name) return control;
    }
    return nullptr;
}

bool CGUISystem::ShowMessageBox(MessageBoxCallback callback, int buttons, int icon, const char* title,
                                const char* line1, const char* line2, const char* line3, const char* line4,
                                const char* line5)
{
    if (!NamesLoadedForm(m_messageBoxForm)) {
        WriteLogEntry(LOG_ERROR, 2, "CGUISystem: User asked for a Message box before valid form was loaded.\n");
        return false;
    }
    // The callback is replaced before the buttons are checked, so a false return for a missing
    // button still leaves it set.
    m_messageBoxCallback = callback;

    // Only labels take text; a control of another type with that name is left unchanged. A null
    // line keeps the text of the previous box.
    if (CLabel* label = dynamic_cast<CLabel*>(MessageBoxControl("Title"))) label->SetText(title ? title : "");
    const char* lines[5] = {line1, line2, line3, line4, line5};
    const char* lineNames[5] = {"Line1", "Line2", "Line3", "Line4", "Line5"};
    for (int i = 0; i < 5; ++i) {
        if (lines[i] == nullptr) continue;
        if (CLabel* label = dynamic_cast<CLabel*>(MessageBoxControl(lineNames[i]))) label->SetText(lines[i]);
    }

    struct ButtonEntry {
        const char* name;
        ControlCallback callback;
        const char* missing;
    };
    // All four buttons must exist even when the chosen set shows fewer; each gets its answer
    // handler with a null user pointer.
    const ButtonEntry entries[4] = {
        {"Yes", OnMessageBoxYes, "CGUISytem: message box error; No 'Yes' button"},
        {"No", OnMessageBoxNo, "CGUISytem: message box error; No 'No' button"},
        {"Cancel", OnMessageBoxCancel, "CGUISytem: message box error; No 'Cancel' button"},
        {"Ok", OnMessageBoxOk, "CGUISytem: message box error; No 'Ok' button"},
    };
    CControl* found[4] = {};
    for (int i = 0; i < 4; ++i) {
        found[i] = MessageBoxControl(entries[i].name);
        if (found[i] == nullptr) {
            WriteLogEntry(LOG_ERROR, 2, "%s", entries[i].missing);
            return false;
        }
        found[i]->SetCallback(entries[i].callback, nullptr);
    }

    // Yes, No, Cancel, Ok switched on per button set.
    static const bool BUTTON_SETS[3][4] = {
        {true, true, false, false},
        {true, true, true, false},
        {false, false, false, true},
    };
    // Row buttons - 1 of the table is used; buttons that are switched off are also hidden. A value
    // outside the range leaves the buttons as the previous box set them.
    if (buttons >= MSGBOX_YESNO && buttons <= MSGBOX_OK) {
        for (int i = 0; i < 4; ++i) {
            const bool on = BUTTON_SETS[buttons - 1][i];
            if (on)
                found[i]->Enable();
            else
                found[i]->Disable();
            found[i]->SetVisible(on);
        }
    }

    CControl* emark = MessageBoxControl("EMark");
    CControl* qmark = MessageBoxControl("QMark");
    CControl* stop = MessageBoxControl("Stop");
    // Icons change only when all three exist; an in-range value matching none of them hides all
    // three.
    if (emark && qmark && stop && icon >= MSGBOX_ICON_EXCLAMATION && icon <= MSGBOX_ICON_NONE) {
        emark->SetVisible(icon == MSGBOX_ICON_EXCLAMATION);
        qmark->SetVisible(icon == MSGBOX_ICON_QUESTION);
        stop->SetVisible(icon == MSGBOX_ICON_STOP);
    }

    // Layout coordinates: 1024 wide at scale 2 with a 200-wide form gives 1024/2/2 - 100 = 156,
    // which ShowFormAt scales to 312, so the 400-pixel form spans 312 to 712 around 512.
    int x = 0;
    int y = 0;
    if (RendererInstance != nullptr) {
        const float w = static_cast<float>(RendererInstance->GetScreenWidth());
        const float h = static_cast<float>(RendererInstance->GetScreenHeight());
        x = static_cast<int>(w / m_scale / 2.0f - GetFormWidth(m_messageBoxForm) / 2.0f);
        y = static_cast<int>(h / m_scale / 2.0f - GetFormHeight(m_messageBoxForm) / 2.0f);
    }
    // Shown modal, so it gets presses ahead of every other form; a running fade delays it by the
    // fading form's lead-out.
    ShowFormAt(m_messageBoxForm, x, y, true);
    return true;
}

void CGUISystem::HideMessageBox()
{
    // Only the index is tested here; a slot that has since been emptied returns below without a
    // log entry.
    if (m_messageBoxForm.index < 0) {
        WriteLogEntry(LOG_ERROR, 2,
                      "CGUISystem: User tried to hide a Message box before valid form was loaded.\n");
        return;
    }
    CForm* form = GetForm(m_messageBoxForm.index);
    if (form == nullptr) return;
    // The box leaves the modal list but stays in the drawing order, where Render skips it once it
    // is hidden.
    RemoveModal(m_messageBoxForm.index);
    form->ClearCapture();
    form->Hide();
}

void CGUISystem::MessageBoxAnswer(CControl*, int event, int result)
{
    // Only clicks answer. The box is hidden before the callback runs, so the callback may show
    // another box.
    if (event != EVENT_CLICKED) return;
    HideMessageBox();
    if (m_messageBoxCallback) m_messageBoxCallback(result);
}

// The four handlers differ only in the result they pass on, and they reach the system through
// GUISystemInstance.
void CGUISystem::OnMessageBoxYes(CControl* control, int event, void*)
{
    if (GUISystemInstance) GUISystemInstance->MessageBoxAnswer(control, event, MSGBOX_RESULT_YES);
}

void CGUISystem::OnMessageBoxNo(CControl* control, int event, void*)
{
    if (GUISystemInstance) GUISystemInstance->MessageBoxAnswer(control, event, MSGBOX_RESULT_NO);
}

void CGUISystem::OnMessageBoxCancel(CControl* control, int event, void*)
{
    if (GUISystemInstance) GUISystemInstance->MessageBoxAnswer(control, event, MSGBOX_RESULT_CANCEL);
}

void CGUISystem::OnMessageBoxOk(CControl* control, int event, void*)
{
    if (GUISystemInstance) GUISystemInstance->MessageBoxAnswer(control, event, MSGBOX_RESULT_OK);
}
