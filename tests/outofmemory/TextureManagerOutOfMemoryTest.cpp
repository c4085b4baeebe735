// The texture manager over the renderer and the GL device when memory runs
// out while an archived texture loads: the texture did not load, so the
// caller gets slot 0 with the manager's line, and the game goes on; once
// memory is there again the same name loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "platform/d3d8/D3D8Testing.h"
#include "platform/win32/Win32.h"
#include "render/DeviceLayer.h"
#include "render/MainWindow.h"
#include "render/Renderer.h"
#include "render/TextureManager.h"
#include "tests/outofmemory/FailingAllocations.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PackedFile.h"
#include "tests/support/StbImageWrite.h"

namespace {

// A texture's texels and the upload's copy of them (256 KiB each) are this
// large; the archive's compressed bytes of one grey are far smaller.
const size_t LARGE = 64 * 1024;
const int SIDE = 256;

void NoSleep(DWORD) {}

class TextureManagerOutOfMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3D8ResetTesting();
        D3D8SelectBackend(D3D8_BACKEND_GL);
        SetDeviceSleepFunction(NoSleep);
        ASSERT_TRUE(m_window.Create(nullptr, "Texture memory test", 64, 64, nullptr));
        m_renderer = new CRenderer();
        if (!m_renderer->Init(&m_window))
            GTEST_SKIP() << "no GL device";
        m_manager = new CTextureManager();
        ResourceHandle warmUp;  // slot 0's own texture, made before anything is refused
        m_manager->LoadTexture(warmUp, "nowhere.png");
        m_baseObjects = D3D8LiveObjectCount();
        RegisterArchiveWith("packed.png");
        m_log.Clear();
    }

    void TearDown() override
    {
        m_log.Stop();
        delete m_manager;
        delete m_renderer;
        if (m_window.GetHandle() != nullptr)
            DestroyWindow(m_window.GetHandle());
        FreeArchives();
        SetDeviceSleepFunction(nullptr);
        D3D8ResetTesting();
    }

    // An archive holding one grey PNG under the base name, registered.
    void RegisterArchiveWith(const std::string& baseName)
    {
        const std::vector<unsigned char> pixels((size_t)SIDE * SIDE * 4, 0x80);
        std::vector<unsigned char> png;
        stbi_write_png_to_func(AppendBytes, &png, SIDE, SIDE, 4, pixels.data(), SIDE * 4);
        FILE* out = fopen(baseName.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(png.data(), 1, png.size(), out);
        fclose(out);
        testsupport::PackAndRegister(baseName, "1", m_archive);
    }

    CMainWindow m_window;
    CRenderer* m_renderer = nullptr;
    CTextureManager* m_manager = nullptr;
    int m_baseObjects = 0;
    testsupport::LogCapture m_log;
    std::vector<uint8_t> m_archive;
};

TEST_F(TextureManagerOutOfMemoryTest, AnArchivedTextureWithoutMemoryIsSlotZeroWithTheManagersLine)
{
    ResourceHandle handle;
    bool loaded = false;
    bool threw = false;
    const int refusedRuns = oomtest::SweepAllocationFailures(
        LARGE,
        [&] {
            handle = ResourceHandle(-1, false);
            m_log.Clear();
            try {
                loaded = m_manager->LoadTexture(handle, "packed.png");
            } catch (...) {
                threw = true;
            }
        },
        [&](bool refused) {
            EXPECT_FALSE(threw);
            if (refused) {
                EXPECT_FALSE(loaded);
                EXPECT_EQ(handle.index, 0);
                EXPECT_TRUE(handle.valid);
                EXPECT_EQ(m_log.Count("Texture Manager failed to build archived texture: packed.png\n"), 1);
                EXPECT_EQ(m_manager->GetEntry(1), nullptr) << "the slot taken for it is free again";
                EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects) << "no texture left behind";
            } else {
                EXPECT_TRUE(loaded);
                EXPECT_GT(handle.index, 0);
                EXPECT_EQ(m_manager->GetTextureWidth(handle), SIDE);
            }
        });
    EXPECT_GE(refusedRuns, 2) << "the texels and the upload's copy";
    m_manager->ReleaseTexture(handle);
}

}  // namespace
