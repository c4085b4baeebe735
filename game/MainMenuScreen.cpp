#include "game/MainMenuScreen.h"

#include "engine/Application.h"
#include "gui/GUISystem.h"
#include "render/Renderer.h"

CMainMenuScreen::CMainMenuScreen()
{
    m_opaque = true;
}

CMainMenuScreen::~CMainMenuScreen() = default;

void CMainMenuScreen::Render()
{
    if (RendererInstance != nullptr)
        RendererInstance->Clear(m_colour, 1.0f);
    if (CGUISystem* gui = GetGUISystem())
        gui->Render();
}
