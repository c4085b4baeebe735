// Helpers of the menu and loading-screen tests: a headless graphics stack
// with the game's GUI fonts and style, a GUI system that finds the menu's,
// the loading screen's and the game screen's data by base name.
#pragma once
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "../fixtures/images/ImageTestStack.h"
#include "engine/ArchiveFile.h"
#include "app/ModuleTable.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "gui/Control.h"
#include "gui/Form.h"
#include "gui/GUISystem.h"
#include "gui/controls/Label.h"
#include "render/GraphicsManager.h"

namespace menutest {

inline std::string DataPath(const std::string& folder)
{
    return std::string(PLINDOR_SOURCE_DIR) + "/data/Base/" + folder + "/";
}

// The graphics stack and a GUI system holding the game's fonts and style.
class GuiStack {
public:
    explicit GuiStack(D3D8Backend backend = D3D8_BACKEND_RECORDING) : m_graphics(backend)
    {
        if (!m_graphics.Ready()) return;
        for (const char* folder : {"GUI", "MainMenu", "LoadingScreen", "Game"})
            AddSearchPath(DataPath(folder).c_str());
        m_gui = new CGUISystem();
        IGraphicsManager::AddFont("GuiFont.png");
        IGraphicsManager::AddFont("DisplayFont.png");
        if (m_styles.LoadFile((DataPath("GUI") + "PlindorStyle.xml").c_str())) {
            if (const TiXmlElement* root = m_styles.FirstChildElement("Styles")) {
                for (const TiXmlElement* style = root->FirstChildElement("Style"); style != nullptr;
                     style = style->NextSiblingElement("Style"))
                    IGraphicsManager::AddStyle(style);
            }
        }
        m_gui->LoadMessageBox((std::string(PLINDOR_FIXTURES) + "/menu/MsgBox.xml").c_str());
    }
    ~GuiStack()
    {
        delete m_gui;
        ResetModuleTable();
        FreeArchives();
    }
    GuiStack(const GuiStack&) = delete;
    GuiStack& operator=(const GuiStack&) = delete;

    bool Ready() const { return m_gui != nullptr; }
    CGUISystem* Gui() const { return m_gui; }
    CRenderer* Renderer() const { return m_graphics.Renderer(); }

    // Lets lead-ins, lead-outs and fades run out.
    void Settle(float seconds = 1.0f) const
    {
        for (float t = 0.0f; t < seconds; t += 0.02f) m_gui->Update(0.02f);
    }
    bool FormVisible(ResourceHandle form) const
    {
        CForm* shown = m_gui->GetForm(form.index);
        return shown != nullptr && shown->IsVisible();
    }
    std::string LabelText(const char* form, const char* name) const
    {
        auto* label = dynamic_cast<CLabel*>(m_gui->GetControl(form, name));
        return label != nullptr ? label->GetText() : std::string("<no label>");
    }
    // The centre of a control in screen pixels.
    static void Centre(const CControl* control, int& x, int& y)
    {
        x = (control->GetLeft() + control->GetRight()) / 2;
        y = (control->GetTop() + control->GetBottom()) / 2;
    }
    void MouseTo(int x, int y) const
    {
        m_gui->HandleMessage({nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)});
    }
    // Moves onto the control, presses and releases there.
    void Click(const char* form, const char* name) const
    {
        CControl* control = m_gui->GetControl(form, name);
        ASSERT_NE(control, nullptr) << form << "/" << name;
        int x = 0;
        int y = 0;
        Centre(control, x, y);
        MouseTo(x, y);
        m_gui->HandleMessage({nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)});
        m_gui->HandleMessage({nullptr, WM_LBUTTONUP, 0, MAKELPARAM(x, y)});
    }
    void Hover(const char* form, const char* name) const
    {
        CControl* control = m_gui->GetControl(form, name);
        ASSERT_NE(control, nullptr) << form << "/" << name;
        int x = 0;
        int y = 0;
        Centre(control, x, y);
        MouseTo(x, y);
    }

private:
    imagetest::GraphicsStack m_graphics;
    CGUISystem* m_gui = nullptr;
    TiXmlDocument m_styles;
};

// Opens the menu as the start-up does: its resource file, the instance the
// game screens return to, its module slot and the active list.
inline void OpenMainMenu(CMainMenuScreen& menu)
{
    menu.SetResourceFile(MAIN_MENU_RESOURCES);
    MainMenuInstance = &menu;
    SetModule(MODULE_MAIN_MENU, &menu);
    AppendActiveModule(&menu);
    menu.Open(MODULE_MAIN_MENU);
}

}  // namespace menutest
