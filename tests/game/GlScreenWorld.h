// The world of a test that draws the game's screens with the GL device at
// one of the widths the game runs at: the layout globals of that width, the
// game's GUI over its own data at the GUI scale of that width, the current
// folder in a game folder, and frames read back. At its end the current
// folder, the GUI, the level path, the load figure, the menu instance and
// the 1024 x 768 layout are as they were.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "app/MainLoop.h"
#include "game/GameScreen.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "platform/d3d8/D3D8Testing.h"
#include "render/DeviceLayer.h"
#include "tests/support/GuiStack.h"
#include "tests/support/ScratchDirectory.h"

namespace menutest {

class GlScreenWorld {
public:
    explicit GlScreenWorld(int width)
    {
        ApplyResolution(width, width * 3 / 4);
        testsupport::GuiStack::Setup setup = GameGui(D3D8_BACKEND_GL);
        setup.width = ScreenWidth;
        setup.height = ScreenHeight;
        m_stack = std::make_unique<testsupport::GuiStack>(setup);
        if (m_stack->Ready()) m_stack->Gui()->SetScale(ResolutionScale);
    }
    ~GlScreenWorld()
    {
        m_inside.reset();
        m_stack.reset();
        CurrentLevelPath = m_savedLevel;
        LoadPercentage = m_savedLoad;
        MainMenuInstance = nullptr;
        ApplyResolution(1024, 768);
    }
    GlScreenWorld(const GlScreenWorld&) = delete;
    GlScreenWorld& operator=(const GlScreenWorld&) = delete;

    // False when there is no GL device.
    bool Ready() const { return m_stack->Ready(); }
    testsupport::GuiStack& Stack() const { return *m_stack; }

    // Makes the folder the current one until the world ends; false when it cannot.
    bool Enter(const std::string& folder)
    {
        m_inside = std::make_unique<testsupport::CurrentDirectory>(folder);
        return m_inside->Changed();
    }

    // One frame drawn by `draw`, read back; empty when it cannot begin.
    std::vector<uint32_t> Frame(const std::function<void()>& draw)
    {
        std::vector<uint32_t> pixels;
        CRenderer* renderer = m_stack->Renderer();
        if (renderer->BeginFrame() != 0) return pixels;
        draw();
        D3D8ReadBackBuffer(GetDevice(), &pixels, &m_width, &m_height);
        renderer->EndFrame();
        return pixels;
    }
    // The size of the last frame read back.
    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }

private:
    std::unique_ptr<testsupport::GuiStack> m_stack;
    std::unique_ptr<testsupport::CurrentDirectory> m_inside;
    std::string m_savedLevel = CurrentLevelPath;
    double m_savedLoad = LoadPercentage;
    UINT m_width = 0;
    UINT m_height = 0;
};

}  // namespace menutest
