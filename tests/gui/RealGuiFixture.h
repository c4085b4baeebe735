// The game's own GUI file and skin on the GL device at 640 x 480 (GUI scale
// 0.625), with the working directory in data/ while a test runs: frames read
// back, compared by region and saved for a look.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "engine/SystemTimer.h"
#include "tests/support/GuiStack.h"
#include "tests/support/SaveFrame.h"
#include "tests/support/ScratchDirectory.h"

namespace guitest {

class RealGuiFixture : public ::testing::Test {
protected:
    static constexpr float GUI_SCALE = 640.0f / 1024.0f;

    void SetUp() override
    {
        if (!graphics.Ready()) GTEST_SKIP() << "no GL device";
        savedTime = GetSystemTimer().m_lastTime;
        inData = std::make_unique<testsupport::CurrentDirectory>(std::string(PLINDOR_SOURCE_DIR) + "/data");
        ASSERT_TRUE(inData->Changed());
        gui.reset(new CGUISystem());
        ASSERT_EQ(gui->Init("Base\\GUI\\gui.xml"), 1);
        gui->SetScale(GUI_SCALE);
    }
    void TearDown() override
    {
        gui.reset();
        FreeArchives();
        GetSystemTimer().m_lastTime = savedTime;
        inData.reset();
    }

    // Draws the GUI over a dark clear and returns the frame.
    std::vector<uint32_t> Frame()
    {
        std::vector<uint32_t> pixels;
        CRenderer* r = graphics.Renderer();
        if (r->BeginFrame() != 0) return pixels;
        r->Clear(0xFF101820, 1.0f);
        gui->Render();
        D3D8ReadBackBuffer(GetDevice(), &pixels, &width, &height);
        r->EndFrame();
        r->Present();
        return pixels;
    }
    uint32_t At(const std::vector<uint32_t>& p, int x, int y) const { return p[size_t(y) * width + size_t(x)]; }
    // True when a pixel of the rectangle [l, r) x [t, bt) differs.
    bool Differs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int l, int t, int r, int bt) const
    {
        for (int y = t; y < bt; ++y)
            for (int x = l; x < r; ++x)
                if (At(a, x, y) != At(b, x, y)) return true;
        return false;
    }
    // Saves a frame as a PNG of that name in the screenshots folder.
    void Save(const std::vector<uint32_t>& pixels, const std::string& name) const
    {
        testsupport::SaveFramePng(std::string(PLINDOR_SHOTS_DIR) + "/" + name, pixels, width, height);
    }
    // Layout units to screen pixels at the GUI scale.
    static int S(int v) { return static_cast<int>(v * GUI_SCALE + 0.5f); }

    imagetest::GraphicsStack graphics{D3D8_BACKEND_GL, 640, 480};
    std::unique_ptr<CGUISystem> gui;
    std::unique_ptr<testsupport::CurrentDirectory> inData;
    double savedTime = 0.0;
    UINT width = 0;
    UINT height = 0;
};

}  // namespace guitest
