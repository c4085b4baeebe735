// CMessageBox: a form with a title, five lines, four buttons and three
// icons, filled, centred and shown modal, and answered through its result
// callback.
#include "gui/MessageBox.h"

#include "engine/Log.h"
#include "gui/Form.h"
#include "gui/GUISystem.h"
#include "gui/controls/Label.h"

// An index of -1 marks that no form is loaded.
CMessageBox::CMessageBox(CGUISystem* gui) : m_gui(gui), m_form(-1, false), m_callback(nullptr) {}

bool CMessageBox::Load(const char* file)
{
    // Unloading first means a failed load leaves the box with no form, not the old one.
    Unload();
    m_form = m_gui->LoadForm(file);
    // Any negative index from LoadForm is stored as the same (-1, false) handle that Unload
    // leaves.
    if (m_form.index < 0) m_form = ResourceHandle(-1, false);
    return m_form.index >= 0;
}

void CMessageBox::Unload()
{
    if (m_form.index >= 0) {
        ResourceHandle old = m_form;
        m_gui->UnloadForm(old);
    }
    // The handle is reset whether or not a form was there.
    m_form = ResourceHandle(-1, false);
}

CControl* CMessageBox::Control(const char* name) const
{
    // With no form loaded the lookup uses index -1; when that yields null, so does this.
    CForm* form = m_gui->GetForm(m_form.index);
    if (form == nullptr) return nullptr;
    // Looked up quietly: icons may be missing without a message.
    for (size_t i = 0; i < form->GetControlCount(); ++i) {
        CControl* control = form->GetControlAt(i);
        // The first control with the name wins.
        if (control->GetName() == name) return control;
    }
    return nullptr;
}

bool CMessageBox::Show(MessageBoxCallback callback, int buttons, int icon, const char* title,
                       const char* const lines[MESSAGE_BOX_LINES])
{
    if (m_gui->GetForm(m_form.index) == nullptr) {
        WriteLogEntry(LOG_ERROR, 2, "CGUISystem: User asked for a Message box before valid form was loaded.\n");
        return false;
    }
    m_callback = callback;

    if (CLabel* label = dynamic_cast<CLabel*>(Control("Title"))) label->SetText(title ? title : "");
    const char* lineNames[MESSAGE_BOX_LINES] = {"Line1", "Line2", "Line3", "Line4", "Line5"};
    for (int i = 0; i < MESSAGE_BOX_LINES; ++i) {
        if (lines[i] == nullptr) continue;
        if (CLabel* label = dynamic_cast<CLabel*>(Control(lineNames[i]))) label->SetText(lines[i]);
    }

    struct ButtonEntry {
        const char* name;
        ControlCallback callback;
        const char* missing;
    };
    // Every button is wired to its GUI system handler. A missing one stops Show after the earlier
    // buttons already have their callbacks.
    const ButtonEntry entries[4] = {
        {"Yes", CGUISystem::OnMessageBoxYes, "CGUISytem: message box error; No 'Yes' button"},
        {"No", CGUISystem::OnMessageBoxNo, "CGUISytem: message box error; No 'No' button"},
        {"Cancel", CGUISystem::OnMessageBoxCancel, "CGUISytem: message box error; No 'Cancel' button"},
        {"Ok", CGUISystem::OnMessageBoxOk, "CGUISytem: message box error; No 'Ok' button"},
    };
    CControl* found[4] = {};
    for (int i = 0; i < 4; ++i) {
        found[i] = Control(entries[i].name);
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
    // Button sets outside 1..3 leave the buttons as the form or the last Show left them. buttons=2
    // picks row 1, which turns on Yes, No and Cancel and hides Ok.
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

    CControl* emark = Control("EMark");
    CControl* qmark = Control("QMark");
    CControl* stop = Control("Stop");
    // MSGBOX_ICON_NONE hides all three icons. An out-of-range icon, or a missing icon control,
    // leaves them untouched.
    if (emark && qmark && stop && icon >= MSGBOX_ICON_EXCLAMATION && icon <= MSGBOX_ICON_NONE) {
        emark->SetVisible(icon == MSGBOX_ICON_EXCLAMATION);
        qmark->SetVisible(icon == MSGBOX_ICON_QUESTION);
        stop->SetVisible(icon == MSGBOX_ICON_STOP);
    }

    m_gui->ShowFormCentred(m_form);
    return true;
}

void CMessageBox::Hide()
{
    if (m_form.index < 0) {
        WriteLogEntry(LOG_ERROR, 2,
                      "CGUISystem: User tried to hide a Message box before valid form was loaded.\n");
        return;
    }
    CForm* form = m_gui->GetForm(m_form.index);
    if (form == nullptr) return;
    // The box leaves the modal list and drops its capture before it is hidden.
    m_gui->RemoveModal(m_form.index);
    form->ClearCapture();
    form->Hide();
}

void CMessageBox::Answer(int event, int result)
{
    // Events other than clicks are ignored. Hiding before the callback lets the callback show a
    // new box that stays up.
    if (event != EVENT_CLICKED) return;
    Hide();
    if (m_callback) m_callback(result);
}
