#include "gui/GUISystem.h"


CGUISystem* GUISystemInstance = nullptr;

CGUISystem::CGUISystem()
{
    if (GUISystemInstance == nullptr)
        GUISystemInstance = this;
}

CGUISystem::~CGUISystem()
{
    if (GUISystemInstance == this)
        GUISystemInstance = nullptr;
}

int CGUISystem::Init(const char* /*guiFile*/)
{
    return -1;
}

void CGUISystem::Update(float /*step*/)
{
}

void CGUISystem::Render()
{
}

bool CGUISystem::LoadMessageBox(const char* /*file*/)
{
    return false;
}

void CGUISystem::SetScale(float scale)
{
    m_scale = scale;
}

ResourceHandle CGUISystem::LoadForm(const char* /*file*/)
{
    return ResourceHandle();
}

void CGUISystem::UnloadForm(ResourceHandle& form)
{
    form.Clear();
}

CControl* CGUISystem::GetControl(const char* /*formName*/, const char* /*controlName*/)
{
    return nullptr;
}

bool CGUISystem::SetControlCallback(const char* formName, const char* controlName, ControlCallback callback, void* user)
{
    CControl* control = GetControl(formName, controlName);
    if (control == nullptr)
        return false;
    control->SetCallback(callback, user);
    return true;
}

CGUISystem* GetGUISystem()
{
    return GUISystemInstance;
}

ResourceHandle GUILoadForm(const char* file)
{
    CGUISystem* gui = GetGUISystem();
    return gui != nullptr ? gui->LoadForm(file) : ResourceHandle();
}

void CGUISystem::ShowForm(ResourceHandle /*form*/)
{
}

void CGUISystem::ShowFormAt(ResourceHandle /*form*/, int /*x*/, int /*y*/, bool /*modal*/)
{
}

void CGUISystem::HideForm(ResourceHandle /*form*/, bool /*fade*/)
{
}

void CGUISystem::DrawGUIText(const char* /*fontName*/, int /*x*/, int /*y*/, uint32_t /*colour*/, const char* /*text*/,
                             float /*scale*/)
{
}

void GUIShowForm(ResourceHandle form)
{
    if (CGUISystem* gui = GetGUISystem())
        gui->ShowForm(form);
}

void GUIShowFormAt(ResourceHandle form, int x, int y, bool modal)
{
    if (CGUISystem* gui = GetGUISystem())
        gui->ShowFormAt(form, x, y, modal);
}

void GUIHideForm(ResourceHandle form, bool fade)
{
    if (CGUISystem* gui = GetGUISystem())
        gui->HideForm(form, fade);
}

void GUIDrawText(const char* fontName, int x, int y, uint32_t colour, const char* text, float scale)
{
    if (CGUISystem* gui = GetGUISystem())
        gui->DrawGUIText(fontName, x, y, colour, text, scale);
}

bool GetEditLineText(const char* /*formName*/, const char* /*controlName*/, std::string& /*text*/)
{
    return false;
}

bool SetEditLineText(const char* /*formName*/, const char* /*controlName*/, const std::string& /*text*/)
{
    return false;
}
