#include "gui/GUISystem.h"

#include "gui/FileDialog.h"

#include <tinyxml.h>  // Required for: TiXmlDocument, TiXmlElement

#include "engine/Log.h"
#include "gui/Form.h"
#include "gui/FormHost.h"
#include "gui/Image.h"
#include "gui/MousePointer.h"
#include "gui/TextCursor.h"
#include "gui/controls/EditLine.h"
#include "gui/controls/Label.h"
#include "render/GraphicsManager.h"
#include "render/MainWindow.h"
#include "render/Renderer.h"
#include "render/SpriteRenderStates.h"

CGUISystem* GUISystemInstance = nullptr;
bool MouseOutsideClient = false;

namespace {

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

void RemoveFirst(std::vector<int>& list, int value)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

}  // namespace

CGUISystem::CGUISystem()
    : m_messageBoxCallback(nullptr),
      m_activeForm(nullptr),
      m_messageBoxForm(-1, false),
      m_fileDialog(new CFileDialog(this)),
      m_currentPointer(0),
      m_currentTextCursor(0),
      m_mouseX(GUI_MOUSE_START),
      m_mouseY(GUI_MOUSE_START),
      m_document(new TiXmlDocument()),
      m_fadingForm(-1, false),
      m_fadeCountdown(0.0f)
{
    if (GUISystemInstance == nullptr) {
        GUISystemInstance = this;
        SetFormHost(&GUI_FORM_HOST);
    }
}

CGUISystem::~CGUISystem()
{
    if (GUISystemInstance == this)
        if (CMainWindow* window = CMainWindow::GetInstance()) window->RemoveMessageHook(MessageHook);

    ResourceHandle box = m_messageBoxForm;
    UnloadForm(box);
    m_messageBoxForm = ResourceHandle(-1, false);
    m_fileDialog->UnloadFileDialog();
    for (CForm*& form : m_forms) {
        CForm::Destroy(form);
        form = nullptr;
    }
    m_zOrder.clear();
    m_modalForms.clear();
    m_activeForm = nullptr;
    m_fadingForm = ResourceHandle(-1, false);

    for (CMousePointer* pointer : m_pointers) delete pointer;
    m_pointers.clear();
    for (CTextCursor* cursor : m_textCursors) delete cursor;
    m_textCursors.clear();

    // The registry is shared: only the one instance owns it. Fonts and
    // styles go only after every image made from them.
    if (GUISystemInstance == this) {
        GUISystemInstance = nullptr;
        SetFormHost(nullptr);
        IGraphicsManager::Shutdown();
    }
    CloseArchiveFile(m_guiFile);
    m_document.reset();
}

int CGUISystem::Init(const char* guiFile)
{
    WriteLogEntry(LOG_PROGRESS, 1, "Initialising the GUI.\n");
    WriteLogEntry(LOG_PROGRESS, 1, "Registering MSG Proc...");
    m_currentPointer = 0;
    m_currentTextCursor = 0;
    if (CMainWindow* window = CMainWindow::GetInstance()) window->AddMessageHook(MessageHook);
    WriteLogEntry(LOG_PROGRESS, 1, "OK\n");
    return LoadGUI(guiFile);
}

int CGUISystem::LoadGUI(const char* guiFile)
{
    WriteLogEntry(LOG_PROGRESS, 1, "Loading the GUI System:\n");
    if (guiFile == nullptr || !LoadXmlDocument(m_guiFile, *m_document, guiFile)) {
        WriteLogEntry(LOG_ERROR, 2, "Failed to locate the GUI system file!");
        return -1;
    }
    TiXmlElement* root = m_document->FirstChildElement("GUI");
    if (root == nullptr) {
        WriteLogEntry(LOG_ERROR, 2, "Failed to load the GUI system!");
        return -1;
    }

    TiXmlElement* general = root->FirstChildElement("General");
    TiXmlElement* paths = root->FirstChildElement("TPaths");
    TiXmlElement* fonts = root->FirstChildElement("Fonts");
    TiXmlElement* styles = root->FirstChildElement("Styles");
    TiXmlElement* pointers = root->FirstChildElement("Pointers");
    TiXmlElement* cursors = root->FirstChildElement("Cursors");
    TiXmlElement* predefines = root->FirstChildElement("Predefines");

    WriteLogEntry(LOG_PROGRESS, 1, "Paths...");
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
        for (TiXmlElement* e = pointers->FirstChildElement("Pointer"); e; e = e->NextSiblingElement("Pointer")) {
            m_pointers.push_back(new CMousePointer());
            m_pointers.back()->Load(e);
        }
    }
    WriteLogEntry(LOG_PROGRESS, 1, "OK\n");

    WriteLogEntry(LOG_PROGRESS, 1, "Cursors...");
    if (cursors) {
        for (TiXmlElement* e = cursors->FirstChildElement("Cursor"); e; e = e->NextSiblingElement("Cursor")) {
            m_textCursors.push_back(new CTextCursor());
            m_textCursors.back()->Load(e);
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
    WriteLogEntry(LOG_PROGRESS, 1, "Loading Form: %s:\n", file ? file : "");
    if (file == nullptr) return ResourceHandle(-1, true);

    CForm* form = new CForm();
    if (!form->Load(file)) {
        WriteLogEntry(LOG_ERROR, 2, "Failed to load form : %s\n", file);
        CForm::Destroy(form);
        return ResourceHandle(-1, false);
    }
    int slot = -1;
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
    m_zOrder.push_back(slot);
    if (m_scale != 1.0f) form->Scale(m_scale);
    return ResourceHandle(slot, true);
}

void CGUISystem::UnloadSlot(int index)
{
    RemoveFromZOrder(index);
    RemoveModal(index);
    if (m_fadingForm.index == index) {
        m_fadingForm = ResourceHandle(-1, false);
        m_fadeCountdown = 0.0f;
    }
    CForm* form = m_forms[index];
    m_forms[index] = nullptr;
    if (m_activeForm == form) m_activeForm = nullptr;
    CForm::Destroy(form);
}

void CGUISystem::UnloadForm(ResourceHandle& form)
{
    if (!form.valid || form.index < 0 || form.index >= GetSlotCount()) return;
    if (m_forms[form.index] != nullptr) UnloadSlot(form.index);
    form.valid = false;
}

bool CGUISystem::NamesLoadedForm(ResourceHandle form) const { return GetForm(form.index) != nullptr; }

CForm* CGUISystem::GetForm(int index) const
{
    if (index < 0 || index >= GetSlotCount()) return nullptr;
    return m_forms[index];
}

int CGUISystem::GetFormWidth(ResourceHandle form) const
{
    const CForm* f = GetForm(form.index);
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
    for (size_t i = 0; i < m_forms.size(); ++i)
        if (m_forms[i] == form) return static_cast<int>(i);
    return -1;
}

CControl* CGUISystem::GetControl(const char* formName, const char* controlName)
{
    const std::string form = formName ? formName : "";
    const std::string control = controlName ? controlName : "";
    for (CForm* f : m_forms) {
        if (f != nullptr && f->GetName() == form) return f->GetControl(control);
    }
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
    if (callback != nullptr) control->SetCallback(callback, user);
    return true;
}

void CGUISystem::SetScale(float scale)
{
    m_scale = scale;
    for (CForm* form : m_forms)
        if (form) form->Scale(scale);
    for (CMousePointer* pointer : m_pointers) pointer->Rescale(scale);
    for (CTextCursor* cursor : m_textCursors) cursor->Rescale(scale);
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
// Display and fades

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

void CGUISystem::BringToFront(int index)
{
    RemoveFromZOrder(index);
    m_zOrder.push_back(index);
    if (CForm* form = GetForm(index)) m_activeForm = form;
}

void CGUISystem::RemoveFromZOrder(int index)
{
    CForm* form = GetForm(index);
    if (form != nullptr && form == m_activeForm) m_activeForm = nullptr;
    RemoveFirst(m_zOrder, index);
}

void CGUISystem::PushModal(int index)
{
    RemoveModal(index);
    m_modalForms.push_back(index);
}

void CGUISystem::RemoveModal(int index) { RemoveFirst(m_modalForms, index); }

bool CGUISystem::IsModal(int index) const
{
    for (int modal : m_modalForms)
        if (modal == index) return true;
    return false;
}

int CGUISystem::GetTopModal() const { return m_modalForms.empty() ? -1 : m_modalForms.back(); }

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
    if (form == nullptr || form == m_activeForm) return;
    const int index = GetFormIndex(form);
    if (index < 0) return;
    if (m_activeForm != nullptr) m_activeForm->ClearCapture();
    m_activeForm = form;
    BringToFront(index);
}

void CGUISystem::DeactivateForm(CForm* form)
{
    if (form == nullptr || form != m_activeForm) return;
    form->ClearCapture();
    m_activeForm = nullptr;
}

void CGUISystem::Update(float step)
{
    if (m_pointerHideDelay > 0.0f && m_pointerCountdown >= 0.0f) m_pointerCountdown -= step;
    for (CTextCursor* cursor : m_textCursors) cursor->Update(step);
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

// ---------------------------------------------------------------------------
// Input routing

LRESULT CGUISystem::MessageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (GUISystemInstance != nullptr) GUISystemInstance->HandleMessage({window, message, wParam, lParam});
    return 0;
}

void CGUISystem::HandleMessage(const GUIMessage& message)
{
    switch (message.message) {
    case WM_CHAR:
        OnChar(static_cast<unsigned char>(message.wParam & 0xFF));
        break;
    case WM_KEYUP:
        OnKeyUp(static_cast<unsigned char>(message.wParam & 0xFF));
        break;
    case WM_MOUSEMOVE: {
        const uint32_t packed = static_cast<uint32_t>(message.lParam);
        m_mouseX = static_cast<int>(packed & 0xFFFF);
        m_mouseY = static_cast<int>(static_cast<int32_t>(packed)) >> 16;
        MouseOutsideClient = false;
        CMainWindow::HideSystemCursor();
        OnMouseMove();
        break;
    }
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

void CGUISystem::OnMouseMove()
{
    m_pointerCountdown = m_pointerHideDelay;
    MovePointers();
    m_currentPointer = 0;

    const int topModal = GetTopModal();
    if (topModal >= 0) {
        CForm* modal = GetForm(topModal);
        if (modal != nullptr && modal->OnMouseMove(m_mouseX, m_mouseY)) return;
    }

    CForm* taker = nullptr;
    for (int i = static_cast<int>(m_zOrder.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(m_zOrder.size())) continue;  // a callback shortened the list
        const int slot = m_zOrder[i];
        CForm* form = GetForm(slot);
        if (form == nullptr || IsModal(slot) || !form->IsVisible()) continue;
        if (form->OnMouseMove(m_mouseX, m_mouseY)) {
            taker = form;
            break;
        }
    }
    if (taker == nullptr) return;
    for (size_t i = 0; i < m_forms.size(); ++i) {
        CForm* form = m_forms[i];
        if (form != nullptr && form != taker && form->IsVisible()) form->OnMouseMove(GUI_MOUSE_AWAY, GUI_MOUSE_AWAY);
    }
}

void CGUISystem::OnMouseDown()
{
    const int topModal = GetTopModal();
    if (topModal >= 0 && topModal < GetSlotCount()) {
        if (CForm* modal = m_forms[topModal]) modal->OnMouseDown(m_mouseX, m_mouseY);
        return;
    }
    // An active form that is no longer shown (a box that just closed) must
    // not answer a press a second time.
    CForm* asked = nullptr;
    if (m_activeForm != nullptr && m_activeForm->IsVisible()) {
        asked = m_activeForm;
        if (asked->OnMouseDown(m_mouseX, m_mouseY)) return;
    }
    // The active form has had its chance: asking it again would press its
    // controls twice.
    for (int i = static_cast<int>(m_zOrder.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(m_zOrder.size())) continue;
        const int slot = m_zOrder[i];
        CForm* form = GetForm(slot);
        if (form == nullptr || form == asked || IsModal(slot) || !form->IsVisible()) continue;
        if (form->OnMouseDown(m_mouseX, m_mouseY)) return;
    }
}

void CGUISystem::OnMouseUp()
{
    if (m_activeForm != nullptr) m_activeForm->OnMouseUp(m_mouseX, m_mouseY);
}

void CGUISystem::OnKeyUp(unsigned char key)
{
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

// ---------------------------------------------------------------------------
// Drawing

void CGUISystem::Render()
{
    CRenderer* renderer = RendererInstance;
    if (renderer == nullptr) return;
    renderer->PushStates();
    renderer->ResetStates();
    SetSpriteRenderStates(*renderer);

    for (size_t i = 0; i < m_zOrder.size(); ++i) {
        const int slot = m_zOrder[i];
        CForm* form = GetForm(slot);
        if (form == nullptr || IsModal(slot) || !form->IsVisible()) continue;
        form->Render();
    }
    for (size_t i = 0; i < m_modalForms.size(); ++i)
        if (CForm* form = GetForm(m_modalForms[i])) form->Render();

    if (m_pointerShown && !MouseOutsideClient && m_pointerCountdown >= 0.0f && m_currentPointer >= 0 &&
        m_currentPointer < static_cast<int>(m_pointers.size()))
        m_pointers[m_currentPointer]->Render();

    if (!m_textCursors.empty() && static_cast<unsigned>(m_currentTextCursor) < m_textCursors.size())
        m_textCursors[m_currentTextCursor]->Render();

    renderer->PopStates();
}

void CGUISystem::DrawGUIText(const char* fontName, int x, int y, uint32_t colour, const char* text, float scale)
{
    CRenderer* renderer = RendererInstance;
    if (renderer == nullptr) return;
    CFont* font = fontName == nullptr ? IGraphicsManager::GetDefaultFont() : IGraphicsManager::FindFont(fontName);
    if (font == nullptr) font = IGraphicsManager::GetDefaultFont();
    if (font == nullptr) return;

    ImageDesc desc;
    desc.left = x;
    desc.top = y;
    desc.right = x + 500;
    desc.bottom = y + 24;
    desc.colour = colour;
    desc.font = font;
    desc.scale = scale;
    desc.text = text ? text : "";
    desc.flags = IMAGE_TEXT | IMAGE_ALIGN_TOP | IMAGE_ALIGN_LEFT;

    renderer->PushStates();
    renderer->ResetStates();
    renderer->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    renderer->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    renderer->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    renderer->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    renderer->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    {
        CImage image;
        image.Create(desc);
        image.Render();
    }
    renderer->PopStates();
}

// ---------------------------------------------------------------------------
// Message box

bool CGUISystem::LoadMessageBox(const char* file)
{
    if (m_messageBoxForm.index >= 0) {
        ResourceHandle old = m_messageBoxForm;
        UnloadForm(old);
    }
    m_messageBoxForm = LoadForm(file);
    if (m_messageBoxForm.index < 0) m_messageBoxForm = ResourceHandle(-1, false);
    return m_messageBoxForm.index >= 0;
}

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
    m_messageBoxCallback = callback;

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
    if (emark && qmark && stop && icon >= MSGBOX_ICON_EXCLAMATION && icon <= MSGBOX_ICON_NONE) {
        emark->SetVisible(icon == MSGBOX_ICON_EXCLAMATION);
        qmark->SetVisible(icon == MSGBOX_ICON_QUESTION);
        stop->SetVisible(icon == MSGBOX_ICON_STOP);
    }

    int x = 0;
    int y = 0;
    if (RendererInstance != nullptr) {
        const float w = static_cast<float>(RendererInstance->GetScreenWidth());
        const float h = static_cast<float>(RendererInstance->GetScreenHeight());
        x = static_cast<int>(w / m_scale / 2.0f - GetFormWidth(m_messageBoxForm) / 2.0f);
        y = static_cast<int>(h / m_scale / 2.0f - GetFormHeight(m_messageBoxForm) / 2.0f);
    }
    ShowFormAt(m_messageBoxForm, x, y, true);
    return true;
}

void CGUISystem::HideMessageBox()
{
    if (m_messageBoxForm.index < 0) {
        WriteLogEntry(LOG_ERROR, 2,
                      "CGUISystem: User tried to hide a Message box before valid form was loaded.\n");
        return;
    }
    CForm* form = GetForm(m_messageBoxForm.index);
    if (form == nullptr) return;
    RemoveModal(m_messageBoxForm.index);
    form->ClearCapture();
    form->Hide();
}

void CGUISystem::MessageBoxAnswer(CControl*, int event, int result)
{
    if (event != EVENT_CLICKED) return;
    HideMessageBox();
    if (m_messageBoxCallback) m_messageBoxCallback(result);
}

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

// ---------------------------------------------------------------------------
// Pointers and text cursors

void CGUISystem::SetPointer(const std::string& name)
{
    if (name.empty()) {
        m_currentPointer = 0;
        return;
    }
    for (size_t i = 0; i < m_pointers.size(); ++i) {
        if (m_pointers[i]->GetName() == name) {
            m_currentPointer = static_cast<int>(i);
            return;
        }
    }
}

void CGUISystem::MovePointers()
{
    for (CMousePointer* pointer : m_pointers) pointer->MoveTo(m_mouseX, m_mouseY);
}

void CGUISystem::ShowTextCursor(CEditLine* line)
{
    if (line == nullptr || m_textCursors.empty()) return;
    if (line->GetName().size() > 3) {
        for (size_t i = 0; i < m_textCursors.size(); ++i) {
            if (m_textCursors[i]->GetName() == line->GetCursorName()) {
                m_currentTextCursor = static_cast<int>(i);
                break;
            }
        }
    } else {
        m_currentTextCursor = -1;
    }
    if (static_cast<unsigned>(m_currentTextCursor) < m_textCursors.size())
        m_textCursors[m_currentTextCursor]->PlaceAt(line->GetCaretX(), line->GetTop());
}

void CGUISystem::HideTextCursor(CEditLine*)
{
    if (static_cast<unsigned>(m_currentTextCursor) < m_textCursors.size())
        m_textCursors[m_currentTextCursor]->Deactivate();
}

// ---------------------------------------------------------------------------
// Free functions

CGUISystem* GetGUISystem() { return GUISystemInstance; }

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
    line->m_text = text;
    line->RebuildText();
    return true;
}
