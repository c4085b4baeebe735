// The GUI system of the tests over the real window, renderer and texture
// manager, in one of two set-ups:
//   FIXED_FONT  a GUI file of its own in a scratch folder: a fixed font whose
//               characters 32..159 all advance 10 pixels, the pointers Arrow
//               (hotspot 8, 4) and Hand, and a caret; forms come from
//               tests/fixtures/gui/.
//   GAME_DATA   the game's fonts and style, the GUI, main menu, loading
//               screen and game folders of data/Base/ as search paths, so
//               that their files are found by base name, and the message box
//               of tests/fixtures/menu/.
// Window messages reach the GUI either through its window hook, as the
// window hands them on, or straight into this GUI system.
#pragma once
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ArchiveFile.h"
#include "gui/Control.h"
#include "gui/Form.h"
#include "gui/GUISystem.h"
#include "gui/controls/Label.h"
#include "render/GraphicsManager.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/ScratchDirectory.h"

namespace testsupport {

// A file of tests/fixtures/gui/.
inline std::string GuiFixture(const std::string& name) { return std::string(PLINDOR_FIXTURES) + "/gui/" + name; }

// A folder of the game's data/Base/, with a trailing slash.
inline std::string DataPath(const std::string& folder)
{
    return std::string(PLINDOR_SOURCE_DIR) + "/data/Base/" + folder + "/";
}

class GuiStack {
public:
    enum Data { FIXED_FONT, GAME_DATA };
    struct Setup {
        Data data = FIXED_FONT;
        D3D8Backend backend = D3D8_BACKEND_RECORDING;
        int width = 1024;
        int height = 768;
        // Runs at the end once the GUI system is gone (a layer above the
        // GUI forgets what the case registered with it).
        void (*atEnd)() = nullptr;
        D3D8GlOptions gl;  // how a GL device draws and presents
    };

    GuiStack() : GuiStack(Setup()) {}
    GuiStack(int width, int height)
        : GuiStack(Setup{FIXED_FONT, D3D8_BACKEND_RECORDING, width, height, nullptr, D3D8GlOptions()})
    {
    }
    explicit GuiStack(const Setup& setup)
        : m_setup(setup), m_graphics(setup.backend, setup.width, setup.height, setup.gl)
    {
        if (!m_graphics.Ready()) return;
        if (setup.data == FIXED_FONT)
            LoadFixedFontGui();
        else
            LoadGameData();
    }
    ~GuiStack()
    {
        m_gui.reset();
        if (m_setup.atEnd != nullptr) m_setup.atEnd();
        if (m_setup.data == GAME_DATA) FreeArchives();
    }
    GuiStack(const GuiStack&) = delete;
    GuiStack& operator=(const GuiStack&) = delete;

    bool Ready() const { return m_ready; }
    CGUISystem* Gui() const { return m_gui.get(); }
    CRenderer* Renderer() const { return m_graphics.Renderer(); }

    // A form of tests/fixtures/gui/.
    ResourceHandle Load(const std::string& fixture) { return m_gui->LoadForm(GuiFixture(fixture).c_str()); }
    CForm* Form(ResourceHandle handle) const { return m_gui->GetForm(handle.index); }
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

    // Lets lead-ins, lead-outs and fades run out.
    void Settle(float seconds = 1.0f) const
    {
        for (float t = 0.0f; t < seconds; t += 0.02f) m_gui->Update(0.02f);
    }

    // Draw calls of one GUI frame; -1 when the frame cannot begin.
    int DrawsOfOneFrame()
    {
        CRenderer* renderer = m_graphics.Renderer();
        if (renderer->BeginFrame() != 0) return -1;
        D3D8ClearCalls();
        m_gui->Render();
        int draws = 0;
        for (const D3D8Call& call : D3D8GetCalls())
            if (call.kind == D3D8_CALL_DRAW_INDEXED_PRIMITIVE) ++draws;
        renderer->EndFrame();
        return draws;
    }

    // Window messages through the GUI's window hook.
    static void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        CGUISystem::MessageHook(nullptr, message, wParam, lParam);
    }
    static LPARAM Point(int x, int y)
    {
        return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
    }
    static void Move(int x, int y) { Send(WM_MOUSEMOVE, 0, Point(x, y)); }
    static void Down() { Send(WM_LBUTTONDOWN); }
    static void Up() { Send(WM_LBUTTONUP); }
    static void Click(int x, int y)
    {
        Move(x, y);
        Down();
        Up();
    }
    static void Type(const std::string& text)
    {
        for (unsigned char c : text) Send(WM_CHAR, c);
    }
    static void Key(int vk) { Send(WM_KEYUP, static_cast<WPARAM>(vk)); }

    // Mouse messages straight into this GUI system, aimed at its controls.
    // The centre of a control in screen pixels.
    static void Centre(const CControl* control, int& x, int& y)
    {
        x = (control->GetLeft() + control->GetRight()) / 2;
        y = (control->GetTop() + control->GetBottom()) / 2;
    }
    void MouseTo(int x, int y) const { m_gui->HandleMessage({nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)}); }
    // Moves onto the control, presses and releases there.
    void Click(const char* form, const char* name) const
    {
        int x = 0;
        int y = 0;
        ASSERT_TRUE(MoveOnto(form, name, x, y)) << form << "/" << name;
        m_gui->HandleMessage({nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)});
        m_gui->HandleMessage({nullptr, WM_LBUTTONUP, 0, MAKELPARAM(x, y)});
    }
    void Hover(const char* form, const char* name) const
    {
        int x = 0;
        int y = 0;
        ASSERT_TRUE(MoveOnto(form, name, x, y)) << form << "/" << name;
    }

private:
    // Moves onto the centre of the control (x, y); false when there is none.
    bool MoveOnto(const char* form, const char* name, int& x, int& y) const
    {
        const CControl* control = m_gui->GetControl(form, name);
        if (control == nullptr) return false;
        Centre(control, x, y);
        MouseTo(x, y);
        return true;
    }
    void LoadFixedFontGui()
    {
        std::string spacing = "<font>\n";
        for (int id = 32; id < 160; ++id)
            spacing += "<char id=\"" + std::to_string(id) + "\" x=\"0\" y=\"0\" width=\"8\" height=\"16\"/>\n";
        for (int id = 32; id < 160; ++id)
            spacing += "<spacing id=\"" + std::to_string(id) + "\" a=\"0\" b=\"10\" c=\"0\"/>\n";
        spacing += "</font>\n";
        m_scratch = std::make_unique<ScratchDirectory>("gui");
        m_scratch->Write("Fixed.xml", spacing);
        const std::string font = m_scratch->WritePng("Fixed.png", 16, 16);
        const std::string pointers = m_scratch->WritePng("Pointers.png", 64, 32);
        const std::string file = m_scratch->Write(
            "gui.xml", "<GUI><Fonts><Font file=\"" + font +
                           "\"/></Fonts>"
                           "<Pointers><Pointer name=\"Arrow\" texture=\"" +
                           pointers +
                           "\" x=\"0\" y=\"0\" width=\"16\" height=\"16\" hotspotx=\"8\" hotspoty=\"4\"/>"
                           "<Pointer name=\"Hand\" texture=\"" +
                           pointers +
                           "\" x=\"16\" y=\"0\" width=\"16\" height=\"16\"/></Pointers>"
                           "<Cursors><Cursor name=\"Caret\" texture=\"" +
                           pointers + "\" x=\"32\" y=\"0\" width=\"2\" height=\"20\"/></Cursors></GUI>");
        m_gui = std::make_unique<CGUISystem>();
        m_ready = m_gui->Init(file.c_str()) == 1;
    }
    void LoadGameData()
    {
        for (const char* folder : {"GUI", "MainMenu", "LoadingScreen", "Game"})
            AddSearchPath(DataPath(folder).c_str());
        m_gui = std::make_unique<CGUISystem>();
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
        m_ready = true;
    }

    Setup m_setup;
    imagetest::GraphicsStack m_graphics;
    std::unique_ptr<ScratchDirectory> m_scratch;  // the fixed font's GUI file
    std::unique_ptr<CGUISystem> m_gui;
    TiXmlDocument m_styles;
    bool m_ready = false;
};

}  // namespace testsupport
