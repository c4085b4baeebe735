/*
 * Draws the loading form while a level loads: Resume hides the pointer and shows the form, Hide
 * undoes both, and Render clears the screen, sets the progress pictures from m_progress and draws
 * the GUI.
 */
#include "game/LoadingScreen.h"

#include <string>

#include "gui/Control.h"
#include "gui/GUISystem.h"
#include "render/Renderer.h"

const char* const LOADING_SCREEN_RESOURCES = "Base\\LoadingScreen\\LSResources.xml";

namespace {

const int PROGRESS_PICTURES = 10;

}  // namespace

CLoadingScreen::CLoadingScreen() = default;

CLoadingScreen::~CLoadingScreen() = default;

void CLoadingScreen::Resume()
{
    CGUISystem* gui = GetGUISystem();
    if (gui != nullptr)
        gui->m_pointerShown = false;
    if (!m_forms.empty())
        GUIShowFormAt(m_forms[0], 0, 0, true);
}

void CLoadingScreen::Hide()
{
    if (!m_forms.empty())
        GUIHideForm(m_forms[0], true);
    if (CGUISystem* gui = GetGUISystem())
        gui->m_pointerShown = true;
}

void CLoadingScreen::ShowProgress(int percent)
{
    CGUISystem* gui = GetGUISystem();
    if (gui == nullptr)
        return;
    for (int i = 0; i < PROGRESS_PICTURES; ++i) {
        const std::string name = "p" + std::to_string(i);
        CControl* picture = gui->GetControl("Loading", name.c_str());
        if (picture == nullptr)
            continue;
        // Picture i stands for the ten percent from i x 10, so 35 lights p0 to p3 and dims p4 to
        // p9; 0 lights none and 100 lights all ten.
        if (i * 10 < percent)
            picture->Enable();
        else
            picture->Disable();
    }
}

void CLoadingScreen::Render()
{
    if (RendererInstance != nullptr)
        RendererInstance->Clear(m_colour, 0.0f);
    ShowProgress(m_progress);
    if (CGUISystem* gui = GetGUISystem())
        gui->Render();
}
