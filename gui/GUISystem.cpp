// CGUISystem, its lifetime and its tables: construction and destruction,
// the GUI file (search paths, fonts, styles, pointers, text cursors,
// predefines, the message box and the file dialog), the form slots with
// their handles, the lookups of forms and controls, the GUI scale and the
// free wrappers. The other concerns live beside it: GUISystemDisplay.cpp
// (showing, hiding, fades, the drawing order and the modal list),
// GUISystemInput.cpp (routing of window messages) and GUISystemRender.cpp
// (drawing), with the objects that hold a concern's own state: CFormOrder
// (FormOrder.cpp), CMessageBox (MessageBox.cpp), CFileDialog
// (FileDialog.cpp) and CGUIPointers (GUIPointers.cpp).
#include "gui/GUISystem.h"

#include "gui/FileDialog.h"

#include <tinyxml.h>  // Required for: TiXmlDocument, TiXmlElement

#include "engine/Log.h"
#include "gui/Form.h"
#include "gui/FormHost.h"
#include "gui/FormOrder.h"
#include "gui/GUIPointers.h"
#include "gui/controls/EditLine.h"
#include "render/GraphicsManager.h"
#include "render/MainWindow.h"

// The first CGUISystem constructed claims this pointer and the form host; the free wrappers and
// static callbacks below reach the GUI only through it and do nothing while it is null.
CGUISystem* GUISystemInstance = nullptr;
bool MouseOutsideClient = false;

namespace {

// Each forwards to whichever system holds GUISystemInstance, not to the system that loaded the
// form; with no instance, the request is dropped.
void HostActivateForm(CForm* form)
{
    if (GUISystemInstance) GUISystemInstance->ActivateForm(form);
}

void HostDeactivateForm(CForm* form)
{
    if (GUISystemInstance) GUISystemInstance->DeactivateForm(form);
}

void HostSetPointer(const std::string& name)
{
    if (GUISystemInstance) GUISystemInstance->SetPointer(name);
}

const FormHost GUI_FORM_HOST = {HostActivateForm, HostDeactivateForm, HostSetPointer};

}  // namespace

CGUISystem::CGUISystem()
    : m_order(new CFormOrder()),
      m_pointers(new CGUIPointers()),
      m_messageBox(new CMessageBox(this)),
      m_fileDialog(new CFileDialog(this)),
      m_mouseX(GUI_MOUSE_START),
      m_mouseY(GUI_MOUSE_START),
      m_document(new TiXmlDocument()),
      m_fadingForm(-1, false),
      m_fadeCountdown(0.0f)
{
    // Only the first live instance registers itself; a later one keeps its own tables, but host
    // requests and free-wrapper calls still go to the first.
    if (GUISystemInstance == nullptr) {
        GUISystemInstance = this;
        SetFormHost(&GUI_FORM_HOST);
    }
}

CGUISystem::~CGUISystem()
{
    if (GUISystemInstance == this)
        if (CMainWindow* window = CMainWindow::GetInstance()) window->RemoveMessageHook(MessageHook);

    // The message box and file dialog unload before the slot loop; every remaining form then goes
    // through CForm::Destroy, which defers deletion for a form still inside one of its own
    // dispatches.
    m_messageBox->Unload();
    m_fileDialog->UnloadFileDialog();
    for (CForm*& form : m_forms) {
        CForm::Destroy(form);
        form = nullptr;
    }
    // Without this, the order lists and the fade handle would still name slots that now hold null.
    m_order->Clear();
    m_fadingForm = ResourceHandle(-1, false);

    m_pointers->Clear();

    // The registry is shared: only the one instance owns it. Fonts and
    // styles go only after every image made from them.
    if (GUISystemInstance == this) {
        GUISystemInstance = nullptr;
        SetFormHost(nullptr);
        IGraphicsManager::Shutdown();
    }
    // The parsed GUI document is released after the pointers and text cursors that were loaded
    // from its elements.
    CloseArchiveFile(m_guiFile);
    m_document.reset();
}

// Resets the current pointer and text cursor to 0 and hooks window messages when a main window
// exists. It then returns the result of LoadGUI: 1 on success, -1 on failure.
int CGUISystem::Init(const char* guiFile)
{
    WriteLogEntry(LOG_PROGRESS, 1, "Initialising the GUI.\n");
    WriteLogEntry(LOG_PROGRESS, 1, "Registering MSG Proc...");
    m_pointers->ResetCurrent();
    if (CMainWindow* window = CMainWindow::GetInstance()) window->AddMessageHook(MessageHook);
    WriteLogEntry(LOG_PROGRESS, 1, "OK\n");
    return LoadGUI(guiFile);
}

int CGUISystem::LoadGUI(const char* guiFile)
{
    WriteLogEntry(LOG_PROGRESS, 1, "Loading the GUI System:\n");
    // A null name and an unreadable file give the same log line and -1; a document without a GUI
    // root also gives -1.
    if (guiFile == nullptr || !LoadXmlDocument(m_guiFile, *m_document, guiFile)) {
        WriteLogEntry(LOG_ERROR, 2, "Failed to locate the GUI system file!");
        return -1;
    }
    TiXmlElement* root = m_document->FirstChildElement("GUI");
    if (root == nullptr) {
        WriteLogEntry(LOG_ERROR, 2, "Failed to load the GUI system!");
        return -1;
    }

    // Each section is optional: a missing one is skipped and still logged as OK, so only the file
    // or the GUI root can fail the load.
    TiXmlElement* general = root->FirstChildElement("General");
    TiXmlElement* paths = root->FirstChildElement("TPaths");
    TiXmlElement* fonts = root->FirstChildElement("Fonts");
    TiXmlElement* styles = root->FirstChildElement("Styles");
    TiXmlElement* pointers = root->FirstChildElement("Pointers");
    TiXmlElement* cursors = root->FirstChildElement("Cursors");
    TiXmlElement* predefines = root->FirstChildElement("Predefines");

    WriteLogEntry(LOG_PROGRESS, 1, "Paths...");
    // Path and Font entries without their attribute are skipped with no log line, unlike
    // predefines without a name, which log an error.
    if (paths) {
        for (TiXmlElement* e = paths->FirstChildElement("Path"); e; e = e->NextSiblingElement("Path"))
            if (const char* name = e->Attribute("name")) AddSearchPath(name);
    }
    WriteLogEntry(LOG_PROGRESS, 1, "OK\n");

    WriteLogEntry(LOG_PROGRESS, 1, "Fonts...");
    if (fonts) {
        for (TiXmlElement* e = fonts->FirstChildElement("Font"); e; e = e->NextSiblingElement("Font"))
            if (const char* file = e->Attribute("file")) IGraphicsManager::AddFont(file);
    }
    WriteLogEntry(LOG_PROGRESS, 1, "OK\n");

    WriteLogEntry(LOG_PROGRESS, 1, "Styles...");
    if (styles) {
        for (TiXmlElement* e = styles->FirstChildElement("Style"); e; e = e->NextSiblingElement("Style"))
            IGraphicsManager::AddStyle(e);
    }
    WriteLogEntry(LOG_PROGRESS, 1, "OK\n");

    WriteLogEntry(LOG_PROGRESS, 1, "Pointers...");
    if (pointers) {
        // Pointers and cursors keep GUI-file order, which gives the indices that SetPointer and
        // ShowTextCursor select; pointer 0 is the first Pointer element.
        for (TiXmlElement* e = pointers->FirstChildElement("Pointer"); e; e = e->NextSiblingElement("Pointer")) {
            m_pointers->AddPointer(e);
        }
    }
    WriteLogEntry(LOG_PROGRESS, 1, "OK\n");

    WriteLogEntry(LOG_PROGRESS, 1, "Cursors...");
    if (cursors) {
        for (TiXmlElement* e = cursors->FirstChildElement("Cursor"); e; e = e->NextSiblingElement("Cursor")) {
            m_pointers->AddTextCursor(e);
        }
    }
    WriteLogEntry(LOG_PROGRESS, 1, "OK\n");

    WriteLogEntry(LOG_PROGRESS, 1, "Predefines...");
    if (predefines) {
        for (TiXmlElement* e = predefines->FirstChildElement("Predefine"); e;
             e = e->NextSiblingElement("Predefine")) {
            const char* name = e->Attribute("name");
            if (name == nullptr) {
                WriteLogEntry(LOG_ERROR, 2, "CGUISystem::CStyle : Cannot create a predefine with no name!");
                continue;
            }
            IGraphicsManager::AddPredefine(name, e);
        }
    }
    WriteLogEntry(LOG_PROGRESS, 1, "OK\n");

    // The results of these two loads are not checked, so LoadGUI returns 1 even when the message
    // box or the file dialog fails to load.
    if (general) {
        if (TiXmlElement* box = general->FirstChildElement("MessageBox"))
            if (const char* file = box->Attribute("file")) LoadMessageBox(file);
        if (TiXmlElement* dialog = general->FirstChildElement("FileDialog"))
            if (const char* file = dialog->Attribute("file")) LoadFileDialog(file);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Form table

ResourceHandle CGUISystem::LoadForm(const char* file)
{
    // A null file name gives index -1 marked valid, while a form that fails to load gives -1
    // marked invalid.
    WriteLogEntry(LOG_PROGRESS, 1, "Loading Form: %s:\n", file ? file : "");
    if (file == nullptr) return ResourceHandle(-1, true);

    CForm* form = new CForm();
    // A failed Load leaves a partly built form, which CForm::Load leaves to the caller to delete;
    // Destroy does that here.
    if (!form->Load(file)) {
        WriteLogEntry(LOG_ERROR, 2, "Failed to load form : %s\n", file);
        CForm::Destroy(form);
        return ResourceHandle(-1, false);
    }
    int slot = -1;
    // The lowest free slot is reused before the table grows: slots {A, null, B} put the new form
    // in slot 1, while {A, B} append it as slot 2.
    for (size_t i = 0; i < m_forms.size(); ++i) {
        if (m_forms[i] == nullptr) {
            slot = static_cast<int>(i);
            break;
        }
    }
    if (slot < 0) {
        slot = static_cast<int>(m_forms.size());
        m_forms.push_back(form);
    } else {
        m_forms[slot] = form;
    }
    // The new form goes on top of the drawing order without becoming active, and is scaled at once
    // to match a scale set before it loaded.
    m_order->Append(slot);
    if (m_scale != 1.0f) form->Scale(m_scale);
    return ResourceHandle(slot, true);
}

// Removes the slot from the drawing order, the modal list, the fade and the active form, and
// empties the slot before Destroy, so the table never names a form that is deleted or awaiting
// deletion.
void CGUISystem::UnloadSlot(int index)
{
    RemoveFromZOrder(index);
    RemoveModal(index);
    // The fade is cancelled because the next LoadForm may reuse this slot for another form.
    if (m_fadingForm.index == index) {
        m_fadingForm = ResourceHandle(-1, false);
        m_fadeCountdown = 0.0f;
    }
    CForm* form = m_forms[index];
    m_forms[index] = nullptr;
    m_order->Forget(form);
    CForm::Destroy(form);
}

void CGUISystem::UnloadForm(ResourceHandle& form)
{
    // An invalid or out-of-range handle returns unchanged; an in-range one is marked invalid even
    // when its slot was already empty.
    if (!form.valid || form.index < 0 || form.index >= GetSlotCount()) return;
    if (m_forms[form.index] != nullptr) UnloadSlot(form.index);
    form.valid = false;
}

// Only the index is checked, not the valid flag, so an old handle whose slot was reused names the
// new form.
bool CGUISystem::NamesLoadedForm(ResourceHandle form) const { return GetForm(form.index) != nullptr; }

CForm* CGUISystem::GetForm(int index) const
{
    if (index < 0 || index >= GetSlotCount()) return nullptr;
    return m_forms[index];
}

int CGUISystem::GetFormWidth(ResourceHandle form) const
{
    const CForm* f = GetForm(form.index);
    // An unknown handle reports 1, not 0; the size is the one computed at load, before any
    // scaling.
    return f ? f->GetLoadedWidth() : 1;
}

int CGUISystem::GetFormHeight(ResourceHandle form) const
{
    const CForm* f = GetForm(form.index);
    return f ? f->GetLoadedHeight() : 1;
}

int CGUISystem::GetFormIndex(const CForm* form) const
{
    if (form == nullptr) return -1;
    // Linear search by pointer; returns -1 for null and for a form not in the table.
    for (size_t i = 0; i < m_forms.size(); ++i)
        if (m_forms[i] == form) return static_cast<int>(i);
    return -1;
}

CControl* CGUISystem::GetControl(const char* formName, const char* controlName)
{
    const std::string form = formName ? formName : "";
    const std::string control = controlName ? controlName : "";
    // Only the first loaded form with a matching name is searched; if it lacks the control, the
    // result is null and later forms with the same name are not tried.
    for (CForm* f : m_forms) {
        if (f != nullptr && f->GetName() == form) return f->GetControl(control);
    }
    // The table is empty only before any form has loaded; emptied slots keep it non-empty, so that
    // case logs the not-found message.
    if (m_forms.empty()) {
        WriteLogEntry(LOG_ERROR, 2,
                      "CGUISystem: User requested control pointer without any loaded forms. (Form: \"%s\", "
                      "Control: \"%s\")\n",
                      form.c_str(), control.c_str());
    } else {
        WriteLogEntry(LOG_ERROR, 2,
                      "CGUISystem: Requested form not found, NULL pointer returned. (Form: \"%s\", Control: "
                      "\"%s\")\n",
                      form.c_str(), control.c_str());
    }
    return nullptr;
}

bool CGUISystem::SetControlCallback(const char* formName, const char* controlName, ControlCallback callback, void* user)
{
    CControl* control = GetControl(formName, controlName);
    if (control == nullptr) return false;
    // A null callback leaves the control unchanged but still returns true, because the control
    // exists.
    if (callback != nullptr) control->SetCallback(callback, user);
    return true;
}

void CGUISystem::SetScale(float scale)
{
    // The factor is stored so that LoadForm applies it to forms loaded later, and each existing
    // form and pointer is scaled by it now.
    m_scale = scale;
    for (CForm* form : m_forms)
        if (form) form->Scale(scale);
    m_pointers->Rescale(scale);
}

bool CGUISystem::LoadFileDialog(const char* file)
{
    return m_fileDialog->LoadFileDialog(file);
}

ResourceHandle CGUISystem::GetFileDialogForm() const
{
    return m_fileDialog->GetForm();
}

// ---------------------------------------------------------------------------
// Message box (MessageBox.cpp)

bool CGUISystem::LoadMessageBox(const char* file) { return m_messageBox->Load(file); }

bool CGUISystem::ShowMessageBox(MessageBoxCallback callback, int buttons, int icon, const char* title,
                                const char* line1, const char* line2, const char* line3, const char* line4,
                                const char* line5)
{
    // The five line arguments are gathered into an array of MESSAGE_BOX_LINES entries for
    // CMessageBox::Show.
    const char* const lines[MESSAGE_BOX_LINES] = {line1, line2, line3, line4, line5};
    return m_messageBox->Show(callback, buttons, icon, title, lines);
}

void CGUISystem::HideMessageBox() { m_messageBox->Hide(); }

ResourceHandle CGUISystem::GetMessageBoxForm() const { return m_messageBox->GetForm(); }

MessageBoxCallback CGUISystem::GetMessageBoxCallback() const { return m_messageBox->GetCallback(); }

// Each button callback forwards the control event with its fixed result to the message box of the
// registered instance; with no instance, it does nothing.
void CGUISystem::OnMessageBoxYes(CControl*, int event, void*)
{
    if (GUISystemInstance) GUISystemInstance->m_messageBox->Answer(event, MSGBOX_RESULT_YES);
}

void CGUISystem::OnMessageBoxNo(CControl*, int event, void*)
{
    if (GUISystemInstance) GUISystemInstance->m_messageBox->Answer(event, MSGBOX_RESULT_NO);
}

void CGUISystem::OnMessageBoxCancel(CControl*, int event, void*)
{
    if (GUISystemInstance) GUISystemInstance->m_messageBox->Answer(event, MSGBOX_RESULT_CANCEL);
}

void CGUISystem::OnMessageBoxOk(CControl*, int event, void*)
{
    if (GUISystemInstance) GUISystemInstance->m_messageBox->Answer(event, MSGBOX_RESULT_OK);
}

// ---------------------------------------------------------------------------
// Pointers and text cursors (GUIPointers.cpp)

void CGUISystem::SetPointer(const std::string& name) { m_pointers->SetPointer(name); }

void CGUISystem::MovePointers() { m_pointers->MoveTo(m_mouseX, m_mouseY); }

void CGUISystem::ShowTextCursor(CEditLine* line)
{
    // A null edit line is ignored; CGUIPointers picks the text cursor from the line's names.
    if (line != nullptr) m_pointers->ShowTextCursor(*line);
}

// The line is not consulted: whichever text cursor is current is deactivated.
void CGUISystem::HideTextCursor(CEditLine*) { m_pointers->HideTextCursor(); }

int CGUISystem::GetCurrentPointer() const { return m_pointers->GetCurrentPointer(); }

int CGUISystem::GetCurrentTextCursor() const { return m_pointers->GetCurrentTextCursor(); }

const std::vector<CMousePointer*>& CGUISystem::GetPointers() const { return m_pointers->GetPointers(); }

const std::vector<CTextCursor*>& CGUISystem::GetTextCursors() const { return m_pointers->GetTextCursors(); }

// ---------------------------------------------------------------------------
// Free functions

CGUISystem* GetGUISystem() { return GUISystemInstance; }

// Without a GUI system this wrapper returns a default ResourceHandle; the wrappers below simply do
// nothing.
ResourceHandle GUILoadForm(const char* file)
{
    CGUISystem* gui = GetGUISystem();
    return gui != nullptr ? gui->LoadForm(file) : ResourceHandle();
}

void GUIShowForm(ResourceHandle form)
{
    if (CGUISystem* gui = GetGUISystem()) gui->ShowForm(form);
}

void GUIShowFormAt(ResourceHandle form, int x, int y, bool modal)
{
    if (CGUISystem* gui = GetGUISystem()) gui->ShowFormAt(form, x, y, modal);
}

void GUIHideForm(ResourceHandle form, bool fade)
{
    if (CGUISystem* gui = GetGUISystem()) gui->HideForm(form, fade);
}

void GUIDrawText(const char* fontName, int x, int y, uint32_t colour, const char* text, float scale)
{
    if (CGUISystem* gui = GetGUISystem()) gui->DrawGUIText(fontName, x, y, colour, text, scale);
}

namespace {

CEditLine* FindEditLine(const char* formName, const char* controlName)
{
    CGUISystem* gui = GetGUISystem();
    if (gui == nullptr) return nullptr;
    // dynamic_cast gives null when the named control exists but is not an edit line, so both
    // edit-line wrappers then return false.
    return dynamic_cast<CEditLine*>(gui->GetControl(formName, controlName));
}

}  // namespace

bool GetEditLineText(const char* formName, const char* controlName, std::string& text)
{
    CEditLine* line = FindEditLine(formName, controlName);
    if (line == nullptr) return false;
    text = line->m_text;
    return true;
}

bool SetEditLineText(const char* formName, const char* controlName, const std::string& text)
{
    CEditLine* line = FindEditLine(formName, controlName);
    if (line == nullptr) return false;
    // The text is written directly to the member, so RebuildText follows to bring the line's
    // derived state in line with the new text.
    line->m_text = text;
    line->RebuildText();
    return true;
}
